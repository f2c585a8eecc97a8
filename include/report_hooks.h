// Hooks through which the error reporter reaches subsystems built above it. Each owner sets
// its hook at start-up; while a hook is null the reporter does without it.
#pragma once

// Where the running script stands: when a script thread is running, fills the script file
// name (code page 932, kept for the whole run) and the line of the instruction being run,
// and returns 1; otherwise returns 0. The script machine sets it once its tables exist; the
// located reports (Err_ReportScript, Err_ReportScriptf) call it.
extern int (*g_errScriptLocator)(const char** scriptName, int* line);

// Brings the mouse cursor back before the error dialog shows. The shell sets it.
extern void (*g_errRevealCursor)();

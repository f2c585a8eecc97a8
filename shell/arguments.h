// The command-line arguments kept for scripts (include/startup_state.h).
#pragma once

// Keeps the program name and up to CMDLINE_ARGS_KEPT arguments after it, in code page 932,
// in g_args and g_argCount; run after Foundation_Init has taken the game folder out of argv,
// so "quorva GAME" leaves the scripts no arguments. Calling it again replaces what it kept.
void Cfg_CopyArguments(int argc, char** argv);

// Numbered error reports: six-digit codes with a fatal byte, shown once per run.
#pragma once

// Every report returns the dialog's result; callers ignore it and return -1 up their chain.
int Err_Report(int code, char fatal);
int Err_Reportf(int code, char fatal, ...);
int Err_ReportScript(int code, char fatal);
int Err_ReportScriptf(int code, char fatal, ...);

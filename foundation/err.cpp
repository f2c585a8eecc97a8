// Numbered error reports. (First cut: prints the code; the text table and dialog follow.)
#include "foundation/err.h"

#include "include/engine_state.h"

#include <cstdio>

std::atomic<uint8_t> g_stopFlag{0};

static int Report(int code, char fatal)
{
    if (fatal == 1) g_stopFlag = 1;
    std::fprintf(stderr, "error %d\n", code);
    return 1034;
}

int Err_Report(int code, char fatal) { return Report(code, fatal); }
int Err_Reportf(int code, char fatal, ...) { return Report(code, fatal); }
int Err_ReportScript(int code, char fatal) { return Report(code, fatal); }
int Err_ReportScriptf(int code, char fatal, ...) { return Report(code, fatal); }

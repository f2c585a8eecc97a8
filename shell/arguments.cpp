// The command-line arguments as scripts read them. Names arrive from the desktop in UTF-8 and
// are kept in the engine's code page; the copies live for the whole run.
#include "shell/arguments.h"

#include "include/startup_state.h"
#include "platform/text_codec.h"

#include <string>

namespace {

std::string s_kept[CMDLINE_ARGS_KEPT + 1];

} // namespace

const char* g_args[CMDLINE_ARGS_KEPT + 1] = {"", "", "", "", "", "", "", "", ""};
int32_t g_argCount = 0;

void Cfg_CopyArguments(int argc, char** argv)
{
    int count = argc - 1;
    if (count < 0) count = 0;
    if (count > CMDLINE_ARGS_KEPT) count = CMDLINE_ARGS_KEPT;
    for (int k = 0; k <= CMDLINE_ARGS_KEPT; ++k) {
        s_kept[k] = k <= count && k < argc && argv[k] ? Plat_Utf8ToCp932(argv[k]) : std::string();
        g_args[k] = s_kept[k].c_str();
    }
    g_argCount = count;
}

// Stand-in for the development-mode compiler bridge. Its first step is real: a game folder
// whose compiled data is in no pack and which has no compiler shows the library notice and
// ends the start-up. The hand-shake with a compiler (two shared pages, the compiled files
// handed over in memory) is not built yet, so a compiler that is present cannot be run and
// the box says so, as it does for a compiler that cannot be started. The compiler bridge
// replaces this file.
#include "foundation/compiler_bridge.h"
#include "foundation/err.h"
#include "include/engine_paths.h"
#include "platform/game_names.h"

#include <string>

namespace {

constexpr char COMPILER_NAME[] = "system\\VIZur\\VIZur.exe";

} // namespace

int Dev_RunCompiler()
{
    std::string real;
    const std::string name = std::string(g_exeFolder) + COMPILER_NAME;
    if (!Plat_ResolveGameName(name.c_str(), &real) || Plat_PathKind(real) != PLAT_PATH_FILE) {
        g_errDialogTitle = "License Information";
        Err_Report(ERR_LIBRARY_NOTICE, 1);
        return 1;
    }
    Msg_Box("", "QUORVAコンパイラを起動できませんでした。");
    return 1;
}

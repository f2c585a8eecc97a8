// Start-up of the runtime foundation: the game folder.
#include "foundation/foundation.h"

#include "foundation/err.h"
#include "include/app_paths.h"
#include "include/engine_paths.h"
#include "platform/game_names.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

#include <cstring>
#include <string>

char g_exeFolder[ENGINE_FOLDER_BYTES] = "";

namespace {

// The engine's spelling of a real folder: code page 932, "\" separators, a final "\".
std::string EngineFolderName(const std::string& real)
{
    std::string name = Plat_Utf8ToCp932(real);
    // Byte-wise: "/" (0x2F) is never the second byte of a code page 932 character.
    for (char& c : name)
        if (c == '/') c = '\\';
    if (name.empty() || name.back() != '\\') name += '\\';
    return name;
}

} // namespace

int Foundation_Init(int& argc, char** argv, bool gameNamed)
{
    std::string real, named;
    g_gameFile[0] = '\0';
    if (gameNamed && argc >= 2 && argv[1]) {
        // A first argument always names the game: taken for a script argument, a folder
        // that is missing would run whatever game lies beside the program.
        named = argv[1];
        real = Plat_RealFolder(named);
        // A file is a game executable with its data appended: its folder is the game folder.
        const std::string file = real.empty() ? Plat_RealFile(named) : std::string();
        if (!file.empty() && file.size() < sizeof g_gameFile) {
            std::memcpy(g_gameFile, file.c_str(), file.size() + 1);
            real = Plat_RealFolder(file.substr(0, file.find_last_of('/') + 1));
        }
        for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    } else {
        named = Plat_ExecutablePath();
        size_t slash = named.find_last_of('/');
        if (slash != std::string::npos) named = slash == 0 ? "/" : named.substr(0, slash);
        real = Plat_RealFolder(named);
    }
    std::string name = EngineFolderName(real);
    if (real.empty() || name.size() >= sizeof g_exeFolder || !Plat_SetCurrentFolder(real)) {
        std::string shown = Plat_Utf8ToCp932(real.empty() ? named : real);
        Msg_Box("エラー", TEXT_GAME_FOLDER_NOT_OPENED, shown.c_str());
        return -1;
    }
    std::memcpy(g_exeFolder, name.c_str(), name.size() + 1);
    Plat_SetGameFolderAlias(name, real);
    return 0;
}

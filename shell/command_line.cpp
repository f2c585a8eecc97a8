// The program's command line (see command_line.h). Its texts leave the engine, so they are
// UTF-8 (u8"") whatever the engine's own code page; paths are shown as the caller typed them.
#include "shell/command_line.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "shell/package.h"
#include "vm/vm_errors.h"

#include <cstring>
#include <string>

namespace {

const char* Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

void PrintUsage()
{
    Plat_WriteStandardOutput(Utf8(u8"Usage: quorva [GAME_FOLDER | GAME_FILE [ARGUMENTS...]]\n"
                    u8"Runs the game in GAME_FOLDER, or the game appended to GAME_FILE (a game\n"
                    u8"executable); without either, the game appended to the program itself or the\n"
                    u8"game in the folder the program lies in. ARGUMENTS after the game reach the\n"
                    u8"game's scripts; two of them the engine answers itself:\n"
                    u8"  /info      show the library notice instead of the game\n"
                    u8"  /kvcfg     start the game's settings tool (エンジン設定.exe) instead\n"
                    u8"\n"
                    u8"  -h, --help     show this text and end\n"
                    u8"      --version  show the version and end\n"
                    u8"\n"
                    u8"Without a desktop (or with SDL_VIDEODRIVER=dummy) every message box is written\n"
                    u8"to standard error as \"caption: text\" and takes its default button;\n"
                    u8"QUORVA_BOXES=stderr does the same in a window.\n"
                    u8"Exit status: 0 after a normal end, 1 after a fatal error or a failed start,\n"
                    u8"2 when the command line names no game folder.\n"));
}

} // namespace

int App_ReadCommandLine(int argc, char** argv)
{
    // A copy of the program with a game appended is that game, as a game's own executable
    // is on Windows: every argument is the game's, a screen saver's switches among them.
    if (App_FileKind(Plat_ExecutablePath()) == APP_FILE_GAME) return -1;
    if (argc < 2 || argv[1] == nullptr) return -1;
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        PrintUsage();
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) {
        Plat_WriteStandardOutput(std::string("quorva ") + QV_VERSION + " (compiled games of version " +
                                 std::to_string(ENGINE_VERSION) + ")\n");
        return 0;
    }
    const std::string problem = Plat_FolderProblem(first);
    if (problem.empty()) return -1;
    const std::string named = first;
    // A file is a game executable with the game's data appended, or one whose data lies
    // beside it; one that is no executable at all (a text, a picture) names no game.
    const std::string file = Plat_RealFile(first);
    if (!file.empty()) {
        if (App_FileKind(file) != APP_FILE_NOT_EXECUTABLE) return -1;
        Plat_WriteStandardError("quorva: '" + named +
                                "' is not a game: neither a game folder nor a game executable (see quorva --help)\n");
        return APP_EXIT_USAGE;
    }
    Plat_WriteStandardError(first[0] == '-' ? "quorva: unknown option '" + named + "' (see quorva --help)\n"
                                            : "quorva: '" + named + "' is not a game folder: " + problem +
                                                  " (see quorva --help)\n");
    return APP_EXIT_USAGE;
}

// Games shipped as one file: a copy of quorva or a Windows executable with the game's pack
// appended runs from that file alone, a trailer without its magic is no package, a damaged
// trailer or a missing build size stops the start with "FS", and a screen-saver build
// answers its switches.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tools/gamedata/appended_game.h"
#include "tools/gamedata/pack_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace apptest;
using qvtest::RunProgram;
using qvtest::RunQuorva;
using qvtest::RunResult;
namespace fs = std::filesystem;

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game that says which copy it is and ends.
std::string GamePack(const std::string& says)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "G", "\"" + says + "\"");
    End(w);
    CompiledGame game = Game();
    w.AddTo(game);
    return gamedata::BuildPack(game.PackFiles(), {}).bytes;
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fs::permissions(path, fs::perms::owner_all);
}

} // namespace

TEST(Appended, AGameAppendedToTheProgramOrAWindowsExecutableRunsFromThatFileAlone)
{
    qvtest::TempDir dir;
    const std::string pack = GamePack("appended");
    // Our own program with the game behind it: started without arguments, and named.
    const fs::path own = dir.path() / "game";
    Write(own, gamedata::AppendGame(ReadAll(qvtest::QuorvaPath()), pack));
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {own.string()}}) {
        const RunResult run = args.empty() ? RunProgram(own, {}) : RunQuorva(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "G: appended\n");
    }
    // A Windows game executable, named on the command line; a gap between trailer and pack
    // and a preview-free build run alike.
    gamedata::AppendOptions gap;
    gap.packageGap = 100;
    const fs::path exe = dir.path() / U8(u8"ゲーム.EXE");
    Write(exe, gamedata::AppendGame(gamedata::WindowsExecutable(), pack, gap));
    const RunResult run = RunQuorva({exe.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "G: appended\n");
}

TEST(Appended, TrailersWithoutMagicAreNoPackageAndDamagedOnesStopTheStart)
{
    const std::string pack = GamePack("appended");
    const std::string exe = gamedata::WindowsExecutable();
    struct Case {
        const char* what;
        std::string file;
        int status;
        std::string err;
    };
    gamedata::AppendOptions noMagic, pastEnd, bigPreview;
    noMagic.magic = false;
    pastEnd.packageValue = 1 << 30;
    bigPreview.previewSize = 1 << 30;
    const Case cases[] = {
        // No package: the game beside it in the folder runs.
        {"no magic", gamedata::AppendGame(exe, pack, noMagic), 0, "G: folder\n"},
        {"nothing appended", exe, 0, "G: folder\n"},
        {"build size 4", gamedata::AppendGame(gamedata::WindowsExecutable(4), pack), 0, "G: folder\n"},
        {"pack start past the end", gamedata::AppendGame(exe, pack, pastEnd), 1, ": FS\n"},
        {"preview past the end", gamedata::AppendGame(exe, pack, bigPreview), 1, ": FS\n"},
        {"no build size", gamedata::AppendGame(gamedata::WindowsExecutable(0, false), pack), 1, ": FS\n"},
        {"build size past the end", gamedata::AppendGame(gamedata::WindowsExecutable(1 << 30), pack), 1, ": FS\n"},
        // Not an executable at all: the command line names no game.
        {"not an executable", "plain text", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        Write(dir.path() / "data.kpf", GamePack("folder"));
        Write(dir.path() / "game.exe", c.file);
        const RunResult run = RunQuorva({(dir.path() / "game.exe").string()});
        EXPECT_EQ(run.status, c.status);
        if (c.status == 2)
            EXPECT_NE(run.err.find("is not a game"), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, c.err);
    }
}

// A screen saver answers its switches whether it is a Windows build named on the command
// line or a copy of quorva with the game appended started on its own: the copy reads its
// first argument as the switches, not as a game to run.
TEST(Appended, AScreenSaverBuildAnswersItsSwitches)
{
    qvtest::TempDir dir;
    gamedata::AppendOptions saver;
    saver.preview = gamedata::PreviewBmp(4, 2, std::string(24, '\x40'));
    const fs::path windows = dir.path() / "saver.scr";
    Write(windows, gamedata::AppendGame(gamedata::WindowsExecutable(), GamePack("saving"), saver));
    const fs::path own = dir.path() / "saver";
    Write(own, gamedata::AppendGame(ReadAll(qvtest::QuorvaPath()), GamePack("saving"), saver));
    const std::string version = U8(u8"情報: スクリーンセーバー\n\nVersion 1.00\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, version},
        {{"/c"}, version},
        {{"-C"}, version},
        {{"/a", "1234"}, ""},
        // Without a window 1234 (no X11 display here) the preview ends at once.
        {{"/p", "1234"}, ""},
        {{"/s"}, "G: saving\n"},
    };
    for (bool ownCopy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ownCopy ? "own copy, " : "Windows build, ") +
                         (c.args.empty() ? "none" : c.args[0]));
            std::vector<std::string> args{windows.string()};
            if (ownCopy) args.clear();
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult run = ownCopy ? RunProgram(own, args, {"DISPLAY="}) : RunQuorva(args, {"DISPLAY="});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, c.err);
        }
    }
}

// A copy of quorva with a game appended hands every argument to its game, even one that
// names a folder or looks like an option of quorva's own.
TEST(Appended, AProgramWithItsGameAppendedHandsEveryArgumentToTheGame)
{
    qvtest::TempDir dir;
    const fs::path own = dir.path() / "game";
    Write(own, gamedata::AppendGame(ReadAll(qvtest::QuorvaPath()),
                                    gamedata::BuildPack(ArgumentsGame().PackFiles(), {}).bytes));
    const RunResult run = RunProgram(own, {dir.path().string(), "--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "G: args 2 " + dir.path().string() + " --help\n");
    EXPECT_EQ(run.out, "");
}

// The shutdown runs after a start-up that stopped at any of its steps, threaded or not: the
// process ends with its status and leaves nothing running (the run ends within its time).
TEST(Shutdown, AfterAStartUpThatStoppedAtAnyStep)
{
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string pack; // empty: the game's own
        int status;
        std::string errHas;
    };
    const Case cases[] = {
        {"the window cannot be made", {"SDL_VIDEODRIVER=nosuch"}, "", 1, U8(u8"ウィンドウが生成できませんでした。")},
        {"the pack survey fails", {}, std::string(64, 'x'), 1, ""},
        {"the sound cannot start (not fatal)", {"SDL_AUDIODRIVER=nosuch"}, "", 0, "G: ran\n"},
        {"a normal end", {}, "", 0, "G: ran\n"},
    };
    for (uint32_t threaded : {0u, 1u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", threaded" : ""));
            ScriptWriter w = Writer();
            w.Label("SYSTEM_START");
            Box(w, "G", "\"ran\"");
            End(w);
            CompiledGame game = Game();
            game.settings.threadedMode = threaded;
            w.AddTo(game);
            qvtest::TempDir dir;
            Write(dir.path() / "data.kpf",
                  c.pack.empty() ? gamedata::BuildPack(game.PackFiles(), {}).bytes : c.pack);
            const RunResult run = RunQuorva({dir.path().string()}, c.env, 10000);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        }
    }
}

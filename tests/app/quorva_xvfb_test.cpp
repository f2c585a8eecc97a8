// The quorva program in a real window on an X server: the test runs itself again inside
// xvfb-run, where the inner test starts quorva on a game, finds its window with xdotool,
// checks its size and title, clicks into it and types a key, which the script reports
// through message boxes, and closes it as a window manager's close button would; the close
// confirmation is answered (boxes go to standard error there, QUORVA_BOXES=stderr) and the
// program ends with 0. Skipped where xvfb-run, xdotool or the close tool is missing.
#include "tests/app/app_games.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace apptest;

namespace {

std::filesystem::path CloseTool()
{
    return qvtest::BinaryDir() / "tests" / "qv_x11_close";
}

bool HaveTools()
{
    return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0 &&
           std::filesystem::exists(CloseTool());
}

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command and returns its standard output (trailing newline dropped).
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace

TEST(QuorvaXvfb, ARealWindowTakesClicksAndKeysAndClosesWithStatusZero)
{
    if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool or qv_x11_close is missing";
    qvtest::TempDir dir;
    auto log = dir.path() / "inner.log";
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string cmd =
        "env -u SDL_VIDEODRIVER QV_XVFB_INNER=1 ASAN_OPTIONS=detect_leaks=0 timeout 60 xvfb-run -a -n " +
        std::to_string(100 + std::random_device()() % 400) + " -s '-screen 0 640x480x24' '" + exe +
        "' --gtest_filter=QuorvaXvfbInner.* > '" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string out = ReadAll(log);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

namespace {

// One run of the game in a real window; the frames run on the main thread or, in threaded
// mode, on the engine thread with every window call handed to the main thread.
void RunInRealWindow(uint32_t threaded)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"ready\"");
    w.Set("$138", "=", "0").Set("$139", "=", "0");
    // The left button's press count (key number 1) comes with the cursor position of the
    // same input snapshot; the last-button report ($139) is set by the window procedure the
    // moment the press arrives, which on the engine thread may be a frame before the
    // snapshot that moves the cursor there.
    w.Loop("-1").If("$275 != 0").Break().EndIf().WaitFrames("1").EndLoop();
    Box(w, "X", "\"click \" + str($139) + \" at \" + str($126) + \",\" + str($131)");
    w.Loop("-1").If("$138 != 0").Break().EndIf().WaitFrames("1").EndLoop();
    Box(w, "X", "\"key \" + str($138)");
    Forever(w);
    CompiledGame game = Game("quorva-xvfb");
    game.settings.width = 320;
    game.settings.height = 240;
    game.settings.threadedMode = threaded;
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: ready\n", 10000)) << quorva.Err();

    // The window appears at the first frame, at the game's logical size, with its title.
    const std::string id =
        Output("timeout 10 xdotool search --sync --onlyvisible --name '^quorva-xvfb$' | head -1");
    ASSERT_FALSE(id.empty()) << quorva.Err();
    EXPECT_NE(Output("xdotool getwindowgeometry " + id).find("Geometry: 320x240"), std::string::npos);
    EXPECT_EQ(Output("xdotool getwindowname " + id), "quorva-xvfb");

    ASSERT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + id).c_str()), 0);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 100 50 click 1").c_str()), 0);
    EXPECT_TRUE(quorva.WaitForText("X: click 1 at 100,50\n", 10000)) << quorva.Err();
    ASSERT_EQ(std::system("xdotool key b"), 0);
    EXPECT_TRUE(quorva.WaitForText("X: key 66\n", 10000)) << quorva.Err();

    // The close button: the confirmation is asked (and answered Yes), and the game ends.
    ASSERT_EQ(std::system((CloseTool().string() + " " + id).c_str()), 0);
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
    EXPECT_EQ(quorva.Err(), reinterpret_cast<const char*>(u8"X: ready\nX: click 1 at 100,50\nX: key 66\n"
                                                          u8"quorva-xvfb: 終了します。よろしいですか？\n"));
}

} // namespace

TEST(QuorvaXvfbInner, ClickKeyAndClose)
{
    const char* inner = std::getenv("QV_XVFB_INNER");
    if (!inner || inner[0] != '1') GTEST_SKIP() << "runs only inside xvfb-run (see QuorvaXvfb.*)";
    for (uint32_t threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded ? "engine thread" : "main thread");
        RunInRealWindow(threaded);
    }
}

// The quorva program in a real window on an X server: the test runs itself again inside
// xvfb-run, where the inner test starts quorva on a game, finds its window with xdotool,
// checks its size and title, clicks into it and types a key, which the script reports
// through message boxes, and closes it as a window manager's close button would; the close
// confirmation is answered (boxes go to standard error there, QUORVA_BOXES=stderr) and the
// program ends with 0. Skipped where xvfb-run, xdotool or the close tool is missing.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace apptest;

namespace {

std::filesystem::path CloseTool()
{
    return qvtest::BinaryDir() / "tests" / "qv_x11_close";
}

std::string Output(const std::string& command)
{
    return qvtest::CommandOutput(command);
}

} // namespace

TEST(QuorvaXvfb, ARealWindowShowsPicturesTakesClicksAndKeysAndClosesWithStatusZero)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    if (!std::filesystem::exists(CloseTool())) GTEST_SKIP() << "qv_x11_close is not built";
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("QuorvaXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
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
        qvtest::WaitForWindow("^quorva-xvfb$", 10);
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
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see QuorvaXvfb.*)";
    for (uint32_t threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded ? "engine thread" : "main thread");
        RunInRealWindow(threaded);
    }
}

// A script loads a picture into a layer at (40, 30): a screenshot shows it there, over the
// black of the main layer set, and nowhere else.
TEST(QuorvaXvfbInner, APictureALayerLoadsShowsAtItsPlace)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see QuorvaXvfb.*)";
    constexpr int W = 64, H = 48, X = 40, Y = 30;
    const std::string bgra = RedBluePicture(W, H); // red left half, blue right half
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"picture\"", EVAL_STRING},
                          {6, "1"},
                          {33, "\"cg/picture\"", EVAL_STRING},
                          {4, std::to_string(X)},
                          {5, std::to_string(Y)}});
    w.WaitFrames("2");
    Box(w, "X", "\"shown\"");
    Forever(w);
    CompiledGame game = Game("quorva-picture");
    game.dataFiles.push_back(
        {"cg\\picture.png", gamedata::BuildKcg(W, H, bgra).bytes, gamedata::PackStore::Stored, 8 /* kcg */});
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: shown\n", 10000)) << quorva.Err();
    const std::string id =
        qvtest::WaitForWindow("^quorva-picture$", 10);
    ASSERT_FALSE(id.empty()) << quorva.Err();
    int wx = -1, wy = -1;
    const std::string geometry = Output("xdotool getwindowgeometry " + id);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &wx, &wy), 2)
        << geometry;

    const qvtest::Ppm shot = qvtest::ScreenshotRoot(scratch.path());
    ASSERT_GT(shot.width, 0);
    struct Probe {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {X, Y, 0xFF0000},         {X + W / 2 - 1, Y + H - 1, 0xFF0000},
        {X + W / 2, Y, 0x0000FF}, {X + W - 1, Y + H - 1, 0x0000FF},
        {X - 1, Y, 0x000000},     {X + W, Y + H - 1, 0x000000},
        {X, Y - 1, 0x000000},     {X, Y + H, 0x000000},
        {5, 5, 0x000000},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.At(wx + p.x, wy + p.y), p.rgb) << "at " << p.x << "," << p.y;
    ASSERT_EQ(std::system((CloseTool().string() + " " + id).c_str()), 0);
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
}

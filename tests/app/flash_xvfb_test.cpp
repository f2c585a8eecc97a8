// The Flash host window in a real window on an X server: the test runs itself again inside
// xvfb-run, where the inner test starts quorva on a game whose picture fills the window and
// which opens a Flash movie over part of it. Screenshots show the host's rectangle in the
// main window's black while it is open and the picture whole again once command 24 has
// closed it, with the frames on the main thread and on the engine thread. Skipped where
// xvfb-run, xdotool, ImageMagick's import or the close tool is missing.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace apptest;

namespace {

std::filesystem::path CloseTool()
{
    return qvtest::BinaryDir() / "tests" / "qv_x11_close";
}

// The host's rectangle, across the picture's red and blue halves.
constexpr int W = 320, H = 240, X = 120, Y = 80, RW = 80, RH = 60;

struct Probe {
    int x, y;
    uint32_t rgb;
};

// The picture as it shows without the host: red left of x = 160, blue right of it.
uint32_t Picture(int x)
{
    return x < W / 2 ? 0xFF0000 : 0x0000FF;
}

::testing::AssertionResult Shows(const qvtest::Ppm& shot, int wx, int wy, const std::vector<Probe>& probes)
{
    if (shot.width == 0) return ::testing::AssertionFailure() << "no screenshot";
    for (const Probe& p : probes) {
        const uint32_t got = shot.At(wx + p.x, wy + p.y);
        if (got != p.rgb) {
            char colours[40];
            std::snprintf(colours, sizeof colours, "%06x in place of %06x", got, p.rgb);
            return ::testing::AssertionFailure() << "at " << p.x << "," << p.y << ": " << colours;
        }
    }
    return ::testing::AssertionSuccess();
}

void RunWithTheHost(uint32_t threaded)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"picture\"", EVAL_STRING}, {6, "1"}, {33, "\"cg/picture\"", EVAL_STRING}});
    w.WaitFrames("2");
    w.Set("$138", "=", "0");
    w.Command(CMD_FLASH_OPEN, {{0, "\"movie/intro.swf\"", EVAL_STRING},
                               {1, "1"},
                               {2, std::to_string(X)},
                               {3, std::to_string(Y)},
                               {4, std::to_string(RW)},
                               {5, std::to_string(RH)}});
    w.WaitFrames("2");
    Box(w, "X", "\"open\"");
    w.Loop("-1").If("$138 != 0").Break().EndIf().WaitFrames("1").EndLoop();
    w.Command(CMD_FLASH_CLOSE);
    w.WaitFrames("2");
    Box(w, "X", "\"closed\"");
    Forever(w);
    CompiledGame game = Game("quorva-flash");
    game.settings.threadedMode = threaded;
    game.dataFiles.push_back({"cg\\picture.png", gamedata::BuildKcg(W, H, RedBluePicture(W, H)).bytes,
                              gamedata::PackStore::Stored, 8 /* kcg */});
    GameFolder folder = Folder(game, w);
    std::filesystem::create_directories(folder.Dir().path() / "movie");
    std::ofstream(folder.Dir().path() / "movie" / "intro.swf", std::ios::binary) << "FWS\x09";

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: open\n", 10000)) << quorva.Err();
    const std::string id = qvtest::WaitForWindow("^quorva-flash$", 10);
    ASSERT_FALSE(id.empty()) << quorva.Err();
    int wx = -1, wy = -1;
    const std::string geometry = qvtest::CommandOutput("xdotool getwindowgeometry " + id);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &wx, &wy), 2)
        << geometry;

    // Open: black over the host's rectangle, the picture right around it.
    const std::vector<Probe> open = {
        {X, Y, 0x000000},           {X + RW - 1, Y, 0x000000},   {X, Y + RH - 1, 0x000000},
        {X + RW - 1, Y + RH - 1, 0x000000}, {X + RW / 2, Y + RH / 2, 0x000000},
        {X - 1, Y, Picture(X - 1)}, {X + RW, Y, Picture(X + RW)}, {X, Y - 1, Picture(X)},
        {X + RW - 1, Y + RH, Picture(X + RW - 1)}, {5, 5, Picture(5)}, {W - 5, H - 5, Picture(W - 5)},
    };
    qvtest::Ppm shot = qvtest::ScreenshotOnce(scratch.path(), [&](const qvtest::Ppm& s) {
        return Shows(s, wx, wy, open);
    });
    EXPECT_TRUE(Shows(shot, wx, wy, open));

    // Closed: the picture whole again, where the host was too.
    ASSERT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + id).c_str()), 0);
    ASSERT_EQ(std::system("xdotool key b"), 0);
    ASSERT_TRUE(quorva.WaitForText("X: closed\n", 10000)) << quorva.Err();
    std::vector<Probe> closed;
    for (const Probe& p : open) closed.push_back({p.x, p.y, Picture(p.x)});
    shot = qvtest::ScreenshotOnce(scratch.path(), [&](const qvtest::Ppm& s) { return Shows(s, wx, wy, closed); });
    EXPECT_TRUE(Shows(shot, wx, wy, closed));

    ASSERT_EQ(std::system((CloseTool().string() + " " + id).c_str()), 0);
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
}

} // namespace

TEST(FlashXvfb, TheHostWindowCoversItsRectangleUntilItCloses)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    if (!std::filesystem::exists(CloseTool())) GTEST_SKIP() << "qv_x11_close is not built";
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("FlashXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(FlashXvfbInner, CoveredWhileOpenAndWholeAfterTheClose)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see FlashXvfb.*)";
    for (uint32_t threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded ? "engine thread" : "main thread");
        RunWithTheHost(threaded);
    }
}

// The story's text in the real program on an X server: a page of Japanese text is typed
// out into a message layer over a picture, stops at its click wait, goes on at an xdotool
// click, and the second page at the Return key. A second script thread reports each click
// wait through a box (standard error). With QUORVA_TEXT_SHOT naming a PNG file, the first
// page's window is saved there (scripts/text-screenshot.sh writes docs/message.png so).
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

constexpr int W = 480, H = 200;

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

// A dusk-blue backdrop getting lighter towards the bottom.
std::string Backdrop()
{
    std::string bgra(static_cast<size_t>(W) * H * 4, '\0');
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            char* p = &bgra[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = static_cast<char>(90 + y * 60 / H);
            p[1] = static_cast<char>(40 + y * 40 / H);
            p[2] = static_cast<char>(30 + y * 30 / H);
            p[3] = static_cast<char>(0xFF);
        }
    return bgra;
}

} // namespace

TEST(MessageXvfb, APageIsTypedOutHeldAtItsClickAndReleasedByClickAndReturn)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("MessageXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(MessageXvfbInner, TypedPage)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see MessageXvfb.*)";
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"back\"", EVAL_STRING}, {6, "1"}, {33, "\"cg/back\"", EVAL_STRING}});
    w.Command(CMD_LAYER, {{0, "\"msg\"", EVAL_STRING},
                          {6, "5"},
                          {33, "\"\"", EVAL_STRING},
                          {7, std::to_string(W - 20)},
                          {8, std::to_string(H - 20)},
                          {4, "10"},
                          {5, "10"}});
    w.Command(CMD_MESSAGE_SET, {{0, "\"msg\"", EVAL_STRING}, {10, "20"}});
    w.Command(CMD_THREAD_START, {{0, "\"watch\"", EVAL_STRING}, {34, "\"WATCH\"", EVAL_STRING}});
    // White at the top to gold at the bottom of each glyph, 26 pixels on 34-pixel lines.
    w.Command(CMD_TEXT_STYLE, {{9, "26"}, {10, "34"}, {4, "16777215"}, {5, "16761920"}, {6, "1"}});
    w.Command(CMD_MESSAGE_SET, {{12, "1"}});
    w.MessageText("「ようこそ。ここは quorva の文字の世界です。」一文字ずつ打ち出され、最後にクリックを待ちます！？");
    w.Command(CMD_MESSAGE_END);
    w.MessageText("二ページ目です。Return キーでも進みます。");
    w.Command(CMD_MESSAGE_END);
    Box(w, "X", "\"done\"");
    Forever(w);
    // The watcher: a box each time the message starts waiting for a click.
    w.Label("WATCH");
    w.Set("b", "=", "0");
    w.Loop("-1");
    w.Command(CMD_MESSAGE_GET, {{4, "1"}, {8, "&a"}});
    w.If("a != b && a == 1");
    Box(w, "X", "\"waiting\"");
    w.EndIf();
    w.Set("b", "=", "a").WaitFrames("1");
    w.EndLoop();
    CompiledGame game = Game("quorva-message");
    game.settings.width = W;
    game.settings.height = H;
    game.dataFiles.push_back(
        {"cg\\back.png", gamedata::BuildKcg(W, H, Backdrop()).bytes, gamedata::PackStore::Stored, 8 /* kcg */});
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: waiting\n", 15000)) << quorva.Err();
    const std::string id =
        qvtest::WaitForWindow("^quorva-message$", 10);
    ASSERT_FALSE(id.empty()) << quorva.Err();
    int wx = -1, wy = -1;
    const std::string geometry = Output("xdotool getwindowgeometry " + id);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &wx, &wy), 2)
        << geometry;

    // The first page stands: whitish ink at the top of the first line's glyphs, gold
    // towards their bottom (the gradient), the backdrop elsewhere.
    const qvtest::Ppm shot = qvtest::ScreenshotRoot(scratch.path());
    ASSERT_GT(shot.width, 0);
    int whitish = 0, gold = 0;
    for (int y = 10; y < 10 + 34; ++y)
        for (int x = 10; x < W - 10; ++x) {
            const uint32_t c = shot.At(wx + x, wy + y);
            const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (y < 20) whitish += r > 0xE0 && g > 0xE0 && b > 0xC0;
            gold += r > 0xF0 && g > 0xA0 && g < 0xE0 && b < 0x80;
        }
    EXPECT_GT(whitish, 20);
    EXPECT_GT(gold, 30);
    EXPECT_EQ(shot.At(wx + 2, wy + H - 2), 0x3B4F95u) << "backdrop";
    if (const char* keep = std::getenv("QUORVA_TEXT_SHOT")) {
        const std::string crop = std::to_string(W) + "x" + std::to_string(H) + "+" + std::to_string(wx) + "+" +
                                 std::to_string(wy);
        EXPECT_EQ(std::system(("convert " + (scratch.path() / "shot.ppm").string() + " -crop " + crop +
                               " +repage " + keep)
                                  .c_str()),
                  0);
    }

    // Nothing goes on without input; a click releases the page, Return the second one.
    EXPECT_EQ(quorva.Err(), "X: waiting\n");
    ASSERT_EQ(std::system(("timeout 10 xdotool windowfocus --sync " + id).c_str()), 0);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 100 50 click 1").c_str()), 0);
    ASSERT_TRUE(quorva.WaitForText("X: waiting\nX: waiting\n", 15000)) << quorva.Err();
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_TRUE(quorva.WaitForText("X: done\n", 15000)) << quorva.Err();
}

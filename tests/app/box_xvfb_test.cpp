// The script's message boxes in the real program on an X server, drawn by the engine: a
// Yes/No/Cancel question whose default is No is answered by the Escape key and the script
// stores 3 (Cancel); an OK box is answered by a click on its button and the script stores 1. The
// script hands each answer out through the clipboard, where xclip reads it.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace apptest;

namespace {

using qvtest::CommandOutput;

// Waits until the clipboard holds `want`; what it held last.
std::string WaitForClipboard(const std::string& want)
{
    std::string got;
    for (int i = 0; i < 50 && got != want; ++i) {
        got = CommandOutput("timeout 2 xclip -o -selection clipboard 2>/dev/null");
        if (got != want) ::usleep(200 * 1000);
    }
    return got;
}

} // namespace

TEST(BoxXvfb, ScriptBoxesAreAnsweredByKeyAndClick)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool xclip");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("BoxXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(BoxXvfbInner, Desktop)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see BoxXvfb.*)";
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.WaitFrames("10");
    Box(w, "quorva-box", "\"保存しますか？\"", {{15, "1"}, {18, "2"}, {19, "2"}, {11, "&a"}});
    w.Command(CMD_CLIPBOARD_PUT, {{0, "1"}, {1, "\"answer \" + str(a)", EVAL_STRING}});
    Box(w, "quorva-box2", "\"終わり\"", {{11, "&b"}});
    w.Command(CMD_CLIPBOARD_PUT, {{0, "1"}, {1, "\"second \" + str(b)", EVAL_STRING}});
    // Long enough for the test to read the clipboard before the program ends.
    w.WaitFrames("300");
    End(w);
    CompiledGame game = Game("quorva-boxes");
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "-QUORVA_BOXES"}, scratch.path() / "stderr.txt"));
    const std::string first =
        qvtest::WaitForWindow("^quorva-box$", 60);
    ASSERT_FALSE(first.empty()) << quorva.Err();
    ASSERT_TRUE(qvtest::WaitForFocus(first)) << quorva.Err();
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_EQ(WaitForClipboard("answer 3"), "answer 3") << quorva.Err();

    const std::string second =
        qvtest::WaitForWindow("^quorva-box2$", 60);
    ASSERT_FALSE(second.empty()) << quorva.Err();
    ASSERT_TRUE(qvtest::WaitForFocus(second)) << quorva.Err();
    const std::string text = reinterpret_cast<const char*>(u8"終わり");
    const PlatBoxButton ok[] = {{1, "OK"}};
    const PlatBoxLayout layout = Plat_LayoutMessageBox(PlatBox{"quorva-box2", text.c_str(), ok, 1, 1});
    ASSERT_EQ(layout.buttons.size(), 1u);
    int x = -1, y = -1;
    const std::string geometry = CommandOutput("xdotool getwindowgeometry " + second);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &x, &y), 2)
        << geometry;
    const PlatRect& button = layout.buttons[0];
    const std::string at = std::to_string(x + button.x + button.width / 2) + " " +
                           std::to_string(y + button.y + button.height / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click 1").c_str()), 0);
    EXPECT_EQ(WaitForClipboard("second 1"), "second 1") << quorva.Err();
    EXPECT_EQ(quorva.Wait(15000), 0) << quorva.Err();
    EXPECT_EQ(quorva.Err().find("quorva-box"), std::string::npos) << "a box went to standard error";
}

// Menus, cursor, clipboard and the input dialog in the real program on an X server: a popup
// menu built by the script opens at the pointer and an xdotool click on its second item
// reaches the script as the menu command; the script's cursor shape is set; text the script
// puts on the clipboard is read by xclip in UTF-8, and text xclip puts there reaches the
// script in code page 932; the input dialog takes typed keys.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace apptest;

namespace {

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

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace

TEST(MenuXvfb, PopupClickCursorClipboardAndInputDialog)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool xclip");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("MenuXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(MenuXvfbInner, Desktop)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see MenuXvfb.*)";
    auto s = [](uint8_t p, const std::string& text) { return Param{p, "\"" + text + "\"", EVAL_STRING}; };
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_MENU_ITEM_SET, {s(0, "pop/"), s(1, "P"), {2, "1"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "pop/a"), s(1, "&Alpha"), {2, "1"}, {6, "41"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "pop/b"), s(1, "ベータ"), {2, "2"}, {6, "42"}});
    w.WaitFrames("20");
    Box(w, "X", "\"ready\"");
    // Time for the test to put the pointer where the popup is to open.
    w.WaitFrames("120");
    w.Command(CMD_MOUSE_CURSOR, {{7, "3"}});
    w.Command(CMD_MENU_POPUP, {s(0, "pop/"), {1, "1"}});
    w.Loop("-1");
    w.If("$125 != 0");
    Box(w, "X", "\"chose \" + str($125)");
    w.Command(CMD_CLIPBOARD_PUT, {{0, "1"}, s(1, "日本語")});
    Box(w, "X", "\"put\"");
    w.Loop("-1");
    w.Command(CMD_CLIPBOARD_GET, {{0, "1"}, {1, "&s"}});
    w.If("s == \"外から\"");
    Box(w, "X", "\"got\"");
    w.Command(CMD_MESSAGE_BOX, {s(0, "quorva-input"), s(1, "名前は？"), {16, "1"}, {10, "&t"}});
    Box(w, "X", "\"typed \" + t");
    End(w);
    w.EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    w.EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    CompiledGame game = Game("quorva-menu");
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: ready\n", 15000)) << quorva.Err();
    // The pointer over the window (centred on the screen), where the popup will open.
    Output("xdotool mousemove 260 180");
    ::usleep(3000 * 1000);
    int px = -1, py = -1;
    const std::string where = Output("xdotool getmouselocation");
    ASSERT_EQ(std::sscanf(where.c_str(), "x:%d y:%d", &px, &py), 2) << where;
    // The second row of the popup whose corner is at the pointer.
    Output("xdotool mousemove " + std::to_string(px + 30) + " " + std::to_string(py + 35) + " click 1");
    ASSERT_TRUE(quorva.WaitForText("X: chose 42\n", 10000)) << quorva.Err();

    ASSERT_TRUE(quorva.WaitForText("X: put\n", 10000)) << quorva.Err();
    EXPECT_EQ(Output("timeout 5 xclip -o -selection clipboard"), U8(u8"日本語"));
    Output("printf '%s' '" + U8(u8"外から") + "' | timeout 20 xclip -selection clipboard -loops 3 >/dev/null 2>&1 &");
    ASSERT_TRUE(quorva.WaitForText("X: got\n", 10000)) << quorva.Err();

    const std::string dialog = Output("timeout 10 xdotool search --sync --onlyvisible --name '^quorva-input$' | head -1");
    ASSERT_FALSE(dialog.empty()) << quorva.Err();
    Output("xdotool type --window " + dialog + " --delay 50 yamada");
    Output("xdotool key --window " + dialog + " Return");
    ASSERT_TRUE(quorva.WaitForText("X: typed yamada\n", 10000)) << quorva.Err();
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
}

// The desktop commands run from scripts: the clipboard in both directions (code page 932 in
// the script, UTF-8 on the desktop) and its reading rules, the registry's failure path, the
// screen options' timers and switches, the cursor's visibility, position, shapes and layer
// cursors, and the tray icon's state and menu.
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/script_timers.h"
#include "platform/clipboard.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "shell/cursor.h"
#include "shell/desktop_commands.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "platform/menu.h"
#include "tests/shell/script_game.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/script_body.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gamedata::Param;
using namespace scriptgame;

namespace {


// For text on the desktop side, which is UTF-8; the script side is compared with plain literals or
// escaped bytes.
std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// The video (dummy driver) for the clipboard and the windows.
struct Video {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start is recorded and the test goes on.
    Video() { EXPECT_EQ(Plat_VideoStart(), 0); }
    // Runs on every way out of the test, also when an ASSERT leaves it early.
    ~Video() { Plat_VideoStop(); }
};

} // namespace

TEST(ClipboardCommands, ScriptTextTakesWholeCharactersUpToTheLimit)
{
    // Two bytes in code page 932, a lead byte and its trail byte, so it can straddle the limit.
    const std::string kanji = "\x93\xfa"; // 日
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"tab and line breaks dropped", "A\tB\r\nC", "ABC"},
        {"2000 bytes give 1024", std::string(2000, 'x'), std::string(1024, 'x')},
        {"a character across the limit is dropped", std::string(1023, 'x') + kanji, std::string(1023, 'x')},
        {"a character at the limit's end is kept", std::string(1022, 'x') + kanji, std::string(1022, 'x') + kanji},
        {"a lead byte before the NUL is dropped", "ab\x93", "ab"},
        {"half-width katakana are single bytes", "\xb1\xb2", "\xb1\xb2"},
    };
    // The limit is 1024 bytes, and a character is never split: 1023 + 2 = 1025 is too long, so the
    // character goes and 1023 bytes stay, while 1022 + 2 = 1024 just fits. A lead byte at the very
    // end has no trail byte and goes as well, but 0xB1 and 0xB2 are complete characters and stay.
    for (const Case& c : cases) EXPECT_EQ(Clip_ScriptText(c.in), c.out) << c.what;
}

TEST(ClipboardCommands, TextGoesOutAsUtf8AndComesBackInCodePage932)
{
    // Declared before the runners, so it is destroyed after them and the clipboard is there for
    // the whole test.
    Video video;
    qvtest::GameRunner runner(GameOf({
        {CMD_CLIPBOARD_PUT, {{0, "0"}, S(1, "日本語\tテキスト")}},
        {CMD_CLIPBOARD_GET, {{0, "0"}, {1, "&s"}}},
        // Without parameter 0 neither does anything.
        {CMD_CLIPBOARD_PUT, {S(1, "never")}},
        {CMD_CLIPBOARD_NO_OP, {}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    runner.Run(1);
    EXPECT_TRUE(runner.Codes().empty());
    // The tab is lost on the way in, not on the way out: the desktop text checked below still has
    // it.
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "日本語テキスト");
    std::string desktop;
    // Also shows that the put without parameter 0 did nothing, since it ran later and would have
    // replaced this text.
    ASSERT_TRUE(Plat_ClipboardGetText(&desktop));
    EXPECT_EQ(desktop, U8(u8"日本語\tテキスト"));

    // Another program's text reaches the script converted.
    ASSERT_TRUE(Plat_ClipboardSetText(U8(u8"外から")));
    // Parameter 0 is 1 here and 0 in the first script, and the text is read both times: it has to
    // be given, but neither value stops the reading.
    qvtest::GameRunner reader(GameOf({{CMD_CLIPBOARD_GET, {{0, "1"}, {1, "&s"}}}}));
    ASSERT_EQ(reader.Load(), 0);
    reader.Run(1);
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "外から");
}

TEST(DesktopCommands, TheRegistryReadFailsAsForAMissingKey)
{
    // The first key is written with slashes, the second with backslashes and without a value name;
    // both must be taken as known roots whose reading fails.
    qvtest::GameRunner runner(GameOf({
        {CMD_REGISTRY_READ, {S(0, "HKEY_CURRENT_USER/Software/x"), S(1, "v"), {2, "&s"}}},
        {CMD_REGISTRY_READ, {S(0, "HKEY_LOCAL_MACHINE\\\\Software"), {2, "a[1]"}}},
        // An unknown root, or no target: nothing happens.
        {CMD_REGISTRY_READ, {S(0, "HKEY_NOWHERE/x"), {2, "a[2]"}}},
        {CMD_REGISTRY_NO_OP, {}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    // Seeds that tell a failed read from no read at all: a failure overwrites its target with an
    // empty string or 0, while the unknown root must leave a[2] at 5.
    for (int e : {1, 2}) Var_SetInt(V_A, e, 5);
    Var_SetString(V_S, 0, "old");
    runner.Run(1);
    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "");
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 0);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 2), 5);
}

TEST(DesktopCommands, ScreenOptionsPauseSingleTimersAndSetTheSwitches)
{
    // The first command stops timer 2 through parameter 6 and the last one starts it again, with a
    // wait of 5000 ms between them.
    qvtest::GameRunner runner(GameOf({
        {CMD_SCREEN_OPTIONS, {{0, "0"}, {6, "0"}}},
        {CMD_WAIT, {{1, "5000"}}},
        {CMD_SCREEN_OPTIONS, {{6, "1"}, {4, "1"}, {0, "1"}}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    uint32_t before[SCRIPT_TIMERS];
    runner.Run(1);
    EXPECT_EQ(g_blockScreenSaver, 0);
    EXPECT_EQ(g_timerRunning[2], 0);
    // Taken while timer 2 is stopped and the script is waiting, so the differences below come from
    // the last command.
    for (int i = 0; i < SCRIPT_TIMERS; ++i) before[i] = g_timerBase[i];
    // 400 frames of 16 ms make 6400 ms, enough to get past the wait and run the last command.
    runner.Run(400, 16);
    EXPECT_EQ(g_blockScreenSaver, 1);
    for (int i = 0; i < SCRIPT_TIMERS; ++i) {
        EXPECT_EQ(g_timerRunning[i], 1);
        // Starting a stopped timer moves its base on by the length of the pause, so the time it
        // shows carries on where it stopped. The wait can only end on a 16 ms step, hence the
        // tolerance. The other bases must not move, although parameter 4 was given too.
        if (i == 2)
            EXPECT_NEAR(static_cast<double>(g_timerBase[i] - before[i]), 5000.0, 50.0);
        else
            EXPECT_EQ(g_timerBase[i], before[i]) << i;
    }
}

#include "layers/layer.h"
#include "platform/desktop.h"
#include "tests/shell/shell_fixture.h"

using CursorAndTray = ShellTest;

TEST_F(CursorAndTray, VisibilityPositionAndShapes)
{
    WindowRecord* main = Open(0, 320, 240);
    // Parameter 0 is the mode and 1 the idle delay; 2 to 4 say whether moving, a button or the
    // wheel reveals the cursor; 5 and 6 are the position in logical pixels and 7 is the shape, 3
    // being the cross.
    qvtest::GameRunner runner(GameOf({
        {CMD_MOUSE_CURSOR, {{0, "0"}, {1, "900"}, {2, "1"}, {3, "0"}, {4, "1"}, {5, "100"}, {6, "50"}, {7, "3"}}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    // The picture shown at twice its size, 10 pixels in: logical (100, 50) is client (210, 110).
    g_logicalWidth = 320;
    g_logicalHeight = 240;
    g_outputWidth = 640;
    g_outputHeight = 480;
    g_outputOffsetX = 10;
    g_outputOffsetY = 10;
    runner.Run(1);
    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();
    // Hidden from the next frame's sampling on, idle hiding off.
    EXPECT_EQ(g_cursorShown, 0);
    EXPECT_EQ(g_cursorRequest, 2);
    // The command only leaves a request; the platform cursor changes when the request is applied,
    // so this call has to come before Plat_CursorShown is checked.
    Cursor_ApplyPending();
    EXPECT_EQ(Plat_CursorShown(), 0);
    EXPECT_EQ(g_cursorHideIdle, 0);
    EXPECT_EQ(g_cursorIdleDelay, 900);
    EXPECT_EQ(main->revealOnMove, 1);
    EXPECT_EQ(main->revealOnButton, 0);
    EXPECT_EQ(main->revealOnWheel, 1);
    EXPECT_EQ(main->cursorX, 100);
    EXPECT_EQ(main->cursorY, 50);
    int slot, x, y;
    Plat_CursorLastMove(&slot, &x, &y);
    EXPECT_EQ(slot, main->handle.load());
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 110);
    EXPECT_EQ(Plat_CursorCurrentShape(), PLAT_CURSOR_CROSS);

    // Mode 2 shows it again; an unknown shape is the arrow; mode 1 turns idle hiding on.
    qvtest::GameRunner again(GameOf({{CMD_MOUSE_CURSOR, {{0, "2"}, {7, "99"}}}, {CMD_MOUSE_CURSOR, {{0, "1"}}}}));
    ASSERT_EQ(again.Load(), 0);
    again.Run(1);
    Cursor_ApplyPending();
    EXPECT_EQ(g_cursorShown, 1);
    EXPECT_EQ(Plat_CursorShown(), 1);
    // Both commands ran in the same frame: the second turned idle hiding on without undoing the
    // first, so the cursor stays shown and keeps the arrow.
    EXPECT_EQ(g_cursorHideIdle, 1);
    EXPECT_EQ(Plat_CursorCurrentShape(), PLAT_CURSOR_ARROW);
}

TEST_F(CursorAndTray, LayerCursorsAndTheTrayIcon)
{
    Open(0, 320, 240);
    qvtest::GameRunner runner(GameOf({
        {CMD_MOUSE_CURSOR, {S(10, "big"), {8, "16"}, {9, "16"}}},
        {CMD_MENU_ITEM_SET, {S(0, "tray/"), S(1, "T"), {2, "1"}}},
        {CMD_MENU_ITEM_SET, {S(0, "tray/quit"), S(1, "終了"), {2, "1"}, {6, "9"}}},
        // A 32 x 32 icon layer: the size box, and the program's icon instead.
        {CMD_TRAY_ICON, {{0, "1"}, S(1, std::string(70, 't')), S(2, "big"), S(3, "tray/")}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    // The script names the layer "big" and the test creates it as "W0/big". It must exist before
    // Run, when the cursor and tray commands look for it.
    ASSERT_NE(Layer_Create("W0/big", 32, 32, 1), nullptr);
    ASSERT_NE(Layer_Create("W0/small", 16, 16, 2), nullptr);
    runner.Run(2);
    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();
    EXPECT_EQ(Plat_CursorCurrentShape(), PLAT_CURSOR_PICTURE);
    ASSERT_EQ(runner.capture().boxes().size(), 1u);
    EXPECT_EQ(runner.capture().boxes()[0].text, U8(u8"ICON ERR.\r\nレイヤサイズが 16x16 ではありません。"));
    EXPECT_TRUE(Wnd_TrayIcon().added);
    EXPECT_FALSE(Wnd_TrayIcon().layerIcon);
    // 70 characters were given; the tip keeps the first 63.
    EXPECT_EQ(Wnd_TrayIcon().tip, std::string(63, 't'));
    // The program's own icon instead: opaque in the middle, clear in the corners. No
    // notification area runs headless.
    const std::vector<uint8_t>& own = Wnd_TrayIcon().picture;
    ASSERT_EQ(own.size(), 16u * 16 * 4);
    // Four bytes a pixel with alpha last: pixel (8, 8) starts at (8 * 16 + 8) * 4 = 544, so its
    // alpha is byte 547. Byte 3 is the alpha of the top left corner.
    EXPECT_EQ(own[(8 * 16 + 8) * 4 + 3], 0xFF);
    EXPECT_EQ(own[3], 0);
    EXPECT_EQ(Plat_TrayShown(), 0);
    EXPECT_EQ(Plat_MenuText(Menu_SlotMenus(MENU_SLOT_TRAY), 1), U8(u8"終了"));

    // The first command gives a layer of the right size, which becomes the icon. The second lacks
    // parameter 0 and names a layer that was not created; it must neither show a box nor disturb
    // the icon.
    qvtest::GameRunner off(GameOf({{CMD_TRAY_ICON, {{0, "1"}, S(2, "small")}}, {CMD_TRAY_ICON, {S(2, "gone")}}}));
    ASSERT_EQ(off.Load(), 0);
    const LayerRecord* small = Layer_Create("W0/small", 16, 16, 2);
    ASSERT_NE(small, nullptr);
    off.Run(1);
    EXPECT_TRUE(Wnd_TrayIcon().layerIcon);
    // The icon holds the layer's own pixels, 16 * 16 * 4 = 1024 bytes, in the same order.
    EXPECT_EQ(Wnd_TrayIcon().picture, std::vector<uint8_t>(small->pixels, small->pixels + 16 * 16 * 4));
    EXPECT_TRUE(off.capture().boxes().empty());
    // The tray state is kept outside the runner, so the test takes the icon away itself.
    Wnd_RemoveTrayIcon();
    EXPECT_FALSE(Wnd_TrayIcon().added);
}

// Menus, cursor, clipboard and the input dialog in the real program on an X server: a popup
// menu built by the script opens at the pointer and an xdotool click on its second item
// reaches the script as the menu command; the script's cursor shape is set; text the script
// puts on the clipboard is read by xclip in UTF-8, and text xclip puts there reaches the
// script in code page 932; the input dialog takes typed keys. A menu bar the script builds
// is drawn above the picture in the window, its entry opens a dropdown below it, and a
// click on the dropdown's item reaches the script.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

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

// Red as a scaled picture shows it (the scaling may round a channel by a step or two).
bool Reddish(uint32_t rgb)
{
    return (rgb >> 16) >= 0xF0 && ((rgb >> 8) & 0xFF) < 0x10 && (rgb & 0xFF) < 0x10;
}

} // namespace

TEST(MenuXvfb, PopupClickCursorClipboardAndInputDialog)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool xclip import");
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
    // The test puts the pointer where the popup is to open, then presses a key.
    w.Set("$138", "=", "0");
    w.Loop("-1").If("$138 != 0").Break().EndIf().WaitFrames("1").EndLoop();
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
    // The pointer over the window (centred on the screen), where the popup will open once the
    // key after the move (the window hears of both in that order) reaches the script.
    Output("xdotool mousemove 260 180 key space");
    int px = -1, py = -1;
    const std::string where = Output("xdotool getmouselocation");
    ASSERT_EQ(std::sscanf(where.c_str(), "x:%d y:%d", &px, &py), 2) << where;
    // The second row of the popup whose corner is at the pointer, once the popup's face is
    // drawn over the black window.
    auto drawn = [&](const qvtest::Ppm& shot) { return qvtest::AnyPixel(shot, px, py, 40, 40, 0xF0F0F0u); };
    ASSERT_TRUE(drawn(qvtest::ScreenshotOnce(scratch.path(), drawn))) << quorva.Err();
    Output("xdotool mousemove " + std::to_string(px + 30) + " " + std::to_string(py + 35) + " click 1");
    ASSERT_TRUE(quorva.WaitForText("X: chose 42\n", 10000)) << quorva.Err();

    ASSERT_TRUE(quorva.WaitForText("X: put\n", 10000)) << quorva.Err();
    EXPECT_EQ(Output("timeout 5 xclip -o -selection clipboard"), U8(u8"日本語"));
    Output("printf '%s' '" + U8(u8"外から") + "' | timeout 20 xclip -selection clipboard -loops 3 >/dev/null 2>&1 &");
    ASSERT_TRUE(quorva.WaitForText("X: got\n", 10000)) << quorva.Err();

    const std::string dialog = qvtest::WaitForWindow("^quorva-input$", 10);
    ASSERT_FALSE(dialog.empty()) << quorva.Err();
    Output("xdotool type --window " + dialog + " --delay 50 yamada");
    Output("xdotool key --window " + dialog + " Return");
    ASSERT_TRUE(quorva.WaitForText("X: typed yamada\n", 10000)) << quorva.Err();
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
}

TEST(MenuXvfb, AMenuBarIsDrawnAndItsDropdownChoiceReachesTheScript)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("MenuBarXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(MenuBarXvfbInner, Desktop)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see MenuXvfb.*)";
    auto s = [](uint8_t p, const std::string& text) { return Param{p, "\"" + text + "\"", EVAL_STRING}; };
    constexpr int W = 64, H = 48;
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_MENU_ITEM_SET, {s(0, "bar/"), s(1, "B"), {2, "1"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "bar/game/"), s(1, "&Game"), {2, "1"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "bar/game/start"), s(1, "&Start"), {2, "1"}, {6, "51"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "bar/game/quit"), s(1, "終了"), {2, "2"}, {6, "52"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "bar/help"), s(1, "&Help"), {2, "2"}, {6, "53"}});
    w.Command(CMD_WINDOW_SET, {{0, "0"}, s(22, "bar/")});
    w.Command(CMD_LAYER, {s(0, "picture"), {6, "1"}, s(33, "cg/picture"), {4, "0"}, {5, "0"}});
    w.WaitFrames("20");
    Box(w, "X", "\"ready\"");
    w.Set("n", "=", "0");
    w.Loop("-1");
    w.If("$125 != 0");
    Box(w, "X", "\"chose \" + str($125)");
    w.Set("$125", "=", "0").Set("n", "+=", "1");
    w.If("n == 3");
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "1"}});
    w.WaitFrames("30");
    Box(w, "X", "\"full\"");
    w.EndIf();
    w.If("n == 4");
    End(w);
    w.EndIf();
    w.EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    CompiledGame game = Game("quorva-bar");
    game.dataFiles.push_back(
        {"cg\\picture.png", gamedata::BuildKcg(W, H, RedBluePicture(W, H)).bytes, gamedata::PackStore::Stored, 8});
    GameFolder folder = Folder(game, w);

    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), folder.Path()},
                             {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"}, scratch.path() / "stderr.txt"));
    ASSERT_TRUE(quorva.WaitForText("X: ready\n", 15000)) << quorva.Err();
    const std::string id = qvtest::WaitForWindow("^quorva-bar$", 10);
    ASSERT_FALSE(id.empty()) << quorva.Err();
    int wx = -1, wy = -1, ww = 0, wh = 0;
    const std::string geometry = Output("xdotool getwindowgeometry " + id);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &wx, &wy), 2) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Geometry: "), "Geometry: %dx%d", &ww, &wh), 2) << geometry;
    // The window is the picture's 320 x 240 and the bar's rows above it.
    EXPECT_EQ(ww, 320);
    const int rows = wh - 240;
    EXPECT_GE(rows, 16);

    auto shotOnce = [&](const std::function<bool(const qvtest::Ppm&)>& drawn) {
        return qvtest::ScreenshotOnce(scratch.path(), drawn);
    };
    constexpr uint32_t FACE = 0xF0F0F0, HOT = 0x0078D7;
    const qvtest::Ppm shot =
        shotOnce([&](const qvtest::Ppm& s) { return s.At(wx + 5, wy + rows) == 0xFF0000u; });
    ASSERT_GT(shot.width, 0);
    // The bar's face beyond its entries, down to its last row; the picture starts below it.
    EXPECT_EQ(shot.At(wx + 300, wy + 2), FACE);
    EXPECT_EQ(shot.At(wx + 300, wy + rows - 1), FACE);
    EXPECT_EQ(shot.At(wx + 5, wy + rows), 0xFF0000u);
    EXPECT_EQ(shot.At(wx + W / 2 - 1, wy + rows + H - 1), 0xFF0000u);
    EXPECT_EQ(shot.At(wx + W, wy + rows), 0x000000u);
    // The first entry's caption is drawn in dark ink on the face.
    int ink = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 48; ++x) ink += shot.At(wx + x, wy + y) == 0x000000 ? 1 : 0;
    EXPECT_GT(ink, 20);

    // A click on the entry opens its dropdown below it, over the picture.
    Output("xdotool mousemove " + std::to_string(wx + 15) + " " + std::to_string(wy + rows / 2) + " click 1");
    const qvtest::Ppm open = shotOnce([&](const qvtest::Ppm& s) { return s.At(wx + 3, wy + rows + 5) == FACE; });
    ASSERT_GT(open.width, 0);
    EXPECT_EQ(open.At(wx + 3, wy + rows + 5), FACE) << quorva.Err();
    // The dropdown's second row chosen.
    Output("xdotool mousemove " + std::to_string(wx + 30) + " " + std::to_string(wy + rows + 35) + " click 1");
    ASSERT_TRUE(quorva.WaitForText("X: chose 52\n", 10000)) << quorva.Err();

    // The keys, with the pointer resting over the picture: Alt with the underlined letter
    // opens that entry's dropdown with its first item lit, Return chooses it; F10 lights
    // the first entry, the right arrow the next, which has no dropdown: Return chooses it.
    // Each key goes once the menu it is meant for is drawn, the first once the keyboard is back
    // with the main window from the dropdown just closed.
    ASSERT_TRUE(qvtest::WaitForFocus(id));
    Output("xdotool mousemove " + std::to_string(wx + 200) + " " + std::to_string(wy + 150) + " key alt+g");
    const qvtest::Ppm dropdown = shotOnce([&](const qvtest::Ppm& s) { return !Reddish(s.At(wx + 3, wy + rows + 5)); });
    EXPECT_FALSE(Reddish(dropdown.At(wx + 3, wy + rows + 5))) << "the dropdown";
    Output("xdotool key Return");
    ASSERT_TRUE(quorva.WaitForText("X: chose 51\n", 10000)) << quorva.Err();
    Output("xdotool key F10");
    const qvtest::Ppm lit = shotOnce([&](const qvtest::Ppm& s) { return qvtest::AnyPixel(s, wx, wy, 48, rows, HOT); });
    EXPECT_TRUE(qvtest::AnyPixel(lit, wx, wy, 48, rows, HOT)) << "the first entry lit";
    Output("xdotool key Right Return");
    ASSERT_TRUE(quorva.WaitForText("X: chose 53\n", 10000)) << quorva.Err();

    // Full screen: the bar becomes the strip over the picture's top rows, shown only while
    // the pointer is there, and its entry can be chosen. (Without a window manager the X
    // server leaves the window where it was; the picture inside it is drawn for the whole
    // screen, twice its size.)
    ASSERT_TRUE(quorva.WaitForText("X: full\n", 10000)) << quorva.Err();
    const std::string full = Output("xdotool getwindowgeometry " + id);
    ASSERT_EQ(std::sscanf(full.c_str() + full.find("Position: "), "Position: %d,%d", &wx, &wy), 2) << full;
    // The screen once the pointer is at a point of the window and the top row shows what it
    // should.
    auto shotWithPointerAt = [&](int x, int y, uint32_t topRow) {
        Output("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
        return shotOnce([&](const qvtest::Ppm& s) { return s.At(wx + 300, wy + 5) == topRow; });
    };
    // Without the pointer at the top: the picture's own top rows.
    auto expectBare = [&](const qvtest::Ppm& shot) {
        EXPECT_EQ(shot.At(wx + 300, wy + 5), 0x000000u);
        EXPECT_TRUE(Reddish(shot.At(wx + 5, wy + 5)));
    };
    expectBare(shotWithPointerAt(200, 150, 0x000000u));
    const qvtest::Ppm strip = shotWithPointerAt(300, 3, FACE);
    EXPECT_EQ(strip.At(wx + 300, wy + 5), FACE);
    EXPECT_EQ(strip.At(wx + 300, wy + rows - 1), FACE);
    EXPECT_EQ(strip.At(wx + 300, wy + rows + 2), 0x000000u);
    EXPECT_TRUE(Reddish(strip.At(wx + 5, wy + rows + 2)));
    expectBare(shotWithPointerAt(200, 150, 0x000000u));
    EXPECT_EQ(shotWithPointerAt(75, 3, FACE).At(wx + 300, wy + 5), FACE) << "the strip again";
    Output("xdotool click 1");
    ASSERT_TRUE(quorva.WaitForText("X: full\nX: chose 53\n", 10000)) << quorva.Err();
    EXPECT_EQ(quorva.Wait(10000), 0) << quorva.Err();
}

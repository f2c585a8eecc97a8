// The window commands on the dummy driver, each instruction handed to its handler as the
// interpreter would: every error with its code and text, sub-windows made, placed, sized,
// hidden and shaped, the layer sets shown, and command 105's answers against what the
// platform says of the windows.
#include "window_command_fixture.h"

using namespace wndtest;
using WindowCommands = WindowCommandTest;

TEST_F(WindowCommands, WindowNumbersOutsideTheFourAreArgumentErrorsInEveryCommand)
{
    struct Case {
        int (*handler)();
        const char* name;
        std::vector<Arg> more;
    } commands[] = {{Cmd_WindowSet, "WindowSet", {S(1, "t")}},
                    {Cmd_WindowHide, "WindowHide", {}},
                    {Cmd_WindowInfo, "WindowInfo", {Target(V_I), N(2, 1)}}};
    for (const Case& c : commands) {
        for (int64_t n : {int64_t{4}, int64_t{-1}, int64_t{0x100000000}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
            std::vector<Arg> args = {N(0, n)};
            args.insert(args.end(), c.more.begin(), c.more.end());
            EXPECT_EQ(Run(c.handler, args), -1);
            ExpectReport(ERR_ARG_RANGE, "E101000 [" + std::string(c.name) + "]の[window]の値 " + std::to_string(n) +
                                            " が範囲 0～3 の外です。");
        }
    }
    for (int i = 1; i < WND_COUNT; ++i) EXPECT_EQ(g_windowSlotState[i], WND_SLOT_CLOSED);
    EXPECT_EQ(Var_GetInt(V_I, 0), 0);
}

TEST_F(WindowCommands, ASubWindowIsMadeByItsTitle)
{
    // Only a title: 128 x 128 at the desktop's corner, shown at once.
    ASSERT_EQ(Set({N(0, 2), S(1, "サブ")}), 0);
    WindowRecord* sub = g_windows[2];
    EXPECT_EQ(g_windowSlotState[2], WND_SLOT_CREATED);
    ASSERT_EQ(Plat_WindowExists(2), 1);
    int w = 0, h = 0, x = -1, y = -1;
    Plat_WindowGetClientSize(2, &w, &h);
    Plat_WindowGetPosition(2, &x, &y);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_NE(Plat_WindowFlags(2) & PLAT_WINDOW_SHOWN, 0u);
    EXPECT_EQ(Plat_WindowTitleUtf8(2), U8(u8"サブ"));
    EXPECT_EQ(sub->show, 1);
    EXPECT_EQ(sub->alpha, 256);
    EXPECT_EQ(sub->closeMode, CLOSE_CONFIRM);
    EXPECT_EQ(sub->maximizeAllowed, 0);
    // Without a title nothing is made.
    EXPECT_EQ(Set({N(0, 3), N(7, 64)}), -1);
    ExpectReport(ERR_WINDOW_NO_TITLE, "E101320 [WindowSet] 新しいウィンドウにタイトルがありません。");
    EXPECT_EQ(g_windowSlotState[3], WND_SLOT_CLOSED);
    EXPECT_EQ(Plat_WindowExists(3), 0);
    // Its own logical size; a side below 1 is no size. An empty title reads as one space.
    ASSERT_EQ(Set({N(0, 3), S(1, ""), N(7, 200), N(8, 0)}), 0);
    Plat_WindowGetClientSize(3, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 128);
    EXPECT_STREQ(g_windows[3]->title, " ");
    // While the main window has no caption frame, new windows are centred in the work area.
    Wnd_OnClose(g_windows[1]);
    g_mainWindowFramed = 0;
    ASSERT_EQ(Set({N(0, 1), S(1, "c")}), 0);
    Plat_WindowGetPosition(1, &x, &y);
    EXPECT_EQ(x, (1024 - 128) / 2);
    EXPECT_EQ(y, (768 - 128) / 2);
}

TEST_F(WindowCommands, ValuesTheMainWindowCannotTake)
{
    ASSERT_EQ(Set({N(0, 1), S(1, "sub")}), 0);
    // The main window always ends the run when closed, and cannot lie below itself.
    EXPECT_EQ(Set({N(0, 0), N(18, 3)}), -1);
    ExpectReport(ERR_WINDOW_VALUE, "E101310 [WindowSet]の[closemode]の値 3 はこのウィンドウには使えません。");
    EXPECT_EQ(Set({N(0, 0), N(6, 3)}), -1);
    ExpectReport(ERR_WINDOW_VALUE, "E101310 [WindowSet]の[order]の値 3 はこのウィンドウには使えません。");
    EXPECT_EQ(Set({N(0, 0), N(18, 2), N(6, 2)}), 0);
    EXPECT_EQ(g_windows[0]->closeMode, CLOSE_QUIT);
    // A sub-window takes both.
    EXPECT_EQ(Set({N(0, 1), N(18, 3), N(6, 3)}), 0);
    EXPECT_EQ(g_windows[1]->closeMode, CLOSE_WINDOW_ONLY);
    // Only sub-windows are hidden by the hide command.
    EXPECT_EQ(Run(Cmd_WindowHide, {N(0, 0)}), -1);
    ExpectReport(ERR_WINDOW_HIDE_MAIN, "E101330 [WindowHide]の[window]の値 0 のウィンドウは隠せません。");
    EXPECT_EQ(Run(Cmd_WindowHide, {N(0, 1)}), 0);
    EXPECT_EQ(Plat_WindowFlags(1) & PLAT_WINDOW_SHOWN, 0u);
    EXPECT_EQ(Run(Cmd_WindowHide, {N(0, 2)}), 0); // never made: nothing to hide
    EXPECT_EQ(Set({N(0, 1), N(3, 0)}), 0);        // the show byte was 1: now 0, stays hidden
    EXPECT_EQ(Set({N(0, 1), N(3, 1)}), 0);
    EXPECT_NE(Plat_WindowFlags(1) & PLAT_WINDOW_SHOWN, 0u);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(WindowCommands, LayerSetsAndDragLayersByPath)
{
    ASSERT_EQ(Set({N(0, 1), S(1, "sub")}), 0);
    LayerRecord* set = Layer_Create("W1", 64, 48, 2);
    ASSERT_NE(set, nullptr);
    App_ClearLayerChanges(g_layerRoot->firstChild);
    EXPECT_EQ(Set({N(0, 1), S(21, ":W1/")}), 0);
    EXPECT_EQ(Layer_Record(g_windows[1]->layerNode), set);
    EXPECT_EQ(set->windowRoot, 1);
    EXPECT_EQ(set->dirty, 1);
    EXPECT_EQ(set->dirtyRect.x2, 63);
    EXPECT_EQ(set->fullRedraw, 1);
    // Another set: the first is no window's root any more.
    ASSERT_NE(Layer_Create("W2", 32, 32, 3), nullptr);
    EXPECT_EQ(Set({N(0, 1), S(21, ":W2")}), 0);
    EXPECT_EQ(set->windowRoot, 0);
    // Paths are taken from the current layer path ("W0" at start).
    EXPECT_EQ(Set({N(0, 1), S(21, "nothere/")}), -1);
    ExpectReport(ERR_LAYER_NOT_FOUND, "E101250 [WindowSet] レイヤ[W0/nothere]がありません。");
    EXPECT_EQ(Set({N(0, 1), S(24, "none")}), -1);
    ExpectReport(ERR_LAYER_NOT_FOUND, "E101250 [WindowSet] レイヤ[W0/none]がありません。");
    // The drag layer is a leaf.
    LayerRecord* handle = Leaf("W0/grip", 4, 4, [](int, int) { return 0xFFFFFFu; });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Set({N(0, 0), S(24, "grip")}), 0);
    EXPECT_EQ(g_hitTestEnabled, 1);
    EXPECT_EQ(g_hitTestLayer, handle);
    // A set without a picture cannot be shown: the player is told and the run stops.
    set->width = 0;
    EXPECT_EQ(Set({N(0, 1), S(21, ":W1")}), -1);
    ASSERT_EQ(capture_.boxes().size(), 1u);
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"));
    EXPECT_EQ(g_windows[1]->layerNode, nullptr);
    EXPECT_EQ(g_stopFlag, 1);
    set->width = 64;
}

TEST_F(WindowCommands, RegionsCutTheMainWindowAlongBlackRuns)
{
    // Rows: all white; white, two black, white; a run from x = 1 to the end.
    const uint32_t rows[3][4] = {
        {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x010000, 0, 0, 0x000001}, {0, 0x808080, 0xFF, 0xFF00}};
    ASSERT_NE(Leaf("W0/shape", 4, 3, [&](int x, int y) { return rows[y][x]; }), nullptr);
    ASSERT_EQ(Set({N(0, 1), S(1, "sub")}), 0);
    // Given to window 1, shaping the main window.
    EXPECT_EQ(Set({N(0, 1), S(23, "shape")}), 0);
    std::vector<PlatRect> got;
    ASSERT_EQ(Plat_WindowShape(0, &got), 0);
    EXPECT_EQ(Plat_WindowShape(1, nullptr), -1);
    const std::vector<PlatRect> want = {{0, 0, 4, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}, {1, 2, 3, 1}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].width, want[i].width) << i;
        EXPECT_EQ(got[i].height, want[i].height) << i;
    }
    // 2000 runs make no region: the window keeps the one it had, and the command says 1.
    ASSERT_NE(Leaf("W0/lace", 4000, 1, [](int x, int) { return x % 2 ? 0u : 0xFFFFFFu; }), nullptr);
    EXPECT_EQ(Set({N(0, 0), S(23, "lace")}), 1);
    ASSERT_EQ(Plat_WindowShape(0, &got), 0);
    EXPECT_EQ(got.size(), want.size());
    // 1999 runs still do.
    ASSERT_NE(Leaf("W0/lace2", 3998, 1, [](int x, int) { return x % 2 ? 0u : 0xFFFFFFu; }), nullptr);
    EXPECT_EQ(Set({N(0, 0), S(23, "lace2")}), 0);
    ASSERT_EQ(Plat_WindowShape(0, &got), 0);
    EXPECT_EQ(got.size(), 1999u);
    EXPECT_EQ(Set({N(0, 0), S(23, "gone")}), -1);
    ExpectReport(ERR_LAYER_NOT_FOUND, "E101250 [WindowSet] レイヤ[W0/gone]がありません。");
    EXPECT_TRUE(capture_.boxes().empty());
}

TEST_F(WindowCommands, AnswersAgreeWithTheWindows)
{
    ASSERT_EQ(Set({N(0, 1), S(1, "見出し"), N(2, 77), N(7, 100), N(8, 50), N(4, 40), N(5, 30)}), 0);
    Frame();
    int x = 0, y = 0, w = 0, h = 0;
    Plat_WindowGetPosition(1, &x, &y);
    Plat_WindowGetClientSize(1, &w, &h);
    struct Case {
        uint8_t question;
        int64_t want;
    } cases[] = {{2, 1},  {3, 77},  {4, 1}, {5, 0},  {7, x}, {8, y}, {10, 100},
                 {11, 50}, {12, w}, {13, h}, {14, 0}, {15, 0}, {16, 0}, {17, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.question));
        Var_SetInt(V_I, 0, -5);
        EXPECT_EQ(Info(1, V_I, c.question), 0);
        EXPECT_EQ(Var_GetInt(V_I, 0), c.want);
        Var_SetReal(V_R, 0, -5);
        EXPECT_EQ(Info(1, V_R, c.question), 0);
        EXPECT_EQ(Var_GetReal(V_R, 0), double(c.want));
    }
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(w, 100);
    // The title goes only into a string; a number keeps its value.
    EXPECT_EQ(Info(1, V_S, 6), 0);
    EXPECT_EQ(Var_GetString(V_S, 0), std::string("見出し"));
    Var_SetInt(V_I, 0, 9);
    EXPECT_EQ(Info(1, V_I, 6), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 9);
    // A number into a string is a type error.
    EXPECT_EQ(Info(1, V_S, 2), -1);
    ExpectReport(ERR_VAR_TYPE, "E101140 変数の型が違います。");
    // The first question in the command's order wins: 16 comes before 14.
    g_maximized = 1;
    g_monitorIndex = 3;
    EXPECT_EQ(Run(Cmd_WindowInfo, {N(0, 0), Target(V_I), N(14, 1), N(16, 1)}), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 1);
    EXPECT_EQ(Info(0, V_I, 14), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 3);
    g_maximized = 0;
    // Minimise and hide with no notification area for a tray icon (headless has none): only
    // minimised, so that the task bar can still bring the window back.
    EXPECT_EQ(Set({N(0, 1), N(14, 1)}), 0);
    ASSERT_TRUE(TurnUntil([] { return (Plat_WindowFlags(1) & PLAT_WINDOW_MINIMIZED) != 0; }));
    EXPECT_EQ(Info(1, V_I, 17), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 1);
    EXPECT_NE(Plat_WindowFlags(1) & PLAT_WINDOW_SHOWN, 0u);
    EXPECT_EQ(Set({N(0, 1), N(14, 0)}), 0);
    ASSERT_TRUE(TurnUntil([] { return (Plat_WindowFlags(1) & PLAT_WINDOW_MINIMIZED) == 0; }));
    EXPECT_NE(Plat_WindowFlags(1) & PLAT_WINDOW_SHOWN, 0u);
    // A window never made answers nothing: its target takes the empty value of its type.
    Var_SetInt(V_I, 0, 7);
    Var_SetReal(V_R, 0, 7.5);
    Var_SetString(V_S, 0, "x");
    EXPECT_EQ(Info(3, V_I, 2), 0);
    EXPECT_EQ(Info(3, V_R, 10), 0);
    EXPECT_EQ(Info(3, V_S, 6), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 0);
    EXPECT_EQ(Var_GetReal(V_R, 0), 0.0);
    EXPECT_EQ(Var_GetString(V_S, 0), std::string());
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(WindowCommands, SizesOfWindowsThatExist)
{
    ASSERT_EQ(Set({N(0, 1), S(1, "sub"), N(7, 100), N(8, 50)}), 0);
    int w = 0, h = 0;
    // A new logical size: the window's frame goes around it.
    EXPECT_EQ(Set({N(0, 1), N(7, 200), N(8, -3)}), 0);
    EXPECT_EQ(g_windows[1]->logicalWidth, 200);
    EXPECT_EQ(g_windows[1]->logicalHeight, 50);
    EXPECT_TRUE(TurnUntil([&] {
        Plat_WindowGetClientSize(1, &w, &h);
        return w == 200 && h == 50;
    })) << w << "x" << h;
    // The main window by its width: the height follows its picture's aspect.
    EXPECT_EQ(Set({N(0, 0), N(9, 640)}), 0);
    EXPECT_TRUE(TurnUntil([&] {
        Plat_WindowGetClientSize(0, &w, &h);
        return w == 640 && h == 480 && g_outputWidth == 640;
    })) << w << "x" << h << " output " << g_outputWidth;
    EXPECT_EQ(g_outputHeight, 480);
    // ... and by its height, never beyond the screen.
    EXPECT_EQ(Set({N(0, 0), N(10, 5000)}), 0);
    EXPECT_TRUE(TurnUntil([&] {
        Plat_WindowGetClientSize(0, &w, &h);
        return w == 1024 && h == 768 && g_outputHeight == 768;
    })) << w << "x" << h;
    // The main window's logical size is the picture's.
    EXPECT_EQ(Set({N(0, 0), N(7, 400), N(8, 300)}), 0);
    EXPECT_EQ(g_logicalWidth, 400);
    EXPECT_EQ(g_logicalHeight, 300);
    EXPECT_TRUE(TurnUntil([&] {
        Plat_WindowGetClientSize(0, &w, &h);
        return w == 400 && h == 300 && g_outputWidth == 400;
    })) << w << "x" << h;
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(WindowCommands, FullScreenMaximiseAndTheSizingFrame)
{
    ASSERT_EQ(Set({N(0, 1), S(1, "sub")}), 0);
    // Only the main window goes full screen.
    EXPECT_EQ(Set({N(0, 1), N(13, 1)}), 0);
    EXPECT_EQ(g_fullScreen, 0);
    EXPECT_EQ(Set({N(0, 0), N(13, 1)}), 0);
    EXPECT_EQ(g_fullScreen, 1);
    EXPECT_EQ(g_clientWidth, 1024);
    EXPECT_EQ(Info(0, V_I, 15), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 1);
    EXPECT_EQ(Set({N(0, 0), N(13, 0)}), 0);
    EXPECT_EQ(g_fullScreen, 0);
    // The maximise toggle is posted: the next frames carry it out, and toggle it back.
    EXPECT_EQ(Set({N(0, 0), N(15, 0)}), 0);
    ASSERT_TRUE(TurnUntil([] { return g_maximized == 1 && g_clientWidth == 1024; }));
    EXPECT_EQ(Info(0, V_I, 16), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 1);
    EXPECT_EQ(Set({N(0, 0), N(15, 1)}), 0);
    ASSERT_TRUE(TurnUntil([] { return g_maximized == 0 && g_clientWidth == 320; }));
    // The sizing frame follows the setting.
    EXPECT_EQ(Set({N(0, 0), N(25, 1)}), 0);
    EXPECT_EQ(g_resizable, 1);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(Set({N(0, 0), N(25, 0)}), 0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE, 0u);
    ASSERT_TRUE(TurnUntil([] { return g_frameExtraKept == 0; }));
    // Without a maximise box the player's maximise never happens and is never reported.
    EXPECT_EQ(Set({N(0, 0), N(12, 0), N(25, 1)}), 0);
    g_maximizeReport = 0;
    Plat_InjectWindowEvent(0, PLAT_EV_MAXIMIZED);
    for (int k = 0; k < 3; ++k) Frame();
    EXPECT_EQ(g_maximizeReport, 0);
    EXPECT_EQ(g_maximized, 0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_MAXIMIZED, 0u);
    EXPECT_TRUE(capture_.reports().empty());
}

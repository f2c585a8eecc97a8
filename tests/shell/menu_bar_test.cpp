// The menu bar on the dummy driver: the window command puts the script's menu on the main
// window as a bar above the client area (the window grows by it, the picture keeps its size
// and place in the client area), full screen moves it to the strip over the picture's top
// rows, which shows while the pointer is there, and leaving full screen puts the bar back on
// the window. The logical-size command in full screen or maximised keeps the client area.
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "platform/menu.h"
#include "platform/surface.h"
#include "shell/desktop_commands.h"
#include "shell/menu.h"
#include "window_command_fixture.h"

using namespace wndtest;

namespace {

class MenuBarTest : public WindowCommandTest {
protected:
    void SetUp() override
    {
        WindowCommandTest::SetUp();
        std::strcpy(g_menuPath, "M0");
        if (TreeNode* m0 = Tree_FindPath(g_menuRoot, "M0", 1)) Menu_DeleteChildren(m0);
        Menu_CreateMenuStrip();
        Item("bar/", "Bar", 1);
        Item("bar/file/", "&File", 1);
        Item("bar/file/open", "&Open", 1, 101);
        Item("bar/help", "&Help", 2, 102);
        ASSERT_TRUE(Codes().empty());
    }
    void TearDown() override
    {
        Menu_DestroySlot(MENU_SLOT_BAR);
        WindowCommandTest::TearDown();
    }
    void Item(const char* path, const char* caption, int order, int64_t id = 0)
    {
        ASSERT_EQ(Run(Cmd_MenuItemSet, {S(0, path), S(1, caption), N(2, order), N(6, id)}), 0) << LastReport().text;
    }
    static void ClientSize(int* w, int* h) { Plat_WindowGetClientSize(0, w, h); }
};

} // namespace

TEST_F(MenuBarTest, TheBarLiesAboveTheClientAreaAndTheWindowGrowsByIt)
{
    int x0 = 0, y0 = 0;
    Plat_WindowGetClientOrigin(0, &x0, &y0);
    ASSERT_EQ(Set({N(0, 0), S(22, "bar/")}), 0);
    ASSERT_TRUE(Codes().empty()) << LastReport().text;
    EXPECT_EQ(Plat_WindowMenuBarText(0), "File[Open]|Help");
    const int rows = Plat_WindowMenuBarRows(0);
    EXPECT_EQ(rows, g_menuHeight);
    EXPECT_GT(rows, 0);
    // The client area keeps its size and moves down by the bar; the frame counts the bar.
    int w = 0, h = 0;
    ClientSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    int x1 = 0, y1 = 0;
    Plat_WindowGetClientOrigin(0, &x1, &y1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0 + rows);
    EXPECT_EQ(Plat_WindowFrameInsets(0).top, rows);
    // Loop turns with the size the desktop reports: the engine sees its client size unchanged.
    for (int k = 0; k < 10; ++k) Frame();
    EXPECT_EQ(g_clientWidth, 320);
    EXPECT_EQ(g_clientHeight, 240);
    ClientSize(&w, &h);
    EXPECT_EQ(h, 240);
    // The same bar again changes nothing; an empty path takes it away and the window shrinks.
    ASSERT_EQ(Set({N(0, 0), S(22, "bar/")}), 0);
    EXPECT_EQ(Plat_WindowMenuBarRows(0), rows);
    ASSERT_EQ(Set({N(0, 0), S(22, "")}), 0);
    EXPECT_EQ(Plat_WindowMenuBarRows(0), 0);
    EXPECT_EQ(Plat_WindowMenuBarText(0), "");
    ClientSize(&w, &h);
    EXPECT_EQ(h, 240);
    Plat_WindowGetClientOrigin(0, &x1, &y1);
    EXPECT_EQ(y1, y0);
}

TEST_F(MenuBarTest, ABarChoiceReachesTheScriptsAsTheMenuCommand)
{
    ASSERT_EQ(Set({N(0, 0), S(22, "bar/")}), 0);
    // What the platform posts for a chosen bar item: the window procedure takes it whole.
    PlatEvent chosen;
    chosen.kind = PLAT_EV_COMMAND;
    chosen.slot = 0;
    chosen.code = 101;
    Plat_PostEvent(chosen);
    Frame();
    EXPECT_EQ(g_menuCommand, 101u);
    // A left press on the bar's rows is the bar's: the client area never sees it.
    g_lastMouseButton = 0;
    // (Injected points are the window's own, the bar's rows included.)
    Plat_InjectMouseButton(0, 1, true, 5, Plat_WindowMenuBarRows(0) / 2);
    Frame();
    EXPECT_EQ(g_lastMouseButton, 0);
    Plat_InjectMouseButton(0, 1, false, 5, Plat_WindowMenuBarRows(0) / 2);
    Plat_InjectMouseButton(0, 1, true, 5, Plat_WindowMenuBarRows(0) + 2);
    Frame();
    EXPECT_EQ(g_lastMouseButton, 1);
}

TEST_F(MenuBarTest, FullScreenMovesTheBarToTheStripAndBackToTheWindow)
{
    ASSERT_EQ(Set({N(0, 0), S(22, "bar/")}), 0);
    const int rows = Plat_WindowMenuBarRows(0);
    ASSERT_EQ(Disp_SetFullScreen(1), 1);
    // The strip takes no rows: the client area is the whole display, the bar is kept.
    EXPECT_EQ(Plat_WindowMenuBarRows(0), 0);
    EXPECT_EQ(Plat_WindowMenuBarText(0), "File[Open]|Help");
    int w = 0, h = 0;
    ClientSize(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // The pointer in the top rows shows the strip; below them it goes and the picture under
    // it is drawn again. The rows are the window's: at window row 30 the picture, scaled by
    // 3.2, is at its logical row 9, and nothing shows (nor is anything drawn again).
    TreeNode* w0 = g_windows[0]->layerNode;
    ASSERT_NE(w0, nullptr);
    // Only the window with the keyboard follows the pointer.
    Plat_InjectWindowEvent(0, PLAT_EV_FOCUS_GAINED);
    Plat_CursorMoveTo(100, 30);
    Frame();
    EXPECT_EQ(g_windows[0]->cursorY, 9);
    EXPECT_LT(g_windows[0]->cursorY, g_menuHeight);
    static_cast<LayerRecord*>(w0->payload)->dirty = 0;
    Menu_RevealMenuStrip();
    EXPECT_FALSE(Plat_WindowMenuStripShown(0));
    EXPECT_EQ(g_menuStripShown, 0);
    EXPECT_EQ(static_cast<LayerRecord*>(w0->payload)->dirty, 0);
    Plat_CursorMoveTo(100, 2);
    Menu_RevealMenuStrip();
    EXPECT_TRUE(Plat_WindowMenuStripShown(0));
    EXPECT_EQ(g_menuStripShown, 1);
    static_cast<LayerRecord*>(w0->payload)->dirty = 0;
    Plat_CursorMoveTo(100, g_menuHeight);
    Menu_RevealMenuStrip();
    EXPECT_FALSE(Plat_WindowMenuStripShown(0));
    EXPECT_EQ(g_menuStripShown, 0);
    EXPECT_NE(static_cast<LayerRecord*>(w0->payload)->dirty, 0);
    // Back in the window the bar is on the window again (its rows above the client area),
    // not left on the strip of a full screen that is gone.
    ASSERT_EQ(Disp_SetFullScreen(0), 1);
    EXPECT_EQ(Plat_WindowMenuBarRows(0), rows);
    EXPECT_TRUE(TurnUntil([&] {
        ClientSize(&w, &h);
        return w == 320 && h == 240;
    })) << w << "x" << h;
    Plat_CursorMoveTo(100, 2);
    Menu_RevealMenuStrip();
    EXPECT_EQ(g_menuStripShown, 0);
}

TEST_F(MenuBarTest, TheLogicalSizeCommandInFullScreenKeepsTheClientArea)
{
    ASSERT_EQ(Disp_SetFullScreen(1), 1);
    Plat_SurfaceFill(0, 0, 0, 1024, 768, 0xFFFFFF);
    ASSERT_EQ(Run(Cmd_ScreenOptions, {N(2, 400), N(3, 300)}), 0);
    EXPECT_EQ(g_logicalWidth, 400);
    EXPECT_EQ(g_logicalHeight, 300);
    EXPECT_EQ(g_windows[0]->logicalWidth, 400);
    // The client area stays the display's; the 4:3 picture fits its height.
    EXPECT_EQ(g_clientWidth, 1024);
    EXPECT_EQ(g_clientHeight, 768);
    EXPECT_EQ(g_outputWidth, 1024);
    EXPECT_EQ(g_outputHeight, 768);
    // And the client area was cleared black at once.
    PlatFrame frame;
    ASSERT_EQ(Plat_SurfaceRead(0, &frame), 0);
    EXPECT_EQ(frame.bgra[0], 0);
    EXPECT_EQ(frame.bgra[(size_t(767) * 1024 + 1023) * 4 + 1], 0);
    // Windowed, the client and output sizes become the logical size.
    ASSERT_EQ(Disp_SetFullScreen(0), 1);
    ASSERT_EQ(Run(Cmd_ScreenOptions, {N(2, 200), N(3, 100)}), 0);
    EXPECT_EQ(g_clientWidth, 200);
    EXPECT_EQ(g_outputHeight, 100);
    EXPECT_EQ(g_windows[0]->clientWidth, 200);
    EXPECT_TRUE(Codes().empty());
}

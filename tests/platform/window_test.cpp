// Window slots: creation hidden at the asked client size, titles from code page 932,
// placement and the state calls, under the dummy driver.
#include "platform/inject.h"
#include "platform/menu.h"
#include "platform_fixture.h"

using Window = PlatformTest;

TEST_F(Window, CreatedHiddenAtTheClientSizeWithTheTitle)
{
    PlatWindowSpec spec;
    spec.clientWidth = 800;
    spec.clientHeight = 600;
    spec.x = 40;
    spec.y = 30;
    spec.title = "テスト ゲーム";
    ASSERT_EQ(Plat_WindowCreate(0, spec), 0);
    EXPECT_EQ(Plat_WindowExists(0), 1);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u);
    int w = 0, h = 0, x = 0, y = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    Plat_WindowGetPosition(0, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(Plat_WindowTitleUtf8(0), reinterpret_cast<const char*>(u8"テスト ゲーム"));
    // Headless there is no frame.
    PlatInsets in = Plat_WindowFrameInsets(0);
    EXPECT_EQ(in.left + in.top + in.right + in.bottom, 0);
    // The surface starts black at the client size.
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(0, &f), 0);
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    EXPECT_EQ(f.bgra[0], 0);
    EXPECT_EQ(f.bgra[3], 255);

    Plat_WindowShow(0);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u);
    Plat_WindowHide(0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u);
}

TEST_F(Window, TitlesConvertFromCodePage932)
{
    ASSERT_EQ(MakeWindow(2, 32, 32), 0);
    struct {
        const char* cp932;
        const char* utf8;
    } cases[] = {
        {"終了します。よろしいですか？", reinterpret_cast<const char*>(u8"終了します。よろしいですか？")},
        {"ｶﾀｶﾅ", reinterpret_cast<const char*>(u8"ｶﾀｶﾅ")},             // single-byte katakana
        {"\x81\x5f\x95\x5c", reinterpret_cast<const char*>(u8"＼表")}, // trail byte 0x5C
        {"plain ascii", "plain ascii"},
        {"bad \x81", "bad ?"}, // a lead byte with no trail byte
        {"", ""},
    };
    for (auto& c : cases) {
        Plat_WindowSetTitle(2, c.cp932);
        EXPECT_EQ(Plat_WindowTitleUtf8(2), c.utf8) << c.cp932;
    }
}

TEST_F(Window, SlotsAreCheckedAndReusable)
{
    EXPECT_EQ(MakeWindow(-1, 10, 10), -1);
    EXPECT_EQ(MakeWindow(4, 10, 10), -1);
    EXPECT_EQ(MakeWindow(1, 0, 10), -1);
    ASSERT_EQ(MakeWindow(1, 10, 10), 0);
    EXPECT_EQ(MakeWindow(1, 10, 10), -1); // taken
    Plat_WindowDestroy(1);
    EXPECT_EQ(Plat_WindowExists(1), 0);
    // Calls on an empty slot do nothing and answer zeros.
    int w = 7, h = 7;
    Plat_WindowGetClientSize(1, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Plat_WindowFlags(1), 0u);
    EXPECT_EQ(Plat_SurfacePresent(1), -1);
    ASSERT_EQ(MakeWindow(1, 20, 20), 0); // a closed slot can be created again
    for (int s = 0; s < PLAT_MAX_WINDOWS; ++s) {
        if (s == 1) continue;
        EXPECT_EQ(MakeWindow(s, 16, 16), 0);
    }
}

TEST_F(Window, PlacementSizeAndStyle)
{
    PlatWindowSpec spec;
    spec.clientWidth = 320;
    spec.clientHeight = 240;
    spec.resizable = true;
    spec.bordered = false;
    ASSERT_EQ(Plat_WindowCreate(0, spec), 0);
    unsigned f = Plat_WindowFlags(0);
    EXPECT_NE(f & PLAT_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(f & PLAT_WINDOW_BORDERED, 0u);
    Plat_WindowSetBordered(0, true);
    Plat_WindowSetResizable(0, false);
    f = Plat_WindowFlags(0);
    EXPECT_EQ(f & PLAT_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(f & PLAT_WINDOW_BORDERED, 0u);

    Plat_WindowSetPosition(0, 100, 50);
    int x = 0, y = 0;
    Plat_WindowGetPosition(0, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    Plat_WindowGetClientOrigin(0, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    Plat_WindowSetClientSize(0, 400, 300);
    int w = 0, h = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    PlatFrame frame;
    ASSERT_EQ(Plat_SurfaceRead(0, &frame), 0);
    EXPECT_EQ(frame.width, 400);
    EXPECT_EQ(frame.height, 300);

    Plat_WindowSetMinMaxClient(0, 100, 75, 0, 0);
    Plat_WindowSetClientSize(0, 50, 50); // below the minimum: SDL keeps the limit
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);

    PlatRect work, screen;
    ASSERT_EQ(Plat_DisplayWorkArea(0, &work), 0);
    ASSERT_EQ(Plat_DisplayBounds(0, &screen), 0);
    EXPECT_GT(work.width, 0);
    EXPECT_LE(work.width, screen.width);
    EXPECT_EQ(Plat_DisplayWorkArea(3, &work), 0); // no window: the first display
}

TEST_F(Window, StateCallsReachTheWindow)
{
    ASSERT_EQ(MakeWindow(0, 64, 48), 0);
    Plat_WindowShow(0);
    Plat_WindowSetTopmost(0, true);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_TOPMOST, 0u);
    Drain();
    PlatRect work;
    ASSERT_EQ(Plat_DisplayWorkArea(0, &work), 0);
    // Each change shows in the flags once the desktop has reported it, and as a record.
    struct Step {
        void (*call)(int);
        int record;
        unsigned flags; // minimised and maximised bits after it
        int width, height;
    } steps[] = {
        {Plat_WindowMinimize, PLAT_EV_MINIMIZED, PLAT_WINDOW_MINIMIZED, 64, 48},
        {Plat_WindowRestore, PLAT_EV_RESTORED, 0, 64, 48},
        {Plat_WindowMaximize, PLAT_EV_MAXIMIZED, PLAT_WINDOW_MAXIMIZED, work.width, work.height},
        {Plat_WindowRestore, PLAT_EV_RESTORED, 0, 64, 48},
    };
    for (const Step& s : steps) {
        s.call(0);
        auto got = Drain();
        std::vector<int> stateRecords;
        for (const PlatEvent& ev : got)
            if (ev.kind == PLAT_EV_MINIMIZED || ev.kind == PLAT_EV_MAXIMIZED || ev.kind == PLAT_EV_RESTORED)
                stateRecords.push_back(ev.kind);
        EXPECT_EQ(stateRecords, std::vector<int>{s.record});
        EXPECT_EQ(Plat_WindowFlags(0) & (PLAT_WINDOW_MINIMIZED | PLAT_WINDOW_MAXIMIZED), s.flags);
        int w = 0, h = 0;
        Plat_WindowGetClientSize(0, &w, &h);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        PlatFrame f;
        ASSERT_EQ(Plat_SurfaceRead(0, &f), 0);
        EXPECT_EQ(f.width, s.width);
    }
    // Restoring a window in its normal state changes nothing.
    Plat_WindowRestore(0);
    EXPECT_TRUE(DrainKind(PLAT_EV_RESTORED).empty());
    Plat_WindowRaise(0);
}

// A menu bar takes rows above the client area: a normal window grows by them, a maximised
// one keeps its size and its client area gives them up (and hears of its new size); the
// pointer and the client area's corner are counted from below the bar.
TEST_F(Window, AMenuBarGrowsTheWindowOrShrinksAMaximisedClientArea)
{
    ASSERT_EQ(MakeWindow(0, 64, 48), 0);
    Plat_WindowShow(0);
    Drain();
    PlatMenuSet set(2);
    set[0].exists = set[1].exists = true;
    set[0].items.push_back({"&File", 0, false, false, false, 1});
    set[1].items.push_back({"&Open", 7});
    int ox = 0, oy = 0;
    Plat_WindowGetClientOrigin(0, &ox, &oy);
    Plat_WindowSetMenuBar(0, set, 0, false);
    const int rows = Plat_WindowMenuBarRows(0);
    EXPECT_EQ(rows, Plat_MenuBarHeight());
    EXPECT_EQ(Plat_WindowMenuBarText(0), "File[Open]");
    int w = 0, h = 0, x = 0, y = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    Plat_WindowGetClientOrigin(0, &x, &y);
    EXPECT_EQ(y, oy + rows);
    // The desktop's size report is the client area's.
    for (const PlatEvent& ev : DrainKind(PLAT_EV_SIZE)) EXPECT_EQ(ev.y, 48);
    Plat_InjectMouseMove(0, 10, rows + 5);
    const auto moves = DrainKind(PLAT_EV_MOUSE_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].y, 5);

    PlatRect work;
    ASSERT_EQ(Plat_DisplayWorkArea(0, &work), 0);
    Plat_WindowMaximize(0);
    Drain();
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(h, work.height - rows);
    Plat_WindowSetMenuBar(0, {}, -1, false);
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(h, work.height);
    const auto sizes = DrainKind(PLAT_EV_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().y, work.height);
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(0, &f), 0);
    EXPECT_EQ(f.height, work.height);
    // A strip takes no rows and is hidden until shown.
    Plat_WindowSetMenuBar(0, set, 0, true);
    EXPECT_EQ(Plat_WindowMenuBarRows(0), 0);
    EXPECT_FALSE(Plat_WindowMenuStripShown(0));
    Plat_WindowShowMenuStrip(0, true);
    EXPECT_TRUE(Plat_WindowMenuStripShown(0));
}

TEST(WindowStopped, NothingWithoutVideo)
{
    EXPECT_EQ(Plat_VideoRunning(), 0);
    PlatWindowSpec spec;
    spec.clientWidth = spec.clientHeight = 10;
    EXPECT_EQ(Plat_WindowCreate(0, spec), -1);
    PlatRect r;
    EXPECT_EQ(Plat_DisplayWorkArea(0, &r), -1);
}

TEST_F(Window, StateChangesTellTheUsersFromTheEngines)
{
    ASSERT_EQ(MakeWindow(0, 64, 48), 0);
    Drain();
    // Asked for by the engine: sys 0. Done through the desktop: sys 1, as Windows would send
    // the system command first.
    std::vector<PlatEvent> got;
    auto collect = [&] {
        for (PlatEvent& ev : Drain())
            if (ev.kind == PLAT_EV_MINIMIZED || ev.kind == PLAT_EV_MAXIMIZED || ev.kind == PLAT_EV_RESTORED)
                got.push_back(ev);
    };
    Plat_WindowMaximize(0);
    collect();
    Plat_InjectWindowEvent(0, PLAT_EV_RESTORED);
    Plat_InjectWindowEvent(0, PLAT_EV_MINIMIZED);
    collect();
    Plat_WindowRestore(0);
    collect();
    struct {
        int kind;
        int sys;
    } want[] = {{PLAT_EV_MAXIMIZED, 0}, {PLAT_EV_RESTORED, 1}, {PLAT_EV_MINIMIZED, 1}, {PLAT_EV_RESTORED, 0}};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].sys, want[i].sys) << i;
    }
}

TEST_F(Window, DragFollowsTheCursorWhileTheLeftButtonIsDown)
{
    ASSERT_EQ(MakeWindow(1, 100, 80), 0);
    Plat_WindowSetPosition(1, 200, 150);
    Drain();
    // Not held: no drag.
    Plat_WindowBeginDrag(1, 10, 10);
    Plat_InjectMouseMove(1, 30, 40);
    Drain();
    int x = 0, y = 0;
    Plat_WindowGetClientOrigin(1, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);

    Plat_InjectMouseButton(1, 1, true, 10, 10);
    Drain();
    Plat_WindowBeginDrag(1, 10, 10);
    Plat_InjectMouseMove(1, 30, 45); // the cursor went 20 right and 35 down
    Drain();
    Plat_WindowGetClientOrigin(1, &x, &y);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 185);
    Plat_InjectMouseButton(1, 1, false, 10, 10);
    Plat_InjectMouseMove(1, 50, 50); // released: the window stays
    Drain();
    Plat_WindowGetClientOrigin(1, &x, &y);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 185);
}

TEST_F(Window, DestroyingDropsTheRecordsAlreadyWaiting)
{
    ASSERT_EQ(MakeWindow(0, 32, 32), 0);
    ASSERT_EQ(MakeWindow(1, 32, 32), 0);
    Drain();
    PlatEvent ev;
    ev.kind = PLAT_EV_COMMAND;
    ev.slot = 1;
    Plat_PostEvent(ev);
    ev.slot = 0;
    Plat_PostEvent(ev);
    Plat_WindowDestroy(1);
    auto left = Drain();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].slot, 0);
}

TEST_F(Window, CursorShowAndHide)
{
    EXPECT_EQ(Plat_CursorShown(), 1);
    Plat_CursorShow(false);
    EXPECT_EQ(Plat_CursorShown(), 0);
    Plat_CursorShow(true);
    EXPECT_EQ(Plat_CursorShown(), 1);
}

// Minimised and hidden at once: off the desktop, minimised for the engine (one record of its
// own), and shown again it comes back restored (one record), not minimised and hidden.
TEST_F(Window, MinimisedAndHiddenComesBackRestoredWhenShown)
{
    ASSERT_EQ(MakeWindow(0, 64, 48), 0);
    Plat_WindowShow(0);
    Drain();
    auto records = [&] {
        std::vector<std::pair<int, int>> out;
        for (const PlatEvent& ev : Drain())
            if (ev.kind == PLAT_EV_MINIMIZED || ev.kind == PLAT_EV_RESTORED) out.push_back({ev.kind, ev.sys});
        return out;
    };
    Plat_WindowMinimizeAndHide(0);
    EXPECT_EQ(records(), (std::vector<std::pair<int, int>>{{PLAT_EV_MINIMIZED, 0}}));
    EXPECT_EQ(Plat_WindowFlags(0) & (PLAT_WINDOW_SHOWN | PLAT_WINDOW_MINIMIZED), PLAT_WINDOW_MINIMIZED);
    Plat_WindowShow(0);
    EXPECT_EQ(records(), (std::vector<std::pair<int, int>>{{PLAT_EV_RESTORED, 0}}));
    EXPECT_EQ(Plat_WindowFlags(0) & (PLAT_WINDOW_SHOWN | PLAT_WINDOW_MINIMIZED), PLAT_WINDOW_SHOWN);
    // A window shown already is left alone.
    Plat_WindowShow(0);
    EXPECT_TRUE(records().empty());
}

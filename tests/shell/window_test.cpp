// Window records and the window procedure with injected desktop events: creation and
// placement, close modes with the confirmation box, a closed window's record, system
// commands that the engine refuses, reports for the scripts, dropped files, the tray and
// movie messages, and the hand-over to the frame thread.
#include "foundation/err.h"
#include "include/engine_texts.h"
#include "include/player_settings.h"
#include "media/movie.h"
#include "platform/menu.h"
#include "platform/surface.h"
#include "render/device.h"
#include "shell/app.h"
#include "shell/desktop_commands.h"
#include "shell/package.h"
#include "shell_fixture.h"
#include "tests/support/testing.h"

#include <filesystem>
#include <thread>

using Windows = ShellTest;

namespace {

unsigned StateFlags(int slot)
{
    return Plat_WindowFlags(slot) & (PLAT_WINDOW_MINIMIZED | PLAT_WINDOW_MAXIMIZED);
}

} // namespace

TEST_F(Windows, RecordsStartClosedWithTheirDefaults)
{
    for (int i = 0; i < WND_COUNT; ++i) {
        WindowRecord* r = g_windows[i];
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->index, i);
        EXPECT_EQ(r->handle, WND_NO_HANDLE);
        EXPECT_EQ(g_windowSlotState[i], WND_SLOT_CLOSED);
        r->logicalWidth = 320;
        r->logicalHeight = 200;
        r->show = 0;
        EXPECT_EQ(Wnd_InitRecord(r, "Sub"), 0);
        EXPECT_EQ(r->clientWidth, 320);
        EXPECT_EQ(r->clientHeight, 200);
        EXPECT_EQ(r->show, i == 0 ? 0 : 1); // window 0 keeps the project's choice
        EXPECT_EQ(r->alpha, 256);
        EXPECT_EQ(r->closeMode, CLOSE_CONFIRM);
        EXPECT_EQ(r->maximizeAllowed, i == 0 ? 1 : 0);
        EXPECT_EQ(r->minimizeAllowed, 1);
        EXPECT_EQ(r->revealOnMove + r->revealOnButton + r->revealOnWheel, 3);
        const WndBitmapHeader& h = r->bitmapHeader;
        EXPECT_EQ(h.size, 40u);
        EXPECT_EQ(h.width, 320);
        EXPECT_EQ(h.height, 200);
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.bitCount, 32);
        EXPECT_EQ(h.compression, 0u);
    }
    // Allocating again keeps the same records (they are never freed).
    WindowRecord* first = g_windows[0];
    ASSERT_EQ(Wnd_AllocRecords(), 0);
    EXPECT_EQ(g_windows[0], first);
}

TEST_F(Windows, LongTitlesAreCutOnACharacterBoundary)
{
    std::string title;
    for (int i = 0; i < 200; ++i) title += "あ"; // two bytes each in code page 932
    WindowRecord* r = g_windows[1];
    Wnd_InitRecord(r, title.c_str());
    EXPECT_EQ(std::strlen(r->title), 262u);
    title = "x" + title;
    Wnd_InitRecord(r, title.c_str());
    EXPECT_EQ(std::strlen(r->title), 261u); // the 131st character would straddle the end
    EXPECT_EQ(std::string(r->title), title.substr(0, 261));
}

TEST_F(Windows, CreatedHiddenAtTheLogicalSizeAndPlaced)
{
    PlatRect work;
    ASSERT_EQ(Plat_DisplayWorkArea(0, &work), 0);
    WindowRecord* main = Open(0, 320, 200, "メイン");
    EXPECT_EQ(main->handle, 0);
    EXPECT_EQ(g_windowSlotState[0], WND_SLOT_CREATED);
    EXPECT_EQ(main->classRegistered, 1);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u);
    EXPECT_EQ(Plat_WindowTitleUtf8(0), reinterpret_cast<const char*>(u8"メイン"));
    int w = 0, h = 0, x = 0, y = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    Plat_WindowGetPosition(0, &x, &y);
    EXPECT_EQ(x, work.x + work.width / 2 - 160);
    EXPECT_EQ(y, work.y + work.height / 2 - 100);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_BORDERED, 0u);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE, 0u);

    // A sub-window starts in the corner; one larger than the desktop is not cut.
    WindowRecord* sub = Open(1, work.width + 100, 50);
    Plat_WindowGetPosition(1, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    Plat_WindowGetClientSize(1, &w, &h);
    EXPECT_EQ(w, work.width + 100);
    EXPECT_EQ(sub->handle, 1);
    // A taken slot refuses.
    EXPECT_EQ(Wnd_Create(sub, "again"), 0);
}

TEST_F(Windows, MainWindowLargerThanTheWorkAreaIsCutAndFramelessIsAPopup)
{
    PlatRect work;
    ASSERT_EQ(Plat_DisplayWorkArea(0, &work), 0);
    g_mainWindowFramed = 0;
    Open(0, work.width + 64, work.height + 32);
    int w = 0, h = 0, x = 0, y = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, work.width);
    EXPECT_EQ(h, work.height);
    Plat_WindowGetPosition(0, &x, &y);
    EXPECT_EQ(x, work.x);
    EXPECT_EQ(y, work.y);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_BORDERED, 0u);
    // Without the main frame every window is centred.
    Open(2, 100, 60);
    Plat_WindowGetPosition(2, &x, &y);
    EXPECT_EQ(x, work.x + work.width / 2 - 50);
}

// The screen-saver build's main window stays above the others when it has its frame (as a
// frameless main window it is a tool popup); other builds and other windows never do.
TEST_F(Windows, TheScreenSaverBuildsFramedMainWindowStaysOnTop)
{
    struct Case {
        uint8_t saver, framed;
        int window;
        bool topmost;
    } cases[] = {{0, 1, 0, false}, {1, 1, 0, true}, {1, 0, 0, false}, {1, 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "saver " << int(c.saver) << " framed " << int(c.framed) << " window " << c.window);
        g_screenSaverBuild = c.saver;
        g_mainWindowFramed = c.framed;
        Open(c.window, 200, 100);
        EXPECT_EQ((Plat_WindowFlags(c.window) & PLAT_WINDOW_TOPMOST) != 0, c.topmost);
        Wnd_DestroyAll();
    }
    g_screenSaverBuild = 0;
}

TEST_F(Windows, CloseModes)
{
    struct Case {
        int window;
        uint8_t mode;
        int answer; // the confirmation's answer, 0 when no box may show
        bool closes, stops, quits, reports;
    } cases[] = {
        {0, CLOSE_TELL_SCRIPT, 0, false, false, false, true},
        {0, CLOSE_CONFIRM, BOX_ID_NO, false, false, false, false},
        {0, CLOSE_CONFIRM, -1, false, false, false, false}, // the box closed without an answer
        {0, CLOSE_CONFIRM, BOX_ID_YES, true, true, true, false},
        {0, CLOSE_QUIT, 0, true, true, true, false},
        {1, CLOSE_WINDOW_ONLY, 0, true, false, false, false},
        {1, CLOSE_CONFIRM, BOX_ID_YES, true, true, true, false}, // any other window ends the run too
        {0, 7, 0, true, true, true, false},                       // an unknown mode quits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "window " << c.window << " mode " << int(c.mode));
        ASSERT_EQ(Wnd_AllocRecords(), 0);
        g_stopFlag = 0;
        g_closeReport = 0;
        WindowRecord* r = Open(c.window, 64, 48);
        r->closeMode = c.mode;
        Activate(c.window);
        int freezeDuringBox = -1;
        static int s_answer;
        static int* s_freeze;
        s_answer = c.answer;
        s_freeze = &freezeDuringBox;
        g_errShowBox = [](const PlatBox& box) {
            *s_freeze = g_frameFreeze;
            EXPECT_STREQ(box.caption, "Title");
            EXPECT_STREQ(box.text, reinterpret_cast<const char*>(u8"終了します。よろしいですか？"));
            EXPECT_EQ(box.buttonCount, 2);
            EXPECT_EQ(box.defaultId, BOX_ID_YES);
            EXPECT_EQ(box.icon, PLAT_BOX_ICON_INFO);
            EXPECT_EQ(box.cancelId, -1) << "Escape cannot answer a Yes/No question";
            return s_answer;
        };
        Plat_InjectWindowEvent(c.window, PLAT_EV_CLOSE);
        Wnd_PumpMessages();
        g_errShowBox = Plat_ShowMessageBox;
        EXPECT_EQ(freezeDuringBox, c.answer ? 1 : -1); // frames stood still while it was up
        EXPECT_EQ(g_frameFreeze, 0);
        EXPECT_EQ(Plat_WindowExists(c.window), c.closes ? 0 : 1);
        EXPECT_EQ(r->handle, c.closes ? WND_NO_HANDLE : c.window);
        EXPECT_EQ(g_windowSlotState[c.window], c.closes ? WND_SLOT_CLOSED : WND_SLOT_CREATED);
        EXPECT_EQ(g_stopFlag != 0, c.stops);
        EXPECT_EQ(Wnd_QuitPosted(), c.quits ? 1 : 0);
        EXPECT_EQ(g_closeReport, c.reports ? 1 : 0);
        Wnd_DestroyAll();
    }
}

TEST_F(Windows, HeadlessConfirmationTakesYes)
{
    Open(0, 64, 48);
    std::strcpy(g_title, "ゲーム");
    std::string err = qvtest::CaptureStderr([] {
        Plat_InjectWindowEvent(0, PLAT_EV_CLOSE);
        Wnd_PumpMessages();
    });
    EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"ゲーム: 終了します。よろしいですか？")),
              std::string::npos);
    EXPECT_EQ(Wnd_QuitPosted(), 1);
    EXPECT_EQ(g_stopFlag, 1);
}

TEST_F(Windows, AClosedWindowIsGoneFromItsRecord)
{
    Open(0, 64, 48);
    WindowRecord* sub = Open(1, 40, 30);
    sub->closeMode = CLOSE_WINDOW_ONLY;
    Activate(1);
    Frame();
    EXPECT_EQ(g_activeWindow, 1);
    sub->drawn = 1;
    // Close, then records the desktop had already sent for it: one close only, nothing
    // reaches the record afterwards.
    Plat_InjectWindowEvent(1, PLAT_EV_CLOSE);
    Plat_InjectWindowEvent(1, PLAT_EV_CLOSE);
    Plat_InjectMouseButton(1, 2, true, 3, 3);
    Plat_InjectWindowEvent(1, PLAT_EV_FOCUS_GAINED);
    Frame();
    EXPECT_EQ(sub->handle, WND_NO_HANDLE);
    EXPECT_EQ(sub->active, 0);
    EXPECT_EQ(sub->drawn, 0);
    EXPECT_EQ(sub->outsideClient, 1);
    EXPECT_EQ(g_lastMouseButton, 0);
    EXPECT_EQ(g_activeWindow, -1); // no longer the active window
    EXPECT_EQ(Wnd_QuitPosted(), 0);
    // The record stays and the window can be opened again.
    Open(1, 40, 30);
    EXPECT_EQ(sub->handle, 1);
    EXPECT_EQ(g_windowSlotState[1], WND_SLOT_CREATED);
    Activate(1);
    Frame();
    EXPECT_EQ(g_activeWindow, 1);
}

TEST_F(Windows, CloseRequestAndDesktopQuitNeverAsk)
{
    Open(0, 64, 48);
    qvtest::ReportCapture capture;
    App_RequestClose();
    EXPECT_EQ(g_stopFlag, 1);
    EXPECT_EQ(g_windows[0]->closeMode, CLOSE_QUIT);
    EXPECT_EQ(Wnd_PumpMessages(), 1);
    EXPECT_EQ(Plat_WindowExists(0), 0);
    EXPECT_TRUE(capture.boxes().empty());

    // The desktop ending the session closes the same way.
    ASSERT_EQ(Wnd_AllocRecords(), 0);
    g_stopFlag = 0;
    Open(0, 64, 48);
    Plat_InjectQuit();
    EXPECT_EQ(Wnd_PumpMessages(), 1);
    EXPECT_EQ(g_stopFlag, 1);
    EXPECT_TRUE(capture.boxes().empty());

    // Without a main window the loop ends at once.
    ASSERT_EQ(Wnd_AllocRecords(), 0);
    App_RequestClose();
    EXPECT_EQ(Wnd_PumpMessages(), 1);
}

TEST_F(Windows, ReportsForTheScripts)
{
    Open(0, 64, 48);
    Activate(0);
    PlatEvent command;
    command.kind = PLAT_EV_COMMAND;
    command.slot = 0;
    command.code = 4000000001LL; // a menu id beyond 16 bits arrives whole
    Plat_PostEvent(command);
    Plat_InjectKey(0, "Escape", true);
    Plat_InjectKey(0, "X", true, PLAT_INJECT_ALT | PLAT_INJECT_NUMLOCK); // a system key
    Plat_InjectKey(0, "F10", true);
    Plat_InjectMouseButton(0, 4, true, 1, 1);
    Plat_InjectWheel(0, -2);
    Plat_InjectMouseMove(0, 2, 2);
    Wnd_PumpMessages();
    EXPECT_EQ(g_menuCommand, 4000000001ULL);
    EXPECT_EQ(g_lastKey, 27);
    EXPECT_EQ(g_lastMouseButton, 4);
    EXPECT_EQ(g_wheelDelta, -240);
    EXPECT_EQ(g_mouseMoved, 0x80);
    // A wheel delta beyond 16 bits is held at the limit, never wrapped to the other side.
    Plat_InjectWheel(0, 1000);
    Wnd_PumpMessages();
    EXPECT_EQ(g_wheelDelta, 32767);
    // The system menu's window-size item is left to the scripts.
    g_gpuPresent = 1;
    g_changeResolution = 1;
    g_deviceResetPending = 0;
    EXPECT_EQ(Wnd_OnSysCommand(g_windows[0], WND_MENU_RESET_SIZE), 0);
    EXPECT_EQ(g_menuCommand, WND_MENU_RESET_SIZE);
    EXPECT_EQ(g_deviceResetPending, 1);
    g_gpuPresent = 0;
    g_changeResolution = 0;
    // The screen saver is held off while the scripts ask for it.
    g_blockScreenSaver = 1;
    EXPECT_EQ(Wnd_OnSysCommand(g_windows[0], WND_SC_SCREENSAVE), 0);
    g_blockScreenSaver = 0;
    EXPECT_EQ(Wnd_OnSysCommand(g_windows[0], WND_SC_SCREENSAVE | 2), 1);
    g_blockScreenSaver = 1;
}

// A double-click on a window's frame: with the caption-click switch the script hears of it
// (window number + 1) unless the window is maximised, and the window is left as it is;
// without it the desktop acts on it and the script hears nothing.
TEST_F(Windows, CaptionDoubleClicksFollowTheSwitch)
{
    Open(0, 64, 48);
    Open(2, 20, 20);
    struct Case {
        uint8_t toScript;
        int window;
        bool maximised;
        uint8_t report;
        int pass;
    } cases[] = {
        {1, 0, false, 1, 0}, {1, 2, false, 3, 0}, {1, 0, true, 0, 0}, {0, 0, false, 0, 1}, {0, 2, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.toScript) << " " << c.window << " " << c.maximised);
        g_captionClickToScript = c.toScript;
        g_captionClickReport = 0;
        if (c.maximised) {
            Plat_WindowMaximize(c.window);
            ASSERT_TRUE(TurnUntil([&] { return (Plat_WindowFlags(c.window) & PLAT_WINDOW_MAXIMIZED) != 0; }, 2000));
        }
        PlatEvent ev;
        ev.kind = PLAT_EV_CAPTION_DOUBLE_CLICK;
        ev.slot = c.window;
        EXPECT_EQ(Wnd_MainProc(ev), c.pass);
        EXPECT_EQ(g_captionClickReport, c.report);
        if (c.maximised) {
            Plat_WindowRestore(c.window);
            ASSERT_TRUE(TurnUntil([&] { return (Plat_WindowFlags(c.window) & PLAT_WINDOW_MAXIMIZED) == 0; }, 2000));
        }
    }
    g_captionClickToScript = 0;
    g_captionClickReport = 0;
}

// The main window's window menu carries the size item: Alt and Space (Shift may be held too)
// open it, and its item reaches the scripts as menu command 30001; Ctrl (AltGr) with them,
// or a sub-window, opens nothing.
TEST_F(Windows, TheWindowMenuCarriesTheSizeItem)
{
    Open(0, 64, 48);
    Open(1, 20, 20);
    Plat_ResetMenuRecord();
    struct Case {
        int window;
        unsigned mods;
        uint64_t command;
    } cases[] = {
        {0, PLAT_INJECT_ALT, WND_MENU_RESET_SIZE},
        {0, PLAT_INJECT_ALT | PLAT_INJECT_SHIFT, WND_MENU_RESET_SIZE},
        {0, PLAT_INJECT_ALT | PLAT_INJECT_CTRL, 0},
        {1, PLAT_INJECT_ALT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " " << c.mods);
        g_menuCommand = 0;
        Plat_ResetMenuRecord();
        Plat_QueueMenuChoice(WND_MENU_RESET_SIZE);
        ASSERT_EQ(Plat_InjectKey(c.window, "Space", true, c.mods), 0);
        Plat_InjectKey(c.window, "Space", false, c.mods);
        Wnd_PumpMessages();
        Wnd_PumpMessages();
        EXPECT_EQ(g_menuCommand, c.command);
        EXPECT_EQ(Plat_MenusShown().size(), c.command ? 1u : 0u);
        if (c.command) {
            EXPECT_EQ(Plat_MenusShown()[0], reinterpret_cast<const char*>(u8"ウィンドウサイズ初期化"));
        }
    }
    Plat_ResetMenuRecord();
}

TEST_F(Windows, RefusedMinimiseAndMaximiseAreUndone)
{
    WindowRecord* main = Open(0, 64, 48);
    WindowRecord* sub = Open(1, 40, 30);
    // The player minimises a window that may not be: reported, then given back.
    main->minimizeAllowed = 0;
    Plat_InjectWindowEvent(0, PLAT_EV_MINIMIZED);
    Wnd_PumpMessages();
    Wnd_PumpMessages();
    EXPECT_EQ(g_minimizeReport, 1);
    EXPECT_EQ(StateFlags(0), 0u);
    // A sub-window may not be maximised by default.
    Plat_InjectWindowEvent(1, PLAT_EV_MAXIMIZED);
    Frame();
    Wnd_PumpMessages();
    EXPECT_EQ(g_maximizeReport, 2);
    EXPECT_EQ(StateFlags(1), 0u);
    // The main window may: its sizes are kept for the way back, and it gets a sizing frame
    // for the time. The frame thread decides it at its next frame.
    g_clientWidth = 64;
    g_outputWidth = 64;
    Plat_InjectWindowEvent(0, PLAT_EV_MAXIMIZED);
    Frame();
    EXPECT_EQ(g_maximizeReport, 1);
    EXPECT_EQ(g_maximized, 1);
    EXPECT_EQ(g_savedClientWidth, 64);
    EXPECT_EQ(g_savedOutputWidth, 64);
    EXPECT_EQ(StateFlags(0), PLAT_WINDOW_MAXIMIZED);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE, 0u);
    // The player restores it: the kept sizes come back at once; the sizing frame goes once
    // the window is back at its size.
    Plat_InjectWindowEvent(0, PLAT_EV_RESTORED);
    Frame();
    EXPECT_EQ(g_maximized, 0);
    EXPECT_EQ(g_restoreFromMaximized, 0);
    EXPECT_EQ(g_clientWidth, 64);
    EXPECT_EQ(g_outputWidth, 64);
    EXPECT_TRUE(TurnUntil([] { return (Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE) == 0; }, 1000));
    // A restore from the minimised state is no way back from maximised.
    main->minimizeAllowed = 1;
    g_maximized = 1;
    Plat_InjectWindowEvent(0, PLAT_EV_MINIMIZED);
    Plat_InjectWindowEvent(0, PLAT_EV_RESTORED);
    Frame();
    EXPECT_EQ(g_maximized, 1);
    g_maximized = 0;
    // What the engine asks for itself is no system command: nothing reported or undone.
    g_maximizeReport = 0;
    Plat_WindowMaximize(1);
    Wnd_PumpMessages();
    Wnd_PumpMessages();
    EXPECT_EQ(g_maximizeReport, 0);
    EXPECT_EQ(StateFlags(1), PLAT_WINDOW_MAXIMIZED);
    (void)sub;
}

TEST_F(Windows, ActivationPaintAndTheFramesRedraw)
{
    WindowRecord* main = Open(0, 64, 48);
    unsigned presented = Plat_SurfacePresentCount(0);
    Activate(0);
    EXPECT_EQ(main->active, 1);
    EXPECT_GT(Plat_SurfacePresentCount(0), presented); // the frame shown again at once
    presented = Plat_SurfacePresentCount(0);
    Plat_InjectWindowEvent(0, PLAT_EV_PAINT);
    Wnd_PumpMessages();
    EXPECT_GT(Plat_SurfacePresentCount(0), presented);
    Plat_InjectWindowEvent(0, PLAT_EV_FOCUS_LOST);
    Wnd_PumpMessages();
    EXPECT_EQ(main->active, 0);
}

TEST_F(Windows, DroppedFilesReachTheList)
{
    qvtest::TempDir dir;
    auto a = dir.write("a.png", "x");
    auto b = dir.write("b.ogg", "x");
    auto folder = dir.path() / "sub";
    std::filesystem::create_directory(folder);
    std::string base = dir.path().string();
    for (char& ch : base)
        if (ch == '/') ch = '\\';
    Open(0, 64, 48);
    Plat_InjectDrop(0, {a.string(), b.string(), folder.string()});
    Wnd_PumpMessages();
    // Read from another thread, as the scripts do in threaded mode.
    std::vector<std::string> got;
    std::thread([&] { got = Wnd_CopyDroppedFiles(); }).join();
    EXPECT_EQ(got, (std::vector<std::string>{base + "\\a.png", base + "\\b.ogg", base + "\\sub\\"}));
    // A second drop replaces the list; a long name arrives whole.
    std::string longName(600, 'n');
    auto c = dir.write(longName, "x");
    Plat_InjectDrop(0, {c.string()});
    Wnd_PumpMessages();
    EXPECT_EQ(Wnd_CopyDroppedFiles(), (std::vector<std::string>{base + "\\" + longName}));
}

TEST_F(Windows, TrayClicksAndMovieNotices)
{
    WindowRecord* main = Open(0, 64, 48);
    Plat_WindowSetPosition(0, 100, 200);
    g_outputOffsetX = 10; // the menu opens at the cursor all the same
    Plat_InjectMouseMove(0, 5, 7);
    Wnd_PumpMessages();
    struct Case {
        int slot, icon;
        int64_t message;
        int popup;
    } cases[] = {
        {0, WND_TRAY_ICON_ID, WND_TRAY_LEFT_DOWN, 0},
        {0, WND_TRAY_ICON_ID, WND_TRAY_RIGHT_DOWN, MENU_SLOT_TRAY},
        {0, WND_TRAY_ICON_ID, WND_TRAY_LEFT_DOUBLE, MENU_SLOT_TRAY},
        {0, 99, WND_TRAY_RIGHT_DOWN, 0},
        {1, WND_TRAY_ICON_ID, WND_TRAY_RIGHT_DOWN, 0},
    };
    Open(1, 20, 20);
    for (const Case& c : cases) {
        g_popupMenuSlot = 0;
        PlatEvent ev;
        ev.kind = PLAT_EV_TRAY;
        ev.slot = c.slot;
        ev.x = c.icon;
        ev.code = c.message;
        Plat_PostEvent(ev);
        Wnd_PumpMessages();
        EXPECT_EQ(g_popupMenuSlot, c.popup) << c.message;
    }
    ScreenPoint at = g_popupPos;
    EXPECT_EQ(at.x, 105);
    EXPECT_EQ(at.y, 207);

    // An MCI notice ends the movie only when one is open and it played through.
    struct {
        uint8_t open;
        int64_t notice;
        uint8_t playingAfter;
    } mci[] = {{1, WND_MCI_NOTIFY_SUCCESSFUL, 0}, {0, WND_MCI_NOTIFY_SUCCESSFUL, 1}, {1, 4, 1}};
    for (auto& m : mci) {
        g_movieMciOpen = m.open;
        g_moviePlaying = 1;
        PlatEvent ev;
        ev.kind = PLAT_EV_MCI_NOTIFY;
        ev.slot = 0;
        ev.code = m.notice;
        Plat_PostEvent(ev);
        Wnd_PumpMessages();
        EXPECT_EQ(g_moviePlaying, m.playingAfter);
    }
    g_movieMciOpen = 0;
    g_moviePlaying = 0;
    (void)main;
}

// Threaded mode: the main thread pumps and snapshots while the engine thread samples; the
// press is seen, and the sanitizer sees no race between them.
TEST_F(Windows, EngineThreadSamplesWhileTheMainThreadPumps)
{
    Open(0, 64, 48);
    Activate(0);
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int64_t> pressed{0};
    std::atomic<size_t> dropped{0};
    std::thread engine([&] {
        while (!stop) {
            Input_SampleFrame();
            if (g_keyPressCount['Q'] > 0) pressed = g_keyPressCount['Q'];
            dropped = Wnd_CopyDroppedFiles().size();
            Plat_SleepMs(1);
        }
        ended = true;
    });
    Plat_InjectKey(0, "Q", true);
    Plat_InjectDrop(0, {"/nonexistent/one", "/nonexistent/two"});
    for (int turn = 0; turn < 2000 && (pressed == 0 || dropped != 2); ++turn) {
        Wnd_PumpMessages();
        Input_Snapshot();
        Plat_SleepMs(1);
    }
    stop = true;
    // The engine thread may be waiting for a call on the main thread: keep serving.
    while (!ended) Plat_SleepMs(1);
    engine.join();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(dropped, 2u);
}

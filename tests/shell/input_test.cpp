// Input sampling driven by injected desktop input: keys, buttons, wheel and movement reach
// the input codes through the window procedure, the snapshot and the key-state machine;
// the cursor maps into the picture; joysticks on SDL's virtual joysticks; the idle cursor
// on the fake clock.
#include "shell_fixture.h"

#include <set>
#include <vector>

namespace {

struct Counters {
    std::vector<int64_t> seen;
    void Take(int code) { seen.push_back(g_keyCounter[code]); }
};

} // namespace

using Input = ShellTest;

TEST_F(Input, KeyCountsFramesHeldAndReleased)
{
    Open(0, 64, 48);
    Activate(0);
    Counters a;
    Plat_InjectKey(0, "A", true);
    for (int i = 0; i < 3; ++i) {
        Frame();
        a.Take('A');
    }
    Plat_InjectKey(0, "A", false);
    for (int i = 0; i < 2; ++i) {
        Frame();
        a.Take('A');
    }
    EXPECT_EQ(a.seen, (std::vector<int64_t>{1, 2, 3, -1, -2}));
    EXPECT_EQ(g_keyPressCount['A'], 1);
    EXPECT_EQ(g_keyState['A'], KEYSTATE_UP);
    EXPECT_EQ(g_lastKey, 'A');
    // A second press counts again from 1.
    Plat_InjectKey(0, "A", true);
    Frame();
    EXPECT_EQ(g_keyCounter['A'], 1);
    EXPECT_EQ(g_keyState['A'], KEYSTATE_HELD);
    EXPECT_EQ(g_keyPressCount['A'], 2);
}

TEST_F(Input, ATapQuickerThanAFrameStillCounts)
{
    Open(0, 64, 48);
    Activate(0);
    // Down and up between two frames, as a quick click or a touchpad tap comes: one press,
    // seen for one frame.
    Plat_InjectMouseButton(0, 1, true, 5, 5);
    Plat_InjectMouseButton(0, 1, false, 5, 5);
    Plat_InjectKey(0, "Z", true);
    Plat_InjectKey(0, "Z", false);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], 1);
    EXPECT_EQ(g_keyCounter['Z'], 1);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], -1);
    EXPECT_EQ(g_keyCounter['Z'], -1);
    EXPECT_EQ(g_keyPressCount[KEY_MOUSE_LEFT], 1);
    // In threaded mode the main thread may snapshot several times between two frames.
    Plat_InjectKey(0, "Z", true);
    Plat_InjectKey(0, "Z", false);
    Wnd_PumpMessages();
    Input_Snapshot();
    Input_Snapshot();
    Input_SampleFrame();
    EXPECT_EQ(g_keyCounter['Z'], 1);
    EXPECT_EQ(g_keyPressCount['Z'], 2);
}

TEST_F(Input, AnyKeyFollowsTheWholeKeyboard)
{
    Open(0, 64, 48);
    Activate(0);
    Plat_InjectKey(0, "A", true);
    Plat_InjectKey(0, "Space", true);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_ANY], 1);
    EXPECT_EQ(g_keyPressCount[KEY_ANY], 1);
    Plat_InjectKey(0, "A", false);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_ANY], 2); // Space still holds it
    Plat_InjectKey(0, "Space", false);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_ANY], -1);
    EXPECT_EQ(g_keyPressCount[KEY_ANY], 1);
}

// Every scancode SDL knows goes through the whole path; together they must reach each of
// the keyboard codes, and each press steps exactly the codes the snapshot shows down.
TEST_F(Input, EveryKeyboardCodeIsReachable)
{
    Open(0, 64, 48);
    Activate(0);
    std::set<int> keyboard(std::begin(g_keyboardCodes), std::end(g_keyboardCodes));
    std::set<int> reached;
    for (int sc = 1; sc < 512; ++sc) {
        if (Plat_InjectScancode(0, sc, true) != 0) continue;
        Frame();
        for (int code : keyboard) {
            if (g_keyCounter[code] == 1) {
                reached.insert(code);
                EXPECT_EQ(g_keyDown[code], KEY_DOWN_BIT) << sc;
            } else {
                EXPECT_EQ(g_keyDown[code], 0) << sc << " " << code;
            }
        }
        Plat_InjectScancode(0, sc, false);
        Frame();
        for (int code : keyboard) EXPECT_LE(g_keyCounter[code], 0) << sc << " " << code;
    }
    EXPECT_EQ(reached.size(), keyboard.size());
    std::vector<int> missing;
    for (int code : keyboard)
        if (!reached.count(code)) missing.push_back(code);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST_F(Input, MouseButtonsWheelAndMovement)
{
    Open(0, 200, 100);
    Activate(0);
    struct {
        int button, code;
    } buttons[] = {{1, KEY_MOUSE_LEFT}, {2, KEY_MOUSE_RIGHT}, {4, KEY_MOUSE_MIDDLE}};
    for (auto& b : buttons) {
        Plat_InjectMouseButton(0, b.button, true, 10, 10);
        Frame();
        EXPECT_EQ(g_keyCounter[b.code], 1) << b.button;
        EXPECT_EQ(g_lastMouseButton, b.button);
        Plat_InjectMouseButton(0, b.button, false, 10, 10);
        Frame();
        EXPECT_EQ(g_keyCounter[b.code], -1) << b.button;
    }
    // Side buttons are neither buttons nor wheel to the scripts.
    Plat_InjectMouseButton(0, 5, true, 10, 10);
    Plat_InjectMouseButton(0, 6, true, 10, 10);
    Frame();
    for (int code = 1; code <= 7; ++code) EXPECT_LE(g_keyCounter[code], 0) << code;
    EXPECT_EQ(g_lastMouseButton, 4);

    // One notch sets its code for exactly one frame; moving sets code 7 for one frame.
    struct {
        int notches, code;
    } wheels[] = {{1, KEY_WHEEL_UP}, {-1, KEY_WHEEL_DOWN}, {3, KEY_WHEEL_UP}};
    for (auto& w : wheels) {
        Plat_InjectWheel(0, w.notches);
        Frame();
        EXPECT_EQ(g_keyCounter[w.code], 1) << w.notches;
        EXPECT_LT(g_keyCounter[KEY_WHEEL_UP + KEY_WHEEL_DOWN - w.code], 1);
        Frame();
        EXPECT_EQ(g_keyCounter[w.code], -1) << w.notches;
    }
    EXPECT_EQ(g_wheelDelta, 0); // taken by the frame
    Plat_InjectMouseMove(0, 20, 30);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_MOVE], 1);
    EXPECT_EQ(g_windows[0]->cursorX, 20);
    EXPECT_EQ(g_windows[0]->cursorY, 30);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_MOVE], -1);
    EXPECT_EQ(g_mouseMoved, 0);
}

TEST_F(Input, PressesBeyondTheLetterboxDoNotCount)
{
    // A 100x100 picture centred in a 200-wide client: 50-pixel bars on each side.
    Open(0, 100, 100);
    Plat_WindowSetClientSize(0, 200, 100);
    g_outputOffsetX = 50;
    Activate(0);
    // In the bar the cursor is outside the picture but inside the client: presses count.
    Plat_InjectMouseMove(0, 10, 50);
    Plat_InjectMouseButton(0, 1, true, 10, 50);
    Frame();
    EXPECT_EQ(g_windows[0]->cursorX, -40);
    EXPECT_EQ(g_windows[0]->outsidePicture, 1);
    EXPECT_EQ(g_windows[0]->outsideClient, 0);
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], 1);
    // Held while leaving the window: it stays held, and its release still counts.
    Plat_InjectMouseMove(0, -20, 50);
    Frame();
    EXPECT_EQ(g_windows[0]->outsideClient, 1);
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], 2);
    Plat_InjectMouseButton(0, 1, false, -20, 50);
    Frame();
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], -1);
    // A new press out there, a wheel turn and a move are ignored.
    Plat_InjectMouseButton(0, 2, true, -25, 50);
    Plat_InjectWheel(0, 1);
    Plat_InjectMouseMove(0, -30, 50);
    Frame();
    EXPECT_LT(g_keyCounter[KEY_MOUSE_RIGHT], 1);
    EXPECT_LT(g_keyCounter[KEY_WHEEL_UP], 1);
    EXPECT_LT(g_keyCounter[KEY_MOUSE_MOVE], 1);
    EXPECT_EQ(g_lastMouseButton, 2); // the window procedure still saw it
}

TEST_F(Input, CursorMapsIntoThePicture)
{
    WindowRecord* main = Open(0, 640, 480);
    WindowRecord* sub = Open(1, 320, 200);
    Plat_WindowSetPosition(0, 0, 0);
    Plat_WindowSetPosition(1, 700, 0);
    Activate(0);
    struct Case {
        int outW, outH, offX, offY; // the main window's output size and picture offset
        int clientX, clientY;       // the cursor in window 0's client area
        int x, y, outsidePicture, outsideClient;
    } cases[] = {
        {640, 480, 0, 0, 100, 50, 100, 50, 0, 0},
        {1280, 960, 0, 0, 101, 51, 50, 25, 0, 0},     // doubled: halved back, truncated
        {960, 720, 160, 0, 160, 0, 0, 0, 0, 0},       // letterboxed: the bar's edge is 0
        {960, 720, 160, 0, 100, 30, -40, 20, 1, 0},   // in the bar
        {960, 720, 160, 0, -110, 30, -180, 20, 1, 1}, // beyond the bar (margin 106)
        {640, 480, 0, 0, 640, 479, 640, 479, 1, 1},   // no bars: the right edge is out
        {0, 0, 0, 0, 33, 44, 33, 44, 0, 0},           // no output yet: unscaled
    };
    for (const Case& c : cases) {
        g_outputWidth = c.outW;
        g_outputHeight = c.outH;
        g_outputOffsetX = c.offX;
        g_outputOffsetY = c.offY;
        Plat_InjectMouseMove(0, c.clientX, c.clientY);
        Frame();
        SCOPED_TRACE(::testing::Message()
                     << c.outW << "x" << c.outH << " at " << c.clientX << "," << c.clientY);
        EXPECT_EQ(main->cursorX, c.x);
        EXPECT_EQ(main->cursorY, c.y);
        EXPECT_EQ(main->outsidePicture, c.outsidePicture);
        EXPECT_EQ(main->outsideClient, c.outsideClient);
    }
    // A sub-window reads plain client pixels: the cursor at desktop (33, 44) is 667 left of
    // its client area.
    EXPECT_EQ(sub->cursorX, -667);
    EXPECT_EQ(sub->cursorY, 44);
    EXPECT_EQ(sub->outsidePicture, 1);
    EXPECT_EQ(sub->outsideClient, 1);
    // A window without a desktop window reads (0, 0), outside.
    WindowRecord* none = g_windows[2];
    EXPECT_EQ(none->cursorX, 0);
    EXPECT_EQ(none->outsidePicture, 1);
    EXPECT_EQ(none->outsideClient, 1);
}

TEST_F(Input, NoActiveWindowLetsEveryCodeGo)
{
    WindowRecord* main = Open(0, 64, 48);
    Activate(0);
    Plat_InjectMouseMove(0, 5, 6);
    Plat_InjectKey(0, "B", true);
    Frame();
    EXPECT_EQ(g_activeWindow, 0);
    EXPECT_EQ(g_keyCounter['B'], 1);
    Plat_InjectWindowEvent(0, PLAT_EV_FOCUS_LOST);
    Frame();
    EXPECT_EQ(g_activeWindow, -1);
    EXPECT_EQ(g_keyCounter['B'], -1); // the key is still down on the desktop
    EXPECT_EQ(main->cursorX, 5);      // the cursor keeps its last place
    // The keyboard state was reset: back in focus, B reads up until pressed again.
    Activate(0);
    Frame();
    EXPECT_EQ(g_keyCounter['B'], -2);
}

TEST_F(Input, SwitchedOffSourcesKeepTheirCounters)
{
    g_cursorHideIdle = 0; // the held button would end an idle hiding at once
    Open(0, 64, 48);
    Activate(0);
    Plat_InjectKey(0, "C", true);
    Plat_InjectMouseButton(0, 1, true, 1, 1);
    Frame();
    Input_SetKeyboardEnabled(0);
    Input_SetMouseEnabled(0);
    Frame();
    Frame();
    EXPECT_EQ(g_keyCounter['C'], 1);
    EXPECT_EQ(g_keyCounter[KEY_MOUSE_LEFT], 1);
    // Switching the mouse off hid the cursor, switching it on shows it again.
    EXPECT_EQ(Plat_CursorShown(), 0);
    EXPECT_EQ(g_cursorShown, 0);
    Input_SetMouseEnabled(1);
    Input_SetKeyboardEnabled(1);
    Frame();
    EXPECT_EQ(Plat_CursorShown(), 1);
    EXPECT_EQ(g_keyCounter['C'], 2);
    // Only a switch from 0 to exactly 1 shows it.
    Input_SetMouseEnabled(0);
    Input_SetMouseEnabled(2);
    Frame();
    EXPECT_EQ(Plat_CursorShown(), 0);
}

TEST_F(Input, IdleCursorHidesAfterKeysAndReturnsWithTheMouse)
{
    WindowRecord* main = Open(0, 64, 48);
    Activate(0);
    Plat_FakeClockStart(1000);
    Plat_InjectMouseMove(0, 10, 10);
    Frame();
    Frame(); // the move's frame is over
    Plat_InjectKey(0, "Return", true);
    Frame();
    EXPECT_EQ(main->idleHidden, 1);
    EXPECT_EQ(main->idleTime, 1000u);
    for (uint32_t t : {1500u, 3500u}) {
        g_frameTime = t;
        Frame();
        EXPECT_EQ(Plat_CursorShown(), 1) << t;
    }
    g_frameTime = 3501; // 2500 ms after the press
    Frame();
    EXPECT_EQ(Plat_CursorShown(), 0);
    // With reveal-on-move off the mouse does not bring it back; with it on, it does.
    main->revealOnMove = 0;
    Plat_InjectMouseMove(0, 12, 10);
    Frame();
    EXPECT_EQ(Plat_CursorShown(), 0);
    main->revealOnMove = 1;
    Plat_InjectMouseMove(0, 14, 10);
    Frame();
    EXPECT_EQ(Plat_CursorShown(), 1);
    Plat_FakeClockStop();
}

TEST_F(Input, JoysticksReachTheirCodes)
{
    Open(0, 64, 48);
    Activate(0);
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 32), 0);
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 8), 0);
    Frame();
    g_joystickPresent = static_cast<uint8_t>(Input_InitJoysticks());
    ASSERT_EQ(g_joystickPresent, 1);
    EXPECT_EQ(g_joystickCount, 16);
    Input_SetJoystickEnabled(1);

    const int j0 = KEY_JOYSTICK_BASE, j1 = KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE;
    struct Case {
        int slot, axisX, axisY;
        uint32_t buttons;
        std::set<int> down; // input codes expected down
    } cases[] = {
        {0, 0, 0, 0, {}},
        {0, 0, -32768, 0, {j0 + 0}},
        {0, 0, 32767, 0, {j0 + 1}},
        {0, -32768, 0, 0, {j0 + 2}},
        {0, 200, -5, 0, {j0 + 3, j0 + 0}}, // no dead zone
        {0, 0, 0, 0x80000001u, {j0 + 4, j0 + 4 + 31}},
        {1, 32767, 32767, 0x4u, {j1 + 1, j1 + 3, j1 + 4 + 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " " << c.axisX << "," << c.axisY);
        Plat_SetVirtualJoystick(c.slot, c.axisX, c.axisY, c.buttons);
        Frame();
        for (int code = KEY_JOYSTICK_BASE; code < INPUT_CODE_COUNT; ++code) {
            bool want = c.down.count(code) > 0;
            EXPECT_EQ(g_keyDown[code] != 0, want) << code;
            if (want) {
                EXPECT_GE(g_keyCounter[code], 1) << code;
            }
        }
        Plat_SetVirtualJoystick(c.slot, 0, 0, 0);
        Frame();
    }

    // A button held when the stick is pulled out is let go, not held for ever.
    Plat_SetVirtualJoystick(0, -32768, 0, 0x2u);
    Frame();
    EXPECT_EQ(g_keyCounter[j0 + 4 + 1], 1);
    EXPECT_EQ(g_keyCounter[j0 + 2], 1);
    ASSERT_EQ(Plat_DetachVirtualJoystick(0), 0);
    Frame();
    EXPECT_EQ(g_keyCounter[j0 + 4 + 1], -1);
    EXPECT_EQ(g_keyCounter[j0 + 2], -1);
    for (int c = 0; c < KEY_JOYSTICK_STRIDE; ++c) EXPECT_EQ(g_keyDown[j0 + c], 0) << c;

    // Switched off: not stepped at all.
    Plat_SetVirtualJoystick(1, 0, 0, 0x1u);
    Input_SetJoystickEnabled(0);
    Frame();
    EXPECT_LT(g_keyCounter[j1 + 4], 1);
    Plat_DetachVirtualJoystick(1);
    Frame();
}

TEST_F(Input, WithoutJoystickSupportNothingIsPolled)
{
    // Joysticks are read only when the start-up found them.
    g_joystickPresent = 0;
    g_joystickCount = 16;
    Input_SetJoystickEnabled(1);
    Input_SampleFrame();
    for (int code = KEY_JOYSTICK_BASE; code < INPUT_CODE_COUNT; ++code) EXPECT_EQ(g_keyCounter[code], 0);
}

TEST_F(Input, MinimisedWindowStopsBeingActiveAndPausesTheScripts)
{
    WindowRecord* main = Open(0, 64, 48);
    g_runInBackground = 0;
    Activate(0);
    Frame();
    EXPECT_EQ(g_vmPaused, 0);
    // Minimised, a window manager need not take the focus away first.
    Plat_InjectWindowEvent(0, PLAT_EV_MINIMIZED);
    Frame();
    EXPECT_EQ(main->active, 0);
    EXPECT_EQ(g_vmPaused, 1);
    Frame();
    EXPECT_EQ(g_activeWindow, -1);
    Plat_InjectWindowEvent(0, PLAT_EV_RESTORED);
    Activate(0);
    Frame();
    EXPECT_EQ(g_activeWindow, 0);
    EXPECT_EQ(g_vmPaused, 0);
}

// Input sampling. In threaded mode the main thread snapshots while the engine thread runs
// the frames, so the snapshot goes into a staging copy under a lock and the frame step
// publishes it into the tables the scripts read: every table is then written by the frame
// thread alone, and a frame always sees one whole snapshot. The picture-scale arithmetic
// is done when publishing too, because the display sizes belong to the frame thread.
#include "shell/input.h"
#include "include/display_sizes.h"
#include "include/input_codes.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/cursor.h"
#include "shell/frame.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "vm/thread.h"

#include <cstring>
#include <mutex>

uint8_t g_keyDown[INPUT_CODE_COUNT];
uint8_t g_keyState[INPUT_CODE_COUNT];
int64_t g_keyCounter[INPUT_CODE_COUNT];
int64_t g_keyPressCount[INPUT_CODE_COUNT];

// clang-format off
const uint8_t g_keyboardCodes[KEYBOARD_CODE_COUNT] = {
    8, 9, 13, 16, 17, 18, 19, 27,
    32, 33, 34, 35, 36, 37, 38, 39, 40,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
    116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135,
    144, 145,
    160, 161, 162, 163, 164, 165,
    186, 187, 188, 189, 190, 191, 192,
    219, 220, 221, 222,
    226,
};
// clang-format on

int32_t g_activeWindow = -1;
uint8_t g_keyboardEnabled = 1;
uint8_t g_mouseEnabled = 1;
uint8_t g_joystickEnabled = 0;
uint8_t g_joystickPresent = 0;
int32_t g_joystickCount = 0;

// Filled at start-up too, but never null: a code stepped before that still steps right.
KeyStateHandler g_keyHandlers[4] = {Input_KeyStillUp, Input_KeyPressed, Input_KeyReleased,
                                    Input_KeyStillDown};

namespace {

// What the main thread saw at its last snapshot.
struct Snapshot {
    int32_t active = -1;
    uint8_t keys[256] = {};
    // Presses since the frame last took a snapshot, let go again or not: several snapshots
    // may come between two frames in threaded mode, and a tap must not fall between them.
    uint8_t presses[256] = {};
    int32_t handle[WND_COUNT] = {WND_NO_HANDLE, WND_NO_HANDLE, WND_NO_HANDLE, WND_NO_HANDLE};
    int32_t clientX[WND_COUNT] = {}; // the cursor relative to each client area
    int32_t clientY[WND_COUNT] = {};
};

std::mutex s_snapshotLock;
Snapshot s_snapshot;

// The joystick reads of the last poll, and whether each succeeded.
PlatJoyState s_joyInfo[INPUT_JOYSTICK_COUNT];
uint8_t s_joyReadOk[INPUT_JOYSTICK_COUNT];

inline void Step(int code)
{
    g_keyHandlers[(g_keyState[code] & KEYSTATE_HELD) + (g_keyDown[code] >> 7)](code);
}

inline uint8_t DownIf(bool down)
{
    return down ? KEY_DOWN_BIT : 0;
}

// a × b / c in 64 bits, truncated toward zero; a itself when c is 0.
inline int64_t Scale(int64_t a, int64_t b, int64_t c)
{
    return c != 0 ? a * b / c : a;
}

void PublishCursor(WindowRecord* record, const Snapshot& snap)
{
    const int i = record->index;
    if (snap.handle[i] == WND_NO_HANDLE || record->handle == WND_NO_HANDLE) {
        record->cursorX = 0;
        record->cursorY = 0;
        record->outsidePicture = 1;
        record->outsideClient = 1;
        return;
    }
    const int64_t lw = record->logicalWidth, lh = record->logicalHeight;
    int64_t x = snap.clientX[i], y = snap.clientY[i];
    // Only the main window's picture is offset and scaled inside its client area.
    if (i == 0) {
        x = Scale(x - g_outputOffsetX, lw, g_outputWidth);
        y = Scale(y - g_outputOffsetY, lh, g_outputHeight);
    }
    record->cursorX = static_cast<int32_t>(x);
    record->cursorY = static_cast<int32_t>(y);
    bool outside = x < 0 || y < 0 || x >= lw || y >= lh;
    record->outsidePicture = outside ? 1 : 0;
    record->outsideClient = 0;
    if (outside) {
        int64_t mx = Scale(g_outputOffsetX, lw, g_outputWidth);
        int64_t my = Scale(g_outputOffsetY, lh, g_outputHeight);
        record->outsideClient = (x < -mx || y < -my || x >= lw + mx || y >= lh + my) ? 1 : 0;
    }
}

// The latest snapshot becomes what the scripts read.
void PublishSnapshot()
{
    Snapshot snap;
    {
        std::lock_guard<std::mutex> g(s_snapshotLock);
        snap = s_snapshot;
        std::memset(s_snapshot.presses, 0, sizeof s_snapshot.presses);
    }
    g_activeWindow = snap.active;
    if (snap.active < 0) {
        // Nothing active: every code reads up; the cursor fields keep their last values.
        std::memset(g_keyDown, 0, sizeof g_keyDown);
        return;
    }
    for (int vk = 0; vk < 256; ++vk) g_keyDown[vk] = snap.keys[vk] | snap.presses[vk];
    for (WindowRecord* record : g_windows)
        if (record) PublishCursor(record, snap);
}

void SampleMouse()
{
    uint8_t moved = g_mouseMoved.exchange(0);
    int16_t wheel = g_wheelDelta.exchange(0);
    if (!g_mouseEnabled) return;
    if (g_activeWindow >= 0 && g_windows[g_activeWindow]) {
        if (g_windows[g_activeWindow]->outsideClient) {
            // A button held from before stays held; a new press out there is not one.
            for (int code : {1, 2, 4, 5, 6, 7})
                if (g_keyCounter[code] <= 0) g_keyDown[code] = 0;
        } else {
            if (wheel > 0) g_keyDown[KEY_WHEEL_UP] = KEY_DOWN_BIT;
            if (wheel < 0) g_keyDown[KEY_WHEEL_DOWN] = KEY_DOWN_BIT;
            g_keyDown[KEY_MOUSE_MOVE] = moved;
        }
    }
    for (int code = 1; code <= 7; ++code) Step(code);
}

void SampleKeyboard()
{
    if (!g_keyboardEnabled) return;
    uint8_t any = 0;
    for (uint8_t code : g_keyboardCodes) {
        Step(code);
        any |= g_keyDown[code];
    }
    g_keyDown[KEY_ANY] = any & KEY_DOWN_BIT;
    Step(KEY_ANY);
}

bool HeldPositive(int code)
{
    return g_keyCounter[code] > 0;
}

// Hides the cursor a while after keyboard use; mouse use (as the reveal switches allow),
// leaving the client area or the menu strip bring it back.
void IdleCursor()
{
    WindowRecord* main = g_windows[0];
    if (!main || !g_cursorHideIdle) return;
    if (!main->idleHidden && HeldPositive(KEY_ANY)) {
        main->idleHidden = 1;
        main->idleTime = Plat_TickMs();
    }
    if (main->idleHidden) {
        uint32_t due = main->idleTime + static_cast<uint32_t>(g_cursorIdleDelay);
        if (static_cast<int32_t>(g_frameTime - due) > 0 && g_cursorShown) {
            g_cursorRequest = 2;
            g_cursorShown = 0;
        }
    }
    if (!main->idleHidden) return;
    // Only an idle hiding ends here: a cursor the scripts hid stays hidden.
    bool reveal = main->outsideClient || g_menuStripShown ||
                  (HeldPositive(KEY_MOUSE_MOVE) && main->revealOnMove) ||
                  ((HeldPositive(1) || HeldPositive(2) || HeldPositive(4)) && main->revealOnButton) ||
                  ((HeldPositive(KEY_WHEEL_UP) || HeldPositive(KEY_WHEEL_DOWN)) && main->revealOnWheel);
    if (reveal) {
        main->idleHidden = 0;
        Cursor_Reveal();
    }
}

void DeactivateMinimized()
{
    for (WindowRecord* record : g_windows)
        if (record && Wnd_IsMinimized(record)) record->active = 0;
}

} // namespace

void Input_KeyStillUp(int code)
{
    g_keyCounter[code] -= 1;
}

void Input_KeyPressed(int code)
{
    g_keyCounter[code] = 1;
    g_keyState[code] = KEYSTATE_HELD;
    g_keyPressCount[code] += 1;
}

void Input_KeyReleased(int code)
{
    g_keyCounter[code] = -1;
    g_keyState[code] = KEYSTATE_UP;
}

void Input_KeyStillDown(int code)
{
    g_keyCounter[code] += 1;
}

void Input_RegisterKeyHandlers()
{
    g_keyHandlers[0] = Input_KeyStillUp;
    g_keyHandlers[1] = Input_KeyPressed;
    g_keyHandlers[2] = Input_KeyReleased;
    g_keyHandlers[3] = Input_KeyStillDown;
}

void Input_Snapshot()
{
    Snapshot snap;
    for (WindowRecord* record : g_windows) {
        if (record && record->active) {
            snap.active = record->index;
            break;
        }
    }
    if (snap.active < 0) {
        Plat_ResetKeyboard();
    } else {
        Plat_KeyboardSnapshot(snap.keys);
        Plat_KeyboardPresses(snap.presses);
        // The engine's own codes: on Windows these bytes carry the side buttons, which
        // must never read as wheel or movement.
        snap.keys[KEY_WHEEL_UP] = snap.keys[KEY_WHEEL_DOWN] = snap.keys[KEY_MOUSE_MOVE] = 0;
        snap.presses[KEY_WHEEL_UP] = snap.presses[KEY_WHEEL_DOWN] = snap.presses[KEY_MOUSE_MOVE] = 0;
        int gx = 0, gy = 0;
        Plat_CursorPosition(&gx, &gy);
        for (WindowRecord* record : g_windows) {
            if (!record || record->handle == WND_NO_HANDLE) continue;
            const int i = record->index;
            int ox = 0, oy = 0;
            snap.handle[i] = record->handle;
            Plat_WindowGetClientOrigin(snap.handle[i], &ox, &oy);
            snap.clientX[i] = gx - ox;
            snap.clientY[i] = gy - oy;
        }
    }
    std::lock_guard<std::mutex> g(s_snapshotLock);
    if (snap.active >= 0)
        for (int vk = 0; vk < 256; ++vk) snap.presses[vk] |= s_snapshot.presses[vk];
    s_snapshot = snap;
}

void Input_SampleFrame()
{
    // Before the snapshot: a window closed since the last frame must not keep its cursor.
    Wnd_ApplyPendingChanges();
    PublishSnapshot();
    SampleMouse();
    SampleKeyboard();
    if (g_joystickEnabled) Input_PollJoysticks();
    IdleCursor();
    Cursor_ApplyPending();
    DeactivateMinimized();
    Vm_UpdatePause();
    Wnd_StartPendingDrag();
}

bool Input_AtRest()
{
    if (g_joystickEnabled && g_joystickPresent) return false;
    if (g_mouseMoved.load() || g_wheelDelta.load()) return false;
    {
        std::lock_guard<std::mutex> g(s_snapshotLock);
        for (int vk = 0; vk < 256; ++vk)
            if (s_snapshot.keys[vk] | s_snapshot.presses[vk]) return false;
    }
    for (int code = 0; code < INPUT_CODE_COUNT; ++code)
        if (g_keyDown[code] || g_keyState[code] != KEYSTATE_UP || g_keyCounter[code] > 0) return false;
    return true;
}

bool Input_CursorHideDue(uint32_t* due)
{
    const WindowRecord* main = g_windows[0];
    if (!main || !g_cursorHideIdle || !main->idleHidden || !g_cursorShown) return false;
    *due = main->idleTime + static_cast<uint32_t>(g_cursorIdleDelay);
    return true;
}

void Input_SkipFrames(uint64_t frames)
{
    // As Input_KeyStillUp would count them, frame by frame.
    const auto count = static_cast<int64_t>(frames);
    if (g_mouseEnabled)
        for (int code = 1; code <= 7; ++code) g_keyCounter[code] -= count;
    if (!g_keyboardEnabled) return;
    for (uint8_t code : g_keyboardCodes) g_keyCounter[code] -= count;
    g_keyCounter[KEY_ANY] -= count;
}

int Input_InitJoysticks()
{
    g_joystickCount = Plat_JoystickSlots();
    if (g_joystickCount <= 0) return 0;
    if (g_joystickCount > INPUT_JOYSTICK_COUNT) g_joystickCount = INPUT_JOYSTICK_COUNT;
    for (PlatJoyState& st : s_joyInfo) st = PlatJoyState{};
    return 1;
}

void Input_PollJoysticks()
{
    if (!g_joystickPresent) return;
    std::memset(s_joyReadOk, 0, sizeof s_joyReadOk);
    for (int j = 0; j < g_joystickCount; ++j) {
        // A failed read leaves the centred, released state: an unplugged stick reads as
        // nothing pressed, never as a direction held for ever.
        s_joyReadOk[j] = Plat_JoystickRead(j, &s_joyInfo[j]) == 0 ? 1 : 0;
        const PlatJoyState& st = s_joyInfo[j];
        const int base = KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE * j;
        g_keyDown[base + KEY_JOYSTICK_UP] = DownIf(st.y < 32767);
        g_keyDown[base + KEY_JOYSTICK_DOWN] = DownIf(st.y > 32767);
        g_keyDown[base + KEY_JOYSTICK_LEFT] = DownIf(st.x < 32767);
        g_keyDown[base + KEY_JOYSTICK_RIGHT] = DownIf(st.x > 32767);
        for (int b = 0; b < 32; ++b)
            g_keyDown[base + KEY_JOYSTICK_BUTTON + b] = DownIf(st.buttons & (1u << b));
        for (int c = 0; c < KEY_JOYSTICK_STRIDE; ++c) Step(base + c);
    }
}

void Input_SetKeyboardEnabled(uint8_t on)
{
    g_keyboardEnabled = on;
}

void Input_SetJoystickEnabled(uint8_t on)
{
    g_joystickEnabled = on;
}

void Input_SetMouseEnabled(uint8_t on)
{
    if (g_mouseEnabled == 1 && on == 0) {
        g_cursorRequest = 2;
        g_cursorShown = 0;
    } else if (g_mouseEnabled == 0 && on == 1) {
        g_cursorRequest = 1;
        g_cursorShown = 1;
    }
    g_mouseEnabled = on;
}

void Input_ResetTables()
{
    std::memset(g_keyDown, 0, sizeof g_keyDown);
    std::memset(g_keyState, 0, sizeof g_keyState);
    std::memset(g_keyCounter, 0, sizeof g_keyCounter);
    std::memset(g_keyPressCount, 0, sizeof g_keyPressCount);
    std::memset(s_joyReadOk, 0, sizeof s_joyReadOk);
    for (PlatJoyState& st : s_joyInfo) st = PlatJoyState{};
    g_activeWindow = -1;
    std::lock_guard<std::mutex> g(s_snapshotLock);
    s_snapshot = Snapshot{};
}

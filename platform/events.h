// What the desktop tells the engine: SDL events translated into plain window-message records
// for the shell's window procedure, the keyboard table in Windows virtual-key numbering that
// input sampling copies, and the cursor position.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum PlatEventKind {
    PLAT_EV_NONE = 0,
    PLAT_EV_CLOSE,           // the close box (or the window menu's Close) was used
    PLAT_EV_QUIT,            // the desktop asks the program to end (signal, session end)
    PLAT_EV_PAINT,           // the window was uncovered; its kept picture is already back
    PLAT_EV_MOVE,            // x, y: new top-left corner of the client area
    PLAT_EV_SIZE,            // x, y: new client width and height
    PLAT_EV_MINIMIZED,       // the window was minimised (reported after the fact); sys: see below
    PLAT_EV_MAXIMIZED,       // ... maximised
    PLAT_EV_RESTORED,        // ... given back its normal size
    PLAT_EV_FOCUS_GAINED,    // the window became the active one
    PLAT_EV_FOCUS_LOST,      // the window stopped being the active one
    PLAT_EV_APP_ACTIVATED,   // the program became active (before the window's focus gain)
    PLAT_EV_APP_DEACTIVATED, // no window of the program is active any more
    PLAT_EV_KEY_DOWN,        // code: virtual key; sys, repeat
    PLAT_EV_KEY_UP,          // code: virtual key; sys
    PLAT_EV_MOUSE_MOVE,      // x, y: cursor in client pixels
    PLAT_EV_BUTTON_DOWN,     // code: 1 left, 2 right, 4 middle, 5 and 6 side buttons; x, y
    PLAT_EV_BUTTON_UP,       // as BUTTON_DOWN
    PLAT_EV_WHEEL,           // code: delta, 120 a notch, positive away from the user; x, y
    PLAT_EV_DROP_FILES,      // files: the dropped names
    PLAT_EV_COMMAND,         // code: a command id (posted by the engine, for menus)
    PLAT_EV_CAPTION_DOUBLE_CLICK, // the frame around the client area was double-clicked; x, y: desktop point
    PLAT_EV_SYS_COMMAND,     // code: an item of the engine's window menu was chosen (its id)
    PLAT_EV_TRAY,            // slot 0; x: icon id; code: the mouse message (platform/desktop.h)
    // Records only the engine posts (Plat_PostEvent), for the window procedure's messages
    // that have no desktop counterpart here.
    PLAT_EV_CLOSE_REQUEST, // the engine closes the window without asking anyone (WM_CLOSE)
    PLAT_EV_MCI_NOTIFY,    // code: the notification (1 successful)
    PLAT_EV_MOVIE,         // a movie player's event waits to be collected
};

// One window message. The key codes are the generic ones a Windows window procedure gets
// (16, 17, 18 for either Shift, Ctrl, Alt); the keyboard table below also has the sides.
struct PlatEvent {
    int kind = PLAT_EV_NONE;
    int slot = -1; // the window 0..3; -1 for none (QUIT, keys with no focused window)
    int x = 0;
    int y = 0;
    int64_t code = 0;
    // Key: Windows would send it as a system key (Alt held, F10, Alt itself).
    // MINIMIZED, MAXIMIZED, RESTORED: 1 when the user did it through the desktop (Windows
    // would first send the system command), 0 when the engine asked for it.
    uint8_t sys = 0;
    uint8_t repeat = 0; // key: auto-repeat of a held key
    // Dropped names: code page 932, "\" between folders (the form the engine's paths use),
    // a folder's name ending in "\". A character that has no code page 932 form reads "?".
    std::vector<std::string> files;
};

// Main thread: the next record, pumping SDL and running handed-over calls first. 1 with a
// record, 0 when nothing waits (or when called off the main thread).
int Plat_NextEvent(PlatEvent* out);
// Any thread: queues a record for the main thread's pump (a menu's command, for example).
void Plat_PostEvent(const PlatEvent& event);
// Main thread, while the engine has nothing to do until the desktop speaks or `timeoutMs`
// passes (PLAT_WAIT_FOREVER: no limit): sleeps until an event or a posted record waits,
// another thread hands a call over, or the time is up; returns at once when something waits
// already. Under the fake clock a timed wait advances the clock instead. False, at once,
// where it cannot sleep so (off the main thread, drivers other than X11 and the headless
// ones, a flashing window, a tray icon): the caller then keeps its own pace.
inline constexpr uint32_t PLAT_WAIT_FOREVER = 0xFFFFFFFFu;
bool Plat_WaitForEvents(uint32_t timeoutMs);
// Main thread: true when the desktop has asked the program to end (PLAT_EV_QUIT waits, from
// a signal or the session's end), for waits that run before the message loop. Pumps SDL but
// takes no record out; false off the main thread or before the desktop connection.
bool Plat_QuitRequested();

// The keyboard as GetKeyboardState shows it: 256 bytes in virtual-key numbering, bit 7 set
// while down, kept from the key and button events pumped so far. 1, 2 and 4 are the left,
// right and middle mouse buttons; 16, 17 and 18 are down while either side is (160 to 165);
// 5, 6 and 7 stay 0, so the side buttons never read as the engine's wheel and move codes.
void Plat_KeyboardSnapshot(uint8_t out[256]);
// The keys and buttons pressed since the previous call (bit 7), also those let go again
// since: a click or a key tap quicker than a frame still shows as a press. Taking them
// starts the record afresh.
void Plat_KeyboardPresses(uint8_t out[256]);
// Marks every key and button up (SetKeyboardState with all zero) and forgets the presses.
void Plat_ResetKeyboard();

// The cursor on the desktop. Where the desktop does not tell (headless, Wayland) it is the
// last position seen over one of the windows. Any thread.
void Plat_CursorPosition(int* x, int* y);
// The cursor relative to the slot's client area (may be negative or beyond the size).
void Plat_CursorClientPosition(int slot, int* x, int* y);

// Puts the cursor at a point of the desktop (SetCursorPos). Any thread.
void Plat_CursorMoveTo(int x, int y);

// Shows or hides the mouse cursor over the engine's windows (ShowCursor). Any thread.
void Plat_CursorShow(bool on);
// 1 while the cursor is shown.
int Plat_CursorShown();

// The input codes the scripts read: 1024 codes (keyboard keys in Windows virtual-key
// numbering, mouse buttons, wheel, mouse movement, joystick directions and buttons), each
// with a down bit, a key state, a frame counter and a press count. Input sampling steps
// them once per frame; only the thread that runs the frame steps reads or writes them.
#pragma once
#include <cstdint>

inline constexpr int INPUT_CODE_COUNT = 1024;

inline constexpr int KEY_ANY = 0; // down while any keyboard code is down
inline constexpr int KEY_MOUSE_LEFT = 1;
inline constexpr int KEY_MOUSE_RIGHT = 2;
inline constexpr int KEY_MOUSE_MIDDLE = 4;
inline constexpr int KEY_WHEEL_UP = 5;   // down for one frame after a turn away from the user
inline constexpr int KEY_WHEEL_DOWN = 6; // ... towards the user
inline constexpr int KEY_MOUSE_MOVE = 7; // down for one frame after the mouse moved
// Joystick j (0..15): KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE × j + 0..3 are up, down,
// left and right; + 4 + b is button b (0..31).
inline constexpr int KEY_JOYSTICK_BASE = 384;
inline constexpr int KEY_JOYSTICK_STRIDE = 36;
inline constexpr int KEY_JOYSTICK_UP = 0;
inline constexpr int KEY_JOYSTICK_DOWN = 1;
inline constexpr int KEY_JOYSTICK_LEFT = 2;
inline constexpr int KEY_JOYSTICK_RIGHT = 3;
inline constexpr int KEY_JOYSTICK_BUTTON = 4;
inline constexpr int INPUT_JOYSTICK_COUNT = 16;
inline constexpr int KEYBOARD_CODE_COUNT = 117;

inline constexpr uint8_t KEYSTATE_UP = 0;
inline constexpr uint8_t KEYSTATE_HELD = 2;
inline constexpr uint8_t KEY_DOWN_BIT = 0x80;

extern uint8_t g_keyDown[INPUT_CODE_COUNT];  // bit 7: down in this frame
extern uint8_t g_keyState[INPUT_CODE_COUNT]; // KEYSTATE_UP or KEYSTATE_HELD
// Frames held (1 on the press frame, counting up) or released (-1 on the release frame,
// counting down while the code stays up).
extern int64_t g_keyCounter[INPUT_CODE_COUNT];
extern int64_t g_keyPressCount[INPUT_CODE_COUNT]; // presses since start

// The keyboard codes in the order they are stepped.
extern const uint8_t g_keyboardCodes[KEYBOARD_CODE_COUNT];

// Index of the first active window, -1 when none is.
extern int32_t g_activeWindow;

// Input sources, switched by the input devices command.
extern uint8_t g_keyboardEnabled; // 1 at start
extern uint8_t g_mouseEnabled;    // 1 at start
extern uint8_t g_joystickEnabled; // 0 at start
extern uint8_t g_joystickPresent; // joysticks can be read (Input_InitJoysticks)
extern int32_t g_joystickCount;   // at most 16

// The four key-state handlers, indexed by state + down bit: still up, pressed, released,
// still down.
using KeyStateHandler = void (*)(int code);
extern KeyStateHandler g_keyHandlers[4];

// Test seams: input pushed into SDL's own queue, so that it goes through the same
// translation as input from the desktop, and virtual joysticks on SDL's joystick API.
// Any thread; the records appear at the main thread's next Plat_NextEvent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Modifier state carried by an injected key (what SDL would report as held or locked).
inline constexpr unsigned PLAT_INJECT_SHIFT = 1;
inline constexpr unsigned PLAT_INJECT_CTRL = 2;
inline constexpr unsigned PLAT_INJECT_ALT = 4;
inline constexpr unsigned PLAT_INJECT_NUMLOCK = 8;

// A key by SDL's name for its position ("A", "Keypad 7", "F10", "Left Shift", "Return").
// 0, or -1 when SDL knows no such key.
int Plat_InjectKey(int slot, const char* keyName, bool down, unsigned mods = PLAT_INJECT_NUMLOCK);
// A key by SDL scancode, which is the USB HID usage number (keys SDL has no name for, such
// as the Japanese ones: 135 "ろ", 137 "¥"). 0, or -1 when out of range.
int Plat_InjectScancode(int slot, int scancode, bool down, unsigned mods = PLAT_INJECT_NUMLOCK);
void Plat_InjectMouseMove(int slot, int x, int y);
// `button` in the window procedure's numbering: 1 left, 2 right, 4 middle, 5 and 6 side.
void Plat_InjectMouseButton(int slot, int button, bool down, int x, int y);
// Notches away from the user are positive.
void Plat_InjectWheel(int slot, int notches);
// A drop of UTF-8 paths on the window, as a file manager's drag and drop delivers it.
void Plat_InjectDrop(int slot, const std::vector<std::string>& utf8Paths);
// A window event: PLAT_EV_CLOSE, PAINT, MOVE (x, y), SIZE (width, height), MINIMIZED,
// MAXIMIZED, RESTORED, FOCUS_GAINED or FOCUS_LOST. -1 for other kinds.
int Plat_InjectWindowEvent(int slot, int kind, int a = 0, int b = 0);
void Plat_InjectQuit();

// A virtual joystick with `axes` axes and `buttons` buttons is plugged in; it takes its slot
// at the next pump. 0 or -1.
int Plat_AttachVirtualJoystick(int axes, int buttons);
// Sets the virtual joystick in `slot`: SDL axis values -32768..32767 and a button mask. The
// reads see it after the next pump. 0, or -1 when the slot holds no virtual joystick.
int Plat_SetVirtualJoystick(int slot, int axisX, int axisY, uint32_t buttons);
// Unplugs the virtual joystick in `slot` (the slot empties at the next pump). 0 or -1.
int Plat_DetachVirtualJoystick(int slot);

// Input sampling: the main thread takes a snapshot of the keyboard and the cursor each loop
// turn, and each frame step runs every input code (include/input_codes.h) through the
// four-state key machine, hides the cursor after keyboard use and brings it back on mouse
// use, and starts a pending window drag.
#pragma once
#include <cstdint>

// Main thread, before each frame turn: the active window, the keyboard in virtual-key
// numbering (all up when no window is active) and the cursor over each window. The frame
// thread takes it over at its next Input_SampleFrame.
void Input_Snapshot();
// Frame thread, once per frame: the latest snapshot becomes the key bytes, the active
// window and the windows' cursor fields; then mouse, keyboard and joystick codes are
// stepped, the idle cursor handled, minimised windows lose their active flag, the script
// pause follows the main window, and a pending window drag starts.
void Input_SampleFrame();
// True when another Input_SampleFrame with no new input would change nothing but the
// counters of released codes: no key, button or wheel down, held or pressed, no move, no
// joystick being read (sticks are read, not told).
bool Input_AtRest();
// True while the cursor's idle hiding is still to come: it comes in the first frame whose
// time passes *due.
bool Input_CursorHideDue(uint32_t* due);
// What `frames` frame samples at rest do: every sampled code counts them as frames since
// its release.
void Input_SkipFrames(uint64_t frames);
// Reads every joystick slot and steps its 36 codes; a slot that cannot be read counts as
// centred with no button down. Called by Input_SampleFrame when joysticks are switched on.
void Input_PollJoysticks();
// 1 when joysticks can be read (the start-up keeps it in g_joystickPresent), with
// g_joystickCount set; 0 otherwise.
int Input_InitJoysticks();

// The key-state handlers and their table.
void Input_RegisterKeyHandlers();
void Input_KeyStillUp(int code);   // counter - 1
void Input_KeyPressed(int code);   // counter := 1, held, one more press
void Input_KeyReleased(int code);  // counter := -1, up
void Input_KeyStillDown(int code); // counter + 1

// The input devices command's switches. Switching the mouse off hides the cursor, switching
// it back on (to exactly 1) shows it.
void Input_SetKeyboardEnabled(uint8_t on);
void Input_SetJoystickEnabled(uint8_t on);
void Input_SetMouseEnabled(uint8_t on);

// Command 50: p0 keyboard input, p1 joystick input, p2 mouse input (each the low byte).
int Cmd_InputDevices();

// Every table back to its start (all codes up, counters 0) and no snapshot taken: for a
// fresh run in the same process.
void Input_ResetTables();

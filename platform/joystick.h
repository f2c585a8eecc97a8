// Joysticks as the Windows joystick reads present them: up to 16 numbered slots, each with
// an X and a Y position from 0 to 65535 (32767 centred) and a mask of 32 buttons. A device
// keeps its slot while it stays plugged in; a new one takes the lowest free slot.
#pragma once
#include <cstdint>

inline constexpr int PLAT_MAX_JOYSTICKS = 16;

struct PlatJoyState {
    uint32_t x = 32767;
    uint32_t y = 32767;
    uint32_t buttons = 0; // bit b: button b is down
};

// 16 when joysticks can be read, 0 when the joystick support did not start.
int Plat_JoystickSlots();
// Reads slot `index` (0..15) now. 0, or -1 when no device is plugged into that slot (the
// state is then the centred, released one).
int Plat_JoystickRead(int index, PlatJoyState* out);

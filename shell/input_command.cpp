// The input devices command: which input sources input sampling steps.
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "shell/input.h"
#include "vm/arg.h"

namespace {

constexpr int P_KEYBOARD = 0;
constexpr int P_JOYSTICK = 1;
constexpr int P_MOUSE = 2;

} // namespace

int Cmd_InputDevices()
{
    if (Arg_Bind(CMD_INPUT_DEVICES) != 0) return -1;
    // A slot of 0 skips the setter, so a parameter left out keeps its switch as it was.
    if (const int slot = g_paramSlot[P_KEYBOARD])
        Input_SetKeyboardEnabled(static_cast<uint8_t>(g_argValue[slot]));
    if (const int slot = g_paramSlot[P_JOYSTICK])
        Input_SetJoystickEnabled(static_cast<uint8_t>(g_argValue[slot]));
    // The cast keeps only the low byte: 256 arrives as 0 and switches the mouse off, 257 arrives
    // as 1.
    if (const int slot = g_paramSlot[P_MOUSE]) Input_SetMouseEnabled(static_cast<uint8_t>(g_argValue[slot]));
    return 0;
}

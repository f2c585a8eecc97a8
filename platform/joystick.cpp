// Joystick slots on SDL's joystick API. The event pump opens and closes devices as SDL
// reports them (main thread); reads may come from the engine thread, so both sides hold
// the slot lock and SDL's joystick lock.
#include "platform/joystick.h"

#include "platform/sdl_internal.h"

#include <algorithm>

namespace {

struct JoySlot {
    SDL_Joystick* device = nullptr;
    SDL_JoystickID instance = -1;
};

std::mutex s_joyLock;
JoySlot s_slots[PLAT_MAX_JOYSTICKS];

// SDL axes run -32768..32767 with 0 centred; the Windows reads run 0..65535 with 32767
// centred, so centred sticks read as no direction.
uint32_t AxisPosition(SDL_Joystick* device, int axis)
{
    if (axis >= SDL_JoystickNumAxes(device)) return 32767;
    return static_cast<uint32_t>(std::clamp(SDL_JoystickGetAxis(device, axis) + 32767, 0, 65535));
}

} // namespace

void PlatJoystickAdded(int deviceIndex)
{
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    std::lock_guard<std::mutex> g(s_joyLock);
    for (const JoySlot& s : s_slots)
        if (s.device && s.instance == instance) return;
    for (JoySlot& s : s_slots) {
        if (s.device) continue;
        s.device = SDL_JoystickOpen(deviceIndex);
        if (!s.device) {
            SDL_ClearError();
            return;
        }
        s.instance = SDL_JoystickInstanceID(s.device);
        return;
    }
    // All 16 slots taken: the device is not opened, as Windows offers no 17th.
}

void PlatJoystickRemoved(SDL_JoystickID instance)
{
    std::lock_guard<std::mutex> g(s_joyLock);
    for (JoySlot& s : s_slots) {
        if (!s.device || s.instance != instance) continue;
        SDL_JoystickClose(s.device);
        s = JoySlot{};
    }
}

void PlatJoystickCloseAll()
{
    std::lock_guard<std::mutex> g(s_joyLock);
    for (JoySlot& s : s_slots) {
        if (s.device) SDL_JoystickClose(s.device);
        s = JoySlot{};
    }
}

SDL_Joystick* PlatJoystickDevice(int slot)
{
    if (slot < 0 || slot >= PLAT_MAX_JOYSTICKS) return nullptr;
    std::lock_guard<std::mutex> g(s_joyLock);
    return s_slots[slot].device;
}

int Plat_JoystickSlots()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) ? PLAT_MAX_JOYSTICKS : 0;
}

int Plat_JoystickRead(int index, PlatJoyState* out)
{
    PlatJoyState state;
    int result = -1;
    if (index >= 0 && index < PLAT_MAX_JOYSTICKS) {
        std::lock_guard<std::mutex> g(s_joyLock);
        if (SDL_Joystick* d = s_slots[index].device) {
            SDL_LockJoysticks();
            state.x = AxisPosition(d, 0);
            state.y = AxisPosition(d, 1);
            int buttons = std::min(SDL_JoystickNumButtons(d), 32);
            for (int b = 0; b < buttons; ++b)
                if (SDL_JoystickGetButton(d, b)) state.buttons |= 1u << b;
            SDL_UnlockJoysticks();
            result = 0;
        }
    }
    if (out) *out = state;
    return result;
}

// Test seams that push SDL events and drive SDL's virtual joysticks. Window ids are read on
// the main thread, where windows come and go.
#include "platform/inject.h"

#include "platform/events.h"
#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <cstring>

namespace {

// The id of the slot's window, or 0 when the slot is out of range or empty. The result is written
// through a reference, so the call on the main thread has to finish before this returns.
uint32_t WindowId(int slot)
{
    uint32_t id = 0;
    Plat_RunOnMain([&] {
        if (slot >= 0 && slot < PLAT_WINDOW_SLOTS && g_platWindows[slot].window) id = g_platWindows[slot].id;
    });
    return id;
}

// Stamps and queues an event the caller has zeroed and filled in. SDL copies it, so it may live on
// the caller's stack. An event SDL does not take is dropped and its error cleared.
void Push(SDL_Event& e)
{
    e.common.timestamp = SDL_GetTicks();
    if (SDL_PushEvent(&e) < 0) SDL_ClearError();
    // Must follow the push: a main thread asleep in Plat_WaitForEvents does not notice SDL's queue
    // growing, and a wake sent first could be used up before the event is there.
    PlatWakeMain();
}

// Numbers outside the mapping, 3 among them, give 0, and the caller still sends the event with
// that button.
uint8_t SdlButton(int button)
{
    switch (button) {
    case 1: return SDL_BUTTON_LEFT;
    case 2: return SDL_BUTTON_RIGHT;
    case 4: return SDL_BUTTON_MIDDLE;
    case 5: return SDL_BUTTON_X1;
    case 6: return SDL_BUTTON_X2;
    default: return 0;
    }
}

// SDL's device index of an opened joystick, or -1.
int DeviceIndexOf(SDL_Joystick* d)
{
    // Matched by instance id, which stays with a device while it is plugged in; device indices
    // shift as others come and go, so the index is looked up afresh for each use.
    SDL_JoystickID instance = SDL_JoystickInstanceID(d);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

} // namespace

int Plat_InjectKey(int slot, const char* keyName, bool down, unsigned mods)
{
    SDL_Scancode sc = SDL_GetScancodeFromName(keyName);
    if (sc == SDL_SCANCODE_UNKNOWN) {
        SDL_ClearError();
        return -1;
    }
    return Plat_InjectScancode(slot, sc, down, mods);
}

int Plat_InjectScancode(int slot, int scancode, bool down, unsigned mods)
{
    // Checked before the cast, so that only values inside SDL's scancode range become an
    // SDL_Scancode.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return -1;
    auto sc = static_cast<SDL_Scancode>(scancode);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId(slot);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    // The symbol follows the current keyboard layout, while the scancode names the position.
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    // Held modifiers are reported as the left-hand keys: mods 9 (shift and Num Lock) gives
    // KMOD_LSHIFT | KMOD_NUM. They travel in this event only; SDL's own modifier state does not
    // change.
    uint16_t mod = 0;
    if (mods & PLAT_INJECT_SHIFT) mod |= KMOD_LSHIFT;
    if (mods & PLAT_INJECT_CTRL) mod |= KMOD_LCTRL;
    if (mods & PLAT_INJECT_ALT) mod |= KMOD_LALT;
    if (mods & PLAT_INJECT_NUMLOCK) mod |= KMOD_NUM;
    e.key.keysym.mod = mod;
    Push(e);
    return 0;
}

void Plat_InjectMouseMove(int slot, int x, int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId(slot);
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void Plat_InjectMouseButton(int slot, int button, bool down, int x, int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId(slot);
    e.button.button = SdlButton(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Each press counts as a single click, however quickly two follow each other.
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

void Plat_InjectWheel(int slot, int notches)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId(slot);
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

// Sends begin, one event per path, then complete; an empty list still sends the outer two. The
// window id is read once, so the whole drop names the same window even if windows change
// meanwhile.
void Plat_InjectDrop(int slot, const std::vector<std::string>& utf8Paths)
{
    uint32_t id = WindowId(slot);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = id;
    Push(e);
    for (const std::string& p : utf8Paths) {
        std::memset(&e, 0, sizeof e);
        e.type = SDL_DROPFILE;
        e.drop.windowID = id;
        e.drop.file = SDL_strdup(p.c_str()); // the pump frees it, as for SDL's own drops
        Push(e);
    }
    // Wiped again so that the last path's pointer, which now belongs to the queued event, is not
    // carried into this one.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    Push(e);
}

// Translates the engine's kind back into SDL's and queues it through PlatPushWindowEvent instead
// of Push. An unlisted kind returns before anything is queued.
int Plat_InjectWindowEvent(int slot, int kind, int a, int b)
{
    uint8_t sdlKind;
    switch (kind) {
    case PLAT_EV_CLOSE: sdlKind = SDL_WINDOWEVENT_CLOSE; break;
    case PLAT_EV_PAINT: sdlKind = SDL_WINDOWEVENT_EXPOSED; break;
    case PLAT_EV_MOVE: sdlKind = SDL_WINDOWEVENT_MOVED; break;
    case PLAT_EV_SIZE: sdlKind = SDL_WINDOWEVENT_SIZE_CHANGED; break;
    case PLAT_EV_MINIMIZED: sdlKind = SDL_WINDOWEVENT_MINIMIZED; break;
    case PLAT_EV_MAXIMIZED: sdlKind = SDL_WINDOWEVENT_MAXIMIZED; break;
    case PLAT_EV_RESTORED: sdlKind = SDL_WINDOWEVENT_RESTORED; break;
    case PLAT_EV_FOCUS_GAINED: sdlKind = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case PLAT_EV_FOCUS_LOST: sdlKind = SDL_WINDOWEVENT_FOCUS_LOST; break;
    default: return -1;
    }
    PlatPushWindowEvent(WindowId(slot), sdlKind, a, b);
    return 0;
}

void Plat_InjectQuit()
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    Push(e);
}

// SDL answers with a device index, which is reduced to 0 here: callers address the joystick by
// slot, and it has none until the next pump.
int Plat_AttachVirtualJoystick(int axes, int buttons)
{
    int result = -1;
    Plat_RunOnMain([&] {
        if (SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0) >= 0)
            result = 0;
        else
            SDL_ClearError();
    });
    return result;
}

int Plat_SetVirtualJoystick(int slot, int axisX, int axisY, uint32_t buttons)
{
    int result = -1;
    Plat_RunOnMain([&] {
        SDL_Joystick* d = PlatJoystickDevice(slot);
        // A joystick no longer listed gives index -1, which SDL does not count as virtual, so it
        // ends here with -1 as well.
        if (!d || !SDL_JoystickIsVirtual(DeviceIndexOf(d))) return;
        // Success is assumed from here; a setter that fails turns it to -1 but the remaining axes
        // and buttons are still set.
        result = 0;
        int axes = SDL_JoystickNumAxes(d);
        if (axes > 0 && SDL_JoystickSetVirtualAxis(d, 0, static_cast<Sint16>(axisX)) != 0) result = -1;
        if (axes > 1 && SDL_JoystickSetVirtualAxis(d, 1, static_cast<Sint16>(axisY)) != 0) result = -1;
        int count = SDL_JoystickNumButtons(d);
        // The mask has 32 bits, so buttons from 32 on are left as they are. Every lower one is set
        // or released: mask 5 holds buttons 0 and 2 and releases the rest.
        for (int b = 0; b < count && b < 32; ++b)
            if (SDL_JoystickSetVirtualButton(d, b, (buttons >> b) & 1) != 0) result = -1;
        SDL_ClearError();
    });
    return result;
}

int Plat_DetachVirtualJoystick(int slot)
{
    int result = -1;
    Plat_RunOnMain([&] {
        SDL_Joystick* d = PlatJoystickDevice(slot);
        // SDL detaches by device index, not by slot or handle. An empty slot gives -1 and skips
        // the detaching, leaving the result at -1.
        int index = d ? DeviceIndexOf(d) : -1;
        if (index >= 0 && SDL_JoystickIsVirtual(index))
            result = SDL_JoystickDetachVirtual(index) == 0 ? 0 : -1;
        SDL_ClearError();
    });
    return result;
}

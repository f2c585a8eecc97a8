// SDL events to window-message records. Runs on the main thread inside Plat_NextEvent; the
// records wait in one queue with those other threads post. Keys and buttons also update a
// GetKeyboardState-like table, so the snapshot shows what the pumped messages said, as the
// Windows key state follows the message queue.
#include "platform/events.h"

#include "platform/sdl_internal.h"
#include "platform/text_codec.h"
#include "platform/video.h"
#include "platform/window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

std::mutex s_queueLock;
std::deque<PlatEvent> s_queue;

std::mutex s_keyLock;
uint8_t s_keys[256];
uint8_t s_pressedSince[256]; // keys that went down since the last Plat_KeyboardPresses

// Main thread only.
int s_focusSlot = -1;
bool s_appActive = false;
bool s_dropping = false;
int s_dropSlot = -1;
std::vector<std::string> s_dropFiles;

// A window following the cursor (Plat_WindowBeginDrag): the client point kept under it.
int s_dragSlot = -1;
int s_dragX = 0;
int s_dragY = 0;

// Last cursor position seen over a window, on the desktop. Any thread reads it.
std::mutex s_cursorLock;
int s_cursorX = 0;
int s_cursorY = 0;

void Queue(PlatEvent&& ev)
{
    {
        std::lock_guard<std::mutex> g(s_queueLock);
        s_queue.push_back(std::move(ev));
    }
    PlatWakeMain();
}

PlatEvent Make(int kind, int slot, int x = 0, int y = 0, int64_t code = 0)
{
    PlatEvent ev;
    ev.kind = kind;
    ev.slot = slot;
    ev.x = x;
    ev.y = y;
    ev.code = code;
    return ev;
}

// Left and right Shift, Ctrl and Alt (160..165) reach a window procedure as 16, 17, 18.
int GenericKey(int vk)
{
    return vk >= 160 && vk <= 165 ? 16 + (vk - 160) / 2 : vk;
}

// Sets a key byte and keeps the generic Shift, Ctrl and Alt bytes the OR of their sides.
void SetKey(int vk, bool down)
{
    std::lock_guard<std::mutex> g(s_keyLock);
    s_keys[vk] = down ? 0x80 : 0;
    if (down) s_pressedSince[GenericKey(vk)] = s_pressedSince[vk] = 0x80;
    s_keys[16] = s_keys[160] | s_keys[161];
    s_keys[17] = s_keys[162] | s_keys[163];
    s_keys[18] = s_keys[164] | s_keys[165];
}

// SDL button numbers to the virtual-key numbers the window procedure reports.
int ButtonCode(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
    }
}

// The pointer at window point (x, y) as SDL gives it (a menu bar's rows included); the
// slot keeps it in client pixels.
void NoteCursor(int slot, int x, int y)
{
    PlatWindowState& st = g_platWindows[slot];
    int ox = 0, oy = 0;
    SDL_GetWindowPosition(st.window, &ox, &oy);
    std::lock_guard<std::mutex> g(s_cursorLock);
    st.mouseX = x;
    st.mouseY = y - st.barRows;
    s_cursorX = ox + x;
    s_cursorY = oy + y;
}

// The engine's form of a dropped path: "\" separators, a folder ends in "\", code page 932.
std::string DroppedName(const char* utf8)
{
    std::string path = utf8;
    struct stat info;
    bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    for (char& c : path)
        if (c == '/') c = '\\';
    if (folder && (path.empty() || path.back() != '\\')) path.push_back('\\');
    return Plat_Utf8ToCp932(path);
}

// True when SDL already holds a focus gain for one of our windows: focus moving between two
// of them must not read as the program losing the focus.
bool FocusGainPending()
{
    SDL_Event pending[64];
    int n = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
            PlatSlotFromWindowId(pending[i].window.windowID) >= 0)
            return true;
    return false;
}

// A minimise, maximise or restore: the user's doing unless the engine asked for it.
void QueueStateChange(int slot, uint8_t sdlEvent, int kind, unsigned expectBit)
{
    PlatNoteWindowState(slot, sdlEvent);
    g_platWindows[slot].iconic = kind == PLAT_EV_MINIMIZED;
    unsigned& expected = g_platWindows[slot].expectedState;
    unsigned& quiet = g_platWindows[slot].quietState;
    if (quiet & expectBit) {
        // The platform's own undoing of a change nobody was told of.
        quiet &= ~expectBit;
        expected &= ~expectBit;
        return;
    }
    PlatEvent ev = Make(kind, slot);
    ev.sys = (expected & expectBit) ? 0 : 1;
    expected &= ~expectBit;
    Queue(std::move(ev));
}

// Moves the dragged window so that the grabbed client point lies under the cursor at
// client point (x, y). SDL's own idea of the desktop cursor lags behind while the button is
// grabbed, so the point is taken from the event against the window's present place.
void FollowDrag(int slot, int x, int y)
{
    SDL_Window* w = g_platWindows[slot].window;
    int ox = 0, oy = 0;
    SDL_GetWindowPosition(w, &ox, &oy);
    SDL_SetWindowPosition(w, ox + x - s_dragX, oy + y - s_dragY);
}

void TranslateWindowEvent(const SDL_WindowEvent& we)
{
    int slot = PlatSlotFromWindowId(we.windowID);
    if (slot < 0) return;
    switch (we.event) {
    case SDL_WINDOWEVENT_CLOSE: Queue(Make(PLAT_EV_CLOSE, slot)); break;
    case SDL_WINDOWEVENT_EXPOSED:
        PlatSurfaceShow(slot);
        Queue(Make(PLAT_EV_PAINT, slot));
        break;
    // Below a menu bar the client area starts lower and is shorter than the window.
    case SDL_WINDOWEVENT_MOVED:
        Queue(Make(PLAT_EV_MOVE, slot, we.data1, we.data2 + g_platWindows[slot].barRows));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const int height = std::max(0, we.data2 - g_platWindows[slot].barRows);
        PlatSurfaceResize(slot, we.data1, height);
        Queue(Make(PLAT_EV_SIZE, slot, we.data1, height));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        QueueStateChange(slot, we.event, PLAT_EV_MINIMIZED, PLAT_EXPECT_MINIMIZE);
        break;
    case SDL_WINDOWEVENT_ENTER: PlatCursorRefresh(slot); break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
        // A double-click on the caption reaches the desktop connection before the window
        // manager acts on it: read it first, so that its action can be taken back.
        PlatDesktopPump();
        if (PlatUndoCaptionAction(slot, we.event)) break;
        PlatWindowState& st = g_platWindows[slot];
        if (!st.maximizeBox && !(st.expectedState & PLAT_EXPECT_MAXIMIZE)) {
            // A window without a maximise box is never maximised by the player: a desktop
            // that offered it anyway is undone before anyone hears of it.
            PlatNoteWindowState(slot, we.event);
            Plat_WindowRestore(slot);
            break;
        }
        QueueStateChange(slot, we.event, PLAT_EV_MAXIMIZED, PLAT_EXPECT_MAXIMIZE);
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
        PlatDesktopPump();
        if (PlatUndoCaptionAction(slot, we.event)) break;
        QueueStateChange(slot, we.event, PLAT_EV_RESTORED, PLAT_EXPECT_RESTORE);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!s_appActive) Queue(Make(PLAT_EV_APP_ACTIVATED, slot));
        s_appActive = true;
        s_focusSlot = slot;
        Queue(Make(PLAT_EV_FOCUS_GAINED, slot));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Queue(Make(PLAT_EV_FOCUS_LOST, slot));
        if (s_focusSlot == slot) s_focusSlot = -1;
        if (s_focusSlot < 0 && s_appActive && !FocusGainPending()) {
            s_appActive = false;
            Queue(Make(PLAT_EV_APP_DEACTIVATED, slot));
        }
        break;
    default: break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& ke)
{
    int vk = PlatVirtualKey(ke.keysym.scancode, ke.keysym.sym, ke.keysym.mod);
    if (vk == 0) return;
    bool down = ke.type == SDL_KEYDOWN;
    SetKey(vk, down);
    int generic = GenericKey(vk);
    bool altOnly = (ke.keysym.mod & KMOD_ALT) && !(ke.keysym.mod & KMOD_CTRL); // AltGr types text
    PlatEvent ev =
        Make(down ? PLAT_EV_KEY_DOWN : PLAT_EV_KEY_UP, PlatSlotFromWindowId(ke.windowID), 0, 0, generic);
    ev.sys = (generic == 121 || generic == 18 || altOnly) ? 1 : 0;
    ev.repeat = ke.repeat ? 1 : 0;
    const int slot = ev.slot;
    Queue(std::move(ev));
    // Then the window menu's key (Alt and Space) and the menu bar's keys (Alt or F10 alone,
    // Alt with a mnemonic), as a desktop window takes them after its window procedure saw
    // them.
    if (slot >= 0 && !PlatSystemMenuKey(slot, ke)) PlatMenuBarKey(slot, ke);
}

void TranslateButton(const SDL_MouseButtonEvent& be)
{
    int slot = PlatSlotFromWindowId(be.windowID);
    int code = ButtonCode(be.button);
    if (slot < 0 || code == 0) return;
    bool down = be.type == SDL_MOUSEBUTTONDOWN;
    NoteCursor(slot, be.x, be.y);
    // A press on the menu bar (or the full-screen strip over the picture) is the bar's, not
    // the client area's: a left press runs its menus. A release always reaches the engine,
    // so that no button stays down.
    if (down && PlatMenuBarPress(slot, be.x, be.y, code == 1)) return;
    if (code <= 4) SetKey(code, down);
    if (code == 1 && !down) s_dragSlot = -1;
    Queue(Make(down ? PLAT_EV_BUTTON_DOWN : PLAT_EV_BUTTON_UP, slot, be.x, be.y - g_platWindows[slot].barRows, code));
}

void TranslateDrop(const SDL_DropEvent& de)
{
    switch (de.type) {
    case SDL_DROPBEGIN:
        s_dropping = true;
        s_dropSlot = PlatSlotFromWindowId(de.windowID);
        s_dropFiles.clear();
        break;
    case SDL_DROPFILE:
        if (!s_dropping) {
            s_dropping = true;
            s_dropSlot = PlatSlotFromWindowId(de.windowID);
            s_dropFiles.clear();
        }
        if (de.file) s_dropFiles.push_back(DroppedName(de.file));
        break;
    case SDL_DROPCOMPLETE:
        if (s_dropping && s_dropSlot >= 0 && !s_dropFiles.empty()) {
            PlatEvent ev = Make(PLAT_EV_DROP_FILES, s_dropSlot);
            ev.files.swap(s_dropFiles);
            Queue(std::move(ev));
        }
        s_dropping = false;
        s_dropFiles.clear();
        break;
    default: break;
    }
    if (de.file) SDL_free(de.file);
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: Queue(Make(PLAT_EV_QUIT, -1)); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_MOUSEMOTION: {
        int slot = PlatSlotFromWindowId(e.motion.windowID);
        if (slot < 0) break;
        if (slot == s_dragSlot) FollowDrag(slot, e.motion.x, e.motion.y - g_platWindows[slot].barRows);
        NoteCursor(slot, e.motion.x, e.motion.y);
        Queue(Make(PLAT_EV_MOUSE_MOVE, slot, e.motion.x, e.motion.y - g_platWindows[slot].barRows));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_MOUSEWHEEL: {
        int slot = PlatSlotFromWindowId(e.wheel.windowID);
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (slot < 0 || notches == 0) break;
        PlatWindowState& st = g_platWindows[slot];
        Queue(Make(PLAT_EV_WHEEL, slot, st.mouseX, st.mouseY, static_cast<int64_t>(notches) * 120));
        break;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: TranslateDrop(e.drop); break;
    case SDL_JOYDEVICEADDED: PlatJoystickAdded(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: PlatJoystickRemoved(e.jdevice.which); break;
    default: break;
    }
}

bool PopQueued(PlatEvent* out)
{
    std::lock_guard<std::mutex> g(s_queueLock);
    if (s_queue.empty()) return false;
    *out = std::move(s_queue.front());
    s_queue.pop_front();
    return true;
}

} // namespace

void PlatTranslateEvent(const SDL_Event& e)
{
    Translate(e);
}

void PlatQueueEvent(PlatEvent&& ev)
{
    Queue(std::move(ev));
}

bool PlatEventsQueued()
{
    std::lock_guard<std::mutex> g(s_queueLock);
    return !s_queue.empty();
}

void PlatPushWindowEvent(uint32_t windowId, uint8_t sdlWindowEvent, int data1, int data2)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.timestamp = SDL_GetTicks();
    e.window.windowID = windowId;
    e.window.event = sdlWindowEvent;
    e.window.data1 = data1;
    e.window.data2 = data2;
    if (SDL_PushEvent(&e) < 0) SDL_ClearError();
    PlatWakeMain();
}

void PlatEventsReset()
{
    {
        std::lock_guard<std::mutex> g(s_queueLock);
        s_queue.clear();
    }
    Plat_ResetKeyboard();
    s_focusSlot = -1;
    s_appActive = false;
    s_dropping = false;
    s_dropSlot = -1;
    s_dropFiles.clear();
    s_dragSlot = -1;
}

void PlatEventsForgetSlot(int slot)
{
    {
        std::lock_guard<std::mutex> g(s_queueLock);
        std::erase_if(s_queue, [slot](const PlatEvent& ev) { return ev.slot == slot; });
    }
    if (s_focusSlot == slot) s_focusSlot = -1;
    if (s_dragSlot == slot) s_dragSlot = -1;
    if (s_dropSlot == slot) {
        s_dropping = false;
        s_dropSlot = -1;
        s_dropFiles.clear();
    }
}

void PlatDragBegin(int slot, int x, int y)
{
    bool held;
    {
        std::lock_guard<std::mutex> g(s_keyLock);
        held = s_keys[1] != 0;
    }
    if (!held) return;
    s_dragSlot = slot;
    s_dragX = x;
    s_dragY = y;
}

int Plat_NextEvent(PlatEvent* out)
{
    if (!out || !Plat_IsMainThread()) return 0;
    Plat_ServiceMainCalls();
    PlatDesktopPump();
    PlatWindowTimers();
    // Devices come and go, and the sticks and buttons are read, here (see Plat_VideoStart).
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
    SDL_Event e;
    for (;;) {
        if (PopQueued(out)) return 1;
        if (!SDL_PollEvent(&e)) return 0;
        Translate(e);
    }
}

bool PlatWaitEvent(SDL_Event* ev)
{
    if (SDL_WaitEvent(ev)) return true;
    SDL_Delay(10);
    return false;
}

bool Plat_QuitRequested()
{
    if (!Plat_IsMainThread()) return false;
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    std::lock_guard<std::mutex> g(s_queueLock);
    return std::any_of(s_queue.begin(), s_queue.end(), [](const PlatEvent& ev) { return ev.kind == PLAT_EV_QUIT; });
}

void Plat_PostEvent(const PlatEvent& event)
{
    PlatEvent copy = event;
    Queue(std::move(copy));
}

void Plat_KeyboardSnapshot(uint8_t out[256])
{
    std::lock_guard<std::mutex> g(s_keyLock);
    std::memcpy(out, s_keys, sizeof s_keys);
}

void Plat_ResetKeyboard()
{
    std::lock_guard<std::mutex> g(s_keyLock);
    std::memset(s_keys, 0, sizeof s_keys);
    std::memset(s_pressedSince, 0, sizeof s_pressedSince);
}

void Plat_KeyboardPresses(uint8_t out[256])
{
    std::lock_guard<std::mutex> g(s_keyLock);
    std::memcpy(out, s_pressedSince, sizeof s_pressedSince);
    std::memset(s_pressedSince, 0, sizeof s_pressedSince);
}

void Plat_CursorPosition(int* x, int* y)
{
    int cx = 0, cy = 0;
    bool asked = false;
    bool held;
    {
        std::lock_guard<std::mutex> g(s_keyLock);
        held = (s_keys[1] | s_keys[2] | s_keys[4]) != 0;
    }
    // Only X11 answers for the whole desktop; elsewhere the last position we saw stands.
    // While a button is held the window has the pointer to itself and sees every move, and
    // SDL's answer for the desktop lags behind, so the moves seen are the better answer.
    Plat_RunOnMain([&] {
        if (!held && Plat_VideoRunning() && std::strcmp(Plat_VideoDriverName(), "x11") == 0) {
            // Over one of our windows its own pointer events are the surer answer: SDL keeps
            // the desktop position from raw input events, which a pointer moved by another
            // program (a warp, a test's xdotool) does not raise.
            if (SDL_Window* focus = SDL_GetMouseFocus()) {
                int wx = 0, wy = 0;
                SDL_GetMouseState(&cx, &cy);
                SDL_GetWindowPosition(focus, &wx, &wy);
                cx += wx;
                cy += wy;
            } else {
                SDL_GetGlobalMouseState(&cx, &cy);
            }
            asked = true;
        }
    });
    if (!asked) {
        std::lock_guard<std::mutex> g(s_cursorLock);
        cx = s_cursorX;
        cy = s_cursorY;
    }
    if (x) *x = cx;
    if (y) *y = cy;
}

void Plat_CursorClientPosition(int slot, int* x, int* y)
{
    int gx = 0, gy = 0, ox = 0, oy = 0;
    Plat_CursorPosition(&gx, &gy);
    Plat_WindowGetClientOrigin(slot, &ox, &oy);
    if (x) *x = gx - ox;
    if (y) *y = gy - oy;
}

void Plat_CursorMoveTo(int x, int y)
{
    Plat_RunOnMain([&] {
        if (Plat_VideoRunning() && !Plat_IsHeadless() && SDL_WarpMouseGlobal(x, y) != 0) SDL_ClearError();
    });
    // Where the desktop keeps no cursor of its own, the one the engine follows moves.
    std::lock_guard<std::mutex> g(s_cursorLock);
    s_cursorX = x;
    s_cursorY = y;
}

void Plat_CursorShow(bool on)
{
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning()) return;
        SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
        // Shown again, SDL's cursor is back on every window.
        if (on)
            for (int slot = 0; slot < PLAT_WINDOW_SLOTS; ++slot) PlatCursorRefresh(slot);
    });
}

int Plat_CursorShown()
{
    int shown = 1;
    Plat_RunOnMain([&] {
        if (Plat_VideoRunning()) shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0;
    });
    return shown;
}

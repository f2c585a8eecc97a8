// The four engine windows on SDL. SDL places and sizes windows by their client area; the
// engine thinks in frame corners as Windows does, so positions are converted with the frame
// insets the window manager reports (0 until it has framed the window).
#include "platform/window.h"

#include "platform/sdl_internal.h"
#include "platform/text_codec.h"
#include "platform/video.h"

#include <algorithm>

PlatWindowState g_platWindows[PLAT_WINDOW_SLOTS];

namespace {

// The slot's SDL window, or null. Main thread only.
SDL_Window* WindowOf(int slot)
{
    if (slot < 0 || slot >= PLAT_WINDOW_SLOTS) return nullptr;
    return g_platWindows[slot].window;
}

// Runs `f` on the main thread with the slot's window when there is one.
template <class F> void WithWindow(int slot, F f)
{
    Plat_RunOnMain([&] {
        if (SDL_Window* w = WindowOf(slot)) f(w);
    });
}

PlatInsets Insets(SDL_Window* w)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) {
        SDL_ClearError();
        return {};
    }
    return {left, top, right, bottom};
}

// The rows a menu bar takes at the top of the slot's window, above the client area.
int BarRows(int slot)
{
    return g_platWindows[slot].barRows;
}

// Headless drivers neither keep window state nor report changes; the platform does both.
bool Headless()
{
    return Plat_IsHeadless() != 0;
}

void SetHeadlessBit(int slot, unsigned bit, bool on)
{
    unsigned& st = g_platWindows[slot].headlessState;
    st = on ? (st | bit) : (st & ~bit);
}

// Minimised and maximised bits as the desktop (or, headless, the platform) keeps them.
// Main thread, with the slot's window.
unsigned CurrentState(int slot)
{
    const PlatWindowState& st = g_platWindows[slot];
    if (Headless()) return st.headlessState & (PLAT_WINDOW_MINIMIZED | PLAT_WINDOW_MAXIMIZED);
    Uint32 f = SDL_GetWindowFlags(st.window);
    const bool minimized = (f & SDL_WINDOW_MINIMIZED) || ((f & SDL_WINDOW_HIDDEN) && st.iconic);
    return (minimized ? PLAT_WINDOW_MINIMIZED : 0) | ((f & SDL_WINDOW_MAXIMIZED) ? PLAT_WINDOW_MAXIMIZED : 0);
}

// The window manager's view of the window's functions follows the maximise box, the sizing
// frame and the frame itself; SDL rewrites the hints with every frame change, so they are
// written again after each. Nothing while the box is on: SDL's own hints say all there is.
void ApplyFunctions(int slot)
{
    PlatWindowState& st = g_platWindows[slot];
    if (st.maximizeBox || !st.window || Headless()) return;
    const Uint32 f = SDL_GetWindowFlags(st.window);
    PlatX11SetFunctions(st.window, false, (f & SDL_WINDOW_RESIZABLE) != 0, (f & SDL_WINDOW_BORDERLESS) == 0);
}

int DisplayRect(int slot, PlatRect* out, bool workArea)
{
    int result = -1;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning()) return;
        SDL_Window* w = WindowOf(slot);
        int display = w ? SDL_GetWindowDisplayIndex(w) : 0;
        if (display < 0) display = 0;
        SDL_Rect r;
        if ((workArea ? SDL_GetDisplayUsableBounds(display, &r) : SDL_GetDisplayBounds(display, &r)) != 0)
            return;
        *out = {r.x, r.y, r.w, r.h};
        result = 0;
    });
    return result;
}

} // namespace

int PlatSlotFromWindowId(uint32_t id)
{
    if (id == 0) return -1;
    for (int i = 0; i < PLAT_WINDOW_SLOTS; ++i)
        if (g_platWindows[i].window && g_platWindows[i].id == id) return i;
    return -1;
}

void PlatWindowsDestroyAll()
{
    for (int i = 0; i < PLAT_WINDOW_SLOTS; ++i) Plat_WindowDestroy(i);
}

int Plat_WindowCreate(int slot, const PlatWindowSpec& spec)
{
    if (slot < 0 || slot >= PLAT_WINDOW_SLOTS || spec.clientWidth <= 0 || spec.clientHeight <= 0) return -1;
    int result = -1;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || g_platWindows[slot].window) return;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (!spec.bordered) flags |= SDL_WINDOW_BORDERLESS;
        if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (spec.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (spec.toolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
        std::string title = Plat_Cp932ToUtf8(spec.title ? spec.title : "");
        // Not yet framed: the frame corner and the client corner coincide for now.
        SDL_Window* w =
            SDL_CreateWindow(title.c_str(), spec.x, spec.y, spec.clientWidth, spec.clientHeight, flags);
        if (!w) {
            SDL_ClearError();
            return;
        }
        if (!Headless()) PlatX11SetTitle(w, title.c_str());
        PlatWindowState& st = g_platWindows[slot];
        st.window = w;
        st.id = SDL_GetWindowID(w);
        st.mouseX = st.mouseY = 0;
        st.headlessState = (spec.bordered ? PLAT_WINDOW_BORDERED : 0) |
                           (spec.resizable ? PLAT_WINDOW_RESIZABLE : 0) |
                           (spec.topmost ? PLAT_WINDOW_TOPMOST : 0);
        st.normalWidth = spec.clientWidth;
        st.normalHeight = spec.clientHeight;
        st.maximizeBox = true;
        st.iconic = false;
        st.shape.clear();
        st.shaped = false;
        st.keepCaptionClicks = false;
        st.captionHoldUntil = 0;
        st.quietState = 0;
        st.flashToggles = 0;
        st.flashOn = false;
        PlatMenuBarForget(slot);
        PlatSurfaceResize(slot, spec.clientWidth, spec.clientHeight);
        // Before the window is first shown: a renderer may have to make the window anew.
        if (!Headless()) {
            PlatSurfaceAttachRenderer(slot);
            if (PlatBypassCompositorWanted()) PlatX11SetBypassCompositor(st.window, true);
            PlatCursorRefresh(slot);
        }
        result = 0;
    });
    return result;
}

void Plat_WindowDestroy(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatSurfaceRelease(slot);
        PlatMenuBarForget(slot);
        PlatSurfaceDetachRenderer(slot);
        g_platWindows[slot].window = nullptr;
        g_platWindows[slot].id = 0;
        g_platWindows[slot].expectedState = 0;
        SDL_DestroyWindow(w);
        PlatEventsForgetSlot(slot);
    });
}

int Plat_WindowExists(int slot)
{
    int exists = 0;
    WithWindow(slot, [&](SDL_Window*) { exists = 1; });
    return exists;
}

void Plat_WindowShow(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatWindowState& st = g_platWindows[slot];
        const bool hiddenIconic = st.iconic && (SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
        SDL_ShowWindow(w);
        PlatSurfaceShow(slot);
        if (hiddenIconic) {
            // A window hidden while minimised comes back as it was before it was minimised
            // (shown minimised, nothing would tell SDL the window is there).
            st.iconic = false;
            st.expectedState |= PLAT_EXPECT_RESTORE;
            PlatPushWindowEvent(st.id, SDL_WINDOWEVENT_RESTORED, 0, 0);
        }
    });
}

void Plat_WindowHide(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        const bool minimized = (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
        SDL_HideWindow(w);
        if (minimized && !Headless()) PlatX11Withdraw(w);
    });
}

void Plat_WindowMinimizeAndHide(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatWindowState& st = g_platWindows[slot];
        const bool minimized = (CurrentState(slot) & PLAT_WINDOW_MINIMIZED) != 0;
        st.iconic = true;
        SDL_HideWindow(w);
        if (!Headless()) PlatX11Withdraw(w);
        // Minimised for the engine (IsIconic), with no trip through the desktop's minimising,
        // which would race the withdrawal.
        if (!minimized) {
            st.expectedState |= PLAT_EXPECT_MINIMIZE;
            PlatPushWindowEvent(st.id, SDL_WINDOWEVENT_MINIMIZED, 0, 0);
        }
    });
}

void PlatNoteWindowState(int slot, uint8_t sdlWindowEvent)
{
    if (!Headless() || !WindowOf(slot)) return;
    PlatWindowState& st = g_platWindows[slot];
    switch (sdlWindowEvent) {
    case SDL_WINDOWEVENT_MINIMIZED: SetHeadlessBit(slot, PLAT_WINDOW_MINIMIZED, true); break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
        SetHeadlessBit(slot, PLAT_WINDOW_MINIMIZED, false);
        if (st.headlessState & PLAT_WINDOW_MAXIMIZED) break;
        SetHeadlessBit(slot, PLAT_WINDOW_MAXIMIZED, true);
        SDL_GetWindowSize(st.window, &st.normalWidth, &st.normalHeight);
        // A maximised window fills the work area, as the desktop would make it.
        SDL_Rect work;
        if (SDL_GetDisplayUsableBounds(0, &work) == 0) {
            SDL_SetWindowPosition(st.window, work.x, work.y);
            SDL_SetWindowSize(st.window, work.w, work.h);
            PlatSurfaceFollowWindow(slot);
        }
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
        if (st.headlessState & PLAT_WINDOW_MINIMIZED) {
            SetHeadlessBit(slot, PLAT_WINDOW_MINIMIZED, false);
        } else if (st.headlessState & PLAT_WINDOW_MAXIMIZED) {
            SetHeadlessBit(slot, PLAT_WINDOW_MAXIMIZED, false);
            SDL_SetWindowSize(st.window, st.normalWidth, st.normalHeight);
            PlatSurfaceFollowWindow(slot);
        }
        break;
    default: break;
    }
}

namespace {

// Asks the desktop for a state change the engine wants, so that exactly one record of it
// follows (marked as the engine's). Headless the platform plays the desktop. SDL sometimes
// takes the new state into its flags at once and then reports nothing (a maximise or restore
// on X11): the record is made here then.
template <class Call> void RequestState(int slot, SDL_Window* w, unsigned expectBit, uint8_t sdlEvent, Call call)
{
    PlatWindowState& st = g_platWindows[slot];
    st.expectedState |= expectBit;
    if (Headless()) {
        PlatPushWindowEvent(st.id, sdlEvent, 0, 0);
        return;
    }
    const unsigned before = CurrentState(slot);
    call(w);
    if (CurrentState(slot) != before) PlatPushWindowEvent(st.id, sdlEvent, 0, 0);
}

} // namespace

void Plat_WindowMinimize(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if (CurrentState(slot) & PLAT_WINDOW_MINIMIZED) return;
        g_platWindows[slot].iconic = true;
        RequestState(slot, w, PLAT_EXPECT_MINIMIZE, SDL_WINDOWEVENT_MINIMIZED, SDL_MinimizeWindow);
    });
}

void Plat_WindowMaximize(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if ((CurrentState(slot) & (PLAT_WINDOW_MAXIMIZED | PLAT_WINDOW_MINIMIZED)) == PLAT_WINDOW_MAXIMIZED)
            return;
        RequestState(slot, w, PLAT_EXPECT_MAXIMIZE, SDL_WINDOWEVENT_MAXIMIZED, SDL_MaximizeWindow);
    });
}

void Plat_WindowRestore(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if (!(CurrentState(slot) & (PLAT_WINDOW_MAXIMIZED | PLAT_WINDOW_MINIMIZED))) return;
        g_platWindows[slot].iconic = false;
        RequestState(slot, w, PLAT_EXPECT_RESTORE, SDL_WINDOWEVENT_RESTORED, SDL_RestoreWindow);
    });
}

void Plat_WindowRaise(int slot)
{
    WithWindow(slot, [](SDL_Window* w) { SDL_RaiseWindow(w); });
}

void Plat_WindowBeginDrag(int slot, int x, int y)
{
    WithWindow(slot, [&](SDL_Window*) { PlatDragBegin(slot, x, y); });
}

void Plat_WindowSetTitle(int slot, const char* cp932)
{
    std::string title = Plat_Cp932ToUtf8(cp932 ? cp932 : "");
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowTitle(w, title.c_str());
        if (!Headless()) PlatX11SetTitle(w, title.c_str());
    });
}

std::string Plat_WindowTitleUtf8(int slot)
{
    std::string title;
    WithWindow(slot, [&](SDL_Window* w) { title = SDL_GetWindowTitle(w); });
    return title;
}

void Plat_WindowSetPosition(int slot, int x, int y)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatInsets in = Insets(w);
        SDL_SetWindowPosition(w, x + in.left, y + in.top);
    });
}

void Plat_WindowGetPosition(int slot, int* x, int* y)
{
    int cx = 0, cy = 0;
    WithWindow(slot, [&](SDL_Window* w) {
        PlatInsets in = Insets(w);
        SDL_GetWindowPosition(w, &cx, &cy);
        cx -= in.left;
        cy -= in.top;
    });
    if (x) *x = cx;
    if (y) *y = cy;
}

void Plat_WindowGetClientOrigin(int slot, int* x, int* y)
{
    int cx = 0, cy = 0;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_GetWindowPosition(w, &cx, &cy);
        cy += BarRows(slot);
    });
    if (x) *x = cx;
    if (y) *y = cy;
}

void Plat_WindowSetClientSize(int slot, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowSize(w, width, height + BarRows(slot));
        // The window manager may refuse or adjust; the surface follows what the window got.
        PlatSurfaceFollowWindow(slot);
    });
}

void Plat_WindowGetClientSize(int slot, int* width, int* height)
{
    int w = 0, h = 0;
    WithWindow(slot, [&](SDL_Window* win) {
        SDL_GetWindowSize(win, &w, &h);
        h = std::max(0, h - BarRows(slot));
    });
    if (width) *width = w;
    if (height) *height = h;
}

PlatInsets Plat_WindowFrameInsets(int slot)
{
    PlatInsets in;
    WithWindow(slot, [&](SDL_Window* w) {
        // The menu bar lies between the frame and the client area, as part of the frame.
        in = Insets(w);
        in.top += BarRows(slot);
    });
    return in;
}

void Plat_WindowSetMinMaxClient(int slot, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    // SDL wants positive limits; "unlimited" is a size no display reaches.
    constexpr int UNLIMITED = 16384;
    WithWindow(slot, [&](SDL_Window* w) {
        // Limits as they are already are left alone: on X11, SDL also moves and resizes the
        // window to its own idea of it whenever they are set.
        const int rows = BarRows(slot);
        const int newMinW = minWidth > 0 ? minWidth : 1, newMinH = (minHeight > 0 ? minHeight : 1) + rows;
        const int newMaxW = maxWidth > 0 ? maxWidth : UNLIMITED, newMaxH = maxHeight > 0 ? maxHeight + rows : UNLIMITED;
        int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
        SDL_GetWindowMinimumSize(w, &w0, &h0);
        SDL_GetWindowMaximumSize(w, &w1, &h1);
        if (w0 != newMinW || h0 != newMinH) SDL_SetWindowMinimumSize(w, newMinW, newMinH);
        if (w1 != newMaxW || h1 != newMaxH) SDL_SetWindowMaximumSize(w, newMaxW, newMaxH);
        SDL_ClearError();
    });
}

void Plat_WindowSetResizable(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowResizable(w, on ? SDL_TRUE : SDL_FALSE);
        SetHeadlessBit(slot, PLAT_WINDOW_RESIZABLE, on);
        ApplyFunctions(slot);
    });
}

void Plat_WindowSetBordered(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowBordered(w, on ? SDL_TRUE : SDL_FALSE);
        SetHeadlessBit(slot, PLAT_WINDOW_BORDERED, on);
        ApplyFunctions(slot);
    });
}

void Plat_WindowSetMaximizeBox(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatWindowState& st = g_platWindows[slot];
        if (st.maximizeBox == on) return;
        st.maximizeBox = on;
        if (Headless()) return;
        const Uint32 f = SDL_GetWindowFlags(w);
        PlatX11SetFunctions(w, on, (f & SDL_WINDOW_RESIZABLE) != 0, (f & SDL_WINDOW_BORDERLESS) == 0);
    });
}

void Plat_WindowSetTopmost(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowAlwaysOnTop(w, on ? SDL_TRUE : SDL_FALSE);
        SetHeadlessBit(slot, PLAT_WINDOW_TOPMOST, on);
    });
}

unsigned Plat_WindowFlags(int slot)
{
    unsigned out = 0;
    WithWindow(slot, [&](SDL_Window* w) {
        Uint32 f = SDL_GetWindowFlags(w);
        if (f & SDL_WINDOW_SHOWN) out |= PLAT_WINDOW_SHOWN;
        if (f & SDL_WINDOW_INPUT_FOCUS) out |= PLAT_WINDOW_FOCUSED;
        if (f & SDL_WINDOW_FULLSCREEN) out |= PLAT_WINDOW_FULLSCREEN;
        if (Headless()) {
            out |= g_platWindows[slot].headlessState;
            return;
        }
        out |= CurrentState(slot);
        if (f & SDL_WINDOW_RESIZABLE) out |= PLAT_WINDOW_RESIZABLE;
        if (!(f & SDL_WINDOW_BORDERLESS)) out |= PLAT_WINDOW_BORDERED;
        if (f & SDL_WINDOW_ALWAYS_ON_TOP) out |= PLAT_WINDOW_TOPMOST;
    });
    return out;
}

int Plat_DisplayBounds(int slot, PlatRect* out)
{
    return DisplayRect(slot, out, false);
}

int Plat_DisplayWorkArea(int slot, PlatRect* out)
{
    return DisplayRect(slot, out, true);
}

int Plat_DisplayCount()
{
    int count = 0;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning()) return;
        count = SDL_GetNumVideoDisplays();
        if (count < 0) {
            SDL_ClearError();
            count = 0;
        }
    });
    return count;
}

int Plat_WindowDisplay(int slot)
{
    int display = -1;
    WithWindow(slot, [&](SDL_Window* w) {
        display = SDL_GetWindowDisplayIndex(w);
        if (display < 0) SDL_ClearError();
    });
    return display;
}

int Plat_DisplayInfo(int index, PlatRect* bounds, PlatRect* work)
{
    int result = -1;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || index < 0 || index >= SDL_GetNumVideoDisplays()) return;
        SDL_Rect b, u;
        if (SDL_GetDisplayBounds(index, &b) != 0 || SDL_GetDisplayUsableBounds(index, &u) != 0) {
            SDL_ClearError();
            return;
        }
        if (bounds) *bounds = {b.x, b.y, b.w, b.h};
        if (work) *work = {u.x, u.y, u.w, u.h};
        result = 0;
    });
    return result;
}

namespace {

// The listed mode of the window's display with that width, height and depth.
bool FindMode(SDL_Window* w, int width, int height, int bits, SDL_DisplayMode* out)
{
    const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        const PlatScreenMode mode = PlatModeOf(m);
        if (mode.width == width && mode.height == height && mode.bits == bits) {
            *out = m;
            return true;
        }
    }
    SDL_ClearError();
    return false;
}

// Headless drivers leave a full-screen window as it was: the platform plays the desktop,
// as it does for maximising, and puts the window over the display (or the mode's size) and
// back.
void HeadlessFullScreen(int slot, SDL_Window* w, bool on, int width, int height)
{
    PlatWindowState& st = g_platWindows[slot];
    const bool was = (st.headlessState & PLAT_WINDOW_FULLSCREEN) != 0;
    if (on && !was) {
        SDL_GetWindowPosition(w, &st.windowedX, &st.windowedY);
        SDL_GetWindowSize(w, &st.windowedWidth, &st.windowedHeight);
    }
    SetHeadlessBit(slot, PLAT_WINDOW_FULLSCREEN, on);
    if (on) {
        SDL_Rect b{0, 0, width, height};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
        if (SDL_GetDisplayBounds(display, &b) != 0) SDL_ClearError();
        SDL_SetWindowPosition(w, b.x, b.y);
        SDL_SetWindowSize(w, width > 0 ? width : b.w, height > 0 ? height : b.h);
    } else if (was) {
        SDL_SetWindowPosition(w, st.windowedX, st.windowedY);
        SDL_SetWindowSize(w, st.windowedWidth, st.windowedHeight);
    }
}

} // namespace

int Plat_WindowSetFullScreen(int slot, int kind, int width, int height, int bits)
{
    int result = -1;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_DisplayMode mode{};
        // The mode must be one the display lists: SDL would otherwise take the closest.
        if (kind == PLAT_FULLSCREEN_MODE && !FindMode(w, width, height, bits, &mode)) return;
        if (Headless()) {
            HeadlessFullScreen(slot, w, kind != PLAT_FULLSCREEN_OFF, kind == PLAT_FULLSCREEN_MODE ? width : 0,
                               kind == PLAT_FULLSCREEN_MODE ? height : 0);
        } else {
            Uint32 flags = 0;
            if (kind == PLAT_FULLSCREEN_DESKTOP) flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
            if (kind == PLAT_FULLSCREEN_MODE) {
                if (SDL_SetWindowDisplayMode(w, &mode) != 0) {
                    SDL_ClearError();
                    return;
                }
                flags = SDL_WINDOW_FULLSCREEN;
            }
            if (SDL_SetWindowFullscreen(w, flags) != 0) {
                SDL_ClearError();
                return;
            }
            if (flags == 0) ApplyFunctions(slot);
        }
        // The window's size changed: the kept picture follows it.
        PlatSurfaceFollowWindow(slot);
        result = 0;
    });
    return result;
}

int Plat_WindowSetShape(int slot, const PlatRect* rects, int count)
{
    int result = -1;
    WithWindow(slot, [&](SDL_Window* w) {
        PlatWindowState& st = g_platWindows[slot];
        if (Headless()) {
            // Nobody sees a headless window: the shape is kept for whoever asks.
            st.shape.assign(rects, rects + std::max(0, count));
            st.shaped = rects != nullptr;
            result = 0;
            return;
        }
        const int rows = BarRows(slot);
        if (rows == 0 || !rects) {
            result = PlatX11SetShape(w, rects, count);
            return;
        }
        // Client rectangles lie below the menu bar, which stays whole.
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        std::vector<PlatRect> shifted{{0, 0, width, rows}};
        for (int i = 0; i < count; ++i) shifted.push_back({rects[i].x, rects[i].y + rows, rects[i].width, rects[i].height});
        result = PlatX11SetShape(w, shifted.data(), static_cast<int>(shifted.size()));
    });
    return result;
}

int Plat_WindowStack(int slot, int where)
{
    int result = -1;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_Window* main = WindowOf(0);
        if (where == PLAT_STACK_BELOW_MAIN && (!main || main == w)) return;
        if (Headless()) {
            // No desktop stacks headless windows: there is nothing to reorder.
            result = 0;
            return;
        }
        result = PlatX11Restack(w, where, main);
    });
    return result;
}

namespace {

// The urgency hint as X11 keeps it; other desktops get SDL's nearest request. False where
// the desktop has no such signal.
bool SetUrgent(SDL_Window* w, bool on)
{
    if (PlatX11SetUrgency(w, on) == 0) return true;
    if (SDL_FlashWindow(w, on ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL) == 0) return true;
    SDL_ClearError();
    return false;
}

// The interval a flash without one takes: the desktop's caret blink time on Windows.
constexpr uint32_t DEFAULT_FLASH_MS = 530;

} // namespace

int Plat_WindowFlash(int slot, int count, int intervalMs)
{
    int result = -1;
    WithWindow(slot, [&](SDL_Window* w) {
        PlatWindowState& st = g_platWindows[slot];
        if (Headless() || !SetUrgent(w, count > 0)) return;
        // Each flash sets the hint and clears it again, one interval apart; the last leaves
        // it clear.
        st.flashOn = count > 0;
        st.flashToggles = count > 0 ? 2 * static_cast<int64_t>(count) - 1 : 0;
        st.flashInterval = intervalMs > 0 ? static_cast<uint32_t>(intervalMs) : DEFAULT_FLASH_MS;
        st.flashNext = SDL_GetTicks() + st.flashInterval;
        result = 0;
    });
    return result;
}

void PlatWindowTimers()
{
    const uint32_t now = SDL_GetTicks();
    for (PlatWindowState& st : g_platWindows) {
        if (!st.window || st.flashToggles <= 0 || static_cast<int32_t>(now - st.flashNext) < 0) continue;
        st.flashOn = !st.flashOn;
        --st.flashToggles;
        // Counted from the switch made: a pump that came late never shortens the next one.
        st.flashNext = now + st.flashInterval;
        SetUrgent(st.window, st.flashOn);
    }
}

void Plat_WindowKeepCaptionClicks(int slot, bool keep)
{
    WithWindow(slot, [&](SDL_Window*) {
        g_platWindows[slot].keepCaptionClicks = keep;
        if (!keep) g_platWindows[slot].captionHoldUntil = 0;
    });
}

bool PlatUndoCaptionAction(int slot, uint8_t sdlWindowEvent)
{
    PlatWindowState& st = g_platWindows[slot];
    if (st.captionHoldUntil == 0) return false;
    if (static_cast<int32_t>(SDL_GetTicks() - st.captionHoldUntil) >= 0) {
        st.captionHoldUntil = 0;
        return false;
    }
    const bool maximized = sdlWindowEvent == SDL_WINDOWEVENT_MAXIMIZED;
    if (st.expectedState & (maximized ? PLAT_EXPECT_MAXIMIZE : PLAT_EXPECT_RESTORE)) return false;
    st.captionHoldUntil = 0;
    PlatNoteWindowState(slot, sdlWindowEvent);
    st.quietState |= maximized ? PLAT_EXPECT_RESTORE : PLAT_EXPECT_MAXIMIZE;
    if (maximized)
        Plat_WindowRestore(slot);
    else
        Plat_WindowMaximize(slot);
    return true;
}

int Plat_WindowShape(int slot, std::vector<PlatRect>* out)
{
    int shaped = -1;
    WithWindow(slot, [&](SDL_Window*) {
        const PlatWindowState& st = g_platWindows[slot];
        if (!st.shaped) return;
        if (out) *out = st.shape;
        shaped = 0;
    });
    return shaped;
}

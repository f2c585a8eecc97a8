// The four engine windows on SDL. SDL places and sizes windows by their client area; the
// engine thinks in frame corners as Windows does, so positions are converted with the frame
// insets the window manager reports (0 until it has framed the window).
#include "platform/window.h"

#include "platform/sdl_internal.h"
#include "platform/text_codec.h"
#include "platform/video.h"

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
    if (Headless())
        return g_platWindows[slot].headlessState & (PLAT_WINDOW_MINIMIZED | PLAT_WINDOW_MAXIMIZED);
    Uint32 f = SDL_GetWindowFlags(g_platWindows[slot].window);
    return ((f & SDL_WINDOW_MINIMIZED) ? PLAT_WINDOW_MINIMIZED : 0) |
           ((f & SDL_WINDOW_MAXIMIZED) ? PLAT_WINDOW_MAXIMIZED : 0);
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
        PlatWindowState& st = g_platWindows[slot];
        st.window = w;
        st.id = SDL_GetWindowID(w);
        st.mouseX = st.mouseY = 0;
        st.headlessState = (spec.bordered ? PLAT_WINDOW_BORDERED : 0) |
                           (spec.resizable ? PLAT_WINDOW_RESIZABLE : 0) |
                           (spec.topmost ? PLAT_WINDOW_TOPMOST : 0);
        st.normalWidth = spec.clientWidth;
        st.normalHeight = spec.clientHeight;
        PlatSurfaceResize(slot, spec.clientWidth, spec.clientHeight);
        // Before the window is first shown: a renderer may have to make the window anew.
        if (!Headless()) PlatSurfaceAttachRenderer(slot);
        result = 0;
    });
    return result;
}

void Plat_WindowDestroy(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        PlatSurfaceRelease(slot);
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
        SDL_ShowWindow(w);
        PlatSurfaceShow(slot);
    });
}

void Plat_WindowHide(int slot)
{
    WithWindow(slot, [](SDL_Window* w) { SDL_HideWindow(w); });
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
            PlatSurfaceResize(slot, work.w, work.h);
        }
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
        if (st.headlessState & PLAT_WINDOW_MINIMIZED) {
            SetHeadlessBit(slot, PLAT_WINDOW_MINIMIZED, false);
        } else if (st.headlessState & PLAT_WINDOW_MAXIMIZED) {
            SetHeadlessBit(slot, PLAT_WINDOW_MAXIMIZED, false);
            SDL_SetWindowSize(st.window, st.normalWidth, st.normalHeight);
            PlatSurfaceResize(slot, st.normalWidth, st.normalHeight);
        }
        break;
    default: break;
    }
}

void Plat_WindowMinimize(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if (CurrentState(slot) & PLAT_WINDOW_MINIMIZED) return;
        g_platWindows[slot].expectedState |= PLAT_EXPECT_MINIMIZE;
        if (!Headless())
            SDL_MinimizeWindow(w);
        else
            PlatPushWindowEvent(g_platWindows[slot].id, SDL_WINDOWEVENT_MINIMIZED, 0, 0);
    });
}

void Plat_WindowMaximize(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if ((CurrentState(slot) & (PLAT_WINDOW_MAXIMIZED | PLAT_WINDOW_MINIMIZED)) == PLAT_WINDOW_MAXIMIZED)
            return;
        g_platWindows[slot].expectedState |= PLAT_EXPECT_MAXIMIZE;
        if (!Headless())
            SDL_MaximizeWindow(w);
        else
            PlatPushWindowEvent(g_platWindows[slot].id, SDL_WINDOWEVENT_MAXIMIZED, 0, 0);
    });
}

void Plat_WindowRestore(int slot)
{
    WithWindow(slot, [&](SDL_Window* w) {
        if (!(CurrentState(slot) & (PLAT_WINDOW_MAXIMIZED | PLAT_WINDOW_MINIMIZED))) return;
        g_platWindows[slot].expectedState |= PLAT_EXPECT_RESTORE;
        if (!Headless())
            SDL_RestoreWindow(w);
        else
            PlatPushWindowEvent(g_platWindows[slot].id, SDL_WINDOWEVENT_RESTORED, 0, 0);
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
    WithWindow(slot, [&](SDL_Window* w) { SDL_SetWindowTitle(w, title.c_str()); });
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
    WithWindow(slot, [&](SDL_Window* w) { SDL_GetWindowPosition(w, &cx, &cy); });
    if (x) *x = cx;
    if (y) *y = cy;
}

void Plat_WindowSetClientSize(int slot, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowSize(w, width, height);
        // The window manager may refuse or adjust; the surface follows what the window got.
        int gw = 0, gh = 0;
        SDL_GetWindowSize(w, &gw, &gh);
        PlatSurfaceResize(slot, gw, gh);
    });
}

void Plat_WindowGetClientSize(int slot, int* width, int* height)
{
    int w = 0, h = 0;
    WithWindow(slot, [&](SDL_Window* win) { SDL_GetWindowSize(win, &w, &h); });
    if (width) *width = w;
    if (height) *height = h;
}

PlatInsets Plat_WindowFrameInsets(int slot)
{
    PlatInsets in;
    WithWindow(slot, [&](SDL_Window* w) { in = Insets(w); });
    return in;
}

void Plat_WindowSetMinMaxClient(int slot, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    // SDL wants positive limits; "unlimited" is a size no display reaches.
    constexpr int UNLIMITED = 16384;
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowMinimumSize(w, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
        SDL_SetWindowMaximumSize(w, maxWidth > 0 ? maxWidth : UNLIMITED,
                                 maxHeight > 0 ? maxHeight : UNLIMITED);
        SDL_ClearError();
    });
}

void Plat_WindowSetResizable(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowResizable(w, on ? SDL_TRUE : SDL_FALSE);
        SetHeadlessBit(slot, PLAT_WINDOW_RESIZABLE, on);
    });
}

void Plat_WindowSetBordered(int slot, bool on)
{
    WithWindow(slot, [&](SDL_Window* w) {
        SDL_SetWindowBordered(w, on ? SDL_TRUE : SDL_FALSE);
        SetHeadlessBit(slot, PLAT_WINDOW_BORDERED, on);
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
        if (Headless()) {
            out |= g_platWindows[slot].headlessState;
            return;
        }
        if (f & SDL_WINDOW_MINIMIZED) out |= PLAT_WINDOW_MINIMIZED;
        if (f & SDL_WINDOW_MAXIMIZED) out |= PLAT_WINDOW_MAXIMIZED;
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

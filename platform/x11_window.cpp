// The X11 part of the window calls: what SDL2 has no call for, spoken to the X server on
// SDL's own connection. The window's shape goes through the X Shape extension; stacking and
// the offered functions go to the window manager the ways the ICCCM and the Motif hints
// define (a window manager may still decide otherwise, as it may on any desktop); flashing
// is the ICCCM's urgency hint, the compositor request the EWMH's bypass property, and the
// shapes SDL has no cursor for come from the X cursor font. Built only where the X11
// libraries are present; elsewhere, and for windows of other drivers, every call answers -1
// and does nothing.
#include "platform/sdl_internal.h"

#if QV_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>

#include <cstring>
#include <vector>

namespace {

// The window's X connection and id; false for a window of another driver.
bool X11Of(SDL_Window* window, Display** display, Window* id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        SDL_ClearError();
        return false;
    }
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

// The Motif hints: five longs, the flags saying which of the next two fields count.
constexpr long MWM_HINTS_FUNCTIONS = 1;
constexpr long MWM_HINTS_DECORATIONS = 2;
constexpr long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_CLOSE = 32;
constexpr long MWM_DECOR_ALL = 1, MWM_DECOR_BORDER = 2, MWM_DECOR_RESIZEH = 4, MWM_DECOR_TITLE = 8,
               MWM_DECOR_MENU = 16, MWM_DECOR_MINIMIZE = 32;

} // namespace

int PlatX11SetShape(SDL_Window* window, const PlatRect* rects, int count)
{
    Display* display;
    Window id;
    int eventBase, errorBase;
    if (!X11Of(window, &display, &id) || !XShapeQueryExtension(display, &eventBase, &errorBase)) return -1;
    if (!rects) {
        XShapeCombineMask(display, id, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> xr;
        xr.reserve(static_cast<size_t>(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
            xr.push_back({static_cast<short>(rects[i].x), static_cast<short>(rects[i].y),
                          static_cast<unsigned short>(rects[i].width),
                          static_cast<unsigned short>(rects[i].height)});
        XShapeCombineRectangles(display, id, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()),
                                ShapeSet, Unsorted);
    }
    XFlush(display);
    return 0;
}

int PlatX11Restack(SDL_Window* window, int where, SDL_Window* sibling)
{
    Display* display;
    Window id, siblingId = None;
    if (!X11Of(window, &display, &id)) return -1;
    if (where == PLAT_STACK_BELOW_MAIN) {
        Display* other;
        if (!X11Of(sibling, &other, &siblingId)) return -1;
    }
    // The ICCCM's request: under a window manager it reaches the manager, which stacks the
    // frames; without one the window itself moves.
    const auto request = [&](Window w, int mode) {
        XWindowChanges changes{};
        changes.stack_mode = mode;
        return XReconfigureWMWindow(display, w, DefaultScreen(display), CWStackMode, &changes);
    };
    Status sent;
    if (where == PLAT_STACK_BELOW_MAIN) {
        // Window managers may take "below that window" as "at the bottom" (openbox does):
        // the window goes on top and the main window over it, which leaves it directly
        // below the main window whatever the manager makes of siblings.
        sent = request(id, Above) && request(siblingId, Above);
    } else {
        sent = request(id, where == PLAT_STACK_TOP ? Above : Below);
    }
    XFlush(display);
    return sent ? 0 : -1;
}

int PlatX11SetFunctions(SDL_Window* window, bool maximizeBox, bool resizable, bool bordered)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    long hints[5] = {MWM_HINTS_DECORATIONS, 0, bordered ? MWM_DECOR_ALL : 0, 0, 0};
    if (!maximizeBox) {
        // Only the functions named are offered; the decorations leave out the box.
        hints[0] = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
        hints[1] = MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE | (resizable ? MWM_FUNC_RESIZE : 0);
        hints[2] = bordered ? MWM_DECOR_BORDER | MWM_DECOR_RESIZEH | MWM_DECOR_TITLE | MWM_DECOR_MENU |
                                  MWM_DECOR_MINIMIZE
                            : 0;
    }
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, id, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    5);
    XFlush(display);
    return 0;
}

unsigned long PlatX11WindowId(SDL_Window* window)
{
    Display* display;
    Window id;
    return X11Of(window, &display, &id) ? id : 0;
}

int PlatX11Connection(SDL_Window* window)
{
    Display* display;
    Window id;
    return X11Of(window, &display, &id) ? ConnectionNumber(display) : -1;
}

int PlatX11Withdraw(SDL_Window* window)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    // ICCCM: the synthetic unmap tells the window manager even of a window already unmapped.
    XWithdrawWindow(display, id, DefaultScreen(display));
    XFlush(display);
    return 0;
}

int PlatX11EndScreenSaverSuspend(SDL_Window* window)
{
    Display* display;
    Window id;
    int event, error;
    if (!X11Of(window, &display, &id) || !XScreenSaverQueryExtension(display, &event, &error)) return -1;
    // The server counts a connection's suspensions; one that has none left ignores this.
    XScreenSaverSuspend(display, False);
    XFlush(display);
    return 0;
}

int PlatX11SetUrgency(SDL_Window* window, bool on)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    XWMHints* hints = XGetWMHints(display, id);
    XWMHints fresh{};
    XWMHints* use = hints ? hints : &fresh;
    use->flags = on ? (use->flags | XUrgencyHint) : (use->flags & ~XUrgencyHint);
    XSetWMHints(display, id, use);
    if (hints) XFree(hints);
    XFlush(display);
    return 0;
}

int PlatX11SetBypassCompositor(SDL_Window* window, bool on)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    const Atom bypass = XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False);
    if (on) {
        const long value = 1; // "please leave this window alone"
        XChangeProperty(display, id, bypass, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    } else {
        XDeleteProperty(display, id, bypass);
    }
    XFlush(display);
    return 0;
}

int PlatX11DefineFontCursor(SDL_Window* window, int shape)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    // The window keeps the cursor it is given; the id can go at once.
    const Cursor cursor =
        XCreateFontCursor(display, shape == PLAT_X11_CURSOR_UP_ARROW ? XC_sb_up_arrow : XC_question_arrow);
    XDefineCursor(display, id, cursor);
    XFreeCursor(display, cursor);
    XFlush(display);
    return 0;
}

int PlatX11SetTitle(SDL_Window* window, const char* utf8)
{
    Display* display;
    Window id;
    if (!X11Of(window, &display, &id)) return -1;
    // SDL writes the UTF-8 title right into _NET_WM_NAME, but its WM_NAME goes through the
    // locale's conversion, which garbles it outside a UTF-8 locale: desktops and tools that
    // read only WM_NAME get the same UTF-8 text.
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, id, XA_WM_NAME, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
    XFlush(display);
    return 0;
}

#else

unsigned long PlatX11WindowId(SDL_Window*)
{
    return 0;
}

int PlatX11Connection(SDL_Window*)
{
    return -1;
}

int PlatX11Withdraw(SDL_Window*)
{
    return -1;
}

int PlatX11EndScreenSaverSuspend(SDL_Window*)
{
    return -1;
}

int PlatX11SetUrgency(SDL_Window*, bool)
{
    return -1;
}

int PlatX11SetBypassCompositor(SDL_Window*, bool)
{
    return -1;
}

int PlatX11DefineFontCursor(SDL_Window*, int)
{
    return -1;
}

int PlatX11SetTitle(SDL_Window*, const char*)
{
    return -1;
}

int PlatX11SetShape(SDL_Window*, const PlatRect*, int)
{
    return -1;
}

int PlatX11Restack(SDL_Window*, int, SDL_Window*)
{
    return -1;
}

int PlatX11SetFunctions(SDL_Window*, bool, bool, bool)
{
    return -1;
}

#endif

// The screen-saver preview window (see preview_window.h): plain Xlib, because SDL cannot make
// a child of a window it did not create. Only 24- and 32-bit TrueColor displays are drawn
// to; elsewhere the child shows black.
#include "platform/preview_window.h"

#if QV_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace {

bool s_xFailed = false;

int NoteError(Display*, XErrorEvent*)
{
    s_xFailed = true;
    return 0;
}

// The picture as an image of the display's depth, or null where the visual is not one the
// bytes can be put into directly.
XImage* MakeImage(Display* dpy, const uint8_t* rgb, int width, int height)
{
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    if (!rgb || width <= 0 || height <= 0 || (depth != 24 && depth != 32) || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return nullptr;
    auto* pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!pixels) return nullptr;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        pixels[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
    if (!image) std::free(pixels);
    return image;
}

} // namespace

int Plat_RunPreviewWindow(uint64_t parent, const uint8_t* rgb, int width, int height)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return -1;
    s_xFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteError);
    XWindowAttributes attrs;
    const Window parentWindow = static_cast<Window>(parent);
    if (!parent || !XGetWindowAttributes(dpy, parentWindow, &attrs) || s_xFailed) {
        XSetErrorHandler(previous);
        XCloseDisplay(dpy);
        return -1;
    }
    const unsigned w = static_cast<unsigned>(attrs.width) & 0xffff, h = static_cast<unsigned>(attrs.height) & 0xffff;
    const Window child = XCreateSimpleWindow(dpy, parentWindow, 0, 0, w ? w : 1, h ? h : 1, 0, 0,
                                             BlackPixel(dpy, DefaultScreen(dpy)));
    XStoreName(dpy, child, "QUORVAScreenSaver");
    XSelectInput(dpy, child, ExposureMask | StructureNotifyMask);
    XMapWindow(dpy, child);
    XImage* image = MakeImage(dpy, rgb, width, height);
    GC gc = XCreateGC(dpy, child, 0, nullptr);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0 && image)
            XPutImage(dpy, child, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == child) break;
    }
    XFreeGC(dpy, gc);
    if (image) XDestroyImage(image);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return 0;
}

#else

int Plat_RunPreviewWindow(uint64_t, const uint8_t*, int, int)
{
    // Without the X11 libraries there is no way to reach another program's window.
    return -1;
}

#endif

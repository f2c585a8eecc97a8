// What the desktop tests need of the X server beside the X tools, as one small program:
//   tray                      a notification area: owns _NET_SYSTEM_TRAY_S0 with a window of
//                             its own ("qv-tray") and embeds each icon that asks, as a tray
//                             does over XEmbed; prints "docked ID" for each, until killed
//   window TITLE X Y W H      a titled window of another program at (X, Y); prints "ready ID"
//   saver SECONDS             sets the server's screen-saver timeout
//   saver-state               prints the screen saver's state: on, off or disabled
//   cursor                    prints the cursor now shown (XFixes): size, hot spot, pixel hash
//   font-cursor SHAPE X Y     shows the X cursor font's SHAPE over a window at (X, Y) and
//                             prints it the same way
//   urgency ID SECONDS        prints "set T" and "clear T" (server milliseconds) for each
//                             change of the window's urgency hint during SECONDS
//   under X Y                 prints the top-level window at the screen point (X, Y)
//   tips                      prints "ID X Y W H NAME" for each shown top-level window the
//                             window manager leaves alone whose type is a tooltip
// Exit status 0, or 1 when the display or an extension is missing or the arguments are wrong.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

Display* d = nullptr;

int Ignore(Display*, XErrorEvent*)
{
    return 0;
}

long NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits up to `ms` for the next event; false when none came.
bool NextEvent(XEvent* e, long ms)
{
    const long end = NowMs() + ms;
    while (!XPending(d)) {
        const long left = end - NowMs();
        if (left <= 0) return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv{left / 1000, (left % 1000) * 1000};
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
    XNextEvent(d, e);
    return true;
}

Window TitledWindow(const char* title, int x, int y, int w, int h)
{
    Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, 0x808080);
    XStoreName(d, win, title);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(d, win, &hints);
    XMapWindow(d, win);
    XSync(d, False);
    return win;
}

int Tray()
{
    const Window root = DefaultRootWindow(d);
    const Window win = TitledWindow("qv-tray", 0, 0, 200, 28);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom xembed = XInternAtom(d, "_XEMBED", False);
    XSetSelectionOwner(d, selection, win, CurrentTime);
    if (XGetSelectionOwner(d, selection) != win) return 1;
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = root;
    m.xclient.message_type = XInternAtom(d, "MANAGER", False);
    m.xclient.format = 32;
    m.xclient.data.l[0] = CurrentTime;
    m.xclient.data.l[1] = static_cast<long>(selection);
    m.xclient.data.l[2] = static_cast<long>(win);
    XSendEvent(d, root, False, StructureNotifyMask, &m);
    XSync(d, False);
    std::printf("ready 0x%lx\n", win);
    std::fflush(stdout);
    int docked = 0;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != opcode || e.xclient.data.l[1] != 0) continue;
        const Window icon = static_cast<Window>(e.xclient.data.l[2]);
        // In at the next place of the strip, at the size a tray gives, shown, and told so.
        XAddToSaveSet(d, icon);
        XReparentWindow(d, icon, win, 2 + 26 * docked++, 2);
        XResizeWindow(d, icon, 24, 24);
        XMapWindow(d, icon);
        XEvent n{};
        n.xclient.type = ClientMessage;
        n.xclient.window = icon;
        n.xclient.message_type = xembed;
        n.xclient.format = 32;
        n.xclient.data.l[0] = CurrentTime;
        n.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        n.xclient.data.l[3] = static_cast<long>(win);
        XSendEvent(d, icon, False, NoEventMask, &n);
        XSync(d, False);
        std::printf("docked 0x%lx\n", icon);
        std::fflush(stdout);
    }
}

// The cursor as XFixes shows it: size, hot spot and a hash of its pixels.
std::string CursorText()
{
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (!image) return "none";
    uint32_t hash = 2166136261u;
    for (int i = 0; i < image->width * image->height; ++i) {
        hash = (hash ^ static_cast<uint32_t>(image->pixels[i])) * 16777619u;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d hot %d,%d hash %08x", image->width, image->height, image->xhot,
                  image->yhot, hash);
    XFree(image);
    return text;
}

int FontCursor(unsigned shape, int x, int y)
{
    const Window win = TitledWindow("qv-cursor", x, y, 60, 60);
    XDefineCursor(d, win, XCreateFontCursor(d, shape));
    // The window manager places and shows it when it likes: the pointer goes in once it is.
    for (int i = 0; i < 100; ++i) {
        XWindowAttributes a;
        XGetWindowAttributes(d, win, &a);
        if (a.map_state == IsViewable) break;
        usleep(20000);
    }
    XWarpPointer(d, None, win, 0, 0, 0, 0, 30, 30);
    XSync(d, False);
    // The server shows the window's cursor once the pointer is inside it, which a window
    // manager still placing the window may delay past the warp.
    for (long end = NowMs() + 5000; NowMs() < end; usleep(20000)) {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        if (XQueryPointer(d, win, &root, &child, &rx, &ry, &wx, &wy, &mask) && wx >= 0 && wy >= 0 && wx < 60 &&
            wy < 60)
            break;
        XWarpPointer(d, None, win, 0, 0, 0, 0, 30, 30);
        XSync(d, False);
    }
    std::printf("%s\n", CursorText().c_str());
    return 0;
}

int Urgency(Window w, long seconds)
{
    XSelectInput(d, w, PropertyChangeMask);
    XSync(d, False);
    std::printf("watching\n");
    std::fflush(stdout);
    bool on = false;
    const long end = NowMs() + seconds * 1000;
    for (;;) {
        XEvent e;
        const long left = end - NowMs();
        if (left <= 0 || !NextEvent(&e, left)) break;
        if (e.type != PropertyNotify || e.xproperty.atom != XA_WM_HINTS) continue;
        XWMHints* hints = XGetWMHints(d, w);
        const bool now = hints && (hints->flags & XUrgencyHint);
        if (hints) XFree(hints);
        if (now == on) continue;
        on = now;
        std::printf("%s %lu\n", on ? "set" : "clear", e.xproperty.time);
        std::fflush(stdout);
    }
    return 0;
}

int Tips()
{
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom tooltip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Window rootOut, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &rootOut, &parent, &children, &count)) return 1;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || !a.override_redirect || a.map_state != IsViewable) continue;
        Atom actual;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool isTip = XGetWindowProperty(d, children[i], type, 0, 1, False, XA_ATOM, &actual, &format, &items, &after,
                                        &data) == Success &&
                     data && items == 1 && *reinterpret_cast<Atom*>(data) == tooltip;
        if (data) XFree(data);
        data = nullptr;
        if (!isTip) continue;
        std::string text;
        if (XGetWindowProperty(d, children[i], name, 0, 1024, False, AnyPropertyType, &actual, &format, &items, &after,
                               &data) == Success &&
            data)
            text.assign(reinterpret_cast<const char*>(data), items);
        if (data) XFree(data);
        std::printf("0x%lx %d %d %d %d %s\n", children[i], a.x, a.y, a.width, a.height, text.c_str());
    }
    if (children) XFree(children);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !(d = XOpenDisplay(nullptr))) return 1;
    XSetErrorHandler(Ignore);
    const std::string what = argv[1];
    if (what == "tray") return Tray();
    if (what == "window" && argc == 7) {
        const Window w = TitledWindow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                      std::atoi(argv[6]));
        std::printf("ready 0x%lx\n", w);
        std::fflush(stdout);
        for (;;) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
    if (what == "under" && argc == 4) {
        Window child = None;
        int x, y;
        XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), std::atoi(argv[2]), std::atoi(argv[3]), &x,
                              &y, &child);
        std::printf("0x%lx\n", child);
        return 0;
    }
    if (what == "tips") return Tips();
    int event, error;
    if (what == "saver" && argc == 3) {
        XSetScreenSaver(d, std::atoi(argv[2]), 0, DontPreferBlanking, AllowExposures);
        XSync(d, False);
        return 0;
    }
    if (what == "saver-state") {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (!XScreenSaverQueryExtension(d, &event, &error) ||
            !XScreenSaverQueryInfo(d, DefaultRootWindow(d), info))
            return 1;
        std::printf("%s\n", info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
        XFree(info);
        return 0;
    }
    int major = 4, minor = 0;
    if (!XFixesQueryExtension(d, &event, &error) || !XFixesQueryVersion(d, &major, &minor)) return 1;
    if (what == "cursor") {
        std::printf("%s\n", CursorText().c_str());
        return 0;
    }
    if (what == "font-cursor" && argc == 5)
        return FontCursor(static_cast<unsigned>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]));
    if (what == "urgency" && argc == 4)
        return Urgency(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atol(argv[3]));
    return 1;
}

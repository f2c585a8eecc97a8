// The desktop around the windows on X11 (see desktop.h), on a connection of the program's own
// beside SDL's, read by the event pump on the main thread:
// - presses of the left button anywhere, as XInput 2 raw events (the only presses a program
//   sees on the frame the window manager draws around its windows): two quick ones on a
//   window's frame are the double-click Windows reports to a window procedure;
// - the tray icon, a small window of this connection that a notification area embeds (the
//   freedesktop system-tray protocol over XEmbed); it waits for a notification area to start
//   when none runs. Its tip is a small window of our own by the pointer once the pointer has
//   rested on the icon, since notification areas show no tips of their icons;
// - other programs' windows, read from the window manager's client list and moved back the
//   way the EWMH lets a pager ask.
// X errors on this connection (a window gone between two requests) are noted and forgotten,
// never fatal. Without X11 (the build, or the driver) see the stand-ins at the end.
#include "platform/desktop.h"

#include "platform/events.h"
#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> s_bypass{false};

} // namespace

bool PlatBypassCompositorWanted()
{
    return s_bypass;
}

int Plat_BypassCompositor(bool on)
{
    s_bypass = on;
    int result = -1;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || std::strcmp(Plat_VideoDriverName(), "x11") != 0) return;
        // SDL writes the request itself into each window it makes (or makes anew).
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, on ? "1" : "0");
        result = 0;
        for (PlatWindowState& st : g_platWindows)
            if (st.window) PlatX11SetBypassCompositor(st.window, on);
    });
    return result;
}

void Plat_ScreenSaverAllow(bool allow)
{
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || Plat_IsHeadless()) return;
        if (!allow) {
            SDL_DisableScreenSaver();
            return;
        }
        SDL_EnableScreenSaver();
        // Without a session bus SDL suspends the X screen saver when it blocks it, but does
        // not end that suspension when it allows it again: it is ended here.
        for (const PlatWindowState& st : g_platWindows)
            if (st.window && PlatX11EndScreenSaverSuspend(st.window) == 0) break;
    });
}

#if QV_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Windows' own double-click rules: two presses within this time and this many pixels.
constexpr uint32_t DOUBLE_CLICK_MS = 500;
constexpr int DOUBLE_CLICK_PIXELS = 4;
// How long after a double-click on a frame the window manager's action on it is awaited.
constexpr uint32_t CAPTION_HOLD_MS = 1500;

// The tray protocol's opcode for docking, and XEmbed's "mapped" flag.
constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0;
constexpr long XEMBED_MAPPED = 1;
// EWMH: StaticGravity, x, y, width and height given, asked by a pager.
constexpr long MOVERESIZE_FLAGS = StaticGravity | (0xFL << 8) | (2L << 12);

// Windows' mouse messages a tray icon sends its window.
constexpr int64_t TRAY_LEFT_DOWN = 0x201, TRAY_LEFT_UP = 0x202, TRAY_LEFT_DOUBLE = 0x203;
constexpr int64_t TRAY_RIGHT_DOWN = 0x204, TRAY_RIGHT_UP = 0x205;
constexpr int64_t TRAY_MIDDLE_DOWN = 0x207, TRAY_MIDDLE_UP = 0x208;

// The tip: shown once the pointer has rested this long on the icon, its text this far
// inside a one-pixel edge, the window this far below the pointer (past the cursor).
constexpr uint32_t TIP_HOVER_MS = 500;
constexpr int TIP_PAD_X = 4, TIP_PAD_Y = 2;
constexpr int TIP_BELOW_POINTER = 20;
constexpr uint32_t TIP_BACK = 0xFFFFE1, TIP_INK = 0x000000, TIP_EDGE = 0x767676;

struct Atoms {
    Atom trayOpcode, manager, xembedInfo, netWmName, utf8String, clientList, wmPid, windowType,
        typeDesktop, typeDock, typeTooltip, wmState, maxVert, maxHorz, fullScreen, hidden, moveResize, supported;
};

struct Desktop {
    Display* display = nullptr;
    Window root = None;
    int screen = 0;
    Atom traySelection = None;
    Atoms atoms{};
    int xiOpcode = -1; // XInput 2's major opcode; -1 without raw events
    // The last press on a window's frame, for the double-click.
    int pressSlot = -1;
    uint32_t pressTime = 0;
    int pressX = 0, pressY = 0;
};

Desktop s_desk;
// Xlib's handler is the process's, not a connection's. Ours is set before SDL opens its first
// connection and again over SDL's once its video runs, and stays; the errors it does not
// ignore go on to SDL's (which puts the desktop's mode back before the end) and then to
// Xlib's default, which ends the process.
XErrorHandler s_xlibHandler = nullptr;
XErrorHandler s_sdlHandler = nullptr; // while SDL's video runs
bool s_handlerInstalled = false;
// SDL's handler hands the error on to the one it found, which is ours: the second time round
// it goes to Xlib's.
thread_local bool s_inSdlHandler = false;

// Errors of this connection are the windows of other programs going away under it. On SDL's
// connections a request about a window that was destroyed before the request reached the
// server fails as BadWindow or BadDrawable: SDL wakes its event wait by sending an event to
// a window through a second connection, which the server may see after the first one has
// destroyed that window (a box just closed), and a picture may be put into a window just
// gone. The request had nothing left to do, and Xlib's default of ending the process would
// end the game for it, whether the video or a box before it started SDL. The same holds for
// giving the keyboard to a window that was unmapped (hidden to the tray, minimised) between
// the check and the request: BadMatch on SetInputFocus.
int OnXError(Display* display, XErrorEvent* error)
{
    if (display == s_desk.display || error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    if (error->error_code == BadMatch && error->request_code == X_SetInputFocus) return 0;
    if (s_sdlHandler && !s_inSdlHandler) {
        s_inSdlHandler = true;
        const int result = s_sdlHandler(display, error);
        s_inSdlHandler = false;
        return result;
    }
    return s_xlibHandler ? s_xlibHandler(display, error) : 0;
}

// The tray icon. Main thread only.
struct Tray {
    bool wanted = false;
    int id = 0;
    std::vector<uint8_t> bgra;
    std::string tip;
    Window icon = None;
    Window owner = None; // the notification area's window, while docked or docking
    bool docked = false;
    bool leftValid = false;
    uint32_t lastLeft = 0;
    // The pointer on the icon since `restingSince` (SDL ticks, moved or not), and the tip's
    // window while shown. A press hides the tip until the pointer leaves, as the desktop does.
    bool pointerIn = false;
    bool tipHeld = false;
    uint32_t restingSince = 0;
    Window tipWindow = None;
};
Tray s_tray;
std::atomic<bool> s_trayDocked{false};
// Where the pointer was on the desktop at the icon's last press: x in the high half.
constexpr int64_t NO_TRAY_PRESS = INT64_MIN;
std::atomic<int64_t> s_trayPress{NO_TRAY_PRESS};

Atom Intern(const char* name)
{
    return XInternAtom(s_desk.display, name, False);
}

// A property of 32-bit items (atoms, windows, cardinals) as longs; empty when absent.
std::vector<long> LongProperty(Window w, Atom property, Atom type)
{
    std::vector<long> out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s_desk.display, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

bool HasAtom(Window w, Atom property, std::initializer_list<Atom> wanted)
{
    for (long a : LongProperty(w, property, XA_ATOM))
        for (Atom x : wanted)
            if (static_cast<Atom>(a) == x) return true;
    return false;
}

std::string Title(Window w)
{
    std::string title;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    for (Atom property : {s_desk.atoms.netWmName, static_cast<Atom>(XA_WM_NAME)}) {
        if (XGetWindowProperty(s_desk.display, w, property, 0, 1024, False, AnyPropertyType, &actual, &format, &count,
                               &after, &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        data = nullptr;
        if (!title.empty()) break;
    }
    return title;
}

// The child of the root that holds `w`: the window manager's frame around it, or `w`.
Window TopLevel(Window w)
{
    for (;;) {
        Window rootOut, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(s_desk.display, w, &rootOut, &parent, &children, &count)) return None;
        if (children) XFree(children);
        if (parent == rootOut || parent == None) return w;
        w = parent;
    }
}

// ---- Double-clicks on the frames.

// The slot whose window manager frame is `frame` when the desktop point (x, y) lies on that
// frame outside the window itself; -1 otherwise.
int FrameSlot(Window frame, int x, int y)
{
    for (int slot = 0; slot < PLAT_WINDOW_SLOTS; ++slot) {
        SDL_Window* sw = g_platWindows[slot].window;
        const Window w = sw ? PlatX11WindowId(sw) : None;
        if (w == None || w == frame || TopLevel(w) != frame) continue;
        int cx = 0, cy = 0, width = 0, height = 0;
        Window child;
        if (!XTranslateCoordinates(s_desk.display, w, s_desk.root, 0, 0, &cx, &cy, &child)) return -1;
        SDL_GetWindowSize(sw, &width, &height);
        const bool inside = x >= cx && y >= cy && x < cx + width && y < cy + height;
        return inside ? -1 : slot;
    }
    return -1;
}

void OnRawPress(const XIRawEvent* raw)
{
    unsigned char map[256];
    const int mapped = XGetPointerMapping(s_desk.display, map, sizeof map);
    int button = raw->detail;
    if (button >= 1 && button <= mapped) button = map[button - 1];
    if (button != 1) return;
    Window rootOut, child = None;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    const int slot = XQueryPointer(s_desk.display, s_desk.root, &rootOut, &child, &x, &y, &wx, &wy, &mask) &&
                             child != None
                         ? FrameSlot(child, x, y)
                         : -1;
    const uint32_t time = static_cast<uint32_t>(raw->time);
    const bool dbl = slot >= 0 && slot == s_desk.pressSlot && time - s_desk.pressTime <= DOUBLE_CLICK_MS &&
                     std::abs(x - s_desk.pressX) <= DOUBLE_CLICK_PIXELS && std::abs(y - s_desk.pressY) <= DOUBLE_CLICK_PIXELS;
    if (!dbl) {
        s_desk.pressSlot = slot;
        s_desk.pressTime = time;
        s_desk.pressX = x;
        s_desk.pressY = y;
        return;
    }
    // A third press starts afresh, as on Windows.
    s_desk.pressSlot = -1;
    PlatEvent ev;
    ev.kind = PLAT_EV_CAPTION_DOUBLE_CLICK;
    ev.slot = slot;
    ev.x = x;
    ev.y = y;
    PlatQueueEvent(std::move(ev));
    PlatWindowState& st = g_platWindows[slot];
    if (st.keepCaptionClicks) st.captionHoldUntil = (SDL_GetTicks() + CAPTION_HOLD_MS) | 1;
}

bool WatchRawPresses()
{
    int event, error;
    if (!XQueryExtension(s_desk.display, "XInputExtension", &s_desk.xiOpcode, &event, &error)) return false;
    // 2.2: raw events come even while another client (the window manager) grabs the pointer.
    int major = 2, minor = 2;
    if (XIQueryVersion(s_desk.display, &major, &minor) != Success) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    return XISelectEvents(s_desk.display, s_desk.root, &mask, 1) == Success;
}

// ---- The tray icon.

// A colour channel of 8 bits into the bits of `mask`.
unsigned long Channel(uint8_t value, unsigned long mask)
{
    if (!mask) return 0;
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long v = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (v << shift) & mask;
}

// The picture in the middle of the icon window, over the notification area's own
// background; pixels less than half opaque leave the background.
void DrawTray()
{
    Display* d = s_desk.display;
    XWindowAttributes a;
    if (s_tray.icon == None || !XGetWindowAttributes(d, s_tray.icon, &a)) return;
    XClearWindow(d, s_tray.icon);
    if (s_tray.bgra.size() != static_cast<size_t>(PLAT_TRAY_ICON_SIZE) * PLAT_TRAY_ICON_SIZE * 4) return;
    constexpr int N = PLAT_TRAY_ICON_SIZE;
    XImage* image = XCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, nullptr, N, N, 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * N, 1));
    std::vector<unsigned char> maskBits((N + 7) / 8 * N, 0);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const uint8_t* p = &s_tray.bgra[(static_cast<size_t>(y) * N + x) * 4];
            XPutPixel(image, x, y,
                      Channel(p[2], a.visual->red_mask) | Channel(p[1], a.visual->green_mask) |
                          Channel(p[0], a.visual->blue_mask));
            if (p[3] >= 128) maskBits[static_cast<size_t>(y) * ((N + 7) / 8) + x / 8] |= 1 << (x % 8);
        }
    const int ox = (a.width - N) / 2, oy = (a.height - N) / 2;
    Pixmap mask = XCreateBitmapFromData(d, s_tray.icon, reinterpret_cast<const char*>(maskBits.data()), N, N);
    GC gc = XCreateGC(d, s_tray.icon, 0, nullptr);
    XSetClipMask(d, gc, mask);
    XSetClipOrigin(d, gc, ox, oy);
    XPutImage(d, s_tray.icon, gc, image, 0, 0, ox, oy, N, N);
    XFreeGC(d, gc);
    XFreePixmap(d, mask);
    XDestroyImage(image);
    XFlush(d);
}

void NameTray()
{
    const std::string& tip = s_tray.tip;
    XChangeProperty(s_desk.display, s_tray.icon, s_desk.atoms.netWmName, s_desk.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(tip.data()), static_cast<int>(tip.size()));
    XChangeProperty(s_desk.display, s_tray.icon, XA_WM_NAME, s_desk.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(tip.data()), static_cast<int>(tip.size()));
}

void HideTip()
{
    if (s_tray.tipWindow == None) return;
    XDestroyWindow(s_desk.display, s_tray.tipWindow);
    s_tray.tipWindow = None;
    XFlush(s_desk.display);
}

// The tip's picture: its lines in the desktop's tooltip colours. Null without a font.
SDL_Surface* DrawTip(const std::vector<std::string>& lines)
{
    PlatGlyphFont* font = Plat_OpenUiFont();
    if (!font) return nullptr;
    int textWidth = 0;
    for (const std::string& line : lines) textWidth = std::max(textWidth, Plat_DrawUiText(font, nullptr, line, 0, 0, 0));
    const int width = textWidth + 2 * (TIP_PAD_X + 1);
    const int height = PLAT_UI_FONT_SIZE * static_cast<int>(lines.size()) + 2 * (TIP_PAD_Y + 1);
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (picture) {
        Plat_UiFill(picture, 0, 0, width, height, TIP_EDGE);
        Plat_UiFill(picture, 1, 1, width - 2, height - 2, TIP_BACK);
        for (size_t i = 0; i < lines.size(); ++i)
            Plat_DrawUiText(font, picture, lines[i], TIP_PAD_X + 1,
                            TIP_PAD_Y + 1 + PLAT_UI_FONT_SIZE * static_cast<int>(i), TIP_INK);
    }
    Plat_CloseGlyphFont(font);
    return picture;
}

// The tip below the pointer (above it near the screen's bottom), inside the screen: an
// override-redirect window the window manager leaves alone, its picture the window's
// background so that the server repaints it.
void ShowTip()
{
    Display* d = s_desk.display;
    HideTip();
    const std::vector<std::string> lines = Plat_UiLines(s_tray.tip);
    SDL_Surface* picture = s_tray.tip.empty() ? nullptr : DrawTip(lines);
    if (!picture) return;
    const int width = picture->w, height = picture->h;
    Window rootOut, child;
    int px = 0, py = 0, wx, wy;
    unsigned mask;
    XQueryPointer(d, s_desk.root, &rootOut, &child, &px, &py, &wx, &wy, &mask);
    const int screenW = DisplayWidth(d, s_desk.screen), screenH = DisplayHeight(d, s_desk.screen);
    int x = std::clamp(px, 0, std::max(0, screenW - width));
    int y = py + TIP_BELOW_POINTER;
    if (y + height > screenH) y = std::max(0, py - height - 4);

    Visual* visual = DefaultVisual(d, s_desk.screen);
    const int depth = DefaultDepth(d, s_desk.screen);
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) {
        SDL_FreeSurface(picture);
        return;
    }
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * height, 1));
    for (int row = 0; row < height; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(picture->pixels) +
                                                            static_cast<size_t>(row) * picture->pitch);
        for (int col = 0; col < width; ++col) {
            const uint32_t p = src[col];
            XPutPixel(image, col, row,
                      Channel(static_cast<uint8_t>(p >> 16), visual->red_mask) |
                          Channel(static_cast<uint8_t>(p >> 8), visual->green_mask) |
                          Channel(static_cast<uint8_t>(p), visual->blue_mask));
        }
    }
    SDL_FreeSurface(picture);
    const Pixmap pixmap = XCreatePixmap(d, s_desk.root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        static_cast<unsigned>(depth));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(d, gc);
    XDestroyImage(image);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = pixmap;
    attributes.save_under = True;
    s_tray.tipWindow = XCreateWindow(d, s_desk.root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixmap | CWSaveUnder, &attributes);
    XFreePixmap(d, pixmap);
    // What it is for, to the compositor and to whoever lists the windows.
    XChangeProperty(d, s_tray.tipWindow, s_desk.atoms.windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&s_desk.atoms.typeTooltip), 1);
    XChangeProperty(d, s_tray.tipWindow, s_desk.atoms.netWmName, s_desk.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(s_tray.tip.data()), static_cast<int>(s_tray.tip.size()));
    XClassHint hint{const_cast<char*>("quorva"), const_cast<char*>("quorva")};
    XSetClassHint(d, s_tray.tipWindow, &hint);
    XMapRaised(d, s_tray.tipWindow);
    XFlush(d);
}

// Called on every pump: the tip comes once the pointer has rested on the icon long enough.
void TipTick()
{
    if (!s_tray.pointerIn || s_tray.tipHeld || s_tray.tipWindow != None || s_tray.tip.empty()) return;
    if (SDL_GetTicks() - s_tray.restingSince >= TIP_HOVER_MS) ShowTip();
}

void SetDocked(bool docked)
{
    s_tray.docked = docked;
    s_trayDocked = docked;
}

// Asks the running notification area, if any, to take the icon in.
void RequestDock()
{
    Display* d = s_desk.display;
    if (s_tray.icon == None || s_tray.docked) return;
    s_tray.owner = XGetSelectionOwner(d, s_desk.traySelection);
    if (s_tray.owner == None) return;
    // Its end is seen (DestroyNotify): the icon then waits for the next one.
    XSelectInput(d, s_tray.owner, StructureNotifyMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = s_tray.owner;
    e.xclient.message_type = s_desk.atoms.trayOpcode;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = SYSTEM_TRAY_REQUEST_DOCK;
    e.xclient.data.l[2] = static_cast<long>(s_tray.icon);
    XSendEvent(d, s_tray.owner, False, NoEventMask, &e);
    XFlush(d);
}

void MakeTrayWindow()
{
    Display* d = s_desk.display;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                            EnterWindowMask | LeaveWindowMask | PointerMotionMask;
    s_tray.icon = XCreateWindow(d, s_desk.root, 0, 0, PLAT_TRAY_ICON_SIZE, PLAT_TRAY_ICON_SIZE, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    const long info[2] = {0, XEMBED_MAPPED}; // protocol version 0, to be shown
    XChangeProperty(d, s_tray.icon, s_desk.atoms.xembedInfo, s_desk.atoms.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(d, s_tray.icon, s_desk.atoms.wmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("quorva"), const_cast<char*>("quorva")};
    XSetClassHint(d, s_tray.icon, &hint);
}

void DropTrayWindow()
{
    HideTip();
    s_tray.pointerIn = false;
    s_tray.tipHeld = false;
    if (s_tray.icon != None) XDestroyWindow(s_desk.display, s_tray.icon);
    s_tray.icon = None;
    s_tray.owner = None;
    s_tray.leftValid = false;
    s_trayPress = NO_TRAY_PRESS;
    SetDocked(false);
    XFlush(s_desk.display);
}

void TrayMessage(int64_t message)
{
    PlatEvent ev;
    ev.kind = PLAT_EV_TRAY;
    ev.slot = 0;
    ev.x = s_tray.id;
    ev.code = message;
    PlatQueueEvent(std::move(ev));
}

void OnTrayButton(const XButtonEvent& b)
{
    const bool down = b.type == ButtonPress;
    if (down) {
        HideTip();
        s_tray.tipHeld = true;
    }
    s_trayPress = static_cast<int64_t>(b.x_root) << 32 | static_cast<uint32_t>(b.y_root);
    const uint32_t time = static_cast<uint32_t>(b.time);
    if (b.button == Button1) {
        if (!down) {
            TrayMessage(TRAY_LEFT_UP);
            return;
        }
        const bool dbl = s_tray.leftValid && time - s_tray.lastLeft <= DOUBLE_CLICK_MS;
        s_tray.leftValid = !dbl;
        s_tray.lastLeft = time;
        TrayMessage(dbl ? TRAY_LEFT_DOUBLE : TRAY_LEFT_DOWN);
    } else if (b.button == Button3) {
        TrayMessage(down ? TRAY_RIGHT_DOWN : TRAY_RIGHT_UP);
    } else if (b.button == Button2) {
        TrayMessage(down ? TRAY_MIDDLE_DOWN : TRAY_MIDDLE_UP);
    }
    // The press's own pointer grab would keep the menu it opens from the pointer.
    if (down) XUngrabPointer(s_desk.display, b.time);
}

void OnEvent(XEvent& e)
{
    Display* d = s_desk.display;
    if (e.type == GenericEvent && e.xcookie.extension == s_desk.xiOpcode) {
        if (XGetEventData(d, &e.xcookie)) {
            if (e.xcookie.evtype == XI_RawButtonPress) OnRawPress(static_cast<const XIRawEvent*>(e.xcookie.data));
            XFreeEventData(d, &e.xcookie);
        }
        return;
    }
    // A notification area started (its MANAGER announcement on the root): in with the icon.
    if (e.type == ClientMessage && e.xclient.window == s_desk.root && e.xclient.message_type == s_desk.atoms.manager &&
        static_cast<Atom>(e.xclient.data.l[1]) == s_desk.traySelection) {
        RequestDock();
        return;
    }
    if (e.type == DestroyNotify && s_tray.owner != None && e.xdestroywindow.window == s_tray.owner) {
        // The icon went back to the root with its embedder's end.
        s_tray.owner = None;
        SetDocked(false);
        return;
    }
    if (s_tray.icon == None || e.xany.window != s_tray.icon) return;
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0) DrawTray();
        break;
    case ConfigureNotify: DrawTray(); break;
    case ReparentNotify:
        SetDocked(e.xreparent.parent != s_desk.root);
        if (!s_tray.docked) s_tray.owner = None;
        break;
    case ButtonPress:
    case ButtonRelease: OnTrayButton(e.xbutton); break;
    case EnterNotify:
        s_tray.pointerIn = true;
        s_tray.restingSince = SDL_GetTicks();
        break;
    case MotionNotify:
        // The tip waits for the pointer to rest; once shown it stays while the pointer moves on the icon.
        if (s_tray.tipWindow == None) s_tray.restingSince = SDL_GetTicks();
        break;
    case LeaveNotify:
        // A grab (the pointer pressed on the icon, or its menu open) sends the pointer away
        // as well: the tip goes either way.
        s_tray.pointerIn = false;
        s_tray.tipHeld = false;
        HideTip();
        break;
    default: break;
    }
}

// ---- Other programs' windows.

struct Placement {
    Window window = None;
    int x = 0, y = 0, width = 0, height = 0; // the window itself on the root, its frame left out
    bool shown = false;
};
std::vector<Placement> s_saved;

// False when the window is gone.
bool PlacementOf(Window w, Placement* out)
{
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(s_desk.display, w, &a) ||
        !XTranslateCoordinates(s_desk.display, w, s_desk.root, 0, 0, &x, &y, &child))
        return false;
    *out = {w, x, y, a.width, a.height, a.map_state == IsViewable};
    return true;
}

bool Ours(Window w)
{
    for (const PlatWindowState& st : g_platWindows)
        if (st.window && PlatX11WindowId(st.window) == w) return true;
    const std::vector<long> pid = LongProperty(w, s_desk.atoms.wmPid, XA_CARDINAL);
    return !pid.empty() && pid[0] == static_cast<long>(::getpid());
}

} // namespace

void PlatDesktopOpen()
{
    if (s_desk.display || std::strcmp(Plat_VideoDriverName(), "x11") != 0) return;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    s_desk = Desktop{};
    s_desk.display = d;
    s_desk.screen = DefaultScreen(d);
    s_desk.root = RootWindow(d, s_desk.screen);
    char name[32];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", s_desk.screen);
    s_desk.traySelection = Intern(name);
    Atoms& a = s_desk.atoms;
    a.trayOpcode = Intern("_NET_SYSTEM_TRAY_OPCODE");
    a.manager = Intern("MANAGER");
    a.xembedInfo = Intern("_XEMBED_INFO");
    a.netWmName = Intern("_NET_WM_NAME");
    a.utf8String = Intern("UTF8_STRING");
    a.clientList = Intern("_NET_CLIENT_LIST");
    a.wmPid = Intern("_NET_WM_PID");
    a.windowType = Intern("_NET_WM_WINDOW_TYPE");
    a.typeDesktop = Intern("_NET_WM_WINDOW_TYPE_DESKTOP");
    a.typeDock = Intern("_NET_WM_WINDOW_TYPE_DOCK");
    a.typeTooltip = Intern("_NET_WM_WINDOW_TYPE_TOOLTIP");
    a.wmState = Intern("_NET_WM_STATE");
    a.maxVert = Intern("_NET_WM_STATE_MAXIMIZED_VERT");
    a.maxHorz = Intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    a.fullScreen = Intern("_NET_WM_STATE_FULLSCREEN");
    a.hidden = Intern("_NET_WM_STATE_HIDDEN");
    a.moveResize = Intern("_NET_MOVERESIZE_WINDOW");
    a.supported = Intern("_NET_SUPPORTED");
    // The root tells of notification areas starting (MANAGER messages).
    XSelectInput(d, s_desk.root, StructureNotifyMask);
    if (!WatchRawPresses()) s_desk.xiOpcode = -1;
    XFlush(d);
}

void PlatDesktopClose()
{
    s_bypass = false;
    s_saved.clear();
    if (!s_desk.display) {
        s_tray = Tray{};
        return;
    }
    DropTrayWindow();
    s_tray = Tray{};
    // Errors the closing brings out still find this connection's handler.
    XCloseDisplay(s_desk.display);
    s_desk = Desktop{};
}

void PlatX11GuardErrors()
{
    const XErrorHandler before = XSetErrorHandler(OnXError);
    if (!s_handlerInstalled) {
        s_handlerInstalled = true;
        s_xlibHandler = before;
    } else if (before != OnXError) {
        s_sdlHandler = before;
    }
}

void PlatX11SdlVideoEnded()
{
    // SDL has put back the handler it found, ours; its own is gone with its video.
    s_sdlHandler = nullptr;
    XSetErrorHandler(OnXError);
}

void PlatDesktopPump()
{
    Display* d = s_desk.display;
    if (!d) return;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        OnEvent(e);
    }
    TipTick();
}

int PlatDesktopConnection()
{
    return s_desk.display ? ConnectionNumber(s_desk.display) : -1;
}

int Plat_TrayMessagePos(int* x, int* y)
{
    const int64_t at = s_trayPress;
    if (at == NO_TRAY_PRESS) return 0;
    *x = static_cast<int32_t>(at >> 32);
    *y = static_cast<int32_t>(at & 0xFFFFFFFF);
    return 1;
}

int Plat_TraySet(int id, const PlatTrayIcon& icon)
{
    int result = -1;
    Plat_RunOnMain([&] {
        s_tray.wanted = true;
        s_tray.id = id;
        s_tray.tip = icon.tip;
        if (icon.bgra)
            s_tray.bgra.assign(icon.bgra, icon.bgra + PLAT_TRAY_ICON_SIZE * PLAT_TRAY_ICON_SIZE * 4);
        else
            s_tray.bgra.clear();
        if (!s_desk.display) return;
        if (s_tray.icon == None) MakeTrayWindow();
        NameTray();
        DrawTray();
        // A tip on the screen shows the new text at once.
        if (s_tray.tipWindow != None) ShowTip();
        RequestDock();
        result = 0;
    });
    return result;
}

void Plat_TrayRemove()
{
    Plat_RunOnMain([&] {
        if (s_desk.display) DropTrayWindow();
        s_tray = Tray{};
    });
}

int Plat_TrayShown()
{
    return s_trayDocked ? 1 : 0;
}

int Plat_SaveOtherWindows(int max)
{
    int count = 0;
    Plat_RunOnMain([&] {
        s_saved.clear();
        if (!s_desk.display) return;
        const Atoms& a = s_desk.atoms;
        for (long item : LongProperty(s_desk.root, a.clientList, XA_WINDOW)) {
            if (static_cast<int>(s_saved.size()) >= max) break;
            const Window w = static_cast<Window>(item);
            Placement p;
            if (!PlacementOf(w, &p) || !p.shown || Ours(w) || Title(w).empty()) continue;
            // The desktop and the panels stay where they are; the window manager lays out
            // maximised and full-screen windows again itself.
            if (HasAtom(w, a.windowType, {a.typeDesktop, a.typeDock}) ||
                HasAtom(w, a.wmState, {a.maxVert, a.maxHorz, a.fullScreen, a.hidden}))
                continue;
            s_saved.push_back(p);
        }
        count = static_cast<int>(s_saved.size());
    });
    return count;
}

void Plat_RestoreOtherWindows()
{
    Plat_RunOnMain([&] {
        if (!s_desk.display) {
            s_saved.clear();
            return;
        }
        Display* d = s_desk.display;
        const bool pagerRequest = HasAtom(s_desk.root, s_desk.atoms.supported, {s_desk.atoms.moveResize});
        for (const Placement& was : s_saved) {
            Placement now;
            if (!PlacementOf(was.window, &now)) continue; // gone
            if (now.x == was.x && now.y == was.y && now.width == was.width && now.height == was.height) continue;
            if (pagerRequest) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = was.window;
                e.xclient.message_type = s_desk.atoms.moveResize;
                e.xclient.format = 32;
                e.xclient.data.l[0] = MOVERESIZE_FLAGS;
                e.xclient.data.l[1] = was.x;
                e.xclient.data.l[2] = was.y;
                e.xclient.data.l[3] = was.width;
                e.xclient.data.l[4] = was.height;
                XSendEvent(d, s_desk.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            } else {
                XMoveResizeWindow(d, was.window, was.x, was.y, static_cast<unsigned>(was.width),
                                  static_cast<unsigned>(was.height));
            }
        }
        XFlush(d);
        s_saved.clear();
    });
}

#else

void PlatDesktopOpen() {}

void PlatDesktopClose()
{
    s_bypass = false;
}

void PlatX11GuardErrors() {}

void PlatX11SdlVideoEnded() {}

void PlatDesktopPump() {}

int PlatDesktopConnection()
{
    return -1;
}

int Plat_TrayMessagePos(int*, int*)
{
    return 0;
}

int Plat_TraySet(int, const PlatTrayIcon&)
{
    return -1;
}

void Plat_TrayRemove() {}

int Plat_TrayShown()
{
    return 0;
}

int Plat_SaveOtherWindows(int)
{
    return 0;
}

void Plat_RestoreOtherWindows() {}

#endif

// The desktop around the engine's windows: the notification area (the tray icon), the screen
// saver, the compositor and other programs' windows. On X11 the program keeps a connection
// of its own to the X server for them (the freedesktop system-tray protocol over XEmbed, the
// window manager's client list); SDL has no call for any of it. Elsewhere (other drivers,
// headless) these calls keep what they are given and answer -1 where they would have to
// show something. Any thread (the work runs on the main thread).
#pragma once
#include <cstdint>
#include <string>

// The tray icon: a picture of PLAT_TRAY_ICON_SIZE square pixels (B, G, R, A rows, top row
// first; alpha below 128 lets the notification area show through) and the tip the player
// sees when the pointer rests on it (UTF-8).
inline constexpr int PLAT_TRAY_ICON_SIZE = 16;
struct PlatTrayIcon {
    const uint8_t* bgra = nullptr;
    std::string tip;
};

// Puts the icon in the desktop's notification area, or changes the one there. Its mouse
// messages reach window slot 0 as PLAT_EV_TRAY records (x: `id`; code: 0x201 left press,
// 0x202 left release, 0x203 left double-click, 0x204 right press, 0x205 right release).
// Where no notification area runs yet, the icon waits for one and goes in when one starts.
// 0, or -1 where the desktop has no notification area protocol (not X11).
int Plat_TraySet(int id, const PlatTrayIcon& icon);
// Takes the icon away (nothing when there is none).
void Plat_TrayRemove();
// 1 while the icon is in a notification area, where the player can click it.
int Plat_TrayShown();
// Where the pointer was on the desktop at the icon's last mouse message (what Windows gives a
// window for its messages): 1, or 0 when the icon had none.
int Plat_TrayMessagePos(int* x, int* y);

// Allows the desktop's screen saver to start, or keeps it off while the program runs (the
// state SDL starts in). Nothing headless.
void Plat_ScreenSaverAllow(bool allow);

// Asks the compositor to leave the program's windows alone (drawn straight to the screen),
// for the windows there are and those made later. 0, or -1 where the desktop has no such
// request (not X11).
int Plat_BypassCompositor(bool on);

// Other programs' top-level windows that are shown, have a title and are neither the
// desktop, a panel, maximised nor full screen: their places are kept (at most `max`), and
// Plat_RestoreOtherWindows puts each one that is still there and has moved or changed size
// back, as a pager asks the window manager (the manager may still decide otherwise). The
// count kept; 0 where the desktop does not list its windows.
int Plat_SaveOtherWindows(int max);
void Plat_RestoreOtherWindows();

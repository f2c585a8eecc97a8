// State shared by the SDL-facing files of the platform layer. Never included outside
// platform/: the engine sees only the Plat_ functions.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "platform/surface.h"
#include "platform/system_info.h"
#include "platform/window.h"

inline constexpr int PLAT_WINDOW_SLOTS = 4;

inline constexpr unsigned PLAT_EXPECT_MINIMIZE = 1;
inline constexpr unsigned PLAT_EXPECT_MAXIMIZE = 2;
inline constexpr unsigned PLAT_EXPECT_RESTORE = 4;

// One engine window slot. `window` and `id` change on the main thread only; the surface
// fields are guarded by `lock` because the frame output may run on the engine thread.
struct PlatWindowState {
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    std::mutex lock;
    // The kept content: 0xAARRGGBB, so bytes B, G, R, A. Empty while the picture is still all
    // opaque black (a new window's), until something draws or presents it; width 0: no
    // picture at all.
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    unsigned presentCount = 0;
    std::vector<PlatFrame> captures;
    // How the kept picture reaches the screen on a real display: a renderer with one
    // streaming texture in the kept picture's byte order (main thread only). Null headless,
    // and where no renderer could be had (the window surface is used then).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    int mouseX = 0; // last cursor position seen in the client area
    int mouseY = 0;
    // Headless drivers keep no window state: the platform keeps it (PLAT_WINDOW_* bits
    // other than SHOWN) and the client size to go back to from a maximised window.
    unsigned headlessState = 0;
    int normalWidth = 0;
    int normalHeight = 0;
    // Headless too: where a full-screen window goes back to.
    int windowedX = 0;
    int windowedY = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
    // PLAT_EXPECT_* bits: state changes the engine asked for and the desktop has not
    // reported yet; those reports are not the user's doing. Main thread only.
    unsigned expectedState = 0;
    // The window offers a maximise box (main thread only): without one the desktop is told
    // so, and a maximise it carries out anyway is taken back.
    bool maximizeBox = true;
    // Minimised as last asked or reported: a window hidden while minimised stays so for the
    // engine (IsIconic), though the desktop forgets a window it no longer shows.
    bool iconic = false;
    // The shape last given (headless, where it is all there is of it: tests read it back).
    std::vector<PlatRect> shape;
    bool shaped = false;
    // The menu bar (platform/menu.cpp), main thread only: its menus and the bar's menu among
    // them (-1: no bar), whether it is the full-screen strip and the strip is shown, the
    // rows it takes above the client area, the entry drawn highlighted, and its drawn
    // picture (null until drawn again) with a count that changes with each new picture.
    PlatMenuSet barMenus;
    int barTop = -1;
    bool barStrip = false;
    bool stripShown = false;
    int barRows = 0;
    int barHot = -1;
    SDL_Surface* barPicture = nullptr;
    unsigned barVersion = 0;
    // The texture the bar picture of that version went up in (surface.cpp).
    SDL_Texture* barTexture = nullptr;
    unsigned barTextureVersion = 0;
    // A child window over the client area that draws nothing of its own (surface.cpp):
    // shown over the kept picture in one colour. Guarded by `lock`.
    bool covered = false;
    PlatRect cover;
    uint32_t coverRgb = 0;
    // The engine's window menu (menu.cpp), opened by Alt and Space: its menus and the top one
    // (-1: none). Main thread only.
    PlatMenuSet systemMenus;
    int systemTop = -1;
    // A double-click on the frame the window manager draws undoes what the manager does on
    // it (main thread only): until `captionHoldUntil` (a tick, 0 none) the next minimise-free
    // change of state the engine did not ask for is taken back. `quietState` (PLAT_EXPECT_*)
    // marks changes asked for only to take such a change back: nobody hears of them.
    bool keepCaptionClicks = false;
    uint32_t captionHoldUntil = 0;
    unsigned quietState = 0;
    // Flashing (main thread only): urgency switches still to come, each `flashInterval` ms
    // after the last, and whether the hint is set now.
    int flashToggles = 0;
    uint32_t flashInterval = 0;
    uint32_t flashNext = 0;
    bool flashOn = false;
};

extern PlatWindowState g_platWindows[PLAT_WINDOW_SLOTS];

// Main thread: destroys every window (video stop).
void PlatWindowsDestroyAll();

// Main thread: a minimise, maximise or restore SDL reported (or a test pushed) for the slot;
// keeps the headless state in step.
void PlatNoteWindowState(int slot, uint8_t sdlWindowEvent);
// Any thread: puts a window event into SDL's queue as the desktop would.
void PlatPushWindowEvent(uint32_t windowId, uint8_t sdlWindowEvent, int data1, int data2);

// Slot of an SDL window id, or -1 when it is none of ours.
int PlatSlotFromWindowId(uint32_t id);

// Main thread: the surface follows a new client size, keeping what it held (new parts black).
void PlatSurfaceResize(int slot, int width, int height);
// Main thread: the surface follows the window's size less the menu bar's rows.
void PlatSurfaceFollowWindow(int slot);
// Main thread: puts the kept content on the screen again (after an expose).
void PlatSurfaceShow(int slot);
// Drops the surface and its captures (window destroyed).
void PlatSurfaceRelease(int slot);
// Main thread: gives a new window its renderer (not headless), or takes the renderer and
// its texture away before the window is destroyed.
void PlatSurfaceAttachRenderer(int slot);
void PlatSurfaceDetachRenderer(int slot);

// The mode as the engine describes modes (a 4-byte pixel format counts as 32 bits).
PlatScreenMode PlatModeOf(const SDL_DisplayMode& mode);

// The X11 part of the window calls, for what SDL has no call for. Each answers -1 where the
// window is not an X11 window (other drivers, or a build without X11). Main thread only.
// The window's title (UTF-8) for what reads WM_NAME.
int PlatX11SetTitle(SDL_Window* window, const char* utf8);
// The window's bounding shape from client-area rectangles (a null list: no shape).
int PlatX11SetShape(SDL_Window* window, const PlatRect* rects, int count);
// The window's X id (0 for a window of another driver).
unsigned long PlatX11WindowId(SDL_Window* window);
// Takes the window off the desktop, minimised (iconic) or not: SDL withdraws only a window
// that is mapped.
int PlatX11Withdraw(SDL_Window* window);
// The file descriptor of the window's X connection; -1 for a window of another driver.
int PlatX11Connection(SDL_Window* window);
// Ends the suspension of the X screen saver that SDL's connection (the window's) holds.
int PlatX11EndScreenSaverSuspend(SDL_Window* window);
// The ICCCM urgency hint (what a window manager shows as a flashing task-bar entry).
int PlatX11SetUrgency(SDL_Window* window, bool on);
// _NET_WM_BYPASS_COMPOSITOR 1 (on), or no such property (off).
int PlatX11SetBypassCompositor(SDL_Window* window, bool on);
// Shows the X cursor font's shape over the window until SDL next sets a cursor on it.
inline constexpr int PLAT_X11_CURSOR_UP_ARROW = 1;
inline constexpr int PLAT_X11_CURSOR_HELP = 2;
int PlatX11DefineFontCursor(SDL_Window* window, int shape);
// Restacks the window: PLAT_STACK_* (directly below `sibling` for PLAT_STACK_BELOW_MAIN).
int PlatX11Restack(SDL_Window* window, int where, SDL_Window* sibling);
// Tells the window manager which functions the window offers (the Motif hints): with the
// maximise box or without it, resizing only when `resizable`, decorations when `bordered`.
int PlatX11SetFunctions(SDL_Window* window, bool maximizeBox, bool resizable, bool bordered);

// The desktop connection (x11_desktop.cpp), main thread only: opened when the video starts
// on X11 and closed before it stops; the pump reads what the X server sent it (presses on
// the windows' frames, the tray icon's messages) and queues the records that follow.
void PlatDesktopOpen();
void PlatDesktopClose();
// SDL's hints and the X error handler the engine's windows and boxes rely on; called before
// anything starts SDL's video (the video itself, a box before it, a query of the desktop).
void PlatVideoPrepare();
// The X error handler that lets a request about a window that has just gone fail quietly:
// set before anything starts SDL's video and again once it runs (over SDL's own), and told
// when SDL's video has ended.
void PlatX11GuardErrors();
void PlatX11SdlVideoEnded();
void PlatDesktopPump();
// The desktop connection's file descriptor, -1 while there is none.
int PlatDesktopConnection();
// Wakes the main thread from Plat_WaitForEvents (any thread): a record was queued, a call
// handed over or input injected.
void PlatWakeMain();
// Whether the compositor is asked to leave the windows alone (new windows follow it).
bool PlatBypassCompositorWanted();
// The cursor (cursor.cpp), main thread: the shape SDL cannot make is laid on the slot's
// window again after SDL set its own there (the window made, the pointer come in, the
// cursor shown again).
void PlatCursorRefresh(int slot);
// Window timers (window.cpp), main thread: the flashing windows' next switches.
void PlatWindowTimers();
// Main thread: a change of state the desktop reported for the slot that the engine must not
// hear of, because it only undid a double-click's (see PlatWindowState).
bool PlatUndoCaptionAction(int slot, uint8_t sdlWindowEvent);
// Queues a record for the window procedure (events.cpp).
struct PlatEvent;
void PlatQueueEvent(PlatEvent&& ev);
// True while records wait for the window procedure.
bool PlatEventsQueued();
// A dialog's wait for its next event, with no time limit: between events it has nothing to
// do, and a timeout would only wake an idle program. False after an error (then it has slept
// 10 ms, so a broken queue cannot spin a core).
bool PlatWaitEvent(SDL_Event* ev);

// The Windows virtual-key code of an SDL key event, or 0 when the key has none.
int PlatVirtualKey(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

// Joystick slots, kept by the event pump as devices come and go.
void PlatJoystickAdded(int deviceIndex);
void PlatJoystickRemoved(SDL_JoystickID instance);
void PlatJoystickCloseAll();
// The device in a slot, or null (test seams).
SDL_Joystick* PlatJoystickDevice(int slot);

// The menu bar (menu.cpp), main thread only. The drawn bar (or shown strip) of a window
// `width` pixels wide, kept by the slot; null when none shows. A press at window point
// (x, y) (SDL's coordinates, the bar's rows included): true when it fell on the bar or the
// shown strip, which then ran its menus when `run` (the left button). A key record for the bar's keys (Alt or F10 alone,
// Alt with a mnemonic). The window's bar and window menu dropped (its window is made or
// destroyed).
SDL_Surface* PlatMenuBarPicture(int slot, int width);
bool PlatMenuBarPress(int slot, int x, int y, bool run);
void PlatMenuBarKey(int slot, const SDL_KeyboardEvent& key);
// A key record for the window menu: Alt and Space (Shift may be held too, for desktops whose
// window manager keeps Alt and Space for its own menu) opens it. True when the key was it.
bool PlatSystemMenuKey(int slot, const SDL_KeyboardEvent& key);
void PlatMenuBarForget(int slot);
// An event the menus do not take, given its usual translation into records (events.cpp).
void PlatTranslateEvent(const SDL_Event& e);

// Event-side state that start and stop reset (key table, focus, pending records).
void PlatEventsReset();
// Main thread: forgets the slot's window (destroyed): its queued records, focus and drag.
void PlatEventsForgetSlot(int slot);
// Main thread: starts following the cursor with the slot's window (Plat_WindowBeginDrag).
void PlatDragBegin(int slot, int x, int y);

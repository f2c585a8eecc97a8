// The engine's windows, addressed by slot 0..3 (0 is the main window). Windows are created
// hidden and keep their picture in a surface of their own (platform/surface.h). Any thread
// may call these; calls off the main thread are handed to it and waited for.
#pragma once
#include <string>
#include <vector>

inline constexpr int PLAT_MAX_WINDOWS = 4;

struct PlatRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Width of the window frame on each side of the client area; all 0 for a frameless window,
// and until the window manager has framed the window (or never, headless).
struct PlatInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PlatWindowSpec {
    int clientWidth = 0;
    int clientHeight = 0;
    int x = 0; // top-left corner of the frame on the desktop
    int y = 0;
    bool bordered = true;   // caption and frame; false gives a bare popup
    bool resizable = false; // sizing frame
    bool topmost = false;
    bool toolWindow = false; // kept off the task bar
    const char* title = "";  // code page 932
};

// Window state bits of Plat_WindowFlags.
inline constexpr unsigned PLAT_WINDOW_SHOWN = 1;
inline constexpr unsigned PLAT_WINDOW_MINIMIZED = 2;
inline constexpr unsigned PLAT_WINDOW_MAXIMIZED = 4;
inline constexpr unsigned PLAT_WINDOW_FOCUSED = 8;
inline constexpr unsigned PLAT_WINDOW_RESIZABLE = 16;
inline constexpr unsigned PLAT_WINDOW_BORDERED = 32;
inline constexpr unsigned PLAT_WINDOW_TOPMOST = 64;
inline constexpr unsigned PLAT_WINDOW_FULLSCREEN = 128;

// Creates the slot's window, hidden, with a black surface of the client size. 0, or -1 when
// the slot is out of range or taken, the size is not positive, or SDL refuses.
int Plat_WindowCreate(int slot, const PlatWindowSpec& spec);
// Destroys the slot's window; its later events are dropped. Nothing when there is none.
void Plat_WindowDestroy(int slot);
int Plat_WindowExists(int slot);

// A window hidden while minimised is shown restored (its PLAT_EV_RESTORED record follows).
void Plat_WindowShow(int slot);
void Plat_WindowHide(int slot);
// Minimised and off the desktop at once (ShowWindow SW_MINIMIZE then SW_HIDE): nothing of the
// window is left on the screen or the task bar; the engine's PLAT_EV_MINIMIZED record follows.
void Plat_WindowMinimizeAndHide(int slot);
// Asks the desktop; the flags and the records (PLAT_EV_MINIMIZED ...) follow when it has
// done so, seen at a later pump. Headless the platform plays the desktop: a maximised
// window fills the work area and restoring gives back the size it had.
void Plat_WindowMinimize(int slot);
void Plat_WindowMaximize(int slot);
void Plat_WindowRestore(int slot);
// Brings the window to the front and gives it the keyboard focus where the desktop allows.
void Plat_WindowRaise(int slot);
// Moves the window with the cursor, as a press on its caption does: while the left button
// stays down the window follows the cursor so that the client point (x, y) stays under it.
// Nothing when the button is already up or the slot has no window.
void Plat_WindowBeginDrag(int slot, int x, int y);

// Title from code page 932.
void Plat_WindowSetTitle(int slot, const char* cp932);
// The title as the desktop shows it, in UTF-8 ("" without a window).
std::string Plat_WindowTitleUtf8(int slot);

// Top-left corner of the frame on the desktop.
void Plat_WindowSetPosition(int slot, int x, int y);
void Plat_WindowGetPosition(int slot, int* x, int* y);
// Top-left corner of the client area on the desktop (what ScreenToClient subtracts).
void Plat_WindowGetClientOrigin(int slot, int* x, int* y);
void Plat_WindowSetClientSize(int slot, int width, int height);
void Plat_WindowGetClientSize(int slot, int* width, int* height);
PlatInsets Plat_WindowFrameInsets(int slot);
// Limits of the client size while the user resizes; 0 leaves that side unlimited.
void Plat_WindowSetMinMaxClient(int slot, int minWidth, int minHeight, int maxWidth, int maxHeight);
void Plat_WindowSetResizable(int slot, bool on);
void Plat_WindowSetBordered(int slot, bool on);
void Plat_WindowSetTopmost(int slot, bool on);
unsigned Plat_WindowFlags(int slot);

// The desktop of the display that holds the slot's window (the first display when the slot
// has none): the whole display, and the part not taken by panels (the work area). 0 or -1.
int Plat_DisplayBounds(int slot, PlatRect* out);
int Plat_DisplayWorkArea(int slot, PlatRect* out);

// The displays (monitors), numbered from 0 in the desktop's order.
int Plat_DisplayCount();
// The display that holds the centre of the slot's window; -1 without a window.
int Plat_WindowDisplay(int slot);
// Display `index`: its area and its work area on the desktop (either output may be null).
// 0, or -1 when there is no such display.
int Plat_DisplayInfo(int index, PlatRect* bounds, PlatRect* work);

// Full screen on the display that holds the window: PLAT_FULLSCREEN_DESKTOP covers it at the
// desktop's own resolution, PLAT_FULLSCREEN_MODE switches the display to the listed mode of
// that width, height and depth (bits as Plat_ScreenModes gives them) for as long as the
// window is full screen, PLAT_FULLSCREEN_OFF gives the window back its place and size. 0, or
// -1 when there is no such mode or the desktop refused (the window is then not full screen).
enum PlatFullScreenKind { PLAT_FULLSCREEN_OFF = 0, PLAT_FULLSCREEN_DESKTOP = 1, PLAT_FULLSCREEN_MODE = 2 };
int Plat_WindowSetFullScreen(int slot, int kind, int width = 0, int height = 0, int bits = 0);

// The part of the window that exists, as rectangles of client pixels ((0, 0) is the client
// area's top-left corner); outside them the window is a hole the desktop shows through. An
// empty list leaves nothing of the window. 0, or -1 where the desktop cannot shape windows.
int Plat_WindowSetShape(int slot, const PlatRect* rects, int count);
// Headless, where a shape is only kept: the last one given. 0, or -1 when the window has
// none (or is a desktop's, which keeps it itself).
int Plat_WindowShape(int slot, std::vector<PlatRect>* out);

// Places the window in the desktop's stacking order: on top of the others, below all of
// them, or directly below the main window (slot 0). 0, or -1 where the desktop cannot say
// where a window stacks (or, for PLAT_STACK_BELOW_MAIN, without a main window).
enum PlatStack { PLAT_STACK_TOP = 0, PLAT_STACK_BOTTOM = 1, PLAT_STACK_BELOW_MAIN = 2 };
int Plat_WindowStack(int slot, int where);

// With the maximise box off the desktop is told not to offer maximising the window, and a
// maximise it carries out anyway is taken back before the engine hears of it. On at creation.
void Plat_WindowSetMaximizeBox(int slot, bool on);

// Draws the player's attention to the window: its task-bar entry flashes `count` times,
// `intervalMs` on and as long off (a desktop's usual interval for 0 or less); on X11 the
// urgency hint is set and cleared so. `count` 0 or less stops a flashing. 0, or -1 where the
// desktop has no such signal (headless).
int Plat_WindowFlash(int slot, int count, int intervalMs);

// A double-click on the frame the desktop draws around the window (its caption, its borders)
// comes as a PLAT_EV_CAPTION_DOUBLE_CLICK record where the desktop tells of it (X11). With
// `keep` on, what the window manager does on it (maximising or restoring the window) is taken
// back before the engine hears of it, as a window procedure that answers the double-click
// itself keeps Windows from acting. Off when the window is made.
void Plat_WindowKeepCaptionClicks(int slot, bool keep);

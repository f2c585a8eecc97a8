// Display modes: the main window windowed, maximised or full screen (at the desktop's
// resolution or in a display mode of its own), the output size of the picture inside the
// client area by the aspect mode, the aspect-true sizing of the window, and the monitor that
// holds it. The sizes themselves are the shared display sizes (include/display_sizes.h).
//
// Threads: every display size, the screen buffer and the state below belong to the thread
// that runs the frames. The window procedure (main thread) only queues what the desktop
// reported (Disp_QueueWindowEvent); the frame thread applies it at the start of its next
// frame (Disp_ApplyWindowEvents), in order, through the sizing handlers below.
#pragma once
#include "include/display_sizes.h"
#include "platform/system_info.h"

#include <cstdint>
#include <string>
#include <vector>

struct WindowRecord;

// A rectangle on the desktop as the monitor queries give it.
struct DispRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The monitor that holds the main window, and its display index (last seen by a move;
// command 105 answers it).
extern DispRect g_monitorRect;
extern int32_t g_monitorIndex;

// Kept when a maximise is accepted, for the way back: the frame's extra size under the
// style before a style change (and whether it is kept), the client and output sizes, and
// the flag that the next position change is the restore.
extern int32_t g_frameExtraWidth;
extern int32_t g_frameExtraHeight;
extern uint8_t g_frameExtraKept;
extern int32_t g_savedClientWidth;
extern int32_t g_savedClientHeight;
extern int32_t g_savedOutputWidth;
extern int32_t g_savedOutputHeight;
extern uint8_t g_restoreFromMaximized;

// The display mode change the desktop refused (reported, not fatal).
inline constexpr int ERR_DISPLAY_MODE_REFUSED = 105210;

// ---- Output size and screen buffer.

// The output size and mode for a logical picture in a client area, by the aspect mode (a
// maximised window always fits), never beyond the screen except to fill it; the screen
// buffer follows a changed output size. Sizes are worked out in 64 bits. 0.
int Disp_ComputeOutputSize(int32_t logicalWidth, int32_t logicalHeight, int32_t clientWidth,
                           int32_t clientHeight);
// The screen buffer made anew for a width x height output: a side above 8192 shows the
// picture-size box and reports 100010, no memory reports 104030; both fatal, leaving the
// buffer null. 0, or -1 after such a report.
int Disp_AllocScreenBuffer(int32_t width, int32_t height);

// ---- Windowed and full screen.

// 1 full screen, any other value windowed: 1 when the mode changed, 0 when it already was.
int Disp_SetFullScreen(uint8_t value);
// The main window covers its monitor, at the desktop's resolution or, with the resolution
// change of the player settings, in the smallest display mode of the monitor's own shape
// that holds the picture. 0, or -1 when that failed (the window is windowed again).
int Disp_EnterFullScreen(WindowRecord* record);
// Back to the window: the picture at its logical size, the desktop's mode, the monitor the
// window is on. 0.
int Disp_EnterWindowed(WindowRecord* record);
// The desktop's own mode again, the window's frame back, a maximised window restored.
void Disp_RestoreDesktopMode(WindowRecord* record);
// Puts the main window full screen on display `display` at the client size (the display's
// own mode unless the resolution is to change). 0; -1 after the box of a missing mode or
// the report of a refused one, with the window windowed again.
int Disp_ChangeDisplayMode(WindowRecord* record, int display);
// The display mode for a picture of the logical size on a monitor: the smallest listed mode
// of `bits` bits with exactly the monitor's shape (width * 1000 / height as integers) and at
// least the logical size; a candidate replaces the best so far only when smaller on both
// sides. False when none qualifies.
bool Disp_ChooseFullScreenMode(const std::vector<PlatScreenMode>& modes, int32_t monitorWidth,
                               int32_t monitorHeight, int32_t logicalWidth, int32_t logicalHeight,
                               int32_t bits, int32_t* width, int32_t* height);

// ---- Monitors.

struct DispMonitorInfo {
    DispRect monitor;
    DispRect work;
    bool primary = false;
    std::string device; // "\\.\DISPLAYn", n the display index + 1
};
// The display index of the monitor holding the centre of the window (platform slot
// `handle`), with its rectangle into g_monitorRect and its device name into `name` when one
// is asked for. 0 when unknown (no window; a failed query leaves a zero-sized rectangle at
// the window's corner).
int Disp_FindMonitor(int32_t handle, std::string* name);
// Nonzero when `monitor` was described; without the desktop's monitor list, the one
// pseudo-monitor of the start-up's desktop size.
int Disp_GetMonitorInfo(int monitor, DispMonitorInfo* info);
// 1 when the desktop lists its monitors.
int Disp_LoadMonitorApi();
// Other programs' window placements around full screen (a change of the display mode may
// move them): the shown, titled ones are kept (at most DISP_MAX_SAVED_WINDOWS; the count
// kept) and those that moved put back where the desktop lets a program ask for that (X11).
inline constexpr int DISP_MAX_SAVED_WINDOWS = 1024;
int Disp_SaveOtherWindows();
void Disp_RestoreOtherWindows();
// The compositor is asked to leave the engine's windows alone (no desktop here lets a
// program switch it off for the session): 0, or -1 where the desktop has no such request.
int Disp_DisableComposition();

// ---- The window procedure's sizing handlers (frame thread).

// The client size the desktop reported: the main window, windowed, is made true to the
// picture's aspect within the screen; otherwise the window keeps the frame around its
// client size (sub-windows: their logical size).
void Wnd_OnSize(WindowRecord* record, int32_t clientWidth, int32_t clientHeight);
// Which edges of the frame a resize moved.
enum DispSizingEdge : uint8_t { SIZING_LEFT_RIGHT, SIZING_TOP_BOTTOM, SIZING_CORNER };
// A size being dragged out made true to the logical aspect: a side edge sets the height
// from the width, the top or bottom edge the width from the height, a corner the larger of
// the two. Client sizes.
void Wnd_OnSizing(uint8_t edge, int32_t* clientWidth, int32_t* clientHeight);
// The smallest size the main window may be dragged to (a quarter of the picture's shorter
// side), handed to the desktop; the largest on the screen is only computed: the size
// handler keeps to it.
void Wnd_OnGetMinMaxInfo(WindowRecord* record);
// The main window's position or state changed: the way back from maximised, or a maximised
// window's new client size.
void Wnd_OnPosChanged(WindowRecord* record, int32_t clientWidth, int32_t clientHeight);
// The main window moved: the monitor that holds it.
void Wnd_OnMove(WindowRecord* record, int32_t x, int32_t y);
// 0 (swallowed) in full screen and maximised, where the output paints the whole client area.
int Wnd_OnEraseBackground();
// The system command's part for the main window, windowed (Wnd_OnSysCommand, frame thread):
// a maximise keeps the sizes for the way back and gives a fixed frame a sizing frame for
// the time; a restore takes that frame away again once the window is back at its size, and
// marks the next position change as the way back.
void Disp_AcceptMaximize(WindowRecord* record);
// The frame's extra size kept for the record's window before its style changes.
void Disp_KeepFrameExtra(WindowRecord* record);
void Disp_AcceptRestore(WindowRecord* record);
// The Flash window and the movie's video follow the picture's scale and offset.
void Wnd_PlaceFlashWindow(double scaleX, double scaleY);
void Wnd_PlaceMovieWindow(double scaleX, double scaleY);
// The frame's extra width and height under the window's current style (0 until the
// desktop has framed the window).
void Wnd_GetFrameExtra(WindowRecord* record, int32_t* width, int32_t* height);
// Gives the window a sizing frame or takes it away.
void Wnd_SetStyle(WindowRecord* record, bool resizable);

// ---- From the window procedure to the frame thread.

enum DispEventKind : uint8_t {
    DISP_EV_MOVE,       // x, y: the client area's new corner
    DISP_EV_SIZE,       // x, y: the new client size
    DISP_EV_SYSCOMMAND, // a maximise or restore the desktop carried out, or one the engine posts
};
struct DispEvent {
    uint8_t kind = DISP_EV_MOVE;
    int32_t window = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t command = 0;       // DISP_EV_SYSCOMMAND: WND_SC_MAXIMIZE, WND_SC_RESTORE, WND_SC_MINIMIZE
    bool done = false;          // the desktop already did it (the player's doing)
    bool fromMinimized = false; // a restore out of the minimised state
};
// Any thread.
void Disp_QueueWindowEvent(const DispEvent& event);
// A system command posted to a window, as PostMessage would: the frame thread decides it
// (Wnd_OnSysCommand) and carries it out at its next frame.
void Disp_PostSysCommand(WindowRecord* record, uint32_t command);
// Frame thread: applies what was queued, in order. The main window's own resizes are
// applied once the desktop has settled on a size, so that a maximise reported in two
// steps is never mistaken for a drag.
void Disp_ApplyWindowEvents();
// Asks the desktop for a client size, remembered as the engine's own request (the size
// that comes back is then applied at once).
void Disp_RequestClientSize(WindowRecord* record, int32_t width, int32_t height);
// The window's frame changed (a sizing frame added or taken away): its size handler runs at
// the next frame with the client size as it is, as Windows sends it after such a change.
void Disp_FrameChanged(WindowRecord* record);
// Forgets everything queued or pending and the state above (a run starts). Frame thread.
void Disp_ResetState();

// The four windows: their records, their creation on the desktop, and the one window
// procedure that turns the platform's window records (platform/events.h) into the engine's
// reports, confirms or forwards close requests and hands sizing to the display code.
// The procedure and the pump run on the main thread; the functions marked "frame thread"
// run inside the frame step.
#pragma once
#include "include/window_record.h"
#include "platform/events.h"

#include <cstdint>
#include <string>
#include <vector>

// System commands, numbered as Windows numbers them (the low four bits cleared).
inline constexpr uint32_t WND_SC_MINIMIZE = 0xF020;
inline constexpr uint32_t WND_SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t WND_SC_CLOSE = 0xF060;
inline constexpr uint32_t WND_SC_RESTORE = 0xF120;
inline constexpr uint32_t WND_SC_SCREENSAVE = 0xF140;
// The window-size item the main window's system menu carries.
inline constexpr uint32_t WND_MENU_RESET_SIZE = 30001;

// The tray icon's id and the mouse messages its records carry.
inline constexpr int WND_TRAY_ICON_ID = 123;
inline constexpr int64_t WND_TRAY_LEFT_DOWN = 0x201;
inline constexpr int64_t WND_TRAY_LEFT_DOUBLE = 0x203;
inline constexpr int64_t WND_TRAY_RIGHT_DOWN = 0x204;
inline constexpr int64_t WND_MCI_NOTIFY_SUCCESSFUL = 1;

// At most this many names are kept from one drop.
inline constexpr size_t WND_MAX_DROPPED_FILES = 65536;
// The files last dropped, guarded by g_lock (Wnd_CopyDroppedFiles takes it).
extern int32_t g_droppedCount;
extern std::vector<std::string> g_droppedFiles;

// Allocates the four records (keeping any allocated before) and constructs them; every slot
// state becomes WND_SLOT_CLOSED. A run starts here: a quit posted by an earlier run is
// forgotten. 0, or -1 when memory is short.
int Wnd_AllocRecords();
// Index set; idle state, show, alpha, active, layer set, menu path, drawn and the class
// byte cleared; no window; also clears the mouse-moved and wheel reports.
void Wnd_ConstructRecord(WindowRecord* record, int index);
// Defaults for a window about to be created: client size := logical size, picture offset
// 0, bitmap header, title (cut at 262 bytes on a character boundary), show 1 for windows
// 1..3, alpha 256, close mode CLOSE_CONFIRM, minimise allowed, maximise allowed for window
// 0 only, every cursor-reveal switch on. 0.
int Wnd_InitRecord(WindowRecord* record, const char* title);
// The record's title (cut at 262 bytes on a character boundary), shown by its window when
// it has one.
void Wnd_SetTitle(WindowRecord* record, const char* title);
// The bitmap header from the logical size: 40, width, height, 1 plane, 32 bits, RGB.
void Wnd_InitDibHeader(WindowRecord* record);
// The whole client area black at once (the bitmap header then describes one pixel, until
// the next output sets it again).
void Wnd_ClearBlack(WindowRecord* record);

// Creates the record's window on the desktop, hidden, with a client area of the logical
// size: window 0 (and every window while the main window has no frame) clipped to the work
// area and centred in it, the others at (0, 0). Sets the handle and the slot state.
// 1 created, 0 failed (nothing reported: the caller reports it). Main thread or any thread.
int Wnd_Create(WindowRecord* record, const char* title);
// Destroys every window still open without any report or quit (shutdown).
void Wnd_DestroyAll();

// The window procedure: the record of the record's slot, or nothing for records of no
// window. 1 when the default action was taken, 0 when the message was answered.
int Wnd_MainProc(const PlatEvent& event);
int Wnd_HandleMessage(WindowRecord* record, const PlatEvent& event);
// A system command before Windows would act on it: 1 pass, 0 swallow.
int Wnd_OnSysCommand(WindowRecord* record, uint32_t command);
void Wnd_OnActivate(WindowRecord* record, bool active);
// A double-click on the window's frame (WM_NCLBUTTONDBLCLK): with the caption-click switch
// the script hears of it (not when maximised) and the window stays as it is (0); otherwise
// the desktop acts on it (1).
int Wnd_OnCaptionDoubleClick(WindowRecord* record);
// The window closes: slot state WND_SLOT_CLOSED, the window destroyed, Wnd_OnDestroy.
void Wnd_OnClose(WindowRecord* record);
// The tray icon and the menus go; unless the close mode is CLOSE_WINDOW_ONLY the message
// loop is told to end. The record loses its handle, active flag and cursor flags.
void Wnd_OnDestroy(WindowRecord* record);
// Replaces the dropped-file list (at most WND_MAX_DROPPED_FILES names) under g_lock.
void Wnd_OnDropFiles(WindowRecord* record, const std::vector<std::string>& names);
void Wnd_OnMciNotify(int64_t notification);
// 1 while the desktop shows the window minimised (IsIconic). Any thread.
int Wnd_IsMinimized(const WindowRecord* record);
// The window's last frame is shown again at once, and its layer set will be redrawn whole
// by the next frame.
void Wnd_Repaint(WindowRecord* record);

// What the windows ask of the layer set they show (shell/window_layers.cpp), frame thread:
// Marks the root layer of the set the window shows wholly changed (dirty, full redraw, the
// whole picture as its rectangle); -1 when that could not be done.
int Wnd_MarkLayerSetChanged(WindowRecord* record);
// The colour 0xRRGGBB of the hit-test layer's pixel under the window's cursor, or -1 when
// the cursor is outside the layer's picture or the layer has none.
int64_t Wnd_HitTestPixel(WindowRecord* record);
// Shows the window's kept frame again at once; 0 or -1.
int Wnd_ShowKeptFrame(WindowRecord* record);

// Runs the window procedure on every waiting record. 1 once a window's destruction has told
// the message loop to end (the remaining records then stay queued), 0 otherwise.
int Wnd_PumpMessages();
// Messages the pump has handed to the window procedure since the start (main thread): the
// main loop runs a frame after any of them before it may sleep.
extern uint64_t g_wndMessagesHandled;
// Tells the message loop to end (PostQuitMessage).
void Wnd_PostQuit();
int Wnd_QuitPosted();
// Forgets a posted quit and everything handed to the frame thread (a run starts).
void Wnd_ResetMessageState();

// Frame thread, called by input sampling: the layer sets of repainted windows are marked
// for a whole redraw, and windows destroyed since the last frame lose their drawn flag and
// read the cursor as outside.
void Wnd_ApplyPendingChanges();
// Frame thread: a left press recorded by the window procedure is tried against the
// hit-test layer; a non-black pixel under the cursor starts moving the window with the
// cursor. Called by input sampling.
void Wnd_StartPendingDrag();

// What the window records, the window procedure and input sampling need from other parts of
// the engine: from those that exist, their headers; from those still being written (display
// modes, menus, cursor, movies), the names their owners will define, with bodies in
// shell/pending_*.cpp that do only what the windows and input need today and never claim
// work they did not do. Each owner replaces its file and moves the declarations into its
// own header.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

struct WindowRecord;

// --- start-up: the shared lock and the close request ---
#include "shell/app.h"
// --- appended data (shell/pending_package.cpp): in the screen-saver build the main window
// stays on top.
extern uint8_t g_screenSaverBuild;

// --- project and player settings: the title, frame and resolution switches ---
#include "include/player_settings.h"
#include "include/project_settings.h"
inline constexpr size_t TITLE_BYTES = PROJECT_TITLE_MAX + 1;

// --- frame step and pacing: g_frameTime, the current frame's time stamp ---
#include "shell/frame.h"

// --- display modes (shell/pending_display.cpp) ---
void Wnd_OnMove(WindowRecord* record, int x, int y);
void Wnd_OnSize(WindowRecord* record, int width, int height);
void Wnd_OnPosChanged(WindowRecord* record);
// The frame's extra width and height under the window's current style.
void Wnd_GetFrameExtra(WindowRecord* record, int* width, int* height);
// Gives the window a sizing frame or takes it away.
void Wnd_SetStyle(WindowRecord* record, bool resizable);
// Kept when a maximise is accepted, for the way back.
extern int32_t g_frameExtraWidth;
extern int32_t g_frameExtraHeight;
extern uint8_t g_frameExtraKept;
extern int32_t g_savedClientWidth;
extern int32_t g_savedClientHeight;
extern int32_t g_savedOutputWidth;
extern int32_t g_savedOutputHeight;
extern uint8_t g_restoreFromMaximized;
// The device reset of the renderer (the drawing modes are player settings).
extern uint8_t g_deviceResetPending;

// --- menus (shell/pending_menu.cpp) ---
inline constexpr int MENU_SLOT_BAR = 0;
inline constexpr int MENU_SLOT_POPUP = 1;
inline constexpr int MENU_SLOT_TRAY = 2;
struct ScreenPoint {
    int32_t x;
    int32_t y;
};
extern std::atomic<uint8_t> g_menuStripShown;
extern std::atomic<int32_t> g_popupMenuSlot; // a popup the next frame opens (0: none)
extern std::atomic<ScreenPoint> g_popupPos;  // where, on the desktop
void Menu_DestroySlot(int slot);
// Hides the full-screen menu strip in windowed mode, shows it near the top in full screen.
void Menu_RevealMenuStrip();

// --- cursor, tray icon and screen saver (shell/pending_cursor.cpp) ---
extern std::atomic<uint8_t> g_cursorShown;   // 1 at start
extern std::atomic<uint8_t> g_cursorRequest; // 0 none, 1 show, 2 hide
extern uint8_t g_cursorHideIdle;             // 1 at start
extern int32_t g_cursorIdleDelay;            // 2500 ms at start
extern uint8_t g_blockScreenSaver;           // 1 at start
void Cursor_Reveal();
void Cursor_ApplyPending();
void Wnd_RemoveTrayIcon();

// --- script machine: the pause and running in the background ---
#include "vm/thread.h"

// --- the layer set a window shows (shell/window_layers.cpp) ---
// Marks the root layer of the set the window shows wholly changed (dirty, full redraw, the
// whole picture as its rectangle); -1 when that could not be done.
int Wnd_MarkLayerSetChanged(WindowRecord* record);
// The colour 0xRRGGBB of the hit-test layer's pixel under the window's cursor, or -1 when
// the cursor is outside the layer's picture or the layer has none.
int64_t Wnd_HitTestPixel(WindowRecord* record);
// Shows the window's kept frame again at once; 0 or -1.
int Wnd_ShowKeptFrame(WindowRecord* record);

// --- movies (shell/pending_media.cpp) ---
extern std::atomic<uint8_t> g_movieMciOpen;
extern std::atomic<uint8_t> g_moviePlaying;
// Collects the movie player's waiting events; 1 when the movie ended.
int Wnd_OnMovieEvent();

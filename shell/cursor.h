// The mouse cursor and the tray icon. The cursor is shown and hidden by requests that the
// next frame's input sampling carries out (Cursor_ApplyPending), so any thread may ask; the
// engine keeps its own count of what it asked. Scripts choose the cursor (slot 70) and the
// tray icon (slot 98).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

extern std::atomic<uint8_t> g_cursorShown;   // 1 at start
extern std::atomic<uint8_t> g_cursorRequest; // 0 none, 1 show, 2 hide
extern uint8_t g_cursorHideIdle;             // 1 at start: hide after keyboard use
extern int32_t g_cursorIdleDelay;            // 2500 ms at start

// Shows a hidden cursor (asked for; the next Cursor_ApplyPending shows it).
void Cursor_Reveal();
// Carries out the request pending, if any.
void Cursor_ApplyPending();

struct WindowRecord;
struct TreeNode;
// Makes the layer's top-left width x height pixels the cursor over the window with the hot
// spot given; a layer without pixels or a cursor the desktop refuses shows a box (no
// caption) and leaves the cursor as it is. True when it became the cursor.
bool Cursor_FromLayer(WindowRecord* window, TreeNode* layer, int32_t width, int32_t height, int32_t hotX,
                      int32_t hotY);

// The tray icon: added, its tip (at most 63 bytes), whether a layer gave its picture (else
// the program's icon) and the picture shown. It goes into the desktop's notification area
// where one runs (platform/desktop.h); its menu is menu slot 2.
struct TrayIconState {
    bool added = false;
    bool layerIcon = false;
    std::string tip;
    std::vector<uint8_t> picture; // 16 x 16, B, G, R, A
};
const TrayIconState& Wnd_TrayIcon();
// Removes the tray icon when there is one.
void Wnd_RemoveTrayIcon();

// Slot 70: the cursor's visibility, idle hiding and shape. Slot 98: the tray icon.
int Cmd_MouseCursor();
int Cmd_TrayIcon();

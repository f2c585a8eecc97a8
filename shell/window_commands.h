// The window commands: scripts open, place, hide, flash and shape the four windows and read
// their state (command slots 103 to 105). They run on the frame thread; what they ask of the
// desktop goes through the platform, and what the display code owns through shell/display.h.
#pragma once
#include "platform/window.h"

#include <cstdint>
#include <vector>

struct WindowRecord;
struct LayerRecord;

// Error codes of the window commands. Texts come from kvbin\kve.kbn.
enum WindowErrCode : int {
    ERR_WINDOW_VALUE = 101310,     // a value the window cannot take (command, parameter, value)
    ERR_WINDOW_NO_TITLE = 101320,  // a window to create without a title (command)
    ERR_WINDOW_HIDE_MAIN = 101330, // the main window hidden by the hide command (command, parameter, value)
};

// At most this many rectangles make a window region; a picture with more runs makes none.
inline constexpr int WND_REGION_MAX_RECTS = 1999;

// Slot 103: creates a sub-window or changes any window. Slot 104: hides a sub-window.
// Slot 105: stores one of a window's values into a script variable.
int Cmd_WindowSet();
int Cmd_WindowHide();
int Cmd_WindowInfo();

// Draws attention to the window's task-bar entry (`count` flashes; the desktop chooses its
// own rhythm, so `intervalMs` only says what was asked). 0, or -1 where there is no such
// signal.
int Wnd_Flash(int32_t handle, int32_t intervalMs, int32_t count);
// The window's region from a layer's picture: every pixel that is not black stays, black
// ones are holes (alpha does not count). 0, or -1 when the layer has no picture or its
// picture has too many runs for a region.
int Wnd_RegionFromLayer(int32_t handle, const LayerRecord* layer);
// The region of a top-down B, G, R, A picture as one-row rectangles, one per horizontal run
// of pixels that are not opaque black, top row first. False (and no region) when a run
// beyond WND_REGION_MAX_RECTS is found.
bool Wnd_RegionFromBitmap(const uint8_t* pixels, int32_t width, int32_t height, std::vector<PlatRect>* rects);

// The screen-saver preview: a picture shown in a child of a window another program owns,
// named by its desktop id (an X11 window id).
#pragma once
#include <cstdint>

// Creates the child window over the whole parent, draws the top-down RGB picture at its
// top-left (nothing when null) and runs until the parent goes away. 0, or -1 where there is
// no such window or no X11 display.
int Plat_RunPreviewWindow(uint64_t parent, const uint8_t* rgb, int width, int height);

// The main window's picture sizes and display state, kept by the display code and read by
// input sampling, the window procedure and the frame output. Every part that draws to or
// reads from the screen buffer uses the output size.
#pragma once
#include "include/project_settings.h" // the logical (project screen) size

#include <cstdint>

extern int32_t g_clientWidth; // the main window's client size
extern int32_t g_clientHeight;
extern int32_t g_outputWidth; // the scaled picture, and the screen buffer's size
extern int32_t g_outputHeight;
extern int32_t g_outputOffsetX; // where the picture starts in the client area
extern int32_t g_outputOffsetY;
extern uint8_t g_fullScreen;
extern uint8_t g_maximized;
// The screen buffer the frame output scales the main window's picture into: output width x 4
// x (output height + 1) + 4 bytes, allocated at start-up; null when the output size is too
// large or memory was short (the run then goes on stopped).
extern uint8_t* g_screenBuffer;
// The colour depth full-screen modes use: the desktop's, taken at start-up.
extern int32_t g_fullScreenBits;

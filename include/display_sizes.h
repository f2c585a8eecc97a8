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

// How the output size was chosen from the client size.
enum OutputMode : uint8_t {
    OUTPUT_UNSCALED = 0,   // the logical size
    OUTPUT_FIT_WIDTH = 1,  // the client width, the height in the picture's aspect
    OUTPUT_FIT_HEIGHT = 2, // the client height, the width in the picture's aspect
    OUTPUT_STRETCH = 3,    // the client size
};
extern uint8_t g_outputMode;

// The main window's scaled picture: g_outputWidth x g_outputHeight pixels (B, G, R, A rows
// of g_outputWidth * 4 bytes) in a buffer of g_outputWidth * 4 * (g_outputHeight + 1) + 4
// bytes, allocated at start-up and reallocated whenever the output size changes; null when
// the output size is too large or memory was short (a fatal report, so no frame goes out).
extern uint8_t* g_screenBuffer;
// The colour depth full-screen modes use: the desktop's, taken at start-up.
extern int32_t g_fullScreenBits;

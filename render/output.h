// Frame output: once per drawn frame each window's composed root layer goes onto the window.
// Windows 1 to 3 show their picture unscaled at the root layer's position. The main window
// shows it at the output size (include/display_sizes.h): unscaled when that is the picture's
// size, otherwise scaled on the CPU into the screen buffer (smooth or nearest, as the
// settings and the display mode choose) or, full screen without an aspect mode, stretched
// by the blit itself; in full screen and maximised it is centred in the client area and
// the area around it is black. A window that is hidden, or shows no layer, is painted
// black once.
//
// The blit and the present are the platform's (platform/surface.h): each window keeps what
// was drawn into it, as GDI windows do, and shows it at every present.
//
// Runs on the frame-step thread; the scalers use the worker pool.
#pragma once
#include "include/layer_record.h"
#include "include/window_record.h"

#include <cstdint>

// One window's output for this frame: a hidden window (show byte 0, no layer, or the root
// layer invisible) that was drawn is painted black and loses its drawn byte; a visible one
// whose root layer is dirty is drawn and presented. Returns g_stopFlag.
int Out_PaintWindow(WindowRecord* window);

// Puts the root layer's update onto the window and presents it: nothing while the stop flag
// is set, for an empty update rectangle, an output size without area or a layer without a
// picture. The main window's offsets (g_outputOffsetX/Y) are written here.
void Out_PresentFrame(WindowRecord* window, LayerRecord* root);

// The main window's frame through the GPU device, for g_gpuPresent: 0 when shown, -1 when it
// could not be (the caller then falls back to the CPU output).
int Out_PresentGpu(const uint8_t* pixels);

// The drawing device: brought up at start-up when a GPU drawing mode is on, its capabilities
// checked, reset after a display change, and released at shutdown. The software 3D device
// stands in for the graphics card. What the layers ask of the GPU scene (texture upload, the
// scene draw) is declared in include/layer_gpu.h, the GPU output in render/output.h.
#pragma once
#include <cstdint>

// 0 running, 1 unusable (drawing falls back to the CPU with a box), -1 a failure that stops
// the run.
int D3d_Startup();
// Releases every device object; 0.
int D3d_ReleaseAll();

// Set when a display change means the device must be reset before the next GPU frame.
extern uint8_t g_deviceResetPending;

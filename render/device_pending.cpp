// Stand-in for the drawing device. None exists yet, so a GPU drawing setting finds the device
// unusable and the start-up falls back to CPU drawing with its message; there is nothing to
// release or reset. The device bring-up replaces this file.
#include "render/device.h"

uint8_t g_deviceResetPending = 0;

int D3d_Startup()
{
    return 1; // unusable: draw on the CPU
}

int D3d_ReleaseAll()
{
    return 0;
}

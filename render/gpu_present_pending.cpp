// Stand-in for the GPU output until the software device is built; that work replaces this
// file. No device exists, so the frame cannot go out this way: the caller shows its box
// once and the CPU output takes over, as on a machine whose device failed.
#include "render/output.h"

int Out_PresentGpu(const uint8_t*)
{
    return -1;
}

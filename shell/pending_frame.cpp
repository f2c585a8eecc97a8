// Stand-in for the frame step's time stamp, which pacing sets each frame. Replaced by the
// main loop and frame step.
#include "shell/pending.h"

uint32_t g_frameTime = 0;

// How far the run has come: frame steps begun (counted before anything else in a step, even
// while frames are frozen) and script passes run. Both only grow; the frame step counts them
// and scripts read them as system variables. Frame thread only.
#pragma once
#include <cstdint>

extern uint64_t g_frameCounter;
extern uint64_t g_vmPassCounter;
// The frame-pacing clock: the engine clock at the start of the current frame period.
extern uint32_t g_frameClock;

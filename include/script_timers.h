// The four script timers. Each counts milliseconds of the engine clock (Plat_TickMs) from its
// base; a stopped timer stands still at the moment it was stopped. The start-up sets every
// base to the same moment, the script pause moves the bases of running timers past the paused
// time, the screen options command stops and restarts single timers, and scripts read them as
// system variables (vm/script_timers.h holds the operations). Frame thread only.
#pragma once
#include <cstdint>

inline constexpr int SCRIPT_TIMERS = 4;

extern uint32_t g_timerBase[SCRIPT_TIMERS];       // engine clock at the timer's zero
extern uint8_t g_timerRunning[SCRIPT_TIMERS];     // 1 at start
extern uint64_t g_timerPauseStart[SCRIPT_TIMERS]; // engine clock when it was stopped

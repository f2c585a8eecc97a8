// The script timers' operations on the engine clock.
#include "vm/script_timers.h"

#include "include/script_timers.h"
#include "platform/platform.h"

// Holds the tick at which each stopped timer stood still; reading measures up to it, and
// restarting shifts the base by the time since.
uint64_t g_timerPauseStart[SCRIPT_TIMERS] = {};

int64_t ScriptTimer_Read(int timer)
{
    if (timer < 1 || timer > SCRIPT_TIMERS) return 0;
    int i = timer - 1;
    uint32_t end = g_timerRunning[i] ? Plat_TickMs() : static_cast<uint32_t>(g_timerPauseStart[i]);
    // The 32-bit cast handles the wrap: base 0xFFFFFF00 and end 0x100 give 512.
    return static_cast<uint32_t>(end - g_timerBase[i]);
}

void ScriptTimer_SkipPause(uint32_t pausedMs)
{
    for (int i = 0; i < SCRIPT_TIMERS; ++i)
        if (g_timerRunning[i]) g_timerBase[i] += pausedMs;
}

void ScriptTimer_SetRunning(int timer, uint8_t running)
{
    if (timer < 1 || timer > SCRIPT_TIMERS) return;
    int i = timer - 1;
    if (g_timerRunning[i] && running == 0) {
        g_timerRunning[i] = 0;
        g_timerPauseStart[i] = Plat_TickMs();
    } else if (!g_timerRunning[i] && running == 1) {
        g_timerRunning[i] = 1;
        // Base 1000, stopped at 5000, restarted at 8000: the base becomes 4000 and the count
        // resumes at 4000.
        g_timerBase[i] += Plat_TickMs() - static_cast<uint32_t>(g_timerPauseStart[i]);
        g_timerPauseStart[i] = 0;
    }
}

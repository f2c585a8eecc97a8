// Stand-in definitions of the pixel core's switches (see settings_pending.h); this file goes
// when the pixel core's definitions arrive.
#include "shell/settings_pending.h"

uint8_t g_allowSse = 1;
uint8_t g_maxWorkers = 4;
uint8_t g_minWorkers = 1;
uint8_t g_workerCount = 1;
uint8_t g_cpuMmx = 0;
uint8_t g_cpuSse = 0;
uint8_t g_cpuSse2 = 0;

// CPU features, the SIMD switches of the player settings and the worker count. The settings
// loader and the system probes write them at start-up, before the kernels are chosen and the
// worker pool starts; afterwards they are only read (kernels, SIMD paths of the picture code,
// the pool).
#pragma once
#include <cstdint>

// CPU feature bytes, 0 or 1 each, 0 until Px_DetectCpu has run.
extern uint8_t g_cpuMmx;
extern uint8_t g_cpuSse;
extern uint8_t g_cpuSse2;

// Fields 2 and 3 of kvcfg.dat (player settings); 1 unless the settings file clears them. Every SIMD
// path of the picture code runs only when g_cpuSse and g_allowSse are both set; the kernel
// set follows the rule of Px_ChooseLevel.
extern uint8_t g_allowSse;
extern uint8_t g_allowSse2;

// Worker threads: g_workerCount = min(g_maxWorkers, max(processor count, g_minWorkers)),
// set before the pool starts. g_maxWorkers is 4, or 1 when the settings file asks for a
// single worker; g_minWorkers is 1.
extern uint8_t g_maxWorkers;
extern uint8_t g_minWorkers;
extern uint8_t g_workerCount;

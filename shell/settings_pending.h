// Switches and CPU feature bytes that the pixel core owns (kernel choice, worker pool) but
// the settings loader and the system probes set. Declared here until the pixel core's own
// declarations are in the tree; settings_pending.cpp defines them meanwhile.
#pragma once
#include <cstdint>

extern uint8_t g_allowSse;    // 1: SSE kernels and SIMD paths allowed (kvcfg.dat)
extern uint8_t g_maxWorkers;  // 4: most worker threads (kvcfg.dat may make it 1)
extern uint8_t g_minWorkers;  // 1: least worker threads
extern uint8_t g_workerCount; // worker threads to start, from the processor count
extern uint8_t g_cpuMmx;      // CPU features, set by the kernel choice at start-up
extern uint8_t g_cpuSse;
extern uint8_t g_cpuSse2;

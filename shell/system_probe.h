// System probes at start-up (OS code, processors and workers, the desktop, the device
// version) and the system report written when a GPU drawing mode is on.
#pragma once
#include <cstdint>

// The OS code: on this engine always OS_CODE_UNKNOWN, which runs with the newer-system
// paths as an unknown newer Windows build would.
int Sys_GetOsCode();

// Fills g_osCode, g_processorCount, g_workerCount and the screen figures. Always 0.
int Sys_ProbeCapabilities();

// The refresh rate as the engine keeps it: -1 for anything below 60 Hz (unknown included).
int32_t Sys_ScreenRefresh(int hz);

// 1 when the engine runs with the rights of the superuser.
int Sys_IsUserAdmin();

// The device interface's version; 0 in all three until the drawing device exists. Always 0.
int Sys_GetDirectXVersion(int* major, int* minor, char* letter);

// The name of the best of the wave format bits (44.1, 22.05 and 11.025 kHz, 16 and 8 bits)
// a sound device offers, or "Disable".
const char* Sys_WaveFormatName(uint32_t formats);

// The wave format bits of a device playing `rate` Hz with `bits`-bit samples: every rate up
// to its own, 16-bit only when its samples have at least 16 bits.
uint32_t Sys_WaveFormats(int rate, int bits);

// Writes the system report to info.txt in the current folder (the game folder): machine,
// processor, memory, desktop, displays, sound devices and screen modes, in UTF-8. A file of
// that name that is not an earlier report is left alone, and then nothing is written.
// 0 when written, -1 otherwise.
int Sys_WriteSystemReport();

// The drawing device's display modes of `adapter` in the six formats the device is asked
// about, one line "[%3d]%4dx%4d (%dHz) FORMAT" each, added to the system report of this
// start-up (and to the debug log). The device bring-up calls it once per run.
void Sys_LogAdapterModes(uint32_t adapter);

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

// 1: the system counts as one of the NT line (the OS code is that of a newer build).
int Sys_IsNtPlatform();

// What the version helpers answer, with the values of the interface they stand in for.
inline constexpr int32_t SYS_S_OK = 0;
inline constexpr int32_t SYS_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t SYS_E_FAIL = static_cast<int32_t>(0x80004005u);

// The file version of the file at `path` (UTF-8, as the file system spells it; links
// followed) in two 32-bit halves, each of two 16-bit parts, the highest part first:
// a Windows executable or library by the fixed part of its version resource, an ELF file
// by the numbers its real name carries after ".so." (libfoo.so.1.2.3 is 1.2.3.0).
// SYS_S_OK; SYS_E_INVALIDARG for a null argument; SYS_E_FAIL when the file cannot be read
// or carries no version.
int32_t Sys_GetFileVersion(const char* path, uint32_t* high, uint32_t* low);

// The version a.b.c.d as one 64-bit value, a highest.
uint64_t Sys_MakeVersion64(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

// 1, 0 or -1 as the version high1:low1 is above, equal to or below high2:low2 (unsigned).
int Sys_CompareVersion(uint32_t high1, uint32_t low1, uint32_t high2, uint32_t low2);

// The drawing device interface's version: 9, 0 and ' ' where the engine's device can be
// created, else 0, 0 and ' '. Always 0.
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

// While held, the report is composed by Sys_WriteSystemReport and completed by
// Sys_LogAdapterModes in memory, and written once when the hold ends: the start-up holds it
// from its beginning to its end, so the game folder is written once, not twice, and a
// folder just changed does not slow every later lookup in it. Ending a hold writes what it
// holds (0), or answers -1 when there is nothing or the file is not ours to replace.
void Sys_HoldSystemReport();
int Sys_ReleaseSystemReport();

// The drawing device's display modes of `adapter` in the six formats the device is asked
// about, one line "[%3d]%4dx%4d (%dHz) FORMAT" each, added to the system report of this
// start-up (and to the debug log). The device bring-up calls it once per run.
void Sys_LogAdapterModes(uint32_t adapter);

// The machine as the start-up measured it; scripts read these as system variables.
#pragma once
#include <cstdint>

// The engine's code for the operating system. Codes 1 to 19 (the oldest Windows systems)
// are refused at start-up; 65 and above take the newer-system paths. This engine reports
// the code of a system newer than any the table knows.
inline constexpr uint8_t OS_CODE_UNKNOWN = 255;
extern uint8_t g_osCode;

extern uint8_t g_processorCount; // processors online, at most 255

// The desktop: size, colour depth in bits, refresh rate in Hz (-1 below 60 or unknown).
// The display code later follows the monitor of the main window.
extern int32_t g_screenWidth;
extern int32_t g_screenHeight;
extern int32_t g_screenBits;
extern int32_t g_screenRefresh;

// The major version of the drawing device interface; 0 while there is no device.
extern int32_t g_directXVersion;

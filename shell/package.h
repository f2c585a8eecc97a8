// Data appended to the executable and the screen-saver build: a finished game may ship as one
// executable with its packs appended behind a small trailer, and the same trailer marks a
// screen-saver build with its preview picture and switches. Read once by the start, before
// the packs are surveyed.
#pragma once
#include <cstdint>

// 1 in a screen-saver build: the main window covers the screen and stays on top.
extern uint8_t g_screenSaverBuild;

// 1 data appended to the executable (g_appendedMode and g_dataInPacks set), 0 not, -1 the
// executable's build size cannot be found (the start ends).
int App_ProbeAppendedPackage();
// Screen-saver builds only: 0 go on with the game, nonzero end the process.
int App_HandleScreenSaverSwitches(int argc, char** argv);

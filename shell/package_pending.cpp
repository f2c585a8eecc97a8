// Stand-in for the data appended to the executable and the screen-saver build. Reading the
// trailer behind the executable is not built yet, so every game runs from its folder (no
// appended data, no screen-saver build) and the switches of a screen-saver build never
// apply. The appended-package code replaces this file.
#include "shell/package.h"

#include "include/app_paths.h"

uint8_t g_screenSaverBuild = 0;

int App_ProbeAppendedPackage()
{
    // No trailer is looked for: the game's data is in its folder.
    g_appendedMode = 0;
    return 0;
}

int App_HandleScreenSaverSwitches(int, char**)
{
    // Only a screen-saver build reaches this, and none exists yet.
    return 0;
}

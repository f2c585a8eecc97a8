// The project settings the foundation reads, zero until the project settings are loaded.
#include "include/project_settings.h"

uint8_t g_debugMode = 0;
uint8_t g_pictureExtOrder[5] = {};
uint8_t g_soundExtOrder[2] = {};

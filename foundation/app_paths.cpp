// The program's own paths and appended-data position; the start-up fills them.
#include "include/app_paths.h"

uint8_t g_appendedMode = 0;
char g_modulePath[MODULE_PATH_SIZE] = {};
char g_gameFile[MODULE_PATH_SIZE] = {};
int64_t g_buildSize = 0;
int64_t g_packageValue = 0;

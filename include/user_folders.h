// The user's special folders, in the engine's spelling (code page 932, "\" separators, no
// final "\"): AppData is the XDG data folder, My Documents the XDG documents folder. Neither
// is created; scripts read both, and the save folder may lie below either.
#pragma once
#include "include/engine_paths.h"

extern char g_appDataFolder[ENGINE_FOLDER_BYTES];
extern char g_documentsFolder[ENGINE_FOLDER_BYTES];

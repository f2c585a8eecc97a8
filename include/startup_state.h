// What the start-up keeps for the whole run and scripts read as system variables: the
// command-line arguments, the local time the run began, the project folder and whether that
// folder can be written. Set once on the main thread before the first frame; read-only
// afterwards.
#pragma once
#include "include/engine_paths.h"
#include "platform/local_time.h"

#include <cstdint>

// Arguments kept for scripts; any beyond are dropped.
inline constexpr int CMDLINE_ARGS_KEPT = 8;
// g_args[0] is the program as started, g_args[1 .. g_argCount] the arguments after the game
// folder (code page 932); every later entry up to CMDLINE_ARGS_KEPT is "". Never null.
extern const char* g_args[CMDLINE_ARGS_KEPT + 1];
extern int32_t g_argCount;

extern PlatLocalTime g_startLocalTime;

// The folder the game's data belongs to, in the engine's spelling (code page 932, "\"
// separators, a final "\"): the game folder when the data lives in packs, else the folder the
// development compiler names.
extern char g_projectFolder[ENGINE_FOLDER_BYTES];
// 1 when a file could not be created in the project folder.
extern uint8_t g_folderReadOnly;

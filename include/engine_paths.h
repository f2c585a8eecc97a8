// Where the game lives.
#pragma once
#include <cstddef>

inline constexpr size_t ENGINE_FOLDER_BYTES = 4104;

// The game folder as the engine spells names: code page 932, "\" separators, ending in "\",
// letter case as on disk. It is the folder named by the first command-line argument when
// that names a folder, else the executable's own folder, and it is the current folder while
// the engine runs. Names built from it resolve even when the real folder's name holds
// characters code page 932 cannot (platform/game_names.h keeps the real path).
extern char g_exeFolder[ENGINE_FOLDER_BYTES];

// Where the running program and its appended game data are, as the start-up finds them.
// The pack reader opens the bundle appended to the executable through these.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t MODULE_PATH_SIZE = 4096;

// 1 when game data is appended to the executable: packs are then read from the executable
// itself, and the pack source is tried before loose files.
extern uint8_t g_appendedMode;
// The executable's own path, as the file system spells it (UTF-8), NUL-terminated.
extern char g_modulePath[MODULE_PATH_SIZE];
// The game file named on the command line (a game executable with its data appended), as
// the file system spells it; empty when a folder or nothing was named. It is then probed
// for appended data instead of the program itself.
extern char g_gameFile[MODULE_PATH_SIZE];
// The executable's size as built; appended data starts behind it.
extern int64_t g_buildSize;
// Where the appended pack starts, relative to the build size (from the data's trailer).
extern int64_t g_packageValue;

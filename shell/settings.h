// The player settings files beside the game: kvcfg.dat (the settings tool's switches) and
// kvsfs.dat (save folder mode). Both are 32 signed 32-bit little-endian fields, 128 bytes, no header; both
// are optional and only read. A shorter file is taken with its missing fields as 0 (a field
// cut short counts as missing), a longer one only for its first 128 bytes. A field holding a
// value outside its list leaves exactly the switches it controls as they were.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int CFG_FIELD_COUNT = 32;
inline constexpr size_t CFG_FILE_BYTES = 128;

// Reads kvcfg.dat from the game folder (any letter case) into the player settings. Without
// the file, or when it cannot be read, every switch keeps its value. Always 0.
int Cfg_ReadSwitchFile();

// Reads the save folder mode from kvsfs.dat (field 21, 0..3), then builds g_saveFolder from
// it and the special folders, so App_ResolvePaths must have run. Always 0.
int Cfg_ReadSaveFolderFile();

// What the readers do with the image of a file that exists (size may be anything; only the
// first 128 bytes count). Also what the settings fuzz target drives.
void Cfg_ApplySwitchImage(const uint8_t* bytes, size_t size);
void Cfg_ApplySaveFolderImage(const uint8_t* bytes, size_t size);

// g_saveFolder from g_saveFolderMode.
void Cfg_BuildSaveFolder();

// Puts every switch of both files (the pixel core's among them) back to its value before the
// files are read; for tests, which read many files in one process.
void Cfg_ResetSwitches();

// The four file sources and their whole-file readers. Every game file is found in the
// preload groups (files a script asked to keep in memory), the compiled files handed over
// by the development compiler, the pack archives, or loose in the folders, and then read
// whole. Names are code page 932 with "\" separators; callers lower-case them first.
#pragma once
#include "include/file_locator.h"

#include <cstddef>
#include <cstdint>

inline constexpr int PRELOAD_GROUPS = 4;
inline constexpr int PRELOAD_ROWS = 512;       // rows a group may use
inline constexpr size_t FILE_NAME_BYTES = 261; // the longest name a source takes, with its NUL
inline constexpr size_t FILE_FOUND_NAME_BYTES = 264;
inline constexpr int FILE_SOURCE_COUNT = 4;

struct PreloadRow {
    char* name; // the full lower-case name as located, owned by the row
    int32_t size;
    int32_t type;  // FTYPE_*
    uint8_t* data; // owned by the row
};

// Rows are kept oldest first; only the preload command fills them, nothing empties them.
extern PreloadRow g_preloadRows[PRELOAD_GROUPS][PRELOAD_ROWS + 1];
extern int32_t g_preloadCount[PRELOAD_GROUPS];
extern int32_t g_preloadBytes[PRELOAD_GROUPS];

// Files handed over by the development compiler; empty when no compiler ran.
struct CompiledFile {
    char* name;
    int32_t size;
    uint8_t* data;
};
extern int32_t g_compiledCount;
extern CompiledFile* g_compiledFiles;

// The standard order of sources: preload, compiled, loose, pack; with data appended to the
// executable preload, compiled, pack, loose. FILE_SOURCE_COUNT entries of SRC_*.
const int* File_StandardOrder();

// Probes: each fills the locator and returns its found state, 0 when absent.
int File_FindPreloaded(FileLocator* loc, const char* name); // 4
int File_FindCompiled(FileLocator* loc, const char* name);  // 3
// 1 when the name is a loose regular file, else 0; fills nothing.
int File_ExistsLoose(const char* name);

// Readers: each sets size and data (a malloc'd block the caller frees) and returns 0, or
// reports (fatal) and returns a negative value.
int File_ReadPreloaded(FileLocator* loc, const char* name);
int File_ReadCompiled(FileLocator* loc, const char* name);
int File_ReadLoose(FileLocator* loc, const char* name);
// The reader of the locator's found state; -1 for a state without one.
int File_ReadFound(FileLocator* loc, const char* name);

// Tries the sources in `order` (FILE_SOURCE_COUNT entries): a found state, 0 when absent,
// or -2 when a pack that may hold the name cannot be opened. Only loose files take their
// type from the extension, and only with `takeType` set.
int File_LocateInOrder(FileLocator* loc, const char* name, const int* order, uint8_t takeType);
int File_Locate(FileLocator* loc, const char* name, uint8_t takeType);

// The whole-file load every loader follows: locate in `order`, report an absent name
// (104060), an unreadable one (104010) or a pack that cannot be opened (901040) with the
// fatal byte given, then read with the reader of the source found. 0, or -1.
int File_LoadWhole(FileLocator* loc, const char* name, const int* order, uint8_t takeType, char fatal);

// Locates a picture (MEDIA_PICTURE), sound (MEDIA_SOUND) or motion file (MEDIA_MOTION):
// turns "\" into "/" in `name` in place, normalises and lower-cases it, and tries the
// project's extension order when it has no known extension. 0 found (`foundName`, of
// FILE_FOUND_NAME_BYTES, holds the name found), 1 not found, -1 on error.
int File_LocateMedia(FileLocator* loc, char* foundName, char* name, int kind);

// The type code from the extension (FTYPE_*), 0 for any other.
uint8_t File_TypeFromName(const char* name);

// Mode 1: 1 when the name is a folder. Mode 0: 1 when a file of that name is in any source.
int File_Exists(const char* name, uint8_t mode);

// Adds a file to preload group `group` (0..3) that holds `rows` rows; with `full` set the
// oldest row makes room. A file already in the group becomes its newest row. 0 on success
// or when the file is not found, -1 on error.
int File_PreloadAdd(int group, int rows, char* name, int kind, uint8_t full);
// Frees a row's name, takes its size off the group's total and moves the later rows down;
// the row count is the caller's to change.
void File_PreloadRemove(int group, int row);

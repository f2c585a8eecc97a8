// Pack archives (.kpf): the survey that indexes every pack at start-up, the pack probe and
// the pack reader of the file sources, and the integrity check with one-block repair.
// Packs are only read here; tools/ writes them. The index is built once by the main thread
// and only read afterwards, so probes and reads may run on any thread; every call opens and
// closes the packs it needs and keeps no handle.
#pragma once
#include "foundation/pack_format.h"
#include "include/file_locator.h"
#include "platform/file_io.h"

#include <cstdint>
#include <string>
#include <vector>

// A pack as the engine names it (lower-case, "\" separators, relative to the game folder:
// ".\pac\data.kpf"; this is what reports show) and the real path that opens it.
struct PackPath {
    std::string name;
    std::string file;
};

// Registered packs, by pack number.
extern std::string g_packNames[PACK_MAX_PACKS];
extern std::string g_packFiles[PACK_MAX_PACKS];
extern int g_packCount;
// The index: one row per entry of every pack, the three arrays sorted together by
// ascending unsigned name hash. An entry hidden by an update pack keeps its row with a hash
// changed so that its name never finds it.
extern int g_packEntryCount;
extern std::vector<uint32_t> g_packHashes;
extern std::vector<int32_t> g_packOfEntry;
extern std::vector<int64_t> g_packEntryPos; // of the entry's length code, from the pack's base
// Set when two rows had equal hashes.
extern uint8_t g_packDuplicates;
// update1.kpf .. update9.kpf as the folder scan found them (slot n - 1 for number n).
extern PackPath g_updatePacks[PACK_UPDATE_SLOTS];
// Set when a pack holds "kvbin\kvcfg.kbn" (and by the start-up when data is appended):
// the compiled data then lives in packs.
extern uint8_t g_dataInPacks;

// Builds the index over every pack in "." and its sub-folder "pac" (or over the bundle
// appended to the executable), update packs last; 0, or -1 after a report. Relative to the
// current folder; a second call replaces the index.
int Pack_Survey();
// Registers the packs below `startFolder` and keeps the update packs aside; 0 or -1.
int Pack_ScanFolders(int depthLimit, const char* startFolder);
// Checks one pack's header and adds it: 0 when registered or skipped for a wrong magic,
// -1 or -2 after a report.
int Pack_Register(const PackPath& path);
// Drops the index and every registered pack.
void Pack_ResetIndex();

// The pack probe: 2 found (the locator names pack, row, type and entry), 0 absent, -2 when
// the pack holding a candidate cannot be opened. `name` is lower-case with "\".
int Pack_FindEntry(FileLocator* loc, const char* name);
// The pack reader: fills loc->size and loc->data with the entry's bytes, inflated and
// checked; 0, -2 (damaged beyond repair or not inflatable) or -3, each after a report.
int Pack_ReadEntry(FileLocator* loc, const char* name);

// An open pack: positions are relative to its base. Reads return false when the file
// ends before the bytes asked for.
struct PackHandle {
    PlatFile file;
    int64_t base = 0;
    int64_t length = 0; // bytes from the base to the end of the file
    int64_t position = 0;
    uint8_t open = 0;
};

// Opens a pack read-only at its base (in appended mode the executable itself, whatever the
// path); 0 or -1.
int Pack_Open(PackHandle* h, const char* file);
void Pack_Seek(PackHandle* h, int64_t position);
int64_t Pack_Tell(const PackHandle* h);
bool Pack_Read(PackHandle* h, void* buffer, size_t n);
bool Pack_ReadByte(PackHandle* h, uint8_t* value);
bool Pack_ReadU32(PackHandle* h, uint32_t* value);
bool Pack_ReadU64(PackHandle* h, uint64_t* value);
void Pack_Close(PackHandle* h);

// Checks stored bytes against their hash and, when they differ, rebuilds one damaged
// 1024-byte block from the recovery record that `h` is positioned at. 0 intact,
// 1 repaired, -1 damaged beyond repair.
int Pack_CheckRepair(PackHandle* h, uint8_t* bytes, uint32_t length, uint32_t storedHash,
                     const char* fileName);

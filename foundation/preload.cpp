// The preload groups: files a script asked to keep in memory, four groups of up to 512 rows
// kept oldest first. Only the preload command changes them, on the frame-step thread.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/str.h"

#include <cstdlib>
#include <cstring>

PreloadRow g_preloadRows[PRELOAD_GROUPS][PRELOAD_ROWS + 1];
int32_t g_preloadCount[PRELOAD_GROUPS];
int32_t g_preloadBytes[PRELOAD_GROUPS];

namespace {

char* CopyName(const char* name)
{
    size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

} // namespace

int File_FindPreloaded(FileLocator* loc, const char* name)
{
    for (int group = 0; group < PRELOAD_GROUPS; ++group) {
        for (int row = 0; row < g_preloadCount[group] && row < PRELOAD_ROWS; ++row) {
            const PreloadRow& r = g_preloadRows[group][row];
            if (r.name && Str_EqualNoCase(r.name, name)) {
                loc->found = FOUND_PRELOAD;
                loc->preloadGroup = group;
                loc->preloadRow = row;
                loc->type = static_cast<uint8_t>(r.type);
                return FOUND_PRELOAD;
            }
        }
    }
    return 0;
}

void File_PreloadRemove(int group, int row)
{
    if (group < 0 || group >= PRELOAD_GROUPS || row < 0 || row > PRELOAD_ROWS) return;
    PreloadRow* rows = g_preloadRows[group];
    std::free(rows[row].name);
    rows[row].name = nullptr;
    g_preloadBytes[group] -= rows[row].size;
    int count = g_preloadCount[group] < PRELOAD_ROWS ? g_preloadCount[group] : PRELOAD_ROWS;
    for (int i = row; i + 1 < count; ++i) rows[i] = rows[i + 1];
}

int File_PreloadAdd(int group, int rows, char* name, int kind, uint8_t full)
{
    if (group < 0 || group >= PRELOAD_GROUPS || rows < 0) return -1;
    // The caller's row count is trusted, but never past the 512 rows a group holds.
    if (rows > PRELOAD_ROWS) rows = PRELOAD_ROWS;
    if (rows == PRELOAD_ROWS) full = 1;
    if (rows == 0) full = 0;

    FileLocator loc;
    char found[FILE_FOUND_NAME_BYTES];
    int located = File_LocateMedia(&loc, found, name, kind);
    if (located < 0) return -1;
    if (located > 0) return 0;

    PreloadRow* table = g_preloadRows[group];
    if (loc.found == FOUND_PRELOAD && loc.preloadGroup == group) {
        // Already here: it becomes the newest row. The name is copied before the row is
        // removed, because removing frees it.
        PreloadRow kept = table[loc.preloadRow];
        char* freshName = CopyName(kept.name);
        if (!freshName) {
            Err_Report(ERR_NO_MEMORY, 1);
            return -1;
        }
        File_PreloadRemove(group, loc.preloadRow);
        table[rows - 1] = PreloadRow{freshName, kept.size, kept.type, kept.data};
        g_preloadBytes[group] += kept.size;
        return 0;
    }

    if (File_ReadFound(&loc, found) != 0) return -1;
    char* nameCopy = CopyName(found);
    if (!nameCopy) {
        std::free(loc.data);
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    PreloadRow fresh{nameCopy, loc.size, loc.type, loc.data};
    if (!full) {
        table[rows] = fresh;
        g_preloadBytes[group] += fresh.size;
        g_preloadCount[group] = rows + 1;
        return 0;
    }
    std::free(table[0].data);
    table[0].data = nullptr;
    File_PreloadRemove(group, 0);
    table[rows - 1] = fresh;
    g_preloadBytes[group] += fresh.size;
    return 0;
}

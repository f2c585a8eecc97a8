// Whole-file loading of the compiled files, each in its own order of sources.
#include "vm/compiled_file.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "include/app_paths.h"

#include <cstdlib>

namespace compiled {

namespace {

constexpr int COMMON_ORDER[2][FILE_SOURCE_COUNT] = {
    {SRC_PRELOAD, SRC_COMPILED, SRC_LOOSE, SRC_PACK},
    {SRC_PRELOAD, SRC_COMPILED, SRC_PACK, SRC_LOOSE},
};
// The script list lets a loose file beside an executable with appended data win over the
// bundled one.
constexpr int SCRIPT_LIST_ORDER[2][FILE_SOURCE_COUNT] = {
    {SRC_PRELOAD, SRC_COMPILED, SRC_LOOSE, SRC_PACK},
    {SRC_LOOSE, SRC_COMPILED, SRC_PACK, SRC_LOOSE},
};
// A loose project settings file wins over the compiler's in a game folder.
constexpr int PROJECT_SETTINGS_ORDER[2][FILE_SOURCE_COUNT] = {
    {SRC_LOOSE, SRC_COMPILED, SRC_LOOSE, SRC_PACK},
    {SRC_PRELOAD, SRC_COMPILED, SRC_PACK, SRC_LOOSE},
};

} // namespace

const int* SourceOrder(Order order)
{
    int mode = g_appendedMode ? 1 : 0;
    switch (order) {
    case Order::ScriptList: return SCRIPT_LIST_ORDER[mode];
    case Order::ProjectSettings: return PROJECT_SETTINGS_ORDER[mode];
    default: return COMMON_ORDER[mode];
    }
}

int Load(const char* name, Order order, int (*parse)(const uint8_t* image, size_t size))
{
    FileLocator loc;
    if (File_LoadWhole(&loc, name, SourceOrder(order), 0, 1) != 0) return -1;
    int result = parse(loc.data, static_cast<size_t>(loc.size));
    std::free(loc.data);
    return result;
}

int Damaged(const char* name)
{
    Err_Reportf(ERR_FILE_READ, 1, name);
    return -1;
}

} // namespace compiled

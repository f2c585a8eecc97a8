// The save reader over any source of file bytes: the command reads a file on disk through
// it, the fuzz target and the tests bytes in memory. Internal to the save data commands.
#pragma once
#include "include/tree_node.h"
#include "savedata/save_format.h"

#include <cstddef>
#include <cstdint>

struct SdSource {
    const void* context;
    uint64_t size;
    // Fills `out` with `length` bytes from `position` of the file: true, or false when they
    // could not all be read.
    bool (*read)(const void* context, uint64_t position, void* out, size_t length);
};

// Where a record goes: a layer record replaces the leaf `layer` (at the normalised
// `layerPath`); a variable record goes into `variable`, whole or into one element; a group
// record into the variables it names.
struct SdLoadTarget {
    TreeNode* layer;       // null: no layer target
    const char* layerPath; // with `layer`
    bool hasVariable;
    int32_t variable;
    bool whole;
    int64_t element;
};

// Loads record `number` (1..1024) of `file` for command `command`. The head, the record's
// table entry and the whole record are checked before anything changes, so a refused record
// changes no variable and no layer. `name` names the file in reports and boxes. The
// command's result: 0 (also after the fatal 102110 for a number without record), or -1 after
// a report or one of the boxes ("Uncompress Error.", the damaged-save box, the memory box),
// which leave the stop flag alone.
int Sd_LoadRecord(int command, const SdSource& file, int number, const SdLoadTarget& target, const SdFileName& name);

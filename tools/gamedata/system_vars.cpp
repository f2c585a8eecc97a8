// The system variables' definitions, as the compiler declares them.
#include "tools/gamedata/system_vars.h"

#include "tools/gamedata/expr_code.h"

namespace gamedata {

namespace {

// Builds the table of system variable definitions in ascending order of number, with no number
// defined twice. Add appends one definition for each number from first to last, both included, all
// with the same type and array sizes; an empty size list is the default. SystemVarDefinitions
// lists the ranges, leaving 16 to 47, 50 to 52 and 64 to 95 undefined.
void Add(std::vector<VarDef>& defs, uint16_t first, uint16_t last, uint8_t type,
         std::vector<uint32_t> dims = {})
{
    // The counter is wider than the 16-bit bounds, so a range ending at 65535 would still finish
    // instead of wrapping to 0.
    for (uint32_t n = first; n <= last; ++n) {
        VarDef d;
        d.number = static_cast<uint16_t>(n);
        d.type = type;
        d.dims = dims;
        if (type == TYPE_STRING) d.stringExpr = ExprCode().Str("").Bytes();
        defs.push_back(d);
    }
}

} // namespace

std::vector<VarDef> SystemVarDefinitions()
{
    const std::vector<uint32_t> frame = {17}; // values 1..16 and the entry 0
    const std::vector<uint32_t> joysticks = {16};
    // One flat dimension of 512 entries, not a 16 by 32 array.
    const std::vector<uint32_t> buttons = {16 * 32};
    std::vector<VarDef> d;
    Add(d, 0, 0, TYPE_INT, {16}); // now, then the start-up's time
    Add(d, 1, 1, TYPE_INT, {5});  // the clock, then timers 1..4
    Add(d, 2, 9, TYPE_INT);
    Add(d, 10, 10, TYPE_REAL);
    Add(d, 11, 11, TYPE_INT);
    Add(d, 12, 12, TYPE_STRING, {9}); // the program and 8 arguments
    Add(d, 13, 13, TYPE_INT);
    Add(d, 14, 14, TYPE_STRING, {65536});
    Add(d, 15, 15, TYPE_INT);
    Add(d, 48, 49, TYPE_INT);
    Add(d, 53, 53, TYPE_INT, frame);
    Add(d, 54, 54, TYPE_REAL, frame);
    Add(d, 55, 55, TYPE_STRING, frame);
    Add(d, 56, 57, TYPE_INT, frame);
    Add(d, 58, 58, TYPE_REAL, frame);
    Add(d, 59, 59, TYPE_STRING, frame);
    Add(d, 60, 61, TYPE_INT, frame);
    Add(d, 62, 62, TYPE_REAL, frame);
    Add(d, 63, 63, TYPE_STRING, frame);
    Add(d, 96, 100, TYPE_STRING);
    Add(d, 101, 114, TYPE_INT);
    Add(d, 115, 116, TYPE_STRING);
    Add(d, 117, 117, TYPE_INT);
    Add(d, 118, 118, TYPE_STRING);
    Add(d, 119, 119, TYPE_INT);
    Add(d, 120, 120, TYPE_STRING, {256});
    Add(d, 121, 124, TYPE_STRING);
    Add(d, 125, 136, TYPE_INT);
    Add(d, 137, 137, TYPE_INT, {1024}); // every input code
    Add(d, 138, 268, TYPE_INT);
    // Four arrays of 16 and one of 512 follow each other here, and the same layout returns at 403
    // to 407 and 536 to 540.
    Add(d, 269, 272, TYPE_INT, joysticks);
    Add(d, 273, 273, TYPE_INT, buttons);
    Add(d, 274, 402, TYPE_INT);
    Add(d, 403, 406, TYPE_INT, joysticks);
    Add(d, 407, 407, TYPE_INT, buttons);
    Add(d, 408, 535, TYPE_INT);
    Add(d, 536, 539, TYPE_INT, joysticks);
    Add(d, 540, 540, TYPE_INT, buttons);
    return d;
}

} // namespace gamedata

// Where a layer's picture lies in its parent's, for the code that marks and composes.
// Positions are 64-bit and scripts may set any value; far outside every picture (which is
// at most 8192 pixels wide) a position acts where it is, but is held within +-2^40 so that
// sums of positions and sizes never overflow.
#pragma once
#include "include/layer_record.h"

#include <algorithm>
#include <cstdint>

inline int64_t Layer_Coord(int64_t v)
{
    constexpr int64_t limit = int64_t{1} << 40;
    return std::clamp(v, -limit, limit);
}

// The picture's rectangle in the parent's picture, inclusive corners.
inline LayerRect Layer_Place(const LayerRecord& r)
{
    const int64_t x = Layer_Coord(r.x), y = Layer_Coord(r.y);
    return {x, y, x + r.width - 1, y + r.height - 1};
}

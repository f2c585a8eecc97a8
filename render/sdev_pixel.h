// The software device's pixel work, shared by the rasteriser (sdev_draw.cpp) and the pixel
// programs (sdev_programs.cpp): the attributes a pixel receives, sampling, blending, and the
// rectangle a quad covers when it is drawn per axis.
#pragma once
#include "render/sdev_internal.h"

#include <cstdint>
#include <vector>

namespace sdev {

// A pixel's attributes as floats: the diffuse colour (B, G, R, A) then u, v of each of the
// eight texture coordinate sets.
inline constexpr int ATTR_DIFFUSE = 0;
inline constexpr int ATTR_TEX = 4;
inline constexpr int ATTRS = ATTR_TEX + 2 * SDEV_TEXCOORD_SETS;
inline constexpr int AttrU(int set)
{
    return ATTR_TEX + 2 * set;
}
inline constexpr int AttrV(int set)
{
    return ATTR_TEX + 2 * set + 1;
}

// One texture as a sampler reads it.
struct SamplerSetup {
    const SdevSurface* surface = nullptr; // null: nothing bound
    SdevFilter filter = SDEV_TEXF_POINT;  // the one this draw's footprint chose
    SdevAddress addressU = SDEV_TADDRESS_CLAMP, addressV = SDEV_TADDRESS_CLAMP;
};

// Samples at (u, v): floats B, G, R, A; (0, 0, 0, 1) without a surface.
void Sample(const SamplerSetup& s, float u, float v, float out[4]);

// The texel column (or row) a coordinate falls in for point sampling: floor(t * size) held to
// the texture, or wrapped round it.
int32_t TexelIndex(float t, int32_t size, SdevAddress address);

// The blend stage as a draw sets it.
struct BlendSetup {
    bool enabled = false;
    uint32_t src = SDEV_BLEND_ONE, dst = SDEV_BLEND_ZERO, op = SDEV_BLENDOP_ADD;
    // True when the result is the source colour alone.
    bool Replaces() const
    {
        return !enabled || (src == SDEV_BLEND_ONE && dst == SDEV_BLEND_ZERO && op == SDEV_BLENDOP_ADD);
    }
};

// Blends the colour (clamped to 0..1 first, as the pipeline's output is) into pixel (x, y)
// of the target and stores it.
void BlendStore(const BlendSetup& b, const SdevSurface& target, int32_t x, int32_t y, const float colour[4]);

// What one of the four programs needs besides the pixel's attributes.
struct ProgramSetup {
    const ProgramBinding* binding = nullptr;
    SamplerSetup sampler[2];
};

// Runs the bound program for one pixel.
void RunProgram(const ProgramSetup& p, const float attr[ATTRS], float out[4]);

// An upright rectangle drawn per axis: the pixels covered (already cut to the target) and
// every attribute as a constant, a value per column or a value per row.
enum AttrAxis : uint8_t { AXIS_CONSTANT, AXIS_X, AXIS_Y };
struct RectSpan {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0; // columns x0 .. x1 - 1, rows y0 .. y1 - 1
    AttrAxis axis[ATTRS] = {};
    float constant[ATTRS] = {};
    std::vector<float> columns; // attribute k of column x0 + i at [k * width + i]
    std::vector<float> rows;    // attribute k of row y0 + j at [k * height + j]
    int32_t Width() const { return x1 - x0; }
    int32_t Height() const { return y1 - y0; }
    const float* Column(int k) const { return columns.data() + static_cast<size_t>(k) * Width(); }
    const float* Row(int k) const { return rows.data() + static_cast<size_t>(k) * Height(); }
};

// Draws the rectangle with an output filter program (sharp bilinear or cubic) by rows that
// share each source row's horizontal sums, on the worker pool; false (nothing drawn) when
// the program, its sampler or the coordinates do not allow it.
bool DrawSeparableFilter(const SdevSurface& target, const RectSpan& rect, const ProgramSetup& program,
                         const BlendSetup& blend);

} // namespace sdev

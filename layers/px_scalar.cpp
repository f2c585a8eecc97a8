// The scalar reference of both kernel sets, the kernels every set and level shares (clear,
// fill, copy and the four over compositions), and the installed table, which starts as the
// scalar SSE set so that a kernel called before start-up chose one still works.
#include "layers/px_row.h"

#include <cstring>

namespace px {

void Clear(uint8_t* dst, int32_t bytes)
{
    if (bytes > 0) std::memset(dst, 0, static_cast<size_t>(bytes));
}

void FillBytes(uint8_t* dst, int32_t bytes, int32_t value)
{
    if (bytes > 0) std::memset(dst, value & 0xFF, static_cast<size_t>(bytes));
}

void FillDwords(uint8_t* dst, int32_t bytes, uint32_t value)
{
    const uint8_t word[4] = {B8(value), B8(value >> 8), B8(value >> 16), B8(value >> 24)};
    for (int32_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(dst + i, word, 4);
}

void Copy(uint8_t* dst, const uint8_t* src, int32_t bytes)
{
    if (bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}

namespace {

// x * y / 255 and b * 256 / a (0 for a = 0): the values of the product and alpha-division
// tables, computed here so the kernels need no table built first.
int Product255(int x, int y)
{
    return x * y / 255;
}
int AlphaDiv(int a, int b)
{
    return a ? b * 256 / a : 0;
}

// d moved by `step` toward s, kept between the two: a weight above one must not carry the
// colour past the source or wrap the byte.
uint8_t Toward(int d, int s, int64_t step)
{
    const int64_t r = d + step;
    const int lo = Min(d, s), hi = Max(d, s);
    return B8(static_cast<int>(r < lo ? lo : (r > hi ? hi : r)));
}

void OverPixel(uint8_t* d, const uint8_t* s)
{
    const int a = s[3];
    const int merged = (d[3] + a - Product255(d[3], a)) & 255;
    d[3] = B8(merged);
    const int w = AlphaDiv(merged, a);
    for (int c = 0; c < 3; ++c) d[c] = B8(d[c] + (((s[c] - d[c]) * w) >> 8));
}

} // namespace

void Over(uint8_t* dst, const uint8_t* src, int32_t bytes)
{
    for (int32_t i = 0; i + 4 <= bytes; i += 4) OverPixel(dst + i, src + i);
}

void OverOpacity(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes)
{
    const int o = Clamp(opacity, 0, 256);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        uint8_t* d = dst + i;
        const uint8_t* s = src + i;
        const int a = s[3];
        const int merged = (d[3] + (((a - Product255(d[3], a)) * o) >> 8)) & 255;
        d[3] = B8(merged);
        // The weight is taken from the truncated merged alpha but the untruncated a * o, so
        // over a nearly transparent destination it can reach twice one.
        const int64_t w = static_cast<int64_t>(AlphaDiv(merged, a)) * o;
        for (int c = 0; c < 3; ++c) d[c] = Toward(d[c], s[c], ((s[c] - d[c]) * w) >> 16);
    }
}

void OverScaled(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t bytes)
{
    const int f = Clamp(factor, 0, 256);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        dst[i + 3] = B8((dst[i + 3] * f) >> 8);
        OverPixel(dst + i, src + i);
    }
}

void OverScaledOpacity(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t opacity, int32_t bytes)
{
    const int f = Clamp(factor, 0, 256), o = Clamp(opacity, 0, 256);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        uint8_t* d = dst + i;
        const uint8_t* s = src + i;
        const int a = s[3];
        const int below = (d[3] * f) >> 8;
        const int merged = (below + (((a - (((a + 1) * below) >> 8)) * o) >> 8)) & 255;
        d[3] = B8(merged);
        // The opacity step floors, so a step down of one can grow to -a / (merged + 1).
        for (int c = 0; c < 3; ++c)
            d[c] = Toward(d[c], s[c], ((((s[c] - d[c]) * o) >> 8) * a) / (merged + 1));
    }
}

namespace {

struct ScalarPolicy {
    template <bool Sse> using Fade = NoBulk;
    template <bool Sse, bool Opacity> using AlphaBlend = NoBulk;
    using RulePixel = NoBulk;
    using RuleByte = NoBulk;
    template <class Op> using Bytes = NoBulk;
    using AddOpacity = NoBulk;
    template <bool Sse, bool Opacity> using AddAlpha = NoBulk;
    template <bool Screen> using MulScreen = NoBulk;
    using ScreenOpacity = NoBulk;
    template <bool Sse> using AverageQuad = NoBulk;
};

constexpr PxKernels kScalar[2] = {BuildSet<ScalarPolicy, false>(), BuildSet<ScalarPolicy, true>()};

} // namespace

const PxKernels* ScalarTables()
{
    return kScalar;
}

} // namespace px

// Constant-initialised, so it is valid before any start-up code runs.
PxKernels g_pxKernels = px::BuildSet<px::ScalarPolicy, true>();
PxSet g_pxSet = PX_SET_SSE;
PxImpl g_pxImpl = PX_IMPL_SCALAR;
int32_t g_ruleRamp[256];

// The glyph blits' pixel loop: plain, SSE2 and AVX2 bodies, chosen by the kernel level
// (g_pxImpl); all give the same bytes.
//
// Blending divides by A' + 1 (1..256) per colour byte; a multiplication by a 32.32
// reciprocal gives the same quotient for every numerator the blend can make (|n| <= 255 x
// 256): with m = ceil(2^32 / d) the error m x d - 2^32 stays below d, and |n| x (d - 1) <
// 2^32, so (|n| x m) >> 32 never reaches the next integer. Full coverage, a transparent pixel
// below, and no coverage over an opaque pixel need no arithmetic: most of a glyph's pixels
// are such, and the vector bodies settle a whole vector of them at a time.
#include "text/glyph_row.h"

#include "layers/pixel_kernels.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::array<uint64_t, 257> RECIPROCALS = [] {
    std::array<uint64_t, 257> r{};
    for (uint64_t d = 1; d <= 256; ++d) r[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return r;
}();

inline int32_t Quotient(int32_t n, uint64_t reciprocal)
{
    return n >= 0 ? static_cast<int32_t>((static_cast<uint64_t>(n) * reciprocal) >> 32)
                  : -static_cast<int32_t>((static_cast<uint64_t>(-n) * reciprocal) >> 32);
}

inline uint32_t Blend(uint32_t below, uint32_t src)
{
    const uint32_t alpha = src >> 24, a = below >> 24;
    // Full coverage (s = 256) or a transparent pixel below (A' + 1 = s): A' = alpha and the
    // colour moves all the way. No coverage over an opaque pixel (s = 1, A' + 1 = 256): the
    // colour moves by less than one.
    if (alpha == 255 || a == 0) return src;
    if (alpha == 0 && a == 255) return below;
    const int32_t s = static_cast<int32_t>(alpha) + 1;
    const int32_t a2 = static_cast<int32_t>(a) + s - ((static_cast<int32_t>(a) * s) >> 8) - 1;
    const uint64_t reciprocal = RECIPROCALS[static_cast<size_t>(a2 + 1)];
    uint32_t out = static_cast<uint32_t>(a2) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t c = static_cast<int32_t>((src >> shift) & 0xFF), d = static_cast<int32_t>((below >> shift) & 0xFF);
        out |= static_cast<uint32_t>(d + Quotient((c - d) * s, reciprocal)) << shift;
    }
    return out;
}

void BlendPlain(uint32_t* dst, int64_t step, const uint32_t* src, int32_t count)
{
    for (int32_t j = 0; j < count; ++j, dst += step) *dst = Blend(*dst, src[j]);
}

#if defined(__x86_64__)
namespace sse2 {
#include "layers/px_ops_sse2.h"
#include "text/glyph_blend_body.h"
#undef QV_VEC
#undef QV_BODY
} // namespace sse2

namespace avx2 {
#include "layers/px_ops_avx2.h"
#include "text/glyph_blend_body.h"
#undef QV_VEC
#undef QV_BODY
} // namespace avx2
#endif

// How many pixels of a row the kernel level's vector body does (from the first), when there
// is one for this level and the row runs along a layer row; turned glyphs walk a column,
// which only the plain loops do.
using Bulk = int32_t (*)(uint32_t* dst, const uint32_t* src, int32_t count);
int32_t VectorPart(Bulk sse2Body, Bulk avx2Body, uint32_t* dst, int64_t step, const uint32_t* src, int32_t count)
{
    if (step != 1) return 0;
    if (g_pxImpl == PX_IMPL_AVX2 && avx2Body) return avx2Body(dst, src, count);
    if (g_pxImpl == PX_IMPL_SSE2 && sse2Body) return sse2Body(dst, src, count);
    return 0;
}

#if defined(__x86_64__)
constexpr Bulk BLEND_SSE2 = sse2::BlendBulk, BLEND_AVX2 = avx2::BlendBulk;
constexpr Bulk INK_SSE2 = sse2::InkBulk, INK_AVX2 = avx2::InkBulk;
#else
constexpr Bulk BLEND_SSE2 = nullptr, BLEND_AVX2 = nullptr, INK_SSE2 = nullptr, INK_AVX2 = nullptr;
#endif

void BlendRow(uint32_t* dst, int64_t step, const uint32_t* src, int32_t count)
{
    const int32_t j = VectorPart(BLEND_SSE2, BLEND_AVX2, dst, step, src, count);
    BlendPlain(dst + j * step, step, src + j, count - j);
}

void InkRow(uint32_t* dst, int64_t step, const uint32_t* src, int32_t count)
{
    int32_t j = VectorPart(INK_SSE2, INK_AVX2, dst, step, src, count);
    for (dst += j * step; j < count; ++j, dst += step)
        if (src[j] >> 24 == 255) *dst = src[j];
}

} // namespace

uint32_t Glyph_BlendPixel(uint32_t below, uint32_t src)
{
    return Blend(below, src);
}

void Glyph_WriteRow(GlyphRowOp op, uint32_t* dst, int64_t step, const uint32_t* src, int32_t count)
{
    switch (op) {
    case GLYPH_ROW_COPY:
        if (step == 1) {
            std::memcpy(dst, src, static_cast<size_t>(count) * 4);
            return;
        }
        for (int32_t j = 0; j < count; ++j, dst += step) *dst = src[j];
        return;
    case GLYPH_ROW_INK_ONLY: return InkRow(dst, step, src, count);
    case GLYPH_ROW_BLEND: return BlendRow(dst, step, src, count);
    }
}

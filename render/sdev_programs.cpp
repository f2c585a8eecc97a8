// The device's four pixel programs, as the engine's effect runs them: cross-fade, rule, the
// sharpened bilinear output filter and the 16-tap cubic one. Each runs per pixel from the
// pixel's coordinates; the two output filters also run separably on an upright rectangle
// whose columns and rows share their texels and weights (the frame output's quad): each
// source row's horizontal sums are made once and shared by the output rows that need them,
// on the worker pool, in a plain body and SIMD bodies that give the same bytes.
#include "render/sdev_pixel.h"

#include "layers/pixel_kernels.h"
#include "layers/pool.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sdev {

namespace {

float Saturate(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The position inside the texel: frac(t * size).
float Fraction(float t, float size)
{
    const float p = t * size;
    return p - std::floor(p);
}

// The sharpened bilinear weight of the right (lower) texel.
float SharpWeight(float f, float sharpen)
{
    return Saturate((f - 0.5f) * sharpen + 0.5f);
}

// Cubic convolution weights (a = -1) of the four texels around f.
void CubicWeights(float f, float w[4])
{
    const float f2 = f * f, f3 = f2 * f;
    w[0] = (-f + 2.0f * f2) - f3;
    w[1] = (1.0f - 2.0f * f2) + f3;
    w[2] = (f + f2) - f3;
    w[3] = -f2 + f3;
}

const float* In(const ProgramBinding& b, SdevProgramInput slot)
{
    return b.input[slot];
}

// Sums w[i] * c[i] over the taps, in tap order.
void WeightedSum(int taps, const float w[], const float (*c)[4], float out[4])
{
    for (int ch = 0; ch < 4; ++ch) {
        float acc = w[0] * c[0][ch];
        for (int i = 1; i < taps; ++i) acc = acc + w[i] * c[i][ch];
        out[ch] = acc;
    }
}

void PointSample(const SamplerSetup& s, float u, float v, float out[4])
{
    SamplerSetup point = s;
    point.filter = SDEV_TEXF_POINT;
    Sample(point, u, v, out);
}

// The tap weights of an output filter at position f inside the texel: the sharp filter's two
// (left or upper, right or lower), the cubic filter's four.
void TapWeights(bool sharp, float f, float sharpen, float w[4])
{
    if (!sharp) return CubicWeights(f, w);
    const float v = SharpWeight(f, sharpen);
    w[0] = 1.0f - v;
    w[1] = v;
}

} // namespace

void RunProgram(const ProgramSetup& p, const float attr[ATTRS], float out[4])
{
    const ProgramBinding& b = *p.binding;
    const float u = attr[AttrU(0)], v = attr[AttrV(0)];
    switch (b.program) {
    case SDEV_PROGRAM_CROSS_FADE: {
        float a[4], c[4];
        Sample(p.sampler[0], u, v, a);
        Sample(p.sampler[1], u, v, c);
        const float f = In(b, SDEV_IN_FADE)[0], g = 1.0f - f;
        for (int ch = 0; ch < 4; ++ch) out[ch] = a[ch] * g + c[ch] * f;
        out[3] = out[3] * In(b, SDEV_IN_ALPHA)[0];
        return;
    }
    case SDEV_PROGRAM_RULE: {
        float a[4], m[4];
        Sample(p.sampler[0], u, v, a);
        Sample(p.sampler[1], u, v, m);
        const float k = Saturate((In(b, SDEV_IN_FADE)[0] - 0.5f * m[2]) * In(b, SDEV_IN_FADE2)[0]); // red
        out[0] = a[0];
        out[1] = a[1];
        out[2] = a[2];
        out[3] = (a[3] * k) * In(b, SDEV_IN_ALPHA)[0];
        return;
    }
    case SDEV_PROGRAM_SHARP_BILINEAR: {
        const float* size = In(b, SDEV_IN_TEXSIZE);
        const float* sharpen = In(b, SDEV_IN_SHARPN);
        float wxs[4], wys[4];
        TapWeights(true, Fraction(u, size[0]), sharpen[0], wxs);
        TapWeights(true, Fraction(v, size[1]), sharpen[1], wys);
        float t[4][4], rows[2][4];
        for (int i = 0; i < 4; ++i) PointSample(p.sampler[0], attr[AttrU(i)], attr[AttrV(i)], t[i]);
        WeightedSum(2, wxs, t, rows[0]);
        WeightedSum(2, wxs, t + 2, rows[1]);
        WeightedSum(2, wys, rows, out);
        for (int ch = 0; ch < 4; ++ch) out[ch] = Saturate(out[ch]);
        return;
    }
    case SDEV_PROGRAM_CUBIC16: {
        const float* size = In(b, SDEV_IN_TEXSIZE);
        const float* diff = In(b, SDEV_IN_TEXDIFFU);
        float wx[4], wy[4];
        CubicWeights(Fraction(u, size[0]), wx);
        CubicWeights(Fraction(v, size[1]), wy);
        // Row r: sets r (column u - 1/W) and 4 + r (column u), each again shifted right by the
        // difference for the two right-hand columns.
        float rows[4][4];
        for (int r = 0; r < 4; ++r) {
            float t[4][4];
            PointSample(p.sampler[0], attr[AttrU(r)], attr[AttrV(r)], t[0]);
            PointSample(p.sampler[0], attr[AttrU(4 + r)], attr[AttrV(4 + r)], t[1]);
            PointSample(p.sampler[0], attr[AttrU(r)] + diff[0], attr[AttrV(r)] + diff[1], t[2]);
            PointSample(p.sampler[0], attr[AttrU(4 + r)] + diff[0], attr[AttrV(4 + r)] + diff[1], t[3]);
            WeightedSum(4, wx, t, rows[r]);
        }
        WeightedSum(4, wy, rows, out); // not clamped here: the store clamps
        return;
    }
    }
    out[0] = out[1] = out[2] = out[3] = 0.0f;
}

// ---- The separable output filters.

namespace {

constexpr int MAX_TAPS = 4;

// Everything the rows share: per output column the texel column and weight of each tap, per
// output row the texel row and weight of each tap, and the texture.
struct Separable {
    const SdevSurface* target;
    const SdevSurface* texture;
    BlendSetup blend;
    bool saturate; // the sharp filter saturates its sum
    int taps;
    int32_t x0, y0, width;
    int32_t firstColumn, columns;                                 // texels converted per source row
    std::vector<int32_t> colTexel[MAX_TAPS], rowTexel[MAX_TAPS]; // texel columns relative to firstColumn
    std::vector<float> colWeight[MAX_TAPS], rowWeight[MAX_TAPS];
};

// Per worker: the texels of one source row as floats, and the horizontal sums of the last
// source rows, `taps` slots of `width` pixels.
struct Scratch {
    std::vector<float> texels, sums;
    int32_t sumRow[MAX_TAPS];
};
Scratch g_scratch[POOL_MAX_WORKERS];

// The texels of one source row as floats B, G, R, A. For 32-bit textures each byte divided
// by 255 (the division rounds as the table's, which was made by it); others texel by texel.
void ConvertRow(const Separable& s, int32_t row, float* out)
{
    const SdevSurface& t = *s.texture;
    if (t.format != SDEV_FMT_A8R8G8B8 || g_pxImpl == PX_IMPL_SCALAR) {
        for (int32_t i = 0; i < s.columns; ++i) FetchTexel(t, s.firstColumn + i, row, out + 4 * static_cast<size_t>(i));
        return;
    }
    const uint8_t* p = t.bits + static_cast<int64_t>(row) * t.pitch + static_cast<int64_t>(s.firstColumn) * 4;
    const __m128 scale = _mm_set1_ps(255.0f);
    for (int32_t i = 0; i < s.columns; ++i) {
        int32_t word;
        std::memcpy(&word, p + 4 * static_cast<size_t>(i), 4);
        const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128()),
                                                 _mm_setzero_si128());
        _mm_storeu_ps(out + 4 * static_cast<size_t>(i), _mm_div_ps(_mm_cvtepi32_ps(bytes), scale));
    }
}

// ---- Plain bodies.

void HorizontalPlain(const Separable& s, const float* texels, float* sums)
{
    for (int32_t x = 0; x < s.width; ++x) {
        float* out = sums + 4 * static_cast<size_t>(x);
        const float* t0 = texels + 4 * static_cast<size_t>(s.colTexel[0][x]);
        const float w0 = s.colWeight[0][x];
        for (int ch = 0; ch < 4; ++ch) out[ch] = w0 * t0[ch];
        for (int i = 1; i < s.taps; ++i) {
            const float* t = texels + 4 * static_cast<size_t>(s.colTexel[i][x]);
            const float w = s.colWeight[i][x];
            for (int ch = 0; ch < 4; ++ch) out[ch] = out[ch] + w * t[ch];
        }
    }
}

// Vertical sums of one output row into 8-bit pixels (the target replaces, 32-bit).
void VerticalStorePlain(int taps, int32_t width, const float* const rows[], const float w[], uint8_t* out)
{
    for (int32_t x = 0; x < width; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
            const size_t at = 4 * static_cast<size_t>(x) + ch;
            float acc = w[0] * rows[0][at];
            for (int i = 1; i < taps; ++i) acc = acc + w[i] * rows[i][at];
            out[at] = static_cast<uint8_t>(StoreChannel(acc, 255.0f)); // saturating is the store's clamp
        }
    }
}

// ---- SSE2 bodies: one pixel (four floats) a step, the plain body's operations lane by lane.

void HorizontalSse2(const Separable& s, const float* texels, float* sums)
{
    for (int32_t x = 0; x < s.width; ++x) {
        __m128 acc = _mm_mul_ps(_mm_set1_ps(s.colWeight[0][x]), _mm_loadu_ps(texels + 4 * s.colTexel[0][x]));
        for (int i = 1; i < s.taps; ++i)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(s.colWeight[i][x]), _mm_loadu_ps(texels + 4 * s.colTexel[i][x])));
        _mm_storeu_ps(sums + 4 * static_cast<size_t>(x), acc);
    }
}

// Clamped to 0..1 (a NaN becomes 0, as max returns its second operand), scaled and rounded
// to nearest even as the plain store does.
inline __m128i ToBytes(__m128 v)
{
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
}

void VerticalStoreSse2(int taps, int32_t width, const float* const rows[], const float w[], uint8_t* out)
{
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
        __m128i px[2];
        for (int k = 0; k < 2; ++k) {
            const size_t at = 4 * static_cast<size_t>(x + k);
            __m128 acc = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(rows[0] + at));
            for (int i = 1; i < taps; ++i)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(rows[i] + at)));
            px[k] = ToBytes(acc);
        }
        const __m128i words = _mm_packs_epi32(px[0], px[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(x)), _mm_packus_epi16(words, words));
    }
    for (; x < width; ++x) {
        const size_t at = 4 * static_cast<size_t>(x);
        __m128 acc = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(rows[0] + at));
        for (int i = 1; i < taps; ++i) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(rows[i] + at)));
        const __m128i words = _mm_packs_epi32(ToBytes(acc), ToBytes(acc));
        const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + at, &v, 4);
    }
}

// ---- AVX2 bodies: two pixels a step.

#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX2_INLINE static inline __attribute__((always_inline, target("avx2")))

// Tap i of output columns at and at + 1: their weights times their texels.
QV_AVX2_INLINE __m256 TapPair(const Separable& s, const float* texels, int i, int32_t at)
{
    const __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(texels + 4 * s.colTexel[i][at])),
                                          _mm_loadu_ps(texels + 4 * s.colTexel[i][at + 1]), 1);
    const __m256 w = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(s.colWeight[i][at])),
                                          _mm_set1_ps(s.colWeight[i][at + 1]), 1);
    return _mm256_mul_ps(w, t);
}

QV_AVX2 void HorizontalAvx2(const Separable& s, const float* texels, float* sums)
{
    int32_t x = 0;
    for (; x + 1 < s.width; x += 2) {
        __m256 acc = TapPair(s, texels, 0, x);
        for (int i = 1; i < s.taps; ++i) acc = _mm256_add_ps(acc, TapPair(s, texels, i, x));
        _mm256_storeu_ps(sums + 4 * static_cast<size_t>(x), acc);
    }
    for (; x < s.width; ++x) {
        __m128 acc = _mm_mul_ps(_mm_set1_ps(s.colWeight[0][x]), _mm_loadu_ps(texels + 4 * s.colTexel[0][x]));
        for (int i = 1; i < s.taps; ++i)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(s.colWeight[i][x]), _mm_loadu_ps(texels + 4 * s.colTexel[i][x])));
        _mm_storeu_ps(sums + 4 * static_cast<size_t>(x), acc);
    }
}

// Two pixels' vertical sums at float offset `at`, clamped, scaled and rounded.
QV_AVX2_INLINE __m256i VerticalPair(int taps, const float* const rows[], const float w[], size_t at)
{
    __m256 acc = _mm256_mul_ps(_mm256_set1_ps(w[0]), _mm256_loadu_ps(rows[0] + at));
    for (int i = 1; i < taps; ++i)
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(w[i]), _mm256_loadu_ps(rows[i] + at)));
    acc = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvtps_epi32(_mm256_mul_ps(acc, _mm256_set1_ps(255.0f)));
}

QV_AVX2 void VerticalStoreAvx2(int taps, int32_t width, const float* const rows[], const float w[], uint8_t* out)
{
    int32_t x = 0;
    for (; x + 3 < width; x += 4) {
        const size_t at = 4 * static_cast<size_t>(x);
        const __m256i lo = VerticalPair(taps, rows, w, at), hi = VerticalPair(taps, rows, w, at + 8);
        // Packing works per 128-bit half: the pixels come out as 0, 2, 1, 3 and are put back.
        const __m256i words = _mm256_packs_epi32(lo, hi);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm256_castsi256_si128(ordered));
    }
    if (x < width) {
        const float* shifted[MAX_TAPS];
        for (int i = 0; i < taps; ++i) shifted[i] = rows[i] + 4 * static_cast<size_t>(x);
        VerticalStoreSse2(taps, width - x, shifted, w, out + 4 * static_cast<size_t>(x));
    }
}

struct Bodies {
    void (*horizontal)(const Separable&, const float*, float*);
    void (*vertical)(int taps, int32_t width, const float* const[], const float[], uint8_t*);
};

Bodies BodiesFor(PxImpl level)
{
    switch (level) {
    case PX_IMPL_AVX2: return {HorizontalAvx2, VerticalStoreAvx2};
    case PX_IMPL_SSE2: return {HorizontalSse2, VerticalStoreSse2};
    default: return {HorizontalPlain, VerticalStorePlain};
    }
}

// The horizontal sums of source row `row`, from the worker's cache or made now into a slot
// that no other row of this output row uses.
const float* SumsOf(const Separable& s, const Bodies& body, Scratch& sc, int32_t row, const bool keep[MAX_TAPS])
{
    for (int i = 0; i < s.taps; ++i)
        if (sc.sumRow[i] == row) return sc.sums.data() + static_cast<size_t>(i) * s.width * 4;
    int slot = 0;
    while (keep[slot]) ++slot;
    sc.sumRow[slot] = row;
    ConvertRow(s, row, sc.texels.data());
    float* sums = sc.sums.data() + static_cast<size_t>(slot) * s.width * 4;
    body.horizontal(s, sc.texels.data(), sums);
    return sums;
}

void SeparableRows(const void* context, int32_t first, int32_t end, int32_t worker)
{
    const Separable& s = *static_cast<const Separable*>(context);
    Scratch& sc = g_scratch[worker];
    std::fill(std::begin(sc.sumRow), std::end(sc.sumRow), -1);
    const Bodies body = BodiesFor(g_pxImpl);
    const bool direct = s.blend.Replaces() && s.target->format == SDEV_FMT_A8R8G8B8;
    for (int32_t y = first; y < end; ++y) {
        const int32_t j = y - s.y0;
        const float* rows[MAX_TAPS];
        float w[MAX_TAPS];
        bool keep[MAX_TAPS] = {};
        for (int i = 0; i < s.taps; ++i) {
            w[i] = s.rowWeight[i][j];
            // Rows already cached for this output row keep their slots.
            for (int k = 0; k < s.taps; ++k)
                if (sc.sumRow[k] == s.rowTexel[i][j]) keep[k] = true;
        }
        for (int i = 0; i < s.taps; ++i) {
            rows[i] = SumsOf(s, body, sc, s.rowTexel[i][j], keep);
            for (int k = 0; k < s.taps; ++k)
                if (sc.sumRow[k] == s.rowTexel[i][j]) keep[k] = true;
        }
        uint8_t* out = s.target->bits + static_cast<int64_t>(y) * s.target->pitch + static_cast<int64_t>(s.x0) * 4;
        if (direct) {
            body.vertical(s.taps, s.width, rows, w, out);
            continue;
        }
        // Blended or 16-bit targets: the sums per pixel through the blend stage. The sharp
        // filter's saturation is the blend's input clamp.
        for (int32_t x = 0; x < s.width; ++x) {
            float c[4];
            for (int ch = 0; ch < 4; ++ch) {
                const size_t at = 4 * static_cast<size_t>(x) + ch;
                float acc = w[0] * rows[0][at];
                for (int i = 1; i < s.taps; ++i) acc = acc + w[i] * rows[i][at];
                c[ch] = s.saturate ? Saturate(acc) : acc;
            }
            BlendStore(s.blend, *s.target, s.x0 + x, y, c);
        }
    }
}

// Attribute k of the rectangle equals attribute m everywhere.
bool SameAttr(const RectSpan& r, int k, int m)
{
    if (r.axis[k] != r.axis[m]) return false;
    switch (r.axis[k]) {
    case AXIS_CONSTANT: return r.constant[k] == r.constant[m];
    case AXIS_X: return std::equal(r.Column(k), r.Column(k) + r.Width(), r.Column(m));
    default: return std::equal(r.Row(k), r.Row(k) + r.Height(), r.Row(m));
    }
}

// The value of attribute k at column i (when it varies across or not at all).
float ColumnValue(const RectSpan& r, int k, int32_t i)
{
    return r.axis[k] == AXIS_X ? r.Column(k)[i] : r.constant[k];
}
float RowValue(const RectSpan& r, int k, int32_t j)
{
    return r.axis[k] == AXIS_Y ? r.Row(k)[j] : r.constant[k];
}

} // namespace

bool DrawSeparableFilter(const SdevSurface& target, const RectSpan& r, const ProgramSetup& program,
                         const BlendSetup& blend)
{
    const ProgramBinding& b = *program.binding;
    const SamplerSetup& smp = program.sampler[0];
    const bool sharp = b.program == SDEV_PROGRAM_SHARP_BILINEAR;
    if ((!sharp && b.program != SDEV_PROGRAM_CUBIC16) || !smp.surface || smp.filter != SDEV_TEXF_POINT) return false;
    // Every u must vary across only, every v down only.
    for (int set = 0; set < SDEV_TEXCOORD_SETS; ++set)
        if (r.axis[AttrU(set)] == AXIS_Y || r.axis[AttrV(set)] == AXIS_X) return false;
    const float* size = b.input[SDEV_IN_TEXSIZE];
    const float* diff = b.input[SDEV_IN_TEXDIFFU];
    // The taps' sets: which set gives each tap's column (and its shift) and each tap's row.
    int colSet[MAX_TAPS], rowSet[MAX_TAPS];
    float colShift[MAX_TAPS] = {};
    if (sharp) {
        if (!SameAttr(r, AttrU(2), AttrU(0)) || !SameAttr(r, AttrU(3), AttrU(1)) || !SameAttr(r, AttrV(1), AttrV(0)) ||
            !SameAttr(r, AttrV(3), AttrV(2)))
            return false;
        colSet[0] = 0, colSet[1] = 1, rowSet[0] = 0, rowSet[1] = 2;
    } else {
        if (diff[1] != 0.0f) return false; // the right-hand columns' rows would move
        for (int i = 1; i < 4; ++i)
            if (!SameAttr(r, AttrU(i), AttrU(0)) || !SameAttr(r, AttrU(4 + i), AttrU(4))) return false;
        for (int i = 0; i < 4; ++i)
            if (!SameAttr(r, AttrV(4 + i), AttrV(i))) return false;
        colSet[0] = 0, colSet[1] = 4, colSet[2] = 0, colSet[3] = 4;
        colShift[2] = colShift[3] = diff[0];
        for (int i = 0; i < 4; ++i) rowSet[i] = i;
    }
    static Separable s; // kept between draws, as the rectangle's tables are
    s.target = &target;
    s.texture = smp.surface;
    s.blend = blend;
    s.saturate = sharp;
    s.taps = sharp ? 2 : 4;
    s.x0 = r.x0;
    s.y0 = r.y0;
    s.width = r.Width();
    const int32_t height = r.Height();
    const SdevSurface& tex = *smp.surface;
    // Columns: the texel of each tap and its weight, exactly as the per-pixel program finds
    // them.
    int32_t lo = tex.width, hi = -1;
    for (int i = 0; i < s.taps; ++i) {
        s.colTexel[i].resize(s.width);
        s.colWeight[i].resize(s.width);
    }
    for (int32_t x = 0; x < s.width; ++x) {
        float w[MAX_TAPS];
        TapWeights(sharp, Fraction(ColumnValue(r, AttrU(0), x), size[0]), b.input[SDEV_IN_SHARPN][0], w);
        for (int i = 0; i < s.taps; ++i) {
            const float u = ColumnValue(r, AttrU(colSet[i]), x);
            const int32_t t = TexelIndex(colShift[i] != 0.0f ? u + colShift[i] : u, tex.width, smp.addressU);
            s.colTexel[i][x] = t;
            s.colWeight[i][x] = w[i];
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    }
    s.firstColumn = lo;
    s.columns = hi - lo + 1;
    for (int i = 0; i < s.taps; ++i)
        for (int32_t& t : s.colTexel[i]) t -= lo;
    for (int i = 0; i < s.taps; ++i) {
        s.rowTexel[i].resize(height);
        s.rowWeight[i].resize(height);
    }
    for (int32_t j = 0; j < height; ++j) {
        float w[MAX_TAPS];
        TapWeights(sharp, Fraction(RowValue(r, AttrV(0), j), size[1]), b.input[SDEV_IN_SHARPN][1], w);
        for (int i = 0; i < s.taps; ++i) {
            s.rowTexel[i][j] = TexelIndex(RowValue(r, AttrV(rowSet[i]), j), tex.height, smp.addressV);
            s.rowWeight[i][j] = w[i];
        }
    }
    // The shifted cubic columns added 0 to the rows (checked above), which leaves them as
    // they are; the sharp filter's saturation equals the store's clamp on the direct path.
    const int workers = std::max(Pool_RunningWorkers(), 1);
    for (int k = 0; k < workers; ++k) {
        g_scratch[k].texels.resize(static_cast<size_t>(s.columns) * 4 + 8);
        g_scratch[k].sums.resize(static_cast<size_t>(s.taps) * s.width * 4 + 8);
    }
    Pool_DeviceRows({SeparableRows, &s}, r.y0, r.y1);
    return true;
}

} // namespace sdev

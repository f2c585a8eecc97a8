// The bilinear scalers' row bodies: plain, SSE2 (two columns or two pixels a step) and AVX2
// (four). Products fit 16 bits (255 x 256), so every body works in 16-bit lanes and gives
// the plain body's bytes.
#include "layers/px_scale.h"

#include "layers/pixel_kernels.h"

#include <immintrin.h>

#include <algorithm>

namespace {

// ---- Plain.

void AcrossPlain(uint16_t* out, const uint8_t* line, const int32_t* offsets, const uint16_t (*weights)[4],
                 int32_t first, int32_t end, int shift)
{
    // Columns are numbered from the start of the row, not from first: c indexes offsets, weights
    // and out alike, so a row can be done in parts and a vector body can hand over its remainder
    // unchanged.
    for (int32_t c = first; c < end; ++c) {
        // The offset is in bytes, and eight bytes are read there whatever the weight, so the
        // right-hand pixel must be readable even when fx is 0.
        const uint8_t* p = line + offsets[c];
        // The vector bodies load all four entries of weights[c], so these must be equal for the
        // results to match. With fx 64, channels 100 and 200 give 100 * 192 + 200 * 64 = 32000,
        // stored as 125 at shift 8 and whole at shift 0.
        const int fx = weights[c][0];
        for (int ch = 0; ch < 4; ++ch)
            out[c * 4 + ch] = static_cast<uint16_t>((p[ch] * (256 - fx) + p[ch + 4] * fx) >> shift);
    }
}

// Takes rows already brought down to 0..255: larger values would overflow the 16-bit products of
// the vector bodies. With fy 64, 200 above 100 gives (38400 + 6400) >> 8 = 175.
void DownShiftPlain(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((top[i] * (256 - fy) + bottom[i] * fy) >> 8);
}

// Takes unshifted sums, up to 65280. Each product is floored before the add, as a high-half
// multiply does: two sums of 65280 at fy 128 give 127 + 127 = 254. Adding first would give 255 and
// break the match with the vector bodies.
void DownHighPlain(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(std::min(255, ((top[i] * (256 - fy)) >> 16) + ((bottom[i] * fy) >> 16)));
}

// ---- SSE2.

inline __m128i Load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Column c's four sums in the low half: the pixel pair widened, times (256 - fx) and fx,
// the halves added.
inline __m128i AcrossOne(const uint8_t* p, const uint16_t* w)
{
    const __m128i fx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
    const __m128i weights = _mm_unpacklo_epi64(_mm_sub_epi16(_mm_set1_epi16(256), fx), fx);
    const __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()), weights);
    // The upper half still holds the right pixel's products, so a caller must take the low four
    // lanes alone.
    return _mm_add_epi16(v, _mm_srli_si128(v, 8));
}

void AcrossSse2(uint16_t* out, const uint8_t* line, const int32_t* offsets, const uint16_t (*weights)[4],
                int32_t first, int32_t end, int shift)
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t c = first;
    for (; c + 1 < end; c += 2) {
        const __m128i v = _mm_unpacklo_epi64(AcrossOne(line + offsets[c], weights[c]),
                                             AcrossOne(line + offsets[c + 1], weights[c + 1]));
        // The shift has to be logical: sums above 32767 have the top bit set and an arithmetic
        // shift would smear it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c * 4), _mm_srl_epi16(v, count));
    }
    // At most one column is left, and its absolute index still selects the right output.
    if (c < end) AcrossPlain(out, line, offsets, weights, c, end, shift);
}

// Down by both roundings, 16 channels a step: the shifted sum or the sum of high halves.
template <bool High> void DownSse2(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(fy)), gy = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i r[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i + 8 * k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i + 8 * k));
            r[k] = High ? _mm_adds_epu16(_mm_mulhi_epu16(t, gy), _mm_mulhi_epu16(b, wy))
                        : _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, gy), _mm_mullo_epi16(b, wy)), 8);
        }
        // The pack reads lanes as signed and saturates; both roundings leave 0..255, so it changes
        // no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r[0], r[1]));
    }
    (High ? DownHighPlain : DownShiftPlain)(out + i, top + i, bottom + i, fy, count - i);
}

// ---- AVX2.

#define QV_AVX2 __attribute__((target("avx2")))
// The target attribute allows AVX2 instructions whatever the file's baseline, so these bodies must
// be reached only on a processor that has them. An always_inline helper also needs a caller with
// the same target.
#define QV_AVX2_INLINE static inline __attribute__((always_inline, target("avx2")))

// Columns c and c + 1, widened: 16 lanes, p0 and p1 of c then of c + 1.
QV_AVX2_INLINE __m256i PairOfColumns(const uint8_t* line, const int32_t* offsets, int32_t c)
{
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Load8(line + offsets[c]), Load8(line + offsets[c + 1])));
}

// Their weights: (256 - fx) x 4, fx x 4, for c then for c + 1.
QV_AVX2_INLINE __m256i PairOfWeights(const uint16_t (*weights)[4], int32_t c)
{
    // One load spans two rows of the weights array, so column c + 1 must exist; the loop bound in
    // AcrossAvx2 ensures it.
    const __m128i fx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights[c])); // c and c + 1
    const __m128i gx = _mm_sub_epi16(_mm_set1_epi16(256), fx);
    return _mm256_setr_m128i(_mm_unpacklo_epi64(gx, fx), _mm_unpackhi_epi64(gx, fx));
}

QV_AVX2 void AcrossAvx2(uint16_t* out, const uint8_t* line, const int32_t* offsets, const uint16_t (*weights)[4],
                        int32_t first, int32_t end, int shift)
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t c = first;
    for (; c + 3 < end; c += 4) {
        __m256i lo = _mm256_mullo_epi16(PairOfColumns(line, offsets, c), PairOfWeights(weights, c));
        __m256i hi = _mm256_mullo_epi16(PairOfColumns(line, offsets, c + 2), PairOfWeights(weights, c + 2));
        lo = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8)); // per 128-bit half: c, c + 1
        hi = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8)); // c + 2, c + 3
        // Halves hold [c | c + 1] and [c + 2 | c + 3]: put the four in column order.
        const __m256i sums = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(lo, hi), 0xD8);
        // The unpack yields c, c + 2, c + 1, c + 3, and 0xD8 swaps the middle two.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c * 4), _mm256_srl_epi16(sums, count));
    }
    if (c < end) AcrossSse2(out, line, offsets, weights, c, end, shift);
}

QV_AVX2_INLINE __m256i LoadLanes(const uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 32 bytes from two vectors of 16 lanes, in order (packing works per 128-bit half).
QV_AVX2_INLINE void Store32(uint8_t* out, __m256i a, __m256i b)
{
    // The pack leaves a low, b low, a high, b high; the same 0xD8 swap restores the order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
}

template <bool High>
QV_AVX2 void DownAvx2(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    const __m256i wy = _mm256_set1_epi16(static_cast<int16_t>(fy)),
                  gy = _mm256_set1_epi16(static_cast<int16_t>(256 - fy));
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i r[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i t = LoadLanes(top + i + 16 * k), b = LoadLanes(bottom + i + 16 * k);
            r[k] = High ? _mm256_adds_epu16(_mm256_mulhi_epu16(t, gy), _mm256_mulhi_epu16(b, wy))
                        : _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, gy), _mm256_mullo_epi16(b, wy)), 8);
        }
        Store32(out + i, r[0], r[1]);
    }
    // Remainders cascade: a count of 55 runs 32 channels here, 16 in SSE2 and 7 in the plain body.
    DownSse2<High>(out + i, top + i, bottom + i, fy, count - i);
}

} // namespace

void Px_ScaleAcross(uint16_t* out, const uint8_t* line, const int32_t* offsets, const uint16_t (*weights)[4],
                    int32_t first, int32_t end, int shift)
{
    // g_pxImpl is read on every call and starts as scalar, so a call before a level is chosen
    // takes the plain body.
    switch (g_pxImpl) {
    case PX_IMPL_AVX2: return AcrossAvx2(out, line, offsets, weights, first, end, shift);
    case PX_IMPL_SSE2: return AcrossSse2(out, line, offsets, weights, first, end, shift);
    default: return AcrossPlain(out, line, offsets, weights, first, end, shift);
    }
}

// Pairs with Px_ScaleAcross at shift 8; count is in channels, four per pixel, and fy runs 0..256.
void Px_ScaleDownShift(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    switch (g_pxImpl) {
    case PX_IMPL_AVX2: return DownAvx2<false>(out, top, bottom, fy, count);
    case PX_IMPL_SSE2: return DownSse2<false>(out, top, bottom, fy, count);
    default: return DownShiftPlain(out, top, bottom, fy, count);
    }
}

// Pairs with Px_ScaleAcross at shift 0, keeping the fraction bits until this step.
void Px_ScaleDownHigh(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count)
{
    switch (g_pxImpl) {
    case PX_IMPL_AVX2: return DownAvx2<true>(out, top, bottom, fy, count);
    case PX_IMPL_SSE2: return DownSse2<true>(out, top, bottom, fy, count);
    default: return DownHighPlain(out, top, bottom, fy, count);
    }
}

// The rule ramp and one row of the rule transition. The ramp is computed in 64 bits:
// scripts may give any vagueness. The row runs once per pixel of the screen for every frame
// of a transition, so besides the plain loop it has an SSE2 body (the kernels' level choice
// picks it: the scalar level runs the plain loop), which gives the same bytes.
#include "layers/blit.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

void Cg_BuildRuleRamp(int32_t position, int32_t vagueness)
{
    const int64_t p = std::clamp(position, 0, 256), v = vagueness;
    for (int64_t i = 0; i < 256; ++i) {
        if (v == 256) {
            g_ruleRamp[i] = i < 256 - p ? 0 : 256;
            continue;
        }
        const int64_t d = p * (v >> 1) + p + ((i * v) >> 1) - 128 * v;
        // Far below zero the entry is only "leave the pixel"; it must not wrap into a weight.
        g_ruleRamp[i] = static_cast<int32_t>(d < 256 ? std::max<int64_t>(d + 1, INT32_MIN) : 256);
    }
}

namespace {

// The weight a ramp entry gives: 0 for "the second's pixel" (1 or less), at most 256. With
// w = 0 the blend formula below gives the second's byte exactly, so one formula serves all.
uint16_t Weight(int32_t entry)
{
    return static_cast<uint16_t>(entry > 1 ? std::min(entry, 256) : 0);
}

// The weights of the ramp the rows last ran with, kept while g_ruleRamp holds the same
// entries: a transition runs every row of the screen with one ramp.
struct Weights {
    int32_t ramp[256] = {};
    uint16_t weight[256] = {};
    bool built = false;
    const uint16_t* For(const int32_t* now)
    {
        if (!built || std::memcmp(ramp, now, sizeof ramp) != 0) {
            std::memcpy(ramp, now, sizeof ramp);
            for (int i = 0; i < 256; ++i) weight[i] = Weight(now[i]);
            built = true;
        }
        return weight;
    }
};
Weights g_ruleWeights; // the frame-step thread's alone, as g_ruleRamp is

// s - (((s - f) * w) >> 8) == (s * (256 - w) + f * w + 255) >> 8 for 0 <= w <= 256 (the
// floor of a negative step is the ceiling of the weighted sum), which stays within 16 bits.
void RuleMixPlain(const uint8_t* f, const uint8_t* s, const uint8_t* m, uint8_t* out, int32_t i,
                  int32_t bytes, const uint16_t* weight)
{
    for (; i + 4 <= bytes; i += 4) {
        const int w = weight[m[i]];
        for (int c = i; c < i + 4; ++c) out[c] = static_cast<uint8_t>(s[c] - (((s[c] - f[c]) * w) >> 8));
    }
}

#if defined(__x86_64__)
// Eight pixels a step, each channel in a 16-bit lane with its pixel's weight.
int32_t RuleMixSse2(const uint8_t* f, const uint8_t* s, const uint8_t* m, uint8_t* out, int32_t bytes,
                    const uint16_t* weight)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), round = _mm_set1_epi16(255);
    // The four channels of two pixels (one 64-bit half of a vector) with weights w01.
    auto blend = [&](__m128i fh, __m128i sh, __m128i w) {
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(sh, _mm_sub_epi16(full, w)), _mm_mullo_epi16(fh, w));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
    };
    int32_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        uint64_t lanes[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* p = m + i + 16 * h;
            lanes[h] = uint64_t{weight[p[0]]} | uint64_t{weight[p[4]]} << 16 | uint64_t{weight[p[8]]} << 32 |
                       uint64_t{weight[p[12]]} << 48;
        }
        for (int h = 0; h < 2; ++h) {
            // [w0 w1 w2 w3] -> [w0 w0 w1 w1 w2 w2 w3 w3] -> w0 x4 w1 x4 | w2 x4 w3 x4
            const __m128i pairs = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(lanes[h])),
                                                     _mm_cvtsi64_si128(static_cast<long long>(lanes[h])));
            const __m128i wl = _mm_unpacklo_epi32(pairs, pairs), wh = _mm_unpackhi_epi32(pairs, pairs);
            const int32_t at = i + 16 * h;
            const __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + at));
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            const __m128i lo = blend(_mm_unpacklo_epi8(fv, zero), _mm_unpacklo_epi8(sv, zero), wl);
            const __m128i hi = blend(_mm_unpackhi_epi8(fv, zero), _mm_unpackhi_epi8(sv, zero), wh);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(lo, hi));
        }
    }
    return i;
}
#endif

} // namespace

void Cg_RuleMixRow(const uint8_t* first, const uint8_t* second, const uint8_t* rule, uint8_t* out,
                   int32_t bytes)
{
    const uint16_t* weight = g_ruleWeights.For(g_ruleRamp);
    int32_t done = 0;
#if defined(__x86_64__)
    if (g_pxImpl != PX_IMPL_SCALAR) done = RuleMixSse2(first, second, rule, out, bytes, weight);
#endif
    RuleMixPlain(first, second, rule, out, done, bytes, weight);
}

// The blend modes' row routines and their dispatch tables. Six families per mode: opaque at
// full and partial opacity, with alpha at full and partial opacity, masked, masked with
// alpha. The simple modes' opaque and alpha cases forward to the pixel kernels; everything
// else is one table load per byte. Routines that need a pixel's alpha ignore a trailing
// part-pixel.
#include "layers/blend.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <utility>

BlendRow g_blendOpaque[BLEND_MODE_COUNT * 2];
BlendRow g_blendAlpha[BLEND_MODE_COUNT * 2];
BlendMaskedRow g_blendMasked[BLEND_MODE_COUNT * 2];
BlendMaskedRow g_blendMaskedAlpha[BLEND_MODE_COUNT];

namespace {

uint8_t B8(int x)
{
    return static_cast<uint8_t>(x);
}

// The table of mode M for one row: built the first time (modes 3 to 18), null for 0 to 2.
template <int M> inline const uint8_t* TableOf()
{
    if constexpr (M < BLEND_MULTIPLY)
        return nullptr;
    else
        return Blend_ModeTable(M);
}

// T(s, d) of mode M; `table` is the mode's table (modes 3 to 18), fetched once per row.
template <int M> inline int T(const uint8_t* table, int s, int d)
{
    if constexpr (M == BLEND_NORMAL)
        return s;
    else if constexpr (M == BLEND_ADD)
        return g_lutAddSat[d + s];
    else if constexpr (M == BLEND_SUBTRACT)
        return g_lutSubSat[s - d + 255];
    else
        return table[s * 256 + d];
}

// A mask pixel's weight: its ramp entry, 0 for "leave the pixel" (1 or less), at most 256.
inline int MaskWeight(const uint8_t* mask)
{
    const int w = g_ruleRamp[mask[0]];
    return w <= 1 ? 0 : std::min(w, 256);
}

// 1. Opaque layer at full opacity: every byte, alpha included, becomes T.
template <int M> void OpaqueFull(uint8_t* d, const uint8_t* s, int32_t, int32_t n)
{
    const uint8_t* table = TableOf<M>();
    for (int32_t i = 0; i < n; ++i) d[i] = B8(T<M>(table, s[i], d[i]));
}

// 2. Opaque layer at partial opacity: every byte moves toward T by o / 256. Difference steps
// through Q, which truncates toward zero where the others floor.
template <int M> void OpaquePartial(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = std::clamp(o, 0, 256);
    const uint8_t* table = TableOf<M>();
    if constexpr (M == BLEND_DIFFERENCE) Blend_InitProductTables();
    const int16_t* q = g_lutOpacityStep + o * 512 + 255;
    for (int32_t i = 0; i < n; ++i) {
        const int t = T<M>(table, s[i], d[i]);
        if constexpr (M == BLEND_DIFFERENCE)
            d[i] = B8(d[i] + q[t - d[i]]);
        else
            d[i] = B8(d[i] + (((t - d[i]) * o) >> 8));
    }
}

// 3, 4. Layer with alpha: the colour bytes move toward T by the pixel's weight, the alpha
// byte below stays.
template <int M, bool Partial> void AlphaRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = std::clamp(o, 0, 256);
    const uint8_t* table = TableOf<M>();
    for (int32_t i = 0; i + 4 <= n; i += 4) {
        const int a = s[i + 3];
        const int w = Partial ? (a * o + o) >> 8 : a + 1;
        for (int c = i; c < i + 3; ++c) d[c] = B8(d[c] + (((T<M>(table, s[c], d[c]) - d[c]) * w) >> 8));
    }
}

// 5. Opaque layer through a mask (and mode 0 at partial opacity): colour toward T by the
// ramp weight; pixels of weight 1 or less are left.
template <int M> void Masked(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t, int32_t, int32_t n)
{
    const uint8_t* table = TableOf<M>();
    for (int32_t i = 0; i + 4 <= n; i += 4) {
        const int w = MaskWeight(m + i);
        if (!w) continue;
        for (int c = i; c < i + 3; ++c) d[c] = B8(d[c] + (((T<M>(table, s[c], d[c]) - d[c]) * w) >> 8));
    }
}

// 6. Layer with alpha through a mask: weight w (A + 1), or w A in mode 0, out of 65536, so
// mode 0 never quite reaches the layer's colour.
template <int M> void MaskedAlpha(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t, int32_t, int32_t n)
{
    const uint8_t* table = TableOf<M>();
    for (int32_t i = 0; i + 4 <= n; i += 4) {
        const int w = MaskWeight(m + i);
        if (!w) continue;
        const int weight = w * (M == BLEND_NORMAL ? s[i + 3] : s[i + 3] + 1);
        for (int c = i; c < i + 3; ++c) d[c] = B8(d[c] + (((T<M>(table, s[c], d[c]) - d[c]) * weight) >> 16));
    }
}

// The cases the kernels serve, called through the installed kernel table.
using Kernel2 = void (*PxKernels::*)(uint8_t*, const uint8_t*, int32_t);
using Kernel3 = void (*PxKernels::*)(uint8_t*, const uint8_t*, int32_t, int32_t);

template <Kernel2 K> void ByKernel(uint8_t* d, const uint8_t* s, int32_t, int32_t n)
{
    (g_pxKernels.*K)(d, s, n);
}
template <Kernel3 K> void ByKernelAt(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    (g_pxKernels.*K)(d, s, o, n);
}
void ByRuleKernel(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t p, int32_t v, int32_t n)
{
    g_pxKernels.ruleBlend(d, s, m, p, v, n);
}

template <int M> void FillMode()
{
    g_blendOpaque[2 * M] = OpaquePartial<M>;
    g_blendOpaque[2 * M + 1] = OpaqueFull<M>;
    g_blendAlpha[2 * M] = AlphaRow<M, true>;
    g_blendAlpha[2 * M + 1] = AlphaRow<M, false>;
    g_blendMasked[2 * M] = g_blendMasked[2 * M + 1] = Masked<M>;
    g_blendMaskedAlpha[M] = MaskedAlpha<M>;
}

template <int... M> void FillModes(std::integer_sequence<int, M...>)
{
    (FillMode<M>(), ...);
}

} // namespace

void Blend_FillDispatchTables()
{
    FillModes(std::make_integer_sequence<int, BLEND_MODE_COUNT>{});
    auto full = [](int mode) -> BlendRow& { return g_blendOpaque[2 * mode + 1]; };
    full(BLEND_NORMAL) = ByKernel<&PxKernels::copy>;
    full(BLEND_ADD) = ByKernel<&PxKernels::addSat>;
    full(BLEND_SUBTRACT) = ByKernel<&PxKernels::subtractSat>;
    full(BLEND_MULTIPLY) = ByKernel<&PxKernels::multiply>;
    full(BLEND_SCREEN) = ByKernel<&PxKernels::screen>;
    full(BLEND_LIGHTEN) = ByKernel<&PxKernels::lighten>;
    full(BLEND_DARKEN) = ByKernel<&PxKernels::darken>;
    full(BLEND_LINEAR_BURN) = ByKernel<&PxKernels::linearBurn>;
    full(BLEND_LINEAR_LIGHT) = ByKernel<&PxKernels::linearLight>;
    g_blendOpaque[2 * BLEND_NORMAL] = ByKernelAt<&PxKernels::fade>;
    g_blendOpaque[2 * BLEND_ADD] = ByKernelAt<&PxKernels::addOpacity>;
    g_blendOpaque[2 * BLEND_SCREEN] = ByKernelAt<&PxKernels::screenOpacity>;
    g_blendAlpha[2 * BLEND_NORMAL + 1] = ByKernel<&PxKernels::alphaBlend>;
    g_blendAlpha[2 * BLEND_ADD + 1] = ByKernelAt<&PxKernels::addAlpha>;
    g_blendAlpha[2 * BLEND_NORMAL] = ByKernelAt<&PxKernels::alphaBlendOpacity>;
    g_blendAlpha[2 * BLEND_ADD] = ByKernelAt<&PxKernels::addAlphaOpacity>;
    g_blendMasked[2 * BLEND_NORMAL + 1] = ByRuleKernel;
}

int Blend_ClampMode(int mode)
{
    return mode >= 0 && mode < BLEND_MODE_COUNT ? mode : BLEND_NORMAL;
}
int Blend_ClampOpacity(int opacity)
{
    return std::clamp(opacity, 0, 256);
}

BlendRow Blend_OpaqueRoutine(int mode, int opacity)
{
    return g_blendOpaque[Blend_ClampMode(mode) * 2 + (Blend_ClampOpacity(opacity) >> 8)];
}
BlendRow Blend_AlphaRoutine(int mode, int opacity)
{
    return g_blendAlpha[Blend_ClampMode(mode) * 2 + (Blend_ClampOpacity(opacity) >> 8)];
}
BlendMaskedRow Blend_MaskedRoutine(int mode, int opacity)
{
    return g_blendMasked[Blend_ClampMode(mode) * 2 + (Blend_ClampOpacity(opacity) >> 8)];
}
BlendMaskedRow Blend_MaskedAlphaRoutine(int mode)
{
    return g_blendMaskedAlpha[Blend_ClampMode(mode)];
}

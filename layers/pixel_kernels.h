// The pixel-row kernels. Pictures are rows of 32-bit pixels (bytes B, G, R, A; A 255 is
// opaque) and almost every picture operation is a loop calling one of these per row through
// the table g_pxKernels, filled once at start-up.
//
// There are two kernel sets with slightly different rounding, and the difference is part of
// what games see: the plain set and the SSE set (Px_ChooseLevel picks one from the CPU bytes
// and the player's SIMD settings). Each set exists at several implementation levels that give the
// same bytes: the scalar reference, an SSE2 body and an AVX2 body; a level the processor
// cannot run is not offered.
//
// Row shape. A row of n bytes is a head, a body of 8-byte groups (two pixels) and a tail.
// The kernels marked "aligned" below first do single pixels (single bytes where noted) by
// the single formula while the destination address is not a multiple of 8; the groups use
// the group formula; the tail (the last n mod 8 bytes) uses the single formula again. Where
// the two formulas differ, head and tail pixels round differently from body pixels, so a
// kernel's result depends on the destination address modulo 8; pixel buffers are 64-byte
// aligned (Px_AllocZeroed), which makes that the parity of the pixel index.
//
// Byte counts are signed; a count of 0 or less does nothing. Kernels that need a pixel's
// alpha byte leave a trailing part-pixel (1 to 3 bytes) untouched. A kernel keeps no state,
// never allocates and may run on several threads at once on disjoint rows.
#pragma once
#include <cstdint>

// 26 kernels in their fixed slot order. dst is read and written in place; src, mask, a and
// b are only read; out is only written.
struct PxKernels {
    // 0: dst := 0.
    void (*clear)(uint8_t* dst, int32_t bytes);
    // 1: every byte := the low byte of value.
    void (*fillBytes)(uint8_t* dst, int32_t bytes, int32_t value);
    // 2: every whole 32-bit word := value; a remainder of 1 to 3 bytes is left alone.
    void (*fillDwords)(uint8_t* dst, int32_t bytes, uint32_t value);
    // 3: dst := src (overlapping rows are copied as if through a buffer).
    void (*copy)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 4: cross-fade toward src by a (0..256): d + (((s - d) * a) >> 8) on every byte; the
    // groups at a = 128 give (d >> 1) + (s >> 1) (plain) or (d + s + 1) >> 1 (SSE). SSE set
    // aligned by single bytes.
    void (*fade)(uint8_t* dst, const uint8_t* src, int32_t a, int32_t bytes);
    // 5: alpha blend by the source alpha A. Groups, all four bytes: plain
    // (s(A+1) + d(256-A)) >> 8, SSE min(255, (s(A+1) >> 8) + (d(256-A) >> 8)); single,
    // colour only: d + (((s - d)(A+1)) >> 8). SSE set aligned.
    void (*alphaBlend)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 6: as 5 with w = (A * opacity) >> 8 for A; opacity 0..256 (full opacity uses 5).
    void (*alphaBlendOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    // 7: rule (mask) transition through g_ruleRamp; position and vagueness 0..256 (clamped).
    // Plain: per pixel w = ramp[mask B]; w > 1 moves the colour bytes toward src. SSE with a
    // soft edge (vagueness < 256): a weight per byte from the mask byte of the same channel.
    void (*ruleBlend)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t position,
                      int32_t vagueness, int32_t bytes);
    // 8: out := a + (((b - a) * k) >> 8), k 0..256, with the k = 128 groups of slot 4.
    void (*mix)(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t k, int32_t bytes);
    // 9: min(d + s, 255) on every byte.
    void (*addSat)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 10: groups min(255, d + ((s * opacity) >> 8)); single d + (((min(d+s,255) - d) * o) >> 8).
    void (*addOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    // 11: per pixel, colour only: d + (((min(d+s,255) - d) * w) >> 8), w = A + 1 (plain) or
    // min(A + 1, 255) (SSE). opacity is not read.
    void (*addAlpha)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    // 12: as 11 with w = ((A + 1) * o) >> 8 (plain) or (min(A + 1, 255) * o) >> 8 (SSE);
    // opacity 0..255.
    void (*addAlphaOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    // 13: max(s - d, 0): the source minus the destination.
    void (*subtractSat)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 14: whole pixels (d * (s + 1)) >> 8; a part-pixel remainder s * d / 255.
    void (*multiply)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 15: groups d + s - ((d * (s + 1)) >> 8); the tail (n mod 8 bytes) s + d - s*d/255.
    void (*screen)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 16: d + (((S - d) * opacity) >> 8) with S = s + d - s * d / 255; opacity 0..256.
    void (*screenOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    // 17, 18: max(d, s), min(d, s).
    void (*lighten)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    void (*darken)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 19: clamp(d + s - 255, 0, 255). 20: clamp(d + 2s - 256, 0, 255).
    void (*linearBurn)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    void (*linearLight)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    // 21: output pixel i from source pixels 2i, 2i+1 of the row and of the row `stride`
    // pixels below: (sum) >> 2 (plain), avg(avg(p0,q0), avg(p1,q1)) rounding up (SSE).
    // count is in pixels.
    void (*averageQuad)(uint8_t* out, const uint8_t* src, int32_t stride, int32_t count);
    // 22-25: composition of two pictures that both carry alpha, one pixel at a time:
    // plain over, over at an opacity (0..256), and the two forms that first scale the
    // destination alpha by a factor (0..256).
    void (*over)(uint8_t* dst, const uint8_t* src, int32_t bytes);
    void (*overOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
    void (*overScaled)(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t bytes);
    void (*overScaledOpacity)(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t opacity,
                              int32_t bytes);
};
static_assert(sizeof(PxKernels) == 26 * sizeof(void (*)()), "26 kernel slots");

inline constexpr int PX_KERNEL_SLOTS = 26;

// The kernel sets, numbered as the levels of Px_ChooseLevel (level 3 installs the SSE set).
enum PxSet : uint8_t { PX_SET_PLAIN = 1, PX_SET_SSE = 2 };

// Implementation levels of a set; all give the same bytes.
enum PxImpl : uint8_t { PX_IMPL_SCALAR = 0, PX_IMPL_SSE2 = 1, PX_IMPL_AVX2 = 2, PX_IMPL_COUNT = 3 };

// The installed kernels, and which set and level they are.
extern PxKernels g_pxKernels;
extern PxSet g_pxSet;
extern PxImpl g_pxImpl;

// 1 when the processor has the CPUID instruction.
uint8_t Px_HasCpuid();
// Fills g_cpuMmx, g_cpuSse, g_cpuSse2 (and the AVX2 test behind Px_ImplAvailable).
void Px_DetectCpu();
// The set rule: 2 when g_cpuSse and g_allowSse are set, else 1; then 3 when g_cpuSse2 and
// g_allowSse2 are set, whatever the first test gave. 1 is the plain set, 2 and 3 the SSE set.
int Px_ChooseLevel();
// Detects the CPU and installs the chosen set at the fastest level this processor runs.
// Called once at start-up, before any kernel is used.
void Px_InitKernels();

// True when this processor (and build) runs the level.
bool Px_ImplAvailable(PxImpl impl);
// The fastest available level.
PxImpl Px_BestImpl();
// A set at a level, or null when the level is not available here. For tests and benchmarks,
// which run every level against the scalar reference.
const PxKernels* Px_KernelTable(PxSet set, PxImpl impl);
// Installs a set at a level into g_pxKernels; -1 (nothing changed) when not available.
int Px_UseKernels(PxSet set, PxImpl impl);

// The rule ramp: 256 weights (0..256 apart from negative values, which act as 0) indexed by
// a rule or mask picture's byte. The poster builds it before its rows run; the rule kernel
// and the masked blend routines only read it.
extern int32_t g_ruleRamp[256];

// The saturation level handed to the motion driver's pixel filter: 0 grey, 128 unchanged,
// 256 twice as saturated. The motion loader sets it.
extern int32_t g_emoteSaturation;
// The motion driver's pixel filter: applies g_emoteSaturation in place to whole pixels; the
// alpha byte is never touched.
void Fx_SaturationCallback(uint8_t* pixels, int32_t bytes);
// The same at a level (0..256, clamped) in place; the saturation effect uses it too.
void Fx_SaturatePixels(uint8_t* pixels, int32_t bytes, int32_t level);

// The kernels by their names, through the installed table.
inline void Px_Clear(uint8_t* d, int32_t n)
{
    g_pxKernels.clear(d, n);
}
inline void Px_FillBytes(uint8_t* d, int32_t n, int32_t v)
{
    g_pxKernels.fillBytes(d, n, v);
}
inline void Px_FillDwords(uint8_t* d, int32_t n, uint32_t v)
{
    g_pxKernels.fillDwords(d, n, v);
}
inline void Px_Copy(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.copy(d, s, n);
}
inline void Px_Fade(uint8_t* d, const uint8_t* s, int32_t a, int32_t n)
{
    g_pxKernels.fade(d, s, a, n);
}
inline void Px_AlphaBlend(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.alphaBlend(d, s, n);
}
inline void Px_AlphaBlendOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.alphaBlendOpacity(d, s, o, n);
}
inline void Px_RuleBlend(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t p, int32_t v, int32_t n)
{
    g_pxKernels.ruleBlend(d, s, m, p, v, n);
}
inline void Px_Mix(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t k, int32_t n)
{
    g_pxKernels.mix(out, a, b, k, n);
}
inline void Px_AddSat(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.addSat(d, s, n);
}
inline void Px_AddOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.addOpacity(d, s, o, n);
}
inline void Px_AddAlpha(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.addAlpha(d, s, o, n);
}
inline void Px_AddAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.addAlphaOpacity(d, s, o, n);
}
inline void Px_SubtractSat(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.subtractSat(d, s, n);
}
inline void Px_Multiply(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.multiply(d, s, n);
}
inline void Px_Screen(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.screen(d, s, n);
}
inline void Px_ScreenOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.screenOpacity(d, s, o, n);
}
inline void Px_Lighten(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.lighten(d, s, n);
}
inline void Px_Darken(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.darken(d, s, n);
}
inline void Px_LinearBurn(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.linearBurn(d, s, n);
}
inline void Px_LinearLight(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.linearLight(d, s, n);
}
inline void Px_AverageQuad(uint8_t* out, const uint8_t* src, int32_t stride, int32_t count)
{
    g_pxKernels.averageQuad(out, src, stride, count);
}
inline void Px_Over(uint8_t* d, const uint8_t* s, int32_t n)
{
    g_pxKernels.over(d, s, n);
}
inline void Px_OverOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    g_pxKernels.overOpacity(d, s, o, n);
}
inline void Px_OverScaled(uint8_t* d, const uint8_t* s, int32_t f, int32_t n)
{
    g_pxKernels.overScaled(d, s, f, n);
}
inline void Px_OverScaledOpacity(uint8_t* d, const uint8_t* s, int32_t f, int32_t o, int32_t n)
{
    g_pxKernels.overScaledOpacity(d, s, f, o, n);
}

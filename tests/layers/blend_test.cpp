// Blend modes: every mode's table against its formula, the product tables, and every row
// family of every mode against a model, through the dispatch tables and the pickers.
#include "layers/blend.h"
#include "layers/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

class Blend : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the tests read the lookup tables
    // directly and through the routines.
    static void SetUpTestSuite() { Blend_InitTables(); }
};

int Clip(int x)
{
    return std::clamp(x, 0, 255);
}

// T(s, d) of each mode written out as the mode list states it.
int Formula(int mode, int s, int d)
{
    // s is the layer's byte and d the byte beneath it. All divisions are integer divisions, so the
    // order of multiplying and dividing is part of each formula.
    switch (mode) {
    case BLEND_NORMAL: return s;
    case BLEND_ADD: return std::min(s + d, 255);
    case BLEND_SUBTRACT: return std::max(s - d, 0);
    case BLEND_MULTIPLY: return s * d / 255;
    // A zero d cannot divide, so the result is 0 for s 0 and 255 for any other s.
    case BLEND_DIVIDE: return d == 0 ? std::min(255, s * 255) : std::min(255, s * 255 / d);
    case BLEND_SCREEN: return s + d - d * s / 255;
    case BLEND_LIGHTEN: return std::max(s, d);
    case BLEND_DARKEN: return std::min(s, d);
    case BLEND_DIFFERENCE: return std::abs(s - d);
    // The product is divided before it is doubled. For s 1 and d 200 that gives 201 - 2 * 0 = 201,
    // while doubling first would give 200.
    case BLEND_EXCLUSION: return s + d - 2 * (s * d / 255);
    case BLEND_OVERLAY:
        if (d < 128) return s * 2 * d / 255;
        // 128 needs its own case because neither neighbour fits there: the lower formula gives 256
        // for s 255, and the upper one gives -1 for s 0.
        if (d == 128) return s;
        return s * (512 - 2 * d) / 255 + 2 * d - 257;
    // The divisor runs from 256 down to 1, so s 255 needs no case of its own.
    case BLEND_DODGE: return std::min(255, d * 256 / (256 - s));
    // s + 1 keeps the divisor above zero. For s 200 and d 100, 155 * 256 / 201 is 197, which
    // leaves 58.
    case BLEND_BURN: return std::max(0, 255 - (255 - d) * 256 / (s + 1));
    case BLEND_LINEAR_BURN: return Clip(s + d - 255);
    // Hard light is overlay with s and d exchanged, so the layer's byte chooses the branch.
    case BLEND_HARD_LIGHT:
        if (s < 128) return d * 2 * s / 255;
        if (s == 128) return d;
        return d * (512 - 2 * s) / 255 + 2 * s - 257;
    case BLEND_SOFT_LIGHT: return g_lutSoftLight[s * 256 + d]; // checked by its examples
    case BLEND_VIVID_LIGHT:
        // The cases for 0 and 255 keep both divisors from becoming zero. For s 200 and d 100,
        // 25500 / 110 gives 231.
        if (s == 0) return 0;
        if (s < 128) return std::max(0, 255 * (2 * s + d - 255) / (2 * s));
        if (s < 255) return std::min(255, 255 * d / (510 - 2 * s));
        return 255;
    case BLEND_LINEAR_LIGHT: return Clip(d + 2 * s - 256);
    case BLEND_PIN_LIGHT: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
    // No byte in a table can equal -1, so a mode missing from the switch fails the comparison.
    return -1;
}

TEST_F(Blend, EveryModeTableHoldsItsFormula)
{
    // The loop starts at multiply because the modes below it are not read through this kind of
    // table; add and subtract have their saturation tables checked at the end.
    for (int mode = BLEND_MULTIPLY; mode < BLEND_MODE_COUNT; ++mode) {
        const uint8_t* table = Blend_ModeTable(mode);
        ASSERT_NE(table, nullptr) << mode;
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
                ASSERT_EQ(table[s * 256 + d], Formula(mode, s, d)) << mode << " " << s << " " << d;
    }
    EXPECT_EQ(Blend_ModeTable(BLEND_NORMAL), nullptr);
    EXPECT_EQ(Blend_ModeTable(BLEND_SUBTRACT), nullptr);
    EXPECT_EQ(Blend_ModeTable(19), nullptr);
    // g_lutAddSat is indexed by s + d and g_lutSubSat by s - d + 255. Both indexes run from 0 to
    // 510, hence 511 entries.
    for (int k = 0; k < 511; ++k) {
        EXPECT_EQ(g_lutAddSat[k], std::min(k, 255));
        EXPECT_EQ(g_lutSubSat[k], std::max(k - 255, 0));
    }
}

TEST_F(Blend, EdgeValuesOfTheModes)
{
    struct Case {
        int mode, s, d, t;
    };
    const Case cases[] = {
        {BLEND_SUBTRACT, 30, 10, 20},
        {BLEND_SUBTRACT, 10, 30, 0},
        {BLEND_DIVIDE, 128, 0, 255},
        {BLEND_DIVIDE, 0, 0, 0},
        {BLEND_DIVIDE, 0, 200, 0},
        {BLEND_OVERLAY, 0, 255, 253},
        {BLEND_OVERLAY, 255, 255, 255},
        {BLEND_HARD_LIGHT, 255, 0, 253},
        {BLEND_VIVID_LIGHT, 64, 100, 0},
        {BLEND_VIVID_LIGHT, 200, 100, 231},
        {BLEND_DODGE, 200, 100, 255},
        {BLEND_BURN, 200, 100, 58},
        // Soft light's own examples.
        {BLEND_SOFT_LIGHT, 0, 0, 0},
        {BLEND_SOFT_LIGHT, 0, 255, 191},
        {BLEND_SOFT_LIGHT, 255, 0, 15},
        {BLEND_SOFT_LIGHT, 255, 32, 65},
        {BLEND_SOFT_LIGHT, 255, 33, 64},
        {BLEND_SOFT_LIGHT, 200, 100, 117},
        {BLEND_SOFT_LIGHT, 50, 200, 161},
    };
    for (const Case& c : cases) {
        // Subtract has no mode table, so its value comes from the shifted difference: 30 - 10 +
        // 255 is entry 275, which holds 20.
        const int t = c.mode == BLEND_SUBTRACT ? g_lutSubSat[c.s - c.d + 255]
                                               : Blend_ModeTable(c.mode)[c.s * 256 + c.d];
        EXPECT_EQ(t, c.t) << "mode " << c.mode << " s " << c.s << " d " << c.d;
    }
    // A layer byte of 128 leaves the picture unchanged under soft light, while vivid light ignores
    // d at both ends of s.
    for (int d = 0; d < 256; ++d) {
        EXPECT_EQ(g_lutSoftLight[128 * 256 + d], d);
        EXPECT_EQ(g_lutVividLight[0 * 256 + d], 0);
        EXPECT_EQ(g_lutVividLight[255 * 256 + d], 255);
    }
}

TEST_F(Blend, ProductAndDivisionTables)
{
    // Each a owns 512 entries, and k + 255 runs from 0 to 511, so the loops visit 257 * 512
    // entries without a gap.
    for (int a = 0; a <= 256; ++a)
        for (int k = -255; k <= 256; ++k) {
            ASSERT_EQ(g_lutProductSigned[a * 512 + k + 255], a * k / 255) << a << " " << k;
            ASSERT_EQ(g_lutOpacityStep[a * 512 + k + 255], a * k / 256) << a << " " << k;
        }
    EXPECT_EQ(g_lutOpacityStep[128 * 512 + (-255) + 255], -127); // toward zero, not -128
    // Row 0 stands for alpha 0, where no division is possible, and must hold zeros.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(g_lutAlphaDiv[b], 0);
    // The values outgrow a byte: a 1 with b 255 gives 65280.
    for (int a = 1; a < 256; ++a)
        for (int b = 0; b < 256; ++b) ASSERT_EQ(g_lutAlphaDiv[a * 256 + b], b * 256 / a);
}

// ---------------------------------------------------------------------------------------
// Row families against a model, for every mode, through the dispatch tables.

enum Family { OPAQUE, ALPHA, MASKED, MASKED_ALPHA };

bool HasFullKernel(int m)
{
    // Keep this list in step with the kernel chain in Model. A mode added only here would fall
    // through to the chain's last choice, linearLight.
    return m == 0 || m == 1 || m == 2 || m == 3 || m == 5 || m == 6 || m == 7 || m == 13 || m == 17;
}

// What the routine for (family, mode, opacity) must write.
void Model(Family f, int mode, int o, uint8_t* d, const uint8_t* s, const uint8_t* m, int p, int v, int n)
{
    // Opacity runs from 0 to 256, and 256 means the whole step. Model writes the expected row into
    // d in place, so each target is computed from d before that byte changes.
    const bool full = o == 256;
    auto t = [mode](int sb, int db) { return Formula(mode, sb, db); };
    if (f == OPAQUE) {
        if (full && HasFullKernel(mode)) {
            // The kernels are looked up at each call and so follow Px_UseKernels. For these modes
            // the test proves that the dispatch reaches the right kernel; it does not prove the
            // kernel's arithmetic.
            const PxKernels& k = g_pxKernels;
            auto kernel = mode == 0    ? k.copy
                          : mode == 1  ? k.addSat
                          : mode == 2  ? k.subtractSat
                          : mode == 3  ? k.multiply
                          : mode == 5  ? k.screen
                          : mode == 6  ? k.lighten
                          : mode == 7  ? k.darken
                          : mode == 13 ? k.linearBurn
                                       : k.linearLight;
            kernel(d, s, n);
        } else if (!full && (mode == 0 || mode == 1 || mode == 5)) {
            (mode == 0   ? g_pxKernels.fade
             : mode == 1 ? g_pxKernels.addOpacity
                         : g_pxKernels.screenOpacity)(d, s, o, n);
        } else {
            // Opaque rows blend every byte, the fourth of each pixel included, unlike the other
            // families' loops below. Difference divides and so rounds toward zero; the other modes
            // shift and so round down.
            for (int i = 0; i < n; ++i) {
                const int target = t(s[i], d[i]);
                if (full)
                    d[i] = static_cast<uint8_t>(target);
                else if (mode == BLEND_DIFFERENCE)
                    d[i] = static_cast<uint8_t>(d[i] + (target - d[i]) * o / 256);
                else
                    d[i] = static_cast<uint8_t>(d[i] + (((target - d[i]) * o) >> 8));
            }
        }
        return;
    }
    if (f == ALPHA) {
        if (mode == 0)
            return full ? g_pxKernels.alphaBlend(d, s, n) : g_pxKernels.alphaBlendOpacity(d, s, o, n);
        if (mode == 1) return (full ? g_pxKernels.addAlpha : g_pxKernels.addAlphaOpacity)(d, s, o, n);
        // Only whole pixels are blended: with n 10, two pixels change and the last two bytes stay.
        for (int i = 0; i + 4 <= n; i += 4) {
            // Adding 1 to the alpha makes 255 a full weight of 256. At partial opacity the sum is
            // (a + 1) * o >> 8, so a 255 with o 128 gives 128, and a 0 gives 0.
            const int a = s[i + 3], w = full ? a + 1 : (a * o + o) >> 8;
            for (int c = i; c < i + 3; ++c)
                d[c] = static_cast<uint8_t>(d[c] + (((t(s[c], d[c]) - d[c]) * w) >> 8));
        }
        return;
    }
    if (f == MASKED && mode == 0 && full) return g_pxKernels.ruleBlend(d, s, m, p, v, n);
    for (int i = 0; i + 4 <= n; i += 4) {
        // One weight serves the whole pixel, looked up by the first byte of the mask pixel.
        // Weights of 1 or less, negative ones included, skip it.
        const int w = std::min(g_ruleRamp[m[i]], 256); // a damaged ramp acts as 256 at most
        if (w <= 1) continue;
        for (int c = i; c < i + 3; ++c) {
            if (f == MASKED) {
                d[c] = static_cast<uint8_t>(d[c] + (((t(s[c], d[c]) - d[c]) * w) >> 8));
            } else {
                // The weight is a product of two factors of up to 256, so the step is shifted by
                // 16. The largest product, 255 * 65536, still fits an int.
                const int weight = w * (mode == 0 ? s[i + 3] : s[i + 3] + 1);
                d[c] = static_cast<uint8_t>(d[c] + (((t(s[c], d[c]) - d[c]) * weight) >> 16));
            }
        }
    }
}

void RunRoutine(Family f, int mode, int o, uint8_t* d, const uint8_t* s, const uint8_t* m, int p, int v,
                int n)
{
    // The first three tables hold two routines for each mode: o >> 8 is 0 for opacities 0 to 255
    // and 1 for 256. Masked rows with alpha have one routine for each mode and take no opacity.
    switch (f) {
    case OPAQUE: return g_blendOpaque[mode * 2 + (o >> 8)](d, s, o, n);
    case ALPHA: return g_blendAlpha[mode * 2 + (o >> 8)](d, s, o, n);
    case MASKED: return g_blendMasked[mode * 2 + (o >> 8)](d, s, m, p, v, n);
    case MASKED_ALPHA: return g_blendMaskedAlpha[mode](d, s, m, p, v, n);
    }
}

void Fill(uint8_t* p, int n, std::mt19937& rng)
{
    // About a quarter of the bytes are drawn from the values where the formulas change branch.
    // Plain random bytes would seldom pair two of them.
    static const uint8_t edges[] = {0, 1, 127, 128, 129, 254, 255};
    for (int i = 0; i < n; ++i) p[i] = (rng() % 4 == 0) ? edges[rng() % 7] : static_cast<uint8_t>(rng());
}

TEST_F(Blend, EveryFamilyOfEveryModeFollowsItsModel)
{
    // The kernel choice and the rule ramp are globals shared with other tests, so both are saved
    // here and put back at the end.
    const PxSet set = g_pxSet;
    const PxImpl impl = g_pxImpl;
    std::vector<int32_t> keep(g_ruleRamp, g_ruleRamp + 256);
    // A fixed seed repeats the same rows on every run, so a reported failure can be reproduced.
    std::mt19937 rng(3);
    alignas(64) uint8_t d[160], want[160], s[160], m[160];
    for (PxSet kernels : {PX_SET_PLAIN, PX_SET_SSE}) {
        Px_UseKernels(kernels, PX_IMPL_SCALAR);
        for (Family f : {OPAQUE, ALPHA, MASKED, MASKED_ALPHA})
            for (int mode = 0; mode < BLEND_MODE_COUNT; ++mode)
                for (int trial = 0; trial < 40; ++trial) {
                    // Of every four trials one uses opacity 256 and one uses 0, so both routines
                    // of a mode are reached.
                    const int o = trial % 4 == 0 ? 256 : trial % 4 == 1 ? 0 : static_cast<int>(rng() % 256);
                    const int p = static_cast<int>(rng() % 257),
                              v = trial % 3 ? static_cast<int>(rng() % 257) : 256;
                    // Entries run from -20 to 279, which covers the skipped weights as well as
                    // those above 256.
                    for (int i = 0; i < 256; ++i) g_ruleRamp[i] = static_cast<int>(rng() % 300) - 20;
                    // n goes from 0 to 149 while the buffers hold 160 bytes. The comparison covers
                    // all 160, so a write past the end of the row shows up.
                    const int n = static_cast<int>(rng() % 150);
                    Fill(d, 160, rng), Fill(s, 160, rng), Fill(m, 160, rng);
                    std::memcpy(want, d, 160);
                    Model(f, mode, o, want, s, m, p, v, std::min(n, 160));
                    RunRoutine(f, mode, o, d, s, m, p, v, std::min(n, 160));
                    ASSERT_EQ(0, std::memcmp(d, want, 160))
                        << "family " << f << " mode " << mode << " opacity " << o << " bytes " << n
                        << " kernels " << int(kernels);
                }
    }
    std::copy(keep.begin(), keep.end(), g_ruleRamp);
    Px_UseKernels(set, impl);
}

TEST_F(Blend, EdgeValuesOfTheFamilies)
{
    std::vector<int32_t> keep(g_ruleRamp, g_ruleRamp + 256);
    // Mode 0 at full opacity without alpha or mask copies the layer, alpha byte included.
    uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8}, s[8] = {9, 9, 9, 0, 8, 8, 8, 1}, m[8] = {};
    Blend_OpaqueRoutine(BLEND_NORMAL, 256)(d, s, 256, 8);
    EXPECT_EQ(0, std::memcmp(d, s, 8));

    // Difference at 128 between 0 and 255: up 127, and down to 128 (Q truncates toward
    // zero), where another mode's partial step would give 127.
    uint8_t up[4] = {0, 0, 0, 0}, layer[4] = {255, 255, 255, 255};
    Blend_OpaqueRoutine(BLEND_DIFFERENCE, 128)(up, layer, 128, 4);
    EXPECT_EQ(up[0], 127);
    // Despite its name, zero holds 255: equal bytes give a difference of 0, and that is the
    // target. The step -255 * 128 / 256 is -127, so 255 becomes 128.
    uint8_t down[4] = {255, 255, 255, 255}, zero[4] = {255, 255, 255, 255};
    Blend_OpaqueRoutine(BLEND_DIFFERENCE, 128)(down, zero, 128, 4); // |255 - 255| = 0 lies below
    EXPECT_EQ(down[0], 128);
    uint8_t other[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 0};
    // The target is again 0, but the shift rounds -127.5 down to -128, which leaves 127.
    Blend_OpaqueRoutine(BLEND_MULTIPLY, 128)(other, black, 128, 4);
    EXPECT_EQ(other[0], 127);

    // Masked pixels of weight 0 or 1 stay in every masked routine.
    for (int w : {0, 1, -7}) {
        // The whole ramp gets the same weight, so the mask bytes do not matter. Without the skip,
        // weight 1 would still show: a step of -50 >> 8 is -1, not 0.
        std::fill(g_ruleRamp, g_ruleRamp + 256, w);
        for (int mode = 0; mode < BLEND_MODE_COUNT; ++mode)
            for (int o : {100, 256}) {
                uint8_t row[8] = {10, 20, 30, 40, 50, 60, 70, 80},
                        lay[8] = {200, 200, 200, 255, 0, 0, 0, 255};
                const uint8_t before[8] = {10, 20, 30, 40, 50, 60, 70, 80};
                Blend_MaskedRoutine(mode, o)(row, lay, m, 128, 256, 8);
                Blend_MaskedAlphaRoutine(mode)(row, lay, m, 128, 256, 8);
                EXPECT_EQ(0, std::memcmp(row, before, 8)) << "mode " << mode << " weight " << w;
            }
    }
    // Masked with alpha: w 256 and A 255 reach the layer's colour in modes 1 to 18, while
    // mode 0 stops one short (65280 / 65536).
    std::fill(g_ruleRamp, g_ruleRamp + 256, 256);
    uint8_t zero0[4] = {0, 0, 0, 9}, full0[4] = {255, 255, 255, 255};
    Blend_MaskedAlphaRoutine(BLEND_NORMAL)(zero0, full0, m, 128, 0, 4);
    EXPECT_EQ(zero0[0], 254);
    // The alpha byte of the picture is not blended in this family.
    EXPECT_EQ(zero0[3], 9);
    uint8_t zero1[4] = {0, 0, 0, 9};
    Blend_MaskedAlphaRoutine(BLEND_LIGHTEN)(zero1, full0, m, 128, 0, 4);
    EXPECT_EQ(zero1[0], 255);
    std::copy(keep.begin(), keep.end(), g_ruleRamp);
}

TEST_F(Blend, ModesAndOpacitiesOutOfRangeAreClampedAtUse)
{
    // An unknown mode falls back to mode 0 but keeps its opacity column: 256 picks entry 1 and 100
    // picks entry 0.
    EXPECT_EQ(Blend_OpaqueRoutine(19, 256), g_blendOpaque[1]);
    EXPECT_EQ(Blend_OpaqueRoutine(255, 100), g_blendOpaque[0]);
    EXPECT_EQ(Blend_OpaqueRoutine(-1, 256), g_blendOpaque[1]);
    EXPECT_EQ(Blend_AlphaRoutine(BLEND_SCREEN, 300), g_blendAlpha[2 * BLEND_SCREEN + 1]);
    // Unclamped, 512 >> 8 would be 2 and select the next mode's routine. In the same way -5 would
    // select the previous mode's.
    EXPECT_EQ(Blend_AlphaRoutine(BLEND_SCREEN, 512), g_blendAlpha[2 * BLEND_SCREEN + 1]);
    EXPECT_EQ(Blend_AlphaRoutine(BLEND_SCREEN, -5), g_blendAlpha[2 * BLEND_SCREEN]);
    EXPECT_EQ(Blend_MaskedRoutine(40, 256), g_blendMasked[1]);
    EXPECT_EQ(Blend_MaskedAlphaRoutine(19), g_blendMaskedAlpha[0]);
    EXPECT_EQ(Blend_ClampOpacity(-5), 0);
    EXPECT_EQ(Blend_ClampOpacity(257), 256);
    // A routine given an opacity beyond its range steps no further than full opacity.
    uint8_t d[4] = {0, 0, 0, 0}, s[4] = {200, 200, 200, 200};
    // This call goes straight to the table and skips the clamping pickers, so the routine must
    // limit the opacity itself. An unlimited step would be 200 * 9999 / 256 = 7811, which wraps in
    // a byte.
    g_blendOpaque[2 * BLEND_DIFFERENCE](d, s, 9999, 4);
    EXPECT_EQ(d[0], 200);
}

} // namespace

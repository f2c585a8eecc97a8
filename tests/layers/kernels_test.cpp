// Pixel kernels: the set rule, hand-computed values of every kernel in both sets, an
// independent model of each kernel's head, group and tail over random rows at every
// destination alignment, and every implementation level against the scalar reference.
#include "foundation/memory.h"
#include "include/pixel_settings.h"
#include "layers/pixel_kernels.h"
#include "layers/px_scale.h"
#include "tests/support/testing.h"
#include "tests/support/ymm_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A 64-byte aligned block, so that an offset k gives a row whose address is k mod 8.
struct Block {
    uint8_t* p;
    explicit Block(size_t n) : p(static_cast<uint8_t*>(Px_AllocZeroed(n))) {}
    ~Block() { Px_Free(p); }
    // Copying is deleted because a second Block holding the same pointer would free it twice.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

const char* SetName(PxSet s)
{
    return s == PX_SET_PLAIN ? "plain" : "sse";
}
const char* ImplName(PxImpl i)
{
    return i == PX_IMPL_SCALAR ? "scalar" : i == PX_IMPL_SSE2 ? "sse2" : "avx2";
}

// Every kernel called through a table by slot number, with the arguments the slot reads.
struct Args {
    int p1 = 0, p2 = 0; // the slot's parameters: a, opacity, k, factor, position; vagueness
    const uint8_t* mask = nullptr;
    int stride = 0; // slot 21, in pixels
};

// Runs one kernel by its slot number, so the tests can loop over slots whose signatures differ.
// The meaning of n follows the slot: a byte count for the row kernels, a count of output pixels
// for slot 21. A number without a case does nothing, so a new slot needs a case here; otherwise
// the comparison between levels would find two untouched, equal rows and pass.
void Call(const PxKernels& t, int slot, uint8_t* d, const uint8_t* s, const Args& a, int n)
{
    switch (slot) {
    case 0: t.clear(d, n); break;
    case 1: t.fillBytes(d, n, a.p1); break;
    // The parameter travels as an int, so a pattern with its top bit set arrives negative; the
    // cast gives back the same 32 bits.
    case 2: t.fillDwords(d, n, static_cast<uint32_t>(a.p1)); break;
    case 3: t.copy(d, s, n); break;
    case 4: t.fade(d, s, a.p1, n); break;
    case 5: t.alphaBlend(d, s, n); break;
    case 6: t.alphaBlendOpacity(d, s, a.p1, n); break;
    case 7: t.ruleBlend(d, s, a.mask, a.p1, a.p2, n); break;
    // The mix kernel has a separate destination and two inputs. Passing d as both the destination
    // and the first input turns it into an in-place operation, which lets it share the fade
    // formulas in MakeModel.
    case 8: t.mix(d, d, s, a.p1, n); break;
    case 9: t.addSat(d, s, n); break;
    case 10: t.addOpacity(d, s, a.p1, n); break;
    case 11: t.addAlpha(d, s, a.p1, n); break;
    case 12: t.addAlphaOpacity(d, s, a.p1, n); break;
    case 13: t.subtractSat(d, s, n); break;
    case 14: t.multiply(d, s, n); break;
    case 15: t.screen(d, s, n); break;
    case 16: t.screenOpacity(d, s, a.p1, n); break;
    case 17: t.lighten(d, s, n); break;
    case 18: t.darken(d, s, n); break;
    case 19: t.linearBurn(d, s, n); break;
    case 20: t.linearLight(d, s, n); break;
    case 21: t.averageQuad(d, s, a.stride, n); break;
    case 22: t.over(d, s, n); break;
    case 23: t.overOpacity(d, s, a.p1, n); break;
    case 24: t.overScaled(d, s, a.p1, n); break;
    case 25: t.overScaledOpacity(d, s, a.p1, a.p2, n); break;
    }
}

// Bytes B, G, R, A of each pixel in order.
using Bytes = std::vector<int>;

// ---------------------------------------------------------------------------------------
// The set rule and start-up.

TEST(PixelKernels, LevelRuleFromCpuBytesAndSwitches)
{
    struct Case {
        uint8_t cpuSse, allowSse, cpuSse2, allowSse2;
        int level;
    };
    // A switch alone does not raise the level, as the last row shows, and a CPU with SSE2 whose
    // SSE2 switch is off falls back to level 2.
    const Case cases[] = {
        {0, 0, 0, 0, 1}, // no CPUID: every byte 0
        {1, 0, 1, 0, 1}, // both switches off
        {1, 1, 0, 0, 2}, {1, 1, 1, 0, 2},
        {1, 1, 1, 1, 3}, {1, 0, 1, 1, 3}, // SSE disallowed but SSE2 allowed still gets the SSE set
        {0, 1, 0, 1, 1},
    };
    // Px_ChooseLevel takes no arguments and works from these four globals, so they are saved here
    // and put back after the loop for the tests that follow.
    const uint8_t keep[4] = {g_cpuSse, g_allowSse, g_cpuSse2, g_allowSse2};
    for (const Case& c : cases) {
        g_cpuSse = c.cpuSse, g_allowSse = c.allowSse, g_cpuSse2 = c.cpuSse2, g_allowSse2 = c.allowSse2;
        EXPECT_EQ(Px_ChooseLevel(), c.level)
            << int(c.cpuSse) << int(c.allowSse) << int(c.cpuSse2) << int(c.allowSse2);
    }
    g_cpuSse = keep[0], g_allowSse = keep[1], g_cpuSse2 = keep[2], g_allowSse2 = keep[3];
}

TEST(PixelKernels, StartUpInstallsTheChosenSetAtTheFastestLevel)
{
    // The installed set and level are remembered because this test runs the start-up twice and
    // ends with the plain set in place; Px_UseKernels at the end reinstalls what was found here.
    const PxSet set = g_pxSet;
    const PxImpl impl = g_pxImpl;
    Px_InitKernels();
#if defined(__x86_64__)
    EXPECT_EQ(Px_HasCpuid(), 1);
    EXPECT_EQ(g_cpuSse2, 1);
    EXPECT_EQ(g_pxSet, PX_SET_SSE);
    EXPECT_TRUE(Px_ImplAvailable(PX_IMPL_SSE2));
#endif
    EXPECT_EQ(g_pxImpl, Px_BestImpl());
    // One function pointer serves as a probe that the installed table really holds the entries of
    // the chosen set and level, and not merely that the two globals say so.
    EXPECT_EQ(g_pxKernels.fade, Px_KernelTable(g_pxSet, g_pxImpl)->fade);

    g_allowSse = g_allowSse2 = 0; // the settings file turns SIMD off: the plain set
    Px_InitKernels();
    EXPECT_EQ(g_pxSet, PX_SET_PLAIN);
    g_allowSse = g_allowSse2 = 1;
    Px_UseKernels(set, impl);
}

TEST(PixelKernels, ZeroedAllocation)
{
    // The capture is declared first so that it covers both allocations; the last check then proves
    // that even the impossible request ended without a report.
    qvtest::ReportCapture capture;
    Block b(1000);
    ASSERT_NE(b.p, nullptr);
    EXPECT_TRUE(std::all_of(b.p, b.p + 1000, [](uint8_t x) { return x == 0; }));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % 8, 0u);
    // No allocator can satisfy SIZE_MAX bytes, so this reaches the failure path, which has to
    // answer with null.
    EXPECT_EQ(Px_AllocZeroed(SIZE_MAX), nullptr);
    EXPECT_TRUE(capture.reports().empty());
}

// ---------------------------------------------------------------------------------------
// Hand-computed values. A case fills a row of pixels (each pixel's four bytes given) at a
// destination offset from an 8-aligned address and runs one kernel of one set (or both).

enum Sets { PLAIN = 1, SSE = 2, BOTH = 3 };

// One hand-computed case. The sets field is a bit mask of Sets, src and mask may be left empty
// when the kernel does not read them, and args.mask is filled in by RunGolden, so the cases leave
// it null.
struct Golden {
    const char* what;
    int slot;
    int sets;
    int offset; // destination address mod 8
    Bytes dst, src, mask;
    Args args;
    // This is the n handed to Call, so for slot 21 it counts output pixels. The "average" cases
    // therefore pass 1 although their row is 4 bytes long.
    int bytes; // -1: the whole row
    // Its length decides how many bytes are compared. Where it is longer than the bytes processed,
    // the extra entries prove that the kernel left the rest alone, like the final 7 in the byte
    // fill of 5 out of 6.
    Bytes expect;
};

Bytes Rep(std::initializer_list<int> pixel, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), pixel);
    return out;
}
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs one case at every level that has a table for the set, expecting the same bytes from each.
// The buffers are allocated anew for each level because the kernels write in place, and they start
// zeroed, so source or mask bytes that a case does not list read as 0.
void RunGolden(const Golden& g, PxSet set)
{
    for (PxImpl impl : {PX_IMPL_SCALAR, PX_IMPL_SSE2, PX_IMPL_AVX2}) {
        const PxKernels* t = Px_KernelTable(set, impl);
        // Px_KernelTable returns null for a level that cannot be used here, and that level is
        // skipped instead of failing the case.
        if (!t) continue;
        Block db(256), sb(256), mb(256);
        // Only the destination is shifted. Its alignment decides where the single steps of the
        // head end and the groups begin, so the expected bytes of a case hold for its own offset.
        uint8_t* d = db.p + g.offset;
        for (size_t i = 0; i < g.dst.size(); ++i) d[i] = static_cast<uint8_t>(g.dst[i]);
        for (size_t i = 0; i < g.src.size(); ++i) sb.p[i] = static_cast<uint8_t>(g.src[i]);
        for (size_t i = 0; i < g.mask.size(); ++i) mb.p[i] = static_cast<uint8_t>(g.mask[i]);
        Args a = g.args;
        a.mask = mb.p;
        Call(*t, g.slot, d, sb.p, a, g.bytes < 0 ? static_cast<int>(g.dst.size()) : g.bytes);
        Bytes got(d, d + g.expect.size());
        EXPECT_EQ(got, g.expect) << g.what << " (" << SetName(set) << ", " << ImplName(impl) << ")";
    }
}

class RampScope { // a ramp holding weight i at index i, as a rule picture test uses
public:
    RampScope()
    {
        // The whole table is copied, so whatever a test writes to the ramp disappears with the
        // scope. Tests that call FillRamp use this class just for that and overwrite the identity
        // ramp set up here.
        std::memcpy(keep_, g_ruleRamp, sizeof keep_);
        for (int i = 0; i < 256; ++i) g_ruleRamp[i] = i;
    }
    ~RampScope() { std::memcpy(g_ruleRamp, keep_, sizeof keep_); }

private:
    int32_t keep_[256];
};

TEST(PixelKernels, HandComputedValuesOfEveryKernel)
{
    RampScope ramp;
    auto px = [](int b, int g, int r, int a) { return Bytes{b, g, r, a}; };
    const Bytes any = Cat(px(200, 100, 0, 50), px(1, 2, 3, 4));
    // Worked values: fade by 3 from 101 to 0 adds (-101 * 3) >> 8 = -303 >> 8 = -2, giving 99
    // because the shift rounds down. Linear burn of 200 and 100 is 200 + 100 - 255 = 45. Linear
    // light of 100 and 200 is 100 + 400 - 256 = 244. For two halves, the merged alpha is 128 + 128
    // - 128 * 128 / 255 = 192, the weight 128 * 256 / 192 = 170, and the colour (255 * 170) >> 8 =
    // 169.
    const Golden cases[] = {
        {"clear", 0, BOTH, 0, any, {}, {}, {}, -1, Bytes(8, 0)},
        {"fill bytes uses the low byte",
         1,
         BOTH,
         0,
         Bytes(6, 7),
         {},
         {},
         {0x1AB},
         5,
         {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 7}},
        {"fill words leaves a 2-byte remainder",
         2,
         BOTH,
         0,
         Bytes(12, 9),
         {},
         {},
         {0x11223344},
         10,
         {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 9, 9, 9, 9}},
        {"copy", 3, BOTH, 0, Bytes(8, 0), any, {}, {}, -1, any},
        // Fade at 128, d 0 and s 1: groups 0 (plain) or 1 (SSE), the tail pixel 0 in both.
        {"fade 128 plain", 4, PLAIN, 0, Bytes(12, 0), Bytes(12, 1), {}, {128}, -1, Bytes(12, 0)},
        {"fade 128 sse", 4, SSE, 0, Bytes(12, 0), Bytes(12, 1), {}, {128}, -1, Cat(Bytes(8, 1), Bytes(4, 0))},
        {"fade 128 sse, byte head from offset 5",
         4,
         SSE,
         5,
         Bytes(12, 0),
         Bytes(12, 1),
         {},
         {128},
         -1,
         Cat(Cat(Bytes(3, 0), Bytes(8, 1)), Bytes(1, 0))},
        {"fade 0 keeps, 256 copies", 4, BOTH, 0, any, Bytes(8, 33), {}, {0}, -1, any},
        {"fade 256 copies", 4, BOTH, 0, any, Bytes(8, 33), {}, {256}, -1, Bytes(8, 33)},
        {"fade floors downward steps", 4, BOTH, 0, Bytes(4, 101), Bytes(4, 0), {}, {3}, -1, Bytes(4, 99)},
        // Alpha blend, d 254 s 1 under A 127: the plain groups 128, the SSE groups 127, the
        // single formula 127 with the alpha kept.
        {"alpha blend plain",
         5,
         PLAIN,
         0,
         Rep({254, 254, 254, 10}, 3),
         Rep({1, 1, 1, 127}, 3),
         {},
         {},
         -1,
         Cat(Rep({128, 128, 128, 68}, 2), px(127, 127, 127, 10))},
        {"alpha blend sse",
         5,
         SSE,
         0,
         Rep({254, 254, 254, 10}, 3),
         Rep({1, 1, 1, 127}, 3),
         {},
         {},
         -1,
         Cat(Rep({127, 127, 127, 68}, 2), px(127, 127, 127, 10))},
        {"alpha blend sse, pixel head from offset 4",
         5,
         SSE,
         4,
         Rep({254, 254, 254, 10}, 3),
         Rep({1, 1, 1, 127}, 3),
         {},
         {},
         -1,
         Cat(px(127, 127, 127, 10), Rep({127, 127, 127, 68}, 2))},
        {"opaque source replaces, body and tail",
         5,
         BOTH,
         0,
         Rep({9, 99, 199, 0}, 3),
         Rep({1, 2, 3, 255}, 3),
         {},
         {},
         -1,
         Cat(Rep({1, 2, 3, 255}, 2), px(1, 2, 3, 0))},
        // At opacity 128 and A 255, w = 127.
        {"alpha blend opacity plain: groups write alpha, the tail keeps it",
         6,
         PLAIN,
         0,
         Rep({254, 254, 254, 10}, 3),
         Rep({1, 1, 1, 255}, 3),
         {},
         {128},
         -1,
         Cat(Rep({128, 128, 128, 132}, 2), px(127, 127, 127, 10))},
        {"alpha blend opacity sse",
         6,
         SSE,
         0,
         Rep({254, 254, 254, 10}, 3),
         Rep({1, 1, 1, 255}, 3),
         {},
         {128},
         -1,
         Cat(Rep({127, 127, 127, 132}, 2), px(127, 127, 127, 10))},
        // Rule blend, ramp[i] = i. Plain: w = ramp[127] from the mask's blue byte, colour only.
        {"rule plain",
         7,
         PLAIN,
         0,
         Bytes(12, 100),
         Bytes(12, 200),
         Bytes(12, 127),
         {128, 128},
         -1,
         Rep({150, 150, 150, 100}, 3)},
        {"rule: weights 0 and 1 and negative leave the pixel",
         7,
         BOTH,
         0,
         Bytes(12, 100),
         Bytes(12, 200),
         {0, 9, 9, 9, 1, 9, 9, 9, 0, 9, 9, 9},
         {128, 256},
         -1,
         Bytes(12, 100)},
        // SSE, soft edge p 128 v 128: the groups' weight is 65 at mask byte 127, all four bytes;
        // the tail goes through the ramp byte by byte, alpha included.
        {"rule sse soft",
         7,
         SSE,
         0,
         Bytes(12, 100),
         Bytes(12, 200),
         Bytes(12, 127),
         {128, 128},
         -1,
         Cat(Bytes(8, 125), Bytes(4, 150))},
        {"rule sse soft, weight 256 and 1",
         7,
         SSE,
         0,
         Bytes(8, 100),
         Bytes(8, 200),
         {130, 130, 130, 130, 0, 0, 0, 0},
         {128, 128},
         -1,
         Cat(Bytes(4, 200), Bytes(4, 100))},
        {"rule sse hard edge runs the plain routine",
         7,
         SSE,
         0,
         Bytes(12, 100),
         Bytes(12, 200),
         Bytes(12, 127),
         {128, 256},
         -1,
         Rep({150, 150, 150, 100}, 3)},
        {"mix 128 plain", 8, PLAIN, 0, Bytes(12, 0), Bytes(12, 1), {}, {128}, -1, Bytes(12, 0)},
        {"mix 128 sse", 8, SSE, 0, Bytes(12, 0), Bytes(12, 1), {}, {128}, -1, Cat(Bytes(8, 1), Bytes(4, 0))},
        {"mix 64", 8, BOTH, 0, Bytes(4, 200), Bytes(4, 100), {}, {64}, -1, Bytes(4, 175)},
        {"add saturates", 9, BOTH, 0, {200, 10, 0, 255}, {100, 20, 0, 1}, {}, {}, -1, {255, 30, 0, 255}},
        // Add at 128, d 200 s 100: groups 250, the tail 227.
        {"add opacity",
         10,
         BOTH,
         0,
         Bytes(12, 200),
         Bytes(12, 100),
         {},
         {128},
         -1,
         Cat(Bytes(8, 250), Bytes(4, 227))},
        {"add alpha plain, A 255",
         11,
         PLAIN,
         0,
         Rep({0, 0, 0, 7}, 3),
         Rep({255, 255, 255, 255}, 3),
         {},
         {},
         -1,
         Rep({255, 255, 255, 7}, 3)},
        {"add alpha sse, A 255",
         11,
         SSE,
         0,
         Rep({0, 0, 0, 7}, 3),
         Rep({255, 255, 255, 255}, 3),
         {},
         {},
         -1,
         Rep({254, 254, 254, 7}, 3)},
        {"add alpha opacity plain",
         12,
         PLAIN,
         0,
         Rep({0, 0, 0, 7}, 3),
         Rep({255, 255, 255, 255}, 3),
         {},
         {255},
         -1,
         Rep({254, 254, 254, 7}, 3)},
        {"add alpha opacity sse",
         12,
         SSE,
         0,
         Rep({0, 0, 0, 7}, 3),
         Rep({255, 255, 255, 255}, 3),
         {},
         {255},
         -1,
         Rep({253, 253, 253, 7}, 3)},
        {"subtract is source minus destination",
         13,
         BOTH,
         0,
         {10, 30, 0, 0},
         {30, 10, 0, 5},
         {},
         {},
         -1,
         {20, 0, 0, 5}},
        {"multiply 255 and 0",
         14,
         BOTH,
         0,
         Cat(Bytes(4, 255), Bytes(4, 255)),
         Cat(Bytes(4, 255), Bytes(4, 0)),
         {},
         {},
         -1,
         Cat(Bytes(4, 255), Bytes(4, 0))},
        // d 254 s 1: whole pixels (d(s+1)) >> 8 = 1, a part-pixel 254 / 255 = 0.
        {"multiply part-pixel by the exact product",
         14,
         BOTH,
         0,
         Bytes(6, 254),
         Bytes(6, 1),
         {},
         {},
         -1,
         Cat(Bytes(4, 1), Bytes(2, 0))},
        {"screen with 255",
         15,
         BOTH,
         0,
         Cat(Bytes(4, 255), Bytes(4, 37)),
         Cat(Bytes(4, 37), Bytes(4, 255)),
         {},
         {},
         -1,
         Bytes(8, 255)},
        // d 254 s 1: groups d + s - ((d(s+1)) >> 8) = 254, the tail (here the odd last pixel of a
        // row of 3) s + d - s d / 255 = 255, as every kernel's tail takes its single formula.
        {"screen tail pixel by the exact product",
         15,
         BOTH,
         0,
         Bytes(12, 254),
         Bytes(12, 1),
         {},
         {},
         -1,
         Cat(Bytes(8, 254), Bytes(4, 255))},
        {"screen opacity", 16, BOTH, 0, Bytes(12, 100), Bytes(12, 100), {}, {128}, -1, Bytes(12, 130)},
        {"lighten", 17, BOTH, 0, {1, 200, 3, 4}, {2, 100, 3, 0}, {}, {}, -1, {2, 200, 3, 4}},
        {"darken", 18, BOTH, 0, {1, 200, 3, 4}, {2, 100, 3, 0}, {}, {}, -1, {1, 100, 3, 0}},
        {"linear burn", 19, BOTH, 0, {200, 100, 255, 0}, {100, 100, 255, 0}, {}, {}, -1, {45, 0, 255, 0}},
        {"linear light", 20, BOTH, 0, {100, 10, 200, 0}, {200, 100, 255, 128}, {}, {}, -1, {244, 0, 255, 0}},
        // 2 x 2 average of p0 0, p1 1 over q0 0, q1 0 (stride 2 pixels): plain 0, SSE 1.
        {"average plain",
         21,
         PLAIN,
         0,
         Bytes(4, 9),
         Cat(Cat(Bytes(4, 0), Bytes(4, 1)), Bytes(8, 0)),
         {},
         {0, 0, nullptr, 2},
         1,
         Bytes(4, 0)},
        {"average sse",
         21,
         SSE,
         0,
         Bytes(4, 9),
         Cat(Cat(Bytes(4, 0), Bytes(4, 1)), Bytes(8, 0)),
         {},
         {0, 0, nullptr, 2},
         1,
         Bytes(4, 1)},
        {"average of no pixel writes nothing",
         21,
         BOTH,
         0,
         Bytes(4, 9),
         Bytes(16, 0),
         {},
         {0, 0, nullptr, 2},
         0,
         Bytes(4, 9)},
        {"over a transparent destination copies the source",
         22,
         BOTH,
         0,
         Cat(px(9, 9, 9, 0), px(9, 9, 9, 0)),
         Cat(px(1, 2, 3, 200), px(1, 2, 3, 0)),
         {},
         {},
         -1,
         Cat(px(1, 2, 3, 200), px(9, 9, 9, 0))},
        {"over two halves",
         22,
         BOTH,
         0,
         px(0, 0, 0, 128),
         px(255, 255, 255, 128),
         {},
         {},
         -1,
         px(169, 169, 169, 192)},
        {"over at opacity 128",
         23,
         BOTH,
         0,
         px(0, 0, 0, 255),
         px(200, 200, 200, 255),
         {},
         {128},
         -1,
         px(100, 100, 100, 255)},
        // Over a transparent destination at a low opacity the weight exceeds one: kept at
        // the source value instead of overshooting (and wrapping).
        {"over at opacity stays between destination and source",
         23,
         BOTH,
         0,
         Cat(px(255, 255, 255, 0), px(0, 0, 0, 0)),
         Cat(px(0, 0, 0, 255), px(200, 200, 200, 255)),
         {},
         {128},
         -1,
         Cat(px(0, 0, 0, 127), px(200, 200, 200, 127))},
        {"over at opacity 2",
         23,
         BOTH,
         0,
         px(0, 0, 0, 0),
         px(200, 200, 200, 255),
         {},
         {2},
         -1,
         px(200, 200, 200, 1)},
        {"over scaled first scales the destination alpha",
         24,
         BOTH,
         0,
         px(7, 8, 9, 200),
         px(50, 50, 50, 0),
         {},
         {128},
         -1,
         px(7, 8, 9, 100)},
        {"over scaled at opacity",
         25,
         BOTH,
         0,
         px(0, 0, 0, 0),
         px(200, 200, 200, 255),
         {},
         {256, 256},
         -1,
         px(199, 199, 199, 255)},
        // A step down of one at opacity 1 is floored to -1 and then multiplied by 255.
        {"over scaled at opacity stays between destination and source",
         25,
         BOTH,
         0,
         px(255, 100, 0, 0),
         px(254, 99, 0, 255),
         {},
         {256, 1},
         -1,
         px(254, 99, 0, 0)},
    };
    for (const Golden& g : cases) {
        // The bits are tested separately, so a BOTH case runs once for each set and must give
        // identical bytes in the two.
        if (g.sets & PLAIN) RunGolden(g, PX_SET_PLAIN);
        if (g.sets & SSE) RunGolden(g, PX_SET_SSE);
    }
}

TEST(PixelKernels, CopyOfOverlappingRows)
{
    Block b(64);
    for (int i = 0; i < 32; ++i) b.p[i] = static_cast<uint8_t>(i);
    // Destination and source overlap by 12 bytes. A plain forward byte loop would overwrite source
    // bytes 4 and up before reading them and repeat 0, 1, 2, 3 along the row; the copy has to
    // behave like memmove.
    Px_KernelTable(PX_SET_SSE, PX_IMPL_SCALAR)->copy(b.p + 4, b.p, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.p[4 + i], i);
}

// ---------------------------------------------------------------------------------------
// An independent model: each kernel as the head, group and tail rule with its formulas
// written out per byte, applied to random rows.

using Unit = std::function<void(uint8_t* d, const uint8_t* s, const uint8_t* m, int i)>;

// Describes a row kernel as data for Apply. Every Unit receives the row's base pointers and a byte
// index i: group handles the 8 bytes from i, single handles one step from i, and part handles
// exactly one byte.
struct Model {
    int head = 0; // 0, 1 (bytes) or 4 (pixels): the single steps while dst is not 8-aligned
    int unit = 1; // the single formula's step in the tail
    Unit single, group;
    Unit part; // a byte of a trailing part-pixel (pixel kernels); null leaves it
};

// Processes a row of n bytes in the order head, groups, tail, leftover. With head 1, a destination
// 5 bytes past an aligned address and n = 12, it does 3 single bytes to reach alignment, one group
// of 8, then 1 tail byte. The order matters because group and single can round differently, so
// moving a boundary changes the output.
void Apply(const Model& k, uint8_t* d, const uint8_t* s, const uint8_t* m, int n)
{
    int i = 0;
    // With head 4 and a destination that is not 4-aligned, steps of 4 never reach a multiple of 8.
    // The loop then goes on until fewer than 4 bytes remain, and the row gets no group at all.
    if (k.head)
        while ((reinterpret_cast<uintptr_t>(d) + i) % 8 != 0 && n - i >= k.head)
            k.single(d, s, m, i), i += k.head;
    for (; n - i >= 8; i += 8) k.group(d, s, m, i);
    for (; n - i >= k.unit; i += k.unit) k.single(d, s, m, i);
    // Fewer than unit bytes can be left at this point. With unit 1 there are none, so part matters
    // just for the kernels that step by whole pixels.
    for (; i < n; ++i)
        if (k.part) k.part(d, s, m, i);
}

// Keeps the low eight bits, so an out-of-range result wraps as a byte store does. Clip is the
// saturating counterpart; choosing the wrong one in a formula would hide or invent an overflow.
uint8_t Lo(int x)
{
    return static_cast<uint8_t>(x);
}
int Clip(int x)
{
    return std::clamp(x, 0, 255);
}

// The same formula on every byte of a group.
Unit EachByte(Unit one)
{
    // The formula is captured by copy because the returned function outlives the parameter.
    return [one](uint8_t* d, const uint8_t* s, const uint8_t* m, int i) {
        for (int j = 0; j < 8; ++j) one(d, s, m, i + j);
    };
}
Unit EachPixel(Unit one)
{
    // Each of the two pixels gets its own call at its own base index, so a weight taken from the
    // source alpha or the mask is read per pixel and not shared across the group.
    return [one](uint8_t* d, const uint8_t* s, const uint8_t* m, int i) {
        one(d, s, m, i);
        one(d, s, m, i + 4);
    };
}

// Builds the model of one kernel for one set and one parameter choice. The lambdas capture their
// parameters by value because the Model is returned and used after the arguments here are gone.
// The ramp is the exception: it is read from the global table at each call, so it must not change
// between the model's run and the kernel's.
Model MakeModel(int slot, bool sse, const Args& a)
{
    Model k;
    const int p = a.p1;
    switch (slot) {
    case 4:
    case 8: {
        // Of the two kernels sharing this case, just the SSE fade aligns its destination byte by
        // byte. Mix starts with groups at any address in both sets.
        k.head = (slot == 4 && sse) ? 1 : 0;
        k.single = [p](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = Lo(d[i] + (((s[i] - d[i]) * p) >> 8));
        };
        // At weight 128 the groups average instead of multiplying. The plain set halves both
        // values first and loses both low bits, so 1 and 1 give 0 and 255 with 255 gives 254. The
        // SSE set rounds the average up, so 0 and 1 give 1.
        Unit half = [sse](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = sse ? Lo((d[i] + s[i] + 1) >> 1) : Lo((d[i] >> 1) + (s[i] >> 1));
        };
        // Only the group switches to the average at 128. The single steps keep the multiply, so a
        // row of 0 moving toward 1 can hold 1 in its groups and 0 in its head and tail.
        k.group = EachByte(p == 128 ? half : k.single);
        break;
    }
    case 5:
    case 6: {
        const bool opacity = slot == 6;
        k.head = sse ? 4 : 0;
        k.unit = 4;
        // Opacity scales the source alpha with a downward shift: alpha 255 at opacity 128 gives
        // 32640 >> 8 = 127.
        auto weight = [opacity, p](int alpha) { return opacity ? (alpha * p) >> 8 : alpha; };
        // The single step writes three colour bytes and leaves the destination alpha, unlike the
        // group below. Multiplying by w + 1 makes alpha 255 a full weight of 256. For d 254, s 1
        // and w 127 the difference form adds (-253 * 128) >> 8 = -127, giving 127. The plain
        // opacity form shifts its two products separately, 127 + 0, which lands on 127 here too.
        k.single = [=](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            const int w = weight(s[i + 3]);
            for (int c = i; c < i + 3; ++c)
                d[c] = (opacity && !sse) ? Lo(((d[c] * (256 - w)) >> 8) + ((s[c] * (w + 1)) >> 8))
                                         : Lo(d[c] + (((s[c] - d[c]) * (w + 1)) >> 8));
        };
        // All four bytes are blended, alpha included. The plain set shifts the sum once: (1 * 128
        // + 254 * 129) >> 8 = 32894 >> 8 = 128. The SSE set shifts each product first and loses
        // both fractions: 0 + 127 = 127. The two weights add up to 257, but 255 * 257 = 65535
        // still shifts down to 255, so the result fits a byte.
        k.group = EachPixel([=](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            const int w = weight(s[i + 3]);
            for (int c = i; c < i + 4; ++c)
                d[c] = sse ? Lo(std::min(255, ((s[c] * (w + 1)) >> 8) + ((d[c] * (256 - w)) >> 8)))
                           : Lo((s[c] * (w + 1) + d[c] * (256 - w)) >> 8);
        });
        break;
    }
    case 7: {
        // Ramp entries above 256 are capped to a full weight. Negative entries pass through and
        // are dropped by the w > 1 tests below, together with 0 and 1.
        auto ramp = [](int m) { return std::min<int>(g_ruleRamp[m], 256); };
        // In the SSE set a p2 of 256 takes the same per-pixel routine as the plain set, so the
        // soft-edge formula further down applies to smaller values only.
        if (!sse || a.p2 == 256) {
            k.unit = 4;
            k.single = [ramp](uint8_t* d, const uint8_t* s, const uint8_t* m, int i) {
                // One weight, from the mask byte at the pixel's first position, serves all three
                // colour bytes. With weight 127, d 100 and s 200 the step is 100 - ((-100 * 127)
                // >> 8) = 100 + 50 = 150.
                const int w = ramp(m[i]);
                if (w > 1)
                    for (int c = i; c < i + 3; ++c) d[c] = Lo(d[c] - (((d[c] - s[c]) * w) >> 8));
            };
            k.group = EachPixel(k.single);
        } else {
            const int v = a.p2;
            // Here the step is a single byte with its own mask byte, so alpha is blended as well
            // and a pixel's four bytes can have four different weights.
            k.single = [ramp](uint8_t* d, const uint8_t* s, const uint8_t* m, int i) {
                const int w = ramp(m[i]);
                if (w > 1) d[i] = Lo(d[i] - (((d[i] - s[i]) * w) >> 8));
            };
            k.group = EachByte([p, v](uint8_t* d, const uint8_t* s, const uint8_t* m, int i) {
                // The group computes its weight from p and v and does not look at the ramp, which
                // is why groups and tail can disagree. For m 127, p 128 and v 128: 8128 + 8192 +
                // 128 - 16384 = 64, plus 1 is 65, and 100 + 50 - 25 = 125. Clipping before adding
                // 1 keeps r between 1 and 256, so m 130 reaches exactly 256 and copies the source.
                const int r = Clip(m[i] * (v >> 1) + p * (v >> 1) + p - 128 * v) + 1;
                d[i] = Lo(Clip(d[i] + ((s[i] * r) >> 8) - ((d[i] * r) >> 8)));
            });
        }
        break;
    }
    case 10:
        // The single step saturates the sum first and then moves part of the way to it: d 200 and
        // s 100 at 128 give 200 + ((55 * 128) >> 8) = 227.
        k.single = [p](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = Lo(d[i] + (((std::min(d[i] + s[i], 255) - d[i]) * p) >> 8));
        };
        // The group scales the source first and saturates last, so the same input gives 200 + 50 =
        // 250, further than the single step goes.
        k.group = EachByte([p](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = Lo(std::min(255, d[i] + ((s[i] * p) >> 8)));
        });
        break;
    case 11:
    case 12: {
        const bool opacity = slot == 12;
        k.unit = 4;
        k.single = [=](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            const int alpha = s[i + 3];
            // Adding 1 turns alpha 255 into the full weight 256, but the SSE set caps the weight
            // at 255 and so stops one short: adding 255 to 0 gives (255 * 255) >> 8 = 254, against
            // 255 in the plain set.
            int w = sse ? std::min(alpha + 1, 255) : alpha + 1;
            // At opacity 255 and alpha 255 the plain weight is (65025 + 255) >> 8 = 255 and the
            // SSE weight is 65025 >> 8 = 254, so adding 255 to 0 yields 254 and 253.
            if (opacity) w = sse ? (w * p) >> 8 : (alpha * p + p) >> 8;
            for (int c = i; c < i + 3; ++c)
                d[c] = Lo(d[c] + (((std::min(d[c] + s[c], 255) - d[c]) * w) >> 8));
        };
        k.group = EachPixel(k.single);
        break;
    }
    case 14:
        // Multiply: every whole pixel by the group formula, only a part-pixel exactly.
        k.unit = 4;
        k.single = [](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            for (int c = i; c < i + 4; ++c) d[c] = Lo((d[c] * (s[c] + 1)) >> 8);
        };
        k.group = EachPixel(k.single);
        k.part = [](uint8_t* d, const uint8_t* s, const uint8_t*, int i) { d[i] = Lo(s[i] * d[i] / 255); };
        break;
    case 15:
        // Screen: groups by d + s - ((d (s + 1)) >> 8), every tail byte exactly.
        k.single = [](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = Lo(s[i] + d[i] - s[i] * d[i] / 255);
        };
        k.group = EachByte([](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            d[i] = Lo(d[i] + s[i] - ((d[i] * (s[i] + 1)) >> 8));
        });
        break;
    case 16:
        // Groups and singles share the exact division here. For two values of 100 at 128 the
        // screen is 200 - 10000 / 255 = 161, and 100 + ((61 * 128) >> 8) = 130.
        k.single = [p](uint8_t* d, const uint8_t* s, const uint8_t*, int i) {
            const int screen = s[i] + d[i] - s[i] * d[i] / 255;
            d[i] = Lo(d[i] + (((screen - d[i]) * p) >> 8));
        };
        k.group = EachByte(k.single);
        break;
    default: {
        // The kernels left over apply one formula to every byte, so head, group and tail cannot
        // differ. The argument order is source first, which matters for slot 13 (source minus
        // destination) and slot 20, where a source of 128 leaves the destination as it is. A slot
        // without a formula leaves f empty, and calling it would throw std::bad_function_call.
        std::function<int(int, int)> f; // (s, d)
        switch (slot) {
        case 9: f = [](int s, int d) { return std::min(d + s, 255); }; break;
        case 13: f = [](int s, int d) { return std::max(s - d, 0); }; break;
        case 17: f = [](int s, int d) { return std::max(d, s); }; break;
        case 18: f = [](int s, int d) { return std::min(d, s); }; break;
        case 19: f = [](int s, int d) { return Clip(d + s - 255); }; break;
        case 20: f = [](int s, int d) { return Clip(d + 2 * s - 256); }; break;
        }
        k.single = [f](uint8_t* d, const uint8_t* s, const uint8_t*, int i) { d[i] = Lo(f(s[i], d[i])); };
        k.group = EachByte(k.single);
    }
    }
    return k;
}

// Random parameters for a slot, including its edges.
Args RandomArgs(int slot, std::mt19937& rng)
{
    Args a;
    // Takes a listed edge value one time in three, otherwise a uniform value with both lo and hi
    // included. The edges matter because single values such as 128 for fade or 256 for the rule's
    // p2 select a different path, and uniform picks would seldom hit them.
    auto pick = [&rng](std::initializer_list<int> edges, int lo, int hi) {
        if (rng() % 3 == 0) return *(edges.begin() + rng() % edges.size());
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    switch (slot) {
    case 4:
    case 8: a.p1 = pick({0, 1, 127, 128, 129, 255, 256}, 0, 256); break;
    case 6:
    case 10:
    case 16:
    case 23: a.p1 = pick({0, 1, 128, 255, 256}, 0, 256); break;
    // This slot's range ends at 255, while the other opacities go up to 256.
    case 12: a.p1 = pick({0, 1, 128, 255}, 0, 255); break;
    case 7:
        a.p1 = pick({0, 1, 128, 255, 256}, 0, 256);
        a.p2 = pick({0, 1, 2, 127, 255, 256}, 0, 256);
        break;
    case 24: a.p1 = pick({0, 128, 256}, 0, 256); break;
    case 25:
        a.p1 = pick({0, 128, 256}, 0, 256);
        a.p2 = pick({0, 1, 128, 256}, 0, 256);
        break;
    case 1:
    // The fills get all 32 random bits, negative values included. Slots without a case keep both
    // parameters at 0.
    case 2: a.p1 = static_cast<int>(rng()); break;
    }
    return a;
}

// Bytes that reach the edges often: 0, 1, 127, 128, 254, 255 beside uniform ones.
void Fill(uint8_t* p, int n, std::mt19937& rng)
{
    static const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
    // One byte in four comes from the edge list, since saturation, full alpha and zero alpha would
    // be rare among uniform bytes.
    for (int i = 0; i < n; ++i) p[i] = (rng() % 4 == 0) ? edges[rng() % 6] : static_cast<uint8_t>(rng());
}

void FillRamp(std::mt19937& rng)
{
    for (int i = 0; i < 256; ++i) {
        const int r = static_cast<int>(rng() % 8);
        // Of eight draws on average, one gives a value from -299 to 0, one gives 0 or 1, one gives
        // exactly 256 and the rest spread over 0 to 256. This exercises both the weights that
        // leave a pixel alone and the full weight that copies the source.
        g_ruleRamp[i] = r == 0   ? -static_cast<int>(rng() % 300)
                        : r == 1 ? static_cast<int>(rng() % 2)
                        : r == 2 ? 256
                                 : static_cast<int>(rng() % 257);
    }
}

// These are the slots MakeModel has formulas for. Clear, the fills and copy (0 to 3) are not among
// them, and 21 to 25 are checked by the tests that follow.
const int kModelSlots[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

TEST(PixelKernels, ScalarReferenceFollowsTheModelAtEveryAlignment)
{
    RampScope keep;
    std::mt19937 rng(9);
    // Rows reach at most byte 7 + 40 = 47, while 64 bytes are filled and compared, so a write
    // before or after the row shows up as a difference.
    Block db(128), sb(128), mb(128), want(128);
    for (PxSet set : {PX_SET_PLAIN, PX_SET_SSE}) {
        const PxKernels& t = *Px_KernelTable(set, PX_IMPL_SCALAR);
        for (int slot : kModelSlots) {
            for (int trial = 0; trial < 12; ++trial) {
                FillRamp(rng);
                for (int offset = 0; offset < 8; ++offset) {
                    for (int n = 0; n <= 40; ++n) {
                        Args a = RandomArgs(slot, rng);
                        a.mask = mb.p;
                        Fill(db.p, 64, rng), Fill(sb.p, 64, rng), Fill(mb.p, 64, rng);
                        std::memcpy(want.p, db.p, 64);
                        // The model must run at the same offset as the kernel, because Apply
                        // derives the head from the actual destination address. It works on its
                        // own copy, since both sides read and overwrite their destination.
                        Apply(MakeModel(slot, set == PX_SET_SSE, a), want.p + offset, sb.p, mb.p, n);
                        Call(t, slot, db.p + offset, sb.p, a, n);
                        ASSERT_EQ(0, std::memcmp(db.p, want.p, 64))
                            << "slot " << slot << " " << SetName(set) << " offset " << offset << " bytes "
                            << n << " p " << a.p1 << " v " << a.p2;
                    }
                }
            }
        }
    }
}

// Slot 21 (by count of output pixels) and 22-25 (whole pixels) apart from the row model.
TEST(PixelKernels, AverageAndOverModels)
{
    std::mt19937 rng(21);
    Block db(512), sb(512);
    for (PxSet set : {PX_SET_PLAIN, PX_SET_SSE}) {
        const PxKernels& t = *Px_KernelTable(set, PX_IMPL_SCALAR);
        for (int trial = 0; trial < 200; ++trial) {
            // The stride is at least the 2 * count pixels that one source row supplies, plus up to
            // 2 spare pixels, so a kernel that assumed tightly packed rows would fail. The largest
            // case reads (42 + 40) * 4 = 328 bytes, within the 512 that were filled.
            const int count = 1 + static_cast<int>(rng() % 20),
                      stride = 2 * count + static_cast<int>(rng() % 3);
            Fill(sb.p, 512, rng);
            Args a;
            a.stride = stride;
            Call(t, 21, db.p, sb.p, a, count);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 4; ++c) {
                    const int p0 = sb.p[8 * i + c], p1 = sb.p[8 * i + 4 + c];
                    const int q0 = sb.p[stride * 4 + 8 * i + c], q1 = sb.p[stride * 4 + 8 * i + 4 + c];
                    // The SSE set averages each column and then the two results, rounding up every
                    // time: for 0 and 1 over 0 and 0 that is 0 and 1, then 1. The plain set sums
                    // all four and rounds down once, giving 0.
                    const int want = set == PX_SET_SSE
                                         ? (((p0 + q0 + 1) >> 1) + ((p1 + q1 + 1) >> 1) + 1) >> 1
                                         : (p0 + p1 + q0 + q1) >> 2;
                    ASSERT_EQ(db.p[4 * i + c], want) << SetName(set) << " pixel " << i;
                }
        }
    }
    // Over with exact arithmetic: the merged alpha is the union of the two, the colour
    // moves toward the source by the source's share of it.
    const PxKernels& t = *Px_KernelTable(PX_SET_SSE, PX_IMPL_SCALAR);
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t d[4], s[4];
        Fill(d, 4, rng), Fill(s, 4, rng);
        uint8_t out[4];
        std::memcpy(out, d, 4);
        t.over(out, s, 4);
        const int merged = d[3] + s[3] - d[3] * s[3] / 255;
        ASSERT_EQ(out[3], merged);
        // Two fully transparent pixels merge to alpha 0, so the division is guarded and the colour
        // stays. Over a transparent destination merged equals the source alpha, the weight is 256
        // and the source colour is copied.
        const int w = merged ? s[3] * 256 / merged : 0;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(out[c], Lo(d[c] + (((s[c] - d[c]) * w) >> 8)));
    }
}

TEST(PixelKernels, OverAtAnOpacityNeverLeavesTheRangeOfItsTwoColours)
{
    std::mt19937 rng(23);
    const PxKernels& t = *Px_KernelTable(PX_SET_SSE, PX_IMPL_SCALAR);
    for (int trial = 0; trial < 20000; ++trial) {
        uint8_t d[4], s[4], a[4], b[4];
        Fill(d, 4, rng), Fill(s, 4, rng);
        // The modulus 257 makes 256, full opacity and full scale, a possible draw.
        const int o = static_cast<int>(rng() % 257), f = static_cast<int>(rng() % 257);
        std::memcpy(a, d, 4), std::memcpy(b, d, 4);
        t.overOpacity(a, s, o, 4);
        t.overScaledOpacity(b, s, f, o, 4);
        for (int c = 0; c < 3; ++c) {
            // The bounds use the untouched d, since a and b were overwritten in place. Only the
            // colour bytes are held to the range; alpha follows a different rule and may leave it.
            ASSERT_GE(a[c], std::min(d[c], s[c]));
            ASSERT_LE(a[c], std::max(d[c], s[c]));
            ASSERT_GE(b[c], std::min(d[c], s[c]));
            ASSERT_LE(b[c], std::max(d[c], s[c]));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Every level against the scalar reference of its set, bit for bit.

TEST(PixelKernels, EveryLevelGivesTheBytesOfItsScalarReference)
{
    RampScope keep;
    std::mt19937 rng(1);
    Block db(2048), sb(2048), mb(2048), want(2048);
    // Counts the levels actually compared. Without the check at the end, a machine on which every
    // level was skipped would pass the test without comparing anything.
    int levels = 0;
    for (PxImpl impl : {PX_IMPL_SSE2, PX_IMPL_AVX2}) {
        if (!Px_ImplAvailable(impl)) continue;
        ++levels;
        for (PxSet set : {PX_SET_PLAIN, PX_SET_SSE}) {
            const PxKernels& ref = *Px_KernelTable(set, PX_IMPL_SCALAR);
            const PxKernels& simd = *Px_KernelTable(set, impl);
            for (int slot = 0; slot < PX_KERNEL_SLOTS; ++slot) {
                for (int trial = 0; trial < 4; ++trial) {
                    FillRamp(rng);
                    for (int offset = 0; offset < 8; ++offset) {
                        // Every length 0..40, then longer rows that run several vectors.
                        for (int n = 0; n <= 40 + 8; ++n) {
                            // After the lengths 0 to 40, eight more rounds draw a length from 41
                            // to 1240 bytes.
                            int bytes = n <= 40 ? n : 41 + static_cast<int>(rng() % 1200);
                            Args a = RandomArgs(slot, rng);
                            // The mask moves with the destination while the source below is
                            // shifted by (offset * 3) % 8, for example 3 for offset 1 and 6 for
                            // offset 2. Most offsets therefore give source and destination
                            // different alignments.
                            a.mask = mb.p + offset;
                            if (slot == 21) { // output pixels, from two source rows
                                // For slot 21 the number counts output pixels, each needing 8
                                // source bytes from two rows. The cap keeps the largest span at
                                // 202 * 4 + 800 + 16 = 1624 bytes, inside the 2048-byte blocks.
                                bytes = std::min(bytes, 100);
                                a.stride = 2 * bytes + static_cast<int>(rng() % 3);
                            }
                            // The extra 16 bytes leave room for offsets up to 7 and put a strip
                            // behind the row into the comparison, so a vector store running past
                            // the end is caught.
                            const int span = (slot == 21 ? a.stride * 4 + bytes * 8 : bytes) + 16;
                            Fill(db.p, span, rng), Fill(sb.p, span, rng), Fill(mb.p, span, rng);
                            // Both destinations start out identical because kernels read their
                            // destination and because untouched bytes are compared as well.
                            std::memcpy(want.p, db.p, span);
                            Call(ref, slot, want.p + offset, sb.p + (offset * 3) % 8, a, bytes);
                            Call(simd, slot, db.p + offset, sb.p + (offset * 3) % 8, a, bytes);
                            ASSERT_EQ(0, std::memcmp(db.p, want.p, span))
                                << "slot " << slot << " " << SetName(set) << " " << ImplName(impl)
                                << " offset " << offset << " bytes " << bytes << " p " << a.p1 << " v "
                                << a.p2;
                        }
                    }
                }
            }
        }
    }
#if defined(__x86_64__)
    EXPECT_GE(levels, 1);
#endif
}

// Legacy SSE code that runs while the YMM upper halves are dirty is several times slower, so
// every AVX2 routine returns with them clear: each kernel of both sets and each scaler row,
// at every length (their remainders go to SSE2 and plain code) and alignment.
TEST(PixelKernels, EveryAvx2RoutineLeavesTheUpperHalvesClear)
{
    if (!Px_ImplAvailable(PX_IMPL_AVX2) || !qvtest::CanReadYmmState()) GTEST_SKIP() << "no AVX2 state to read";
    RampScope keep;
    std::mt19937 rng(7);
    Block db(2048), sb(2048), mb(2048);
    // Clears the upper halves, makes the call and reads the state straight afterwards, so a dirty
    // result can be blamed on that call. Only the register state is checked in this test; the
    // output bytes are not.
    const auto clearAfter = [](const std::function<void()>& call) {
        qvtest::ClearYmmUpper();
        call();
        return !qvtest::YmmUpperDirty();
    };
    for (PxSet set : {PX_SET_PLAIN, PX_SET_SSE}) {
        const PxKernels& t = *Px_KernelTable(set, PX_IMPL_AVX2);
        for (int slot = 0; slot < PX_KERNEL_SLOTS; ++slot)
            for (int pixels : {1, 3, 8, 9, 33, 67})
                for (int offset : {0, 4}) {
                    Args a = RandomArgs(slot, rng);
                    a.mask = mb.p;
                    a.stride = 2 * pixels + 1;
                    const int bytes = slot == 21 ? pixels : 4 * pixels;
                    // Slot 21 reads 2 * pixels source pixels from a second row that begins stride
                    // pixels in, so its source is longer than its output. Other slots need just
                    // the row itself.
                    const int span = slot == 21 ? 4 * (a.stride + 2 * pixels) : bytes;
                    Fill(db.p, span + 16, rng), Fill(sb.p, span + 16, rng), Fill(mb.p, span + 16, rng);
                    EXPECT_TRUE(clearAfter([&] { Call(t, slot, db.p + offset, sb.p, a, bytes); }))
                        << "slot " << slot << " " << SetName(set) << " " << pixels << " pixels at " << offset;
                }
    }
    const PxSet set = g_pxSet;
    const PxImpl impl = g_pxImpl;
    // The scaler rows are called without a table, so the AVX2 level is installed globally for
    // them, and the earlier set and level return after the loop.
    ASSERT_EQ(Px_UseKernels(PX_SET_SSE, PX_IMPL_AVX2), 0);
    std::vector<uint16_t> top(512, 300), bottom(512, 700), across(4 * 130);
    std::vector<int32_t> offsets(130);
    std::vector<uint16_t> weightRows(4 * 130, 77);
    // The scaler takes its weights as rows of four, so the flat vector of 4 * 130 values is viewed
    // as 130 such rows.
    const auto* weights = reinterpret_cast<const uint16_t(*)[4]>(weightRows.data());
    for (int32_t c = 0; c < 130; ++c) offsets[c] = 4 * c;
    // The counts fall on, just below and just above multiples of 16 as well as well past them, so
    // both full vectors and remainders are run.
    for (int32_t count : {1, 15, 16, 33, 100, 129}) {
        EXPECT_TRUE(clearAfter([&] { Px_ScaleDownShift(db.p, top.data(), bottom.data(), 100, count); })) << count;
        EXPECT_TRUE(clearAfter([&] { Px_ScaleDownHigh(db.p, top.data(), bottom.data(), 100, count); })) << count;
        EXPECT_TRUE(clearAfter([&] { Px_ScaleAcross(across.data(), sb.p, offsets.data(), weights, 0, count, 8); }))
            << count;
    }
    Px_UseKernels(set, impl);
}

// The vector screen-at-opacity body divides by 255 with a shift formula; it must equal the
// division for every product of two bytes.
TEST(PixelKernels, ShiftDivisionBy255IsExactForEveryProductOfTwoBytes)
{
    // The loop covers every integer up to 65025, which includes all the products. Near a step, 254
    // gives 255 >> 8 = 0 and 255 gives 256 >> 8 = 1; the top value gives (65025 + 1 + 254) >> 8 =
    // 255.
    for (int x = 0; x <= 255 * 255; ++x) ASSERT_EQ((x + 1 + (x >> 8)) >> 8, x / 255) << x;
}

// ---------------------------------------------------------------------------------------

TEST(PixelKernels, SaturationFilter)
{
    const int32_t keep = g_emoteSaturation;
    std::mt19937 rng(5);
    std::vector<uint8_t> pixels(4 * 500);
    for (auto& b : pixels) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> original = pixels;

    // 128 is the neutral setting: every byte has to come back unchanged.
    g_emoteSaturation = 128;
    Fx_SaturationCallback(pixels.data(), static_cast<int32_t>(pixels.size()));
    EXPECT_EQ(pixels, original);

    g_emoteSaturation = 0; // grey: every colour byte becomes the mean, alpha untouched
    Fx_SaturationCallback(pixels.data(), static_cast<int32_t>(pixels.size()));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The mean is an integer division, so it is rounded down, and the filter must round the
        // same way for the grey bytes to match exactly.
        const int m = (original[i] + original[i + 1] + original[i + 2]) / 3;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(pixels[i + c], m);
        ASSERT_EQ(pixels[i + 3], original[i + 3]);
    }

    // Full saturation moves every channel away from the mean and never wraps.
    pixels = original;
    g_emoteSaturation = 255;
    Fx_SaturationCallback(pixels.data(), static_cast<int32_t>(pixels.size()));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const int m = (original[i] + original[i + 1] + original[i + 2]) / 3;
        for (int c = 0; c < 3; ++c) {
            // Equality is allowed because a channel already at 0 or 255 has no room to move. A
            // wrapped byte would land on the wrong side of its original value and fail.
            if (original[i + c] > m) {
                ASSERT_GE(pixels[i + c], original[i + c]) << i;
            } else if (original[i + c] < m) {
                ASSERT_LE(pixels[i + c], original[i + c]) << i;
            }
        }
        ASSERT_EQ(pixels[i + 3], original[i + 3]);
    }
    // (10, 128, 250): mean 129; f0 127 would carry 250 to 370, so f is cut to
    // (5 * 128) / 121 = 5 and the pixel becomes (5, 127, 254).
    uint8_t one[4] = {10, 128, 250, 77};
    // With f = 5 the expected bytes are each original plus its distance from the mean times 5 /
    // 128, rounded down: 250 + 4, 128 - 1 and 10 - 5. The channel nearest its limit sets the
    // factor for all three, and the 77 shows that alpha is left out.
    Fx_SaturationCallback(one, 4);
    EXPECT_EQ(std::vector<int>(one, one + 4), (std::vector<int>{5, 127, 254, 77}));
    g_emoteSaturation = keep;
}

} // namespace

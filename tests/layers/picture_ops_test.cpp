// The picture operations called directly on layers and compared byte for byte with the
// independent reference (tests/layers/image_reference.h), in both kernel sets: every effect
// in place and in copy mode, every sampler, rotation, the blits, the mix, the rule
// transition, the masks, trimming, the canvas and the swap; with table tests of the formulas'
// edge values (sepia, colour balance, threshold, mosaic anchoring, blur windows, the sampler
// maps and weights, the rule ramp's edges) and the cases where the engine mends its
// documentation (Lanczos divisors, bicubic edges, rotation background, wave and mirror on a
// part of a picture, rule transitions that would read past a picture).
#include "foundation/rand.h"
#include "include/motion_slots.h"
#include "include/pixel_settings.h"
#include "include/scale_tables.h"
#include "layers/blit.h"
#include "layers/canvas.h"
#include "layers/effects.h"
#include "layers/pool.h"
#include "layers/resize.h"
#include "tests/layers/image_reference.h"
#include "tests/layers/layer_fixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

using namespace layertest;
using imgref::Pic;
using imgref::Rect;

// The fixture drives the layer operations through real tree nodes. Put builds a layer from a
// reference picture, the test calls the operation on it, Get reads the record back as a Pic, and
// ExpectSame compares that with what the independent reference computed from the same source.
class PictureOpsTest : public LayerTest {
protected:
    // A leaf under W0 holding `p` (a fresh record each time the name is new).
    TreeNode* Put(const std::string& name, const Pic& p)
    {
        // A name that already exists under W0 keeps its node and record, and only the pixels, size
        // and alpha flag are replaced. Opacity, position, keepBuffer and the like carry over from
        // earlier use, so a test that depends on them must set them after Put.
        const std::string path = "W0/" + name;
        TreeNode* node = Node(path.c_str());
        if (!node) {
            node = Layer_CreateNode(g_layerRoot, path.c_str(), 0, 1);
            Tree_NewLayerRecord(node);
        }
        LayerRecord* r = Layer_Record(node);
        // The old buffer goes before the new one is made, since the new picture may have another
        // size. A pixel pointer taken from this layer before Put is therefore dead afterwards.
        Px_Free(r->pixels);
        r->pixels = Layer_NewPixelBuffer(p.w, p.h);
        r->width = p.w;
        r->height = p.h;
        r->hasAlpha = p.alpha;
        std::memcpy(r->pixels, p.px.data(), p.Bytes());
        return node;
    }
    // A leaf without pixels, as the layer image command creates a missing extra layer.
    TreeNode* Empty(const std::string& name)
    {
        // There is no lookup here as there is in Put: a node is created on each call. Tests that
        // need several empty layers give each its own name, for instance with a counter.
        const std::string path = "W0/" + name;
        TreeNode* node = Layer_CreateNode(g_layerRoot, path.c_str(), 0, 1);
        Tree_NewLayerRecord(node);
        return node;
    }
    // The result serves as a snapshot. Tests take one before an operation that overwrites its own
    // source and feed it to the reference afterwards.
    static Pic Get(const TreeNode* node) { return imgref::PictureOf(Layer_Record(node)); }
    // A fatal assertion here leaves only this helper, not the calling test, so a loop over cases
    // goes on after a mismatch. That is why `what` has to identify the case completely.
    static void ExpectSame(const Pic& engine, const Pic& expected, const std::string& what)
    {
        // The sizes are checked first and fatally, because the loops below index both pictures
        // with the engine's width and height. The alpha flag is a non-fatal check, so a wrong flag
        // does not hide wrong pixels.
        ASSERT_EQ(engine.w, expected.w) << what;
        ASSERT_EQ(engine.h, expected.h) << what;
        EXPECT_EQ(engine.alpha, expected.alpha) << what;
        for (int y = 0; y < engine.h; ++y)
            for (int x = 0; x < engine.w; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(engine.At(x, y)[c], expected.At(x, y)[c])
                        << what << ": pixel (" << x << ", " << y << ") byte " << c;
    }
    // Tells the reference which arithmetic to follow. In these tests only the bilinear sampler and
    // the mix take it; for the other operations one expected picture has to hold for both kernel
    // sets.
    static imgref::KernelSet RefSet() { return g_pxSet == PX_SET_SSE ? imgref::SSE : imgref::PLAIN; }
};

// Each kernel set, at the scalar level and the fastest this machine runs.
class PictureOpsBySet : public PictureOpsTest,
                        public ::testing::WithParamInterface<std::tuple<PxSet, PxImpl>> {
protected:
    // The kernels are chosen in the constructor, so they are in force before the test body runs.
    // g_allowSse is set to agree with the chosen set, after its old value has been kept for the
    // destructor.
    PictureOpsBySet()
    {
        Px_UseKernels(std::get<0>(GetParam()), std::get<1>(GetParam()));
        keepAllowSse_ = g_allowSse;
        g_allowSse = std::get<0>(GetParam()) == PX_SET_SSE ? 1 : 0;
    }
    ~PictureOpsBySet() override { g_allowSse = keepAllowSse_; }

private:
    uint8_t keepAllowSse_ = 1;
};

// The suffix becomes part of the test's name, so it has to be unique within the suite and made of
// letters and digits without spaces. The pair PX_SET_SSE and PX_IMPL_SCALAR gives "SseScalar".
std::string SetName(const ::testing::TestParamInfo<std::tuple<PxSet, PxImpl>>& info)
{
    return std::string(std::get<0>(info.param) == PX_SET_SSE ? "Sse" : "Plain") +
           (std::get<1>(info.param) == PX_IMPL_SCALAR ? "Scalar" : "Fastest");
}

// Two sets times two levels run each TEST_P of this fixture four times.
INSTANTIATE_TEST_SUITE_P(Sets, PictureOpsBySet,
                         ::testing::Combine(::testing::Values(PX_SET_PLAIN, PX_SET_SSE),
                                            ::testing::Values(PX_IMPL_SCALAR, Px_BestImpl())),
                         SetName);

// ---- Effects.

struct EffectCase {
    const char* name;
    // The FX_ code handed to Fx_Apply. ReferenceEffect switches on it, and the test also derives
    // the picture's seed from it, so rows with the same code work on the same picture.
    int32_t code;
    // v is the effect's main amount, or a packed colour for the colour balance and the fills. q is
    // the second amount, which the reference reads only for the waves.
    int64_t v, q;
    // Which bytes a fill writes, one of the FILL_ kinds. Rows for other effects leave it 0.
    int32_t fill;
};

// Computes the expected picture for a table row with the reference code alone, so that an engine
// mistake cannot appear on both sides of the comparison. The source is left as it is and the
// result is returned as a new picture.
Pic ReferenceEffect(const EffectCase& e, const Pic& s, Rect r)
{
    using namespace imgref;
    const int v = static_cast<int>(e.v);
    switch (e.code) {
    case FX_BRIGHTNESS: return Brightness(s, r, v);
    // The combined blur and the rows-then-columns blur share one reference, so the two codes must
    // give identical bytes. The same holds for the two alpha blurs below.
    case FX_BLUR:
    case FX_BLUR_HV: return Blur(s, r, v);
    case FX_BLUR_H: return BlurH(s, r, v);
    case FX_BLUR_V: return BlurV(s, r, v);
    case FX_BLUR_ALPHA:
    case FX_BLUR_ALPHA_HV: return BlurAlpha(s, r, v);
    case FX_MIRROR: return Mirror(s, r);
    case FX_COLOR_BALANCE: return ColorBalance(s, r, static_cast<uint32_t>(e.v));
    case FX_MOSAIC: return Mosaic(s, r, v);
    // The last argument is a set of direction bits: 1 moves rows, 2 moves columns, and 3 does
    // both.
    case FX_WAVE_H: return Wave(s, r, e.v, e.q, 1);
    case FX_WAVE_V: return Wave(s, r, e.v, e.q, 2);
    case FX_WAVE_HV: return Wave(s, r, e.v, e.q, 3);
    case FX_NEGATIVE: return Negative(s, r);
    case FX_SATURATION: return Saturation(s, r, v);
    case FX_FLIP_V: return Flip(s, r);
    case FX_SEPIA: return Sepia(s, r);
    case FX_SWIRL: return Swirl(s, r, e.v);
    case FX_THRESHOLD: return Threshold(s, r, v);
    case FX_FILL: return Fill(s, r, static_cast<uint32_t>(e.v), e.fill);
    // The callback changes nothing, so the expected result is the rectangle as it was. A new
    // effect code without its own case lands here and is compared with a plain copy, so it needs a
    // case above as well as a row in the table.
    default: return PerPixel(s, r, [](uint8_t*) {}); // the copies
    }
}

const std::vector<EffectCase>& EffectCases()
{
    // A row is run for opaque and alpha pictures, in place and in copy mode, on a part and on the
    // whole: eight runs, or four for the copy. The noise is absent because its result depends on a
    // random sequence; it has a test of its own below.
    static const std::vector<EffectCase> cases = {
        {"brightness down", FX_BRIGHTNESS, 40, 0, 0},
        {"brightness up", FX_BRIGHTNESS, 230, 0, 0},
        {"blur", FX_BLUR, 2, 0, 0},
        {"blur radius 0 as 1", FX_BLUR, 0, 0, 0},
        {"blur wider than the rectangle", FX_BLUR, 200, 0, 0},
        {"blur rows", FX_BLUR_H, 3, 0, 0},
        {"blur columns", FX_BLUR_V, 4, 0, 0},
        {"blur rows then columns", FX_BLUR_HV, 1, 0, 0},
        {"blur alpha", FX_BLUR_ALPHA, 2, 0, 0},
        {"blur alpha rows then columns", FX_BLUR_ALPHA_HV, 5, 0, 0},
        {"mirror", FX_MIRROR, 0, 0, 0},
        {"colour balance", FX_COLOR_BALANCE, 0x20C0FF, 0, 0},
        {"mosaic", FX_MOSAIC, 4, 0, 0},
        {"mosaic cell 1", FX_MOSAIC, 0, 0, 0},
        {"wave rows", FX_WAVE_H, 5, 30, 0},
        {"wave columns", FX_WAVE_V, 7, -45, 0},
        {"wave both", FX_WAVE_HV, 12, 200, 0},
        {"negative", FX_NEGATIVE, 0, 0, 0},
        {"saturation down", FX_SATURATION, 40, 0, 0},
        {"saturation up", FX_SATURATION, 250, 0, 0},
        {"flip", FX_FLIP_V, 0, 0, 0},
        {"sepia", FX_SEPIA, 0, 0, 0},
        {"swirl", FX_SWIRL, 900, 0, 0},
        {"swirl backwards", FX_SWIRL, -2500, 0, 0},
        {"threshold", FX_THRESHOLD, 128, 0, 0},
        {"fill colour", FX_FILL, 0x12345678, 0, FILL_RGB},
        {"fill alpha", FX_FILL, 0x90, 0, FILL_ALPHA},
        {"fill value", FX_FILL, 0x7F112233, 0, FILL_ARGB},
        {"copy", FX_COPY, 0, 0, 0},
    };
    return cases;
}

// Marks the effects for which copy mode is judged differently. For them the test neither takes the
// expected alpha flag from the first layer nor demands that the first layer stays unchanged.
bool WholePicture(int32_t code)
{
    return code == FX_THRESHOLD || code == FX_FILL;
}

TEST_P(PictureOpsBySet, EveryEffectMatchesTheReferenceInPlaceAndInCopyMode)
{
    // Both corners are inclusive, so this is 15 x 11 pixels. It touches no side of the 21 x 15
    // picture, which makes reads across any edge of the rectangle reach real but wrong pixels.
    const Rect part{3, 2, 17, 12};
    int made = 0;
    for (const EffectCase& e : EffectCases())
        for (bool alpha : {false, true})
            for (bool copy : {false, true})
                for (bool whole : {false, true}) {
                    // Without a second layer the copy has nowhere to write.
                    if (e.code == FX_COPY && !copy) continue;
                    const Pic source = imgref::Seeded(21, 15, 7 + e.code, alpha);
                    const Rect r = whole ? imgref::Whole(source) : part;
                    // The first layer is rebuilt for each run, because an in-place effect changes
                    // its pixels and cuts it down to the rectangle. The second gets a new name
                    // each time, so it begins without pixels.
                    TreeNode* first = Put("first", source);
                    TreeNode* second = Empty("second" + std::to_string(made++));
                    ASSERT_EQ(Fx_Apply(e.code, first, copy ? second : nullptr, r.x1, r.y1, r.x2, r.y2, e.v,
                                       e.q, copy, e.fill),
                              0);
                    Pic expected = ReferenceEffect(e, source, r);
                    // The fills decide the first layer's alpha flag; the copy takes it over.
                    if (copy && !WholePicture(e.code)) expected.alpha = Get(first).alpha;
                    // Together with the assertion's pixel position, this label is what leads from
                    // a failure back to one table row and one mode.
                    const std::string what = std::string(e.name) + (alpha ? ", alpha" : ", opaque") +
                                             (copy ? ", copy" : ", in place") +
                                             (whole ? ", whole" : ", part");
                    ExpectSame(Get(copy ? second : first), expected, what);
                    if (copy && !WholePicture(e.code))
                        ExpectSame(Get(first), source, what + " leaves the first as it was");
                }
}

TEST_F(PictureOpsTest, EffectFormulasAtTheirEdgeValues)
{
    // Runs an effect in place on a single pixel with the rectangle 0, 0 to 0, 0 and returns its
    // four bytes. The cases use 9 as the fourth byte and expect it back, which shows that these
    // colour effects leave alpha alone.
    auto one = [&](int32_t code, int64_t v, std::vector<uint8_t> pixel) {
        Pic p(1, 1, true);
        std::copy(pixel.begin(), pixel.end(), p.px.begin());
        TreeNode* n = Put("one", p);
        EXPECT_EQ(Fx_Apply(code, n, nullptr, 0, 0, 0, 0, v, 0, 0, 0), 0);
        const uint8_t* q = Layer_Record(n)->pixels;
        return std::vector<uint8_t>(q, q + 4);
    };
    using V = std::vector<uint8_t>;
    EXPECT_EQ(one(FX_SEPIA, 0, {255, 255, 255, 9}), (V{210, 254, 255, 9}));
    // Black does not stay black: the third byte is lifted to 17.
    EXPECT_EQ(one(FX_SEPIA, 0, {0, 0, 0, 9}), (V{0, 0, 17, 9}));
    // The amount packs one factor per channel, the lowest byte belonging to pixel byte 0, and 0x80
    // is neutral. In the mixed case below, 0xFF8040 on 100, 100, 100 gives 100 * 64 / 128 = 50, an
    // unchanged 100, and 100 + (155 * 127 >> 7) = 253.
    EXPECT_EQ(one(FX_COLOR_BALANCE, 0x808080, {1, 128, 254, 9}), (V{1, 128, 254, 9}));
    EXPECT_EQ(one(FX_COLOR_BALANCE, 0x000000, {1, 128, 254, 9}), (V{0, 0, 0, 9}));
    // k = 0x40 halves (c * 64 / 128); k = 0xFF lifts toward 255 by (255 - c) * 127 >> 7.
    EXPECT_EQ(one(FX_COLOR_BALANCE, 0xFF8040, {100, 100, 100, 9}), (V{50, 100, 253, 9}));
    // A grey equal to the threshold counts as white. Lowering only the third byte by one already
    // brings the grey below 128 and turns the pixel black, so the weighting must not round back
    // up.
    EXPECT_EQ(one(FX_THRESHOLD, 128, {128, 128, 128, 9}), (V{255, 255, 255, 9}));
    EXPECT_EQ(one(FX_THRESHOLD, 128, {128, 128, 127, 9}), (V{0, 0, 0, 9}));
    // The amount acts as an offset of v - 128, cut to 0..255. For v = 0 the bytes 1, 128, 254
    // become 0, 0, 126; for v = 256 they become 129, 255, 255.
    EXPECT_EQ(one(FX_BRIGHTNESS, 128, {1, 128, 254, 9}), (V{1, 128, 254, 9}));
    EXPECT_EQ(one(FX_BRIGHTNESS, 0, {1, 128, 254, 9}), (V{0, 0, 126, 9}));
    EXPECT_EQ(one(FX_BRIGHTNESS, 256, {1, 128, 254, 9}), (V{129, 255, 255, 9}));
    EXPECT_EQ(one(FX_SATURATION, 128, {200, 100, 50, 9}), (V{200, 100, 50, 9}));
    // At 0 the channels collapse onto the pixel's grey, here 116. Larger amounts stretch the
    // distances from that grey, which is where the 284 in the next comment comes from: 116 + 2 *
    // 84.
    EXPECT_EQ(one(FX_SATURATION, 0, {200, 100, 50, 9}), (V{116, 116, 116, 9}));
    // Doubling would take 200 to 284 and 50 below 0: k is cut to 83, so the largest channel
    // stays within 255 and the smallest above 0.
    EXPECT_EQ(one(FX_SATURATION, 256, {200, 100, 50, 9}), (V{254, 89, 7, 9}));
    EXPECT_EQ(one(FX_NEGATIVE, 0, {0, 100, 255, 9}), (V{255, 155, 0, 9}));
}

TEST_F(PictureOpsTest, MosaicCellsAreAnchoredAtTheCentre)
{
    // 10 wide, cells of 4: the anchor is the first column >= 0 that differs from 5 by a
    // multiple of 4, so the cells are 0, 1..4, 5..8, 9.
    Pic p(10, 1, true);
    // A ramp makes the averages tell which columns were put together.
    for (int x = 0; x < 10; ++x) p.At(x, 0)[0] = static_cast<uint8_t>(x * 10);
    TreeNode* n = Put("m", p);
    ASSERT_EQ(Fx_Apply(FX_MOSAIC, n, nullptr, 0, 0, 9, 0, 4, 0, 0, 0), 0);
    std::vector<int> blues;
    for (int x = 0; x < 10; ++x) blues.push_back(Layer_Record(n)->pixels[x * 4]);
    // Columns 1..4 average to (10 + 20 + 30 + 40) / 4 = 25 and columns 5..8 to 65. The cut cells
    // at both ends hold one column each and are divided by 1, so they keep 0 and 90.
    EXPECT_EQ(blues, (std::vector<int>{0, 25, 25, 25, 25, 65, 65, 65, 65, 90}));
}

TEST_F(PictureOpsTest, BlurWindowsAreCutAtTheRectangle)
{
    // One row 0, 30, 60, 90, 120 with radius 1: windows of 2, 3, 3, 3, 2 pixels.
    Pic p(5, 1, true);
    // All four bytes get the same value, so reading byte 0 afterwards is enough to see the
    // average.
    for (int x = 0; x < 5; ++x) std::fill_n(p.At(x, 0), 4, static_cast<uint8_t>(30 * x));
    TreeNode* n = Put("b", p);
    ASSERT_EQ(Fx_Apply(FX_BLUR_H, n, nullptr, 0, 0, 4, 0, 1, 0, 0, 0), 0);
    std::vector<int> out;
    for (int x = 0; x < 5; ++x) out.push_back(Layer_Record(n)->pixels[x * 4]);
    // The divisor is the number of pixels really in the window: the left end is (0 + 30) / 2 = 15,
    // where a fixed divisor of 3 would give 10. The right end is (90 + 120) / 2 = 105.
    EXPECT_EQ(out, (std::vector<int>{15, 30, 60, 90, 105}));
    // A radius past both ends averages the whole row.
    TreeNode* m = Put("b2", p);
    ASSERT_EQ(Fx_Apply(FX_BLUR_H, m, nullptr, 0, 0, 4, 0, 256, 0, 0, 0), 0);
    // 300 / 5 = 60 in each column, since the window is the whole row wherever it is centred.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Layer_Record(m)->pixels[x * 4], 60);
}

TEST_F(PictureOpsTest, InPlaceOnAPartCropsAndOnePixelWideWavesStayInside)
{
    TreeNode* n = Put("p", imgref::Seeded(30, 40, 3, true));
    // In place, the result is the rectangle alone: columns 10..19 and rows 10..29 leave a 10 x 20
    // picture, and the rest of the 30 x 40 source is gone.
    ASSERT_EQ(Fx_Apply(FX_NEGATIVE, n, nullptr, 10, 10, 19, 29, 0, 0, 0, 0), 0);
    EXPECT_EQ(Layer_Record(n)->width, 10);
    EXPECT_EQ(Layer_Record(n)->height, 20);
    // A column one pixel wide: a wave pushed right reads that column, never the one before.
    const Pic source = imgref::Seeded(8, 8, 4, true);
    TreeNode* w = Put("w", source);
    ASSERT_EQ(Fx_Apply(FX_WAVE_H, w, nullptr, 0, 0, 0, 7, 50, 90, 0, 0), 0);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Get(w).At(0, y)[0], source.At(0, y)[0]) << y;
    // A rectangle reaching outside the picture is cut to it.
    TreeNode* c = Put("c", source);
    ASSERT_EQ(Fx_Apply(FX_MIRROR, c, nullptr, -5, 6, 3, 40, 0, 0, 0, 0), 0);
    // On an 8 x 8 picture the asked rectangle -5..3 by 6..40 becomes 0..3 by 6..7, so 4 x 2 pixels
    // remain. The mirror axis is that of the cut rectangle, not of the one asked for.
    ExpectSame(Get(c), imgref::Mirror(source, {0, 6, 3, 7}), "cut rectangle");
}

TEST_F(PictureOpsTest, FillsDecideTheAlphaFlag)
{
    const Pic source = imgref::Seeded(6, 4, 5, true);
    struct Case {
        int32_t kind;
        uint32_t v;
        Rect r;
        // The flag expected afterwards on both layers; the source always starts with it set.
        bool alpha;
    };
    // The picture is 6 x 4, so {0, 0, 5, 3} covers it. The flag is dropped only when alpha 255 is
    // written to the whole picture: half the columns, a missing first row, or an alpha of 0xFE
    // leaves it set.
    const Case cases[] = {
        {FILL_ARGB, 0xFF000000, {0, 0, 5, 3}, false}, {FILL_ARGB, 0xFF000000, {0, 0, 2, 3}, true},
        {FILL_ARGB, 0xFEFFFFFF, {0, 0, 5, 3}, true},  {FILL_ALPHA, 0xFF, {0, 0, 5, 3}, false},
        {FILL_ALPHA, 0x7F, {0, 0, 5, 3}, true},       {FILL_ALPHA, 0xFF, {0, 1, 5, 3}, true},
        {FILL_RGB, 0x123456, {0, 0, 5, 3}, true}, // the colour fill leaves the flag
    };
    for (const Case& k : cases) {
        TreeNode* n = Put("f", source);
        // The index within the table makes the name unique, as Empty needs a new one for each
        // case.
        TreeNode* copy = Empty("fcopy" + std::to_string(&k - cases));
        ASSERT_EQ(Fx_Apply(FX_FILL, n, copy, k.r.x1, k.r.y1, k.r.x2, k.r.y2, k.v, 0, 1, k.kind), 0);
        // The first layer is checked too although the call is in copy mode, because a fill settles
        // the flag on both layers.
        EXPECT_EQ(Layer_Record(n)->hasAlpha, k.alpha) << &k - cases;
        EXPECT_EQ(Layer_Record(copy)->hasAlpha, k.alpha) << &k - cases;
        // Even the fill of columns 0..2 gives a copy 6 wide: a fill's copy is the full picture,
        // not a crop to the rectangle.
        EXPECT_EQ(Layer_Record(copy)->width, 6);
    }
}

TEST_F(PictureOpsTest, NoiseShufflesColoursWithinBlocksAndKeepsAlpha)
{
    const Pic source = imgref::Seeded(17, 13, 6, true);
    // Packs the three colour bytes of each pixel into one number and gathers them without their
    // positions. A multiset keeps repeated colours, so a colour lost or doubled by the shuffle
    // shows as a difference.
    auto triples = [](const Pic& p) {
        std::multiset<uint32_t> out;
        for (size_t i = 0; i < p.Bytes(); i += 4) out.insert(p.px[i] | p.px[i + 1] << 8 | p.px[i + 2] << 16);
        return out;
    };
    Rand_SeedNoise(12345);
    TreeNode* n = Put("n", source);
    ASSERT_EQ(Fx_Apply(FX_NOISE, n, nullptr, 0, 0, 16, 12, 1, 0, 0, 0), 0);
    ExpectSame(Get(n), source, "an amount below 2 copies");

    // The generator is deliberately not seeded again here. The comparison with the freshly seeded
    // second layer below therefore also requires that the run with amount 1 drew no numbers.
    ASSERT_EQ(Fx_Apply(FX_NOISE, n, nullptr, 0, 0, 16, 12, 2, 0, 0, 0), 0);
    const Pic once = Get(n);
    EXPECT_NE(once.px, source.px);
    // Colours only move between the pixels of a block, so the picture keeps its colours;
    // the alpha bytes never move.
    for (size_t i = 3; i < source.Bytes(); i += 4) ASSERT_EQ(once.px[i], source.px[i]);
    EXPECT_EQ(triples(once), triples(source));

    Rand_SeedNoise(12345);
    TreeNode* again = Put("n2", source);
    ASSERT_EQ(Fx_Apply(FX_NOISE, again, nullptr, 0, 0, 16, 12, 2, 0, 0, 0), 0);
    EXPECT_EQ(Get(again).px, once.px) << "the same seed shuffles the same way";

    // The amount is larger than both sides of the picture, so the blocks are cut by its edges. The
    // layer has been shuffled once already, but its colours are still those of the source, so the
    // comparison with the source stays valid.
    ASSERT_EQ(Fx_Apply(FX_NOISE, n, nullptr, 0, 0, 16, 12, 256, 0, 0, 0), 0);
    EXPECT_EQ(triples(Get(n)), triples(source));
    for (size_t i = 3; i < source.Bytes(); i += 4) ASSERT_EQ(Get(n).px[i], source.px[i]);
}

TEST_F(PictureOpsTest, TheNoiseGeneratorIsOurOwnAndSpreadsEvenly)
{
    Rand_SeedNoise(1);
    const uint32_t a = Rand_NextNoise(), b = Rand_NextNoise();
    Rand_SeedNoise(1);
    EXPECT_EQ(Rand_NextNoise(), a);
    EXPECT_EQ(Rand_NextNoise(), b);
    Rand_SeedNoise(2);
    EXPECT_NE(Rand_NextNoise(), a);
    // Every permutation row is drawn, about equally often.
    std::vector<int> rows(24);
    // 24 is the number of orders of four things. 24000 draws give 1000 per row on average with a
    // standard deviation near 31, so the tolerance of 150 is wide. The seed is fixed, so the
    // outcome does not vary between runs.
    for (int i = 0; i < 24000; ++i) ++rows[Rand_NextNoise() % 24];
    for (int count : rows) EXPECT_NEAR(count, 1000, 150);
}

TEST_F(PictureOpsTest, SwirlKeepsItsDistancesAndSwirlZeroCopies)
{
    const Pic source = imgref::Seeded(13, 9, 8, true);
    TreeNode* n = Put("s", source);
    ASSERT_EQ(Fx_Apply(FX_SWIRL, n, nullptr, 0, 0, 12, 8, 0, 0, 0, 0), 0);
    ExpectSame(Get(n), source, "swirl 0");
    // A different size after a cached one, then the first size again.
    TreeNode* m = Put("s2", source);
    // This rectangle is 9 x 8 between two runs on 13 x 9. Distances left over from the other size
    // would give wrong bytes here or in the next run, so the order of the three calls matters.
    ASSERT_EQ(Fx_Apply(FX_SWIRL, m, nullptr, 2, 1, 10, 8, 1800, 0, 0, 0), 0);
    ExpectSame(Get(m), imgref::Swirl(source, {2, 1, 10, 8}, 1800), "swirl of a part");
    TreeNode* k = Put("s3", source);
    ASSERT_EQ(Fx_Apply(FX_SWIRL, k, nullptr, 0, 0, 12, 8, 3600, 0, 0, 0), 0);
    ExpectSame(Get(k), imgref::Swirl(source, imgref::Whole(source), 3600), "swirl of the whole");
}

TEST_F(PictureOpsTest, CopyTakesTheFirstsPropertiesAndMovesItsMotionPlayer)
{
    // The player table and the GIF hook are globals that this test overwrites, so they are kept
    // for the duration of the test.
    qvtest::Keep keep{g_emotePlayers, g_layerFreeGifFrames};
    TreeNode* a = Put("a", imgref::Seeded(8, 6, 9, true));
    LayerRecord* ra = Layer_Record(a);
    ra->x = 11;
    ra->opacity = 77;
    ra->blendMode = 5;
    std::strcpy(ra->maskPath, "mask");
    ra->gpuKind = LAYER_KIND_MOTION;
    ra->motionPlayer = 1234;
    std::strcpy(ra->pictureName, "chara.psb");
    ra->motionRatio1 = 0.5f;
    // The slot points at the record that owns the player. Moving the player to another record has
    // to redirect this pointer as well.
    g_emotePlayers[3] = ra;
    TreeNode* b = Empty("b");
    // The copy's own GIF frames belonged to the picture it had: freed, not forgotten.
    static int freedFrames;
    // Only the address matters: it makes gifFrames non-null. Being static, both variables can be
    // used by a lambda that captures nothing, but the counter then needs its reset to 0 in case
    // the test is run again in the same process.
    static int frames = 0;
    freedFrames = 0;
    Layer_Record(b)->gifFrames = &frames;
    g_layerFreeGifFrames = [](LayerRecord* r) {
        ++freedFrames;
        r->gifFrames = nullptr;
    };
    // Columns 1..4 and rows 1..3 are taken, hence the 4 x 3 picture checked below. The properties
    // are copied whatever the rectangle is.
    ASSERT_EQ(Fx_Apply(FX_COPY, a, b, 1, 1, 4, 3, 0, 0, 1, 0), 0);
    EXPECT_EQ(freedFrames, 1);
    const LayerRecord* rb = Layer_Record(b);
    EXPECT_EQ(rb->gifFrames, nullptr);
    EXPECT_EQ(rb->width, 4);
    EXPECT_EQ(rb->height, 3);
    EXPECT_EQ(rb->x, 11);
    EXPECT_EQ(rb->opacity, 77);
    EXPECT_EQ(rb->blendMode, 5);
    EXPECT_STREQ(rb->maskPath, "mask");
    EXPECT_EQ(rb->gpuKind, LAYER_KIND_MOTION);
    EXPECT_EQ(rb->motionPlayer, 1234u);
    EXPECT_STREQ(rb->pictureName, "chara.psb");
    // The player has one owner at a time. The slot now names the copy, and the checks that follow
    // require the first record to give up its motion kind, its player number and its picture name.
    EXPECT_EQ(g_emotePlayers[3], rb);
    EXPECT_EQ(ra->gpuKind, LAYER_KIND_TEXTURED);
    EXPECT_EQ(ra->motionPlayer, 0u);
    EXPECT_STREQ(ra->pictureName, "");

    // The reset copy hands the player on with its motion values set back.
    TreeNode* c = Empty("c");
    // Values other than the defaults, so that the reset to 1.0 and 1 can be told from a plain
    // copy.
    Layer_Record(b)->motionRatio2 = 0.25f;
    Layer_Record(b)->motionPersistent = 0;
    ASSERT_EQ(Fx_Apply(FX_COPY_RESET, b, c, 0, 0, 3, 2, 0, 0, 1, 0), 0);
    const LayerRecord* rc = Layer_Record(c);
    EXPECT_EQ(rc->motionPlayer, 1234u);
    EXPECT_EQ(rc->motionRatio2, 1.0f);
    EXPECT_EQ(rc->motionPersistent, 1);
    EXPECT_EQ(rc->opacity, 256) << "the reset copy takes no properties";
    EXPECT_EQ(g_emotePlayers[3], rc);
    // 1234 is no real player. Clearing the kind and the number leaves this record without a claim
    // to one when the layers are torn down.
    Layer_Record(c)->gpuKind = LAYER_KIND_CPU;
    Layer_Record(c)->motionPlayer = 0;
}

// ---- Resizing and rotation.

TEST_F(PictureOpsTest, BicubicKernelAndDistances)
{
    // The kernel table is indexed by distance in 1/256 of a pixel and holds weights scaled by 256.
    // Index 128 is half a pixel, and index 512, two pixels, is where the kernel ends.
    Cg_BuildBicubicTables();
    EXPECT_EQ(g_bicubicKernel[0], 256);
    EXPECT_EQ(g_bicubicKernel[128], 160); // 256 (1 - 0.5 + 0.125)
    EXPECT_EQ(g_bicubicKernel[256], 0);
    EXPECT_EQ(g_bicubicKernel[384], -32); // 256 (4 - 12 + 11.25 - 3.375)
    EXPECT_EQ(g_bicubicKernel[512], 0);
    // The first index is the tap, the second the fraction f in 1/256. The four taps lie 256 + f,
    // f, 256 - f and 512 - f away, so f = 64 gives 64 and 192 for the middle two. At f = 0 the
    // weights are 0, 256, 0, 0 and the source pixel comes through unchanged.
    EXPECT_EQ(g_bicubicDistance[0][0], 256);
    EXPECT_EQ(g_bicubicDistance[1][64], 64);
    EXPECT_EQ(g_bicubicDistance[2][64], 192);
    EXPECT_EQ(g_bicubicDistance[3][0], 512);
}

TEST_F(PictureOpsTest, LanczosWeightsReduceEnlargeAndTakeOnePixelTargets)
{
    // 5 to 3: scale 0.5, radius 4, 9 taps; output 1 is centred on source 2.
    Cg_BuildResampleWeights(1, 5, 1, 3, 1);
    // The first and last pixels of source and target are laid on each other, so the scale is (3 -
    // 1) / (5 - 1) = 0.5. Reducing widens the window to 2 / 0.5 = 4 on each side, and 2 * 4 + 1
    // taps cover it.
    EXPECT_DOUBLE_EQ(g_lanczosScale, 0.5);
    EXPECT_DOUBLE_EQ(g_lanczosRadius, 4.0);
    EXPECT_EQ(g_lanczosTaps, 9);
    // Taps of output 1 start at floor(2 - 4) = -2: tap 4 is source 2, weight L(0) * 0.5.
    EXPECT_EQ(g_lanczosWeights[1 + 4 * 4], 32768);
    // Weights are 16.16 numbers stored tap by tap with a stride of outputs + 1, here 4, so the
    // index is output + tap * 4. Tap 3 is source 1, one source pixel from the centre, which
    // reducing by 0.5 turns into a window distance of 0.5.
    EXPECT_EQ(g_lanczosWeights[1 + 3 * 4], static_cast<int32_t>(Cg_LanczosWindow(0.5) * 0.5 * 65536));
    // 2 to 5 (enlarging): radius 2 in source pixels, weights L(t - k) unscaled.
    Cg_BuildResampleWeights(0, 1, 2, 1, 5);
    // The leading 0 selects the vertical axis, so the heights 2 and 5 count here and the scale is
    // (5 - 1) / (2 - 1) = 4.
    EXPECT_DOUBLE_EQ(g_lanczosScale, 4.0);
    EXPECT_DOUBLE_EQ(g_lanczosRadius, 2.0);
    // Output 2 lies at t = 0.5: taps from -2, tap 2 (source 0) weighs L(0.5).
    EXPECT_EQ(g_lanczosWeights[2 + 2 * 6], static_cast<int32_t>(Cg_LanczosWindow(0.5) * 65536));
    // A one-pixel target: no division by zero, the window sits on the first pixel.
    Cg_BuildResampleWeights(1, 9, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g_lanczosRadius, 2.0);
    EXPECT_EQ(g_lanczosWeights[0 + 2 * 2], 65536);
    // The sinc is 0 / 0 at 0 and needs its limit 1 given outright. The window must be symmetric
    // and reach 0 at distance 2, because the builder weighs taps on both sides out to that radius.
    EXPECT_DOUBLE_EQ(Cg_Sinc(0), 1.0);
    EXPECT_DOUBLE_EQ(Cg_LanczosWindow(2.0), 0.0);
    EXPECT_DOUBLE_EQ(Cg_LanczosWindow(-1.0), Cg_LanczosWindow(1.0));
}

TEST_F(PictureOpsTest, LanczosKeepsAFlatPictureFlatAtEverySize)
{
    // Divided by the weights used, white stays white (not 253), an enlargement has no dark
    // columns between source pixels, and a one-pixel target is the picture's colour.
    Pic white(100, 3, true);
    std::fill(white.px.begin(), white.px.begin() + white.Bytes(), 255);
    // One reduction, one enlargement in width, a single pixel, the unchanged size and an
    // enlargement in both directions.
    for (auto [w, h] : {std::pair{50, 3}, {199, 3}, {1, 1}, {100, 3}, {333, 7}}) {
        TreeNode* n = Put("white", white);
        // The rectangle gives positions of first and last pixels in hundredths, so 9900 and 200
        // are column 99 and row 2. The target is a size in hundredths: 50 columns are 5000.
        ASSERT_EQ(Cg_Resize(n, nullptr, 0, 0, 9900, 200, w * 100, h * 100, 0, RESIZE_LANCZOS), 0);
        const Pic out = Get(n);
        ASSERT_EQ(out.w, w);
        for (size_t i = 0; i < out.Bytes(); ++i)
            ASSERT_EQ(out.px[i], 255) << w << " x " << h << " byte " << i;
    }
}

struct ResizeCase {
    const char* name;
    int32_t kind;
    int sw, sh;
    // Inclusive positions of the first and last pixel: the whole of a 37 x 23 picture is 0, 0,
    // 3600, 2200.
    int x1, y1, x2, y2; // hundredths
    // The target size, not a position: 1500 is 15 columns. A rest below 100 adds no pixel but is
    // passed to the references that work in hundredths.
    int w100, h100;
};

TEST_P(PictureOpsBySet, EverySamplerMatchesTheReference)
{
    // The nearest and bicubic references get whole pixels, so rows for them need multiples of 100.
    // The Lanczos reference gets no rectangle at all, so its rows must cover the whole picture.
    // Fractional rectangles belong to the bilinear and supersampling rows.
    const ResizeCase cases[] = {
        {"nearest down", RESIZE_NEAREST, 37, 23, 0, 0, 3600, 2200, 1500, 1100},
        {"nearest up part", RESIZE_NEAREST, 37, 23, 500, 300, 2000, 1700, 4100, 3300},
        {"bilinear down", RESIZE_BILINEAR, 37, 23, 0, 0, 3600, 2200, 1900, 1000},
        {"bilinear up from a fraction", RESIZE_BILINEAR, 37, 23, 250, 175, 2075, 1330, 5300, 4000},
        {"bilinear odd target", RESIZE_BILINEAR, 37, 23, 0, 0, 3600, 2200, 2345, 1717},
        {"bicubic down", RESIZE_BICUBIC, 37, 23, 0, 0, 3600, 2200, 1500, 900},
        {"bicubic up", RESIZE_BICUBIC, 9, 7, 0, 0, 800, 600, 3100, 2500},
        {"bicubic part", RESIZE_BICUBIC, 37, 23, 1200, 500, 2900, 2100, 2200, 1900},
        {"supersample down", RESIZE_SUPERSAMPLE, 37, 23, 0, 0, 3600, 2200, 1700, 1300},
        {"supersample same size", RESIZE_SUPERSAMPLE, 37, 23, 0, 0, 3600, 2200, 3700, 2300},
        {"supersample up part", RESIZE_SUPERSAMPLE, 37, 23, 330, 140, 1980, 1570, 4400, 2900},
        {"lanczos down", RESIZE_LANCZOS, 37, 23, 0, 0, 3600, 2200, 1500, 900},
        {"lanczos up", RESIZE_LANCZOS, 9, 7, 0, 0, 800, 600, 3100, 2500},
        {"lanczos to one column", RESIZE_LANCZOS, 9, 7, 0, 0, 800, 600, 100, 700},
        {"lanczos from one row", RESIZE_LANCZOS, 9, 1, 0, 0, 800, 0, 1300, 500},
    };
    for (const ResizeCase& k : cases)
        for (bool alpha : {false, true}) {
            const Pic source = imgref::Seeded(k.sw, k.sh, 11 + k.kind, alpha);
            TreeNode* n = Put("r", source);
            ASSERT_EQ(Cg_Resize(n, nullptr, k.x1, k.y1, k.x2, k.y2, k.w100, k.h100, 0, k.kind), 0) << k.name;
            Pic expected;
            // Division drops the rest, so the target 2345 x 1717 is a picture of 23 x 17.
            const int W = k.w100 / 100, H = k.h100 / 100;
            switch (k.kind) {
            case RESIZE_NEAREST:
                expected = imgref::Nearest(source, k.x1 / 100, k.y1 / 100, k.x2 / 100, k.y2 / 100, W, H);
                break;
            case RESIZE_BILINEAR:
                expected = imgref::Bilinear(source, k.x1, k.y1, k.x2, k.y2, k.w100, k.h100, RefSet());
                break;
            case RESIZE_BICUBIC:
                expected = imgref::Bicubic(source, k.x1 / 100, k.y1 / 100, k.x2 / 100, k.y2 / 100, W, H);
                break;
            case RESIZE_SUPERSAMPLE:
                expected = imgref::Supersample(source, k.x1, k.y1, k.x2, k.y2, k.w100, k.h100);
                break;
            // Any kind without its own case is compared with Lanczos, so a new sampler needs a
            // case here.
            default: expected = imgref::Lanczos(source, W, H);
            }
            ExpectSame(Get(n), expected, std::string(k.name) + (alpha ? ", alpha" : ", opaque"));
        }
}

TEST_F(PictureOpsTest, PooledSamplersGiveTheSameBytesOnAnyNumberOfWorkers)
{
    const Pic source = imgref::Seeded(61, 47, 9, true);
    const uint8_t savedCount = g_workerCount, savedAllow = g_allowSse;
    // The expected bilinear picture below is asked for with imgref::SSE to agree with this flag,
    // instead of going through RefSet.
    g_allowSse = 1; // the bilinear jobs
    for (int workers : {1, 3}) {
        // The count has to be in place before the pool is started, and the pool is stopped at the
        // end of each turn so that the next one starts with the new count. Both turns use the same
        // reference, so the way rows are shared out must not change a byte.
        g_workerCount = static_cast<uint8_t>(workers);
        ASSERT_EQ(App_StartWorkerPool(), 0);
        TreeNode* n = Put("s", source);
        ASSERT_EQ(Cg_Resize(n, nullptr, 120, 50, 5880, 4530, 3300, 5100, 0, RESIZE_SUPERSAMPLE), 0);
        ExpectSame(Get(n), imgref::Supersample(source, 120, 50, 5880, 4530, 3300, 5100), "supersample");
        TreeNode* b = Put("b", source);
        ASSERT_EQ(Cg_Resize(b, nullptr, 0, 0, 6000, 4600, 9700, 2900, 0, RESIZE_BILINEAR), 0);
        ExpectSame(Get(b), imgref::Bilinear(source, 0, 0, 6000, 4600, 9700, 2900, imgref::SSE), "bilinear");
        App_StopWorkerPool();
    }
    g_workerCount = savedCount;
    g_allowSse = savedAllow;
}

TEST_F(PictureOpsTest, SamplerMapsOnSmallPictures)
{
    // Nearest 4 -> 6: 16.16 steps of 4/6 (43690), columns 0 0 1 1 2 3.
    Pic p(4, 1, true);
    for (int x = 0; x < 4; ++x) p.At(x, 0)[0] = static_cast<uint8_t>(10 * (x + 1));
    TreeNode* n = Put("n", p);
    ASSERT_EQ(Cg_Resize(n, nullptr, 0, 0, 300, 0, 600, 100, 0, RESIZE_NEAREST), 0);
    std::vector<int> blues;
    for (int x = 0; x < 6; ++x) blues.push_back(Get(n).At(x, 0)[0]);
    EXPECT_EQ(blues, (std::vector<int>{10, 10, 20, 20, 30, 40}));
    // The table holds a source column per output for this sampler. The step is truncated, so
    // output 3 sits at 3 * 43690 = 131070, just under 2 * 65536, and takes column 1; an exact step
    // would have given column 2.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(g_scaleColMap[x], (std::vector<int>{0, 0, 1, 1, 2, 3})[x]);

    // Bicubic 4 -> 8: column entries ((c 65536) / 8) * 4 >> 8 = 128 c, every other output half
    // way between two source pixels; output 0 sits on source 0 (weights 0, 256, 0, 0).
    TreeNode* b = Put("b", p);
    ASSERT_EQ(Cg_Resize(b, nullptr, 0, 0, 300, 0, 800, 100, 0, RESIZE_BICUBIC), 0);
    // The bicubic sampler fills the same table with positions in 1/256 of a source pixel, so its
    // entries mean something else than after a nearest resize. The checks must follow the call
    // that built them.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(g_scaleColMap[c], 128 * c);
    ExpectSame(Get(b), imgref::Bicubic(p, 0, 0, 3, 0, 8, 1), "bicubic ramp");
    EXPECT_EQ(Get(b).At(0, 0)[0], 10);
    // Taps past the ends of a row are left out of both sum and divisor: the right edge takes
    // no colour from the start of the next row.
    Pic edge(4, 2, true);
    // Row 1 follows row 0 in memory and is twice as bright, so a tap that runs past the right edge
    // of row 0 would lift its last columns above 100.
    for (int x = 0; x < 4; ++x) {
        edge.At(x, 0)[1] = 100;
        edge.At(x, 1)[1] = 200;
    }
    TreeNode* e = Put("e", edge);
    ASSERT_EQ(Cg_Resize(e, nullptr, 0, 0, 300, 100, 800, 200, 0, RESIZE_BICUBIC), 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Get(e).At(x, 0)[1], 100) << x;
}

TEST_P(PictureOpsBySet, RotationMatchesTheReference)
{
    // The right angles, the slanted ones, no turn at all, and angles outside 0..359, which have to
    // be brought back into the circle: 725 is two full turns and 5 degrees. Both kinds are held to
    // one reference, so they must agree with each other.
    for (int64_t angle : {90, 180, 270, 33, 1, 359, 0, 360, -90, 725})
        for (int32_t kind : {ROTATE_CHECKED, ROTATE_SPANS}) {
            const Pic source = imgref::Seeded(31, 18, 12, false);
            TreeNode* n = Put("rot", source);
            ASSERT_EQ(Cg_Rotate(n, nullptr, angle, 0, kind), 0);
            ExpectSame(Get(n), imgref::Rotate(source, angle),
                       "angle " + std::to_string(angle) + " kind " + std::to_string(kind));
        }
}

TEST_F(PictureOpsTest, RotationShapesAndCopyModes)
{
    // 90 degrees of a 200 x 100 picture: still 200 x 100, the turned band in the middle and
    // 0 left and right of it; alpha from then on.
    Pic p(200, 100, false);
    std::fill(p.px.begin(), p.px.begin() + p.Bytes(), 200);
    TreeNode* n = Put("r", p);
    ASSERT_EQ(Cg_Rotate(n, nullptr, 90, 0, ROTATE_CHECKED), 0);
    const Pic out = Get(n);
    EXPECT_EQ(out.w, 200);
    EXPECT_TRUE(out.alpha);
    // The turned picture is 100 wide and centred in 200 columns, so it lies around columns
    // 50..149. Columns 10 and 190 are well outside it, and column 100 is inside.
    EXPECT_EQ(out.At(10, 50)[0], 0);
    EXPECT_EQ(out.At(100, 50)[0], 200);
    EXPECT_EQ(out.At(190, 50)[0], 0);
    // 180 reverses the pixels and keeps the flag.
    const Pic q = imgref::Seeded(5, 3, 2, false);
    TreeNode* m = Put("m", q);
    ASSERT_EQ(Cg_Rotate(m, nullptr, 180, 0, ROTATE_SPANS), 0);
    EXPECT_FALSE(Get(m).alpha);
    // In a 5 x 3 picture a half turn brings the last pixel, (4, 2), to (0, 0).
    EXPECT_EQ(std::memcmp(Get(m).At(0, 0), q.At(4, 2), 4), 0);
    // Copy mode into a layer of the same pixel count keeps that layer's shape.
    TreeNode* other = Put("o", imgref::Seeded(3, 5, 1, true));
    ASSERT_EQ(Cg_Rotate(m, other, 0, 1, ROTATE_CHECKED), 0);
    // Both pictures hold 15 pixels, 60 bytes, so the buffer is reused and the pixels are copied in
    // memory order although 3 x 5 and 5 x 3 are different shapes.
    EXPECT_EQ(Layer_Record(other)->width, 3);
    EXPECT_EQ(std::memcmp(Layer_Record(other)->pixels, Layer_Record(m)->pixels, 60), 0);
    // Into a layer sharing the first's record: read from the picture as it was.
    TreeNode* shared = Layer_CreateNode(g_layerRoot, "W0/shared", 0, 1);
    Tree_ShareLayerRecord(shared, Layer_Record(m));
    // Both nodes lead to one record, so the rotation replaces its own source. The expected picture
    // has to be computed from a snapshot taken beforehand.
    const Pic before = Get(m);
    ASSERT_EQ(Cg_Rotate(m, shared, 180, 1, ROTATE_CHECKED), 0);
    ExpectSame(Get(shared), imgref::Rotate(before, 180), "rotated into itself");
    // Unknown kinds and a first layer without pixels change nothing.
    ASSERT_EQ(Cg_Rotate(m, nullptr, 90, 0, 13), 0);
    ExpectSame(Get(m), imgref::Rotate(before, 180), "unknown kind");
    ASSERT_EQ(Cg_Rotate(Empty("none"), nullptr, 90, 0, ROTATE_CHECKED), 0);
}

TEST_F(PictureOpsTest, ResizeIntoTheSecondReusesOrShrinksItsBuffer)
{
    TreeNode* a = Put("a", imgref::Seeded(100, 100, 3, true));
    TreeNode* b = Put("b", imgref::Seeded(50, 50, 4, false));
    // The pointer is kept to show later that the same memory was written and no new buffer was
    // made.
    const uint8_t* buffer = Layer_Record(b)->pixels;
    ASSERT_EQ(Cg_Resize(a, b, 0, 0, 9900, 9900, 5000, 5000, 1, RESIZE_NEAREST), 0);
    EXPECT_EQ(Layer_Record(b)->pixels, buffer);
    EXPECT_FALSE(Get(b).alpha) << "a reused buffer keeps its layer's flag";
    // With this flag a smaller result goes into the existing buffer: 20 x 10 pixels are stored in
    // room for 50 x 50, and only the width and height change.
    Layer_Record(b)->keepBuffer = 1;
    ASSERT_EQ(Cg_Resize(a, b, 0, 0, 9900, 9900, 2000, 1000, 1, RESIZE_NEAREST), 0);
    EXPECT_EQ(Layer_Record(b)->pixels, buffer);
    EXPECT_EQ(Layer_Record(b)->width, 20);
    EXPECT_EQ(Layer_Record(b)->height, 10);
    // Into a layer sharing the first's record: a fresh buffer, read from the old picture.
    const Pic before = Get(a);
    TreeNode* shared = Layer_CreateNode(g_layerRoot, "W0/shared", 0, 1);
    Tree_ShareLayerRecord(shared, Layer_Record(a));
    // The flag makes this the hard case. The 40 x 30 result would fit into the 100 x 100 buffer,
    // but that buffer is also the source, and writing there would destroy pixels still to be
    // sampled.
    Layer_Record(a)->keepBuffer = 1;
    ASSERT_EQ(Cg_Resize(a, shared, 0, 0, 9900, 9900, 4000, 3000, 1, RESIZE_BICUBIC), 0);
    ExpectSame(Get(a), imgref::Bicubic(before, 0, 0, 99, 99, 40, 30), "resized into itself");
    // Unknown kinds leave the picture alone.
    ASSERT_EQ(Cg_Resize(a, nullptr, 0, 0, 3900, 2900, 1000, 1000, 0, 20), 0);
    EXPECT_EQ(Layer_Record(a)->width, 40);
}

// ---- Blits, mixes, transitions, masks.

TEST_F(PictureOpsTest, ClipPlacesTheSourceInsideTheDestination)
{
    LayerRecord dst{}, src{};
    dst.width = 200;
    dst.height = 150;
    src.width = 100;
    src.height = 100;
    // The source starts 20 columns left of the destination, so its first 20 are skipped and 80
    // remain. Its 100 rows start at 90 of 150, so 60 fit.
    const BlitRect b = Cg_ClipRect(&dst, &src, -20, 90);
    EXPECT_EQ(std::make_tuple(b.srcX, b.srcY, b.dstX, b.dstY, b.width, b.height),
              std::make_tuple(20, 0, 0, 90, 80, 60));
    // Nothing to draw is signalled by a width that is not positive. The loops that use the result
    // have to test for that, because the width may be below 0.
    EXPECT_LE(Cg_ClipRect(&dst, &src, 250, 0).width, 0);
    const BlitRect all = Cg_ClipRect(&dst, &src, -1, -1);
    // -1 is an ordinary position that cuts one column, not a mark for "no position".
    EXPECT_EQ(all.width, 99);
    src.width = 500;
    src.height = 500;
    // A source larger than the destination on all sides is limited to the destination's 200 x 150,
    // starting at the skipped 10 and 20.
    const BlitRect over = Cg_ClipRect(&dst, &src, -10, -20);
    EXPECT_EQ(std::make_tuple(over.srcX, over.srcY, over.width, over.height),
              std::make_tuple(10, 20, 200, 150));
    // The most negative position has no positive counterpart in 64 bits, so the clip must not get
    // there by negating it.
    EXPECT_LE(Cg_ClipRect(&dst, &src, INT64_MIN, 0).width, 0);
}

TEST_P(PictureOpsBySet, BlitsMixesTransitionsAndMasksMatchTheReference)
{
    // The second and rule pictures are larger than the first in both directions. Smaller ones
    // would make the mix and the transition draw nothing, which BlitEdgeCases checks.
    const Pic a = imgref::Seeded(23, 17, 21, true), b = imgref::Seeded(30, 20, 22, true);
    const Pic rule = imgref::Seeded(30, 20, 23, false), target = imgref::Seeded(41, 29, 24, true);
    struct Place {
        int64_t x, y;
    };
    // The first picture is 23 x 17 and the target 41 x 29. The places lie at the corner, fully
    // inside, cut at the left and bottom, cut at the right and top, and fully outside.
    for (Place at : {Place{0, 0}, Place{5, 3}, Place{-4, 20}, Place{30, -9}, Place{100, 0}})
        for (int opacity : {256, 200, 1, 0}) {
            const std::string where = " at " + std::to_string(at.x) + ", " + std::to_string(at.y) +
                                      " opacity " + std::to_string(opacity);
            TreeNode* first = Put("a", a);
            Layer_Record(first)->opacity = static_cast<int16_t>(opacity);
            for (bool scaled : {false, true}) {
                TreeNode* dst = Put("t", target);
                // The destination's opacity takes part in the blit as well as the first layer's,
                // so the reference gets both. Put does not reset it, and it is set again for each
                // run.
                Layer_Record(dst)->opacity = 150;
                ASSERT_EQ((scaled ? Cg_BlitOverScaled : Cg_BlitOver)(first, dst, at.x, at.y), 0);
                Pic expected = target;
                imgref::BlitOver(a, opacity, expected, 150, at.x, at.y, scaled);
                ExpectSame(Get(dst), expected, (scaled ? "scaled blit" : "blit") + where);
            }
            // -5 and 300 lie beyond the ends of the ratio; 127 and 128 straddle its middle.
            for (int64_t ratio : {-5, 0, 127, 128, 255, 300}) {
                TreeNode* dst = Put("t", target);
                ASSERT_EQ(Cg_BlitMix(first, Put("b", b), dst, at.x, at.y, ratio), 0);
                Pic expected = target;
                // The first layer's opacity is not passed on, here or to the rule reference. Both
                // operations must therefore give the same picture for all four opacities of the
                // outer loop.
                imgref::Mix(a, b, expected, at.x, at.y, ratio, RefSet());
                ExpectSame(Get(dst), expected, "mix " + std::to_string(ratio) + where);
            }
            // The pairs cover a transition before its start, at both ends and past its end,
            // together with no vagueness, narrow and wide soft edges, the hard edge at 256 and a
            // vagueness beyond it.
            for (auto [value, vague] : {std::pair{-5, 64},
                                        {0, 0},
                                        {1, 0},
                                        {128, 256},
                                        {128, 64},
                                        {77, 255},
                                        {200, 3},
                                        {254, 1000},
                                        {255, 10},
                                        {300, 64}}) {
                TreeNode* dst = Put("t", target);
                ASSERT_EQ(
                    Cg_RuleTransition(first, Put("b", b), Put("rule", rule), dst, at.x, at.y, value, vague),
                    0);
                Pic expected = target;
                imgref::Rule(a, b, rule, expected, at.x, at.y, value, vague);
                ExpectSame(Get(dst), expected,
                           "rule " + std::to_string(value) + " vagueness " + std::to_string(vague) + where);
            }
            for (bool equal : {false, true}) {
                // A destination that holds some of the first's pixels where it is placed.
                Pic base = target;
                const imgref::Placement p = imgref::Place(a.w, a.h, base.w, base.h, at.x, at.y);
                // Every second row of the placed area is copied from the first picture, so both
                // masks meet equal pixels as well as different ones. With two random pictures
                // hardly a pixel would be equal.
                for (int r = 0; r < p.height; r += 2)
                    std::memcpy(base.At(p.dx, p.dy + r), a.At(p.sx, p.sy + r),
                                static_cast<size_t>(p.width) * 4);
                TreeNode* dst = Put("t", base);
                ASSERT_EQ((equal ? Cg_MaskEqual : Cg_MaskDiffer)(first, dst, at.x, at.y), 0);
                // The reference works on `base` itself, so Put must have copied it into the layer
                // before this line.
                imgref::Mask(a, base, at.x, at.y, equal);
                ExpectSame(Get(dst), base, (equal ? "mask equal" : "mask differ") + where);
            }
        }
}

TEST_F(PictureOpsTest, BlitEdgeCases)
{
    const Pic a = imgref::Seeded(10, 10, 1, true), t = imgref::Seeded(20, 20, 2, false);
    // Opacity 0: nothing drawn, not even the alpha flag; the scaled blit has no such shortcut.
    TreeNode* first = Put("a", a);
    Layer_Record(first)->opacity = 0;
    TreeNode* dst = Put("t", t);
    ASSERT_EQ(Cg_BlitOver(first, dst, 0, 0), 0);
    // ExpectSame also compares the flag: the target was opaque and has to stay so.
    ExpectSame(Get(dst), t, "opacity 0");
    ASSERT_EQ(Cg_BlitOverScaled(first, dst, 0, 0), 0);
    EXPECT_TRUE(Get(dst).alpha);
    // A layer drawn onto itself reads its picture as it was.
    Layer_Record(first)->opacity = 256;
    TreeNode* self = Put("self", a);
    // The shifted picture overlaps itself, so drawing straight from the buffer would pick up
    // pixels already drawn. The expected picture is therefore blended from an untouched copy.
    ASSERT_EQ(Cg_BlitOver(self, self, 3, 2), 0);
    Pic expected = a;
    imgref::BlitOver(a, 256, expected, 256, 3, 2, false);
    ExpectSame(Get(self), expected, "onto itself");
    // A second or rule picture smaller than what the first places: nothing drawn.
    TreeNode* small = Put("small", imgref::Seeded(5, 5, 3, true));
    TreeNode* out = Put("out", t);
    // The first places 10 x 10 pixels and the other picture has only 5 x 5. It is tried as the
    // second picture of the mix, as that of the transition, and as the rule. The calls still
    // return 0.
    ASSERT_EQ(Cg_BlitMix(first, small, out, 0, 0, 100), 0);
    ASSERT_EQ(Cg_RuleTransition(first, small, Put("r", t), out, 0, 0, 100, 64), 0);
    ASSERT_EQ(Cg_RuleTransition(first, Put("b", t), small, out, 0, 0, 100, 64), 0);
    EXPECT_EQ(std::memcmp(Get(out).px.data(), t.px.data(), t.Bytes()), 0);
    // Layers without pixels take no part.
    ASSERT_EQ(Cg_RuleTransition(first, Empty("e1"), Empty("e2"), out, 0, 0, 100, 64), 0);
    ASSERT_EQ(Cg_BlitOver(Empty("e3"), out, 0, 0), 0);
    ASSERT_EQ(Cg_BlitOver(first, Empty("e4"), 0, 0), 0);
}

TEST_F(PictureOpsTest, RuleRampHardAndSoftEdges)
{
    // Hard edge: 0 below 256 - p, 256 from there.
    Cg_BuildRuleRamp(128, 256);
    EXPECT_EQ(g_ruleRamp[127], 0);
    EXPECT_EQ(g_ruleRamp[128], 256);
    Cg_BuildRuleRamp(256, 256);
    // The smallest entry being 256 means the whole table is: at the end of the transition the edge
    // has moved down to entry 0. At p = 0 it lies at 256, past the last entry, so the largest is
    // 0.
    EXPECT_EQ(*std::min_element(g_ruleRamp, g_ruleRamp + 256), 256);
    Cg_BuildRuleRamp(0, 256);
    EXPECT_EQ(*std::max_element(g_ruleRamp, g_ruleRamp + 256), 0);
    // Soft edge v = 64, p = 128: d(i) = 128 * 32 + 128 + 32 i - 8192 = 32 i - 3968, so the
    // ramp rises through 1 at i = 124 and reaches 256 at i = 132.
    Cg_BuildRuleRamp(128, 64);
    // The table holds d(i) + 1, cut to 256 only at the top: 1 at 124, 33 at 125, 225 at 131, and
    // 257 cut to 256 at 132. Entries below the edge stay negative, -3967 at 0, so code reading the
    // table must expect them.
    EXPECT_EQ(g_ruleRamp[0], -3967);
    EXPECT_EQ(g_ruleRamp[124], 1);
    EXPECT_EQ(g_ruleRamp[125], 33);
    EXPECT_EQ(g_ruleRamp[131], 225);
    EXPECT_EQ(g_ruleRamp[132], 256);
    // The vagueness runs past its useful range in both directions up to the limits of 32 bits,
    // where the products in the ramp formula no longer fit into 32 bits.
    for (int v : {0, 1, 3, 64, 255, 1000, -70000, INT32_MAX, INT32_MIN})
        for (int p : {0, 1, 128, 255, 256}) {
            Cg_BuildRuleRamp(p, v);
            // The reference works in 64 bits, while the engine's table has 32-bit entries. Values
            // below the range are expected at INT32_MIN instead of wrapping to a positive weight.
            const std::vector<int64_t> expected = imgref::Ramp(p, v);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(g_ruleRamp[i], std::max<int64_t>(expected[i], INT32_MIN))
                    << p << " " << v << " " << i;
        }
}

TEST_F(PictureOpsTest, RuleRowVectorBodyEqualsThePlainLoop)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> f(260), s(260), m(260), plain(260), vec(260);
    for (int trial = 0; trial < 200; ++trial) {
        for (size_t i = 0; i < f.size(); ++i) f[i] = rng(), s[i] = rng(), m[i] = rng();
        Cg_BuildRuleRamp(static_cast<int32_t>(rng() % 257), static_cast<int32_t>(rng() % 300));
        // A multiple of four from 0 to 252, within the 260 bytes of the buffers. The lengths
        // include an empty row and rows that do not fill a whole vector, so the remainder loop is
        // exercised too.
        const int bytes = static_cast<int>(rng() % 64) * 4;
        // The set stays the same and only the implementation changes between the two calls, so any
        // difference comes from the vector code. The ramp is built once per trial and shared by
        // both.
        Px_UseKernels(PX_SET_SSE, PX_IMPL_SCALAR);
        Cg_RuleMixRow(f.data(), s.data(), m.data(), plain.data(), bytes);
        Px_UseKernels(PX_SET_SSE, Px_BestImpl());
        Cg_RuleMixRow(f.data(), s.data(), m.data(), vec.data(), bytes);
        ASSERT_EQ(std::memcmp(plain.data(), vec.data(), bytes), 0) << trial;
    }
}

// ---- Trimming, the canvas, the swap.

TEST_F(PictureOpsTest, TrimCutsTheAskedSides)
{
    Pic p(40, 20, true);
    // The visible box is 20 x 10: columns 10..29 and rows 5..14. Its alpha values run from 11 to
    // 30, so faint pixels have to count as visible too.
    for (int y = 5; y <= 14; ++y)
        for (int x = 10; x <= 29; ++x) p.At(x, y)[3] = static_cast<uint8_t>(1 + x);
    // The four sides are four bits, so 0..15 covers each combination, including 0, which asks for
    // no side.
    for (int flags = 0; flags <= 15; ++flags) {
        TreeNode* n = Put("t", p);
        ASSERT_EQ(Cg_Trim(n, nullptr, 0, flags), 0);
        ExpectSame(Get(n), imgref::Trim(p, flags), "flags " + std::to_string(flags));
    }
    TreeNode* n = Put("t", p);
    ASSERT_EQ(Cg_Trim(n, nullptr, 0, TRIM_LEFT | TRIM_RIGHT), 0);
    // The two 20s have different origins: the width is the visible columns 10..29, while the
    // height is the picture's own 20 rows, as neither top nor bottom was asked for.
    EXPECT_EQ(Layer_Record(n)->width, 20);
    EXPECT_EQ(Layer_Record(n)->height, 20);
    // Copy mode into a layer already of the trimmed size: its buffer is written.
    TreeNode* into = Put("into", imgref::Seeded(20, 10, 3, false));
    const uint8_t* buffer = Layer_Record(into)->pixels;
    ASSERT_EQ(Cg_Trim(Put("t", p), into, 1, 15), 0);
    EXPECT_EQ(Layer_Record(into)->pixels, buffer);
    ExpectSame(Get(into), imgref::Trim(p, 15), "into a layer of that size");
    // Nothing but transparent pixels: the picture stays as it is.
    const Pic clear(7, 5, true);
    TreeNode* c = Put("clear", clear);
    ASSERT_EQ(Cg_Trim(c, nullptr, 0, 15), 0);
    ExpectSame(Get(c), clear, "transparent picture");
}

TEST_F(PictureOpsTest, CanvasMarginsGrowAndCut)
{
    const Pic p = imgref::Seeded(100, 50, 4, false);
    for (auto [l, r, t, b] :
         {std::tuple{10, 10, 0, 0}, {-10, 0, 0, 0}, {-3, 5, 7, -20}, {0, 0, 0, 0}, {3, -50, 2, 1}}) {
        // Positive margins add pixels and negative ones cut them. The margins -3, 5, 7, -20 turn
        // 100 x 50 into 102 x 37.
        TreeNode* n = Put("c", p);
        ASSERT_EQ(Cg_ResizeCanvas(n, nullptr, 0, l, r, t, b), 0);
        ExpectSame(Get(n), imgref::Canvas(p, l, r, t, b),
                   "margins " + std::to_string(l) + " " + std::to_string(r) + " " + std::to_string(t) + " " +
                       std::to_string(b));
    }
    // A size that is not positive: a box, no report, nothing changed.
    TreeNode* n = Put("c", p);
    // 100 - 60 - 40 leaves a width of 0, the first size that is refused.
    EXPECT_EQ(Cg_ResizeCanvas(n, nullptr, 0, -60, -40, 0, 0), -1);
    EXPECT_TRUE(capture_.reports().empty());
    ASSERT_EQ(capture_.boxes().size(), 1u);
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"リサイズ後のサイズが不正です。"));
    EXPECT_EQ(g_stopFlag.load(), 0);
    ExpectSame(Get(n), p, "refused canvas");
    // Beyond the largest picture: the buffer rule's box and report, the layer unchanged.
    EXPECT_EQ(Cg_ResizeCanvas(n, nullptr, 0, 9000, 0, 0, 0), -1);
    EXPECT_EQ(Codes(), std::vector<int>{100010});
    ExpectSame(Get(n), p, "too large a canvas");
    // The flag is global, so it is put back to 0 after the reported error.
    g_stopFlag = 0;
}

TEST_F(PictureOpsTest, SwapExchangesPlacesAndNamesButNeverAGroupWithALeaf)
{
    TreeNode* a = Put("first", imgref::Seeded(4, 4, 1, true));
    // The names differ in length, so the exchange has to cope with a name longer than the one it
    // replaces.
    TreeNode* b = Put("a-much-longer-name", imgref::Seeded(4, 4, 2, true));
    LayerRecord *ra = Layer_Record(a), *rb = Layer_Record(b);
    ra->x = 0, ra->y = 0, ra->x100 = 0, ra->y100 = 0;
    rb->x = 50, rb->y = 60, rb->x100 = 5000, rb->y100 = 6000;
    rb->opacity = 99;
    a->priority = 3;
    b->priority = 8;
    // The records stay with their nodes and the values move between them: `ra` still belongs to
    // `a` afterwards but holds the position `b` had.
    ASSERT_EQ(Layer_Swap(a, b, 1), 0);
    EXPECT_STREQ(a->name, "a-much-longer-name");
    EXPECT_STREQ(b->name, "first");
    // Looking up the paths shows that the tree finds the nodes under their new names, beyond the
    // text stored in them.
    EXPECT_EQ(Node("W0/first"), b);
    EXPECT_EQ(Node("W0/a-much-longer-name"), a);
    EXPECT_EQ(ra->x, 50);
    EXPECT_EQ(ra->y, 60);
    EXPECT_EQ(ra->x100, 0) << "the hundredths stay";
    EXPECT_EQ(rb->x, 0);
    EXPECT_EQ(rb->y, 0);
    EXPECT_EQ(a->priority, 8);
    EXPECT_EQ(rb->opacity, 99) << "mode 1 keeps the other properties";
    // Mode 2 exchanges the other properties as well: the 99 moves to `ra`, and `rb` receives the
    // 256 that `ra` had from its creation.
    ASSERT_EQ(Layer_Swap(a, b, 2), 0);
    EXPECT_EQ(ra->opacity, 99);
    EXPECT_EQ(rb->opacity, 256);
    // A group and a leaf keep their names.
    TreeNode* group = Tree_FindPath(g_layerRoot, "W0", 1);
    // Refusing to rename is no error: the call returns 0. If the group took the leaf's name, the
    // paths of its children, which begin with W0, would no longer lead to them.
    ASSERT_EQ(Layer_Swap(group, a, 1), 0);
    EXPECT_STREQ(group->name, "W0");
}

} // namespace

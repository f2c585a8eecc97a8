// The compositor's own rules: which windows are drawn, the cover test and what it may
// skip, masks and their errors, values clamped where they are used, far positions, the
// dirty and update rectangles, the clipped blit, the rule ramp, and results that do not
// depend on the number of workers.
#include "include/pixel_settings.h"
#include "layers/blit.h"
#include "layers/pool.h"
#include "tests/layers/layer_fixture.h"
#include "tests/layers/reference_composer.h"

#include <limits>

namespace {

using namespace layertest;

class CompositorTest : public LayerTest {
protected:
    void Leaf(const std::string& name, int32_t w, int32_t h, int64_t x, int64_t y, int64_t order,
              uint32_t seed, bool alpha)
    {
        MakeLeaf(name, w, h, x, y, order);
        Paint(Rec(("W0/" + name).c_str()), seed, alpha);
    }
    void Cmd(const std::vector<Arg>& args) { ASSERT_EQ(Run(CMD_LAYER, args), 0); }
    // W0 as composed from nothing by the reference, in the installed kernel set.
    std::vector<uint8_t> Reference()
    {
        refcomp::Composer ref(g_pxSet == PX_SET_SSE ? refcomp::SSE : refcomp::PLAIN, g_layerRoot,
                              g_layerPath);
        return ref.ComposeWhole(w0_).px;
    }
    bool W0Equals(const std::vector<uint8_t>& px) const
    {
        return std::memcmp(W0()->pixels, px.data(), px.size()) == 0;
    }
};

TEST_F(CompositorTest, WindowsNotShownOrWithAHiddenRootAreNotComposed)
{
    Leaf("bg", W, H, 0, 0, 1, 1, false);
    g_stopFlag = 1;
    windows_[0].show = 0;
    EXPECT_EQ(Comp_DrawWindow(&windows_[0]), 1); // the stop byte
    EXPECT_EQ(windows_[0].drawn, 0);
    windows_[0].show = 1;
    W0()->visible = 0;
    EXPECT_EQ(Comp_DrawWindow(&windows_[0]), 1);
    EXPECT_EQ(windows_[0].drawn, 0);
    EXPECT_EQ(PixelOf(W0(), 0, 0), 0u);
    g_stopFlag = 0;
    W0()->visible = 1;
    EXPECT_EQ(Comp_DrawWindow(&windows_[1]), 0); // no layer set
    EXPECT_EQ(Comp_DrawWindow(nullptr), 0);
    EXPECT_EQ(Comp_DrawWindow(&windows_[0]), 0);
    EXPECT_EQ(windows_[0].drawn, 1);
    EXPECT_EQ(PixelOf(W0(), 5, 5), PixelOf(Rec("W0/bg"), 5, 5));
}

TEST_F(CompositorTest, OpaqueCoveringChildStartsTheDrawing)
{
    Leaf("low", W, H, 0, 0, 1, 1, false);
    Leaf("mid", 10, 10, 3, 3, 2, 2, true);
    Leaf("top", W, H, 0, 0, 3, 3, false);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Rec("W0/low")->composed, 0);
    EXPECT_EQ(Rec("W0/mid")->composed, 0);
    EXPECT_EQ(Rec("W0/top")->composed, 1);
    EXPECT_TRUE(W0Equals(Reference()));

    // At 255 it covers nothing: everything from the first child is drawn over a clear.
    Cmd({S(0, "top"), N(3, 255)});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Rec("W0/low")->composed, 1);
    EXPECT_EQ(Rec("W0/mid")->composed, 1);
    EXPECT_TRUE(W0Equals(Reference()));
}

TEST_F(CompositorTest, OnlyACpuLayerWithAPictureCovers)
{
    Leaf("bg", W, H, 0, 0, 1, 1, false);
    Leaf("top", W, H, 0, 0, 2, 2, false);
    ASSERT_EQ(Frame(), 0);
    // A textured layer is the GPU scene's: the CPU picture shows what lies below it.
    Rec("W0/top")->gpuKind = LAYER_KIND_TEXTURED;
    Layer_MarkDirty(Node("W0/top"));
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 7, 7), PixelOf(Rec("W0/bg"), 7, 7));
    EXPECT_TRUE(W0Equals(Reference()));
    // So does a layer without a picture.
    LayerRecord* top = Rec("W0/top");
    top->gpuKind = LAYER_KIND_CPU;
    Px_Free(top->pixels);
    top->pixels = nullptr;
    Layer_MarkDirty(Node("W0/top"));
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 9, 4), PixelOf(Rec("W0/bg"), 9, 4));
    EXPECT_EQ(top->composed, 1);
}

TEST_F(CompositorTest, CoveredGroupFollowsItsChangesAndShowsThemWhenUncovered)
{
    Cmd({S(0, "g/"), N(6, 1), N(7, 20), N(8, 10)});
    Leaf("g/fill", 20, 10, 0, 0, 1, 4, false);
    Leaf("cover", W, H, 0, 0, 2, 5, false);
    ASSERT_EQ(Frame(), 0);
    Cmd({S(0, "g/fill"), N(4, 5)}); // moves inside the covered group
    ASSERT_EQ(Frame(), 0);
    const LayerRecord* g = Rec("W0/g", true);
    EXPECT_EQ(PixelOf(g, 0, 0), 0u); // where the fill was
    EXPECT_EQ(PixelOf(g, 5, 0), PixelOf(Rec("W0/g/fill"), 0, 0));
    Cmd({S(0, "cover"), N(2, 0)});
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(W0Equals(Reference()));
}

TEST_F(CompositorTest, MaskThresholdsAndMissingMasks)
{
    Leaf("bg", W, H, 0, 0, 1, 1, false);
    Leaf("m", 16, 12, 0, 0, 2, 2, false);
    Cmd({S(0, "m"), N(2, 0)});
    Leaf("a", 16, 12, 4, 4, 3, 3, false);
    Cmd({S(0, "a"), S(38, "m"), N(37, 0)});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Rec("W0/a")->composed, 0); // threshold 0: not drawn
    EXPECT_EQ(PixelOf(W0(), 4, 4), PixelOf(Rec("W0/bg"), 4, 4));

    Cmd({S(0, "a"), N(37, 256)}); // 256: drawn as if unmasked
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 4, 4), PixelOf(Rec("W0/a"), 0, 0));
    EXPECT_TRUE(W0Equals(Reference()));

    Cmd({S(0, "a"), N(37, 100), S(38, "nobody")}); // a mask path naming no layer: unmasked
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 5, 6), PixelOf(Rec("W0/a"), 1, 2));
    EXPECT_TRUE(capture_.reports().empty());

    // A mask layer without a picture masks nothing either.
    Cmd({S(0, "a"), S(38, "m")});
    Px_Free(Rec("W0/m")->pixels);
    Rec("W0/m")->pixels = nullptr;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 5, 6), PixelOf(Rec("W0/a"), 1, 2));
}

TEST_F(CompositorTest, MaskErrorsStopTheLayerSet)
{
    Leaf("m", 15, 12, 0, 0, 1, 2, false);
    Leaf("a", 16, 12, 4, 4, 2, 3, false);
    Cmd({S(0, "a"), S(38, "m"), N(37, 100)});
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(LastReport().code, 100310);
    EXPECT_EQ(LastReport().text, "E100310 [a](16 x 12)とマスク[m](15 x 12)の大きさが違います。");
    EXPECT_EQ(LastReport().fatal, 1);
    g_stopFlag = 0;
    std::strcpy(Rec("W0/a")->maskPath, "a b/c");
    Layer_MarkDirty(Node("W0/a"));
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(LastReport().code, 100242);
}

TEST_F(CompositorTest, HardEdgedMaskSwitchesPixelsAtTheThreshold)
{
    for (PxSet set : {PX_SET_PLAIN, PX_SET_SSE}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(Px_UseKernels(set, Px_BestImpl()), 0);
        Leaf("bg", W, H, 0, 0, 1, 1, false);
        Leaf("m", 16, 1, 0, 0, 2, 2, false);
        Leaf("a", 16, 1, 0, 0, 3, 3, false);
        LayerRecord* m = Rec("W0/m");
        for (int x = 0; x < 16; ++x) m->pixels[4 * x] = static_cast<uint8_t>(184 + x); // blue 184..199
        Cmd({S(0, "m"), N(2, 0)});
        Cmd({S(0, "a"), S(38, "m"), N(37, 64), N(40, 256)});
        ASSERT_EQ(Frame(), 0);
        for (int x = 0; x < 16; ++x) {
            const uint32_t below = PixelOf(Rec("W0/bg"), x, 0), layer = PixelOf(Rec("W0/a"), x, 0);
            const uint32_t expected = 184 + x >= 192 ? (layer & 0xFFFFFF) | (below & 0xFF000000) : below;
            EXPECT_EQ(PixelOf(W0(), x, 0), expected) << x;
        }
        Run(CMD_LAYER_DELETE, {S(0, "bg")});
        Run(CMD_LAYER_DELETE, {S(0, "m")});
        Run(CMD_LAYER_DELETE, {S(0, "a")});
    }
}

TEST_F(CompositorTest, OpacityAndModeOutsideTheirRangesAreClampedWhereUsed)
{
    Leaf("bg", W, H, 0, 0, 1, 1, false);
    Leaf("a", 10, 10, 0, 0, 2, 2, false);
    Rec("W0/a")->opacity = 900;
    Rec("W0/a")->blendMode = 77;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 3, 3), PixelOf(Rec("W0/a"), 3, 3)); // a plain copy
    Rec("W0/a")->opacity = -40;
    Layer_MarkDirty(Node("W0/a"));
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 3, 3), PixelOf(Rec("W0/bg"), 3, 3)); // not drawn
}

TEST_F(CompositorTest, FarPositionsNeitherWrapNorOverflow)
{
    Leaf("bg", W, H, 0, 0, 1, 1, false);
    Leaf("a", 10, 10, 0, 0, 2, 2, false);
    ASSERT_EQ(Frame(), 0);
    for (int64_t x : {(int64_t{1} << 32) + 5, (int64_t{1} << 31) + 5, std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()}) {
        SCOPED_TRACE(x);
        Cmd({S(0, "a"), N(4, x)});
        ASSERT_EQ(Frame(), 0);
        EXPECT_EQ(PixelOf(W0(), 5, 5), PixelOf(Rec("W0/bg"), 5, 5)); // not drawn at x mod 2^32
        Cmd({S(0, "a"), N(4, 0)});
        ASSERT_EQ(Frame(), 0);
        EXPECT_EQ(PixelOf(W0(), 5, 5), PixelOf(Rec("W0/a"), 5, 5));
    }
}

TEST_F(CompositorTest, DirtyRectangleIsClampedAndMergedIntoTheUpdateRectangle)
{
    ClearMarks(g_layerRoot->firstChild);
    LayerRecord* r = W0();
    r->fullRedraw = 0;
    r->dirty = 1;
    r->dirtyRectValid = 1;
    r->dirtyRect = {-10, 5, 1000, 7};
    ASSERT_EQ(Comp_DrawWindow(&windows_[0]), 0);
    EXPECT_EQ(r->dirtyRect.x1, 0);
    EXPECT_EQ(r->dirtyRect.x2, W - 1);
    EXPECT_EQ(r->updateRect.x1, 0);
    EXPECT_EQ(r->updateRect.y1, 5);
    EXPECT_EQ(r->updateRect.x2, W - 1);
    EXPECT_EQ(r->updateRect.y2, 7);
    r->dirtyRect = {3, 1, 4, 2};
    ASSERT_EQ(Comp_DrawWindow(&windows_[0]), 0);
    EXPECT_EQ(r->updateRect.y1, 1); // merged
    EXPECT_EQ(r->updateRect.y2, 7);
    r->fullRedraw = 1;
    ASSERT_EQ(Comp_DrawWindow(&windows_[0]), 0);
    EXPECT_EQ(r->fullRedraw, 0);
    EXPECT_EQ(r->updateRect.y1, 0);
    EXPECT_EQ(r->updateRect.y2, H - 1);
    EXPECT_EQ(r->dirty, 1); // the frame step empties the marks, not the compositor
}

TEST(Compositor, ClipBlitIsTheIntersection)
{
    LayerRecord target{}, child{};
    target.dirtyRect = {10, 20, 49, 59};
    struct Case {
        int64_t x, y;
        int32_t w, h;
        BlitRect expected;
    };
    const Case cases[] = {
        {15, 25, 10, 10, {0, 0, 15, 25, 10, 10}},   // inside
        {0, 0, 100, 100, {10, 20, 10, 20, 40, 40}}, // over every edge
        {5, 55, 10, 10, {5, 0, 10, 55, 5, 5}},      // left and below
        {45, 10, 20, 20, {0, 10, 45, 20, 5, 10}},   // right and above
        {60, 20, 5, 5, {0, 0, 0, 0, 0, 0}},         // outside
    };
    for (const Case& c : cases) {
        child.x = c.x, child.y = c.y, child.width = c.w, child.height = c.h;
        const BlitRect b = Comp_ClipBlit(&target, &child);
        EXPECT_EQ((std::vector<int32_t>{b.srcX, b.srcY, b.dstX, b.dstY, b.width, b.height}),
                  (std::vector<int32_t>{c.expected.srcX, c.expected.srcY, c.expected.dstX, c.expected.dstY,
                                        c.expected.width, c.expected.height}))
            << c.x << "," << c.y;
    }
}

TEST(Compositor, RuleRampHardAndSoft)
{
    Cg_BuildRuleRamp(64, 256);
    EXPECT_EQ(g_ruleRamp[191], 0);
    EXPECT_EQ(g_ruleRamp[192], 256);
    Cg_BuildRuleRamp(0, 256);
    EXPECT_EQ(g_ruleRamp[255], 0);
    Cg_BuildRuleRamp(256, 256);
    EXPECT_EQ(g_ruleRamp[0], 256);
    // Soft: d = p (v >> 1) + p + ((i v) >> 1) - 128 v; d + 1 below 256, else 256.
    Cg_BuildRuleRamp(100, 64);
    for (int i : {0, 10, 100, 200, 255}) {
        const int d = 100 * 32 + 100 + ((i * 64) >> 1) - 128 * 64;
        EXPECT_EQ(g_ruleRamp[i], d < 256 ? d + 1 : 256) << i;
    }
    EXPECT_LT(g_ruleRamp[0], 0); // negative weights stand
    Cg_BuildRuleRamp(128, 0);
    EXPECT_EQ(g_ruleRamp[0], 129); // no vagueness: one weight everywhere
    EXPECT_EQ(g_ruleRamp[255], 129);
    Cg_BuildRuleRamp(200, 32767); // any vagueness a script stores, without overflow
    EXPECT_EQ(g_ruleRamp[255], 256);
}

TEST_F(CompositorTest, SameFramesOnTheWorkerPool)
{
    // The scene is composed serially and then on two workers; every frame must agree.
    auto scene = [this] {
        Leaf("bg", W, H, 0, 0, 1, 1, false);
        Leaf("a", 33, 27, 3, 5, 2, 2, true);
        Leaf("m", 20, 20, 0, 0, 3, 3, false);
        Cmd({S(0, "m"), N(2, 0)});
        Leaf("b", 20, 20, 30, 20, 4, 4, true);
        Cmd({S(0, "b"), S(38, "m"), N(37, 90), N(40, 40), N(41, BLEND_SCREEN)});
    };
    scene();
    ASSERT_EQ(Frame(), 0);
    const std::vector<uint8_t> serial(W0()->pixels, W0()->pixels + W * H * 4);
    Run(CMD_LAYER_DELETE, {S(0, "bg")});
    Run(CMD_LAYER_DELETE, {S(0, "a")});
    Run(CMD_LAYER_DELETE, {S(0, "m")});
    Run(CMD_LAYER_DELETE, {S(0, "b")});
    ASSERT_EQ(Frame(), 0);

    const uint8_t savedCount = g_workerCount;
    g_workerCount = 2;
    ASSERT_EQ(App_StartWorkerPool(), 0);
    scene();
    ASSERT_EQ(Frame(), 0);
    App_StopWorkerPool();
    g_workerCount = savedCount;
    EXPECT_TRUE(W0Equals(serial));
}

TEST_F(CompositorTest, GpuSceneIsDrawnFirstWhenItChanged)
{
    g_gpuScene = 1;
    g_sceneDirty = 1;
    ClearMarks(g_layerRoot->firstChild);
    EXPECT_EQ(Comp_DrawWindow(&windows_[0]), 1); // the renderer is not here yet: reported
    EXPECT_EQ(LastReport().code, 900036);
    EXPECT_EQ(g_sceneDirty, 0);
    EXPECT_EQ(W0()->updateRect.x2, W - 1); // the whole picture was composed again
    g_stopFlag = 0;
}

} // namespace

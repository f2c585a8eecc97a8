// Scenes built by the layer commands, composed frame after frame and compared pixel for
// pixel with the independent reference composer (tests/layers/reference_composer.h): groups,
// opacity, every blend family, masks, a shared record, moved, hidden and deleted layers.
// Each frame recomposes only dirty rectangles; the reference recomposes the same ones, and
// every pixel outside them must stay as it was. Both kernel sets.
#include "tests/layers/layer_fixture.h"
#include "tests/layers/reference_composer.h"

#include <algorithm>
#include <vector>

namespace {

using namespace layertest;

class CompositionTest : public LayerTest, public ::testing::WithParamInterface<PxSet> {
protected:
    CompositionTest() { Px_UseKernels(GetParam(), Px_BestImpl()); }

    refcomp::KernelSet Set() const { return GetParam() == PX_SET_SSE ? refcomp::SSE : refcomp::PLAIN; }

    static refcomp::Rect Clamped(const LayerRecord& r)
    {
        auto clamp = [](int64_t v, int64_t hi) { return std::clamp<int64_t>(v, 0, hi); };
        return {clamp(r.dirtyRect.x1, r.width - 1), clamp(r.dirtyRect.y1, r.height - 1),
                clamp(r.dirtyRect.x2, r.width - 1), clamp(r.dirtyRect.y2, r.height - 1)};
    }

    // The groups the engine will compose again this frame, children before their parents,
    // each with its rectangle.
    static void CollectRects(const TreeNode* group,
                             std::vector<std::pair<const TreeNode*, refcomp::Rect>>& out)
    {
        for (const TreeNode* k = group->firstChild; k; k = k->nextSibling)
            if (k->group) CollectRects(k, out);
        const LayerRecord* r = Layer_Record(group);
        if (r->dirtyRectValid) out.emplace_back(group, Clamped(*r));
    }

    static void ExpectSamePictures(const uint8_t* engine, const std::vector<uint8_t>& expected, int w, int h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 4 + c;
                    ASSERT_EQ(engine[i], expected[i]) << "pixel (" << x << ", " << y << ") byte " << c;
                }
    }

    // One frame, checked: the reference composes the rectangles the engine is about to
    // compose; afterwards the whole of W0 agrees, and nothing outside W0's rectangle moved.
    void CheckedFrame(refcomp::Composer& ref)
    {
        Layer_ApplyPending(g_layerRoot->firstChild);
        std::vector<std::pair<const TreeNode*, refcomp::Rect>> rects;
        const bool composed = W0()->dirty != 0;
        if (composed) CollectRects(w0_, rects);
        const std::vector<uint8_t> before(W0()->pixels, W0()->pixels + W * H * 4);
        const refcomp::Rect rect = Clamped(*W0());

        ASSERT_EQ(Comp_DrawWindow(&windows_[0]), 0);
        for (auto& [node, r] : rects) ref.Compose(node, r);
        ExpectSamePictures(W0()->pixels, ref.PictureOf(w0_).px, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (composed && x >= rect.x1 && x <= rect.x2 && y >= rect.y1 && y <= rect.y2) continue;
                ASSERT_EQ(PixelOf(W0(), x, y), PixelOf(before, x, y))
                    << "outside, at (" << x << ", " << y << ")";
            }
        ClearMarks(g_layerRoot->firstChild);
    }

    static uint32_t PixelOf(const LayerRecord* r, int x, int y) { return layertest::PixelOf(r, x, y); }
    static uint32_t PixelOf(const std::vector<uint8_t>& px, int x, int y)
    {
        uint32_t v;
        std::memcpy(&v, px.data() + (static_cast<size_t>(y) * W + x) * 4, 4);
        return v;
    }

    void Cmd(const std::vector<Arg>& args) { ASSERT_EQ(Run(CMD_LAYER, args), 0); }
    void Leaf(const std::string& name, int32_t w, int32_t h, int64_t x, int64_t y, int64_t order,
              uint32_t seed, bool alpha)
    {
        MakeLeaf(name, w, h, x, y, order);
        Paint(Rec(("W0/" + name).c_str()), seed, alpha);
    }

    // Every family: opaque and with alpha, at full and partial opacity, through a mask with
    // and without alpha, table modes and kernel modes; odd sizes and positions so rows have
    // heads and tails; a layer partly outside; a group with its own children, drawn at
    // partial opacity; a record shared by a node in another group.
    void BuildScene()
    {
        Leaf("bg", W, H, 0, 0, 1, 1, false);
        Leaf("a", 21, 15, 5, 3, 2, 2, true);
        Leaf("b", 23, 19, 30, 9, 3, 3, false);
        Cmd({S(0, "b"), N(3, 128)});
        Leaf("c", 17, 13, -4, 37, 4, 4, true);
        Cmd({S(0, "c"), N(3, 200)});
        Leaf("d", 21, 15, 41, 28, 5, 5, false);
        Cmd({S(0, "d"), N(41, BLEND_MULTIPLY)});
        Leaf("e", 15, 15, 11, 20, 6, 6, false);
        Cmd({S(0, "e"), N(41, BLEND_DIFFERENCE), N(3, 77)});
        Leaf("f", 19, 11, 33, 1, 7, 7, true);
        Cmd({S(0, "f"), N(41, BLEND_OVERLAY)});
        Leaf("g", 13, 9, 2, 30, 8, 8, true);
        Cmd({S(0, "g"), N(41, BLEND_ADD), N(3, 99)});
        Leaf("k", 11, 9, 50, 5, 9, 15, false);
        Cmd({S(0, "k"), N(41, BLEND_SCREEN), N(3, 180)});
        Leaf("m", 16, 12, 0, 0, 10, 9, false);
        Cmd({S(0, "m"), N(2, 0)}); // a mask need not be shown
        Leaf("h", 16, 12, 45, 33, 11, 10, false);
        Cmd({S(0, "h"), S(38, "m"), N(37, 100), N(40, 64)});
        Leaf("i", 16, 12, 25, 30, 12, 11, true);
        Cmd({S(0, "i"), S(38, "m"), N(37, 180), N(40, 256), N(3, 200), N(41, BLEND_SCREEN)});
        Leaf("j", 16, 12, 3, 10, 13, 12, false);
        Cmd({S(0, "j"), S(38, "m"), N(37, 60), N(40, 30), N(3, 150)});
        Leaf("n", 16, 12, 36, 20, 14, 16, true);
        Cmd({S(0, "n"), S(38, "m"), N(37, 140), N(40, 100)});
        Cmd({S(0, "grp/"), N(6, 15), N(7, 30), N(8, 22), N(4, 19), N(5, 21)});
        Leaf("grp/x", 40, 10, -5, 3, 1, 13, true);
        Leaf("grp/y", 11, 11, 12, 12, 2, 14, false);
        Cmd({S(0, "grp/y"), N(41, BLEND_VIVID_LIGHT)});
        Cmd({S(0, "grp/s2"), N(6, 3), S(34, "a")});
        Cmd({S(0, "grp/"), N(3, 190)});
    }
};

TEST_P(CompositionTest, ScriptBuiltSceneMatchesTheReferenceFrameAfterFrame)
{
    BuildScene();
    refcomp::Composer ref(Set(), g_layerRoot, g_layerPath);
    CheckedFrame(ref);
    EXPECT_EQ(W0()->hasAlpha, 1);
    EXPECT_EQ(Rec("W0/grp", true)->hasAlpha, 0);

    struct Step {
        const char* what;
        int code;
        std::vector<Arg> args;
    };
    const std::vector<Step> steps = {
        {"opacity through the node sharing a record", CMD_LAYER, {S(0, "grp/s2"), N(3, 100)}},
        {"a layer moved", CMD_LAYER, {S(0, "e"), N(4, 7, ARG_OP_ADD), N(5, 3, ARG_OP_SUB)}},
        {"a child moved inside its group", CMD_LAYER, {S(0, "grp/y"), N(4, 6, ARG_OP_SUB)}},
        {"a layer hidden", CMD_LAYER, {S(0, "f"), N(2, 0)}},
        {"a mask threshold", CMD_LAYER, {S(0, "h"), N(37, 200)}},
        {"a blend mode", CMD_LAYER, {S(0, "d"), N(41, BLEND_HARD_LIGHT)}},
        {"a layer put on top", CMD_LAYER, {S(0, "a"), N(6, 40)}},
        {"the group moved", CMD_LAYER, {S(0, "grp/"), N(4, 3, ARG_OP_ADD)}},
        {"a layer deleted", CMD_LAYER_DELETE, {S(0, "b")}},
        {"the group deleted", CMD_LAYER_DELETE, {S(0, "grp/")}},
        {"nothing changed", CMD_LAYER, {S(0, "a"), N(43, 5)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(Run(step.code, step.args), 0);
        CheckedFrame(ref);
    }
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_P(CompositionTest, MovedLayerRecomposesTheUnionOfItsPlacesAndLeavesNoTrail)
{
    Leaf("bg", W, H, 0, 0, 1, 21, false);
    Leaf("sprite", 9, 7, 10, 10, 2, 22, true);
    refcomp::Composer ref(Set(), g_layerRoot, g_layerPath);
    CheckedFrame(ref);

    Cmd({S(0, "sprite"), N(4, 4, ARG_OP_ADD), N(5, 2, ARG_OP_ADD)});
    Layer_ApplyPending(g_layerRoot->firstChild);
    const LayerRect d = W0()->dirtyRect;
    EXPECT_EQ(d.x1, 10);
    EXPECT_EQ(d.y1, 10);
    EXPECT_EQ(d.x2, 22);
    EXPECT_EQ(d.y2, 18);
    CheckedFrame(ref);
    EXPECT_EQ(W0()->updateRect.x1, LAYER_RECT_EMPTY.x1); // emptied after the frame, as the frame step does

    // No trail: the same scene composed from nothing agrees everywhere.
    refcomp::Composer fresh(Set(), g_layerRoot, g_layerPath);
    ExpectSamePictures(W0()->pixels, fresh.ComposeWhole(w0_).px, W, H);
}

TEST_P(CompositionTest, GroupMovedInsideAnOffsetGroupThatHadOtherMarksLeavesNoTrail)
{
    Leaf("bg", W, H, 0, 0, 1, 31, false);
    Cmd({S(0, "outer/"), N(6, 2), N(7, 40), N(8, 30), N(4, 12), N(5, 9)});
    Leaf("outer/base", 40, 30, 0, 0, 1, 32, false);
    Leaf("outer/spot", 3, 3, 30, 20, 2, 33, false);
    Cmd({S(0, "outer/inner/"), N(6, 3), N(7, 8), N(8, 6), N(4, 2), N(5, 2)});
    Leaf("outer/inner/fill", 8, 6, 0, 0, 1, 34, false);
    refcomp::Composer ref(Set(), g_layerRoot, g_layerPath);
    CheckedFrame(ref);

    // In one frame: a small change in the outer group, then the inner group moves away.
    Cmd({S(0, "outer/spot"), N(4, 1, ARG_OP_ADD)});
    Cmd({S(0, "outer/inner/"), N(4, 20), N(5, 15)});
    CheckedFrame(ref);
    refcomp::Composer fresh(Set(), g_layerRoot, g_layerPath);
    ExpectSamePictures(W0()->pixels, fresh.ComposeWhole(w0_).px, W, H);
}

TEST_P(CompositionTest, ChangeThroughASharedRecordShowsInEveryPlace)
{
    // Opaque layers at an opacity other than 128: rows cut anywhere compose alike, so the
    // frame must equal a composition from nothing.
    Leaf("bg", W, H, 0, 0, 1, 41, false);
    Leaf("a", 10, 8, 3, 4, 2, 42, false);
    Cmd({S(0, "grp/"), N(6, 3), N(7, 30), N(8, 20), N(4, 30), N(5, 20)});
    Leaf("grp/under", 30, 20, 0, 0, 1, 43, false);
    Cmd({S(0, "grp/copy"), N(6, 2), S(34, "a")});
    EXPECT_EQ(Rec("W0/grp/copy"), Rec("W0/a"));
    EXPECT_EQ(Rec("W0/a")->refCount, 2);
    refcomp::Composer ref(Set(), g_layerRoot, g_layerPath);
    CheckedFrame(ref);

    Cmd({S(0, "grp/copy"), N(3, 100)}); // W0's own child is applied first and clears the pending value
    CheckedFrame(ref);
    refcomp::Composer fresh(Set(), g_layerRoot, g_layerPath);
    ExpectSamePictures(W0()->pixels, fresh.ComposeWhole(w0_).px, W, H);
}

INSTANTIATE_TEST_SUITE_P(KernelSets, CompositionTest, ::testing::Values(PX_SET_PLAIN, PX_SET_SSE),
                         [](const ::testing::TestParamInfo<PxSet>& info) {
                             return std::string(info.param == PX_SET_SSE ? "Sse" : "Plain");
                         });

} // namespace

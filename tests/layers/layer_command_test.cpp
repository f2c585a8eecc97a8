// The layer command through the command table: addressing and creating layers, every error
// with its code and text, sizes, positions and their twins, deferred values, the clamps and
// the values stored as given, alpha from another layer, and which steps mark a change.
#include "foundation/pack.h"
#include "imagefiles/kcg.h"
#include "include/project_settings.h"
#include "tests/layers/layer_fixture.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

namespace {

using namespace layertest;

class LayerCommandTest : public LayerTest {
protected:
    int Layer(const std::vector<Arg>& args) { return Run(CMD_LAYER, args); }
};

TEST_F(LayerCommandTest, NumberSuffixNamesALeafAndGivesItsOrder)
{
    ASSERT_EQ(Layer({S(0, "bg"), N(1, 3), S(33, "")}), 0);
    TreeNode* node = Node("W0/bg.3");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->priority, 3);
    ASSERT_EQ(Layer({S(0, "bg"), N(1, 3), N(6, 2, ARG_OP_ADD)}), 0);
    EXPECT_EQ(node->priority, 5);
    // The order never falls below 1.
    ASSERT_EQ(Layer({S(0, "bg"), N(1, 3), N(6, 50, ARG_OP_SUB)}), 0);
    EXPECT_EQ(node->priority, 1);
    // A number always names a leaf, even after a "/".
    ASSERT_EQ(Layer({S(0, "g/"), N(6, 2), N(7, 4), N(8, 4)}), 0);
    ASSERT_EQ(Layer({S(0, "g/"), N(1, 1), S(33, "")}), 0);
    EXPECT_NE(Node("W0/g/.1"), nullptr);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerCommandTest, MissingLeafWithoutPictureIsLeftOrReportedBySwitchOne)
{
    g_engineSwitches[1] = 0;
    EXPECT_EQ(Layer({S(0, "ghost"), N(4, 5)}), 0);
    EXPECT_EQ(Node("W0/ghost"), nullptr);
    EXPECT_TRUE(capture_.reports().empty());
    g_engineSwitches[1] = 1;
    EXPECT_EQ(Layer({S(0, "ghost"), N(4, 5)}), -1);
    EXPECT_EQ(LastReport().code, 101230);
    EXPECT_EQ(LastReport().text, "E101230 [Layer] レイヤ[W0/ghost]がありません。");
    EXPECT_EQ(LastReport().fatal, 1);
    // A group path without both sizes and an order creates nothing, and says nothing.
    EXPECT_EQ(Layer({S(0, "g/"), N(7, 8), N(6, 1)}), 0);
    EXPECT_EQ(Node("W0/g", true), nullptr);
}

TEST_F(LayerCommandTest, EveryErrorWithItsCodeAndText)
{
    ASSERT_EQ(Layer({S(0, "grp/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    MakeLeaf("leaf", 4, 4, 0, 0, 3);
    struct Case {
        const char* what;
        std::vector<Arg> args;
        int code;
        const char* text;
        const char* absent; // a node that must not have been left behind
        size_t reports = 1;
    };
    const Case cases[] = {
        {"new leaf without order",
         {S(0, "a"), S(33, "")},
         100240,
         "E100240 [Layer] 新しいレイヤの順番がありません。",
         "W0/a"},
        {"share path naming nothing",
         {S(0, "a"), N(6, 1), S(34, "nobody")},
         101250,
         "E101250 [Layer] レイヤ[W0/nobody]がありません。",
         "W0/a"},
        {"picture for a new group",
         {S(0, "g/"), N(6, 1), S(33, "")},
         101280,
         "E101280 [Layer] グループに画像は置けません。",
         nullptr},
        {"share path for a new group",
         {S(0, "g/"), N(6, 1), S(34, "leaf")},
         101280,
         "E101280 [Layer] グループに画像は置けません。",
         nullptr},
        {"picture for a group",
         {S(0, "grp/"), S(33, "")},
         101280,
         "E101280 [Layer] グループに画像は置けません。",
         nullptr},
        {"leaf size without picture",
         {S(0, "leaf"), N(7, 4), N(8, 4)},
         100244,
         "E100244 [Layer] 画像なしでは大きさを変えられません。",
         nullptr},
        {"one side of a leaf",
         {S(0, "leaf"), S(33, ""), N(7, 4)},
         100243,
         "E100243 [Layer] 幅と高さの片方だけです。",
         nullptr},
        {"space in the path", {S(0, "a b/c")}, 100242, "E100242 パス[W0/a b/c]が不正です。", nullptr},
        // Named by the lookup and again by the creation.
        {"missing group on the way",
         {S(0, "none/a"), N(6, 1), S(33, "")},
         100230,
         "E100230 グループ[none]がありません。",
         nullptr,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = capture_.reports().size();
        EXPECT_EQ(Layer(c.args), -1);
        ASSERT_EQ(capture_.reports().size(), before + c.reports);
        EXPECT_EQ(LastReport().code, c.code);
        EXPECT_EQ(LastReport().text, c.text);
        EXPECT_EQ(LastReport().fatal, 1);
        EXPECT_EQ(g_stopFlag.load(), 1);
        if (c.absent) {
            EXPECT_EQ(Node(c.absent), nullptr);
        }
        g_stopFlag = 0;
    }
    EXPECT_EQ(w0_->childCount, 2);
}

TEST_F(LayerCommandTest, GroupIsCreatedClearedAndOrdered)
{
    ASSERT_EQ(Layer({S(0, "g/"), N(6, 10), N(7, 640), N(8, 480)}), 0);
    TreeNode* g = Node("W0/g", true);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->priority, 10);
    const LayerRecord* r = Layer_Record(g);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(PixelOf(r, x, y), 0u);
    EXPECT_EQ(r->dirty, 1);
    EXPECT_EQ(W0()->dirty, 1);
}

TEST_F(LayerCommandTest, GroupResizeComposesAtOnceAndARefusedSizeKeepsThePicture)
{
    ASSERT_EQ(Layer({S(0, "g/"), N(6, 2), N(7, 8), N(8, 6)}), 0);
    MakeLeaf("g/fill", 8, 6, 0, 0, 1);
    Paint(Rec("W0/g/fill"), 5, false);
    const uint32_t corner = PixelOf(Rec("W0/g/fill"), 0, 0);
    LayerRecord* g = Rec("W0/g", true);

    ASSERT_EQ(Layer({S(0, "g/"), N(7, 12)}), 0);
    EXPECT_EQ(g->width, 12);
    EXPECT_EQ(g->height, 6);
    EXPECT_EQ(PixelOf(g, 0, 0), corner); // composed by the command, before any frame
    EXPECT_EQ(PixelOf(g, 11, 5), 0u);
    EXPECT_EQ(g->updateRect.x2, 11); // the composition took the full redraw
    EXPECT_EQ(g->fullRedraw, 0);

    const uint8_t* pixels = g->pixels;
    for (int64_t bad : {9000, 8193}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Layer({S(0, "g/"), N(8, bad)}), -1);
        EXPECT_EQ(LastReport().code, 100010);
        EXPECT_EQ(g->width, 12);
        EXPECT_EQ(g->height, 6);
        EXPECT_EQ(g->pixels, pixels);
        g_stopFlag = 0;
    }
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"ＣＧサイズが大きすぎます。X=12, Y=9000"));
}

// A group's side of 0 or less is the size the script set, not a picture too large: the group
// holds no picture, draws nothing, and the game goes on; positive sides bring the picture
// back, composed from the children.
TEST_F(LayerCommandTest, AGroupOfSizeZeroOrLessDrawsNothingAndTheGameGoesOn)
{
    ASSERT_EQ(Layer({S(0, "g/"), N(6, 2), N(7, 8), N(8, 6), N(4, 3), N(5, 2)}), 0);
    MakeLeaf("g/fill", 8, 6, 0, 0, 1);
    Paint(Rec("W0/g/fill"), 9, false);
    const uint32_t corner = PixelOf(Rec("W0/g/fill"), 0, 0);
    ASSERT_EQ(Frame(), 0);
    ASSERT_EQ(PixelOf(W0(), 3, 2), corner);

    struct Case {
        const char* what;
        std::vector<Arg> args;
        const char* group;
        int32_t width, height;
        bool drawn; // the group's picture shows in W0 after the next frame
    };
    const Case cases[] = {
        {"a new group 0 wide", {S(0, "z/"), N(6, 3), N(7, 0), N(8, 480)}, "W0/z", 0, 480, true},
        {"a new group of negative sides", {S(0, "n/"), N(6, 4), N(7, -5), N(8, -1)}, "W0/n", -5, -1, true},
        {"a width of 0", {S(0, "g/"), N(7, 0)}, "W0/g", 0, 6, false},
        {"then a height below 0", {S(0, "g/"), N(8, -1)}, "W0/g", 0, -1, false},
        {"a width again, the height still below 0", {S(0, "g/"), N(7, 8)}, "W0/g", 8, -1, false},
        {"both sides positive again", {S(0, "g/"), N(8, 6)}, "W0/g", 8, 6, true},
        {"both at once", {S(0, "g/"), N(7, 0), N(8, 0)}, "W0/g", 0, 0, false},
        {"and back", {S(0, "g/"), N(7, 8), N(8, 6)}, "W0/g", 8, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Layer(c.args), 0);
        const LayerRecord* r = Rec(c.group, true);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->pixels != nullptr, c.width > 0 && c.height > 0);
        EXPECT_EQ(Frame(), 0);
        // Where g stands, W0 shows its child's picture or, with g empty, nothing (cleared).
        EXPECT_EQ(PixelOf(W0(), 3, 2), c.drawn ? corner : 0u);
        EXPECT_EQ(PixelOf(W0(), 10, 7), c.drawn ? PixelOf(Rec("W0/g/fill"), 7, 5) : 0u);
    }
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_TRUE(capture_.boxes().empty());
    EXPECT_EQ(g_stopFlag.load(), 0);
}

// An empty share path names no layer to share: the new leaf is not made, quietly.
TEST_F(LayerCommandTest, AnEmptySharePathMakesNoLayerAndReportsNothing)
{
    MakeLeaf("src", 2, 2, 0, 0, 1);
    EXPECT_EQ(Layer({S(0, "a"), N(6, 1), S(34, "")}), -1);
    EXPECT_EQ(Node("W0/a"), nullptr);
    EXPECT_EQ(w0_->childCount, 1);
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_EQ(g_stopFlag.load(), 0);
    // A named one still shares.
    EXPECT_EQ(Layer({S(0, "a"), N(6, 1), S(34, "src")}), 0);
    EXPECT_EQ(Rec("W0/a"), Rec("W0/src"));
}

TEST_F(LayerCommandTest, LeafIsCutToSizeFromItsPictureOverOpaqueBlack)
{
    ASSERT_EQ(Layer({S(0, "a"), N(6, 1), S(33, ""), N(7, 100), N(8, 50)}), 0);
    const LayerRecord* r = Rec("W0/a");
    EXPECT_EQ(r->width, 100);
    EXPECT_EQ(r->height, 50);
    EXPECT_EQ(PixelOf(r, 0, 0), 0x00808080u); // the 1 x 1 placeholder, kept top-left
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            if (x || y) {
                ASSERT_EQ(PixelOf(r, x, y), 0xFF000000u) << x << "," << y;
            }
    EXPECT_EQ(r->hasAlpha, 0);
}

TEST_F(LayerCommandTest, OpacityAndVisibilityWaitForTheNextFrame)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    ASSERT_EQ(Layer({S(0, "a"), N(3, 200)}), 0);
    Layer_ApplyPending(g_layerRoot->firstChild);
    EXPECT_EQ(r->opacity, 200);
    ASSERT_EQ(Layer({S(0, "a"), N(3, 300, ARG_OP_ADD), N(2, 0)}), 0);
    EXPECT_EQ(r->pendingOpacity, 256);
    EXPECT_EQ(r->opacity, 200);
    EXPECT_EQ(r->visible, 1);
    Layer_ApplyPending(g_layerRoot->firstChild);
    EXPECT_EQ(r->opacity, 256);
    EXPECT_EQ(r->visible, 0);
    ASSERT_EQ(Layer({S(0, "a"), N(3, 500, ARG_OP_SUB)}), 0);
    EXPECT_EQ(r->pendingOpacity, 0);
}

// "=" stores unclamped, and the three 16-bit values keep the low 16 bits of what is stored,
// as every narrower field does; drawing clamps what they hold.
TEST_F(LayerCommandTest, SixteenBitValuesKeepTheLow16BitsOfWhatEqualsStores)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    const struct {
        int64_t value;
        int16_t stored;
    } cases[] = {
        {300, 300}, {70000, 4464}, {-70000, -4464}, {65536, 0}, {32768, -32768}, {-1, -1}, {0x123456789, 0x6789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(Layer({S(0, "a"), N(3, c.value), N(31, c.value), N(37, c.value)}), 0);
        EXPECT_EQ(r->pendingOpacity, c.stored);
        EXPECT_EQ(r->crossFade, c.stored);
        EXPECT_EQ(r->maskThreshold, c.stored);
    }
    // The operators still clamp to 0..256 first.
    ASSERT_EQ(Layer({S(0, "a"), N(3, 70000, ARG_OP_ADD), N(31, 70000, ARG_OP_ADD), N(37, 70000, ARG_OP_ADD)}), 0);
    EXPECT_EQ(r->pendingOpacity, 256);
    EXPECT_EQ(r->crossFade, 256);
    EXPECT_EQ(r->maskThreshold, 256);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerCommandTest, PositionsKeepTheirTwinInHundredths)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    const LayerRecord* r = Rec("W0/a");
    struct Case {
        Arg arg;
        int64_t x, x100, y, y100;
    };
    const Case cases[] = {
        {N(4, 15), 15, 1500, 0, 0},
        {N(15, 1599), 15, 1599, 0, 0}, // truncated
        {N(16, -250), 15, 1599, -2, -250},
        {N(5, 3, ARG_OP_ADD), 15, 1599, 1, 100},
        {N(15, 2, ARG_OP_MUL), 31, 3198, 1, 100},
        {N(4, 0, ARG_OP_DIV), 31, 3198, 1, 100},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Layer({S(0, "a"), c.arg}), 0);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->x100, c.x100);
        EXPECT_EQ(r->y, c.y);
        EXPECT_EQ(r->y100, c.y100);
    }
    // Both of a pair given: pixels first, then hundredths.
    ASSERT_EQ(Layer({S(0, "a"), N(15, 777), N(4, 9)}), 0);
    EXPECT_EQ(r->x, 7);
    EXPECT_EQ(r->x100, 777);
}

TEST_F(LayerCommandTest, PropertiesWithTheirOperatorsClampsAndStoredForms)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    const LayerRecord* r = Rec("W0/a");
    ASSERT_EQ(Layer({S(0, "a"),
                     N(28, 0x1000000),
                     N(40, 300),
                     N(41, 17),
                     N(29, 0x1FF),
                     N(37, 999),
                     N(27, 500, ARG_OP_ADD),
                     N(31, 7, ARG_OP_SUB),
                     N(32, 5),
                     N(17, 2, ARG_OP_MUL),
                     N(18, 4, ARG_OP_DIV),
                     N(19, 4500),
                     N(20, 33),
                     N(21, 10, ARG_OP_SUB),
                     N(22, 11),
                     N(23, 12),
                     N(24, 13),
                     N(25, 14),
                     N(26, 15),
                     N(43, 16),
                     N(44, 17),
                     S(30, "partner"),
                     N(11, 3)}),
              0)
        << (capture_.reports().empty() ? "" : LastReport().text);
    EXPECT_EQ(r->colour, 0x1000000); // the bound is one above white, and "=" is unclamped anyway
    EXPECT_EQ(r->maskVagueness, 300);
    EXPECT_EQ(r->blendMode, 17);
    EXPECT_EQ(r->userByte, 0xFF);
    EXPECT_EQ(r->maskThreshold, 999);
    EXPECT_EQ(r->saturation, 256);
    EXPECT_EQ(r->crossFade, 0);
    EXPECT_EQ(r->keepBuffer, 5);
    EXPECT_EQ(r->scaleX, 20000);
    EXPECT_EQ(r->scaleY, 2500);
    EXPECT_EQ(r->rotation1, 4500.0f);
    EXPECT_EQ(r->rotation2, 33.0f);
    EXPECT_EQ(r->rotation3, -10.0f);
    EXPECT_EQ(r->originX, 11);
    EXPECT_EQ(r->originY, 12);
    EXPECT_EQ(r->motionOffsetX, 13);
    EXPECT_EQ(r->motionOffsetY, 14);
    EXPECT_EQ(r->userValue3, 15);
    EXPECT_EQ(r->userValue1, 16);
    EXPECT_EQ(r->userValue2, 17);
    EXPECT_STREQ(r->partnerPath, "partner");
    EXPECT_EQ(r->gpuKind, LAYER_KIND_CPU); // no upload without the GPU scene
    // A rotation's operator works on the angle truncated.
    Rec("W0/a")->rotation1 = 10.75f;
    ASSERT_EQ(Layer({S(0, "a"), N(19, 1, ARG_OP_ADD)}), 0);
    EXPECT_EQ(r->rotation1, 11.0f);
    // The mask path with its number.
    ASSERT_EQ(Layer({S(0, "a"), S(38, "m"), N(39, 2)}), 0);
    EXPECT_STREQ(r->maskPath, "m.2");
    EXPECT_TRUE(capture_.reports().empty());
    // The writer's command list keeps the blend mode within the 19 modes.
    EXPECT_EQ(Layer({S(0, "a"), N(41, 19)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [Layer]の[blend]の値 19 が範囲 0～18 の外です。");
    EXPECT_EQ(r->blendMode, 17);
}

TEST_F(LayerCommandTest, OnlyChangesMarkTheLayerAndTheScene)
{
    MakeLeaf("a", 2, 2, 5, 5, 1);
    struct Case {
        const char* what;
        std::vector<Arg> args;
        bool marks;
    };
    const Case cases[] = {
        {"script values", {S(0, "a"), N(43, 1), N(44, 2)}, false},
        {"deferred opacity", {S(0, "a"), N(3, 10)}, false},
        {"the same position", {S(0, "a"), N(4, 5)}, false},
        {"the same blend mode", {S(0, "a"), N(41, 0)}, false},
        {"a scale", {S(0, "a"), N(17, 5)}, true},
        {"the third script value", {S(0, "a"), N(26, 1)}, true},
        {"a position", {S(0, "a"), N(4, 6)}, true},
        {"the order", {S(0, "a"), N(6, 1)}, true},
        {"the partner path", {S(0, "a"), S(30, "")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMarks(g_layerRoot->firstChild);
        g_sceneDirty = 0;
        ASSERT_EQ(Layer(c.args), 0);
        EXPECT_EQ(g_sceneDirty, c.marks ? 1 : 0);
        EXPECT_EQ(W0()->dirty, c.marks ? 1 : 0);
    }
}

TEST_F(LayerCommandTest, AlphaTakenFromTheBlueBytesOfALayerOfTheSameSize)
{
    MakeLeaf("a", 4, 3, 0, 0, 1);
    MakeLeaf("src", 4, 3, 0, 0, 2);
    Paint(Rec("W0/a"), 1, false);
    Paint(Rec("W0/src"), 2, false);
    const LayerRecord* a = Rec("W0/a");
    const LayerRecord* src = Rec("W0/src");
    ASSERT_EQ(Layer({S(0, "a"), S(35, "src")}), 0);
    EXPECT_EQ(a->hasAlpha, 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a->pixels[4 * i + 3], src->pixels[4 * i]);

    // A source without a picture is as good as none.
    MakeLeaf("empty", 4, 3, 0, 0, 3);
    LayerRecord* empty = Rec("W0/empty");
    Px_Free(empty->pixels);
    empty->pixels = nullptr;
    EXPECT_EQ(Layer({S(0, "a"), S(35, "empty")}), 0);
    EXPECT_EQ(Layer({S(0, "a"), S(35, "nobody")}), 0);

    MakeLeaf("small", 3, 3, 0, 0, 4);
    EXPECT_EQ(Layer({S(0, "a"), S(35, "small")}), -1);
    ASSERT_FALSE(capture_.boxes().empty());
    EXPECT_EQ(capture_.boxes().back().text, U8(u8"レイヤ画像とマスクレイヤ画像のサイズが異なります。"));
    EXPECT_EQ(g_stopFlag.load(), 1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerCommandTest, ReadBackLayerAndTheGpuSceneRequests)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    TreeNode* a = Node("W0/a");
    ASSERT_EQ(Layer({S(0, "a"), N(13, 1)}), 0);
    EXPECT_EQ(g_readbackLayer, a);
    ASSERT_EQ(Layer({S(0, "a"), N(13, 5)}), 0);
    EXPECT_EQ(g_readbackLayer, a);
    ASSERT_EQ(Layer({S(0, "a"), N(13, 0)}), 0);
    EXPECT_EQ(g_readbackLayer, nullptr);
    // Upload and scene draw act only while the GPU scene is on; an upload without a device
    // fails the command.
    EXPECT_EQ(Layer({S(0, "a"), N(12, 1), {14, 1, E().Int(0)}}), 0);
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_EQ(Rec("W0/a")->gpuKind, LAYER_KIND_CPU);
    g_gpuScene = 1;
    EXPECT_EQ(Layer({S(0, "a"), N(12, 1)}), -1);
    EXPECT_EQ(Rec("W0/a")->gpuKind, LAYER_KIND_TEXTURED);
}

TEST_F(LayerCommandTest, DeleteRemovesALeafOrAWholeGroup)
{
    ASSERT_EQ(Layer({S(0, "g/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    MakeLeaf("g/a", 2, 2, 0, 0, 1);
    MakeLeaf("g", 2, 2, 0, 0, 3); // a leaf of the group's name
    ClearMarks(g_layerRoot->firstChild);
    EXPECT_EQ(Run(CMD_LAYER_DELETE, {S(0, "g")}), 0);
    EXPECT_EQ(Node("W0/g"), nullptr);
    EXPECT_NE(Node("W0/g", true), nullptr);
    EXPECT_EQ(W0()->dirty, 1);
    EXPECT_EQ(Run(CMD_LAYER_DELETE, {S(0, "g/")}), 0);
    EXPECT_EQ(Node("W0/g", true), nullptr);
    EXPECT_EQ(w0_->childCount, 0);
    EXPECT_EQ(Run(CMD_LAYER_DELETE, {S(0, "nothing")}), 0);
    EXPECT_EQ(Run(CMD_LAYER_DELETE, {S(0, "a b/c")}), -1);
    EXPECT_EQ(LastReport().code, 100242);
}

} // namespace

namespace {

using namespace layertest;

// A picture that fails to load stops the game as a failure the player is told of: a damaged
// kcg shows its own box, then the command reports the file it could not read (fatal, so the
// run ends with the status of a failed one). A loader that reported already is not
// reported twice.
TEST_F(LayerCommandTest, APictureThatFailsToLoadStopsTheGameWithAReportNamingIt)
{
    constexpr int32_t w = 6, h = 4;
    std::string bgra(w * h * 4, '\0');
    for (size_t k = 0; k < bgra.size(); ++k) bgra[k] = static_cast<char>(k * 7);
    const gamedata::KcgImage zlib = gamedata::BuildKcg(w, h, bgra);
    auto patched = [&](std::vector<std::pair<size_t, uint32_t>> fields) {
        gamedata::KcgImage image = zlib;
        for (auto [offset, value] : fields) gamedata::PatchKcgU32(&image, offset, value);
        return image.bytes;
    };
    auto flipped = [&](size_t at) {
        std::string bytes = zlib.bytes;
        bytes[at] ^= 0x5A;
        return bytes;
    };
    const std::string fileCheck = "File Check Error.";
    struct Case {
        const char* what;
        std::string kcg;
        std::string box; // shown first, or ""
        int code;        // the one fatal report
    };
    const Case cases[] = {
        {"a header cut short", zlib.bytes.substr(0, KCG_HEADER_BYTES - 1), fileCheck, 104010},
        {"a wrong magic and an unknown compression",
         patched({{KCG_OFFSET_MAGIC, 0}, {KCG_OFFSET_COMPRESSION, 7}}),
         fileCheck,
         104010},
        {"part 2 past the end of the file", patched({{KCG_OFFSET_PART2_PACKED, 100000}}), fileCheck, 104010},
        {"part 1 damaged", flipped(zlib.part1Offset + 10), "Uncompress Status Error 1.", 104010},
        {"part 2 damaged", flipped(zlib.part2Offset + 10), "Uncompress Status Error 2.", 104010},
        {"too wide: the decoder's own report", patched({{KCG_OFFSET_WIDTH, 9000}}), "", 100091},
    };
    // ".png" first, as a game's settings give it, and the error dialog out of the way of the
    // boxes counted; the order, the pack index and the dialog as they were afterwards.
    struct Packs {
        uint8_t saved[sizeof g_pictureExtOrder];
        uint8_t dialogShown = g_errDialogShown;
        Packs()
        {
            std::memcpy(saved, g_pictureExtOrder, sizeof saved);
            const uint8_t order[5] = {1, 2, 3, 4, 5};
            std::memcpy(g_pictureExtOrder, order, sizeof order);
            g_errDialogShown = 1;
        }
        ~Packs()
        {
            std::memcpy(g_pictureExtOrder, saved, sizeof saved);
            Pack_ResetIndex();
            g_errDialogShown = dialogShown;
        }
    } packs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        qvtest::CurrentFolder cd(dir.path());
        Pack_ResetIndex();
        ASSERT_TRUE(gamedata::WritePack((dir.path() / "data.kpf").string(),
                                        {{"cg\\pic.png", c.kcg, gamedata::PackStore::Stored, 8}}));
        ASSERT_EQ(Pack_Survey(), 0);
        const size_t reports = capture_.reports().size(), boxes = capture_.boxes().size();
        EXPECT_EQ(Layer({S(0, "pic"), N(6, 1), S(33, "cg/pic")}), -1);
        ASSERT_EQ(capture_.boxes().size(), boxes + (c.box.empty() ? 0 : 1));
        if (!c.box.empty()) {
            EXPECT_EQ(capture_.boxes().back().text, c.box);
        }
        ASSERT_EQ(capture_.reports().size(), reports + 1);
        EXPECT_EQ(LastReport().code, c.code);
        EXPECT_EQ(LastReport().fatal, 1);
        if (c.code == 104010) {
            EXPECT_EQ(LastReport().text, "[cg/pic]ファイルを\n読み込めませんでした。");
        }
        EXPECT_EQ(g_stopFlag.load(), 1);
        g_stopFlag = 0;
        if (TreeNode* left = Node("W0/pic")) Layer_FreeNode(left);
        Pack_ResetIndex();
    }

    // The same picture undamaged loads, and nothing is said.
    {
        qvtest::TempDir dir;
        qvtest::CurrentFolder cd(dir.path());
        ASSERT_TRUE(gamedata::WritePack((dir.path() / "data.kpf").string(),
                                        {{"cg\\pic.png", zlib.bytes, gamedata::PackStore::Stored, 8}}));
        ASSERT_EQ(Pack_Survey(), 0);
        const size_t reports = capture_.reports().size();
        EXPECT_EQ(Layer({S(0, "pic"), N(6, 1), S(33, "cg/pic")}), 0);
        EXPECT_EQ(capture_.reports().size(), reports);
        EXPECT_EQ(Rec("W0/pic")->width, w);
    }
}

} // namespace

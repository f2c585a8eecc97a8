// The layer image command through the command table: the selection order of its operation
// parameters, the value and second value evaluated by the handler, the rectangle's defaults
// and when it is held inside the picture, the extra layers it creates, the copy flag, a
// group composed before it is worked on, and every error with its code and text.
#include "include/engine_state.h"
#include "layers/effects.h"
#include "tests/layers/image_reference.h"
#include "tests/layers/layer_fixture.h"

namespace {

using namespace layertest;
using imgref::Pic;

class LayerImageTest : public LayerTest {
protected:
    int Image(const std::vector<Arg>& args) { return Run(CMD_LAYER_IMAGE, args); }
    // A leaf made by the layer command with a seeded picture.
    Pic Leaf(const std::string& name, int32_t w, int32_t h, uint32_t seed, bool alpha = true, int64_t x = 0,
             int64_t y = 0)
    {
        MakeLeaf(name, w, h, x, y, 2);
        const Pic p = imgref::Seeded(w, h, seed, alpha);
        LayerRecord* r = Rec(("W0/" + name).c_str());
        std::memcpy(r->pixels, p.px.data(), p.Bytes());
        r->hasAlpha = alpha;
        return p;
    }
    static Pic Get(const char* path) { return imgref::PictureOf(Rec(path)); }
    // The value as a raw expression in the real evaluator: the handler evaluates it itself.
    static Arg Real(uint8_t p, const std::string& expr) { return {p, 2, gamedata::AssembleExpr(expr)}; }
};

TEST_F(LayerImageTest, TheFirstPresentOperationRunsAndTheValueIsEvaluatedByTheHandler)
{
    const Pic a = Leaf("a", 20, 10, 1);
    // A resize goes before a blur.
    ASSERT_EQ(Image({S(0, "a"), N(25, 1), N(47, 3), N(16, 10), N(17, 5)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 10);
    EXPECT_EQ(Rec("W0/a")->height, 5);
    // The value through the argument's own evaluator: 2.5 * 100 in real arithmetic is 250.
    const Pic b = Leaf("b", 8, 6, 2);
    ASSERT_EQ(Image({S(0, "b"), Real(9, "2.5 * 100"), N(42, 1)}), 0);
    EXPECT_TRUE(Get("W0/b") == imgref::Brightness(b, imgref::Whole(b), 250));
    // A value given as a variable is read when the command runs.
    MakeInt(1000, {}, 300);
    EXPECT_EQ(Image({S(0, "b"), {9, 1, E().Var(1000)}, N(47, 1)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[value]の値 300 が範囲 0～256 の外です。");
    (void)a;
}

TEST_F(LayerImageTest, ValueBoundsUseTheLowThirtyTwoBits)
{
    Leaf("a", 8, 6, 1);
    EXPECT_EQ(Image({S(0, "a"), N(9, -1), N(47, 1)}), -1);
    EXPECT_EQ(LastReport().code, 101000);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[value]の値 -1 が範囲 0～256 の外です。");
    EXPECT_EQ(LastReport().fatal, 1);
    // 2^32 + 5 reads as 5.
    EXPECT_EQ(Image({S(0, "a"), N(9, (int64_t{1} << 32) + 5), N(47, 1)}), 0);
    EXPECT_EQ(Image({S(0, "a"), N(9, 2), N(44, 1)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[value]の値 2 が範囲 0～1 の外です。");
    EXPECT_EQ(Image({S(0, "a"), N(9, 16), N(40, 1)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[value]の値 16 が範囲 0～15 の外です。");
    EXPECT_EQ(Image({S(0, "a"), N(9, 0x1000000), N(32, 1)}), -1);
    // Waves take any value.
    EXPECT_EQ(Image({S(0, "a"), N(9, -100000), N(54, 1)}), 0);
    g_stopFlag = 0;
}

TEST_F(LayerImageTest, ResizeTargetsAreChecked)
{
    Leaf("a", 8, 6, 1);
    EXPECT_EQ(Image({S(0, "a"), N(24, 1), N(16, 0), N(17, 4)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[width]の値 0 が範囲 1～8192 の外です。");
    // Without p16 at all its value reads 0; the height is checked after the width.
    EXPECT_EQ(Image({S(0, "a"), N(24, 1), N(17, 4)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[width]の値 0 が範囲 1～8192 の外です。");
    EXPECT_EQ(Image({S(0, "a"), N(24, 1), N(16, 3), N(17, 9000)}), -1);
    EXPECT_EQ(LastReport().text, "E101000 [LayerImage]の[height]の値 9000 が範囲 1～8192 の外です。");
    // The hundredths decide: 99 hundredths is no pixel.
    EXPECT_EQ(Image({S(0, "a"), N(24, 1), N(16, 3), N(22, 99), N(17, 2)}), -1);
    g_stopFlag = 0;
    ASSERT_EQ(Image({S(0, "a"), N(24, 1), N(22, 350), N(23, 201)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 3);
    EXPECT_EQ(Rec("W0/a")->height, 2);
    // Kinds other than the five samplers leave the picture alone.
    ASSERT_EQ(Image({S(0, "a"), N(26, 2), N(16, 5), N(17, 5)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 3);
}

TEST_F(LayerImageTest, TheRectangleIsHeldInsideThePictureUnlessABlitIsGiven)
{
    const Pic a = Leaf("a", 20, 10, 1);
    ASSERT_EQ(Image({S(0, "a"), S(1, "out"), N(12, -5), N(15, 99), N(57, 1)}), 0);
    EXPECT_TRUE(Get("W0/out") == imgref::Negative(a, imgref::Whole(a)));
    // With a blit the position is taken as given: x -5.
    const Pic t = Leaf("t", 30, 30, 3);
    ASSERT_EQ(Image({S(0, "a"), S(1, "t"), N(12, -5), N(13, 4), N(34, 1)}), 0);
    Pic expected = t;
    imgref::BlitOver(a, 256, expected, 256, -5, 4, false);
    EXPECT_TRUE(Get("W0/t") == expected);
    // The hundredths follow the clamped pixels.
    ASSERT_EQ(Image({S(0, "a"), N(12, -5), N(14, 9), N(25, 1), N(16, 10), N(17, 10)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 10) << "a resize takes its rectangle as given";
    // An inverted rectangle has nothing inside: nothing is done.
    const Pic before = Get("W0/a");
    ASSERT_EQ(Image({S(0, "a"), N(12, 6), N(14, 2), N(24, 1), N(16, 4), N(17, 4)}), 0);
    EXPECT_TRUE(Get("W0/a") == before);
}

TEST_F(LayerImageTest, ExtraLayersAreCreatedAndMakeItACopy)
{
    const Pic a = Leaf("a", 12, 8, 1);
    ASSERT_EQ(Image({S(0, "a"), S(1, "copy"), S(2, "spare"), N(57, 1)}), 0);
    TreeNode* spare = Node("W0/spare");
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->priority, 1);
    EXPECT_EQ(Rec("W0/spare")->pixels, nullptr);
    EXPECT_TRUE(Get("W0/copy") == imgref::Negative(a, imgref::Whole(a)));
    EXPECT_TRUE(Get("W0/a") == a) << "the first is left as it was";
    // Numeric suffixes name the extra layers too.
    ASSERT_EQ(Image({S(0, "a"), S(1, "copy"), N(5, 2), N(64, 1)}), 0);
    EXPECT_NE(Node("W0/copy.2"), nullptr);
    EXPECT_TRUE(Get("W0/copy.2") == a);
    // A missing first layer is nothing to do, and nothing is created for it.
    EXPECT_EQ(Image({S(0, "ghost"), S(1, "never"), N(57, 1)}), 0);
    EXPECT_EQ(Node("W0/never"), nullptr);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerImageTest, AGroupIsComposedBeforeItIsCopied)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "grp/"), N(6, 5), N(7, 16), N(8, 12)}), 0);
    MakeLeaf("grp/k", 10, 6, 3, 2, 1);
    const Pic k = imgref::Seeded(10, 6, 4, false);
    std::memcpy(Rec("W0/grp/k")->pixels, k.px.data(), k.Bytes());
    ASSERT_EQ(Image({S(0, "grp/"), S(1, "shot"), N(64, 1)}), 0);
    const Pic shot = Get("W0/shot");
    EXPECT_FALSE(shot.alpha);
    EXPECT_EQ(shot.w, 16);
    EXPECT_EQ(std::memcmp(shot.At(3, 2), k.At(0, 0), 40), 0);
    EXPECT_EQ(shot.At(0, 0)[0], 0);
}

TEST_F(LayerImageTest, EveryErrorWithItsCodeAndText)
{
    Leaf("a", 8, 6, 1);
    struct Case {
        const char* what;
        std::vector<Arg> args;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"swap with a rectangle",
         {S(0, "a"), S(1, "b"), N(12, 1), N(66, 1)},
         101281,
         "E101281 [LayerImage]の[swap]には範囲を指定できません。"},
        {"rotation with a rectangle",
         {S(0, "a"), N(15, 1), N(29, 1)},
         101282,
         "E101282 [LayerImage]の[rotate]には範囲を指定できません。"},
        {"mosaic with a rectangle",
         {S(0, "a"), N(13, 1), N(46, 1)},
         101283,
         "E101283 [LayerImage]の[mosaic]には範囲を指定できません。"},
        {"noise with a rectangle",
         {S(0, "a"), N(14, 1), N(53, 1)},
         101284,
         "E101284 [LayerImage]の[noise]には範囲を指定できません。"},
        {"a group as an extra layer",
         {S(0, "a"), S(1, "b"), S(2, "g/"), N(57, 1)},
         101291,
         "E101291 [LayerImage] レイヤ[W0/g]はグループです。"},
        {"an unnamed extra layer below a named one",
         {S(0, "a"), S(3, "d"), N(57, 1)},
         101291,
         "E101291 [LayerImage] レイヤ[]はグループです。"},
        {"copy without a second layer",
         {S(0, "a"), N(65, 1)},
         101296,
         "E101296 [LayerImage]の[copyreset]には複写先のレイヤが要ります。"},
        {"swap without a second layer",
         {S(0, "a"), N(67, 1)},
         101297,
         "E101297 [LayerImage]の[swapall]には入れ替えるレイヤが要ります。"},
        {"blit without a second layer",
         {S(0, "a"), N(35, 1)},
         101298,
         "E101298 [LayerImage]の[blitscaled]には描き込むレイヤが要ります。"},
        {"mix without a third layer",
         {S(0, "a"), S(1, "b"), N(36, 1)},
         101298,
         "E101298 [LayerImage]の[mix]には描き込むレイヤが要ります。"},
        {"rule transition without a fourth layer",
         {S(0, "a"), S(1, "b"), S(2, "c"), N(37, 1)},
         101298,
         "E101298 [LayerImage]の[rule]には描き込むレイヤが要ります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = capture_.reports().size();
        EXPECT_EQ(Image(c.args), -1);
        ASSERT_EQ(capture_.reports().size(), before + 1);
        EXPECT_EQ(LastReport().code, c.code);
        EXPECT_EQ(LastReport().text, c.text);
        EXPECT_EQ(LastReport().fatal, 1);
        g_stopFlag = 0;
    }
    EXPECT_EQ(Node("W0/g", true), nullptr);
    // Text drawing without its text fails without a report.
    const size_t before = capture_.reports().size();
    EXPECT_EQ(Image({S(0, "a"), N(63, 1)}), -1);
    EXPECT_EQ(capture_.reports().size(), before);
}

TEST_F(LayerImageTest, TextStyleSlotGoesOnToTheOperationsAfterIt)
{
    const Pic a = Leaf("a", 6, 4, 1);
    const Pic t = Leaf("t", 10, 10, 2);
    ASSERT_EQ(Image({S(0, "a"), S(1, "t"), N(62, 3), N(34, 1), N(12, 2), N(13, 3)}), 0);
    Pic expected = t;
    imgref::BlitOver(a, 256, expected, 256, 2, 3, false);
    EXPECT_TRUE(Get("W0/t") == expected);
    // No operation at all changes nothing.
    ASSERT_EQ(Image({S(0, "a"), N(9, 5)}), 0);
    EXPECT_TRUE(Get("W0/a") == a);
}

TEST_F(LayerImageTest, SwapTrimCanvasAndTheGpuRows)
{
    const Pic a = Leaf("a", 6, 4, 1, true, 0, 0);
    Leaf("b", 6, 4, 2, true, 50, 60);
    ASSERT_EQ(Image({S(0, "a"), S(1, "b"), N(66, 1)}), 0);
    // The names and the positions change places: "b" now shows a's picture where b stood.
    EXPECT_TRUE(Get("W0/b") == a);
    EXPECT_EQ(Rec("W0/b")->x, 50);
    EXPECT_EQ(Rec("W0/a")->x, 0);
    EXPECT_EQ(Rec("W0/b")->x100, 0) << "the hundredths are not exchanged";

    // Canvas: margins p12, p14 (default width - 1), p13, p15 (default height - 1).
    ASSERT_EQ(Image({S(0, "a"), N(12, 10), N(41, 1)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 10 + 5 + 6);
    EXPECT_EQ(Rec("W0/a")->height, 0 + 3 + 4);
    ASSERT_EQ(Image({S(0, "a"), N(12, 0), N(14, -5), N(13, 0), N(15, 0), N(41, 1)}), 0);
    EXPECT_EQ(Rec("W0/a")->width, 16);
    EXPECT_EQ(Rec("W0/a")->height, 7);
    // Trim by the value's flags, into a copy.
    ASSERT_EQ(Image({S(0, "a"), S(1, "trimmed"), N(9, 15), N(40, 1)}), 0);
    EXPECT_LE(Rec("W0/trimmed")->width, 6);

    // The texture paste and the capture go to the drawing device; without a GPU scene (no
    // tiles, no device) they change nothing and never stop the game. The paste still asks
    // for the scene to be drawn again.
    const auto before = Get("W0/b");
    g_sceneDirty = 0;
    EXPECT_EQ(Image({S(0, "a"), S(1, "b"), N(68, 1)}), 0);
    EXPECT_EQ(g_sceneDirty, 1);
    EXPECT_EQ(Image({S(0, "a"), S(1, "b"), N(69, 1)}), 0);
    EXPECT_EQ(g_stopFlag, 0);
    EXPECT_TRUE(Get("W0/b") == before);
}

} // namespace

// The layer query through the command table: every property into an integer variable, the
// mask path into a string, a missing layer clearing the target by its type, pixels at a
// point of the layer or of a window, and the box around the non-transparent pixels.
#include "tests/layers/layer_fixture.h"
#include "vm/var.h"

namespace {

using namespace layertest;

constexpr uint16_t INT_VAR = 1000, REAL_VAR = 1001, STRING_VAR = 1002, ARRAY_VAR = 1003;

class LayerQueryTest : public LayerTest {
protected:
    LayerQueryTest()
    {
        MakeInt(INT_VAR, {}, 77);
        MakeReal(REAL_VAR, {}, 2.5);
        MakeString(STRING_VAR, {}, "old");
        MakeInt(ARRAY_VAR, {3}, 9);
    }

    // Runs the query with `args` into the integer variable and returns what it holds.
    int64_t Query(std::vector<Arg> args)
    {
        args.push_back(V(30, INT_VAR));
        EXPECT_EQ(Run(CMD_LAYER_QUERY, args), 0);
        return Var_GetInt(INT_VAR, 0);
    }
};

TEST_F(LayerQueryTest, EveryPropertyInItsOrder)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "a"), N(1, 2), S(33, ""), N(7, 6), N(8, 4), N(4, -7), N(15, -750), N(5, 9),
                              N(37, 99), N(40, -3), N(41, 7), N(17, 1234), N(18, 55), N(24, 5), N(25, -6),
                              N(26, 1LL << 40), N(43, 8), N(44, -9), N(3, 180)}),
              0);
    Layer_ApplyPending(g_layerRoot->firstChild);
    Rec("W0/a.2")->visible = 0xFF; // bytes are read signed
    struct Case {
        int param;
        int64_t expected;
    };
    const Case cases[] = {
        {2, 1},   {3, -1}, {4, 180}, {9, 99},         {11, -3},   {5, -7},   {6, 9},
        {7, 2},   {12, 7}, {13, 6},  {14, 4},         {15, -750}, {16, 900}, {17, 1234},
        {18, 55}, {19, 5}, {20, -6}, {21, 1LL << 40}, {22, 0},    {28, 8},   {29, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        EXPECT_EQ(Query({S(0, "a"), N(1, 2), N(static_cast<uint8_t>(c.param), 1)}), c.expected);
    }
    // The first given query parameter of the list decides: 9 comes before 5.
    EXPECT_EQ(Query({S(0, "a"), N(1, 2), N(5, 1), N(9, 1)}), 99);
    // None given stores 0.
    EXPECT_EQ(Query({S(0, "a"), N(1, 2)}), 0);
    // The mask path goes into a string variable.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "a"), N(1, 2), S(38, "m"), N(39, 4)}), 0);
    ASSERT_EQ(Run(CMD_LAYER_QUERY, {S(0, "a"), N(1, 2), N(10, 1), V(30, STRING_VAR)}), 0);
    EXPECT_STREQ(Var_GetString(STRING_VAR, 0), "m.4");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerQueryTest, ExistenceAndAMissingLayerClearsTheTargetByItsType)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    EXPECT_EQ(Query({S(0, "a"), N(2, 1)}), 1);
    EXPECT_EQ(Query({S(0, "b"), N(2, 1)}), 0);
    ASSERT_EQ(Run(CMD_LAYER_QUERY, {S(0, "b"), N(4, 1), V(30, REAL_VAR)}), 0);
    EXPECT_EQ(Var_GetReal(REAL_VAR, 0), 0.0);
    ASSERT_EQ(Run(CMD_LAYER_QUERY, {S(0, "b"), N(4, 1), V(30, STRING_VAR)}), 0);
    EXPECT_STREQ(Var_GetString(STRING_VAR, 0), "");
    ASSERT_EQ(Run(CMD_LAYER_QUERY, {S(0, "b"), N(4, 1), {30, 1, E().Open(ARRAY_VAR).Int(1).Close()}}), 0);
    EXPECT_EQ(Var_GetInt(ARRAY_VAR, 0), 9);
    EXPECT_EQ(Var_GetInt(ARRAY_VAR, 1), 0); // the element named
    EXPECT_EQ(Var_GetInt(ARRAY_VAR, 2), 9);
    // A group path finds only the group.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 4), N(8, 4)}), 0);
    EXPECT_EQ(Query({S(0, "g/"), N(2, 1)}), 1);
    EXPECT_EQ(Query({S(0, "g"), N(2, 1)}), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LayerQueryTest, VisibilityIsTheAppliedOneUntilTheNextFrame)
{
    MakeLeaf("a", 2, 2, 0, 0, 1);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "a"), N(2, 0)}), 0);
    EXPECT_EQ(Query({S(0, "a"), N(3, 1)}), 1);
    Frame();
    EXPECT_EQ(Query({S(0, "a"), N(3, 1)}), 0);
}

TEST_F(LayerQueryTest, PicturePointColour)
{
    MakeLeaf("a", 4, 3, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    uint8_t* p = r->pixels + (2 * 4 + 3) * 4; // (3, 2)
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 200;
    EXPECT_EQ(Query({S(0, "a"), N(26, 1), N(31, 3), N(32, 2)}), 0x030201);
    EXPECT_EQ(Query({S(0, "a"), N(26, 1), N(31, -1), N(32, 0)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(26, 1), N(31, 4), N(32, 0)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(26, 1), N(31, 0), N(32, 3)}), -1);

    EXPECT_EQ(Run(CMD_LAYER_QUERY, {S(0, "a"), N(26, 1), N(31, 1), V(30, INT_VAR)}), -1);
    EXPECT_EQ(LastReport().code, 101295);
    EXPECT_EQ(LastReport().text, "E101295 [LayerQuery]の[colour]には X と Y が要ります。");
    EXPECT_EQ(LastReport().fatal, 1);
}

TEST_F(LayerQueryTest, BoundsOfTheNonTransparentPixels)
{
    MakeLeaf("a", 12, 6, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    for (int i = 0; i < 12 * 6; ++i) r->pixels[4 * i + 3] = 0;
    for (int y = 2; y <= 3; ++y)
        for (int x = 5; x <= 9; ++x) r->pixels[(y * 12 + x) * 4 + 3] = 1;
    const int64_t expected[] = {0, 2, 3, 5, 9, 0}; // selectors 0..5
    for (int side = 0; side <= 5; ++side)
        EXPECT_EQ(Query({S(0, "a"), N(27, 1), N(31, side)}), expected[side]) << side;
    EXPECT_EQ(Query({S(0, "a"), N(27, 1)}), 0);
    for (int i = 0; i < 12 * 6; ++i) r->pixels[4 * i + 3] = 0;
    EXPECT_EQ(Query({S(0, "a"), N(27, 1), N(31, 3)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(27, 1), N(31, 7)}), 0);
}

TEST_F(LayerQueryTest, WindowPointPixels)
{
    // A leaf inside a group: its place in the window sums both positions.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 30), N(8, 20), N(4, 10), N(5, 5)}), 0);
    MakeLeaf("g/a", 4, 3, 2, 1, 1);
    uint8_t* p = Rec("W0/g/a")->pixels + (1 * 4 + 2) * 4; // (2, 1) of the leaf: (14, 7) in W0
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 255;
    EXPECT_EQ(Query({S(0, "g/a"), N(25, 0), N(31, 14), N(32, 7)}), -16580095);
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0), N(31, 14), N(32, 7)}), 0x030201);
    EXPECT_EQ(Query({S(0, "g/a"), N(24, 0), N(31, 14), N(32, 7)}), 255);
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0), N(31, 11), N(32, 7)}), -1); // beside the layer
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0), N(31, W), N(32, 7)}), -1);  // outside the window
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0), N(31, -1), N(32, 7)}), -1);
    // Without a point, the window's cursor; each coordinate separately.
    windows_[0].cursorX = 14;
    windows_[0].cursorY = 7;
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0)}), 0x030201);
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 0), N(32, 7)}), 0x030201);
    // The window number is clamped to 0..3; window 3 has no picture area here.
    windows_[3].cursorX = 14;
    windows_[3].cursorY = 7;
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 9)}), -1);
    windows_[3].logicalWidth = W;
    windows_[3].logicalHeight = H;
    EXPECT_EQ(Query({S(0, "g/a"), N(23, 9)}), 0x030201);
    EXPECT_EQ(Query({S(0, "g/a"), N(23, -4)}), 0x030201); // window 0
}

TEST_F(LayerQueryTest, PixelsOfALayerWithoutPictureAreMinusOne)
{
    MakeLeaf("a", 4, 3, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    Px_Free(r->pixels);
    r->pixels = nullptr;
    EXPECT_EQ(Query({S(0, "a"), N(26, 1), N(31, 0), N(32, 0)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(23, 0), N(31, 0), N(32, 0)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(27, 1), N(31, 1)}), -1);
    EXPECT_EQ(Query({S(0, "a"), N(13, 1)}), 4); // the record still answers
}

} // namespace

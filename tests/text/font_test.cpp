// The font list and the style commands: the default face rule, face numbers and names with
// their errors, the assignment operators' clamps, slot 0 mirrored in the message, and the
// query's selectors.
#include "tests/text/text_fixture.h"

#include <functional>
#include <iterator>

namespace {

using namespace texttest;

constexpr int32_t VAR_I = 1500, VAR_S = 1501;

class FontTest : public TextTest {
protected:
    FontTest()
    {
        MakeInt(VAR_I);
        MakeString(VAR_S);
    }
    int64_t Query(std::vector<Arg> args)
    {
        args.push_back(layertest::V(18, VAR_I));
        EXPECT_EQ(Run(CMD_TEXT_STYLE_QUERY, args), 0);
        return Var_GetInt(VAR_I, 0);
    }
};

TEST_F(FontTest, InstalledListStartsWithTheWindowsNames)
{
    const auto& faces = Plat_FontFaces();
    ASSERT_GE(faces.size(), 4u);
    EXPECT_EQ(faces[0].name, "ＭＳ ゴシック");
    EXPECT_EQ(faces[0].pitch, PLAT_PITCH_FIXED);
    EXPECT_EQ(faces[1].name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(faces[1].pitch, PLAT_PITCH_VARIABLE);
    EXPECT_EQ(Font_Count(), static_cast<int32_t>(faces.size()));
    for (int s = 0; s < TEXT_SLOT_COUNT; ++s) EXPECT_EQ(g_slotFace[s], 0);
    EXPECT_EQ(Font_FaceScript(0), 0);
}

TEST_F(FontTest, DefaultFaceRule)
{
    // Without "ＭＳ ゴシック" but with "ＭＳ 明朝" and "標準明朝", every slot takes "ＭＳ 明朝".
    ASSERT_EQ(Font_BuildListFrom({{"Other", 1, 1}, {"標準明朝", 0, 0}, {"ＭＳ 明朝", 0, 0}}), 0);
    for (int s = 0; s < TEXT_SLOT_COUNT; ++s) EXPECT_EQ(g_slotFace[s], 2);
    ASSERT_EQ(Font_BuildListFrom({{"Other", 0, 1}, {"More", 1, 1}}), 0);
    EXPECT_EQ(g_slotFace[3], 0);
    EXPECT_EQ(g_fontScript[0], 1);
    Font_BuildList();
}

// The list is filled at its first use after Font_BuildList; until then no slot's face is
// anything but what the list will make it, and styles set meanwhile are kept. Every way in
// (a style command, a query, the count, a face's name) sees the whole installed list.
TEST_F(FontTest, TheListFilledAtItsFirstUseIsTheInstalledOneWhateverAsksFirst)
{
    const auto& faces = Plat_FontFaces();
    ASSERT_GE(faces.size(), 4u);
    const std::function<void()> firstUses[] = {
        [&] { ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 3), N(9, 40)}), 0); },
        [&] { EXPECT_EQ(Query({N(11, 1)}), static_cast<int64_t>(faces.size())); },
        [&] { EXPECT_EQ(Font_Count(), static_cast<int32_t>(faces.size())); },
        [&] { EXPECT_STREQ(Font_FaceName(1), "ＭＳ Ｐゴシック"); },
        [&] { EXPECT_EQ(Font_SlotFace(), 0); },
    };
    for (size_t i = 0; i < std::size(firstUses); ++i) {
        ASSERT_EQ(Font_BuildListFrom({{"Other", 1, 1}, {"ＭＳ 明朝", 0, 0}}), 0);
        ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 5), N(1, 2)}), 0);
        ASSERT_EQ(g_slotFace[5], 1);
        Font_BuildList();
        firstUses[i]();
        EXPECT_EQ(g_fontCount, static_cast<int32_t>(faces.size())) << i;
        for (int32_t k = 0; k < g_fontCount; ++k) ASSERT_EQ(faces[k].name, g_fontNames[k]) << i;
        for (int slot = 0; slot < TEXT_SLOT_COUNT; ++slot) EXPECT_EQ(g_slotFace[slot], 0) << i;
        EXPECT_EQ(g_slotSize[3], i == 0 ? 40 : 20) << i;
    }
}

TEST_F(FontTest, FaceNumbersAndNames)
{
    const int32_t count = Font_Count();
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), N(1, count)}), 0);
    EXPECT_EQ(g_slotFace[4], count - 1);
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), N(1, 1)}), 0);
    EXPECT_EQ(g_slotFace[4], 0);
    EXPECT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), N(1, count + 1)}), -1);
    EXPECT_EQ(LastReport().code, ERR_FONT_NUMBER);
    EXPECT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), N(1, 0)}), -1);
    EXPECT_EQ(LastReport().code, 101010);
    EXPECT_EQ(g_textSlot, 0);
    // A name not in the list changes nothing.
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), S(2, "ＭＳ 明朝")}), 0);
    EXPECT_EQ(g_slotFace[4], 2);
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 4), S(2, "no such face")}), 0);
    EXPECT_EQ(g_slotFace[4], 2);
    // The query: the current slot's face name without p0, the count, a script byte.
    ASSERT_EQ(Run(CMD_TEXT_STYLE_QUERY, {N(1, 1), layertest::V(18, VAR_S)}), 0);
    EXPECT_EQ(std::string(Var_GetString(VAR_S, 0)), "ＭＳ ゴシック");
    ASSERT_EQ(Run(CMD_TEXT_STYLE_QUERY, {N(0, 3), N(1, 1), layertest::V(18, VAR_S)}), 0);
    EXPECT_EQ(std::string(Var_GetString(VAR_S, 0)), "ＭＳ 明朝");
    EXPECT_EQ(Query({N(11, 1)}), count);
    EXPECT_EQ(Query({N(13, 1)}), 0);
    EXPECT_EQ(Run(CMD_TEXT_STYLE_QUERY, {N(0, count + 1), N(11, 1), layertest::V(18, VAR_I)}), -1);
    EXPECT_EQ(LastReport().code, ERR_FONT_NUMBER);
}

TEST_F(FontTest, OperatorsClampAsTheyMay)
{
    const struct {
        uint8_t op;
        int64_t value;
        int32_t stored;
    } cases[] = {{ARG_OP_ADD, 300, 256}, {ARG_OP_SUB, 300, 0}, {ARG_OP_SET, 300, 300},
                 {ARG_OP_MUL, 100, 256}, {ARG_OP_DIV, 0, 20},   {ARG_OP_DIV, 3, 6}};
    for (const auto& c : cases) {
        g_slotSize[3] = 20;
        ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 3), N(9, c.value, c.op)}), 0);
        EXPECT_EQ(g_slotSize[3], c.stored) << int(c.op) << " " << c.value;
    }
    EXPECT_EQ(Msg().size, 20); // another slot leaves the message alone
    // Bytes keep their width: a gradient of 260 by "=" is 4.
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 3), N(6, 260)}), 0);
    EXPECT_EQ(g_slotGradient[3], 4);
}

TEST_F(FontTest, SlotZeroIsTheMessageStyle)
{
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 0), N(4, 0x123456), N(5, 0x654321), N(7, 2), N(8, 1), N(3, 0)}), 0);
    EXPECT_EQ(Msg().colour, 0x123456);
    EXPECT_EQ(Msg().colour2, 0x654321);
    EXPECT_EQ(Msg().rotation, 2);
    EXPECT_EQ(Msg().blend, 1);
    EXPECT_EQ(Msg().smooth, 0);
    EXPECT_EQ(g_slotColour[0], 0x123456);
    // The base of an operator on slot 0 is the message's value.
    g_message->size = 30;
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(9, 5, ARG_OP_ADD)}), 0);
    EXPECT_EQ(Msg().size, 35);
    EXPECT_EQ(g_slotSize[0], 35);
    // The query reads the message, whatever the current slot.
    EXPECT_EQ(Query({N(3, 0)}), 0x123456);
    EXPECT_EQ(Query({N(8, 0), N(9, 0)}), 35);
    EXPECT_EQ(Query({N(12, 0)}), 0);
    // The measured advance of "A" in the fixed face is half the size.
    EXPECT_EQ(Query({S(17, "A"), N(14, 0)}), 17);
    EXPECT_EQ(Query({S(17, "あ"), N(14, 0)}), 35);
    // A slot outside 0..7 is ignored.
    Font_SelectSlot(9);
    EXPECT_EQ(g_textSlot, 0);
    Font_SelectSlot(-1);
    EXPECT_EQ(g_textSlot, 0);
}

} // namespace

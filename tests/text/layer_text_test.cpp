// Text drawn into a layer by the layer image command, through the command table as a script
// runs it: the style slot parameter 62 chooses, the text of parameter 11 is drawn from the pen
// (x1, y1) glyph after glyph with parameter 9 as the outline, the command goes on to a blit
// in the same instruction, and the drawn layer exported by the file command as a PNG holds
// exactly what the text display draws by itself.
#include "include/layer_text.h"
#include "tests/layers/image_reference.h"
#include "tests/shell/png_pixels.h"
#include "tests/text/text_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using namespace texttest;
using imgref::Pic;

class LayerTextTest : public TextTest {
protected:
    Pic Canvas(const char* name, int32_t w, int32_t h, uint32_t seed)
    {
        MakeLeaf(name, w, h, 0, 0, 9);
        LayerRecord* r = Rec((std::string("W0/") + name).c_str());
        const Pic p = imgref::Seeded(w, h, seed, true);
        std::memcpy(r->pixels, p.px.data(), p.Bytes());
        r->hasAlpha = 1;
        return p;
    }
};

TEST_F(LayerTextTest, TextIsDrawnAtThePenThenTheCommandGoesOnToItsBlit)
{
    Canvas("t", 140, 48, 1);
    Canvas("ref", 140, 48, 1);
    const Pic target = Canvas("dst", 160, 70, 2);
    // Slot 2: a larger size and a gradient, so that the slot the command chose shows.
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 2), N(9, 28), N(10, 30), N(4, 0xFFE080), N(5, 0x4080FF), N(6, 2)}),
              0);
    ASSERT_EQ(Run(CMD_LAYER_IMAGE, {S(0, "t"), S(1, "dst"), N(62, 2), N(63, 1), S(11, "あいA"), N(9, 3),
                                    N(12, 5), N(13, 4), N(34, 1)}),
              0);
    EXPECT_TRUE(capture_.reports().empty());

    // The text display's own drawing of the same text at the same pen, in the same slot.
    Font_SelectSlot(2);
    ASSERT_EQ(Glyph_DrawText(Node("W0/ref"), "あいA", 3, 5, 4), 0);
    const Pic drawn = imgref::PictureOf(Rec("W0/t")), expected = imgref::PictureOf(Rec("W0/ref"));
    EXPECT_TRUE(drawn == expected);
    // Three glyphs side by side: the pen moved on by each advance (two of 28, one of 14).
    const Pic before = imgref::Seeded(140, 48, 1, true);
    int inkedRight = 0;
    for (int y = 4; y < 34; ++y)
        for (int x = 5 + 56; x < 5 + 70; ++x)
            inkedRight += std::memcmp(drawn.At(x, y), before.At(x, y), 4) != 0;
    EXPECT_GT(inkedRight, 0) << "the third glyph lies after the first two";

    // Then the blit of the drawn layer onto the second at (p12, p13).
    Pic blitted = target;
    imgref::BlitOver(expected, 256, blitted, 256, 5, 4, false);
    EXPECT_TRUE(imgref::PictureOf(Rec("W0/dst")) == blitted);

    // Exported by the file command, the PNG holds the drawn pixels.
    qvtest::TempDir dir;
    {
        qvtest::CurrentFolder here(dir.path());
        ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "drawn"), S(10, "t")}), 0);
    }
    std::ifstream in(dir.path() / "drawn.png", std::ios::binary);
    const std::string png = shelltest::PngBgra(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::vector<uint8_t> want = imgref::Exported(expected);
    ASSERT_EQ(png.size(), want.size());
    EXPECT_EQ(std::memcmp(png.data(), want.data(), want.size()), 0);
}

TEST_F(LayerTextTest, TheStyleSlotHoldsOnlyForTheCommand)
{
    Canvas("t", 60, 30, 3);
    ASSERT_EQ(Run(CMD_LAYER_IMAGE, {S(0, "t"), N(62, 5), N(63, 1), S(11, "x")}), 0);
    EXPECT_EQ(g_textSlot, 0) << "no operation after the text: the slot goes back to 0";
    ASSERT_EQ(Run(CMD_LAYER_IMAGE, {S(0, "t"), N(62, 4)}), 0);
    EXPECT_EQ(g_textSlot, 0);
    // Without the text the drawing fails, without a report.
    EXPECT_EQ(Run(CMD_LAYER_IMAGE, {S(0, "t"), N(63, 1)}), -1);
    EXPECT_TRUE(capture_.reports().empty());
}

} // namespace

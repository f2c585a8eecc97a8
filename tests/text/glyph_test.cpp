// Glyphs drawn into layers and read back from the exported picture (PNG), with the pinned
// face "ＭＳ ゴシック" (IPAGothic from the Debian fonts): cell sizes and the measured advances,
// the ink-count alpha table, the gradient corners, quarter turns, outline and shadow
// copies, both blend formulas, and glyphs that do not fit. Cells with a known ink pattern
// are made by rasterising a space and inking the cell by hand.
#include "imagefiles/picture.h"
#include "imagefiles/writers.h"
#include "include/layer_text.h"
#include "tests/shell/png_pixels.h"
#include "tests/text/text_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using namespace texttest;

class GlyphTest : public TextTest {
protected:
    // The layer exported as PNG and read back, as 0xAARRGGBB pixels.
    std::vector<uint32_t> Exported(const LayerRecord* r)
    {
        qvtest::TempDir dir;
        const std::string file = (dir.path() / "layer.png").string();
        ImgPicture picture{r->width, r->height, r->hasAlpha, r->pixels};
        EXPECT_EQ(Img_WritePng(&picture, file.c_str(), 1), 0);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string bgra = shelltest::PngBgra(bytes);
        std::vector<uint32_t> out(bgra.size() / 4);
        std::memcpy(out.data(), bgra.data(), bgra.size());
        return out;
    }

    // A cell of `size` with no ink, ready to be inked by hand.
    uint8_t* BlankCell(int32_t size, int32_t smooth, int32_t* cell)
    {
        int32_t advance, height;
        EXPECT_EQ(Glyph_Rasterise(" ", size, size, 0, smooth, &advance, &height), 0);
        return Glyph_CellBits(cell);
    }
    static void InkPixel(uint8_t* bits, int32_t cell, int32_t x, int32_t y)
    {
        bits[static_cast<size_t>(y) * (cell / 8) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
    // Inks `count` render pixels of the 4x4 block of output pixel (i, j) of a smooth glyph.
    static void InkBlock(uint8_t* bits, int32_t cell, int32_t i, int32_t j, int count)
    {
        for (int k = 0; k < count; ++k) InkPixel(bits, cell, 4 * j + k % 4, 4 * i + k / 4);
    }
    LayerRecord* Canvas(const char* name, int32_t w, int32_t h, uint32_t fill)
    {
        MakeLeaf(name, w, h, 0, 0, 9);
        LayerRecord* r = Rec((std::string("W0/") + name).c_str());
        for (int32_t k = 0; k < w * h; ++k) std::memcpy(r->pixels + 4 * k, &fill, 4);
        return r;
    }
    static GlyphStyle Style(int32_t size, int32_t height, int32_t smooth, int32_t blend = 0)
    {
        return {0xFFFFFF, -1, 0, 0, size, height, 0, smooth, blend};
    }
};

TEST_F(GlyphTest, TablesAndCells)
{
    EXPECT_EQ(g_glyphCellTable[20], 128);
    EXPECT_EQ(g_glyphCellTable[7], 64);
    EXPECT_EQ(g_glyphCellTable[256], 1088);
    EXPECT_EQ(g_inkCountTable[0x0F], 4 * 256);
    EXPECT_EQ(g_inkCountTable[0x00], 4 * 256 + 4);
    int32_t cell = 0;
    BlankCell(20, 1, &cell);
    EXPECT_EQ(cell, 128);
    BlankCell(20, 0, &cell);
    EXPECT_EQ(cell, 128);
}

TEST_F(GlyphTest, RealGlyphsOfThePinnedFace)
{
    LayerRecord* r = Canvas("t", 120, 40, 0);
    // The fixed face advances by the size, or half of it for a single byte.
    int32_t advance = 0, height = 0;
    ASSERT_EQ(Glyph_Rasterise("あ", 20, 24, 0, 1, &advance, &height), 0);
    EXPECT_EQ(advance, 20);
    EXPECT_EQ(height, 24);
    ASSERT_EQ(Glyph_Rasterise("A", 20, 24, 0, 0, &advance, &height), 0);
    EXPECT_EQ(advance, 10);
    EXPECT_EQ(Font_SlotFaceName(), std::string("ＭＳ ゴシック"));
    // Ink lands inside the glyph's rectangle, and only there.
    Font_SelectSlot(0);
    ASSERT_EQ(Glyph_DrawText(Node("W0/t"), "あ", 0, 10, 5), 0);
    const std::vector<uint32_t> px = Exported(r);
    int inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            const uint32_t a = px[y * 120 + x] >> 24;
            const bool inside = x >= 10 && x < 30 && y >= 5 && y < 25;
            if (!inside) {
                EXPECT_EQ(px[y * 120 + x], 0u) << x << "," << y;
            }
            if (inside && a == 255) ++inked;
        }
    EXPECT_GT(inked, 20);
    // The proportional face measures its ink: "i" is narrower than "W".
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 1), S(2, "ＭＳ Ｐゴシック")}), 0);
    Font_SelectSlot(1);
    int32_t narrow = 0, wide = 0;
    ASSERT_EQ(Glyph_Rasterise("i", 40, 40, 0, 1, &narrow, &height), 0);
    ASSERT_EQ(Glyph_Rasterise("W", 40, 40, 0, 1, &wide, &height), 0);
    EXPECT_LT(narrow, wide);
    // Rendered sharp, the same rule is taken in the glyph's own pixels, not a quarter of them.
    int32_t sharp = 0;
    ASSERT_EQ(Glyph_Rasterise("W", 40, 40, 0, 0, &sharp, &height), 0);
    EXPECT_NEAR(sharp, wide, 3);
    Font_SelectSlot(0);
}

TEST_F(GlyphTest, InkCountGivesTheAlpha)
{
    LayerRecord* r = Canvas("t", 40, 40, 0);
    int32_t cell = 0;
    uint8_t* bits = BlankCell(20, 1, &cell);
    const int counts[] = {1, 14, 15, 16, 0, 8};
    for (int k = 0; k < 6; ++k) InkBlock(bits, cell, 0, k, counts[k]);
    Glyph_BlitSmooth(Style(20, 20, 1), 0, 0, Node("W0/t"));
    const std::vector<uint32_t> px = Exported(r);
    const uint32_t alphas[] = {18, 252, 255, 255, 0, 144};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(px[k] >> 24, alphas[k]) << counts[k];
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu); // replace mode writes the colour under any alpha
    EXPECT_EQ(r->hasAlpha, 1);
}

TEST_F(GlyphTest, GradientCornersTurnWithTheGlyph)
{
    int32_t c[4];
    Glyph_GradientCorners(3, 0, 0xFF0000, 0x0000FF, c);
    EXPECT_EQ(std::vector<int32_t>(c, c + 4), (std::vector<int32_t>{0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}));
    Glyph_GradientCorners(5, 2, 0x000000, 0x0000FE, c);
    EXPECT_EQ(std::vector<int32_t>(c, c + 4), (std::vector<int32_t>{0xFE, 0x7F, 0x7F, 0}));
    Glyph_GradientCorners(9, 1, 1, 2, c); // a pattern above 8 acts as 0
    EXPECT_EQ(std::vector<int32_t>(c, c + 4), (std::vector<int32_t>{1, 1, 1, 1}));

    // Pattern 3 on a solid glyph: the left column the first colour, the right the second.
    LayerRecord* r = Canvas("t", 40, 40, 0);
    int32_t cell = 0;
    uint8_t* bits = BlankCell(20, 0, &cell);
    std::memset(bits, 0, static_cast<size_t>(cell) * cell / 8);
    GlyphStyle style = Style(20, 20, 0);
    style.gradient = 3;
    style.colour = 0xFF0000;
    style.colour2 = 0x0000FF;
    Glyph_BlitSharp(style, 0, 0, Node("W0/t"));
    const std::vector<uint32_t> px = Exported(r);
    for (int32_t y : {0, 19}) {
        EXPECT_EQ(px[y * 40 + 0], 0xFFFF0000u);
        EXPECT_EQ(px[y * 40 + 19], 0xFF0000FFu);
        EXPECT_EQ(px[y * 40 + 10], 0xFF000000u | (255 - 255 * 10 / 19) << 16 | (255 * 10 / 19));
    }
}

TEST_F(GlyphTest, QuarterTurnsAndTheLayerEdge)
{
    // Rotation 1 of size 20 and height 30 writes 30 wide and 20 tall; replace mode writes the
    // whole rectangle (paper black), nothing outside it.
    struct Case {
        int32_t rotation, w, h;
    };
    for (const Case c : {Case{0, 20, 30}, Case{1, 30, 20}, Case{2, 20, 30}, Case{3, 30, 20}}) {
        SCOPED_TRACE(c.rotation);
        if (Node("W0/t")) Layer_FreeNode(Node("W0/t"));
        LayerRecord* r = Canvas("t", 50, 50, 0x11223344);
        int32_t cell = 0;
        uint8_t* bits = BlankCell(20, 0, &cell);
        InkPixel(bits, cell, 0, 0); // the glyph's top-left pixel
        GlyphStyle style = Style(20, 30, 0);
        style.rotation = c.rotation;
        Glyph_BlitSharp(style, 5, 5, Node("W0/t"));
        const std::vector<uint32_t> px = Exported(r);
        int white = 0;
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x) {
                const bool inside = x >= 5 && x < 5 + c.w && y >= 5 && y < 5 + c.h;
                const uint32_t v = px[y * 50 + x];
                if (!inside) {
                    ASSERT_EQ(v, 0x11223344u);
                }
                if (v == 0xFFFFFFFFu) ++white;
            }
        // The top-left source pixel (row 0 stretched by 100 / rowStep over 1 or 2 rows) turns
        // with the glyph: rotation 1 puts it at the top right.
        const int32_t ix = c.rotation == 1 ? 5 + c.w - 1 : c.rotation == 2 ? 5 + c.w - 1 : 5;
        const int32_t iy = c.rotation == 2 ? 5 + c.h - 1 : c.rotation == 3 ? 5 + c.h - 1 : 5;
        EXPECT_EQ(px[iy * 50 + ix], 0xFFFFFFFFu);
        EXPECT_GE(white, 1);
    }
    // A glyph one pixel past the right edge is not drawn at all.
    LayerRecord* r = Rec("W0/t");
    const std::vector<uint8_t> before(r->pixels, r->pixels + 50 * 50 * 4);
    int32_t cell = 0;
    BlankCell(20, 1, &cell);
    Glyph_BlitSmooth(Style(20, 20, 1), 31, 0, Node("W0/t"));
    Glyph_BlitSharp(Style(20, 20, 0), 0, -1, Node("W0/t"));
    EXPECT_EQ(std::vector<uint8_t>(r->pixels, r->pixels + 50 * 50 * 4), before);
    Glyph_BlitSmooth(Style(20, 20, 1), 30, 30, Node("W0/t"));
    EXPECT_NE(std::vector<uint8_t>(r->pixels, r->pixels + 50 * 50 * 4), before);
}

// Both blits give the layer its has-alpha byte before they look where the glyph falls: a
// glyph past any edge, or one with nothing to draw, leaves the pixels alone but the layer's
// alpha counted, as a glyph drawn inside does.
TEST_F(GlyphTest, TheLayerCountsItsAlphaBeforeTheGlyphIsPlaced)
{
    struct Case {
        const char* what;
        bool smooth;
        int32_t x, y, size, height, rotation;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", true, 10, 10, 20, 20, 0, true},
        {"inside, sharp", false, 10, 10, 20, 20, 0, true},
        {"one pixel past the right edge", true, 31, 0, 20, 20, 0, false},
        {"one pixel past the right edge, sharp", false, 31, 0, 20, 20, 0, false},
        {"above the top", false, 0, -1, 20, 20, 0, false},
        {"left of the layer", true, -3, 5, 20, 20, 0, false},
        {"past the bottom", true, 0, 31, 20, 20, 0, false},
        {"turned a quarter, too tall to fit", true, 0, 0, 20, 51, 1, false},
        {"a height too small for the size", false, 0, 0, 20, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (Node("W0/t")) Layer_FreeNode(Node("W0/t"));
        LayerRecord* r = Canvas("t", 50, 50, 0x11223344);
        ASSERT_EQ(r->hasAlpha, 0);
        const std::vector<uint8_t> before(r->pixels, r->pixels + 50 * 50 * 4);
        int32_t cell = 0;
        uint8_t* bits = BlankCell(c.size, c.smooth ? 1 : 0, &cell);
        std::memset(bits, 0, static_cast<size_t>(cell) * cell / 8); // all ink
        GlyphStyle style = Style(c.size, c.height, c.smooth ? 1 : 0);
        style.rotation = c.rotation;
        (c.smooth ? Glyph_BlitSmooth : Glyph_BlitSharp)(style, c.x, c.y, Node("W0/t"));
        EXPECT_EQ(r->hasAlpha, 1);
        EXPECT_EQ(std::vector<uint8_t>(r->pixels, r->pixels + 50 * 50 * 4) != before, c.drawn);
    }
}

TEST_F(GlyphTest, OutlineNineCopiesShadowThree)
{
    // Drawn with an outline or shadow, a glyph is exactly its plain copies at the offsets
    // (blended, 1-bit: each copy writes its ink and leaves the rest).
    struct Case {
        int64_t outline;
        std::vector<std::pair<int, int>> offsets;
    };
    const Case cases[] = {
        {2, {{2, -2}, {2, 0}, {2, 2}, {0, -2}, {0, 0}, {0, 2}, {-2, -2}, {-2, 0}, {-2, 2}}},
        {13, {{3, 0}, {0, 3}, {3, 3}}},
    };
    const GlyphStyle style = Style(20, 20, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outline);
        for (const char* name : {"a", "b"})
            if (Node((std::string("W0/") + name).c_str())) Layer_FreeNode(Node((std::string("W0/") + name).c_str()));
        LayerRecord* copies = Canvas("a", 60, 60, 0);
        LayerRecord* drawn = Canvas("b", 60, 60, 0);
        for (const auto& [dx, dy] : c.offsets) Glyph_Draw("Ｗ", style, 0, 20 + dx, 20 + dy, Node("W0/a"));
        EXPECT_EQ(Glyph_Draw("Ｗ", style, c.outline, 20, 20, Node("W0/b")), 20);
        EXPECT_EQ(Exported(drawn), Exported(copies));
        // The plain glyph alone is not the same picture: the copies are really apart.
        LayerRecord* plain = Canvas("c", 60, 60, 0);
        Glyph_Draw("Ｗ", style, 0, 20, 20, Node("W0/c"));
        EXPECT_NE(Exported(plain), Exported(copies));
        Layer_FreeNode(Node("W0/c"));
    }
}

TEST_F(GlyphTest, BlendFormulasOnAKnownBackground)
{
    int32_t cell = 0;
    // Over a transparent pixel with alpha 255 the glyph colour; with alpha 0 the colour moves
    // fully to it and the alpha stays 0. Over an opaque pixel with alpha 127 (count 7 gives
    // 126, so use 252's neighbour table entry 7 -> 126) each byte moves by (c - C) * s / 256.
    LayerRecord* r = Canvas("t", 20, 20, 0x00204060);
    uint8_t* bits = BlankCell(20, 1, &cell);
    InkBlock(bits, cell, 0, 0, 16);
    InkBlock(bits, cell, 0, 1, 0);
    GlyphStyle style = Style(20, 20, 1, 1);
    style.colour = 0xC08040;
    Glyph_BlitSmooth(style, 0, 0, Node("W0/t"));
    std::vector<uint32_t> px = Exported(r);
    EXPECT_EQ(px[0], 0xFFC08040u);
    EXPECT_EQ(px[1], 0x00C08040u);

    LayerRecord* o = Canvas("o", 20, 20, 0xFF204060);
    bits = BlankCell(20, 1, &cell);
    InkBlock(bits, cell, 0, 0, 7); // alpha 126, s = 127
    Glyph_BlitSmooth(style, 0, 0, Node("W0/o"));
    px = Exported(o);
    const auto moved = [](int below, int c) { return below + (c - below) * 127 / 256; };
    EXPECT_EQ(px[0], 0xFF000000u | static_cast<uint32_t>(moved(0x20, 0xC0)) << 16 |
                         static_cast<uint32_t>(moved(0x40, 0x80)) << 8 | static_cast<uint32_t>(moved(0x60, 0x40)));
    // Sharp blending writes ink only, opaque; paper is left as it was.
    bits = BlankCell(20, 0, &cell);
    InkPixel(bits, cell, 1, 0);
    const uint32_t first = px[0];
    Glyph_BlitSharp(style, 0, 0, Node("W0/o"));
    px = Exported(o);
    EXPECT_EQ(px[0], first);
    EXPECT_EQ(px[1], 0xFFC08040u);
    EXPECT_EQ(px[20 + 1], 0xFF204060u);
}

TEST_F(GlyphTest, SizesOutOfRangeAreClampedAndZeroDrawsNothing)
{
    LayerRecord* r = Canvas("t", 300, 300, 0);
    // "=" stores any size; drawing takes at most 256 and never reads past the tables.
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(0, 2), N(9, 300), N(10, -5)}), 0);
    EXPECT_EQ(g_slotSize[2], 300);
    Font_SelectSlot(2);
    EXPECT_EQ(Glyph_DrawText(Node("W0/t"), "あ", 0, 0, 0), 0);
    Font_SelectSlot(0);
    // Height 0: nothing drawn, the picture untouched (the layer counts its alpha from the
    // first glyph aimed at it, drawn or not).
    for (int32_t k = 0; k < 300 * 300 * 4; ++k) ASSERT_EQ(r->pixels[k], 0) << k;
    EXPECT_EQ(r->hasAlpha, 1);
    int32_t advance = 0, height = 0;
    ASSERT_EQ(Glyph_Rasterise("あ", 0, 20, 0, 1, &advance, &height), 0);
    EXPECT_EQ(advance, 0);
}

} // namespace

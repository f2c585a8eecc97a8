// Glyph blits against the pixel-by-pixel routine the engine first drew them with, kept here as
// the reference (each output pixel: its gradient colour by three divisions, its ink counted
// from the cell, the blend by three divisions): smooth and 1-bit, replace and blend, every
// turn, gradients, sizes whose rows run past the cell, glyphs that fit the layer exactly or
// miss it by a pixel, outline and shadow copies of real characters, at every kernel level,
// byte for byte. Also the smooth blend of one pixel for every coverage, alpha below and
// colour difference, at every level.
#include "layers/pixel_kernels.h"
#include "tests/support/ymm_state.h"
#include "tests/text/text_fixture.h"
#include "text/glyph_row.h"

#include <random>

namespace {

using namespace texttest;

namespace ref {

struct Rgb {
    int32_t r, g, b;
};
Rgb Split(int32_t c)
{
    return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
}
Rgb Lerp(Rgb a, Rgb b, int32_t n, int32_t d)
{
    if (d == 0) return a;
    return {a.r + (b.r - a.r) * n / d, a.g + (b.g - a.g) * n / d, a.b + (b.b - a.b) * n / d};
}
int32_t PaperBits(uint8_t nibble)
{
    int32_t n = 0;
    for (int bit = 0; bit < 4; ++bit) n += (nibble >> bit) & 1;
    return n;
}
// Ink of the 4x4 block under output column j: four rows, the high nibble for even j.
int32_t Alpha(const uint8_t* const rows[4], int32_t j)
{
    int32_t ink = 0;
    for (int k = 0; k < 4; ++k) ink += 4 - PaperBits(static_cast<uint8_t>(j % 2 == 0 ? rows[k][j / 2] >> 4 : rows[k][j / 2] & 15));
    return std::min(18 * ink, 255);
}

// Draws the cell into `pixels` (w x h) as the first engine did.
void Blit(bool smooth, const GlyphStyle& style, const uint8_t* bits, int32_t cell, int32_t x, int32_t y,
          uint8_t* pixels, int32_t w, int32_t h)
{
    static std::vector<uint8_t> paper(200, 0xFF);
    const int32_t size = std::clamp(style.size, 0, 256), height = std::clamp(style.height, 0, 256);
    if (size == 0) return;
    const int32_t rowStep = height * 100 / size;
    if (rowStep == 0 || cell != 64 + 32 * (size / 8)) return;
    const bool turned = style.rotation == 1 || style.rotation == 3;
    const int64_t gw = turned ? height : size, gh = turned ? size : height;
    if (x < 0 || y < 0 || x + gw > w || y + gh > h) return;
    int32_t corners[4];
    Glyph_GradientCorners(style.gradient, style.rotation, style.colour,
                          style.colour2 == -1 ? style.colour : style.colour2, corners);
    const Rgb tl = Split(corners[0]), tr = Split(corners[1]), bl = Split(corners[2]), br = Split(corners[3]);
    const int32_t perPixel = smooth ? 4 : 1, rowBytes = cell / 8;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t source = i * 100 * perPixel / rowStep;
        if (source >= cell) continue;
        const uint8_t* rows[4];
        for (int k = 0; k < perPixel; ++k)
            rows[k] = source + k < cell ? bits + static_cast<size_t>(source + k) * rowBytes : paper.data();
        const Rgb left = Lerp(tl, bl, i, height - 1), right = Lerp(tr, br, i, height - 1);
        for (int32_t j = 0; j < size; ++j) {
            const Rgb c = Lerp(left, right, j, size - 1);
            int32_t px = x + j, py = y + i;
            if (style.rotation == 1) px = x + height - 1 - i, py = y + j;
            if (style.rotation == 2) px = x + size - 1 - j, py = y + height - 1 - i;
            if (style.rotation == 3) px = x + i, py = y + size - 1 - j;
            uint8_t* p = pixels + (static_cast<size_t>(py) * w + px) * 4;
            const auto put = [p](Rgb v, int32_t a) {
                p[0] = static_cast<uint8_t>(v.b), p[1] = static_cast<uint8_t>(v.g), p[2] = static_cast<uint8_t>(v.r);
                p[3] = static_cast<uint8_t>(a);
            };
            if (!smooth) {
                const bool ink = ((rows[0][j / 8] >> (7 - j % 8)) & 1) == 0;
                if (ink)
                    put(c, 255);
                else if (!style.blend)
                    put({0, 0, 0}, 255);
                continue;
            }
            const int32_t alpha = Alpha(rows, j);
            if (!style.blend) {
                put(c, alpha);
                continue;
            }
            const int32_t s = alpha + 1, a = p[3], a2 = a + s - ((a * s) >> 8) - 1;
            const Rgb below{p[2], p[1], p[0]};
            put({below.r + (c.r - below.r) * s / (a2 + 1), below.g + (c.g - below.g) * s / (a2 + 1),
                 below.b + (c.b - below.b) * s / (a2 + 1)},
                a2);
        }
    }
}

} // namespace ref

class GlyphBlitTest : public TextTest {
protected:
    static constexpr int32_t CW = 160, CH = 160;

    // The levels this processor runs; each test leaves the fixture to restore the installed one.
    static std::vector<PxImpl> Levels()
    {
        std::vector<PxImpl> out;
        for (PxImpl impl : {PX_IMPL_SCALAR, PX_IMPL_SSE2, PX_IMPL_AVX2})
            if (Px_ImplAvailable(impl)) out.push_back(impl);
        return out;
    }
    // A fresh canvas of w x h (at most 300 x 300) random pixels.
    LayerRecord* Canvas(int32_t w, int32_t h, std::mt19937& rng)
    {
        if (Node("W0/t")) Layer_FreeNode(Node("W0/t"));
        MakeLeaf("t", w, h, 0, 0, 9);
        LayerRecord* r = Rec("W0/t");
        Repaint(r, rng);
        return r;
    }
    // Random pixels whose alpha is often 0 or 255, as text layers hold; made once, each case
    // takes them from a place of its own.
    static void Repaint(LayerRecord* r, std::mt19937& rng)
    {
        static const std::vector<uint8_t> noise = [] {
            std::mt19937 make(21);
            std::vector<uint8_t> bytes(4 * 300 * 300);
            for (size_t k = 0; k < bytes.size(); k += 4) {
                const uint32_t kind = make() % 4;
                for (int c = 0; c < 3; ++c) bytes[k + c] = static_cast<uint8_t>(make());
                bytes[k + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(make());
            }
            return bytes;
        }();
        const size_t bytes = static_cast<size_t>(r->width) * r->height * 4;
        const size_t from = 4 * (rng() % ((noise.size() - bytes) / 4 + 1));
        std::memcpy(r->pixels, noise.data() + from, bytes);
        r->hasAlpha = 0;
    }
    // The current slot's cell for `size`, inked at random: whole bytes of ink or paper and
    // mixed ones, so that 4x4 blocks take every count.
    static uint8_t* RandomCell(int32_t size, int32_t height, int32_t smooth, std::mt19937& rng, int32_t* cell)
    {
        int32_t advance = 0, measured = 0;
        EXPECT_EQ(Glyph_Rasterise(" ", size, height, 0, smooth, &advance, &measured), 0);
        uint8_t* bits = Glyph_CellBits(cell);
        const size_t bytes = static_cast<size_t>(*cell) * *cell / 8;
        for (size_t k = 0; k < bytes; ++k) {
            const uint32_t kind = rng() % 3;
            bits[k] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng());
        }
        return bits;
    }
    // The picture's bytes, into a buffer kept between cases.
    static void Keep(const LayerRecord* r, std::vector<uint8_t>* into)
    {
        into->assign(r->pixels, r->pixels + static_cast<size_t>(r->width) * r->height * 4);
    }
    static bool Same(const LayerRecord* r, const std::vector<uint8_t>& want)
    {
        return want.size() == static_cast<size_t>(r->width) * r->height * 4 &&
               std::memcmp(r->pixels, want.data(), want.size()) == 0;
    }
};

TEST_F(GlyphBlitTest, EveryBlitMatchesThePixelByPixelReference)
{
    std::mt19937 rng(11);
    struct Shape {
        int32_t size, height;
    };
    const Shape shapes[] = {{20, 20}, {20, 31}, {33, 17}, {64, 64}, {9, 3}, {5, 60}, {1, 1}};
    LayerRecord* r = Canvas(CW, CH, rng);
    std::vector<uint8_t> want;
    for (const Shape& shape : shapes)
        for (int32_t smooth : {1, 0}) {
            int32_t cell = 0;
            const uint8_t* bits = RandomCell(shape.size, shape.height, smooth, rng, &cell);
            for (PxImpl impl : Levels()) {
                ASSERT_EQ(Px_UseKernels(g_pxSet, impl), 0);
                for (int32_t blend : {0, 1})
                    for (int32_t rotation : {0, 1, 2, 3, 7})
                        for (int32_t gradient : {0, 3, 6, 9}) {
                            const GlyphStyle style{static_cast<int32_t>(rng() & 0xFFFFFF),
                                                   rng() % 4 == 0 ? -1 : static_cast<int32_t>(rng() & 0xFFFFFF),
                                                   gradient,
                                                   rotation,
                                                   shape.size,
                                                   shape.height,
                                                   0,
                                                   smooth,
                                                   blend};
                            const bool turned = rotation == 1 || rotation == 3;
                            const int32_t w = turned ? shape.height : shape.size;
                            const int32_t h = turned ? shape.size : shape.height;
                            // Inside, fitting the bottom-right corner exactly, one pixel past it.
                            const int32_t xs[] = {static_cast<int32_t>(rng() % (CW - w)), CW - w, CW - w + 1};
                            const int32_t ys[] = {static_cast<int32_t>(rng() % (CH - h)), CH - h, CH - h};
                            for (int at = 0; at < 3; ++at) {
                                Repaint(r, rng);
                                Keep(r, &want);
                                ref::Blit(smooth, style, bits, cell, xs[at], ys[at], want.data(), CW, CH);
                                (smooth ? Glyph_BlitSmooth : Glyph_BlitSharp)(style, xs[at], ys[at], Node("W0/t"));
                                ASSERT_TRUE(Same(r, want))
                                    << "level " << impl << " smooth " << smooth << " blend " << blend << " rotation "
                                    << rotation << " gradient " << gradient << " size " << shape.size << " height "
                                    << shape.height << " at " << xs[at] << "," << ys[at];
                            }
                        }
            }
        }
}

TEST_F(GlyphBlitTest, SizesWhoseRowsRunPastTheCell)
{
    // Short, wide glyphs take their smooth rows far down the cell: rows at its foot read
    // paper below it, rows past it are not drawn.
    std::mt19937 rng(12);
    LayerRecord* r = Canvas(256, 256, rng);
    std::vector<uint8_t> want;
    for (PxImpl impl : Levels()) {
        ASSERT_EQ(Px_UseKernels(g_pxSet, impl), 0);
        for (int32_t size : {2, 7, 8, 15, 63, 100, 127, 200, 255, 256})
            for (int32_t height : {1, 2, 5, 17, 64, 129, 256})
                for (int32_t smooth : {1, 0}) {
                    int32_t cell = 0;
                    const uint8_t* bits = RandomCell(size, height, smooth, rng, &cell);
                    const GlyphStyle style{0x123456, 0xFEDCBA, 1, 0, size, height, 0, smooth, static_cast<int32_t>(rng() % 2)};
                    Repaint(r, rng);
                    Keep(r, &want);
                    ref::Blit(smooth, style, bits, cell, 0, 0, want.data(), 256, 256);
                    (smooth ? Glyph_BlitSmooth : Glyph_BlitSharp)(style, 0, 0, Node("W0/t"));
                    ASSERT_TRUE(Same(r, want)) << "level " << impl << " size " << size << " height " << height
                                               << " smooth " << smooth;
                }
    }
}

TEST_F(GlyphBlitTest, OutlinesAndShadowsOfRealCharactersAreTheReferenceCopies)
{
    // The copies of one drawn character, some of them off the layer's edge (those are left
    // out whole), in the order outline copies overlap.
    struct Offset {
        int32_t dx, dy;
    };
    const auto offsets = [](int64_t outline) {
        if (outline <= 0) return std::vector<Offset>{{0, 0}};
        if (outline <= 10) {
            const int32_t h = static_cast<int32_t>(outline);
            return std::vector<Offset>{{h, -h}, {h, 0}, {h, h}, {0, -h}, {0, 0}, {0, h}, {-h, -h}, {-h, 0}, {-h, h}};
        }
        const int32_t s = static_cast<int32_t>(outline - 10);
        return std::vector<Offset>{{s, 0}, {0, s}, {s, s}};
    };
    std::mt19937 rng(13);
    LayerRecord* r = Canvas(CW, CH, rng);
    std::vector<uint8_t> want;
    for (PxImpl impl : Levels()) {
        ASSERT_EQ(Px_UseKernels(g_pxSet, impl), 0);
        for (int64_t outline : {0, 2, 10, 13})
            for (int32_t smooth : {1, 0})
                for (int32_t blend : {1, 0})
                    for (int32_t rotation : {0, 1})
                        for (const char* ch : {"あ", "W", "g"})
                            for (int32_t x : {1, 40}) {
                                const GlyphStyle style{0xFF8000, 0x0080FF, 5, rotation, 24, 30, 0, smooth, blend};
                                Repaint(r, rng);
                                Keep(r, &want);
                                Glyph_Draw(ch, style, outline, x, 20, Node("W0/t"));
                                int32_t cell = 0;
                                const uint8_t* bits = Glyph_CellBits(&cell);
                                for (const Offset& o : offsets(outline))
                                    ref::Blit(smooth, style, bits, cell, x + o.dx, 20 + o.dy, want.data(), CW, CH);
                                ASSERT_TRUE(Same(r, want)) << "level " << impl << " outline " << outline << " smooth "
                                                           << smooth << " blend " << blend << " rotation " << rotation
                                                           << " x " << x;
                            }
    }
}

// Every coverage over every alpha below, every colour difference in each channel (the colours
// themselves at random), through rows at every level and down a column; and AVX2 rows leave
// the YMM upper halves clear.
TEST_F(GlyphBlitTest, SmoothBlendOfEveryPixelAtEveryLevel)
{
    std::mt19937 rng(14);
    const bool readYmm = qvtest::CanReadYmmState();
    const std::vector<PxImpl> levels = Levels();
    std::vector<uint32_t> below, src, want, got;
    for (int32_t alpha = 0; alpha < 256; ++alpha) {
        below.clear(), src.clear(), want.clear();
        for (int32_t a = 0; a < 256; ++a)
            for (int32_t diff = -255; diff <= 255; diff += 3) { // the other channels take diff + 1, diff + 2
                uint32_t under = static_cast<uint32_t>(a) << 24, over = static_cast<uint32_t>(alpha) << 24;
                const int32_t s = alpha + 1, a2 = a + s - ((a * s) >> 8) - 1;
                uint32_t out = static_cast<uint32_t>(a2) << 24;
                for (int ch = 0; ch < 3; ++ch) {
                    const int32_t d = std::min(diff + ch, 255);
                    const int32_t lo = std::max(0, -d), hi = std::min(255, 255 - d);
                    const int32_t c = lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
                    under |= static_cast<uint32_t>(c) << (8 * ch);
                    over |= static_cast<uint32_t>(c + d) << (8 * ch);
                    out |= static_cast<uint32_t>(c + d * s / (a2 + 1)) << (8 * ch);
                }
                below.push_back(under);
                src.push_back(over);
                want.push_back(out);
            }
        const auto count = static_cast<int32_t>(below.size());
        for (PxImpl impl : levels) {
            ASSERT_EQ(Px_UseKernels(g_pxSet, impl), 0);
            for (int32_t step : {1, 3}) {
                got.assign(below.size() * static_cast<size_t>(step), 0);
                for (size_t k = 0; k < below.size(); ++k) got[k * step] = below[k];
                if (readYmm) qvtest::ClearYmmUpper();
                Glyph_WriteRow(GLYPH_ROW_BLEND, got.data(), step, src.data(), count);
                if (readYmm) {
                    ASSERT_FALSE(qvtest::YmmUpperDirty()) << "level " << impl;
                }
                for (size_t k = 0; k < below.size(); ++k)
                    ASSERT_EQ(got[k * step], want[k]) << "level " << impl << " step " << step << " alpha " << alpha
                                                       << std::hex << " below " << below[k] << " src " << src[k];
            }
        }
        for (size_t k = 0; k < below.size(); k += 37) ASSERT_EQ(Glyph_BlendPixel(below[k], src[k]), want[k]);
    }
}

} // namespace

// BMP pictures: files ImageMagick writes in every depth the reader takes decode to the
// pixels ImageMagick reads from them; the writer's fixtures reach the header fields no tool
// sets (colour counts, the palette after a larger header, other depths); every header that
// lies about its file is refused with its code and leaves the picture as it was.
#include "include/transparent_color.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/bmp_writer.h"
#include "tools/gamedata/bytes.h"

#include <cstring>

using namespace imgtest;
using gamedata::BmpOptions;
using gamedata::BuildBmp;

namespace {

constexpr int32_t W = 37, H = 23;

struct Variant {
    const char* file;
    const char* source; // "alpha" or "opaque"
    const char* options;
    uint16_t bits;
    uint32_t infoSize;
    uint8_t hasAlpha;
};

const Variant VARIANTS[] = {
    {"bilevel.bmp", "opaque", "-type bilevel BMP3:", 1, 40, 0},
    {"palette4.bmp", "opaque", "-colors 12 -type palette -compress none BMP3:", 4, 40, 0},
    {"palette4-v5.bmp", "opaque", "-colors 12 -type palette -compress none BMP:", 4, 124, 0},
    {"palette8.bmp", "opaque", "-colors 200 -type palette -compress none BMP3:", 8, 40, 0},
    {"palette8-v5.bmp", "opaque", "-colors 200 -type palette -compress none BMP:", 8, 124, 0},
    {"rgb565.bmp", "opaque", "-alpha off -define bmp:subtype=RGB565 BMP:", 16, 124, 0},
    {"rgb555.bmp", "opaque", "-alpha off -define bmp:subtype=RGB555 BMP:", 16, 124, 0},
    {"rgb.bmp", "opaque", "-alpha off -type truecolor BMP3:", 24, 40, 0},
    {"rgb-v5.bmp", "opaque", "-alpha off -type truecolor BMP:", 24, 124, 0},
    {"rgba.bmp", "alpha", "-type truecolormatte BMP:", 32, 124, 1},
};

class Bmp : public MadeFilesTest<Bmp> {
protected:
    static void SetUpTestSuite()
    {
        files_ = new MadeFiles;
        WritePam(files_->Dir() / "alpha.pam", W, H, SeededBgra(W, H, 31), true);
        WritePam(files_->Dir() / "opaque.pam", W, H, SeededBgra(W, H, 32, Alpha::Opaque), false);
        for (const Variant& v : VARIANTS)
            files_->Make(v.file, files_->Path(std::string(v.source) + ".pam") + " " + v.options);
        files_->Make("rle8.bmp", files_->Path("opaque.pam") + " -colors 200 -type palette -compress RLE BMP3:");
    }
    static std::string Pixels(const std::string& name) { return files_->MagickBgra(name); }
};

// Stored pixel values of a picture, one byte each (palette indices).
std::string Indices(int32_t w, int32_t h, int modulo)
{
    std::string out;
    for (int32_t i = 0; i < w * h; ++i) out += static_cast<char>((i * 7 + i / w) % modulo);
    return out;
}

// What a palette of `count` entries (0x00RRGGBB, i * 0x010305 + 0x102030) gives for each
// index: the entry made opaque, or opaque black past the palette.
std::string Through(const std::string& indices, int count)
{
    std::string out;
    for (char c : indices) {
        const int i = static_cast<uint8_t>(c);
        const uint32_t v = i < count ? 0xFF000000u | (0x102030u + i * 0x010305u) : 0xFF000000u;
        out.append(reinterpret_cast<const char*>(&v), 4);
    }
    return out;
}

std::vector<uint32_t> Palette(int count)
{
    std::vector<uint32_t> p;
    for (int i = 0; i < count; ++i) p.push_back(0x102030u + static_cast<uint32_t>(i) * 0x010305u);
    return p;
}

// Decodes through the type's decoder alone: 0 and the picture, or the failure.
int DecodeBmp(const std::string& bytes, Picture* picture)
{
    return MemoryFile(bytes, FTYPE_BMP).Decode(picture);
}

} // namespace

TEST_F(Bmp, EveryDepthImageMagickWritesDecodesToThePixelsItReads)
{
    for (const Variant& v : VARIANTS) {
        const std::string bmp = File(v.file);
        ASSERT_GE(bmp.size(), 54u) << v.file;
        // The file is what the case claims to test.
        EXPECT_EQ(gamedata::LoadU32(bmp, 14), v.infoSize) << v.file;
        EXPECT_EQ(static_cast<uint8_t>(bmp[28]), v.bits) << v.file;

        qvtest::ReportCapture capture;
        Picture picture;
        ASSERT_EQ(DecodeBmp(bmp, &picture), 0) << v.file;
        EXPECT_EQ(picture.width, W);
        EXPECT_EQ(picture.height, H);
        EXPECT_EQ(picture.hasAlpha, v.hasAlpha) << v.file;
        const std::string expected = Pixels(v.file);
        EXPECT_EQ(FirstDifference(picture.Bytes(), expected), -1) << v.file;
        EXPECT_TRUE(capture.reports().empty()) << v.file;
    }
}

TEST_F(Bmp, CompressedFilesAreRefused)
{
    const std::string rle = File("rle8.bmp");
    ASSERT_EQ(gamedata::LoadU32(rle, 30), 1u); // RLE8
    ExpectRefused("RLE8 from ImageMagick", rle, FTYPE_BMP, {100090});
    const std::string samples = Indices(5, 3, 16);
    BmpOptions rle4;
    rle4.bits = 4;
    rle4.palette = Palette(16);
    rle4.compression = 2;
    ExpectRefused("RLE4", BuildBmp(5, 3, samples, rle4), FTYPE_BMP, {100090});
    BmpOptions packed16;
    packed16.bits = 16;
    packed16.compression = 1;
    ExpectRefused("16 bits, compression 1", BuildBmp(5, 3, std::string(30, '\x11'), packed16), FTYPE_BMP,
                  {100090});
}

TEST(BmpFixtures, RowsPalettesAndDepthsAsStored)
{
    struct Case {
        const char* what;
        int32_t w, h;
        std::string samples;
        BmpOptions options;
        std::string expected; // B, G, R, A rows top-down
        uint8_t hasAlpha = 0;
    };
    std::vector<Case> cases;
    {
        // 3 pixels wide: 9 bytes of data and 3 of padding a row; file row 0 is the bottom.
        Case c{"24-bit, 3 wide", 3, 2, "", {}, ""};
        for (int i = 0; i < 6; ++i) {
            c.samples += {static_cast<char>(i), static_cast<char>(10 + i), static_cast<char>(20 + i)};
            c.expected += {static_cast<char>(i), static_cast<char>(10 + i), static_cast<char>(20 + i), '\xFF'};
        }
        cases.push_back(c);
    }
    // Palette pictures: `entries` written, a colours-used count, indices below `modulo`.
    auto paletted = [&](const char* what, int32_t w, int32_t h, uint16_t bits, int entries, int64_t used,
                        int shown, uint32_t infoSize = 40) {
        Case c{what, w, h, Indices(w, h, 1 << bits), {}, ""};
        c.options.bits = bits;
        c.options.palette = Palette(entries);
        c.options.coloursUsed = used;
        c.options.infoSize = infoSize;
        c.expected = Through(c.samples, shown);
        cases.push_back(c);
    };
    paletted("8-bit with 16 colours used", 9, 4, 8, 16, 16, 16);
    paletted("8-bit with a colour count above the palette's room", 9, 4, 8, 256, 5000, 256);
    paletted("4-bit, colours used 0: the whole palette", 7, 3, 4, 16, 0, 16);
    paletted("4-bit palette after a 108-byte header", 7, 3, 4, 16, -1, 16, 108);
    paletted("1-bit, 33 wide (two words a row)", 33, 2, 1, 2, -1, 2);
    {
        // 5-5-5 without masks; 5-bit values widen by repeating their top bits.
        Case c{"16-bit 5-5-5", 2, 1, "", {}, ""};
        c.options.bits = 16;
        c.samples = {'\x00', '\x7C', '\x21', '\x04'}; // red 31; red 1, green 1, blue 1
        c.expected = {'\x00', '\x00', '\xFF', '\xFF', '\x08', '\x08', '\x08', '\xFF'};
        cases.push_back(c);
    }
    {
        Case c{"16-bit bit fields after a 40-byte header", 2, 1, "", {}, ""};
        c.options.bits = 16;
        c.options.compression = 3;
        c.options.masks = {0xF800, 0x07E0, 0x001F};
        c.samples = {'\xE0', '\x07', '\x1F', '\x00'}; // green 63; blue 31
        c.expected = {'\x00', '\xFF', '\x00', '\xFF', '\xFF', '\x00', '\x00', '\xFF'};
        cases.push_back(c);
    }
    {
        Case c{"32-bit: the four bytes as stored", 2, 2, "", {}, "", 1};
        c.options.bits = 32;
        c.samples = std::string("\x01\x02\x03\x00\x04\x05\x06\x80\x07\x08\x09\xFF\x0A\x0B\x0C\x10", 16);
        c.expected = c.samples;
        cases.push_back(c);
    }
    {
        Case c{"2 bits a pixel: no such depth, a clear picture", 4, 2, Indices(4, 2, 4), {}, ""};
        c.options.bits = 2;
        c.options.palette = Palette(4);
        c.expected = std::string(4 * 2 * 4, '\0');
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        qvtest::ReportCapture capture;
        Picture picture;
        ASSERT_EQ(DecodeBmp(BuildBmp(c.w, c.h, c.samples, c.options), &picture), 0) << c.what;
        EXPECT_EQ(picture.width, c.w) << c.what;
        EXPECT_EQ(picture.height, c.h) << c.what;
        EXPECT_EQ(picture.hasAlpha, c.hasAlpha) << c.what;
        EXPECT_EQ(FirstDifference(picture.Bytes(), c.expected), -1) << c.what;
        EXPECT_TRUE(capture.reports().empty()) << c.what;
    }
    // 3 pixels of 24 bits make 12-byte rows.
    EXPECT_EQ(BuildBmp(3, 2, cases[0].samples).size(), 54u + 2 * 12);
}

TEST(BmpFixtures, AllAlphaZeroLoadsFullyTransparent)
{
    BmpOptions o;
    o.bits = 32;
    Picture picture;
    std::string samples;
    for (int i = 0; i < 6; ++i) samples += std::string("\x40\x41\x42\x00", 4);
    ASSERT_EQ(MemoryFile(BuildBmp(3, 2, samples, o), FTYPE_BMP).Load(&picture), 0);
    EXPECT_EQ(picture.hasAlpha, 1);
    for (int i = 0; i < 6; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, picture.pixels + i * 4, 4);
        EXPECT_EQ(pixel, g_transparentColor);
    }
}

TEST(BmpFixtures, HeadersThatLieAboutTheFileAreRefused)
{
    const std::string samples = std::string(5 * 3 * 3, '\x33');
    const std::string good = BuildBmp(5, 3, samples);
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    BmpOptions topDown;
    topDown.topDown = true;
    BmpOptions core;
    core.infoSize = 12;
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"no signature", "XM" + good.substr(2), 100070},
        {"one byte", "B", 100070},
        {"shorter than its headers", good.substr(0, 53), 100080},
        {"a 12-byte info header", BuildBmp(5, 3, samples, core), 100080},
        {"an info header past the end", patched(14, 4000), 100080},
        {"data offset 10", patched(10, 10), 100080},
        {"data offset past the end", patched(10, static_cast<uint32_t>(good.size())), 100080},
        {"data offset that would wrap", patched(10, 0xFFFFFFF0u), 100080},
        {"last row cut", good.substr(0, good.size() - 2), 100080},
        {"width 8193", patched(18, 8193), 100091},
        {"height 8193", patched(22, 8193), 100091},
        {"width 0", patched(18, 0), 100091},
        {"negative width", patched(18, static_cast<uint32_t>(-5)), 100091},
        {"height 0", patched(22, 0), 100091},
        {"rows stored top-down", BuildBmp(5, 3, samples, topDown), 100092},
        {"far too tall, top-down", patched(22, static_cast<uint32_t>(-9000)), 100092},
    };
    for (const Case& c : cases) ExpectRefused(c.what, c.bytes, FTYPE_BMP, {c.code});

    // Only the last row's padding missing: every pixel is there.
    Picture picture;
    EXPECT_EQ(DecodeBmp(good.substr(0, good.size() - 1), &picture), 0);
    EXPECT_EQ(picture.Bytes().substr(0, 4), std::string("\x33\x33\x33\xFF", 4));
}

TEST(BmpFixtures, ThePaletteStopsAtTheEndOfTheFile)
{
    // A lying data offset puts the 256-entry palette over the rows and past the end: the
    // entries the file holds are read, the rest stay opaque black.
    BmpOptions o;
    o.bits = 8;
    o.palette = {};
    o.coloursUsed = 256;
    o.dataOffset = 54;
    const std::string samples(4, '\x02');
    const std::string bmp = BuildBmp(4, 1, samples, o);
    Picture picture;
    ASSERT_EQ(DecodeBmp(bmp, &picture), 0);
    // Entry 2 lies past the file's 58 bytes: black; entry 0 is the row itself.
    EXPECT_EQ(picture.Bytes(), std::string("\x00\x00\x00\xFF", 4) + std::string("\x00\x00\x00\xFF", 4) +
                                   std::string("\x00\x00\x00\xFF", 4) + std::string("\x00\x00\x00\xFF", 4));
}

TEST(BmpFixtures, Width8192Loads)
{
    Picture picture;
    ASSERT_EQ(DecodeBmp(BuildBmp(8192, 1, std::string(8192 * 3, '\x7F')), &picture), 0);
    EXPECT_EQ(picture.width, 8192);
}

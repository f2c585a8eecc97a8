// PNG decoding against libpng's own simplified decode, over files ImageMagick makes from a
// seeded picture in every colour type, depth and interlace the format has; damaged files
// give their code and leave the picture as it was.
#include "include/engine_state.h"
#include "tests/imagefiles/picture_fixture.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

using namespace imgtest;

namespace {

constexpr int32_t W = 37, H = 23;

struct Variant {
    const char* file;
    const char* source; // the seeded picture: "alpha", "opaque", "grey" or "grey-alpha"
    const char* options;
    int colourType, depth;
    bool trns, interlaced;
    uint8_t hasAlpha;
};

const Variant VARIANTS[] = {
    {"rgba.png", "alpha", "PNG32:", 6, 8, false, false, 1},
    {"rgb.png", "opaque", "PNG24:", 2, 8, false, false, 0},
    {"palette.png", "opaque", "-colors 100 PNG8:", 3, 8, false, false, 0},
    {"palette4.png", "opaque", "-colors 12 -define png:bit-depth=4 PNG8:", 3, 4, false, false, 0},
    {"palette-trns.png", "alpha", "-channel A -threshold 50% +channel -colors 100 PNG8:", 3, 8, true, false,
     1},
    {"grey.png", "grey", "-define png:color-type=0 -define png:bit-depth=8", 0, 8, false, false, 0},
    {"grey4.png", "grey", "-depth 4 -define png:color-type=0 -define png:bit-depth=4", 0, 4, false, false, 0},
    {"grey16.png", "grey", "-depth 16 -define png:color-type=0 -define png:bit-depth=16", 0, 16, false, false,
     0},
    {"grey-trns.png", "grey",
     "-fill black -draw 'rectangle 3,3 9,9' -transparent black -define png:color-type=0 -define "
     "png:bit-depth=8",
     0, 8, true, false, 1},
    {"grey-alpha.png", "grey-alpha", "-define png:color-type=4", 4, 8, false, false, 1},
    {"grey-alpha16.png", "grey-alpha", "-depth 16 -define png:color-type=4 -define png:bit-depth=16", 4, 16,
     false, false, 1},
    {"rgba16.png", "alpha", "-depth 16 PNG64:", 6, 16, false, false, 1},
    {"rgb-trns.png", "opaque",
     "-fill black -draw 'rectangle 3,3 9,9' -transparent black -define png:color-type=2", 2, 8, true, false,
     1},
    {"rgba-interlaced.png", "alpha", "-interlace PNG PNG32:", 6, 8, false, true, 1},
    {"palette-interlaced.png", "opaque", "-colors 100 -interlace PNG PNG8:", 3, 8, false, true, 0},
};

uint32_t LoadBE32(const std::string& s, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void StoreBE32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Offsets of each chunk's length field, by chunk type (the first of each type).
std::map<std::string, size_t> Chunks(const std::string& png)
{
    std::map<std::string, size_t> chunks;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + LoadBE32(png, at))
        chunks.emplace(png.substr(at + 4, 4), at);
    return chunks;
}

// Sets the CRC of the chunk at `at` to match its bytes.
void FixCrc(std::string& png, size_t at)
{
    uint32_t length = LoadBE32(png, at);
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
    StoreBE32(png, at + 8 + length, crc);
}

class Png : public MadeFilesTest<Png> {
protected:
    static void SetUpTestSuite()
    {
        files_ = new MadeFiles;
        WritePam(files_->Dir() / "alpha.pam", W, H, SeededBgra(W, H, 21), true);
        WritePam(files_->Dir() / "opaque.pam", W, H, SeededBgra(W, H, 22, Alpha::Opaque), false);
        // Grey pictures start grey, so a 16-bit file holds 8-bit samples × 257 and cutting
        // to the high byte (ours) and rounding (the reference) agree.
        const std::string grey = SeededBgra(W, H, 23);
        WritePam(files_->Dir() / "grey.pam", W, H, grey, false, true);
        WritePam(files_->Dir() / "grey-alpha.pam", W, H, grey, true, true);
        for (const Variant& v : VARIANTS)
            files_->Make(v.file,
                         files_->Path(std::string(v.source) + ".pam") + " " + PNG_PLAIN + " " + v.options);
        files_->Make("gamma1.png",
                     files_->Path("opaque.pam") + " -define png:include-chunk=gAMA -set gamma 1.0 PNG24:");
        files_->Make("wide.png", "-size 8193x2 xc:red PNG24:");
    }
};

} // namespace

TEST_F(Png, EveryKindOfFileDecodesAsLibpngItselfDecodesIt)
{
    for (const Variant& v : VARIANTS) {
        const std::string png = File(v.file);
        // The file is what the case claims to test.
        auto chunks = Chunks(png);
        ASSERT_TRUE(chunks.count("IHDR")) << v.file;
        const size_t ihdr = chunks["IHDR"] + 8;
        EXPECT_EQ(png[ihdr + 8], v.depth) << v.file;
        EXPECT_EQ(png[ihdr + 9], v.colourType) << v.file;
        EXPECT_EQ(png[ihdr + 12], v.interlaced ? 1 : 0) << v.file;
        EXPECT_EQ(chunks.count("tRNS") == 1, v.trns) << v.file;
        EXPECT_EQ(chunks.count("gAMA"), 0u) << v.file;

        qvtest::ReportCapture capture;
        MemoryFile file(png, FTYPE_PNG);
        Picture picture;
        ASSERT_EQ(file.Decode(&picture), 0) << v.file;
        Reference ref = ReferencePng(png);
        ASSERT_TRUE(ref.ok) << v.file;
        EXPECT_EQ(picture.width, W);
        EXPECT_EQ(picture.height, H);
        EXPECT_EQ(picture.hasAlpha, v.hasAlpha) << v.file;
        EXPECT_EQ(FirstDifference(picture.Bytes(), ref.bgra), -1) << v.file;
        EXPECT_TRUE(capture.codes().empty()) << v.file;
    }
}

TEST_F(Png, AnInterlacedFileGivesThePixelsOfItsPlainForm)
{
    for (auto [interlaced, plain] :
         {std::pair{"rgba-interlaced.png", "rgba.png"}, std::pair{"palette-interlaced.png", "palette.png"}}) {
        Picture a, b;
        ASSERT_EQ(MemoryFile(File(interlaced), FTYPE_PNG).Decode(&a), 0);
        ASSERT_EQ(MemoryFile(File(plain), FTYPE_PNG).Decode(&b), 0);
        EXPECT_EQ(FirstDifference(a.Bytes(), b.Bytes()), -1) << interlaced;
    }
}

// A transparency chunk, in a palette, grey or RGB picture, loads as transparency: the layer
// counts its alpha, the pixels the chunk names are transparent (alpha 0, the transparent
// colour) and every other pixel is opaque as the file has it.
TEST_F(Png, TransparencyChunksLoadAsTransparentPixelsOfALayerWithAlpha)
{
    for (const char* name : {"palette-trns.png", "grey-trns.png", "rgb-trns.png"}) {
        SCOPED_TRACE(name);
        Picture raw, loaded;
        const std::string png = File(name);
        ASSERT_EQ(MemoryFile(png, FTYPE_PNG).Decode(&raw), 0);
        ASSERT_EQ(MemoryFile(png, FTYPE_PNG).Load(&loaded), 0);
        EXPECT_EQ(loaded.hasAlpha, 1);
        const Reference ref = ReferencePng(png);
        ASSERT_TRUE(ref.ok);
        int transparent = 0;
        for (int32_t i = 0; i < W * H; ++i) {
            uint32_t r, l, want;
            std::memcpy(&r, raw.pixels + i * 4, 4);
            std::memcpy(&l, loaded.pixels + i * 4, 4);
            std::memcpy(&want, ref.bgra.data() + i * 4, 4);
            ASSERT_EQ(r, want) << i; // what libpng itself makes of the chunk
            ASSERT_TRUE(r >> 24 == 0 || r >> 24 == 255) << i;
            if (r >> 24 == 0) {
                ++transparent;
                EXPECT_EQ(l, 0x00808080u) << i;
            } else {
                EXPECT_EQ(l, r) << i;
            }
        }
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, W * H);
    }
}

TEST_F(Png, AGammaChunkIsCorrectedForA22Display)
{
    Picture corrected, plain;
    ASSERT_EQ(MemoryFile(File("gamma1.png"), FTYPE_PNG).Decode(&corrected), 0);
    ASSERT_EQ(MemoryFile(File("rgb.png"), FTYPE_PNG).Decode(&plain), 0);
    // The file says linear light; a 2.2 display needs v^(1/2.2). Without the chunk, nothing
    // changes (rgb.png is the same picture).
    int changed = 0;
    for (int32_t i = 0; i < W * H * 4; ++i) {
        const int v = plain.pixels[i], got = corrected.pixels[i];
        if (i % 4 == 3) {
            ASSERT_EQ(got, 255);
            continue;
        }
        const double want = 255.0 * std::pow(v / 255.0, 1.0 / 2.2);
        ASSERT_NEAR(got, want, 1.0) << "byte " << i << " from " << v;
        changed += got != v;
    }
    EXPECT_GT(changed, W * H);
}

TEST_F(Png, DamagedFilesGiveTheirCodeAndLeaveThePictureAsItWas)
{
    const std::string good = File("rgba.png");
    auto chunks = Chunks(good);
    const size_t ihdr = chunks["IHDR"], idat = chunks["IDAT"];
    auto withIhdr = [&](size_t field, uint32_t value) {
        std::string png = good;
        StoreBE32(png, ihdr + 8 + field, value);
        FixCrc(png, ihdr);
        return png;
    };
    std::string badCrc = good;
    badCrc[idat + 8 + 5] ^= 0x40;
    std::string badData = badCrc;
    FixCrc(badData, idat);

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"empty file", "", {ERR_PNG_DECODE}},
        {"signature only", good.substr(0, 8), {ERR_PNG_DECODE}},
        {"cut in the middle", good.substr(0, good.size() / 2), {ERR_PNG_DECODE}},
        {"image data CRC wrong", badCrc, {ERR_PNG_DECODE}},
        {"image data not inflatable", badData, {ERR_PNG_DECODE}},
        {"not a PNG", "\xFF\xD8\xFF\xE0 not a png at all", {ERR_PNG_DECODE}},
        {"width 8193", withIhdr(0, 8193), {ERR_IMAGE_TOO_LARGE}},
        {"height 8193", withIhdr(4, 8193), {ERR_IMAGE_TOO_LARGE}},
        {"width 0", withIhdr(0, 0), {ERR_PNG_DECODE}},
        {"an 8193-pixel file from ImageMagick", File("wide.png"), {ERR_IMAGE_TOO_LARGE}},
    };
    for (const Case& c : cases) ExpectRefused(c.what, c.bytes, FTYPE_PNG, c.codes);

    // Only the end chunk missing: every row is there, and the picture loads.
    qvtest::ReportCapture capture;
    Picture whole, cut;
    ASSERT_EQ(MemoryFile(good, FTYPE_PNG).Decode(&whole), 0);
    ASSERT_EQ(MemoryFile(good.substr(0, good.size() - 12), FTYPE_PNG).Decode(&cut), 0);
    EXPECT_EQ(cut.Bytes(), whole.Bytes());
    EXPECT_TRUE(capture.codes().empty());
}

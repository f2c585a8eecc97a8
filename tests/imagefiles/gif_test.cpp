// GIF pictures: files ImageMagick writes (plain, interlaced, transparent, animated with their
// looping block and comments) decode to the first image's pixels as ImageMagick reads them;
// the writer's fixtures place images on the screen, clip them, carry extensions of many
// sub-blocks, fill and overflow the code table, and break the LZW data in every way it can
// break; refused files give 100215 and leave the picture as it was. PSD files are refused.
#include "imagefiles/gif.h"
#include "include/transparent_color.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/gif_writer.h"

#include <cstring>

using namespace imgtest;
using gamedata::GifControl;
using gamedata::GifImage;
using gamedata::GifWriter;

namespace {

// 23 rows are not a multiple of 8, so the four interlace passes are uneven: 3, 3, 6 and 11 rows. A
// pass that starts or steps wrongly then cannot land on the right rows by chance.
constexpr int32_t W = 37, H = 23;

// One file to be made: the source picture's path comes first on the command line and the options
// follow it.
struct Variant {
    const char* file;
    const char* source;
    const char* options;
    bool interlaced;
    uint8_t hasAlpha;
};

// "alpha" holds fully transparent pixels, which ImageMagick maps to a transparent index.
const Variant VARIANTS[] = {
    {"plain.gif", "opaque", "-colors 64", false, 0},
    {"interlaced.gif", "opaque", "-colors 64 -interlace GIF", true, 0},
    {"transparent.gif", "alpha", "-channel A -threshold 50% +channel -colors 64", false, 1},
    {"transparent-interlaced.gif", "alpha", "-channel A -threshold 50% +channel -colors 64 -interlace GIF", true,
     1},
    {"two-colours.gif", "opaque", "-colors 2", false, 0},
};

class Gif : public MadeFilesTest<Gif> {
protected:
    static void SetUpTestSuite()
    {
        files_ = new MadeFiles;
        // The source pictures have to be on disk before the first Make, whose command reads them.
        // Each has its own seed, so the two frames of the animated file differ.
        WritePam(files_->Dir() / "alpha.pam", W, H, SeededBgra(W, H, 41), true);
        WritePam(files_->Dir() / "opaque.pam", W, H, SeededBgra(W, H, 42, Alpha::Opaque), false);
        WritePam(files_->Dir() / "second.pam", W, H, SeededBgra(W, H, 43, Alpha::Opaque), false);
        for (const Variant& v : VARIANTS)
            files_->Make(v.file, files_->Path(std::string(v.source) + ".pam") + " " + v.options);
        // Animated: a looping block (an application extension) and a comment before the frames.
        files_->Make("animated.gif", "-loop 0 -set comment 'two frames' " + files_->Path("opaque.pam") + " " +
                                         files_->Path("second.pam") + " -colors 64");
        // No options are needed: ImageMagick chooses the output format by the file's extension.
        files_->Make("picture.psd", files_->Path("opaque.pam"));
    }
    static std::string Pixels(const std::string& name, int frame = -1) { return files_->MagickBgra(name, frame); }
};

// Compares a decode with ImageMagick's pixels: fully transparent pixels by their alpha only
// (their colour is the table's, which readers report differently).
void ExpectSamePixels(const std::string& ours, const std::string& magick, const char* what)
{
    // Checked first because the loop indexes both strings by the length of one. An ASSERT here
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(ours.size(), magick.size()) << what;
    for (size_t i = 0; i < ours.size(); i += 4) {
        if (magick[i + 3] == 0) {
            ASSERT_EQ(ours[i + 3], 0) << what << " pixel " << i / 4;
            continue;
        }
        ASSERT_EQ(ours.substr(i, 4), magick.substr(i, 4)) << what << " pixel " << i / 4;
    }
}

// Entries are stored R, G, B as in a GIF colour table. Entry 5 is 15, 250, 55. Green is 255 - i,
// so no two of the 256 possible entries are equal and a wrong index always changes the colour.
std::string Table(int entries)
{
    std::string t;
    for (int i = 0; i < entries; ++i)
        t += {static_cast<char>(i * 3), static_cast<char>(255 - i), static_cast<char>(i * 11 % 256)};
    return t;
}

// B, G, R, A of index i in Table().
std::string Colour(int i, uint8_t alpha = 255)
{
    // The same three formulas as in Table() in the opposite order, so the two must be changed
    // together. Index 5 gives 55, 250, 15 and the alpha.
    return {static_cast<char>(i * 11 % 256), static_cast<char>(255 - i), static_cast<char>(i * 3),
            static_cast<char>(alpha)};
}

std::string Indices(int w, int h, uint32_t seed, int colours)
{
    // The C++ standard fixes the output of mt19937 for a given seed, and the plain modulo avoids
    // the distributions, whose results differ between libraries. The pictures are therefore the
    // same everywhere.
    std::mt19937 rng(seed);
    std::string out;
    for (int i = 0; i < w * h; ++i) out += static_cast<char>(rng() % colours);
    return out;
}

// The indices must hold w * h bytes in picture order, since Screen() reads them by row and column.
// All other fields keep their defaults until a test sets them.
GifImage ImageOf(uint16_t w, uint16_t h, const std::string& indices)
{
    GifImage image;
    image.width = w;
    image.height = h;
    image.indices = indices;
    return image;
}

// The picture a screen shows: the image's pixels through the table at its place, the rest
// clear; pixel indices at or past `filled` (in image order) left clear too.
std::string Screen(int sw, int sh, const GifImage& image, size_t filled = SIZE_MAX, int transparent = -1)
{
    std::string out(static_cast<size_t>(sw) * sh * 4, '\0');
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Counted in the image, not on the screen, so clipped pixels use up part of `filled`
            // as well. With a 6 x 4 image and filled = 10, row 0 is complete and row 1 has its
            // first four pixels.
            const size_t i = static_cast<size_t>(y) * image.width + x;
            const int sx = image.left + x, sy = image.top + y;
            if (i >= filled || sx >= sw || sy >= sh) continue;
            const int index = static_cast<uint8_t>(image.indices[i]);
            // A transparent pixel keeps its colour from the table and only loses its alpha. That
            // differs from an uncovered pixel, whose four bytes are all 0.
            out.replace((static_cast<size_t>(sy) * sw + sx) * 4, 4, Colour(index, index == transparent ? 0 : 255));
        }
    return out;
}

int DecodeGif(const std::string& bytes, Picture* picture)
{
    // Runs the decoder without the later steps of Load(), so transparent pixels still have their
    // table colour and can be compared byte for byte.
    return MemoryFile(bytes, FTYPE_GIF).Decode(picture);
}

} // namespace

TEST_F(Gif, ImageMagickFilesDecodeToThePixelsItReads)
{
    for (const Variant& v : VARIANTS) {
        const std::string gif = File(v.file);
        // 13 bytes are the 6-byte signature and the 7-byte screen descriptor; anything shorter
        // means that the tool made no usable file.
        ASSERT_GE(gif.size(), 13u) << v.file;
        qvtest::ReportCapture capture;
        Picture picture;
        ASSERT_EQ(DecodeGif(gif, &picture), 0) << v.file;
        EXPECT_EQ(picture.width, W);
        EXPECT_EQ(picture.height, H);
        EXPECT_EQ(picture.hasAlpha, v.hasAlpha) << v.file;
        ExpectSamePixels(picture.Bytes(), Pixels(v.file), v.file);
        EXPECT_TRUE(capture.reports().empty()) << v.file;
    }
    // Interlacing changes the order of the rows, not the picture.
    Picture plain, interlaced;
    // Both files come from the same source with the same colour options, so their palettes agree
    // and the decoded bytes can be compared directly.
    ASSERT_EQ(DecodeGif(File("plain.gif"), &plain), 0);
    ASSERT_EQ(DecodeGif(File("interlaced.gif"), &interlaced), 0);
    EXPECT_EQ(plain.Bytes(), interlaced.Bytes());
}

TEST_F(Gif, AnAnimatedFileShowsItsFirstFrame)
{
    const std::string gif = File("animated.gif");
    // Confirms that the looping block was written. Without it the test would not show that the
    // decoder gets past an application extension.
    ASSERT_NE(gif.find("NETSCAPE2.0"), std::string::npos);
    Picture picture;
    ASSERT_EQ(DecodeGif(gif, &picture), 0);
    ExpectSamePixels(picture.Bytes(), Pixels("animated.gif", 0), "animated");
}

TEST_F(Gif, TransparentPixelsTakeTheTransparentColourWhenLoaded)
{
    const std::string gif = File("transparent.gif");
    const std::string magick = Pixels("transparent.gif");
    Picture picture;
    // Load() rather than Decode(): the transparent colour is put in after decoding, so the decoder
    // alone would leave the table's colour in these pixels.
    ASSERT_EQ(MemoryFile(gif, FTYPE_GIF).Load(&picture), 0);
    ASSERT_EQ(picture.Bytes().size(), magick.size());
    size_t transparent = 0;
    for (size_t i = 0; i < magick.size(); i += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, picture.pixels + i, 4);
        if (magick[i + 3] == 0) {
            EXPECT_EQ(pixel, g_transparentColor);
            ++transparent;
        } else {
            // Alpha is byte 3 in memory, which is the top byte of the little-endian 32-bit value.
            EXPECT_EQ(pixel >> 24, 255u);
        }
    }
    // Keeps the loop from passing on a picture that has no transparent pixel at all.
    EXPECT_GT(transparent, 0u);
}

TEST_F(Gif, PsdFilesAreRefused)
{
    const std::string psd = File("picture.psd");
    ASSERT_EQ(psd.substr(0, 4), "8BPS");
    ExpectRefused("ImageMagick's PSD", psd, FTYPE_PSD, {100220});
    // The bare signature gets the same code as a complete file, so the refusal does not depend on
    // what follows it.
    ExpectRefused("four bytes", "8BPS", FTYPE_PSD, {100220});
}

TEST(GifFixtures, ImagesAreDrawnAtTheirPlaceAndClippedToTheScreen)
{
    // At (10, 8) on a 16 x 12 screen, a 20 x 25 image shows 6 columns and 4 rows. The decoder
    // still has to read the clipped pixels, because the data of a row continues past the screen's
    // edge.
    struct Case {
        const char* what;
        int sw, sh;
        uint16_t left, top, w, h;
        bool interlaced;
    } cases[] = {
        {"at top 10 on a taller screen", 12, 30, 0, 10, 12, 9, false},
        {"inside, off the corner", 20, 20, 3, 5, 7, 6, false},
        {"past the right and bottom edges", 16, 12, 10, 8, 20, 25, false},
        {"past the edges, interlaced", 16, 12, 10, 8, 20, 25, true},
        {"wholly outside", 8, 8, 9, 0, 4, 4, false},
        {"wider and taller than the screen", 5, 4, 0, 0, 300, 200, false},
    };
    for (const Case& c : cases) {
        GifImage image = ImageOf(c.w, c.h, Indices(c.w, c.h, 7, 32));
        image.left = c.left;
        image.top = c.top;
        // Screen() takes no notice of this flag: the indices are given in picture order, so the
        // expected picture is the same either way.
        image.interlaced = c.interlaced;
        const std::string gif = GifWriter(static_cast<uint16_t>(c.sw), static_cast<uint16_t>(c.sh), Table(32))
                                    .Image(image)
                                    .Finish();
        Picture picture;
        ASSERT_EQ(DecodeGif(gif, &picture), 0) << c.what;
        EXPECT_EQ(picture.width, c.sw) << c.what;
        EXPECT_EQ(picture.height, c.sh) << c.what;
        // Stays 0 even where the image leaves part of the screen clear: uncovered pixels have
        // alpha 0, but they do not make the picture transparent.
        EXPECT_EQ(picture.hasAlpha, 0) << c.what;
        EXPECT_EQ(FirstDifference(picture.Bytes(), Screen(c.sw, c.sh, image)), -1) << c.what;
    }
}

TEST(GifFixtures, TablesTransparencyAndExtensions)
{
    const std::string indices = Indices(9, 7, 3, 16);
    const GifImage image = ImageOf(9, 7, indices);
    GifControl transparent;
    transparent.transparent = true;
    transparent.transparentIndex = 5;
    // Its writer gets no global table, so the colours can only come from this one.
    GifImage local = image;
    local.localTable = Table(16);
    // The other seed gives it different pixels, so a decoder that drew the second image over the
    // first would fail the comparison.
    GifImage second = ImageOf(9, 7, Indices(9, 7, 4, 16));

    struct Case {
        const char* what;
        std::string gif;
        int transparentIndex;
        uint8_t hasAlpha;
    } cases[] = {
        {"transparent index", GifWriter(9, 7, Table(16)).Control(transparent).Image(image).Finish(), 5, 1},
        {"a local table over no global one", GifWriter(9, 7).Image(local).Finish(), -1, 0},
        // Only the first image's control counts: a later one with transparency does not make
        // the picture transparent, and a later one without does not take it away.
        {"transparency of a later image",
         GifWriter(9, 7, Table(16)).Image(image).Control(transparent).Image(second).Finish(), -1, 0},
        {"no transparency for a later image",
         GifWriter(9, 7, Table(16)).Control(transparent).Image(image).Control({}).Image(second).Finish(), 5, 1},
        {"extensions of several sub-blocks",
         GifWriter(9, 7, Table(16))
             .Comment("first")
             .Extension(0xFE, {"a comment", "in two blocks"})
             .Application("NETSCAPE2.0", {std::string("\x01\x00\x00", 3), "more", "and more"})
             .Application("ICCRGBG1012", {std::string(255, 'p'), std::string(255, 'q'), "r"})
             .Extension(0x01, {std::string(12, '\x01'), "plain text"})
             // Passed over, as the GIF format asks of readers, not a reason to refuse.
             .Extension(0x99, {"a label no reader knows"})
             .Control(transparent)
             .Image(image)
             .Comment("after")
             .Finish(),
         5, 1},
        {"small data blocks", GifWriter(9, 7, Table(16)).Image([&] {
             // Works on a copy, so the other cases keep the usual block size. With one data byte
             // in a sub-block, codes have to be put together across block borders.
             GifImage small = image;
             small.blockBytes = 1;
             return small;
         }()).Finish(),
         -1, 0},
    };
    for (const Case& c : cases) {
        Picture picture;
        ASSERT_EQ(DecodeGif(c.gif, &picture), 0) << c.what;
        EXPECT_EQ(picture.hasAlpha, c.hasAlpha) << c.what;
        // A transparentIndex of -1 matches no index, so those cases expect every pixel opaque.
        EXPECT_EQ(FirstDifference(picture.Bytes(), Screen(9, 7, image, SIZE_MAX, c.transparentIndex)), -1)
            << c.what;
    }
}

TEST(GifFixtures, EveryCodeSizeAndAFullTable)
{
    // For code size n the clear code is 2^n, the end code follows it, and new strings start at 2^n
    // + 2. Size 1 gives 2, 3 and 4; size 11 gives 2048, 2049 and 2050, so its codes are 12 bits
    // wide from the start. At size 8 there is room for 4096 - 258 = 3838 strings, which 60000
    // random pixels fill easily.
    struct Case {
        const char* what;
        int w, h, colours;
        uint8_t minCodeSize;
        bool deferredClear;
    } cases[] = {
        {"code size 2, four colours", 40, 30, 4, 2, false},
        {"code size 1, two colours", 17, 9, 2, 1, false},
        {"code size 8, clears when the table fills", 300, 200, 256, 8, false},
        {"code size 8, 12-bit codes once the table is full", 300, 200, 256, 8, true},
        {"code size 4, no clear on a long run", 200, 150, 16, 4, true},
        {"code size 11 with small indices", 30, 20, 200, 11, false},
    };
    for (const Case& c : cases) {
        GifImage image = ImageOf(static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h),
                                 Indices(c.w, c.h, 11, c.colours));
        image.minCodeSize = c.minCodeSize;
        // When set, the writer sends no clear code for a full table, so the decoder has to go on
        // with 12-bit codes and add no further strings.
        image.lzw.deferredClear = c.deferredClear;
        // The 256-entry table serves all cases, since an entry's colour depends only on its index,
        // not on the table's size.
        const std::string gif =
            GifWriter(static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h), Table(256)).Image(image).Finish();
        Picture picture;
        ASSERT_EQ(DecodeGif(gif, &picture), 0) << c.what;
        EXPECT_EQ(FirstDifference(picture.Bytes(), Screen(c.w, c.h, image)), -1) << c.what;
    }
}

TEST(GifFixtures, BrokenDataEndsTheImageWhereItBreaks)
{
    // A 6 x 4 image of four colours, code size 2: clear 4, end 5, the first new code 6.
    const std::string indices = Indices(6, 4, 9, 4);
    const GifImage whole = ImageOf(6, 4, indices);
    const std::vector<uint16_t> codes = gamedata::GifLzwCodes(indices, 2);
    // Swaps in hand-made codes while `whole` keeps the real indices, so the expected picture is
    // always the start of the same image.
    auto withCodes = [&](std::vector<uint16_t> c) {
        GifImage image = whole;
        image.minCodeSize = 2;
        image.codes = std::move(c);
        return GifWriter(6, 4, Table(4)).Image(image).Finish();
    };
    // Literal codes only, so that each code is one pixel.
    std::vector<uint16_t> literals{4};
    for (char ch : indices) literals.push_back(static_cast<uint16_t>(ch));
    auto literalsThen = [&](size_t keep, std::vector<uint16_t> tail) {
        // The extra 1 keeps the clear code at the front: keep = 10 gives that code and ten
        // literals, which are ten pixels.
        std::vector<uint16_t> c(literals.begin(), literals.begin() + 1 + keep);
        c.insert(c.end(), tail.begin(), tail.end());
        return c;
    };
    // After a clear, eight literals add seven strings, 6 to 12, so the next code can be 13 at most
    // and 30 is beyond it. After a second clear only 0 to 3 stand for pixels, so 6 has nothing to
    // refer to. In both cases the eight pixels already decoded stay.
    struct Case {
        const char* what;
        std::string gif;
        size_t filled; // pixels shown, in image order
    } cases[] = {
        {"the whole image", withCodes(codes), 24},
        {"literal codes", withCodes(literalsThen(24, {5})), 24},
        {"data that stops", withCodes(literalsThen(10, {})), 10},
        {"an end code in the middle", withCodes(literalsThen(13, {5, 1, 1, 1})), 13},
        {"a code not yet in the table", withCodes(literalsThen(8, {30})), 8},
        {"a string code right after a clear", withCodes(literalsThen(8, {4, 6})), 8},
        // The end code with one pixel missing: that pixel stays clear, the rest shows.
        {"the end code one pixel early", withCodes(literalsThen(23, {5})), 23},
    };
    for (const Case& c : cases) {
        qvtest::ReportCapture capture;
        Picture picture;
        // Broken pixel data is no reason to refuse the file: the decode succeeds, nothing is
        // reported, and the unfilled pixels stay clear.
        ASSERT_EQ(DecodeGif(c.gif, &picture), 0) << c.what;
        EXPECT_EQ(FirstDifference(picture.Bytes(), Screen(6, 4, whole, c.filled)), -1) << c.what;
        EXPECT_TRUE(capture.reports().empty()) << c.what;
    }
}

TEST(GifFixtures, RefusedFilesReport100215)
{
    const GifImage image = ImageOf(4, 4, Indices(4, 4, 1, 4));
    // GIF codes are at most 12 bits wide, and a minimum code size of 12 would need 13 for the
    // clear code. 11 is the largest size that works, and the test of code sizes loads it.
    GifImage codeSize12 = image;
    codeSize12.minCodeSize = 12;
    GifImage nothing;
    const std::string good = GifWriter(4, 4, Table(4)).Image(image).Finish();
    // A bad screen size is reported as 100091 in addition to 100215. The cases with a later bad
    // image or an unknown block show that the decoder walks through the whole file, although it
    // draws only the first image. An unknown block is refused, unlike an unknown extension label,
    // which is skipped.
    struct Case {
        const char* what;
        std::string gif;
        std::vector<int> codes;
    } cases[] = {
        {"no trailer", GifWriter(4, 4, Table(4)).Image(image).Finish(false), {100215}},
        {"no image", GifWriter(4, 4, Table(4)).Comment("only").Finish(), {100215}},
        {"code size 12", GifWriter(4, 4, Table(4)).Image(codeSize12).Finish(), {100215}},
        {"code size 12 in a later image", GifWriter(4, 4, Table(4)).Image(image).Image(codeSize12).Finish(), {100215}},
        {"an unknown block", GifWriter(4, 4, Table(4)).Image(image).Raw("\x2A").Finish(), {100215}},
        {"cut inside the header", good.substr(0, 8), {100091, 100215}},
        {"screen 8193 wide", GifWriter(8193, 4, Table(4)).Image(image).Finish(), {100091, 100215}},
        {"screen 0x8000 high", GifWriter(4, 0x8000, Table(4)).Image(image).Finish(), {100091, 100215}},
        {"screen 0 wide", GifWriter(0, 4, Table(4)).Image(image).Finish(), {100091, 100215}},
    };
    for (const Case& c : cases) ExpectRefused(c.what, c.gif, FTYPE_GIF, c.codes);
}

TEST(GifFixtures, LargeScreensAndManyImagesLoad)
{
    GifImage image = ImageOf(3, 2, std::string("\x01\x02\x03\x00\x01\x02", 6));
    Picture wide;
    ASSERT_EQ(DecodeGif(GifWriter(8192, 2, Table(4)).Image(image).Finish(), &wide), 0);
    EXPECT_EQ(wide.width, 8192);
    // 12 bytes are three pixels, the image's first row at the left edge of the screen.
    EXPECT_EQ(wide.Bytes().substr(0, 12), Colour(1) + Colour(2) + Colour(3));
    // More images than any frame table of 8192 would hold: the first is drawn.
    GifWriter many(3, 2, Table(4));
    many.Image(image);
    // Every pixel is index 3, so drawing any of the later images would replace the first one's
    // pattern with a single colour.
    GifImage other = ImageOf(3, 2, std::string(6, '\x03'));
    for (int i = 0; i < 9000; ++i) many.Image(other);
    Picture picture;
    ASSERT_EQ(DecodeGif(many.Finish(), &picture), 0);
    EXPECT_EQ(picture.Bytes(), Screen(3, 2, image));
}

TEST(GifLzw, LinesCarryPendingIndicesOver)
{
    // A run of 40 equal indices compresses into strings longer than a line of 3: what does
    // not fit waits for the next line.
    const std::string indices(40, '\x02');
    const std::string data = gamedata::PackGifCodes(gamedata::GifLzwCodes(indices, 2), 2);
    const std::string blocks = gamedata::GifSubBlocks(data);
    // The line decoder reads its sub-blocks from this shared source, so it has to be set before
    // decoding starts, and `blocks` must stay alive until it is cleared at the end.
    Img_MemReadSet(reinterpret_cast<const uint8_t*>(blocks.data()), blocks.size());
    auto* state = static_cast<GifLzwState*>(Img_GifAlloc(sizeof(GifLzwState)));
    Img_GifStartLzw(state, 2);
    std::string decoded;
    uint8_t line[3];
    // Equal indices give strings of 1, 2, 3, 4 and more. The first line takes 1 + 2, the second
    // takes 3, and the third gets a string of 4, of which one index has to wait. 13 lines of 3
    // make 39 indices.
    for (int row = 0; row < 13; ++row) {
        ASSERT_EQ(Img_GifDecodeLine(state, line, 3), 3) << row;
        decoded.append(reinterpret_cast<char*>(line), 3);
    }
    // The 40th index, asked for alone: a line may be shorter than the ones before it. It is not
    // added to `decoded`, which is why 39 are compared below.
    EXPECT_EQ(Img_GifDecodeLine(state, line, 1), 1);
    EXPECT_FALSE(state->failed);
    EXPECT_EQ(decoded, indices.substr(0, 39));
    // The state came from Img_GifAlloc and goes back through its counterpart. The source is then
    // cleared, so that it does not point into `blocks` once that string is gone.
    Img_GifFree(state);
    Img_MemReadSet(nullptr, 0);
}

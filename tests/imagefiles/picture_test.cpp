// The pixel buffer rule, the transparent-colour pass and the decoder dispatch.
#include "include/engine_state.h"
#include "include/transparent_color.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/error_texts.h"
#include "tools/gamedata/kcg_writer.h"

#include <malloc.h>

#include <cstring>
#include <random>

using namespace imgtest;

// The cases put each side at its limit in turn, not both at once, which keeps the buffers small;
// 37x23 stands for an ordinary size with odd sides.
TEST(PixelBuffer, SidesUpTo8192AreAllocatedWithTheSpareRow)
{
    struct Case {
        int32_t w, h;
    };
    for (Case c : {Case{1, 1}, Case{8192, 1}, Case{1, 8192}, Case{37, 23}}) {
        qvtest::ReportCapture capture;
        uint8_t* p = Img_AllocPixels(nullptr, c.w, c.h, "pic");
        ASSERT_NE(p, nullptr) << c.w << "x" << c.h;
        // Rows, then one spare row and 4 more bytes: for 37x23 that is 3404 + 148 + 4 = 3556.
        // Widening to size_t comes before the multiplication.
        const size_t expected = static_cast<size_t>(c.w) * 4 * c.h + static_cast<size_t>(c.w) * 4 + 4;
        EXPECT_EQ(Px_PictureBytes(c.w, c.h), expected);
        // The allocator may round a request up, so its usable size is only a lower-bound check on
        // what was asked for.
        EXPECT_GE(malloc_usable_size(p), expected);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        // The spare row is there and clear, so neighbour reads past the last row are defined.
        for (size_t i = expected - c.w * 4 - 4; i < expected; ++i) ASSERT_EQ(p[i], 0) << i;
        // Freeing goes through a picture record, so the bare pointer is wrapped in a temporary
        // one, which lives until the end of the full expression and so outlasts the call.
        Img_FreePicture(std::make_unique<ImgPicture>(ImgPicture{c.w, c.h, 0, p}).get());
        EXPECT_TRUE(capture.codes().empty());
        EXPECT_TRUE(capture.boxes().empty());
    }
}

TEST(PixelBuffer, SidesOutside1To8192AreRefusedWithTheBoxAnd100010)
{
    struct Case {
        int32_t w, h;
        const char8_t* text; // boxes are recorded in UTF-8
    };
    // One past the limit on each side, then zero, a negative and the lowest int32_t on both sides.
    // That last value is written as a subtraction because 2147483648 does not fit an int.
    for (Case c : {Case{8193, 5, u8"ＣＧサイズが大きすぎます。X=8193, Y=5"},
                   Case{5, 8193, u8"ＣＧサイズが大きすぎます。X=5, Y=8193"},
                   Case{0, 5, u8"ＣＧサイズが大きすぎます。X=0, Y=5"},
                   Case{5, -1, u8"ＣＧサイズが大きすぎます。X=5, Y=-1"},
                   Case{-2147483647 - 1, -2147483647 - 1,
                        u8"ＣＧサイズが大きすぎます。X=-2147483648, Y=-2147483648"}}) {
        qvtest::ReportCapture capture;
        uint8_t old[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(Img_AllocPixels(nullptr, c.w, c.h, "pic"), nullptr);
        EXPECT_EQ(capture.codes(), std::vector<int>{ERR_NO_MEMORY});
        EXPECT_EQ(BoxTexts(capture), std::vector<std::string>{reinterpret_cast<const char*>(c.text)});
        EXPECT_EQ(old[7], 8);
        // The stop flag is global, so it is cleared for the next case and for the tests that
        // follow.
        g_stopFlag = 0;
    }
}

TEST(PixelBuffer, AnOldBufferKeepsItsContentUpToTheSmallerSize)
{
    qvtest::ReportCapture capture;
    uint8_t* p = Img_AllocPixels(nullptr, 4, 4, nullptr);
    // A 4x4 picture takes 64 + 16 + 4 = 84 bytes, so the pattern runs from 1 to 84 and holds no
    // zero: a kept byte cannot be mistaken for a cleared one.
    for (size_t i = 0; i < Px_PictureBytes(4, 4); ++i) p[i] = static_cast<uint8_t>(i + 1);
    p = Img_AllocPixels(p, 8, 8, nullptr); // larger: everything kept, the rest zero
    // Content is kept by byte offset, not by row: the old 84 bytes, spare row included, stay at
    // the head of the 292-byte buffer although its rows are twice as long.
    for (size_t i = 0; i < Px_PictureBytes(4, 4); ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i + 1));
    EXPECT_EQ(p[Px_PictureBytes(8, 8) - 1], 0);
    p = Img_AllocPixels(p, 2, 2, nullptr); // smaller: the head kept
    for (size_t i = 0; i < Px_PictureBytes(2, 2); ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i + 1));
    ImgPicture owner{2, 2, 0, p};
    Img_FreePicture(&owner);
    EXPECT_EQ(owner.pixels, nullptr);
}

TEST(TransparentColor, OnlyPixelsWithAlpha0TakeTheColour)
{
    // Alpha is the top byte of each value. Alpha 1 (0x01000000) must survive, and a replaced pixel
    // takes the colour with alpha still 0.
    const uint32_t in[] = {0x00000000, 0x00FFFFFF, 0x01000000, 0x80123456,
                           0xFF000000, 0x00ABCDEF, 0xFFFFFFFF};
    const uint32_t out[] = {0x00808080, 0x00808080, 0x01000000, 0x80123456,
                            0xFF000000, 0x00808080, 0xFFFFFFFF};
    const int32_t w = 7, h = 5; // 35 pixels: groups of 16 and a tail
    WithEachKernelSet([&](int level) {
        uint8_t* p = Img_AllocPixels(nullptr, w, h, nullptr);
        // The pattern of 7 does not divide 16, so each group starts elsewhere in it: pixel 16
        // takes in[2] and pixel 32 takes in[4].
        for (int i = 0; i < w * h; ++i) std::memcpy(p + i * 4, &in[i % 7], 4);
        Img_FixTransparentPixels(p, w, h);
        for (int i = 0; i < w * h; ++i) {
            uint32_t v;
            std::memcpy(&v, p + i * 4, 4);
            EXPECT_EQ(v, out[i % 7]) << i << " level " << level;
        }
        // The spare row is no part of the picture.
        for (int i = w * h * 4; i < w * h * 4 + w * 4 + 4; ++i) ASSERT_EQ(p[i], 0);

        // The colour is read at each pass.
        g_transparentColor = 0x00112233;
        std::memset(p, 0, 4);
        Img_FixTransparentPixels(p, w, h);
        uint32_t first;
        std::memcpy(&first, p, 4);
        EXPECT_EQ(first, 0x00112233u);
        // Put back for the second kernel set, whose expected values assume this colour, and for
        // later tests.
        g_transparentColor = 0x00808080;
        ImgPicture owner{w, h, 0, p};
        Img_FreePicture(&owner);
    });
}

TEST(TransparentColor, BothKernelSetsAgreeOnEveryLengthAndStart)
{
    const ImgKernels* packed = Img_KernelsPacked();
    if (!packed) GTEST_SKIP() << "no packed set on this processor";
    std::mt19937 rng(12);
    std::vector<uint32_t> source(80);
    for (auto& v : source) v = rng() & (rng() % 3 ? 0xFFFFFFFFu : 0x00FFFFFFu); // a third transparent
    // Each start shifts the address by 4 bytes, covering the four pixel positions within 16 bytes;
    // the counts run from 0 to the end of the buffer, so every tail length occurs.
    for (size_t start = 0; start < 4; ++start)
        for (size_t count = 0; count + start <= source.size(); ++count) {
            std::vector<uint32_t> plain = source, fast = source;
            g_imgKernelsPlain.fixTransparent(plain.data() + start, count, 0x00808080);
            packed->fixTransparent(fast.data() + start, count, 0x00808080);
            // The whole vectors are compared, so a write outside the range by just one of the sets
            // fails too.
            ASSERT_EQ(plain, fast) << start << "+" << count;
        }
}

TEST(FrameAlpha, BothKernelSetsWriteTheSameAlphaOnEveryLengthAndStart)
{
    const ImgKernels* packed = Img_KernelsPacked();
    if (!packed) GTEST_SKIP() << "no packed set on this processor";
    std::mt19937 rng(13);
    std::string pixels(80 * 4, '\0'), alpha(80, '\0');
    for (char& c : pixels) c = static_cast<char>(rng());
    for (char& c : alpha) c = static_cast<char>(rng());
    for (size_t start = 0; start < 4; ++start)
        for (size_t count = 0; count + start <= alpha.size(); ++count) {
            // Into another buffer, and in place.
            std::string plain(pixels.size(), '\x55'), fast = plain, inPlace = pixels;
            g_imgKernelsPlain.withAlpha(reinterpret_cast<uint8_t*>(plain.data()) + start * 4,
                                        reinterpret_cast<const uint8_t*>(pixels.data()) + start * 4,
                                        reinterpret_cast<const uint8_t*>(alpha.data()) + start, count);
            packed->withAlpha(reinterpret_cast<uint8_t*>(fast.data()) + start * 4,
                              reinterpret_cast<const uint8_t*>(pixels.data()) + start * 4,
                              reinterpret_cast<const uint8_t*>(alpha.data()) + start, count);
            packed->withAlpha(reinterpret_cast<uint8_t*>(inPlace.data()) + start * 4,
                              reinterpret_cast<const uint8_t*>(inPlace.data()) + start * 4,
                              reinterpret_cast<const uint8_t*>(alpha.data()) + start, count);
            ASSERT_EQ(plain, fast) << start << "+" << count;
            for (size_t i = 0; i < pixels.size() / 4; ++i) {
                // Inside the range only the fourth byte changes, to the alpha value of the same
                // index; outside it the pixel stays as it was.
                const bool written = i >= start && i < start + count;
                ASSERT_EQ(inPlace.substr(i * 4, 3), pixels.substr(i * 4, 3));
                ASSERT_EQ(inPlace[i * 4 + 3], written ? alpha[i] : pixels[i * 4 + 3]) << i;
                if (written) {
                    // The in-place result has just been checked against the inputs, so this
                    // equality also proves the plain output right, and through the comparison
                    // above the packed one.
                    ASSERT_EQ(plain.substr(i * 4, 4), inPlace.substr(i * 4, 4));
                }
            }
        }
}

TEST(DecodePicture, ASuccessfulLoadGivesTransparentPixelsTheColour)
{
    qvtest::ReportCapture capture;
    const std::string bgra = SeededBgra(9, 4, 3);
    MemoryFile file(gamedata::BuildKcg(9, 4, bgra).bytes, FTYPE_KCG);
    Picture picture;
    ASSERT_EQ(file.Load(&picture), 0);
    std::string expected = bgra;
    // The transparent-colour pass redone by hand: B, G, R, A bytes 80 80 80 00 are the value
    // 0x00808080. Pixel 0 of the seeded picture has alpha 0, so at least one pixel takes this
    // path.
    for (size_t i = 0; i < expected.size(); i += 4)
        if (expected[i + 3] == 0) std::memcpy(&expected[i], "\x80\x80\x80\x00", 4);
    EXPECT_EQ(picture.Bytes(), expected);
    EXPECT_EQ(picture.hasAlpha, 1);
    EXPECT_TRUE(capture.codes().empty());
}

TEST(DecodePicture, ATypeWithoutDecoderReports100030NamingCommandAndFile)
{
    qvtest::ReportCapture capture;
    // A format of just the two arguments makes the report text show which command and file name
    // were passed, and in which order.
    const std::string texts = gamedata::ErrorTextTable({{ERR_FILE_KIND, "%s:%s"}});
    Err_SetTextImage(reinterpret_cast<const uint8_t*>(texts.data()), texts.size());
    // The bytes are the same for all four, so the refusal depends on the type alone, including
    // 200, a number given without a named constant.
    for (uint8_t type : {uint8_t{FTYPE_OGG}, uint8_t{FTYPE_WAV}, uint8_t{FTYPE_NONE}, uint8_t{200}}) {
        MemoryFile file("OggS and more", type);
        Picture picture;
        picture.Set(1, 1, "\x01\x02\x03\x04", 1);
        FileLocator loc = file.Locator();
        EXPECT_EQ(Img_DecodePicture(&loc, &picture, file.Name(), "lay"), -1);
        EXPECT_EQ(picture.Bytes(), "\x01\x02\x03\x04");
    }
    // One report for each type; the count is asserted first because the loop below would pass on
    // an empty list.
    ASSERT_EQ(capture.reports().size(), 4u);
    for (const auto& r : capture.reports()) {
        EXPECT_EQ(r.code, ERR_FILE_KIND);
        EXPECT_EQ(r.fatal, 1);
        EXPECT_EQ(r.text, "lay:test\\picture");
    }
    // Takes this test's text table out again, so that later tests do not get its format.
    Err_SetTextImage(nullptr, 0);
    g_stopFlag = 0;
}

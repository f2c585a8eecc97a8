// JPEG decoding against TurboJPEG's own decode, over files ImageMagick makes from seeded
// pictures (every chroma subsampling, grey, progressive, sizes off the block grid);
// damaged and refused files give their codes and leave the picture as it was.
#include "include/engine_state.h"
#include "tests/imagefiles/picture_fixture.h"

#include <cstring>

using namespace imgtest;

namespace {

// Checks the JPEG loader on files made once for the whole suite. Each table row gives a file name,
// a size and ImageMagick options, which the suite setup turns into a seeded source picture and
// then a JPEG. The first test decodes every row both with the loader and with the reference and
// compares the bytes. The others take files by name, some cut or extended in memory, and check the
// result, the codes and the pixels.
struct Variant {
    const char* file;
    int32_t w, h;
    const char* options;
};

const Variant VARIANTS[] = {
    {"420.jpg", 37, 23, "-sampling-factor 2x2 -quality 90"},
    {"422.jpg", 37, 23, "-sampling-factor 2x1 -quality 90"},
    {"444.jpg", 37, 23, "-sampling-factor 1x1 -quality 90"},
    {"grey.jpg", 37, 23, "-colorspace Gray"},
    {"progressive.jpg", 37, 23, "-sampling-factor 2x2 -interlace JPEG"},
    {"progressive-grey.jpg", 37, 23, "-colorspace Gray -interlace JPEG"},
    {"420-even.jpg", 64, 32, "-sampling-factor 2x2 -quality 75"},
    {"420-wide.jpg", 203, 9, "-sampling-factor 2x2 -quality 98"},
    {"444-one.jpg", 1, 1, "-sampling-factor 1x1"},
};

class Jpeg : public MadeFilesTest<Jpeg> {
protected:
    static void SetUpTestSuite()
    {
        files_ = new MadeFiles;
        for (const Variant& v : VARIANTS) {
            std::string source = std::string(v.file) + ".pam";
            WritePam(files_->Dir() / source, v.w, v.h, SeededBgra(v.w, v.h, 31, Alpha::Opaque), false);
            files_->Make(v.file, files_->Path(source) + " " + v.options);
        }
        // Reuses the source picture the loop wrote for the 420.jpg row, so it must come after the
        // loop, and renaming that row breaks it.
        files_->Make("cmyk.jpg", files_->Path("420.jpg.pam") + " -colorspace CMYK");
        files_->Make("wide.jpg", "-size 8193x2 xc:red");
    }
};

} // namespace

TEST_F(Jpeg, EveryKindOfFileDecodesAsTurboJpegDecodesIt)
{
    for (const Variant& v : VARIANTS) {
        const std::string jpg = File(v.file);
        Reference ref = ReferenceJpeg(jpg);
        ASSERT_TRUE(ref.ok) << v.file;
        qvtest::ReportCapture capture;
        Picture picture;
        ASSERT_EQ(MemoryFile(jpg, FTYPE_JPG).Load(&picture), 0) << v.file;
        EXPECT_EQ(picture.width, v.w) << v.file;
        EXPECT_EQ(picture.height, v.h) << v.file;
        EXPECT_EQ(picture.hasAlpha, 0) << v.file;
        EXPECT_EQ(FirstDifference(picture.Bytes(), ref.bgra), -1) << v.file;
        EXPECT_TRUE(capture.codes().empty()) << v.file;
    }
}

TEST_F(Jpeg, GreyFilesGiveEqualColoursAndFullAlpha)
{
    Picture picture;
    ASSERT_EQ(MemoryFile(File("grey.jpg"), FTYPE_JPG).Decode(&picture), 0);
    // Pixels are four bytes each with alpha last, so pixel 850, the last of 37 x 23, starts at
    // byte 3400.
    for (int32_t i = 0; i < picture.width * picture.height; ++i) {
        const uint8_t* p = picture.pixels + i * 4;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << i;
    }
}

TEST_F(Jpeg, DamagedAndRefusedFilesGiveTheirCodesAndLeaveThePictureAsItWas)
{
    const std::string baseline = File("420.jpg"), progressive = File("progressive.jpg");
    std::string noise(3000, '\0');
    std::mt19937 rng(5);
    // Keeps the low byte of each draw; the fixed seed and the standard's fixed mt19937 sequence
    // make the noise the same on each run.
    for (char& c : noise) c = static_cast<char>(rng());
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
    };
    // The cuts come from files the first test decodes whole, so a refusal is down to the missing
    // bytes. Multiplying before dividing keeps 600 bytes of a 1000-byte file. The oversized file
    // alone expects two codes, the size report first.
    const Case cases[] = {
        {"empty file", "", {ERR_JPEG_DECODE}},
        {"noise", noise, {ERR_JPEG_DECODE}},
        {"noise after a start marker", "\xFF\xD8" + noise, {ERR_JPEG_DECODE}},
        {"header only", baseline.substr(0, 300), {ERR_JPEG_DECODE}},
        {"baseline cut in the image data", baseline.substr(0, baseline.size() * 3 / 5), {ERR_JPEG_DECODE}},
        {"progressive cut in the image data",
         progressive.substr(0, progressive.size() * 3 / 5),
         {ERR_JPEG_DECODE}},
        {"CMYK", File("cmyk.jpg"), {ERR_JPEG_DECODE}},
        {"8193 wide", File("wide.jpg"), {ERR_IMAGE_TOO_LARGE, ERR_JPEG_DECODE}},
    };
    for (const Case& c : cases) ExpectRefused(c.what, c.bytes, FTYPE_JPG, c.codes);
}

TEST_F(Jpeg, HarmlessFlawsTheLibraryReadsPastStillLoad)
{
    const std::string jpg = File("420.jpg");
    Picture whole;
    ASSERT_EQ(MemoryFile(jpg, FTYPE_JPG).Decode(&whole), 0);
    // The cases below cut or insert two bytes from the end; if the end marker were not there, they
    // would damage image data instead.
    ASSERT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
    std::string stray = jpg;
    // The explicit length is needed because the first stray byte is zero: read as a C string, the
    // literal would insert nothing.
    stray.insert(stray.size() - 2, "\x00\x17\x2A", 3);
    for (auto [what, bytes] : {std::pair{"no end marker", jpg.substr(0, jpg.size() - 2)},
                               std::pair{"stray bytes before the end marker", stray},
                               std::pair{"bytes after the end marker", jpg + "trailing"}}) {
        qvtest::ReportCapture capture;
        Picture picture;
        ASSERT_EQ(MemoryFile(bytes, FTYPE_JPG).Decode(&picture), 0) << what;
        EXPECT_EQ(picture.Bytes(), whole.Bytes()) << what;
        EXPECT_TRUE(capture.codes().empty()) << what;
    }
}

// The picture writers: BMP byte-exact, PNG and JPEG read back by libpng and TurboJPEG, the
// picture never changed by an export, and failed writes that leave nothing behind.
#include "imagefiles/writers.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/bytes.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>

using namespace imgtest;

namespace {

// Names of everything in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator yields names in no set order, so they are sorted before the tests
    // compare them with literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A game folder, current while the object lives, with every box recorded.
struct ExportFolder {
    // The order of the members matters: cd is initialised from dir.path(), so dir must be declared
    // before it. Destruction runs in reverse, so cd ends while dir still exists.
    qvtest::TempDir dir;
    qvtest::CurrentFolder cd{dir.path()};
    qvtest::ReportCapture capture;
};

// Copies the pixel bytes into a string of its own, so a copy taken before an export can be
// compared with one taken after it. Px_PictureBytes sets the length.
std::string WholePicture(const ImgPicture& p)
{
    return std::string(reinterpret_cast<const char*>(p.pixels), Px_PictureBytes(p.width, p.height));
}

} // namespace

TEST(WriteBmp, RowsArePaddedBottomUpWithoutAlpha)
{
    // The widths give rows of 3, 12, 15 and 21 bytes, which need 1, 0, 1 and 3 bytes of padding.
    // Width 4 covers the row that needs none.
    for (int32_t w : {1, 4, 5, 7}) {
        const int32_t h = 3;
        ExportFolder folder;
        Picture picture;
        picture.Set(w, h, SeededBgra(w, h, 40 + w), 1);
        ASSERT_EQ(Img_WriteBmp(&picture, "shot.bmp"), 0) << w;

        // Rounds the row up to a multiple of four: at w 7, (21 + 3) & ~3 is 24.
        const uint32_t rowBytes = (w * 3 + 3) & ~3u;
        gamedata::ByteWriter expected;
        expected.Bytes("BM", 2);
        // 54 is the 14-byte file header plus the 40-byte info header. At w 7 the file holds 54 +
        // 24 * 3 = 126 bytes.
        expected.U32(54 + rowBytes * h);
        expected.U32(0);
        expected.U32(54);
        expected.U32(40);
        expected.U32(w);
        // A positive height tells a BMP reader that the bottom row is stored first.
        expected.U32(h);
        expected.U16(1);
        expected.U16(24);
        // The six zeros are compression, image size, the two resolutions and the two colour
        // counts. An image size of 0 is allowed for uncompressed pixels.
        for (int i = 0; i < 6; ++i) expected.U32(0);
        for (int32_t r = 0; r < h; ++r) {
            // File row r comes from picture row h - 1 - r, so the three rows are written in the
            // order 2, 1, 0.
            const uint8_t* row = picture.pixels + (h - 1 - r) * w * 4;
            // The picture and a 24-bit BMP share the order blue, green, red, so the first three
            // bytes go out unswapped and the alpha byte is dropped.
            for (int32_t x = 0; x < w; ++x) expected.Bytes(row + x * 4, 3);
            expected.Zeros(rowBytes - w * 3);
        }
        EXPECT_EQ(ReadBytes(folder.dir.path() / "shot.bmp"), expected.Data()) << w;
        EXPECT_TRUE(folder.capture.boxes().empty());
    }
}

TEST(WritePng, PicturesWithAlphaReadBackExactlyAtEveryLevel)
{
    const int32_t w = 29, h = 17;
    // Levels -3 and 12 lie outside zlib's 0 to 9; they must still succeed and give the same
    // pixels.
    for (int level : {0, 5, 9, -3, 12}) {
        ExportFolder folder;
        Picture picture;
        picture.Set(w, h, SeededBgra(w, h, 50), 1);
        ASSERT_EQ(Img_WritePng(&picture, "shot.png", level), 0) << level;
        const std::string png = ReadBytes(folder.dir.path() / "shot.png");

        // 8-bit RGBA with the gamma chunk of a 2.2 display.
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // Eight signature bytes and a four-byte length put the chunk type at 12 and its data at
        // 16. Width and height take eight bytes, which leaves the bit depth at 24 and the colour
        // type at 25.
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], 6);
        const size_t gama = png.find("gAMA");
        ASSERT_NE(gama, std::string::npos);
        // LoadU32 reads little-endian, so the stored bytes 00 00 B1 8F (45455) come back as
        // 0x8FB10000.
        EXPECT_EQ(gamedata::LoadU32(png, gama + 4), 0x8FB10000u); // 45455, big-endian

        Reference ref = ReferencePng(png);
        ASSERT_TRUE(ref.ok);
        EXPECT_EQ(FirstDifference(ref.bgra, picture.Bytes()), -1) << level;
        Picture back;
        ASSERT_EQ(MemoryFile(png, FTYPE_PNG).Decode(&back), 0);
        EXPECT_EQ(FirstDifference(back.Bytes(), picture.Bytes()), -1) << level;
        EXPECT_EQ(back.hasAlpha, 1);
    }
}

TEST(WritePng, APictureWithoutAlphaIsWrittenOpaque)
{
    ExportFolder folder;
    const int32_t w = 13, h = 9;
    Picture picture;
    picture.Set(w, h, SeededBgra(w, h, 51), 0); // alpha bytes 0, 255 and between
    ASSERT_EQ(Img_WritePng(&picture, "shot.png", 5), 0);
    Reference ref = ReferencePng(ReadBytes(folder.dir.path() / "shot.png"));
    ASSERT_TRUE(ref.ok);
    std::string opaque = picture.Bytes();
    // Byte 3 of each four is alpha. Only the expected copy is made opaque; the colours must come
    // through as they were, even where the picture's alpha byte is 0.
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = '\xFF';
    EXPECT_EQ(FirstDifference(ref.bgra, opaque), -1);
}

TEST(WriteJpeg, WritesBaselineThatReadsBackClose)
{
    const int32_t w = 64, h = 40;
    // 0 and 1000 are outside the usual 1 to 100. They need only give a baseline file of the right
    // size; closeness is measured at 90 alone.
    for (int quality : {90, 0, 1000}) {
        ExportFolder folder;
        // Smooth colour ramps, which a JPEG at 90 keeps well, in each channel apart, so a
        // channel mix-up shows.
        std::string bgra(w * h * 4, '\xFF');
        // No ramp wraps within a byte: blue ends at 252, green at 234, and red falls from 255 to
        // 90. A wrap would make a hard edge, which JPEG keeps badly.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                bgra[(y * w + x) * 4] = static_cast<char>(x * 4);
                bgra[(y * w + x) * 4 + 1] = static_cast<char>(y * 6);
                bgra[(y * w + x) * 4 + 2] = static_cast<char>(255 - x * 2 - y);
            }
        Picture picture;
        picture.Set(w, h, bgra, 0);
        ASSERT_EQ(Img_WriteJpeg(&picture, "shot.jpg", quality), 0) << quality;
        const std::string jpg = ReadBytes(folder.dir.path() / "shot.jpg");
        // FF C0 opens a baseline frame and FF C2 a progressive one. Compressed JPEG data puts a 00
        // after an FF byte, so it cannot imitate either marker.
        EXPECT_NE(jpg.find("\xFF\xC0"), std::string::npos) << "baseline frame";
        EXPECT_EQ(jpg.find("\xFF\xC2"), std::string::npos) << "no progressive frame";
        Reference ref = ReferenceJpeg(jpg);
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(ref.width, w);
        ASSERT_EQ(ref.height, h);
        if (quality != 90) continue;
        double squared = 0;
        for (size_t i = 0; i < ref.bgra.size(); ++i) {
            if (i % 4 == 3) continue;
            double d = static_cast<uint8_t>(ref.bgra[i]) - picture.pixels[i];
            squared += d * d;
        }
        // The mean is taken over the three colour bytes of each pixel. A limit of 40 dB means a
        // mean squared error below 65025 / 10000, about 6.5.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (w * h * 3)));
        EXPECT_GT(psnr, 40.0);
    }
}

TEST(Writers, AnExportNeverChangesThePicture)
{
    ExportFolder folder;
    const int32_t w = 11, h = 7;
    // With hasAlpha 0 the PNG must come out opaque, so a writer that filled the alpha bytes in
    // place would be caught here.
    for (uint8_t hasAlpha : {0, 1}) {
        Picture picture;
        picture.Set(w, h, SeededBgra(w, h, 53), hasAlpha);
        const std::string before = WholePicture(picture);
        EXPECT_EQ(Img_WriteBmp(&picture, "a.bmp"), 0);
        EXPECT_EQ(Img_WritePng(&picture, "a.png", 5), 0);
        EXPECT_EQ(Img_WriteJpeg(&picture, "a.jpg", 90), 0);
        EXPECT_EQ(WholePicture(picture), before) << int{hasAlpha};
        EXPECT_EQ(picture.hasAlpha, hasAlpha);
    }
}

TEST(Writers, GameNamesFindTheirFoldersAndReplaceAFileWhole)
{
    ExportFolder folder;
    std::filesystem::create_directories(folder.dir.path() / "Save" / "Shots");
    folder.dir.write("Save/Shots/old.png", "an older, longer file that the export replaces");
    Picture picture;
    picture.Set(3, 2, SeededBgra(3, 2, 54), 1);
    // The name differs from the folders on disk in case and in its separators, yet it must reach
    // the existing Save/Shots/old.png. A file written elsewhere would leave the old text to be
    // read back below.
    ASSERT_EQ(Img_WritePng(&picture, "save\\SHOTS\\old.png", 5), 0);
    Reference ref = ReferencePng(ReadBytes(folder.dir.path() / "Save/Shots/old.png"));
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(ref.bgra, picture.Bytes());
    ASSERT_EQ(Img_WriteBmp(&picture, "save\\shots\\new.bmp"), 0);
    EXPECT_EQ(Listing(folder.dir.path() / "Save/Shots"), (std::vector<std::string>{"new.bmp", "old.png"}));
    EXPECT_TRUE(folder.capture.boxes().empty());
}

TEST(Writers, AFailedWriteShowsItsBoxAndLeavesNothingBehind)
{
    ExportFolder folder;
    std::filesystem::create_directories(folder.dir.path() / "taken.png" / "inside");
    std::filesystem::create_directories(folder.dir.path() / "taken.jpg");
    std::filesystem::create_directories(folder.dir.path() / "taken.bmp");
    Picture picture;
    picture.Set(4, 4, SeededBgra(4, 4, 55), 1);
    Picture empty;
    struct Case {
        const char* what;
        int result;
    };
    // A braced list is evaluated from left to right, so all nine exports have run before the first
    // check.
    const Case cases[] = {
        {"no such folder (PNG)", Img_WritePng(&picture, "missing\\shot.png", 5)},
        {"no such folder (JPEG)", Img_WriteJpeg(&picture, "missing\\shot.jpg", 90)},
        {"no such folder (BMP)", Img_WriteBmp(&picture, "missing\\shot.bmp")},
        {"a folder holds the name (PNG)", Img_WritePng(&picture, "taken.png", 5)},
        {"a folder holds the name (JPEG)", Img_WriteJpeg(&picture, "taken.jpg", 90)},
        {"a folder holds the name (BMP)", Img_WriteBmp(&picture, "taken.bmp")},
        {"a picture without pixels (PNG)", Img_WritePng(&empty, "empty.png", 5)},
        {"a picture without pixels (JPEG)", Img_WriteJpeg(&empty, "empty.jpg", 90)},
        {"a picture without pixels (BMP)", Img_WriteBmp(&empty, "empty.bmp")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    // One box for each case, no more and no fewer, each with the same text.
    EXPECT_EQ(BoxTexts(folder.capture), std::vector<std::string>(std::size(cases), "File Create Error."));
    EXPECT_TRUE(folder.capture.codes().empty());
    // No temporary file stays, and the folders in the way are untouched.
    EXPECT_EQ(Listing(folder.dir.path()), (std::vector<std::string>{"taken.bmp", "taken.jpg", "taken.png"}));
    EXPECT_EQ(Listing(folder.dir.path() / "taken.png"), std::vector<std::string>{"inside"});
}

TEST(Writers, AWriteTheDiskRefusesFailsAndKeepsTheOldFile)
{
    ExportFolder folder;
    const std::string old = "the picture exported before";
    for (const char* name : {"shot.png", "shot.jpg", "shot.bmp"}) folder.dir.write(name, old);
    Picture picture;
    // At this size each export needs far more than 200 bytes: the BMP alone takes 54 + 192 * 64 =
    // 12342.
    picture.Set(64, 64, SeededBgra(64, 64, 56), 1);

    // Files may not grow past 200 bytes for a moment: every export fails part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 200;
    // SIGXFSZ has to be ignored before this call: its default action ends the process, whereas an
    // ignored signal lets the write fail with an error.
    setrlimit(RLIMIT_FSIZE, &small);
    // The results are stored and checked later, because the limit holds for every file the process
    // writes, a test log included.
    const int png = Img_WritePng(&picture, "shot.png", 0);
    const int jpg = Img_WriteJpeg(&picture, "shot.jpg", 100);
    const int bmp = Img_WriteBmp(&picture, "shot.bmp");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(png, -1);
    EXPECT_EQ(jpg, -1);
    EXPECT_EQ(bmp, -1);
    EXPECT_EQ(BoxTexts(folder.capture), std::vector<std::string>(3, "File Create Error."));
    // The old text must survive whole, so a writer may not truncate the target before the new data
    // is complete.
    for (const char* name : {"shot.png", "shot.jpg", "shot.bmp"})
        EXPECT_EQ(ReadBytes(folder.dir.path() / name), old) << name;
    EXPECT_EQ(Listing(folder.dir.path()), (std::vector<std::string>{"shot.bmp", "shot.jpg", "shot.png"}));
}

// kcg pictures: every form the writer makes reads back byte-exact; damaged headers and parts
// are refused with their box or code and leave the picture as it was; the file sources
// reach the decoder through a pack entry's type byte.
#include "foundation/pack.h"
#include "foundation/scramble.h"
#include "imagefiles/kcg.h"
#include "include/app_paths.h"
#include "include/engine_state.h"
#include "include/pixel_settings.h"
#include "include/project_settings.h"
#include "layers/pool.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

#include <cstring>

using namespace imgtest;
using gamedata::KcgOptions;
using gamedata::KcgStore;

namespace {

// Builds kcg files in memory with the game data writer, some then patched in the header or flipped
// in a packed part, and decodes them into a picture. A good file must give back the seeded bytes;
// a refused one must return -1, show its box or code and leave an earlier picture untouched. The
// last test goes the longer way, from a pack on disk through the index and the file locator to the
// decoder. The stop flag, worker count, extension order and pack index are globals, so the tests
// that change them set them back or clear them.
KcgOptions Stored()
{
    KcgOptions o;
    o.store = KcgStore::Stored;
    return o;
}

// The split is counted in unpacked bytes, not rows, so it can fall anywhere. For a 37 x 23 picture
// 0 leaves part 1 empty, 3404 leaves part 2 empty, and 37 * 4 * 3 + 2 = 446 ends part 1 two bytes
// into the first pixel of row 3. Level 0 makes zlib store its blocks without compressing them.
KcgOptions Split(int64_t part1Bytes, int level = 6, bool fillUnread = false)
{
    KcgOptions o;
    o.part1Bytes = part1Bytes;
    o.zlibLevel = level;
    o.fillUnread = fillUnread;
    return o;
}

// A picture that a failed load must leave exactly as it was.
struct Previous : Picture {
    // The eight bytes all differ and hasAlpha is 0, where a kcg load sets 1, so even a partly
    // applied load shows up.
    Previous() { Set(2, 1, "\x11\x22\x33\x44\x55\x66\x77\x88", 0); }
    void ExpectUnchanged(const uint8_t* buffer) const
    {
        // Compares the address too: a buffer freed and replaced by one with equal bytes would pass
        // the content check alone.
        EXPECT_EQ(pixels, buffer);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        EXPECT_EQ(hasAlpha, 0);
        EXPECT_EQ(Bytes(), std::string("\x11\x22\x33\x44\x55\x66\x77\x88", 8));
    }
};

} // namespace

TEST(Kcg, EveryFormTheWriterMakesReadsBackExactly)
{
    struct Case {
        const char* what;
        int32_t w, h;
        KcgOptions options;
        // Rows that stop after the options get mixed alpha; only the opaque row names its own.
        Alpha alpha = Alpha::Mixed;
    };
    const Case cases[] = {
        {"stored", 37, 23, Stored()},
        {"two parts, upper half of the rows", 37, 23, {}},
        {"part 1 empty", 37, 23, Split(0)},
        {"part 2 empty", 37, 23, Split(37 * 23 * 4)},
        {"split inside a pixel", 37, 23, Split(37 * 4 * 3 + 2)},
        {"deflate stored blocks", 37, 23, Split(-1, 0)},
        {"unread fields filled", 37, 23, Split(-1, 9, true)},
        {"one pixel", 1, 1, {}},
        {"one pixel stored", 1, 1, Stored()},
        {"opaque", 16, 16, {}, Alpha::Opaque},
        {"8192 wide", 8192, 2, {}},
        {"8192 high", 2, 8192, Stored()},
    };
    for (const Case& c : cases) {
        qvtest::ReportCapture capture;
        const std::string bgra = SeededBgra(c.w, c.h, 5, c.alpha);
        MemoryFile file(gamedata::BuildKcg(c.w, c.h, bgra, c.options).bytes, FTYPE_KCG);
        Picture picture;
        ASSERT_EQ(file.Decode(&picture), 0) << c.what;
        EXPECT_EQ(picture.width, c.w) << c.what;
        EXPECT_EQ(picture.height, c.h) << c.what;
        EXPECT_EQ(picture.hasAlpha, 1) << c.what; // also when every alpha byte is 255
        EXPECT_EQ(FirstDifference(picture.Bytes(), bgra), -1) << c.what;
        EXPECT_TRUE(capture.codes().empty()) << c.what;
        EXPECT_TRUE(capture.boxes().empty()) << c.what;
    }
}

TEST(Kcg, AWrongMagicIsShownOnceAndTheFileStillLoads)
{
    qvtest::ReportCapture capture;
    const std::string bgra = SeededBgra(5, 3, 8);
    gamedata::KcgImage image = gamedata::BuildKcg(5, 3, bgra);
    PatchKcgU32(&image, KCG_OFFSET_MAGIC, 0x0047434A);
    MemoryFile file(image.bytes, FTYPE_KCG);
    Picture picture;
    ASSERT_EQ(file.Decode(&picture), 0);
    EXPECT_EQ(picture.Bytes(), bgra);
    // Comparing the whole list proves there was exactly one box, while the zero result above shows
    // that it did not stop the load.
    EXPECT_EQ(BoxTexts(capture), std::vector<std::string>{"File Check Error."});
    EXPECT_TRUE(capture.codes().empty());
}

TEST(Kcg, DamagedFilesAreRefusedAndLeaveThePictureAsItWas)
{
    const int32_t w = 37, h = 23;
    const std::string bgra = SeededBgra(w, h, 9);
    const uint32_t pictureBytes = w * h * 4;
    const gamedata::KcgImage zlib = gamedata::BuildKcg(w, h, bgra);
    const gamedata::KcgImage stored = gamedata::BuildKcg(w, h, bgra, Stored());
    // Read back from the built header, so the patched sizes below follow whatever split the writer
    // chose.
    const uint32_t part1Unpacked = gamedata::LoadU32(zlib.bytes, KCG_OFFSET_PART1_UNPACKED);
    const uint32_t part2Packed = gamedata::LoadU32(zlib.bytes, KCG_OFFSET_PART2_PACKED);

    auto patched = [](gamedata::KcgImage image, std::vector<std::pair<size_t, uint32_t>> fields) {
        for (auto [offset, value] : fields) PatchKcgU32(&image, offset, value);
        return image.bytes;
    };
    // Takes the bytes by value, so each case damages its own copy; XOR with a non-zero mask is
    // certain to change the byte.
    auto flipped = [](std::string bytes, size_t at) {
        bytes[at] ^= 0x5A;
        return bytes;
    };
    const std::string fileCheck = "File Check Error.";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
        std::vector<std::string> boxes;
    };
    // Some sizes agree only in 32-bit arithmetic: adding 0x80000000 to both unpacked sizes gives
    // 3404 + 2^32, which wraps to the right 3404, and a packed size of 0xFFFFFFF0 acts as -16 when
    // added to an offset. Height 0xFFFFFFFB is -5 when signed and gets the box, not the size code.
    // The last two cases move four bytes between the parts, so the total still fits and only
    // unpacking part 1 can show the mismatch.
    const Case cases[] = {
        {"empty file", "", {}, {fileCheck}},
        {"header cut short", zlib.bytes.substr(0, KCG_HEADER_BYTES - 1), {}, {fileCheck}},
        {"width 8193", patched(zlib, {{KCG_OFFSET_WIDTH, 8193}}), {ERR_IMAGE_TOO_LARGE}, {}},
        {"height 8193", patched(zlib, {{KCG_OFFSET_HEIGHT, 8193}}), {ERR_IMAGE_TOO_LARGE}, {}},
        {"width 0", patched(zlib, {{KCG_OFFSET_WIDTH, 0}}), {}, {fileCheck}},
        {"negative height", patched(zlib, {{KCG_OFFSET_HEIGHT, 0xFFFFFFFB}}), {}, {fileCheck}},
        {"unknown compression", patched(zlib, {{KCG_OFFSET_COMPRESSION, 2}}), {}, {fileCheck}},
        {"stored pixels cut short", stored.bytes.substr(0, stored.bytes.size() - 1), {}, {fileCheck}},
        {"parts larger than the picture",
         patched(zlib, {{KCG_OFFSET_PART2_UNPACKED, pictureBytes - part1Unpacked + 4}}),
         {},
         {fileCheck}},
        {"unpacked sizes wrap to the picture size",
         patched(zlib, {{KCG_OFFSET_PART1_UNPACKED, part1Unpacked + 0x80000000u},
                        {KCG_OFFSET_PART2_UNPACKED, pictureBytes - part1Unpacked + 0x80000000u}}),
         {},
         {fileCheck}},
        {"part 2 past the end of the file",
         patched(zlib, {{KCG_OFFSET_PART2_PACKED, part2Packed + 1}}),
         {},
         {fileCheck}},
        {"packed sizes wrap", patched(zlib, {{KCG_OFFSET_PART1_PACKED, 0xFFFFFFF0u}}), {}, {fileCheck}},
        {"part 1 damaged", flipped(zlib.bytes, zlib.part1Offset + 10), {}, {"Uncompress Status Error 1."}},
        {"part 2 damaged", flipped(zlib.bytes, zlib.part2Offset + 10), {}, {"Uncompress Status Error 2."}},
        {"part 1 yields less than it declares",
         patched(zlib, {{KCG_OFFSET_PART1_UNPACKED, part1Unpacked + 4},
                        {KCG_OFFSET_PART2_UNPACKED, pictureBytes - part1Unpacked - 4}}),
         {},
         {"Uncompress Status Error 1."}},
        {"part 1 yields more than it declares",
         patched(zlib, {{KCG_OFFSET_PART1_UNPACKED, part1Unpacked - 4},
                        {KCG_OFFSET_PART2_UNPACKED, pictureBytes - part1Unpacked + 4}}),
         {},
         {"Uncompress Status Error 1."}},
    };
    for (const Case& c : cases) {
        qvtest::ReportCapture capture;
        // Cleared for each case, because the two size cases leave it at 1 and the next case
        // expects 0.
        g_stopFlag = 0;
        MemoryFile file(c.bytes, FTYPE_KCG);
        Previous picture;
        const uint8_t* buffer = picture.pixels;
        EXPECT_EQ(file.Decode(&picture), -1) << c.what;
        picture.ExpectUnchanged(buffer);
        EXPECT_EQ(capture.codes(), c.codes) << c.what;
        EXPECT_EQ(BoxTexts(capture), c.boxes) << c.what;
        // Boxes carry no code and leave the stop flag alone; the size report is fatal.
        EXPECT_EQ(g_stopFlag.load(), c.codes.empty() ? 0 : 1) << c.what;
    }
    g_stopFlag = 0;
}

// The pool's workers for the life of the object: 0 runs every job on the calling thread.
struct Workers {
    // Initialised before the constructor body runs, so it holds the old count, not the one set
    // there.
    uint8_t kept = g_workerCount;
    explicit Workers(int n)
    {
        if (n == 0) return;
        // The start call takes no argument, so the count has to be in place before it.
        g_workerCount = static_cast<uint8_t>(n);
        EXPECT_EQ(App_StartWorkerPool(), 0);
    }
    ~Workers()
    {
        // Also called when n was 0 and nothing was started. A started pool is stopped while the
        // count still matches it.
        App_StopWorkerPool();
        g_workerCount = kept;
    }
};

TEST(Kcg, PicturesAndDamageReadTheSameWithAnyNumberOfWorkers)
{
    const int32_t w = 61, h = 37;
    const std::string bgra = SeededBgra(w, h, 13);
    // The split is at 61 * 4 * 17 + 3 = 4151 of 9028 bytes, so the first pixel of row 17 gets
    // three bytes from part 1 and its last from part 2, which separate workers may unpack.
    const gamedata::KcgImage zlib = gamedata::BuildKcg(w, h, bgra, Split(w * 4 * 17 + 3));
    std::string badPart2 = zlib.bytes;
    badPart2[zlib.part2Offset + 20] ^= 0x21;
    for (int workers : {0, 1, 2, 3}) {
        Workers pool(workers);
        qvtest::ReportCapture capture;
        for (const std::string& bytes : {zlib.bytes, gamedata::BuildKcg(w, h, bgra, Stored()).bytes}) {
            Picture picture;
            ASSERT_EQ(MemoryFile(bytes, FTYPE_KCG).Decode(&picture), 0) << workers;
            EXPECT_EQ(FirstDifference(picture.Bytes(), bgra), -1) << workers;
        }
        Previous previous;
        const uint8_t* buffer = previous.pixels;
        EXPECT_EQ(MemoryFile(badPart2, FTYPE_KCG).Decode(&previous), -1) << workers;
        previous.ExpectUnchanged(buffer);
        // The capture also spans the two good loads above, so a single box proves that they showed
        // none.
        EXPECT_EQ(BoxTexts(capture), std::vector<std::string>{"Uncompress Status Error 2."}) << workers;
    }
}

TEST(Kcg, APackEntryWithTheKcgTypeByteLoadsUnderAPictureName)
{
    qvtest::TempDir dir;
    qvtest::CurrentFolder cd(dir.path());
    qvtest::ReportCapture capture;
    File_InitScrambleTables();
    g_appendedMode = 0;
    Pack_ResetIndex();
    const std::string bgra = SeededBgra(12, 7, 4);
    // The name says PNG but the bytes are kcg; the type byte, not the extension, has to choose the
    // decoder.
    gamedata::PackFile entry{"bg/Sky.png", gamedata::BuildKcg(12, 7, bgra).bytes, gamedata::PackStore::Stored,
                             FTYPE_KCG};
    dir.write("data.kpf", gamedata::BuildPack({entry}).bytes);
    ASSERT_EQ(Pack_Survey(), 0);

    FileLocator loc;
    char found[FILE_FOUND_NAME_BYTES];
    // Without extension the project's picture order is tried: PNG first here.
    const uint8_t pictureOrder[5] = {1, 2, 3, 4, 5};
    std::memcpy(g_pictureExtOrder, pictureOrder, 5);
    char name[] = "BG\\sky";
    ASSERT_EQ(File_LocateMedia(&loc, found, name, MEDIA_PICTURE), 0);
    EXPECT_EQ(loc.type, FTYPE_KCG);
    Picture picture;
    ASSERT_EQ(Img_DecodePicture(&loc, &picture, found, "lay"), 0);
    EXPECT_EQ(picture.width, 12);
    // This path also rewrites transparent pixels, so the same step is applied to a copy of the
    // source; the in-memory tests compare with the source bytes as they are.
    std::string expected = bgra;
    Img_FixTransparentPixels(reinterpret_cast<uint8_t*>(expected.data()), 12, 7);
    EXPECT_EQ(picture.Bytes(), expected);
    EXPECT_EQ(loc.data, nullptr); // the decoder freed the file image
    EXPECT_TRUE(capture.codes().empty());
    std::memset(g_pictureExtOrder, 0, 5);
    // Drops the entries of a pack whose temporary folder ends with this test.
    Pack_ResetIndex();
}

// The file commands through the command table, as the interpreter calls them: comma-separated
// text read into arrays and counted, layers exported in each format and read back, preloads,
// folders, copies, deletions, programs opened, and every query; each error with its code and
// text, and failed exports that leave nothing under the target name.
#include "foundation/file_source.h"
#include "foundation/pack.h"
#include "imagefiles/writers.h"
#include "include/project_settings.h"
#include "shell/file_commands.h"
#include "tests/imagefiles/memory_file.h"
#include "tests/layers/layer_fixture.h"
#include "tests/shell/png_pixels.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/pack_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using layertest::N;
using layertest::S;
using layertest::V;
using shelltest::PngBgra;
using vmtest::Arg;
using vmtest::E;

namespace {

// The variables the tests hand to commands, numbered apart so that one test can hold a string, an
// integer and a real side by side. SHORT_ARRAY is a string array too, made with two elements to
// see what happens to fields that do not fit.
enum : uint16_t {
    STR = 1000,
    STR_ARRAY = 1001,
    INT = 1002,
    INT_ARRAY = 1003,
    REAL = 1004,
    SHORT_ARRAY = 1005
};

// A reference to element `element` of array `var`.
Arg At(uint8_t p, uint16_t var, int64_t element)
{
    // The index travels as part of the expression, so the command writes to that one element. With
    // element 2 of INT_ARRAY as the target, element 0 keeps its old value.
    return {p, 1, E().Open(var).Int(element).Close()};
}

// A parameter that acts by being given.
Arg Flag(uint8_t p)
{
    // The value has to be 1: for the export formats a parameter given as 2 does not count as asked
    // for.
    return N(p, 1);
}

// Binary mode keeps every byte, which the comparisons of exported files rest on. A file that
// cannot be opened reads as an empty string rather than failing, so a missing file shows up only
// as a mismatch with expected contents.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory iteration has no set order, so the names are sorted by byte value: "Src.txt" comes
// before "keep". Folders are listed as well, but nothing inside them.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Boxes and reports are captured apart. A failed export write shows a box and makes no report, so
// tests of such failures have to look at both.
std::vector<std::string> BoxTexts(const qvtest::ReportCapture& capture)
{
    std::vector<std::string> texts;
    for (const auto& box : capture.boxes()) texts.push_back(box.text);
    return texts;
}

// Runs file commands inside a temporary folder that is also the current one. The pack index, the
// preload tables and the two extension orders are global and outlive a test, so the constructor
// puts them in a known state and the destructor cleans them up or restores them. Tests derive from
// this class whenever they touch any of these.
class FileCommandTest : public layertest::LayerTest {
protected:
    FileCommandTest()
    {
        // Entries surveyed by an earlier test would otherwise still answer for names in packs that
        // are gone. The members are built before this body runs, so the temporary folder is
        // already the current one.
        Pack_ResetIndex();
        std::copy(std::begin(g_pictureExtOrder), std::end(g_pictureExtOrder), savedPictureOrder_);
        std::copy(std::begin(g_soundExtOrder), std::end(g_soundExtOrder), savedSoundOrder_);
        // Names without an extension are completed by trying extensions in these orders, so the
        // tests need fixed ones, whatever the project settings hold. The old orders have to be
        // saved first, as the next lines overwrite them.
        const uint8_t pictures[5] = {1, 2, 3, 4, 5}, sounds[2] = {1, 2};
        std::copy(std::begin(pictures), std::end(pictures), g_pictureExtOrder);
        std::copy(std::begin(sounds), std::end(sounds), g_soundExtOrder);
    }
    ~FileCommandTest() override
    {
        // Each row owns its name and data as malloc'ed blocks. They are freed and the row is
        // cleared before the count goes to zero, because the count bounds the inner loop and a
        // later test must not find freed pointers.
        for (int g = 0; g < PRELOAD_GROUPS; ++g) {
            for (int r = 0; r < g_preloadCount[g]; ++r) {
                std::free(g_preloadRows[g][r].name);
                std::free(g_preloadRows[g][r].data);
                g_preloadRows[g][r] = {};
            }
            g_preloadCount[g] = 0;
            g_preloadBytes[g] = 0;
        }
        Pack_ResetIndex();
        std::copy(std::begin(savedPictureOrder_), std::end(savedPictureOrder_), g_pictureExtOrder);
        std::copy(std::begin(savedSoundOrder_), std::end(savedSoundOrder_), g_soundExtOrder);
    }

    fs::path Path(const std::string& relative) const { return dir_.path() / relative; }

    // Runs a command and expects one fatal report of `code` with `text`; clears the stop.
    void ExpectError(int command, const std::vector<Arg>& args, int code, const std::string& text)
    {
        // Reports pile up over a test, so the count is taken before the run and exactly one more
        // is expected. That catches an error that passes silently as well as one reported twice.
        const size_t before = capture_.reports().size();
        EXPECT_EQ(Run(command, args), -1);
        ASSERT_EQ(capture_.reports().size(), before + 1);
        EXPECT_EQ(LastReport().code, code);
        EXPECT_EQ(LastReport().text, text);
        EXPECT_EQ(LastReport().fatal, 1);
        g_stopFlag = 0;
    }

    // The order of these two members matters: cd_ is initialised from dir_, and since members are
    // destroyed in reverse, the current folder is given up before the temporary folder itself
    // goes.
    qvtest::TempDir dir_;
    qvtest::CurrentFolder cd_{dir_.path()};

private:
    // These must be as long as the global orders, since the copies take their length from the
    // globals and not from here.
    uint8_t savedPictureOrder_[5] = {};
    uint8_t savedSoundOrder_[2] = {};
};

} // namespace

// ---- Comma-separated text.

TEST_F(FileCommandTest, ReadsFieldsIntoAStringArrayAndCountsThem)
{
    MakeString(STR_ARRAY, {8}, "old");
    MakeInt(INT_ARRAY, {4}, -1);
    MakeReal(REAL, {}, -1.0);
    MakeString(SHORT_ARRAY, {2}, "old");
    // The stored name differs in case from each name the commands use below, so every successful
    // read also shows that files are found without regard to case.
    dir_.write("Data/List.CSV", "a,b\r\n\"x,y\",  z\r\nsingle\r\n");

    ASSERT_EQ(Run(CMD_READ_CSV, {S(0, "DATA/list.csv"), Flag(2), V(3, STR_ARRAY)}), 0);
    // Six fields come from the file: two from the first line, two from the second, one from the
    // third, and an empty one after the last line break. Quotes stay in the text and still protect
    // their comma, while the blanks before z are dropped. The last two elements are beyond the
    // fields and keep "old".
    const std::vector<std::string> expected = {"a", "b", "\"x,y\"", "z", "single", "", "old", "old"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Var_GetString(STR_ARRAY, i), expected[i]) << i;

    // The count is the number of elements the reading gives. (A script's string literal
    // writes "\" as "\\".)
    ASSERT_EQ(Run(CMD_READ_CSV, {S(0, "data\\\\list.csv"), Flag(1), At(3, INT_ARRAY, 2)}), 0);
    EXPECT_EQ(Var_GetInt(INT_ARRAY, 2), 6);
    EXPECT_EQ(Var_GetInt(INT_ARRAY, 0), -1);
    ASSERT_EQ(Run(CMD_READ_CSV, {S(0, "data/list.csv"), Flag(1), V(3, REAL)}), 0);
    EXPECT_EQ(Var_GetReal(REAL, 0), 6.0);

    // Fields beyond the array are passed over; nothing to do reads nothing, not even a
    // missing file.
    ASSERT_EQ(Run(CMD_READ_CSV, {S(0, "Data/List.csv"), Flag(2), V(3, SHORT_ARRAY)}), 0);
    // The file gives six fields and the array holds two, so a and b are stored and the other four
    // vanish without a report.
    EXPECT_EQ(Var_GetString(SHORT_ARRAY, 1), std::string("b"));
    EXPECT_EQ(Run(CMD_READ_CSV, {S(0, "missing.csv"), V(3, STR_ARRAY)}), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FileCommandTest, FieldsComeFromEverySourceWholeAndEndAtANul)
{
    MakeString(STR_ARRAY, {4});
    // Long enough to show that a field is not cut at some small buffer size; it has to come back
    // with all 6000 bytes.
    const std::string longField(6000, 'L');
    ASSERT_TRUE(gamedata::WritePack(
        Path("data.kpf").string(),
        {{"packed\\table.csv", std::string("\x95\x5C,\xB1,") + longField + std::string(",nul\0after", 10)}}));
    // The table exists only inside the pack, and packs are known only after a survey, so without
    // this call the read would fail as a missing file. In the packed data the second byte of the
    // first field equals a backslash and must survive, and the explicit length of 10 keeps the NUL
    // and the text after it, so that the last field can be seen to end at "nul".
    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(Run(CMD_READ_CSV, {S(0, "Packed/Table.csv"), Flag(2), V(3, STR_ARRAY)}), 0);
    EXPECT_EQ(Var_GetString(STR_ARRAY, 0), std::string("\x95\x5C"));
    EXPECT_EQ(Var_GetString(STR_ARRAY, 1), std::string("\xB1"));
    EXPECT_EQ(Var_GetString(STR_ARRAY, 2), longField);
    EXPECT_EQ(Var_GetString(STR_ARRAY, 3), std::string("nul"));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FileCommandTest, ReadErrorsAreReportedWithTheirTexts)
{
    MakeString(STR_ARRAY, {4}, "kept");
    MakeInt(INT);
    dir_.write("list.csv", "a,b");

    // The report names the file in lower case, as it was looked up, not as it was given.
    ExpectError(CMD_READ_CSV, {S(0, "Missing.CSV"), Flag(2), V(3, STR_ARRAY)}, 104060,
                "[missing.csv]ファイルが\n存在しません。");
    EXPECT_EQ(Var_GetString(STR_ARRAY, 0), std::string("kept"));

    // A pack surveyed and then taken away cannot be opened.
    ASSERT_TRUE(gamedata::WritePack(Path("gone.kpf").string(), {{"packed.csv", "p"}}));
    // The survey leaves the name in the index, and deleting the pack afterwards does not take it
    // out. The read therefore gets as far as opening the pack and fails with 901040 instead of
    // 104060 for a missing file.
    ASSERT_EQ(Pack_Survey(), 0);
    fs::remove(Path("gone.kpf"));
    ExpectError(CMD_READ_CSV, {S(0, "packed.csv"), Flag(2), V(3, STR_ARRAY)}, 901040,
                "[内部エラー]\n\nパックファイル[packed.csv]が\nオープンできませんでした。");

    // Fields into a number array, a count into a string: reported once.
    ExpectError(CMD_READ_CSV, {S(0, "list.csv"), Flag(2), V(3, INT)}, 101140, "E101140 変数の型が違います。");
    // The list holds two fields, yet the wrong target type gives one report and not one per field;
    // ExpectError would fail on a second.
    ExpectError(CMD_READ_CSV, {S(0, "list.csv"), Flag(1), V(3, STR_ARRAY)}, 101140,
                "E101140 変数の型が違います。");

    if (geteuid() != 0) { // the superuser reads any file
        dir_.write("locked.csv", "x");
        // The file can still be found by name but not opened, which sets error 104010 apart from
        // the missing file's 104060.
        fs::permissions(Path("locked.csv"), fs::perms::none);
        ExpectError(CMD_READ_CSV, {S(0, "locked.csv"), Flag(2), V(3, STR_ARRAY)}, 104010,
                    "[locked.csv]ファイルを\n読み込めませんでした。");
    }
}

// ---- Export.

class ExportTest : public FileCommandTest {
protected:
    // Two layers with different traits: "pic" has alpha and a width of 13, so its 39-byte BMP rows
    // need padding, while "pic.3" has no alpha and is reached by giving the name "pic" with number
    // 3 in parameter 11.
    ExportTest()
    {
        MakeLeaf("pic", PW, PH, 0, 0, 1);
        Paint(Rec("W0/pic"), 77, true);
        MakeLeaf("pic.3", 3, 2, 0, 0, 2);
        Paint(Rec("W0/pic.3"), 78, false);
    }
    // The picture the writers see for a layer.
    static ImgPicture View(const LayerRecord* r)
    {
        // The view points at the layer's own pixels and copies nothing. It is good only as long as
        // the layer is, and it is not released with Img_FreePicture as a decoded picture is.
        ImgPicture p;
        p.width = r->width;
        p.height = r->height;
        p.hasAlpha = r->hasAlpha;
        p.pixels = r->pixels;
        return p;
    }
    static std::string Pixels(const LayerRecord* r)
    {
        // Four bytes a pixel and no padding between rows, so the byte for channel c of pixel x, y
        // lies at (y * width + x) * 4 + c. The tests below index into the string this way.
        return std::string(reinterpret_cast<const char*>(r->pixels),
                           static_cast<size_t>(r->width) * r->height * 4);
    }
    static constexpr int32_t PW = 13, PH = 7;
};

// Each export is compared byte for byte with a file made by calling the writer directly. Equal
// bytes show that the command chose the expected format and level, and finding the file under its
// expected name shows how the name was completed.
TEST_F(ExportTest, EachFormatIsWrittenAsTheWritersWriteIt)
{
    enum Format { BMP, PNG, JPEG };
    struct Case {
        const char* what;
        std::vector<Arg> args;
        const char* file;
        Format format;
        int level;
    };
    // The level is the number the reference writer gets; BMP has none. Parameter 9 is clamped to
    // the range of the format chosen: 150 becomes 100 for JPEG but 9 for PNG, and -4 becomes 1 for
    // JPEG but 0 for PNG.
    const Case cases[] = {
        {"BMP", {S(0, "a"), N(12, 1)}, "a.bmp", BMP, 0},
        {"PNG by default at level 5", {S(0, "b")}, "b.png", PNG, 5},
        {"PNG asked for", {S(0, "c"), N(13, 1)}, "c.png", PNG, 5},
        {"JPEG at quality 90", {S(0, "d"), N(14, 1)}, "d.jpg", JPEG, 90},
        {"JPEG wins over BMP", {S(0, "e"), N(12, 1), N(14, 1)}, "e.jpg", JPEG, 90},
        {"PNG wins over BMP", {S(0, "f"), N(12, 1), N(13, 1)}, "f.png", PNG, 5},
        {"only 1 asks", {S(0, "g"), N(12, 2)}, "g.png", PNG, 5},
        {"quality 150 is 100", {S(0, "h"), N(14, 1), N(9, 150)}, "h.jpg", JPEG, 100},
        {"level 150 is 9", {S(0, "i"), N(9, 150)}, "i.png", PNG, 9},
        {"quality -4 is 1", {S(0, "j"), N(14, 1), N(9, -4)}, "j.jpg", JPEG, 1},
        {"level -4 is 0", {S(0, "k"), N(13, 1), N(9, -4)}, "k.png", PNG, 0},
        {"the name is lower-cased, its extension kept", {S(0, "Shots/L.PNG")}, "shots/l.png", PNG, 5},
        {"another extension gets the format's", {S(0, "m.bmp"), N(14, 1)}, "m.bmp.jpg", JPEG, 90},
    };
    // An export does not make folders, so the one for "Shots/L.PNG" must be there beforehand,
    // under its lower-cased name.
    fs::create_directories(Path("shots"));
    const ImgPicture view = View(Rec("W0/pic"));
    for (const Case& c : cases) {
        std::vector<Arg> args = c.args;
        args.push_back(S(10, "pic"));
        ASSERT_EQ(Run(CMD_FILE_OPERATION, args), 0) << c.what;
        const std::string reference = std::string("reference.") + (c.format == BMP   ? "bmp"
                                                                   : c.format == PNG ? "png"
                                                                                     : "jpg");
        switch (c.format) {
        case BMP: ASSERT_EQ(Img_WriteBmp(&view, reference.c_str()), 0); break;
        case PNG: ASSERT_EQ(Img_WritePng(&view, reference.c_str(), c.level), 0); break;
        case JPEG: ASSERT_EQ(Img_WriteJpeg(&view, reference.c_str(), c.level), 0); break;
        }
        EXPECT_EQ(Read(Path(c.file)), Read(Path(reference))) << c.what;
        // Removed so that the next case of the same format is compared with a file written for it,
        // not with a leftover.
        fs::remove(Path(reference));
    }
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_TRUE(capture_.boxes().empty());
}

TEST_F(ExportTest, ExportedFilesReadBackAsTheLayerAndTheLayerStaysAsItWas)
{
    const LayerRecord* pic = Rec("W0/pic");
    // Taken before any export, so that the later comparison shows that no writer changed the
    // layer's pixels in place. All three exports share the name "shot" and differ only by the
    // extension their format adds.
    const std::string before = Pixels(pic);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "shot"), S(10, "pic"), N(12, 1)}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "shot"), S(10, "pic")}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "shot"), S(10, "pic"), N(14, 1)}), 0);
    EXPECT_EQ(Pixels(pic), before);
    EXPECT_EQ(pic->hasAlpha, 1);

    // BMP: 24-bit rows bottom-up, padded to 4 bytes.
    const std::string bmp = Read(Path("shot.bmp"));
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(gamedata::LoadU32(bmp, 18), uint32_t{PW});
    EXPECT_EQ(gamedata::LoadU32(bmp, 22), uint32_t{PH});
    // Rounds a row up to a multiple of 4: 13 * 3 = 39 bytes become 40, so the whole file is 54 +
    // 40 * 7 = 334 bytes.
    const size_t rowBytes = (PW * 3 + 3) & ~size_t{3};
    ASSERT_EQ(bmp.size(), 54 + rowBytes * PH);
    // The top row of the layer is the last in the file: row 0 starts at 54 + 6 * 40 = 294. Only
    // the first three bytes of each layer pixel are compared, as the 24-bit format has no place
    // for alpha.
    for (int32_t y = 0; y < PH; ++y)
        for (int32_t x = 0; x < PW; ++x)
            EXPECT_EQ(bmp.substr(54 + (PH - 1 - y) * rowBytes + x * 3, 3),
                      before.substr((y * PW + x) * 4, 3));

    // PNG: libpng's own reading gives every byte, alpha included.
    EXPECT_EQ(PngBgra(Read(Path("shot.png"))), before);

    // JPEG: decodes to the layer's size.
    imgtest::MemoryFile jpeg(Read(Path("shot.jpg")), FTYPE_JPG);
    // JPEG loses detail, so only the size is compared. Decoding fills this picture with pixels of
    // its own, which the test has to free.
    ImgPicture back;
    ASSERT_EQ(jpeg.Decode(&back), 0);
    EXPECT_EQ(back.width, PW);
    EXPECT_EQ(back.height, PH);
    Img_FreePicture(&back);

    // A layer named with a number, without alpha: PNG alpha 255.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "three"), S(10, "pic"), N(11, 3)}), 0);
    std::string expected = Pixels(Rec("W0/pic.3"));
    // Alpha is the last of each pixel's four bytes, hence the start at 3 and the step of 4. The
    // layer's own alpha bytes do not matter when it is marked as having none.
    for (size_t i = 3; i < expected.size(); i += 4) expected[i] = '\xFF';
    EXPECT_EQ(PngBgra(Read(Path("three.png"))), expected);
}

TEST_F(ExportTest, AMissingLayerOrABadPathIsAnError)
{
    // Gives "grp/" something to find: a layer of that name exists, yet the path with its closing
    // slash is still refused, and the report names it without the slash.
    ASSERT_EQ(Layer_Create("W0/grp", 4, 4, 3) != nullptr, true);
    ExpectError(CMD_FILE_OPERATION, {S(0, "x"), S(10, "nobody")}, 101250,
                "E101250 [FileOperation] レイヤ[W0/nobody]がありません。");
    ExpectError(CMD_FILE_OPERATION, {S(0, "x"), S(10, "pic"), N(11, 4)}, 101250,
                "E101250 [FileOperation] レイヤ[W0/pic.4]がありません。");
    ExpectError(CMD_FILE_OPERATION, {S(0, "x"), S(10, "grp/")}, 101250,
                "E101250 [FileOperation] レイヤ[W0/grp]がありません。");
    ExpectError(CMD_FILE_OPERATION, {S(0, "x"), S(10, "a b/c")}, 100242,
                "E100242 パス[W0/a b/c]が不正です。");
    // The missing group is named by the lookup, then the layer.
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, "x"), S(10, "none/pic")}), -1);
    // The codes of the whole test so far: one for each of the four calls above, then two for the
    // last run. That pair is why the last run does not go through ExpectError, and why the stop is
    // cleared by hand.
    EXPECT_EQ(Codes(), (std::vector<int>{101250, 101250, 101250, 100242, 100230, 101250}));
    g_stopFlag = 0;
    // Nothing after the failed export runs.
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, "x"), S(10, "nobody"), S(2, "made"), Flag(3)}), -1);
    g_stopFlag = 0;
    // Neither a picture "x" nor the folder "made" exists, so the failed export ended the command
    // before the folder step.
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{});
}

// Three ways for a write to fail: the folder is missing, a folder already bears the target's name,
// and the file system refuses further bytes halfway.
TEST_F(ExportTest, AFailedWriteLeavesNothingUnderTheTargetName)
{
    dir_.write("kept.png", "the export before");
    fs::create_directories(Path("taken.bmp"));
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, "missing/shot"), S(10, "pic")}), -1);
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, "taken"), S(10, "pic"), N(12, 1)}), -1);
    int refused = 0;
    // Level 0 stores the pixels uncompressed, at least 13 * 7 * 4 = 364 bytes, so the file is sure
    // to pass the limit of 100 after writing has begun. The result is checked only once the limit
    // no longer applies.
    qvtest::WithFileSizeLimit(100, [&] {
        refused = Run(CMD_FILE_OPERATION, {S(0, "kept"), S(10, "pic"), N(9, 0)});
    });
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(BoxTexts(capture_), std::vector<std::string>(3, "File Create Error."));
    EXPECT_TRUE(capture_.reports().empty());
    // The earlier export survives although the new one had already begun, so unfinished bytes must
    // not go to the target name directly. The listing below also rules out a leftover temporary
    // file.
    EXPECT_EQ(Read(Path("kept.png")), "the export before");
    EXPECT_TRUE(fs::is_empty(Path("taken.bmp")));
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"kept.png", "taken.bmp"}));
}

// ---- Preloads.

TEST_F(FileCommandTest, PreloadsKeepFilesThatLeaveTheDisk)
{
    dir_.write("CG/Face.png", "picture bytes");
    dir_.write("bgm/theme.ogg", "sound bytes");
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "cg/FACE"), N(15, 2)}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "BGM\\\\theme"), N(16, 4)}), 0);
    // Groups are numbered from 1 in the command and from 0 in the table: picture group 2 is row
    // set 1 and sound group 4 is row set 3. Rows are kept under the lower-case name with
    // backslashes and the extension that was found.
    ASSERT_EQ(g_preloadCount[1], 1);
    EXPECT_STREQ(g_preloadRows[1][0].name, "cg\\face.png");
    EXPECT_EQ(g_preloadRows[1][0].type, FTYPE_PNG);
    ASSERT_EQ(g_preloadCount[3], 1);
    EXPECT_STREQ(g_preloadRows[3][0].name, "bgm\\theme.ogg");
    // With the files gone from the disk, the two lookups below can only be answered from the
    // preloaded rows.
    fs::remove_all(Path("CG"));
    fs::remove_all(Path("bgm"));
    EXPECT_EQ(File_Exists("cg\\face.png", 0), 1);
    EXPECT_EQ(File_Exists("bgm\\theme.ogg", 0), 1);

    // Group 0 is none for both kinds; a missing file preloads nothing without a word.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "cg/face"), N(15, 0), N(16, 0)}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "nothing"), N(15, 1), N(16, 1)}), 0);
    EXPECT_EQ(g_preloadCount[0], 0);
    EXPECT_EQ(g_preloadCount[2], 0);
    EXPECT_TRUE(capture_.reports().empty());
    // Groups past 4 are refused by the range check.
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, "cg/face"), N(16, 5)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101000});
    g_stopFlag = 0;
}

// ---- Folders, copies, deletions, opening.

TEST_F(FileCommandTest, FoldersCopiesAndDeletionsInTheirOrder)
{
    dir_.write("Src.txt", "source bytes");
    // The folder is made before the copy into it.
    ASSERT_EQ(Run(CMD_FILE_OPERATION,
                  {S(0, "SRC.TXT"), S(1, "New/Dir/Copy.TXT"), S(2, "New/Dir"), Flag(3), Flag(4)}),
              0);
    EXPECT_EQ(Read(Path("new/dir/copy.txt")), "source bytes");

    // Save data files by their name without ".sd"; the copy runs before the deletion.
    dir_.write("save01.sd", "1");
    dir_.write("x.sd", "2");
    dir_.write("keep", "3");
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "save01"), Flag(5)}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "X.SD"), Flag(5)}), 0);
    // There is no "keep.sd", so this deletes nothing and still succeeds. The plain file "keep" is
    // in the final listing, which shows that only save data files are removed this way.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "keep"), Flag(5)}), 0);
    dir_.write("move.sd", "moved");
    // Copy and deletion in one call act as a move. In the other order the source would be gone
    // before it could be copied.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "move.sd"), S(1, "moved.sd"), Flag(4), Flag(5)}), 0);
    EXPECT_EQ(Read(Path("moved.sd")), "moved");

    // Removing a folder takes only an empty one.
    fs::create_directories(Path("Empty"));
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(2, "empty"), Flag(5)}), 0);
    // "new" still holds the folder "dir" with the copied file, so it stays and no error is raised.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(2, "new"), Flag(5)}), 0);

    // Failures are silent.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "none.txt"), S(1, "copy.txt"), Flag(4)}), 0);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "none"), Flag(5)}), 0);
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"Src.txt", "keep", "moved.sd", "new"}));
}

TEST_F(FileCommandTest, OpeningWaitsOnlyWhenAsked)
{
    // Writes its arguments beside itself after a pause.
    const fs::path stub = dir_.write("stub.sh", "#!/bin/sh\nsleep 0.2\nprintf '%s\\n' \"$@\" > \"$0.$1\"\n");
    // The script puts one argument on each line of a file named after itself and its first
    // argument, so the file's name tells the runs apart and its lines show how the argument text
    // was split. The pause makes waiting and not waiting visible.
    fs::permissions(stub, fs::perms::owner_all);
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "STUB.sh"), Flag(7), S(8, "waited 'two words'")}), 0);
    // The file is complete as soon as the command returns, so the command waited. The quoted words
    // arrive as a single argument without their quotes.
    EXPECT_EQ(Read(Path("stub.sh.waited")), "waited\ntwo words\n");

    // Parameter 6 starts it and goes on, even beside 7.
    ASSERT_EQ(Run(CMD_FILE_OPERATION, {S(0, "stub.sh"), Flag(6), Flag(7), S(8, "started")}), 0);
    // The script sleeps for 0.2 seconds before it writes, so right after a start without waiting
    // its file cannot be there yet. The loop below then allows it about two seconds, in steps of
    // 10 ms.
    EXPECT_FALSE(fs::exists(Path("stub.sh.started")));
    for (int i = 0; i < 200 && !fs::exists(Path("stub.sh.started")); ++i) ::usleep(10000);
    EXPECT_TRUE(fs::exists(Path("stub.sh.started")));
    // No name, nothing opened.
    EXPECT_EQ(Run(CMD_FILE_OPERATION, {S(0, ""), Flag(7)}), 0);
}

// ---- Queries.

TEST_F(FileCommandTest, QueriesAnswerByTheLastNameAndTheFirstQuery)
{
    fs::create_directories(Path("Save"));
    dir_.write("Data/Info.txt", "0123456789");
    dir_.write("cg/title.psd", "p");
    dir_.write("bgm/theme.wav", "w");
    const fs::path tool = dir_.write("tool.sh", "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all);
    ASSERT_TRUE(gamedata::WritePack(Path("data.kpf").string(), {{"packed\\only.txt", std::string(99, 'p')}}));
    // Makes the packed file known. It holds 99 bytes, so the size answer of 0 below is clearly the
    // rule for packed files and not an empty file.
    ASSERT_EQ(Pack_Survey(), 0);
    MakeInt(INT);
    MakeReal(REAL);
    MakeString(STR);

    struct Case {
        const char* what;
        std::vector<Arg> args;
        int64_t answer;
    };
    const Case cases[] = {
        {"a folder exists", {S(0, "SAVE"), Flag(4)}, 1},
        {"a file is no folder", {S(0, "data/info.txt"), Flag(4)}, 0},
        {"a file exists", {S(1, "Data/INFO.txt"), Flag(4)}, 1},
        {"a folder is no file", {S(1, "save"), Flag(4)}, 0},
        {"a file in a pack exists", {S(1, "packed/only.txt"), Flag(4)}, 1},
        {"a picture with an extension tried", {S(2, "cg/title"), Flag(4)}, 1},
        {"a sound with an extension tried", {S(3, "bgm/theme"), Flag(4)}, 1},
        {"a sound is no picture", {S(2, "bgm/theme"), Flag(4)}, 0},
        {"the highest name given is asked about", {S(0, "save"), S(1, "none.txt"), Flag(4)}, 0},
        {"an empty name exists nowhere", {S(0, ""), Flag(4)}, 0},
        {"no name at all", {Flag(4)}, 0},
        {"a file's size", {S(1, "data/info.txt"), Flag(5)}, 10},
        {"existence is asked before size", {S(1, "data/info.txt"), Flag(5), Flag(4)}, 1},
        {"a file only a pack holds has no size", {S(1, "packed/only.txt"), Flag(5)}, 0},
        {"a folder's size", {S(1, "save"), Flag(5)}, 0},
        {"only file names have sizes", {S(2, "data/info.txt"), Flag(5)}, 0},
        {"a missing file's size", {S(1, "none.txt"), Flag(5)}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Arg> args = c.args;
        // No query answers -7, so an expected 0 proves that the command wrote it and did not just
        // leave the variable alone.
        Var_SetInt(INT, 0, -7);
        args.push_back(V(7, INT));
        ASSERT_EQ(Run(CMD_FILE_QUERY, args), 0) << c.what;
        EXPECT_EQ(Var_GetInt(INT, 0), c.answer) << c.what;
        // The same query runs again with only the target exchanged, so each answer is checked as
        // an integer and as a real.
        args.back() = V(7, REAL);
        ASSERT_EQ(Run(CMD_FILE_QUERY, args), 0) << c.what;
        EXPECT_EQ(Var_GetReal(REAL, 0), static_cast<double>(c.answer)) << c.what;
    }

    // The program: a path for a string target, 0 for a number, nothing for a folder.
    ASSERT_EQ(Run(CMD_FILE_QUERY, {S(1, "TOOL.sh"), Flag(6), V(7, STR)}), 0);
    // The script is its own program here, and the answer is its full path with the case it has on
    // disk, although the query spelled it "TOOL.sh".
    EXPECT_EQ(Var_GetString(STR, 0), fs::canonical(tool).string());
    Var_SetInt(INT, 0, -7);
    Var_SetReal(REAL, 0, -7.0);
    ASSERT_EQ(Run(CMD_FILE_QUERY, {S(1, "tool.sh"), Flag(6), V(7, INT)}), 0);
    ASSERT_EQ(Run(CMD_FILE_QUERY, {S(1, "tool.sh"), Flag(6), V(7, REAL)}), 0);
    EXPECT_EQ(Var_GetInt(INT, 0), 0);
    EXPECT_EQ(Var_GetReal(REAL, 0), 0.0);
    ASSERT_EQ(Run(CMD_FILE_QUERY, {S(0, "save"), Flag(6), V(7, STR)}), 0);
    EXPECT_EQ(Var_GetString(STR, 0), std::string());
    ASSERT_EQ(Run(CMD_FILE_QUERY, {S(1, "none.txt"), Flag(6), V(7, STR)}), 0);
    EXPECT_EQ(Var_GetString(STR, 0), std::string());
    EXPECT_TRUE(capture_.reports().empty());

    // A number answer into a string is an error.
    ExpectError(CMD_FILE_QUERY, {S(1, "data/info.txt"), Flag(4), V(7, STR)}, 101140,
                "E101140 変数の型が違います。");
    ExpectError(CMD_FILE_QUERY, {S(1, "data/info.txt"), Flag(5), V(7, STR)}, 101140,
                "E101140 変数の型が違います。");
}

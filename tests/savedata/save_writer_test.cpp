// The save writer (commands 84 to 86): files compared byte for byte with what the game-data
// writer's own save writer makes of the same records, in each write mode (new, append,
// rewrite); group and layer records field by field; file names, pending records, the save
// folder; and files it refuses to build on, left as they were.
#include "tests/savedata/save_fixture.h"

#include "include/user_folders.h"
#include "layers/layer_save.h"
#include "shell/settings.h"

#include <cmath>
#include <limits>
#include <random>

using namespace savetest;
using gamedata::SaveBodyRecord;
using gamedata::SaveIntData;
using gamedata::SaveRealData;
using gamedata::SaveStringData;
using gamedata::SaveVariableBody;

namespace {

enum : uint16_t { INTS = 1000, REAL = 1001, TEXTS = 1002, INT = 1003 };

class SaveWriterTest : public SaveTest {
protected:
    SaveWriterTest()
    {
        MakeInt(INTS, {3});
        Var_SetInt(INTS, 1, -2);
        Var_SetInt(INTS, 2, std::numeric_limits<int64_t>::min());
        MakeReal(REAL, {}, 1e300);
        MakeString(TEXTS, {2}, "あいう");
        Var_SetString(TEXTS, 1, "");
        MakeInt(INT, {}, 7);
    }

    // The records the game-data writer makes of the variables as they are now.
    static gamedata::SaveRecord IntsRecord(uint32_t number)
    {
        return SaveBodyRecord(number, gamedata::SAVE_VARIABLE, INTS,
                              SaveVariableBody(1, {3}, SaveIntData({0, -2, std::numeric_limits<int64_t>::min()})));
    }
    static gamedata::SaveRecord RealRecord(uint32_t number, double value)
    {
        return SaveBodyRecord(number, gamedata::SAVE_VARIABLE, REAL, SaveVariableBody(2, {}, SaveRealData({value})));
    }
    static gamedata::SaveRecord TextsRecord(uint32_t number)
    {
        return SaveBodyRecord(number, gamedata::SAVE_VARIABLE, TEXTS,
                              SaveVariableBody(3, {2}, SaveStringData({"あいう", ""})));
    }
    static gamedata::SaveRecord IntRecord(uint32_t number, int64_t value)
    {
        return SaveBodyRecord(number, gamedata::SAVE_VARIABLE, INT, SaveVariableBody(1, {}, SaveIntData({value})));
    }
};

TEST_F(SaveWriterTest, EachWriteModeGivesTheFileAnIndependentWriterMakes)
{
    // New: record 1 waits for a file; the command that names one writes both.
    ASSERT_EQ(Save({N(P_NUMBER, 1), V(P_VARIABLE, INTS)}), 0);
    EXPECT_TRUE(Listing(SaveFolder()).empty());
    ASSERT_EQ(SaveVar("slot", 2, REAL), 0);
    EXPECT_EQ(SaveBytes("slot.sd"), gamedata::SaveFileImage({IntsRecord(1), RealRecord(2, 1e300)}));

    // Append: numbers the file does not hold go after its records, in number order.
    ASSERT_EQ(Save({N(P_NUMBER, 4), V(P_VARIABLE, INT)}), 0);
    ASSERT_EQ(SaveVar("slot", 3, TEXTS), 0);
    EXPECT_EQ(SaveBytes("slot.sd"),
              gamedata::SaveFileImage({IntsRecord(1), RealRecord(2, 1e300), TextsRecord(3), IntRecord(4, 7)}));

    // Rewrite: record 2 replaced where it was, the others copied; the count stays 4.
    Var_SetReal(REAL, 0, -0.5);
    ASSERT_EQ(SaveVar("slot", 2, REAL), 0);
    EXPECT_EQ(SaveBytes("slot.sd"),
              gamedata::SaveFileImage({IntsRecord(1), RealRecord(2, -0.5), TextsRecord(3), IntRecord(4, 7)}));

    // Rewrite with a record of a new number too: it follows, and only it counts as more.
    Var_SetInt(INT, 0, 8);
    ASSERT_EQ(Save({N(P_NUMBER, 4), V(P_VARIABLE, INT)}), 0);
    ASSERT_EQ(Save({S(P_FILE, "SLOT"), N(P_NUMBER, 9), V(P_VARIABLE, INT)}), 0);
    EXPECT_EQ(SaveBytes("slot.sd"), gamedata::SaveFileImage({IntsRecord(1), RealRecord(2, -0.5), TextsRecord(3),
                                                             IntRecord(4, 8), IntRecord(9, 8)}));

    // Nothing but the file is ever left in the folder, and no record stays pending.
    EXPECT_EQ(Listing(SaveFolder()), std::vector<std::string>{"slot.sd"});
    for (size_t size : g_sdPendingSize) EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Codes().empty());
}

// Pictures are compressed where they lie and into the buffer the record had in the last save,
// grown or given back as the picture compresses worse or better; records the file keeps are
// copied from it. Every file is still the one compress2 of whole bodies makes.
TEST_F(SaveWriterTest, PictureRecordsAreCompress2sBytesWhateverBufferTheyAreMadeIn)
{
    MakeLeaf("big", 320, 200, 0, 0, 3);
    MakeLeaf("small", 40, 30, 0, 0, 4);
    LayerRecord* big = Rec("W0/big");
    std::mt19937 rng(5);
    const auto paint = [&rng](LayerRecord* r, bool noise) {
        for (int32_t k = 0; k < 4 * r->width * r->height; ++k)
            r->pixels[k] = noise ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(k / 4 % r->width / 3 + k % 4);
    };
    // The record a layer gets: its body as the writer serialises it (taken from the file, its
    // pixels checked against the layer's), compressed by compress2.
    const auto layerRecord = [this](uint32_t number, const LayerRecord* r) {
        gamedata::SaveFileView view;
        std::string body;
        const gamedata::SaveRecord* saved = nullptr;
        if (gamedata::ParseSaveFile(SaveBytes("pics.sd"), &view)) saved = gamedata::FindSaveRecord(view, number);
        if (saved) gamedata::InflateSaved(saved->stored, saved->originalSize, &body);
        const std::string pixels(reinterpret_cast<const char*>(r->pixels), 4 * size_t(r->width) * r->height);
        EXPECT_TRUE(body.size() == 1608 + pixels.size() && body.compare(1608, pixels.size(), pixels) == 0) << number;
        return SaveBodyRecord(number, gamedata::SAVE_LAYER, 0, body);
    };
    // Where two files first differ (the files are too large to print).
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        const size_t n = std::min(a.size(), b.size());
        size_t at = 0;
        while (at < n && a[at] == b[at]) ++at;
        return at == n && a.size() == b.size() ? std::string("none") : std::to_string(at) + " of " +
                                                                         std::to_string(a.size()) + " and " +
                                                                         std::to_string(b.size());
    };
    const auto saveAll = [this] {
        return Save({N(P_NUMBER, 1), S(P_LAYER, "big")}) == 0 && Save({N(P_NUMBER, 2), V(P_VARIABLE, INT)}) == 0 &&
               Save({S(P_FILE, "pics"), N(P_NUMBER, 3), S(P_LAYER, "small")}) == 0;
    };
    paint(Rec("W0/small"), true);
    // A picture that compresses well, then noise (more than its last buffer holds), then the
    // smooth one again (far less than the buffer holds).
    for (bool noise : {false, true, false}) {
        SCOPED_TRACE(noise);
        paint(big, noise);
        ASSERT_TRUE(saveAll());
        EXPECT_EQ(firstDifference(SaveBytes("pics.sd"), gamedata::SaveFileImage({layerRecord(1, big), IntRecord(2, 7),
                                                                                  layerRecord(3, Rec("W0/small"))})),
                  "none");
    }
    // Record 2 alone: both pictures copied from the old file where they lie; then record 4
    // appended after all three.
    const gamedata::SaveRecord bigBefore = layerRecord(1, big), smallBefore = layerRecord(3, Rec("W0/small"));
    paint(big, true);
    Var_SetInt(INT, 0, 8);
    ASSERT_EQ(SaveVar("pics", 2, INT), 0);
    EXPECT_EQ(firstDifference(SaveBytes("pics.sd"), gamedata::SaveFileImage({bigBefore, IntRecord(2, 8), smallBefore})),
              "none");
    ASSERT_EQ(Save({S(P_FILE, "pics"), N(P_NUMBER, 4), S(P_LAYER, "big")}), 0);
    EXPECT_EQ(firstDifference(SaveBytes("pics.sd"),
                              gamedata::SaveFileImage({bigBefore, IntRecord(2, 8), smallBefore, layerRecord(4, big)})),
              "none");
    EXPECT_TRUE(Codes().empty());
}

TEST_F(SaveWriterTest, SingleElementsAndStringsAreStoredAsTheirOwnBodies)
{
    MakeString(1004, {3}, "a");
    Var_SetString(1004, 1, "");
    Var_SetString(1004, 2, "bc");
    ASSERT_EQ(Save({N(P_NUMBER, 1), V(P_VARIABLE, 1004)}), 0);
    ASSERT_EQ(Save({N(P_NUMBER, 2), Element(INTS, 2)}), 0);
    ASSERT_EQ(Save({S(P_FILE, "e"), N(P_NUMBER, 3), Element(TEXTS, 0)}), 0);
    gamedata::SaveFileView view;
    const std::string bytes = SaveBytes("e.sd");
    ASSERT_TRUE(gamedata::ParseSaveFile(bytes, &view));
    const std::string expected[] = {
        // Lengths 1, 0 and 2, each with its bytes: a data count of 15.
        SaveVariableBody(3, {3}, SaveStringData({"a", "", "bc"})),
        SaveVariableBody(1, {}, SaveIntData({std::numeric_limits<int64_t>::min()})),
        SaveVariableBody(3, {}, SaveStringData({"あいう"})),
    };
    const uint16_t variables[] = {1004, INTS, TEXTS};
    for (uint32_t n = 1; n <= 3; ++n) {
        const gamedata::SaveRecord* r = gamedata::FindSaveRecord(view, n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->number, n);
        EXPECT_EQ(r->variable, variables[n - 1]);
        std::string body;
        ASSERT_TRUE(gamedata::InflateSaved(r->stored, r->originalSize, &body));
        EXPECT_EQ(body, expected[n - 1]) << n;
    }
    EXPECT_EQ(gamedata::LoadU32(expected[0], 12), 15u);
}

// System variables are windows into the engine: their records hold whatever was read last,
// so a save stores what they read at the moment of the save.
TEST_F(SaveWriterTest, SystemVariablesAreSavedAsTheyReadAtTheSave)
{
    MakeString(98, {}, std::string(300, 's')); // the save folder, its record stale and longer
    MakeInt(105, {}, 77);                      // the save folder's mode, its record stale
    const uint8_t mode = g_saveFolderMode;
    g_saveFolderMode = 2;
    ASSERT_EQ(Save({N(P_NUMBER, 1), V(P_VARIABLE, 98)}), 0);
    ASSERT_EQ(Save({S(P_FILE, "sys"), N(P_NUMBER, 2), V(P_VARIABLE, 105)}), 0);
    g_saveFolderMode = mode;
    EXPECT_EQ(SaveBytes("sys.sd"),
              gamedata::SaveFileImage(
                  {SaveBodyRecord(1, gamedata::SAVE_VARIABLE, 98, SaveVariableBody(3, {}, SaveStringData({"save\\"}))),
                   SaveBodyRecord(2, gamedata::SAVE_VARIABLE, 105, SaveVariableBody(1, {}, SaveIntData({2})))}));
    EXPECT_TRUE(Codes().empty());
}

TEST_F(SaveWriterTest, AGroupRecordHoldsEveryVariableOfItsGroupAndTypeInNumberOrder)
{
    struct Member {
        uint16_t id;
        uint8_t group;
    };
    MakeReal(1010, {}, 2.5);
    MakeReal(1011, {2}, -1.0);
    MakeReal(1012, {}, 9.0); // group 1
    MakeInt(1013, {}, 4);    // group 2, another type
    MakeReal(1014, {2, 2}, 0.25);
    for (Member m : {Member{1010, 2}, Member{1011, 2}, Member{1012, 1}, Member{1013, 2}, Member{1014, 2}})
        g_varTable[m.id]->group = m.group;
    // Parameters of integers in group 1 and of reals in group 2: the highest type and the
    // highest group, reals of group 2.
    ASSERT_EQ(Save({S(P_FILE, "g"), N(P_NUMBER, 5), GroupFlag(1, 1), GroupFlag(2, 2)}), 0);
    // No variable is of group 4 and type 3: a group record of its bare header.
    ASSERT_EQ(Save({S(P_FILE, "g"), N(P_NUMBER, 6), GroupFlag(3, 4)}), 0);

    const gamedata::SaveRecord group = gamedata::SaveGroupRecord(
        5, {{1010, SaveVariableBody(2, {}, SaveRealData({2.5}))},
            {1011, SaveVariableBody(2, {2}, SaveRealData({-1.0, -1.0}))},
            {1014, SaveVariableBody(2, {2, 2}, SaveRealData({0.25, 0.25, 0.25, 0.25}))}});
    gamedata::SaveRecord empty = gamedata::SaveGroupRecord(6, {});
    EXPECT_EQ(SaveBytes("g.sd"), gamedata::SaveFileImage({group, empty}));
    EXPECT_EQ(empty.storedSize, 0u);
    EXPECT_EQ(group.originalSize, 3 * 12 + 20 + 32 + 52u);
}

TEST_F(SaveWriterTest, ALayerRecordHoldsItsSizeBlockAndPixelRows)
{
    MakeLeaf("pic.2", 5, 3, 10, 20, 3);
    Paint(Rec("W0/pic.2"), 7, true);
    ASSERT_EQ(Save({S(P_FILE, "l"), N(P_NUMBER, 7), S(P_LAYER, "pic"), N(P_LAYER_NUMBER, 2)}), 0);
    gamedata::SaveFileView view;
    ASSERT_TRUE(gamedata::ParseSaveFile(SaveBytes("l.sd"), &view));
    const gamedata::SaveRecord* r = gamedata::FindSaveRecord(view, 7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, gamedata::SAVE_LAYER);
    EXPECT_EQ(r->variable, 0);
    EXPECT_EQ(r->one, 1);
    std::string body;
    ASSERT_TRUE(gamedata::InflateSaved(r->stored, r->originalSize, &body));
    const LayerRecord* rec = Rec("W0/pic.2");
    const std::string pixels(reinterpret_cast<const char*>(rec->pixels), 5 * 3 * 4);
    ASSERT_EQ(body.size(), 8 + 1600 + pixels.size());
    EXPECT_EQ(gamedata::LoadU32(body, 0), 1600u);
    EXPECT_EQ(gamedata::LoadU32(body, 4), 60u);
    EXPECT_EQ(gamedata::LoadU32(body, 8 + 120), 5u);
    EXPECT_EQ(gamedata::LoadU32(body, 8 + 124), 3u);
    EXPECT_EQ(body.substr(8 + 1600), pixels);
    // A missing layer is named by the path it was looked for at.
    EXPECT_EQ(Save({S(P_FILE, "l"), N(P_NUMBER, 8), S(P_LAYER, "nobody")}), -1);
    EXPECT_EQ(LastReport().text, "E101250 [SaveRecords] レイヤ[W0/nobody]がありません。");
}

TEST_F(SaveWriterTest, FileNamesAreLowerCasedGivenTheirExtensionAndKeptFlat)
{
    const std::string name32(32, 'n');
    struct Case {
        std::string given;
        std::string file; // "" when refused
        int code;
    };
    const Case cases[] = {
        {"Slot01", "slot01.sd", 0},
        {"A.SD", "a.sd", 0},
        {"b.sd", "b.sd", 0},
        {name32, name32 + ".sd", 0},
        {name32 + "x", "", 102160},
        // A double-byte character whose second byte is "\" is no separator; it is stored as
        // UTF-8 on disk, its letters as they are.
        {"ソＡ", layertest::U8(u8"ソＡ.sd"), 0},
        {"dir/x", "", 102150},
        {"dir\\\\x", "", 102150}, // a "\" as the script's string literal writes it
    };
    for (const Case& c : cases) {
        const size_t before = capture_.reports().size();
        const int result = SaveVar(c.given, 1, INT);
        if (c.code == 0) {
            EXPECT_EQ(result, 0) << c.given;
            EXPECT_TRUE(fs::exists(SaveFolder() / c.file)) << c.given;
        } else {
            EXPECT_EQ(result, -1) << c.given;
            ASSERT_EQ(capture_.reports().size(), before + 1) << c.given;
            EXPECT_EQ(LastReport().code, c.code);
            EXPECT_EQ(LastReport().fatal, 1);
            Sd_DropPending(-1);
            g_stopFlag = 0;
        }
    }
    EXPECT_EQ(capture_.reports()[0].text, "E102160 [SaveRecords] ファイル名[" + name32 + "x]が長すぎます。");
    EXPECT_EQ(Listing(SaveFolder()).size(), 5u);
}

TEST_F(SaveWriterTest, PendingRecordsWaitForAFileAndCanBeDropped)
{
    ASSERT_EQ(Save({N(P_NUMBER, 3), V(P_VARIABLE, INT)}), 0);
    // A number already pending is refused and keeps what waits.
    EXPECT_EQ(Save({N(P_NUMBER, 3), V(P_VARIABLE, REAL)}), -1);
    EXPECT_EQ(LastReport().code, 102170);
    EXPECT_EQ(LastReport().text, "E102170 [SaveRecords]の[number] 3 番はもう書き込み待ちです。");
    g_stopFlag = 0;
    // Command 86 changes nothing; command 85 drops every pending record.
    EXPECT_EQ(Run(CMD_SAVE_NO_OP, {}), 0);
    EXPECT_NE(g_sdPendingSize[2], 0u);
    EXPECT_EQ(Run(CMD_DROP_PENDING_RECORDS, {}), 0);
    EXPECT_EQ(g_sdPendingSize[2], 0u);
    // A number with nothing to save builds nothing; a file alone writes what is pending.
    ASSERT_EQ(Save({N(P_NUMBER, 1)}), 0);
    ASSERT_EQ(Save({N(P_NUMBER, 3), V(P_VARIABLE, INT)}), 0);
    ASSERT_EQ(Save({S(P_FILE, "p")}), 0);
    EXPECT_EQ(SaveBytes("p.sd"), gamedata::SaveFileImage({IntRecord(3, 7)}));
    // A file with nothing pending is still made: a save file without records.
    ASSERT_EQ(Save({S(P_FILE, "empty")}), 0);
    EXPECT_EQ(SaveBytes("empty.sd"), gamedata::SaveFileImage({}));

    // A command list without the range check: the writer refuses the number itself.
    std::vector<gamedata::CommandDef> commands = gamedata::DefaultCommandList();
    commands[CMD_SAVE_RECORDS].params[P_NUMBER].check = 0;
    LoadCommands(commands);
    for (int64_t number : {0, 1025, -1}) {
        EXPECT_EQ(Save({N(P_NUMBER, number), V(P_VARIABLE, INT)}), -1);
        EXPECT_EQ(LastReport().code, 101000);
        g_stopFlag = 0;
    }
    EXPECT_EQ(LastReport().text, "E101000 [SaveRecords]の[number]の値 -1 が範囲 1～1024 の外です。");
}

TEST_F(SaveWriterTest, TheSaveFolderIsMadeWithEveryLevelItLacks)
{
    // The player settings' folder below the user's data folder, none of it there yet.
    const std::string data = (dir_.path() / "home" / "data").string();
    std::string engine = data;
    std::replace(engine.begin(), engine.end(), '/', '\\');
    std::strcpy(g_appDataFolder, engine.c_str());
    g_saveFolderMode = 1;
    Cfg_BuildSaveFolder();
    ASSERT_EQ(SaveVar("deep", 1, INT), 0);
    EXPECT_EQ(ReadFile(data + "/MySoftware_SaveData/MyGame/save/deep.sd"), gamedata::SaveFileImage({IntRecord(1, 7)}));
    g_saveFolderMode = 0;
    Cfg_BuildSaveFolder();
}

TEST_F(SaveWriterTest, AFileItCannotBuildOnStaysAsItWasWithTheRecordsPending)
{
    const std::string good = gamedata::SaveFileImage({IntRecord(1, 1), IntRecord(2, 2)});
    std::string badNumber = good;
    badNumber[gamedata::SAVE_RECORDS_AT] = 0; // record number 0
    std::string past = good;
    past[gamedata::SAVE_RECORDS_AT + 8] = 0x7F; // the first record runs past the end
    std::string badEntry = good;
    badEntry[16 + 4 * 5 + 1] = 0x7F; // entry 6 points past the end
    std::string version = good;
    version[4] = 0x1F;
    struct Case {
        const char* what;
        std::string file;
        int code;        // 0: a box
        int record = 2;  // a stored number: rewrite; another: append
    };
    const Case cases[] = {
        {"short", good.substr(0, 4111), 108030},
        {"empty", "", 108030},
        {"not a save file", "MZ" + good.substr(2), 108030},
        {"another version", version, 108040},
        {"an entry outside", badEntry, 108030, 9},
        {"a bad record number", badNumber, 0},
        {"a record past the end", past, 108030},
    };
    for (const Case& c : cases) {
        PutSave("bad.sd", c.file);
        const size_t reports = capture_.reports().size(), boxes = capture_.boxes().size();
        EXPECT_EQ(SaveVar("bad", c.record, INT), -1) << c.what;
        if (c.code) {
            ASSERT_EQ(capture_.reports().size(), reports + 1) << c.what;
            EXPECT_EQ(LastReport().code, c.code) << c.what;
            EXPECT_EQ(g_stopFlag, 1) << c.what;
        } else {
            EXPECT_EQ(capture_.reports().size(), reports) << c.what;
            ASSERT_EQ(capture_.boxes().size(), boxes + 1) << c.what;
            EXPECT_EQ(capture_.boxes().back().text, layertest::U8(u8"( DNO = 0 ) 不正なDNO番号を検出しました。"));
            EXPECT_EQ(g_stopFlag, 0) << c.what;
        }
        EXPECT_EQ(SaveBytes("bad.sd"), c.file) << c.what;
        EXPECT_EQ(Listing(SaveFolder()), std::vector<std::string>{"bad.sd"}) << c.what;
        EXPECT_NE(g_sdPendingSize[c.record - 1], 0u) << c.what;
        Sd_DropPending(-1);
        g_stopFlag = 0;
    }
    // A folder under the file's name: the write fails with its cause.
    fs::create_directories(SaveFolder() / "taken.sd");
    EXPECT_EQ(SaveVar("taken", 1, INT), -1);
    EXPECT_EQ(LastReport().text, "E102140 [SaveRecords] ファイル[taken.sd]に書き込めません。(21: Is a directory)");
}

} // namespace

// The save reader (command 55): every value type and shape, groups and layers through the
// file and back bit for bit in each write mode; files the game-data writer wrote on its own;
// and damaged files (cut at every offset, and a table of lies), each refused with its code or
// box and changing nothing.
#include "tests/savedata/save_fixture.h"

#include <cmath>
#include <limits>
#include <random>

using namespace savetest;
using gamedata::SaveBodyRecord;
using gamedata::SaveIntData;
using gamedata::SaveLayerBody;
using gamedata::SaveRealData;
using gamedata::SaveRecord;
using gamedata::SaveStringData;
using gamedata::SaveVariableBody;

namespace {

// Variables of the tests.
enum : uint16_t {
    INT = 1000,
    REAL = 1001,
    TEXT = 1002,
    INT_DIMS = 1010, // 1010 .. 1017: integer arrays of 1 to 8 dimensions
    REALS = 1020,
    TEXTS = 1021,
    INT_ELEMENTS = 1030, // arrays of which one element is saved
    REAL_ELEMENTS = 1031,
    TEXT_ELEMENTS = 1032,
    GROUP_A = 1040, // integers of group 3
    GROUP_B = 1041,
    OTHER = 1042, // an integer of group 1
};

// Entry d has d + 1 dimensions and shapes variable INT_DIMS + d, so {3} goes to 1010 and the
// eight-dimension entry to 1017. Entry 1, {2, 3}, is also the shape the hand-made records for
// INT_DIMS + 1 must match; changing it breaks those tests.
const std::vector<int32_t> kDims[8] = {{3}, {2, 3}, {2, 1, 2}, {1, 2, 2, 1}, {2, 1, 1, 2, 1},
                                       {1, 1, 2, 1, 1, 2}, {2, 1, 1, 1, 1, 1, 2}, {1, 2, 1, 1, 2, 1, 1, 2}};

// Text of code page 932: kana, kanji, half-width katakana, a second byte that is "\".
std::string RandomText(std::mt19937_64& rng)
{
    static const char* const pieces[] = {"あ", "漢字", "ｱｲ", "a", "ソ", "表", "Z", "\\", " "};
    std::string s;
    // Joins 0 to 8 pieces, so empty strings turn up as well and must survive the round trip.
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) s += pieces[rng() % std::size(pieces)];
    return s;
}

double RandomReal(std::mt19937_64& rng)
{
    // Extremes where a detour through text or arithmetic would lose bits: the smallest and the
    // largest subnormal, infinity, and -0.0, which compares equal to 0.0 and differs only in its
    // sign bit. The snapshot stores the raw 8 bytes of a real, so it tells the two zeros apart.
    const double specials[] = {1e300, -1e300, std::numeric_limits<double>::denorm_min(), -0.0, 0.0,
                               std::numeric_limits<double>::infinity(), 2.2250738585072009e-308};
    if (rng() % 2) return specials[rng() % std::size(specials)];
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    return d; // NaNs with their payloads too: the bits must come back
}

int64_t RandomInt(std::mt19937_64& rng)
{
    const int64_t specials[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1, 0};
    // About one value in three is an extreme; the rest use all 64 bits, so a value cut to 32 bits
    // on its way through the file would show.
    return rng() % 3 == 0 ? specials[rng() % std::size(specials)] : static_cast<int64_t>(rng());
}

// Copies the picture, 4 bytes a pixel, so it can still be compared after the layer has been
// repainted or replaced. The record and its pixels must not be null.
std::string Pixels(const LayerRecord* r)
{
    return std::string(reinterpret_cast<const char*>(r->pixels), 4 * static_cast<size_t>(r->width) * r->height);
}

// Declares the variables and the two layers the saved records go into. Items() fixes which record
// holds what; the rounds and the cut test number the records by position in that list, and
// Expected() repeats its element indices, so these have to change together.
class SaveReaderTest : public SaveTest {
protected:
    SaveReaderTest()
    {
        MakeInt(INT);
        MakeReal(REAL);
        MakeString(TEXT);
        for (int d = 0; d < 8; ++d) MakeInt(INT_DIMS + d, kDims[d]);
        MakeReal(REALS, {2, 2, 2});
        MakeString(TEXTS, {2, 3});
        MakeInt(INT_ELEMENTS, {5});
        MakeReal(REAL_ELEMENTS, {4});
        MakeString(TEXT_ELEMENTS, {8});
        MakeInt(GROUP_A);
        MakeInt(GROUP_B, {3});
        MakeInt(OTHER);
        // The group record of Items() covers group 3, so it carries these two variables. OTHER is
        // put in group 1 to show that loading that record leaves a variable outside the group
        // alone.
        g_varTable[GROUP_A]->group = g_varTable[GROUP_B]->group = 3;
        g_varTable[OTHER]->group = 1;
        MakeLeaf("a", 7, 5, 10, 20, 1);
        MakeLeaf("b", 1, 1, 0, 0, 1);
    }

    // The values of one variable from a seed (the same seed gives the same values).
    static void FillVar(uint16_t v, uint64_t seed)
    {
        // Every variable gets its own sequence from one seed: an id is below 65536 and so smaller
        // than the factor, which keeps seed 1 with id 1001 apart from seed 2 with id 1000. The
        // result depends on nothing else, so refilling one variable alone gives the same values as
        // a full Fill().
        std::mt19937_64 rng(seed * 1000003 + v);
        const VarRecord* rec = g_varTable[v];
        for (int64_t k = 0; k < rec->count; ++k) {
            if (rec->type == VAR_INT) Var_SetInt(v, k, RandomInt(rng));
            if (rec->type == VAR_REAL) Var_SetReal(v, k, RandomReal(rng));
            if (rec->type == VAR_STRING) Var_SetString(v, k, RandomText(rng).c_str());
        }
        // A string longer than any expression makes (a text file's field can be).
        if (v == TEXTS) Var_SetString(TEXTS, 4, std::string(9000, static_cast<char>('a' + seed % 26)).c_str());
    }
    // The variables a round restores completely, GROUP_A and GROUP_B through the group record. The
    // element arrays and OTHER are left out because a load must keep most or all of their old
    // values.
    static std::vector<uint16_t> WholeVariables()
    {
        std::vector<uint16_t> v = {INT, REAL, TEXT, REALS, TEXTS, GROUP_A, GROUP_B};
        for (int d = 0; d < 8; ++d) v.push_back(static_cast<uint16_t>(INT_DIMS + d));
        return v;
    }
    static void Fill(uint64_t seed)
    {
        for (uint16_t v : WholeVariables()) FillVar(v, seed);
        for (uint16_t v : {INT_ELEMENTS, REAL_ELEMENTS, TEXT_ELEMENTS, OTHER}) FillVar(v, seed);
        // The layers are looked up by path on each call, since loading a layer record puts a new
        // node in place of the old one and a kept pointer would go stale. The two seeds differ so
        // that swapped pictures would be noticed.
        Paint(Rec("W0/a"), static_cast<uint32_t>(seed), true);
        Paint(Rec("W0/b"), static_cast<uint32_t>(seed + 1), false);
    }
    // What loading the records of `seed` over the values of `base` gives: every whole
    // variable and the group of `seed`, and of the element arrays only the saved element.
    static std::string Expected(uint64_t seed, uint64_t base)
    {
        // Builds the answer in the live variables and returns their snapshot, so the call
        // overwrites every test variable and repaints both layers. A caller has to take its own
        // pictures before the call and fill in the base values after it.
        Fill(seed);
        const int64_t i = Var_GetInt(INT_ELEMENTS, 3);
        const double r = Var_GetReal(REAL_ELEMENTS, 0);
        // Held as a std::string because the refill below overwrites this very element before the
        // text is put back.
        const std::string t = Var_GetString(TEXT_ELEMENTS, 5);
        // Gives these variables the values Fill(base) would, then the three saved elements are set
        // on top. OTHER gets no saved value back, as no record of the round holds it.
        for (uint16_t v : {INT_ELEMENTS, REAL_ELEMENTS, TEXT_ELEMENTS, OTHER}) FillVar(v, base);
        Var_SetInt(INT_ELEMENTS, 3, i);
        Var_SetReal(REAL_ELEMENTS, 0, r);
        Var_SetString(TEXT_ELEMENTS, 5, t.c_str());
        return VarSnapshot();
    }

    // Each record of a round, by what saves it: whole variables, single elements, a group
    // (beside another variable, which it ignores) and both layers.
    static std::vector<std::vector<Arg>> Items()
    {
        // The order is relied on: 5 + 8 whole variables are items 0 to 12, the single elements 13
        // to 15, the group 16 and the layers 17 and 18, which makes 19. The cut test picks its
        // load target by these indices.
        std::vector<std::vector<Arg>> items;
        for (uint16_t v : {INT, REAL, TEXT, REALS, TEXTS}) items.push_back({V(P_VARIABLE, v)});
        for (int d = 0; d < 8; ++d) items.push_back({V(P_VARIABLE, static_cast<uint16_t>(INT_DIMS + d))});
        items.push_back({Element(INT_ELEMENTS, 3)});
        items.push_back({Element(REAL_ELEMENTS, 0)});
        items.push_back({Element(TEXT_ELEMENTS, 5)});
        // The one item with two parameters; SaveRound() and LoadRound() recognise the group record
        // by that count. Another item of two parameters would lose one of them there.
        items.push_back({GroupFlag(1, 3), V(P_VARIABLE, OTHER)});
        items.push_back({S(P_LAYER, "a")});
        items.push_back({S(P_LAYER, "b")});
        return items;
    }

    // Records first .. first + n - 1: all pending, then one write.
    void SaveRound(const std::string& file, int first)
    {
        const auto items = Items();
        for (size_t k = 0; k < items.size(); ++k) {
            std::vector<Arg> args = items[k];
            // Saving the group record takes only the group parameter.
            if (args.size() == 2) args.pop_back();
            // The item's position sets its number, so with first = 20 the group record, item 16,
            // becomes record 36.
            args.push_back(N(P_NUMBER, first + static_cast<int>(k)));
            // Only the last command names the file. The ones before it leave their records
            // pending, and this one writes them together with its own.
            if (k + 1 == items.size()) args.push_back(S(P_FILE, file));
            // A failed ASSERT leaves only this helper, not the test that called it, so the test
            // runs on and later checks may fail as a consequence.
            ASSERT_EQ(Save(args), 0) << k;
        }
    }
    void LoadRound(const std::string& file, int first)
    {
        // Unlike saving, each load names the file and stands alone, so the file is read once per
        // record.
        const auto items = Items();
        for (size_t k = 0; k < items.size(); ++k) {
            std::vector<Arg> args = items[k];
            // Loading the group record takes no group parameter.
            if (args.size() == 2) args.erase(args.begin());
            args.push_back(N(P_NUMBER, first + static_cast<int>(k)));
            args.push_back(S(P_FILE, file));
            ASSERT_EQ(Load(args), 0) << k;
        }
    }
};

TEST_F(SaveReaderTest, EveryTypeAndShapeComesBackBitForBitInEachWriteMode)
{
    // With 19 items the second set takes the numbers 20 to 38, directly after the first set and
    // without overlap.
    const int n = static_cast<int>(SaveReaderTest::Items().size());
    struct Round {
        const char* mode;
        int first;     // the records' numbers
        uint64_t seed; // the values saved
    };
    // The mode is only a label for messages; what the file already holds decides how it is
    // written. The first round finds no file, the second adds numbers 20 to 38, and the third
    // saves 1 to 19 again while the second set must stay as it was.
    const Round rounds[] = {{"new", 1, 11}, {"append", 1 + n, 22}, {"rewrite", 1, 33}};
    struct Saved {
        uint64_t seed = 0;
        std::string a, b; // the pictures
    } saved[2];
    for (const Round& round : rounds) {
        Fill(round.seed);
        Saved& s = saved[round.first == 1 ? 0 : 1];
        // The pictures have to be taken here, because the checks below repaint both layers. In the
        // third round this replaces the entry of the first, so set 0 is then expected to hold seed
        // 33 and set 1 still seed 22.
        s = {round.seed, Pixels(Rec("W0/a")), Pixels(Rec("W0/b"))};
        SaveRound("trip", round.first);
        // Exactly one file may be left in the folder, so a write that leaves a temporary or backup
        // file behind fails here.
        ASSERT_EQ(Listing(SaveFolder()), std::vector<std::string>{"trip.sd"}) << round.mode;
        // Every set of numbers in the file comes back as it was saved.
        for (int set = 0; set < 2; ++set) {
            // Seed 0 marks a set not saved yet, which is the second one during the first round.
            // The seeds of the rounds must therefore not be 0.
            if (saved[set].seed == 0) continue;
            const std::string want = Expected(saved[set].seed, 99);
            // Must follow Expected(), which leaves the expected values in the variables; without
            // this refill a load that did nothing would pass. Seed 99 is used by no round for the
            // same reason.
            Fill(99);
            LoadRound("trip", set == 0 ? 1 : 1 + n);
            EXPECT_EQ(VarSnapshot(), want) << round.mode << " set " << set;
            // Looked up only after LoadRound(), as the loads have replaced both nodes.
            const LayerRecord* a = Rec("W0/a");
            const LayerRecord* b = Rec("W0/b");
            ASSERT_TRUE(a && b);
            EXPECT_EQ(Pixels(a), saved[set].a) << round.mode;
            EXPECT_EQ(Pixels(b), saved[set].b) << round.mode;
        }
        EXPECT_TRUE(Codes().empty()) << round.mode;
    }
}

TEST_F(SaveReaderTest, FilesOfAnotherWriterLoad)
{
    // Layer "a" moved and faded first: the loaded layer is a new node with the defaults.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "a"), N(3, 100), N(4, 33), N(6, 7)}), 0);
    std::string pixels(3 * 2 * 4, '\0');
    // The 24 bytes run 0, 11, 22 up to 253, all different, so a swapped channel, row or pixel
    // changes the comparison.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<char>(k * 11);
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Number 5 is left out on purpose: its entry stays 0 and is used for the missing-record check
    // further down.
    const std::string file = gamedata::SaveFileImage({
        SaveBodyRecord(1, gamedata::SAVE_VARIABLE, 0, SaveVariableBody(1, {2, 3}, SaveIntData({1, 2, 3, 4, 5, 6}))),
        SaveBodyRecord(2, gamedata::SAVE_VARIABLE, 0, SaveVariableBody(2, {}, SaveRealData({tiny}))),
        SaveBodyRecord(3, gamedata::SAVE_VARIABLE, 0, SaveVariableBody(3, {}, SaveStringData({"表示"}))),
        gamedata::SaveGroupRecord(4, {{GROUP_A, SaveVariableBody(1, {}, SaveIntData({-5}))},
                                      {GROUP_B, SaveVariableBody(1, {3}, SaveIntData({7, 8, 9}))}}),
        SaveBodyRecord(6, gamedata::SAVE_LAYER, 0, SaveLayerBody(3, 2, pixels)),
    });
    PutSave("other.sd", file);
    // The three spellings "OTHER", "other.sd" and "other" all have to reach the same file, so the
    // extension is added only where it is lacking and case does not matter.
    EXPECT_EQ(Load({S(P_FILE, "OTHER"), N(P_NUMBER, 1), V(P_VARIABLE, INT_DIMS + 1)}), 0);
    EXPECT_EQ(Load({S(P_FILE, "other.sd"), N(P_NUMBER, 2), V(P_VARIABLE, REAL)}), 0);
    EXPECT_EQ(Load({S(P_FILE, "other"), N(P_NUMBER, 3), Element(TEXT_ELEMENTS, 5)}), 0);
    // Record 4 is a group, whose members name their own variables. INT is given only as the
    // parameter and must keep its 0, which is checked below.
    EXPECT_EQ(Load({S(P_FILE, "other"), N(P_NUMBER, 4), V(P_VARIABLE, INT)}), 0);
    EXPECT_EQ(Load({S(P_FILE, "other"), N(P_NUMBER, 6), S(P_LAYER, "a")}), 0);
    for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(Var_GetInt(INT_DIMS + 1, k), k + 1);
    // Compared as bytes, so that a subnormal flushed to zero or rounded cannot pass.
    EXPECT_EQ(std::memcmp(&g_varTable[REAL]->reals[0], &tiny, 8), 0);
    EXPECT_STREQ(Var_GetString(TEXT_ELEMENTS, 5), "表示");
    // The neighbour of the loaded element, which must stay empty when a single element is the
    // target.
    EXPECT_STREQ(Var_GetString(TEXT_ELEMENTS, 4), "");
    EXPECT_EQ(Var_GetInt(GROUP_A, 0), -5);
    EXPECT_EQ(Var_GetInt(GROUP_B, 2), 9);
    EXPECT_EQ(Var_GetInt(INT, 0), 0);
    TreeNode* node = Node("W0/a");
    ASSERT_NE(node, nullptr);
    const LayerRecord* r = Layer_Record(node);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(Pixels(r), pixels);
    EXPECT_EQ(node->priority, 1);
    EXPECT_EQ(r->opacity, 256);
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(r->hasAlpha, 0);
    EXPECT_TRUE(Codes().empty());

    // An entry of 0: a fatal report, but the command itself goes on.
    EXPECT_EQ(Load({S(P_FILE, "other"), N(P_NUMBER, 5), V(P_VARIABLE, INT)}), 0);
    EXPECT_EQ(LastReport().code, 102110);
    EXPECT_EQ(LastReport().text, "E102110 [LoadSaveRecord]の[number]のデータがありません。");
    EXPECT_EQ(g_stopFlag, 1);
    // The fatal report set the stop flag although the command returned 0; it is cleared so the
    // next load starts from a running script.
    g_stopFlag = 0;
    // No such file.
    EXPECT_EQ(Load({S(P_FILE, "none"), N(P_NUMBER, 1), V(P_VARIABLE, INT)}), -1);
    EXPECT_EQ(LastReport().text, "E102100 [LoadSaveRecord]の[file]のファイル[none.sd]を開けません。");
}

// Every offset a file can be cut at: a record loads only when it lies whole inside what is
// left; otherwise it is refused as damaged and nothing changes.
TEST_F(SaveReaderTest, AFileCutAtAnyOffsetLoadsOnlyTheRecordsItStillHolds)
{
    Fill(5);
    SaveRound("cut", 1);
    const std::string whole = SaveBytes("cut.sd");
    gamedata::SaveFileView view;
    // The record positions come from the complete file, so the test knows where each record truly
    // ends, however little of it the reader is given.
    ASSERT_TRUE(gamedata::ParseSaveFile(whole, &view));
    const auto items = Items();
    const std::string before = Snapshot();
    const SdFileName name{"cut.sd", "save\\cut.sd"};
    // Loading what was saved changes nothing either, so the state stays the same throughout.
    for (size_t length = 0; length < whole.size(); length += (length < 4200 ? 1 : 7)) {
        MemorySource file{whole.substr(0, length)};
        for (size_t k = 0; k < items.size(); ++k) {
            const gamedata::SaveRecord* r = gamedata::FindSaveRecord(view, static_cast<uint32_t>(k + 1));
            // A record needs its 16 header bytes and all its stored bytes. One at offset 5000 with
            // 40 stored bytes loads from a length of 5056 on and is refused at 5055, even if
            // records before it still load.
            const bool fits = length >= 4112 && r->at + 16 + r->storedSize <= length;
            // Item 16, the group record, keeps this empty target, since its members carry the ids
            // of the variables they go to.
            SdLoadTarget target{nullptr, nullptr, false, 0, false, 0};
            if (k >= 17) {
                target.layerPath = k == 17 ? "W0/a" : "W0/b";
                // Fetched anew for every length, because an earlier load that succeeded has put a
                // new node at this path.
                target.layer = Node(target.layerPath);
            } else if (k != 16) {
                // Binds the item's parameters as for a real command, then takes the variable, the
                // element flag and the element from the bound slot. That way the target has the
                // form the command itself works with.
                SetInstruction(items[k]);
                ASSERT_EQ(Arg_Bind(CMD_LOAD_SAVE_RECORD), 0);
                const int s = g_paramSlot[P_VARIABLE];
                target = {nullptr, nullptr, true, g_argVarId[s], g_argVarFlag[s] != 0, g_argVarElem[s]};
            }
            const size_t reports = capture_.reports().size();
            // Calls the reader directly on the bytes in memory, so the thousands of cut files need
            // not be written to disk. The name serves the reports only, as the source supplies the
            // data.
            const int result = Sd_LoadRecord(CMD_LOAD_SAVE_RECORD, file.Source(), static_cast<int>(k + 1), target, name);
            if (fits) {
                ASSERT_EQ(result, 0) << length << " record " << k + 1;
                ASSERT_EQ(capture_.reports().size(), reports) << length;
            } else {
                // A cut must give exactly one report and always this code, whether the header, the
                // entries or the record itself is incomplete.
                ASSERT_EQ(result, -1) << length << " record " << k + 1;
                ASSERT_EQ(capture_.reports().size(), reports + 1) << length;
                ASSERT_EQ(LastReport().code, 108030) << length;
                g_stopFlag = 0;
            }
        }
        // Compared once per length, after all 19 loads, so a refused load that wrote part of its
        // data is caught at the length where it happened.
        ASSERT_EQ(Snapshot(), before) << length;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// Files that lie, each refused with its code (fatal) or its box (the stop flag alone), the
// variables and layers as they were. Damage inside a record's compressed bytes and sizes,
// down to its group's members, shows its box and lets the script go on.
TEST_F(SaveReaderTest, DamagedRecordsAreRefusedWholeAndChangeNothing)
{
    Fill(7);
    const auto record = [](uint32_t number, const std::string& body, gamedata::SaveKind kind = gamedata::SAVE_VARIABLE) {
        return SaveBodyRecord(number, kind, 0, body);
    };
    const auto ints = [](std::vector<uint32_t> dims, std::vector<int64_t> values) {
        return SaveVariableBody(1, dims, SaveIntData(values));
    };
    // The good body most cases start from, fitting INT_DIMS + 1. With two dimensions the value
    // type is at byte 0, the data count at 16 and the data from 20, which are the offsets patched
    // below.
    const std::string six = ints({2, 3}, {1, 2, 3, 4, 5, 6});
    // 2 x 2 pixels of 4 bytes make the 16 bytes of data. In this body the block size is at byte 0,
    // the pixel byte count at 4, and the width and height 120 and 124 bytes into the block that
    // starts at 8.
    const std::string layer = SaveLayerBody(2, 2, std::string(16, 'p'));
    // Works on a copy and writes the value low byte first, so 1601 becomes 41 06 00 00 in hex. The
    // four bytes must lie inside the string.
    auto withU32 = [](std::string bytes, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
        return bytes;
    };
    auto file = [](std::vector<SaveRecord> records, gamedata::SaveFileOptions options = {}) {
        return gamedata::SaveFileImage(records, options);
    };
    SaveRecord badSum = record(1, six);
    // The compressed data stays intact, so only a reader that checks the sum at the end of the
    // stream notices this change.
    badSum.stored.back() ^= 1; // the stream's checksum
    SaveRecord tooLong = record(1, six);
    tooLong.originalSize += 1;
    SaveRecord tooShort = record(1, six);
    tooShort.originalSize -= 1;
    SaveRecord huge = record(1, six);
    // Kept below the limit that overLimit crosses, so the two take different paths: this one must
    // end in the uncompress box, the larger one in the memory box.
    huge.originalSize = 30000000; // more than the stored bytes can inflate to
    SaveRecord overLimit = record(1, six);
    overLimit.originalSize = 50000000; // more than any variable body
    SaveRecord noMemory = record(1, six);
    noMemory.originalSize = 0xFFFFFFF0; // memory no record is given
    SaveRecord pastEnd = record(1, six);
    // The record is the last in its file, so one byte more is enough to reach past the end.
    pastEnd.storedSize += 1;
    SaveRecord kind3 = record(1, six);
    kind3.kind = 3;
    SaveRecord kind255 = record(1, six);
    kind255.kind = 255;
    SaveRecord hugeLayer = record(1, layer, gamedata::SAVE_LAYER);
    hugeLayer.originalSize = 0xFFFFFFFF;
    const std::string goodMember = ints({}, {42});
    // The first member is good and comes before the bad one. As nothing may change, GROUP_A must
    // not be set until the whole group has been checked; the group cases below rest on the same
    // rule.
    SaveRecord groupBadId = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {5000, goodMember}});
    SaveRecord groupBadKind = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {GROUP_A, goodMember}});
    // Two equal members make two halves of equal length, so half the size is where the second
    // member begins. The cases below use this too, patching its stored size at +4 and its original
    // size at +8.
    groupBadKind.stored[groupBadKind.stored.size() / 2] = 1; // the second member's kind
    SaveRecord groupOver = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {GROUP_A, goodMember}});
    groupOver.stored = withU32(groupOver.stored, groupOver.stored.size() / 2 + 4, 1000);
    SaveRecord groupCut = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}});
    groupCut.stored += "12345"; // part of a member header
    // Raised along with the bytes so that the record still fits the file, and the fault is found
    // only when the members are walked through.
    groupCut.storedSize += 5;
    SaveRecord groupHuge = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {GROUP_A, goodMember}});
    groupHuge.stored = withU32(groupHuge.stored, groupHuge.stored.size() / 2 + 8, 0xFFFFFFF0);
    SaveRecord groupSecondBad = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {GROUP_B, ints({3}, {1, 2, 3})}});
    // The last byte belongs to the second member's stream, so the first member unpacks without
    // error before the group is refused.
    groupSecondBad.stored.back() ^= 1;
    SaveRecord groupSecondShape = gamedata::SaveGroupRecord(1, {{GROUP_A, goodMember}, {GROUP_B, ints({4}, {1, 2, 3, 4})}});
    std::string textsPast = SaveVariableBody(3, {2, 3}, SaveStringData({"a", "b", "c", "d", "e", "f"}));
    // Each one-letter string takes a 4-byte length and 1 byte of text. Five of them fill 25 bytes
    // after the data start at 20, so the sixth length is at 45; it now claims 9 bytes where 1 is
    // left.
    textsPast = withU32(textsPast, 20 + 5 * 5, 9); // the last length runs past the data
    std::string textsShort = SaveVariableBody(3, {2, 3}, SaveStringData({"a", "b", "c", "d", "e"})); // five of six

    const std::string damaged = layertest::U8(u8"※不正セーブファイルの可能性※");
    const std::string uncompress = "Uncompress Error.";
    const std::string memory = layertest::U8(u8"[Load]メモリ不足エラーです。");
    const std::vector<Arg> toInts = {V(P_VARIABLE, INT_DIMS + 1)};
    const std::vector<Arg> toTexts = {V(P_VARIABLE, TEXTS)};
    const std::vector<Arg> toLayer = {S(P_LAYER, "a")};
    const std::vector<Arg> toElement = {Element(INT_ELEMENTS, 1)};
    struct Case {
        const char* what;
        std::string file;
        std::vector<Arg> target;
        int code;        // 0: a box
        std::string box; // the box's text starts so
    };
    std::string entryLow = file({record(1, six)});
    entryLow = withU32(entryLow, 16, 100);
    std::string entryHigh = file({record(1, six)});
    // Leaves 15 bytes after the entry's offset, one less than a record header needs.
    entryHigh = withU32(entryHigh, 16, static_cast<uint32_t>(entryHigh.size() - 15));
    // Every file holds its record as number 1, the number the loop below asks for. The expected
    // code also fixes the order of the checks, as a file can be wrong in more than one way but
    // must stop at the first check that applies.
    const Case cases[] = {
        {"not a save file", file({record(1, six)}, {"KVSE"}), toInts, 108030, ""},
        {"another version", file({record(1, six)}, {"KVSD", 479}), toInts, 108040, ""},
        {"an entry before the records", entryLow, toInts, 108030, ""},
        {"an entry past the end", entryHigh, toInts, 108030, ""},
        {"stored bytes past the end", file({pastEnd}), toInts, 108030, ""},
        {"a record kind of 3", file({kind3}), toInts, 900000, ""},
        {"a record kind of 255", file({kind255}), toInts, 900000, ""},
        {"a broken checksum", file({badSum}), toInts, 0, uncompress},
        {"an original size too large", file({tooLong}), toInts, 0, uncompress},
        {"an original size too small", file({tooShort}), toInts, 0, uncompress},
        {"an original size no stream gives", file({huge}), toInts, 0, uncompress},
        {"an original size over any variable", file({overLimit}), toInts, 0, memory},
        {"an original size that cannot be allocated", file({noMemory}), toInts, 0, memory},
        {"nine dimensions", file({record(1, ints({1, 1, 1, 1, 1, 1, 1, 1, 1}, {1}))}), toInts, 900000, ""},
        {"value type 0", file({record(1, withU32(six, 0, 0))}), toInts, 900000, ""},
        {"value type 4", file({record(1, withU32(six, 0, 4))}), toInts, 900000, ""},
        {"another value type", file({record(1, SaveVariableBody(2, {2, 3}, SaveRealData({1, 2, 3, 4, 5, 6})))}),
         toInts, 102120, ""},
        {"another dimension count", file({record(1, ints({6}, {1, 2, 3, 4, 5, 6}))}), toInts, 108080, ""},
        {"another dimension size", file({record(1, ints({3, 2}, {1, 2, 3, 4, 5, 6}))}), toInts, 108090, ""},
        {"dimensions for one element", file({record(1, ints({1}, {1}))}), toElement, 108080, ""},
        {"a data count not 8 per element", file({record(1, ints({2, 3}, {1, 2, 3, 4, 5}))}), toInts, 108070, ""},
        {"a data count past the body", file({record(1, withU32(six, 16, 56))}), toInts, 108070, ""},
        {"a data count over the limit", file({record(1, withU32(six, 16, 40000001))}), toInts, 108070, ""},
        {"a body shorter than its fields", file({record(1, six.substr(0, 12))}), toInts, 108070, ""},
        {"a string length past the data", file({record(1, textsPast)}), toTexts, 0, damaged},
        {"fewer strings than elements", file({record(1, textsShort)}), toTexts, 0, damaged},
        {"a variable record into a layer", file({record(1, six)}), toLayer, 108100, ""},
        {"a layer record into a variable", file({record(1, layer, gamedata::SAVE_LAYER)}), toInts, 108050, ""},
        {"a layer block that is not 1600", file({record(1, withU32(layer, 0, 1601), gamedata::SAVE_LAYER)}), toLayer,
         108110, ""},
        {"a layer width of 0", file({record(1, withU32(layer, 8 + 120, 0), gamedata::SAVE_LAYER)}), toLayer, 108110,
         ""},
        {"a layer height of -1", file({record(1, withU32(layer, 8 + 124, 0xFFFFFFFF), gamedata::SAVE_LAYER)}),
         toLayer, 108110, ""},
        {"a pixel count not width x height x 4", file({record(1, withU32(layer, 4, 12), gamedata::SAVE_LAYER)}),
         toLayer, 108110, ""},
        {"pixels beyond the count", file({record(1, layer + "more", gamedata::SAVE_LAYER)}), toLayer, 108110, ""},
        {"a layer larger than the record can be", file({hugeLayer}), toLayer, 0, memory},
        {"a layer wider than any picture",
         file({record(1, SaveLayerBody(8193, 1, std::string(8193 * 4, 'w')), gamedata::SAVE_LAYER)}), toLayer,
         100010, ""},
        {"a group member past the variables", file({groupBadId}), toInts, 900000, ""},
        {"a group member of another kind", file({groupBadKind}), toInts, 900000, ""},
        {"a group member running past the group", file({groupOver}), toInts, 0, uncompress},
        {"a group ending in part of a member", file({groupCut}), toInts, 0, uncompress},
        {"a group member larger than any variable", file({groupHuge}), toInts, 0, memory},
        {"a group whose second member is damaged", file({groupSecondBad}), toInts, 0, uncompress},
        {"a group whose second member has another shape", file({groupSecondShape}), toInts, 108090, ""},
    };
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        PutSave("bad.sd", c.file);
        std::vector<Arg> args = c.target;
        args.push_back(S(P_FILE, "bad"));
        args.push_back(N(P_NUMBER, 1));
        const size_t reports = capture_.reports().size(), boxes = capture_.boxes().size();
        EXPECT_EQ(Load(args), -1) << c.what;
        if (c.code) {
            // At least one report, since a refusal may add further ones; the last is the one whose
            // code is compared.
            ASSERT_GE(capture_.reports().size(), reports + 1) << c.what;
            EXPECT_EQ(LastReport().code, c.code) << c.what;
            EXPECT_EQ(LastReport().fatal, 1) << c.what;
            EXPECT_EQ(g_stopFlag, 1) << c.what;
        } else {
            EXPECT_EQ(capture_.reports().size(), reports) << c.what;
            ASSERT_EQ(capture_.boxes().size(), boxes + 1) << c.what;
            // rfind with position 0 matches only at the start of the text, so whatever follows the
            // expected words, such as a file name, is allowed.
            EXPECT_EQ(capture_.boxes().back().text.rfind(c.box, 0), 0u) << c.what << ": " << capture_.boxes().back().text;
            EXPECT_EQ(g_stopFlag, 0) << c.what;
        }
        EXPECT_EQ(Snapshot(), before) << c.what;
        // Reading must leave a damaged file byte for byte as it was, neither repaired nor removed.
        EXPECT_EQ(SaveBytes("bad.sd"), c.file) << c.what;
        // The fatal cases set the flag; left at 1 it would fail the next case that expects a box
        // and a flag of 0.
        g_stopFlag = 0;
    }
    // The reports name what they can: the declaring command of the target's type, and the
    // file of a damaged save.
    for (const auto& r : capture_.reports()) {
        if (r.code == 102120) {
            EXPECT_EQ(r.text, "E102120 [LoadSaveRecord] 変数の型が違います。[DeclareInt]で宣言された変数ではありません。");
        }
    }
    for (const auto& b : capture_.boxes()) {
        if (b.text.rfind(damaged, 0) == 0) {
            EXPECT_NE(b.text.find("[save\\bad.sd]"), std::string::npos) << b.text;
        }
    }
}

} // namespace

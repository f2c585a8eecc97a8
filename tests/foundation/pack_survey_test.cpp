// The pack survey: which packs are found and in what order, update packs hiding earlier
// entries, duplicates, and every limit and malformed header or table.
#include "tests/foundation/pack_fixture.h"

#include "tools/gamedata/names.h"

#include <algorithm>
#include <cstdint>

using namespace packtest;
using gamedata::PackStore;

namespace {

// Folds result and bytes into one string so a single comparison shows either: an entry holding "2"
// gives "2", a name the index lacks gives "<1>", a damaged entry "<-2>". An empty entry gives "",
// which keeps it apart from an absent one.
std::string Read(const char* name)
{
    std::string bytes;
    int r = ReadPacked(name, &bytes);
    return r == 0 ? bytes : "<" + std::to_string(r) + ">";
}

} // namespace

// Each pack holds one entry with a name of its own, so reading that name tells whether its pack
// was registered. Only the game folder and one level of pac count: pac/pac and other are passed
// over, and so is a name that merely contains ".kpf".
TEST(PackSurvey, FindsPacksInTheFolderAndPacOnly)
{
    GameFolder game;
    game.Pack("B.KPF", {File("b", "1")});
    game.Pack("a.kpf", {File("a", "2")});
    game.Pack("PAC/c.Kpf", {File("c", "3")});
    game.Pack("pac/pac/deep.kpf", {File("deep", "4")});
    game.Pack("other/x.kpf", {File("x", "5")});
    game.Pack("a.kpf.bak", {File("bak", "6")});
    // These three have the right extension but no pack signature at their start. They are skipped
    // without a report or box and take no pack number, unlike a pack with a good signature and a
    // broken header, which fails the whole survey.
    game.dir.write("notpack.kpf", "PK\x03\x04 some other archive");
    game.dir.write("tiny.kpf", "KP");
    game.dir.write(".kpf", "");
    // The path is given as UTF-8 bytes for the file on disk, while the registered name expected
    // below is in code page 932.
    game.Pack(reinterpret_cast<const char*>(u8"pac/表.kpf"), {File("d", "7")});

    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(g_packCount, 4);
    // Registered names are relative to the folder, folded to lower case and use "\". The order is
    // by folder, then by name, not the order of writing: b.kpf was written first and comes second.
    EXPECT_EQ(g_packNames[0], ".\\a.kpf");
    EXPECT_EQ(g_packNames[1], ".\\b.kpf");
    EXPECT_EQ(g_packNames[2], ".\\pac\\c.kpf");
    EXPECT_EQ(g_packNames[3], ".\\pac\\表.kpf"); // code page 932, as the game names it
    EXPECT_EQ(Read("a"), "2");
    EXPECT_EQ(Read("b"), "1");
    EXPECT_EQ(Read("c"), "3");
    EXPECT_EQ(Read("d"), "7");
    for (const char* absent : {"deep", "x", "bak"}) EXPECT_EQ(Read(absent), "<1>") << absent;
    // Stays 0 because no pack here holds kvbin\kvcfg.kbn; the tests that pack this file expect 1.
    EXPECT_EQ(g_dataInPacks, 0);
    EXPECT_TRUE(game.reports.codes().empty());
    EXPECT_TRUE(game.reports.boxes().empty());
}

TEST(PackSurvey, IndexIsSortedAndASecondSurveyReplacesIt)
{
    GameFolder game;
    std::vector<gamedata::PackFile> files;
    for (int i = 0; i < 300; ++i) files.push_back(File("f" + std::to_string(i), std::to_string(i)));
    game.Pack("a.kpf", files);
    ASSERT_EQ(Pack_Survey(), 0);
    // Surveys again with no reset between. If entries were added to the old index, the count would
    // be 600 or the repeated names would fail as duplicates.
    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(g_packEntryCount, 300);
    ASSERT_EQ(g_packHashes.size(), 300u);
    EXPECT_TRUE(std::is_sorted(g_packHashes.begin(), g_packHashes.end()));
    // Reading entries back after the sort shows that each hash still leads to its own entry.
    EXPECT_EQ(Read("f0"), "0");
    EXPECT_EQ(Read("f299"), "299");
}

// A name may repeat across packs when the later copy is in an update pack, numbered from 1; the
// highest number wins. The case that writes update2 before update1 shows that the order of writing
// does not decide.
TEST(PackSurvey, UpdatePacksHideEarlierEntries)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> packs; // path, bytes of "kvbin\kvcfg.kbn"
        std::string expected;
    };
    const Case cases[] = {
        {"update2 replaces a plain pack", {{"data.kpf", "plain"}, {"update2.kpf", "two"}}, "two"},
        {"the higher number wins", {{"update2.kpf", "two"}, {"update1.kpf", "one"}}, "two"},
        {"over both", {{"data.kpf", "plain"}, {"update1.kpf", "one"}, {"Update9.KPF", "nine"}}, "nine"},
        {"in the pac folder", {{"pac/data.kpf", "plain"}, {"pac/update3.kpf", "three"}}, "three"},
        {"update0 is a plain pack", {{"update0.kpf", "zero"}, {"update1.kpf", "one"}}, "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        // Each pack also gets an entry named after itself, which no other pack hides. It proves
        // below that an update pack replaces single entries and not whole packs.
        for (const auto& [path, bytes] : c.packs)
            game.Pack(path, {File("kvbin\\kvcfg.kbn", bytes), File(path + ".own", path)});
        ASSERT_EQ(Pack_Survey(), 0);
        EXPECT_EQ(Read("kvbin\\kvcfg.kbn"), c.expected);
        // Still 1 in the case with three copies of the name, where two are hidden, so this is not
        // a count of hidden entries.
        EXPECT_EQ(g_packDuplicates, 1);
        EXPECT_EQ(g_dataInPacks, 1);
        for (const auto& [path, bytes] : c.packs)
            EXPECT_EQ(Read(gamedata::LookupName(path + ".own").c_str()), path);
    }
}

// Plain alphabetical order would give aaa, update1, update2, zzz. Update packs are held back until
// the plain ones are registered, so a later entry can hide an earlier one.
TEST(PackSurvey, UpdatePacksRegisterLastInNumberOrder)
{
    GameFolder game;
    game.Pack("update2.kpf", {File("u2", "")});
    game.Pack("aaa.kpf", {File("a", "")});
    game.Pack("update1.kpf", {File("u1", "")});
    game.Pack("zzz.kpf", {File("z", "")});
    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(g_packCount, 4);
    EXPECT_EQ(g_packNames[0], ".\\aaa.kpf");
    EXPECT_EQ(g_packNames[1], ".\\zzz.kpf");
    EXPECT_EQ(g_packNames[2], ".\\update1.kpf");
    EXPECT_EQ(g_packNames[3], ".\\update2.kpf");
    // Slots are indexed by update number less one: update1 is in slot 0, and slot 2 stays empty as
    // there is no update3.
    EXPECT_EQ(g_updatePacks[0].name, ".\\update1.kpf");
    EXPECT_TRUE(g_updatePacks[2].name.empty());
}

// With no update pack to settle which copy wins, a repeated name fails the survey and leaves
// nothing registered, not even the first pack.
TEST(PackSurvey, SameNameInTwoPlainPacksFails)
{
    struct Case {
        const char* first;
        const char* second;
        const char8_t* secondPack;
    };
    const Case cases[] = {
        {"kvbin\\kvcfg.kbn", "kvbin\\kvcfg.kbn", u8"pac/b.kpf"},
        // Equal once letter case is folded: the names are compared plain, not inverted.
        {"Data\\A.txt", "data\\a.TXT", u8"pac/b.kpf"},
        // "表" ends in the byte of "\", yet this is no update pack.
        {"kvbin\\kvcfg.kbn", "kvbin\\kvcfg.kbn", u8"pac/表update1.kpf"},
    };
    for (const auto& [first, second, secondPack] : cases) {
        GameFolder game;
        game.Pack("a.kpf", {File(first, "1")});
        game.Pack(reinterpret_cast<const char*>(secondPack), {File(second, "2")});
        EXPECT_EQ(Pack_Survey(), -1) << second;
        EXPECT_EQ(g_packCount, 0);
        EXPECT_EQ(Read("kvbin\\kvcfg.kbn"), "<1>");
        ASSERT_EQ(game.reports.reports().size(), 1u);
        const auto& report = game.reports.reports()[0];
        EXPECT_EQ(report.code, ERR_PACK_DUPLICATE);
        EXPECT_EQ(report.fatal, 0);
        // The report spells the name as the second pack stores it, "data\a.TXT", not in its folded
        // form.
        EXPECT_EQ(report.text,
                  "パックファイル内のファイル\n[" + std::string(second) + "]が\n重複しています。");
    }
    // The rule holds inside a single pack too.
    GameFolder game;
    game.Pack("a.kpf", {File("twice", "1"), File("twice", "2")});
    EXPECT_EQ(Pack_Survey(), -1);
    EXPECT_EQ(game.reports.codes(), std::vector<int>{ERR_PACK_DUPLICATE});
}

TEST(PackSurvey, VersionsFrom234AreAccepted)
{
    // 233 is the last version refused. There is no upper bound, and 0xFFFFFFFF passes only if the
    // comparison is unsigned: as a signed number it would be -1, below 234.
    for (auto [version, expected] : {std::pair{233u, -1}, {234u, 0}, {486u, 0}, {0xFFFFFFFFu, 0}}) {
        GameFolder game;
        gamedata::PackOptions options;
        options.version = version;
        game.Pack("pac/Old.kpf", {File("a", "x")}, options);
        EXPECT_EQ(Pack_Survey(), expected) << version;
        if (expected == 0) continue;
        ASSERT_EQ(game.reports.reports().size(), 1u);
        EXPECT_EQ(game.reports.reports()[0].code, ERR_PACK_VERSION);
        EXPECT_EQ(game.reports.reports()[0].text,
                  "パックファイル仕様が現在の仕様と一致しません。\n\n[.\\pac\\old.kpf]");
    }
}

TEST(PackSurvey, AHundredPacksAndNoMore)
{
    GameFolder game;
    for (int i = 0; i < PACK_MAX_PACKS; ++i)
        game.Pack("p" + std::to_string(1000 + i) + ".kpf", {File(std::to_string(i), "")});
    ASSERT_EQ(Pack_Survey(), 0);
    EXPECT_EQ(g_packCount, PACK_MAX_PACKS);
    // An empty string means found and empty; a missing entry would read "<1>".
    EXPECT_EQ(Read("99"), "");

    // The 101st pack fails the survey, and the hundred registered before it are dropped as well.
    game.Pack("p9999.kpf", {File("last", "")});
    EXPECT_EQ(Pack_Survey(), -1);
    EXPECT_EQ(g_packCount, 0);
    ASSERT_EQ(game.reports.reports().size(), 1u);
    EXPECT_EQ(game.reports.reports()[0].code, ERR_PACK_COUNT);
    EXPECT_EQ(game.reports.reports()[0].text, "パックファイルを同時に扱えるのは 100 個までです。");
}

TEST(PackSurvey, AHundredThousandEntriesAndNoMore)
{
    GameFolder game;
    // The limit is on the sum over all packs: 99999 entries here and one in b.kpf reach exactly
    // 100000, and the one in c.kpf goes over.
    std::vector<gamedata::PackFile> files(PACK_MAX_ENTRIES - 1);
    for (size_t i = 0; i < files.size(); ++i) files[i] = File("e" + std::to_string(i), "");
    gamedata::PackOptions options;
    options.recovery = false;
    game.Pack("a.kpf", files, options);
    game.Pack("b.kpf", {File("b", "last")});
    ASSERT_EQ(Pack_Survey(), 0);
    EXPECT_EQ(g_packEntryCount, PACK_MAX_ENTRIES);
    EXPECT_EQ(Read("e99998"), "");
    EXPECT_EQ(Read("b"), "last");

    game.Pack("c.kpf", {File("c", "one too many")});
    EXPECT_EQ(Pack_Survey(), -1);
    ASSERT_EQ(game.reports.reports().size(), 1u);
    EXPECT_EQ(game.reports.reports()[0].code, ERR_PACK_ENTRIES);
    EXPECT_EQ(game.reports.reports()[0].text,
              "パックファイル内に含まれるファイルが、合計 100000 個を超えました。");
}

TEST(PackSurvey, FolderDepthLimit)
{
    for (auto [levels, expected] : {std::pair{30, 0}, {31, -1}}) {
        GameFolder game;
        std::string folder;
        for (int i = 0; i < levels; ++i) folder += "pac/";
        game.Pack(folder + "deep.kpf", {File("deep", "")});
        // Called directly because the survey itself does not go below the first pac folder. The 40
        // passed in is above both depths tried, so it is not what stops the scan at 31.
        EXPECT_EQ(Pack_ScanFolders(40, "."), expected) << levels;
        EXPECT_EQ(g_packCount, expected == 0 ? 1 : 0);
        EXPECT_EQ(game.reports.codes(),
                  expected == 0 ? std::vector<int>{} : std::vector<int>{ERR_PACK_DEPTH});
    }
}

namespace {

// A header field or the table of a well-formed pack, rewritten.
struct TableCase {
    const char* what;
    // The pack has two entries, so writing 3 at offset 8 claims one that the table does not hold.
    // The cases at offset 12 change the size of the table.
    size_t at; // offset in the pack; SIZE_MAX: truncate the pack to `value` bytes
    uint32_t value;
};

} // namespace

TEST(PackSurvey, MalformedHeaderOrTableFailsTheSurvey)
{
    const TableCase cases[] = {
        {"entry runs past the table", 12, 20},
        {"table runs past the file", 12, 1u << 20},
        {"table of 4 GiB", 12, 0xFFFFFFFFu},
        {"table shorter than its entries", 12, 40},
        {"table cut inside an entry's first bytes", 12, 3},
        {"more entries than the table holds", 8, 3},
        {"header cut short", SIZE_MAX, 20},
        {"table cut short", SIZE_MAX, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        auto image = gamedata::BuildPack({File("first\\name.txt", "1"), File("second.txt", "2")});
        // A value goes in as four bytes, lowest first: 1u << 20 becomes 00 00 10 00.
        if (c.at == SIZE_MAX)
            image.bytes.resize(c.value);
        else
            for (int i = 0; i < 4; ++i) image.bytes[c.at + i] = static_cast<char>(c.value >> (8 * i));
        game.dir.write("a.kpf", image.bytes);
        EXPECT_EQ(Pack_Survey(), -1);
        EXPECT_EQ(g_packEntryCount, 0);
        // This entry is intact in several of the cases, yet it must not be found: a failed survey
        // keeps no part of the index.
        EXPECT_EQ(Read("second.txt"), "<1>");
        // A malformed pack is told by one box without a caption and no error code, whereas
        // duplicates, old versions and exceeded limits are recorded as reports with a code.
        ASSERT_EQ(game.reports.boxes().size(), 1u);
        EXPECT_EQ(game.reports.boxes()[0].caption, "");
        EXPECT_EQ(game.reports.boxes()[0].text,
                  reinterpret_cast<const char*>(u8"パックファイルの調査に失敗しました。"));
        EXPECT_TRUE(game.reports.codes().empty());
    }
}

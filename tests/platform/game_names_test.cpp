// The case-insensitive resolver of game names.
#include "platform/game_names.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Names on disk are UTF-8; plain literals here are code page 932.
std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class GameNamesTest : public ::testing::Test {
protected:
    std::string Real(const std::string& relative) { return (fs::canonical(dir_.path()) / relative).string(); }

    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
};
} // namespace

TEST_F(GameNamesTest, FindsNamesInAnyCaseWithEitherSeparator)
{
    dir_.write("KvBin/KVE.kbn", "x");
    dir_.write(U8(u8"データ/表.txt"), "x"); // 表 ends in the byte 0x5C in code page 932
    struct Case {
        const char* name;
        std::string real;
    } cases[] = {
        {"kvbin\\kve.kbn", "KvBin/KVE.kbn"},
        {"KVBIN/kve.KBN", "KvBin/KVE.kbn"},
        {".\\kvbin\\\\kve.kbn", "KvBin/KVE.kbn"},
        {"データ\\表.txt", U8(u8"データ/表.txt")},
        {"kvbin", "KvBin"},
    };
    for (const auto& c : cases) {
        std::string real;
        EXPECT_TRUE(Plat_ResolveGameName(c.name, &real)) << c.name;
        EXPECT_EQ(real, Real(c.real)) << c.name;
    }
    std::string real;
    ASSERT_TRUE(Plat_ResolveGameName((Real("KvBin") + "\\KVE.KBN").c_str(), &real));
    EXPECT_EQ(real, Real("KvBin/KVE.kbn"));
    EXPECT_EQ(Plat_PathKind(real), PLAT_PATH_FILE);
    EXPECT_EQ(Plat_PathKind(Real("KvBin")), PLAT_PATH_FOLDER);
}

TEST_F(GameNamesTest, MissingPartsKeepTheExistingPrefix)
{
    dir_.write("Save/a.sd", "x");
    std::string real;
    EXPECT_FALSE(Plat_ResolveGameName("save\\New\\b.sd", &real));
    EXPECT_EQ(real, Real("Save") + "/New/b.sd");
    EXPECT_FALSE(Plat_ResolveGameName("save\\a.sd\\x", &real)); // a file is no folder
}

TEST_F(GameNamesTest, ListingsFollowChangesOnDisk)
{
    dir_.write("pic/a.png", "x");
    std::string real;
    EXPECT_FALSE(Plat_ResolveGameName("pic\\b.png", &real)); // the listing is now cached
    dir_.write("pic/B.PNG", "x");
    EXPECT_TRUE(Plat_ResolveGameName("pic\\b.png", &real));
    EXPECT_EQ(real, Real("pic/B.PNG"));
    fs::remove(dir_.path() / "pic/B.PNG");
    EXPECT_FALSE(Plat_ResolveGameName("pic\\b.png", &real));
}

// A listing kept from just before a file is created never hides it, however soon after the
// listing or the folder's last change the file comes: at once, and after pauses long enough
// for the kept listing to be trusted with answers of "absent".
TEST_F(GameNamesTest, AFileCreatedRightAfterAListingIsFound)
{
    fs::create_directory(dir_.path() / "save");
    std::string real;
    for (int i = 0; i < 300; ++i) {
        if (i % 30 == 0) ::usleep(10'000);
        const std::string name = "save\\f" + std::to_string(i) + ".sd";
        ASSERT_FALSE(Plat_ResolveGameName(name.c_str(), &real)) << i;
        ASSERT_FALSE(Plat_ResolveGameName(name.c_str(), &real)) << i; // answered by the kept listing
        dir_.write("save/F" + std::to_string(i) + ".SD", "x");
        ASSERT_TRUE(Plat_ResolveGameName(name.c_str(), &real)) << i;
    }
}

TEST_F(GameNamesTest, GameFolderAliasStandsForItsRealPath)
{
    // A folder whose name code page 932 cannot hold: the engine spells it with "?".
    dir_.write(U8(u8"G\u00E4me/KvBin/kve.kbn"), "x");
    std::string folder = Real(U8(u8"G\u00E4me"));
    Plat_SetGameFolderAlias("\\tmp\\G?me\\", folder);
    std::string real;
    EXPECT_TRUE(Plat_ResolveGameName("\\TMP\\g?me\\kvbin\\kve.kbn", &real));
    EXPECT_EQ(real, folder + "/KvBin/kve.kbn");
    EXPECT_FALSE(Plat_ResolveGameName("\\tmp\\G?mex\\kvbin\\kve.kbn", &real)); // not at a boundary
    Plat_SetGameFolderAlias("", "");
}

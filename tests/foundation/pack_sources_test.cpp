// Packed files through the engine's file sources: found and read byte-exact in both source
// orders, a loose file of the same name winning only in the folder order.
#include "tests/foundation/pack_fixture.h"

#include "foundation/file_source.h"
#include "tools/gamedata/names.h"

using namespace packtest;
using gamedata::PackStore;

namespace {

// The mixed files, and one that is also loose.
std::vector<gamedata::PackFile> PackedFiles()
{
    auto files = MixedFiles();
    files.push_back(File("shared.txt", "from the pack"));
    return files;
}

struct Located {
    int state;
    uint8_t type;
    std::string bytes;
};

Located LocateAndRead(const std::string& gameName)
{
    std::string name = gamedata::LookupName(gameName);
    FileLocator loc;
    Located out{File_Locate(&loc, name.c_str(), 1), loc.type, {}};
    if (out.state > 0 && File_ReadFound(&loc, name.c_str()) == 0) {
        out.bytes.assign(reinterpret_cast<const char*>(loc.data), static_cast<size_t>(loc.size));
        std::free(loc.data);
    }
    return out;
}

void WriteLoose(const GameFolder& game)
{
    game.dir.write("shared.txt", "loose beside the pack");
    game.dir.write("loose only.txt", "only loose");
}

// Every packed file from the pack, the loose-only file from the folder, and the shared name
// from the source the order tries first.
void ExpectFilesRead(int sharedState, const std::string& sharedBytes)
{
    for (const auto& f : PackedFiles()) {
        if (f.name == "shared.txt") continue;
        Located got = LocateAndRead(f.name);
        EXPECT_EQ(got.state, FOUND_PACK) << f.name;
        EXPECT_EQ(got.type, gamedata::TypeFromName(f.name)) << f.name;
        EXPECT_EQ(got.bytes, f.bytes) << f.name;
    }
    Located loose = LocateAndRead("loose only.txt");
    EXPECT_EQ(loose.state, FOUND_LOOSE);
    EXPECT_EQ(loose.bytes, "only loose");
    EXPECT_EQ(LocateAndRead("graphics\\bg\\none.png").state, 0);
    Located shared = LocateAndRead("shared.txt");
    EXPECT_EQ(shared.state, sharedState);
    EXPECT_EQ(shared.bytes, sharedBytes);
}

} // namespace

TEST(PackSources, FolderOrderPrefersLooseFiles)
{
    GameFolder game;
    game.Pack("pac/data.kpf", PackedFiles());
    WriteLoose(game);
    ASSERT_EQ(Pack_Survey(), 0);

    ExpectFilesRead(FOUND_LOOSE, "loose beside the pack");
    EXPECT_TRUE(game.reports.codes().empty());
}

TEST(PackSources, AppendedOrderPrefersThePack)
{
    GameFolder game;
    std::string bundle = gamedata::BuildPack(PackedFiles()).bytes;
    auto exe = game.dir.write("game", SeededBytes(3000, 9, false) + bundle);
    WriteLoose(game);
    std::snprintf(g_modulePath, sizeof g_modulePath, "%s", exe.c_str());
    g_buildSize = 1000;
    g_packageValue = 2000;
    g_appendedMode = 1;
    ASSERT_EQ(Pack_Survey(), 0);

    ExpectFilesRead(FOUND_PACK, "from the pack");
    EXPECT_TRUE(game.reports.codes().empty());
    g_appendedMode = 0;
}

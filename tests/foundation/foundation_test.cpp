// The game folder rule: the first command-line argument, else the executable's folder.
#include "foundation/foundation.h"
#include "include/app_paths.h"

#include "include/engine_paths.h"
#include "platform/game_names.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The start-up's folder step changes the current folder, the game folder and file, and the
// folder alias; they come back for the next test.
class Foundation : public ::testing::Test {
protected:
    ~Foundation() override { Plat_SetGameFolderAlias("", ""); }

    qvtest::CurrentFolder here_{fs::current_path()};
    qvtest::Keep keep_{g_exeFolder, g_gameFile};
};

} // namespace

TEST_F(Foundation, FolderArgumentBecomesTheGameFolder)
{
    qvtest::TempDir dir;
    std::string folder = (dir.path() / reinterpret_cast<const char*>(u8"ゲーム")).string();
    fs::create_directories(folder);
    char program[] = "quorva", script[] = "/x";
    char* argv[] = {program, folder.data(), script, nullptr};
    int argc = 3;
    ASSERT_EQ(Foundation_Init(argc, argv), 0);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(std::string(argv[1]), "/x"); // the folder is not a script argument
    EXPECT_EQ(argv[2], nullptr);
    std::string real = fs::canonical(folder).string();
    EXPECT_EQ(fs::current_path().string(), real);
    std::string expected = Plat_Utf8ToCp932(real);
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(std::string(g_exeFolder), expected + "\\");
    EXPECT_EQ(std::string(g_exeFolder).substr(std::string(g_exeFolder).size() - 7), "ゲーム\\");
}

TEST_F(Foundation, WithoutAnArgumentTheExecutablesFolder)
{
    char program[] = "quorva";
    char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(Foundation_Init(argc, argv), 0);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(fs::current_path(), fs::path(Plat_ExecutablePath()).parent_path());
}

// A first argument that names no folder is never taken for a script argument with the
// program's own folder as the game: that would run another game.
TEST_F(Foundation, AFirstArgumentThatIsNoFolderIsRefused)
{
    qvtest::TempDir dir;
    for (std::string named : {std::string("/info"), (dir.path() / "missing").string(), std::string()}) {
        SCOPED_TRACE(named);
        qvtest::ReportCapture capture;
        char program[] = "quorva";
        char* argv[] = {program, named.data(), nullptr};
        int argc = 2;
        EXPECT_EQ(Foundation_Init(argc, argv), -1);
        ASSERT_EQ(capture.boxes().size(), 1u);
        EXPECT_EQ(capture.boxes()[0].text, reinterpret_cast<const char*>(u8"ゲームフォルダ[") + named +
                                               reinterpret_cast<const char*>(u8"]を開けませんでした。"));
    }
}

TEST_F(Foundation, AFileNamedFirstIsAGameFileInItsFolder)
{
    qvtest::TempDir dir;
    auto file = dir.write("game.exe", "a game with its data appended");
    std::string named = file.string();
    char program[] = "quorva";
    char extra[] = "x";
    char* argv[] = {program, named.data(), extra, nullptr};
    int argc = 3;
    ASSERT_EQ(Foundation_Init(argc, argv), 0);
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "x");
    EXPECT_EQ(std::string(g_gameFile), fs::canonical(file).string());
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
    // A folder named afterwards is no game file.
    std::string folder = dir.path().string();
    char* again[] = {program, folder.data(), nullptr};
    argc = 2;
    ASSERT_EQ(Foundation_Init(argc, again), 0);
    EXPECT_STREQ(g_gameFile, "");
}

TEST_F(Foundation, FolderNamesOutsideCodePage932StillResolve)
{
    qvtest::TempDir dir;
    std::string folder = (dir.path() / reinterpret_cast<const char*>(u8"G\u00E4me")).string();
    dir.write(reinterpret_cast<const char*>(u8"G\u00E4me/Save/a.sd"), "x");
    fs::create_directories(folder + "/Other");
    char program[] = "quorva";
    char* argv[] = {program, folder.data(), nullptr};
    int argc = 2;
    ASSERT_EQ(Foundation_Init(argc, argv), 0);
    EXPECT_NE(std::string(g_exeFolder).find("G?me\\"), std::string::npos);
    fs::current_path(folder + "/Other"); // names built from g_exeFolder do not need the current folder
    std::string real;
    EXPECT_TRUE(Plat_ResolveGameName((std::string(g_exeFolder) + "save\\a.sd").c_str(), &real));
    EXPECT_EQ(real, fs::canonical(folder).string() + "/Save/a.sd");
}

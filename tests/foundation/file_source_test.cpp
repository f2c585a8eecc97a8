// The file sources on temporary game folders: the engine's orders, loose names in any case
// and with "\", missing and unreadable files, media names without extensions.
#include "foundation/file_source.h"

#include "foundation/err.h"
#include "include/project_settings.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileSourceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int g = 0; g < PRELOAD_GROUPS; ++g) {
            for (int r = 0; r < g_preloadCount[g]; ++r) {
                std::free(g_preloadRows[g][r].name);
                std::free(g_preloadRows[g][r].data);
                g_preloadRows[g][r] = PreloadRow{};
            }
            g_preloadCount[g] = 0;
            g_preloadBytes[g] = 0;
        }
        g_compiledCount = 0;
        g_compiledFiles = nullptr;
        std::memset(g_pictureExtOrder, 0, sizeof g_pictureExtOrder);
        std::memset(g_soundExtOrder, 0, sizeof g_soundExtOrder);
    }

    // Reads a name the way loaders do; the bytes, or "<error>".
    std::string Load(const char* name)
    {
        FileLocator loc;
        if (File_LoadWhole(&loc, name, File_StandardOrder(), 1, 1) != 0) return "<error>";
        std::string bytes(reinterpret_cast<char*>(loc.data), static_cast<size_t>(loc.size));
        std::free(loc.data);
        return bytes;
    }

    void Preload(int group, const std::string& name, const std::string& bytes, int type = FTYPE_NONE)
    {
        int row = g_preloadCount[group]++;
        auto* data = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        std::memcpy(data, bytes.data(), bytes.size());
        g_preloadRows[group][row] =
            PreloadRow{strdup(name.c_str()), static_cast<int32_t>(bytes.size()), type, data};
        g_preloadBytes[group] += static_cast<int32_t>(bytes.size());
    }

    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
    qvtest::ReportCapture capture_;
};

} // namespace

TEST_F(FileSourceTest, LooseNamesInAnyCaseWithBackslashes)
{
    dir_.write("KvBin/Data.BIN", "loose");
    dir_.write(reinterpret_cast<const char*>(u8"ＣＧ/背景.png"),
               "japanese"); // UTF-8 on disk, code page 932 in the engine
    EXPECT_EQ(Load("kvbin\\data.bin"), "loose");
    EXPECT_EQ(Load("KVBIN\\DATA.BIN"), "loose");
    EXPECT_EQ(Load("ｃｇ\\背景.png"), "<error>"); // only ASCII letters fold
    EXPECT_EQ(Load("ＣＧ\\背景.png"), "japanese");
    FileLocator loc;
    EXPECT_EQ(File_Locate(&loc, "ＣＧ\\背景.png", 1), FOUND_LOOSE);
    EXPECT_EQ(loc.type, FTYPE_PNG);
    EXPECT_EQ(File_Locate(&loc, "ＣＧ\\背景.png", 0), FOUND_LOOSE);
    EXPECT_EQ(loc.type, FTYPE_NONE);
    EXPECT_EQ(capture_.codes(), (std::vector<int>{ERR_FILE_MISSING}));
}

TEST_F(FileSourceTest, MissingAndOverlongNamesAreAbsent)
{
    EXPECT_EQ(Load("kvbin\\none.kbn"), "<error>");
    std::string longName = "kvbin\\" + std::string(300, 'a');
    EXPECT_EQ(Load(longName.c_str()), "<error>");
    ASSERT_EQ(capture_.codes(), (std::vector<int>{ERR_FILE_MISSING, ERR_FILE_MISSING}));
    EXPECT_EQ(capture_.reports()[0].text, "[kvbin\\none.kbn]ファイルが\n存在しません。");
    EXPECT_EQ(capture_.reports()[0].fatal, 1);
}

TEST_F(FileSourceTest, FoldersAndUnreadableFilesAreRefused)
{
    std::filesystem::create_directories(dir_.path() / "kvbin/sub.kbn");
    EXPECT_EQ(File_ExistsLoose("kvbin\\sub.kbn"), 0);
    FileLocator loc;
    EXPECT_EQ(File_ReadLoose(&loc, "kvbin\\sub.kbn"), -3);
    EXPECT_EQ(capture_.codes(), (std::vector<int>{ERR_FILE_READ}));

    // A file without read permission. Root reads anything, so the read runs in a child that
    // has given up root.
    auto locked = dir_.write("locked.kbn", "secret");
    chmod(locked.c_str(), 0);
    chmod(dir_.path().c_str(), 0755);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        g_errReportHook = [](int code, char, const char*) { _exit(code == ERR_FILE_READ ? 0 : 2); };
        FileLocator child;
        if (File_LocateInOrder(&child, "LOCKED.KBN", File_StandardOrder(), 0) != FOUND_LOOSE) _exit(3);
        File_ReadLoose(&child, "LOCKED.KBN");
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop root here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileSourceTest, EmptyFilesAndPipesAreHandled)
{
    dir_.write("empty.kbn", "");
    EXPECT_EQ(Load("empty.kbn"), ""); // an empty file is no allocation failure
    // A pipe named like a game file is no loose file, and reading it does not wait.
    ASSERT_EQ(mkfifo((dir_.path() / "pipe.kbn").c_str(), 0644), 0);
    EXPECT_EQ(File_ExistsLoose("pipe.kbn"), 0);
    FileLocator loc;
    EXPECT_EQ(File_ReadLoose(&loc, "pipe.kbn"), -3);
    EXPECT_EQ(capture_.codes(), (std::vector<int>{ERR_FILE_READ}));
}

TEST_F(FileSourceTest, SourcesInTheEngineOrder)
{
    dir_.write("a.txt", "loose");
    dir_.write("b.txt", "loose");
    Preload(2, "a.txt", "preloaded", FTYPE_OGG);
    std::string compiledBytes = "compiled";
    CompiledFile compiled[] = {
        {const_cast<char*>("A.TXT"), 8, reinterpret_cast<uint8_t*>(compiledBytes.data())},
        {const_cast<char*>("B.txt"), 8, reinterpret_cast<uint8_t*>(compiledBytes.data())}};
    g_compiledFiles = compiled;
    g_compiledCount = 2;

    FileLocator loc;
    EXPECT_EQ(File_Locate(&loc, "a.txt", 1), FOUND_PRELOAD);
    EXPECT_EQ(loc.preloadGroup, 2);
    EXPECT_EQ(loc.type, FTYPE_OGG); // the type stored with the row
    EXPECT_EQ(Load("a.txt"), "preloaded");
    EXPECT_EQ(File_Locate(&loc, "b.txt", 1), FOUND_COMPILED);
    EXPECT_EQ(loc.compiledIndex, 1);
    EXPECT_EQ(loc.type, FTYPE_NONE); // compiled files carry no type
    EXPECT_EQ(Load("b.txt"), "compiled");
    EXPECT_EQ(compiledBytes, "compiled"); // readers hand out copies

    const int looseFirst[] = {SRC_LOOSE, SRC_PRELOAD, SRC_COMPILED, SRC_PACK};
    EXPECT_EQ(File_LocateInOrder(&loc, "a.txt", looseFirst, 0), FOUND_LOOSE);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FileSourceTest, TypeCodesFromExtensions)
{
    struct Case {
        const char* name;
        uint8_t type;
    } cases[] = {{"a.bmp", FTYPE_BMP}, {"a.PNG", FTYPE_PNG},   {"a.jpg", FTYPE_JPG}, {"a.gif", FTYPE_GIF},
                 {"a.psd", FTYPE_PSD}, {"a.kcg", FTYPE_KCG},   {"a.psb", FTYPE_PSB}, {"a.wav", FTYPE_WAV},
                 {"a.Ogg", FTYPE_OGG}, {"a.jpeg", FTYPE_NONE}, {"png", FTYPE_NONE},  {"", FTYPE_NONE}};
    for (const auto& c : cases) EXPECT_EQ(File_TypeFromName(c.name), c.type) << c.name;
}

TEST_F(FileSourceTest, MediaNamesTryTheProjectExtensionOrder)
{
    dir_.write("cg/Pic.png", "png");
    dir_.write("cg/only.jpg", "jpg");
    dir_.write("cg/art.kcg.bmp", "bmp");
    dir_.write("se/hit.wav", "wav");
    const uint8_t pictureOrder[5] = {2, 1, 0, 0, 0};
    std::memcpy(g_pictureExtOrder, pictureOrder, 5);
    g_soundExtOrder[0] = 1;
    g_soundExtOrder[1] = 2;

    FileLocator loc;
    char found[FILE_FOUND_NAME_BYTES];
    char name[64] = "CG\\Pic";
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_PICTURE), 0);
    EXPECT_STREQ(found, "cg\\pic.png");
    EXPECT_STREQ(name, "CG/Pic"); // the caller's name is rewritten in place
    EXPECT_EQ(loc.type, FTYPE_PNG);

    std::strcpy(name, "cg/only"); // .jpg is not in the order
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_PICTURE), 1);
    std::strcpy(name, "cg/./only.jpg"); // a known extension is looked up as it is
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_PICTURE), 0);
    EXPECT_STREQ(found, "cg\\only.jpg");
    std::strcpy(name, "cg/art.kcg"); // .kcg is no known picture extension
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_PICTURE), 0);
    EXPECT_STREQ(found, "cg\\art.kcg.bmp");
    std::strcpy(name, "se\\hit");
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_SOUND), 0);
    EXPECT_STREQ(found, "se\\hit.wav");
    EXPECT_EQ(loc.type, FTYPE_WAV);
    std::strcpy(name, "se\\hit");
    EXPECT_EQ(File_LocateMedia(&loc, found, name, MEDIA_MOTION), 1); // motion names are complete
    EXPECT_EQ(File_LocateMedia(&loc, found, name, 5), -1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FileSourceTest, ExistsTellsFoldersAndFilesInAnySource)
{
    dir_.write("Save/x.sd", "x");
    Preload(0, "memory.png", "p");
    EXPECT_EQ(File_Exists("save", 1), 1);
    EXPECT_EQ(File_Exists("save\\x.sd", 1), 0);
    EXPECT_EQ(File_Exists("save\\x.sd", 0), 1);
    EXPECT_EQ(File_Exists("memory.png", 0), 1);
    EXPECT_EQ(File_Exists("memory.png", 1), 0);
    EXPECT_EQ(File_Exists("nothing", 0), 0);
}

TEST_F(FileSourceTest, PreloadKeepsNewestLastAndDropsOldestWhenFull)
{
    dir_.write("a.png", "aaaa");
    dir_.write("b.png", "bb");
    dir_.write("c.png", "c");
    char name[32];
    for (const char* n : {"a.png", "b.png", "c.png"}) {
        std::strcpy(name, n);
        ASSERT_EQ(File_PreloadAdd(1, g_preloadCount[1], name, MEDIA_PICTURE, 0), 0);
    }
    EXPECT_EQ(g_preloadCount[1], 3);
    EXPECT_EQ(g_preloadBytes[1], 7);

    std::strcpy(name, "A.PNG"); // already there: moves to the newest row
    ASSERT_EQ(File_PreloadAdd(1, g_preloadCount[1], name, MEDIA_PICTURE, 0), 0);
    EXPECT_EQ(g_preloadCount[1], 3);
    EXPECT_EQ(g_preloadBytes[1], 7);
    EXPECT_STREQ(g_preloadRows[1][0].name, "b.png");
    EXPECT_STREQ(g_preloadRows[1][2].name, "a.png");
    EXPECT_EQ(g_preloadRows[1][2].type, FTYPE_PNG);

    std::remove("a.png"); // preloaded files no longer need the disk
    EXPECT_EQ(Load("a.png"), "aaaa");

    std::strcpy(name, "missing.png");
    EXPECT_EQ(File_PreloadAdd(1, g_preloadCount[1], name, MEDIA_PICTURE, 0), 0);
    EXPECT_EQ(g_preloadCount[1], 3);

    // A full group: the oldest row makes room and the count stays.
    for (int i = g_preloadCount[2]; i < PRELOAD_ROWS; ++i) Preload(2, "f" + std::to_string(i), "12");
    std::strcpy(name, "c.png");
    ASSERT_EQ(File_PreloadAdd(2, g_preloadCount[2], name, MEDIA_PICTURE, 1), 0);
    EXPECT_EQ(g_preloadCount[2], PRELOAD_ROWS);
    EXPECT_EQ(g_preloadBytes[2], 2 * (PRELOAD_ROWS - 1) + 1);
    EXPECT_STREQ(g_preloadRows[2][0].name, "f1");
    EXPECT_STREQ(g_preloadRows[2][PRELOAD_ROWS - 1].name, "c.png");
    // A caller that claims more rows than a group holds, or a full group without the full
    // byte, still never writes past the last row.
    std::strcpy(name, "b.png");
    ASSERT_EQ(File_PreloadAdd(2, PRELOAD_ROWS + 40, name, MEDIA_PICTURE, 0), 0);
    EXPECT_EQ(g_preloadCount[2], PRELOAD_ROWS);
    EXPECT_STREQ(g_preloadRows[2][PRELOAD_ROWS - 1].name, "b.png");
    EXPECT_TRUE(capture_.reports().empty());
}

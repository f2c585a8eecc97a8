// The development compiler bridge: the result page's records and the folder field read only
// within their pages, and whole hand-shakes with the stand-in compiler in temporary project
// folders: what is handed over, the folder the compiler names, and every way the compiler
// can fail, each leaving no shared page behind.
#include "foundation/compiler_bridge.h"

#include "foundation/err.h"
#include "include/engine_paths.h"
#include "include/startup_state.h"
#include "tests/support/compiler_stub.h"
#include "tests/support/testing.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/compiler_result.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// Since C++20 a u8 literal has its own character type and no longer converts to std::string; the
// cast keeps the UTF-8 bytes as they are, so the Japanese texts compare byte for byte with what
// the boxes show.
std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string U32(uint32_t v)
{
    gamedata::ByteWriter w;
    w.U32(v);
    return w.Take();
}

// The files are owned copies, because the records the parser hands out are pointers into the
// image, which is gone once Parse returns.
struct Parsed {
    bool ok;
    Files files;
};

// The image is taken by value because the parser wants a writable pointer. The count is passed on
// as given, so negative and huge values reach the parser.
Parsed Parse(std::string image, int32_t count)
{
    std::vector<CompiledFile> files;
    Parsed parsed{Dev_ParseCompiledFiles(reinterpret_cast<uint8_t*>(image.data()), image.size(), count, &files), {}};
    for (const CompiledFile& f : files) {
        const auto* begin = reinterpret_cast<const uint8_t*>(image.data());
        // Everything handed out lies within the image.
        EXPECT_GE(reinterpret_cast<const uint8_t*>(f.name), begin);
        // Equality is allowed: an empty file in the last record, as in the case of two files, has
        // its data pointer exactly at the end of the image.
        EXPECT_LE(f.data + f.size, begin + image.size());
        parsed.files.emplace_back(f.name, std::string(reinterpret_cast<const char*>(f.data), f.size));
    }
    return parsed;
}

// A record is a name size, the name field with its NUL, a file size and the bytes. The announced
// count decides how many are read: fewer than written succeeds, zero or less succeeds with no
// files, and one too many fails. A failure hands out nothing, not even the good records before the
// bad one: a count of 3 over two records gives an empty list.
TEST(CompilerBridge, ResultRecordsAreReadWithinThePage)
{
    const Files two = {{"kvbin\\kvc.kbn", "commands"}, {"kvbin\\empty.kbn", ""}};
    const std::string good = gamedata::CompilerResultImage(two);
    // A name field may hold bytes after its NUL; the name ends at the NUL.
    const std::string padded = U32(8) + std::string("a.kbn\0zz", 8) + U32(1) + "x";
    struct Case {
        const char* name;
        std::string image;
        int32_t count;
        bool ok;
        Files files;
    };
    // Most refused pages break one bound each. A name size of 5 over "abcde" leaves no room for a
    // NUL, a file size of 10 has only the 5 bytes of "short" behind it, and 0x80000000 is one more
    // than a signed 32-bit size can hold. Names with a NUL inside are built with an explicit
    // length, since a bare literal would end at the NUL.
    const Case cases[] = {
        {"two files", good, 2, true, two},
        {"trailing bytes past the records are left alone", good + std::string(40, '\x7f'), 2, true, two},
        {"fewer records asked for than written", good, 1, true, {two[0]}},
        {"a name padded past its NUL", padded, 1, true, {{"a.kbn", "x"}}},
        {"no files announced", good, 0, true, {}},
        {"a negative count", good, -5, true, {}},
        {"more records announced than written", good, 3, false, {}},
        {"a page too short for a name size", "\x05\x00", 1, false, {}},
        {"a name running past the page", U32(100) + "kvbin", 1, false, {}},
        {"a name without its NUL", U32(5) + "abcde" + U32(0), 1, false, {}},
        {"an empty name field", U32(0) + U32(0), 1, false, {}},
        {"a page ending before the file size", U32(2) + std::string("a\0", 2) + "\x01", 1, false, {}},
        {"a file running past the page", U32(2) + std::string("a\0", 2) + U32(10) + "short", 1, false, {}},
        {"a size past 32 bits signed", U32(2) + std::string("a\0", 2) + U32(0x80000000u), 1, false, {}},
        {"a huge name size", U32(0xFFFFFFFFu) + "abc", 1, false, {}},
        {"a huge count over a small page", good, INT32_MAX, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.image, c.count);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.files, c.files);
    }
}

TEST(CompilerBridge, TheFolderFieldNeedsItsNulWithinThePage)
{
    uint8_t page[DEV_HANDSHAKE_BYTES] = {};
    std::string folder = "unchanged";
    // A field of zeros is a valid empty name, and it has to replace the old text rather than leave
    // it.
    EXPECT_TRUE(Dev_TakeFolder(page, &folder));
    EXPECT_EQ(folder, "");
    // The longest name that fits: every byte but the last is filled, and the zero left there ends
    // it.
    std::memset(page + DEV_AT_FOLDER, 'd', DEV_FOLDER_BYTES - 1);
    EXPECT_TRUE(Dev_TakeFolder(page, &folder));
    EXPECT_EQ(folder, std::string(DEV_FOLDER_BYTES - 1, 'd'));
    // The folder field runs to the end of the page, so this overwrites its last NUL and the name
    // no longer ends within the page.
    page[DEV_HANDSHAKE_BYTES - 1] = 'd';
    EXPECT_FALSE(Dev_TakeFolder(page, &folder));
}

// A project folder with the stand-in compiler, the engine's game folder and current folder
// while it lives, and the compiled game the compiler hands back from a folder of its own.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest()
    {
        qvtest::InstallStubCompiler(project_.path());
        gamedata::CompiledGame game;
        game.WriteLoose(compiled_.path().string());
        expected_ = game.Files();
    }
    // The body runs before any member is destroyed, so the compiled files are dropped while the
    // lock is still held and the next test starts with none.
    ~BridgeTest() override { Dev_ForgetCompiledFiles(); }

    // Handed to the bridge as its callback. The count shows how far a run came: 1 after a good
    // run, 0 when the compiler could not be started.
    static void CountInit() { ++s_inits; }

    // Runs the bridge with the stand-in steered by `env` ({name, value}); the files are those
    // of compiled_ unless `env` says otherwise.
    int Run(const std::vector<std::pair<const char*, std::string>>& env = {})
    {
        std::vector<std::unique_ptr<qvtest::ScopedEnv>> set;
        set.push_back(std::make_unique<qvtest::ScopedEnv>("QV_STUB_FILES", compiled_.path().string()));
        for (const char* name : {"QV_STUB_IMAGE", "QV_STUB_COUNT", "QV_STUB_SIZE", "QV_STUB_RESULT",
                                 "QV_STUB_FOLDER", "QV_STUB_MODE", "QV_STUB_DELAY_MS"})
            set.push_back(std::make_unique<qvtest::ScopedEnv>(name, ""));
        // Set last, so that a test's value wins over the defaults above, as an empty QV_STUB_FILES
        // does.
        for (auto& [name, value] : env) set.push_back(std::make_unique<qvtest::ScopedEnv>(name, value));
        // Tests call Run several times, and both the counter and the engine's folder outlive a
        // call; clearing them means that what is found afterwards came from this run.
        s_inits = 0;
        g_projectFolder[0] = '\0';
        int result = 0;
        stderr_ = qvtest::CaptureStderr([&] { result = Dev_RunCompiler(CountInit); });
        // Checked after each run, so the failing cases prove the clean-up as well as the good
        // ones.
        EXPECT_FALSE(qvtest::SharedObjectExists(DEV_HANDSHAKE_NAME)) << "hand-shake page left behind";
        EXPECT_FALSE(qvtest::SharedObjectExists(DEV_RESULT_NAME)) << "result page left behind";
        return result;
    }

    // Copies the engine's table of handed-over files. With a count of 0 the table is not touched,
    // which matters because it is then null.
    Files Handed() const
    {
        Files files;
        for (int32_t i = 0; i < g_compiledCount; ++i)
            files.emplace_back(g_compiledFiles[i].name,
                               std::string(reinterpret_cast<const char*>(g_compiledFiles[i].data),
                                           g_compiledFiles[i].size));
        return files;
    }

    // The form the engine keeps folders in: backslashes and one at the end, so /tmp/a becomes
    // \tmp\a\. The path must come without a final slash, or the result ends in two.
    std::string Folder(const fs::path& path) const
    {
        std::string form = path.string();
        for (char& c : form)
            if (c == '/') c = '\\';
        return form + "\\";
    }

    static inline int s_inits = 0;
    qvtest::Keep keep_{g_projectFolder, g_errDialogTitle};
    // The shared pages have fixed names, so two of these tests running at once would meet in the
    // same pages.
    qvtest::CompilerBridgeLock lock_;
    qvtest::TempDir project_;
    qvtest::TempDir compiled_;
    // Members are built in the order they are declared: project_ must stand above this line for
    // its path to exist here, and it is also destroyed after game_.
    qvtest::UseGameFolder game_{project_.path()};
    // Starts outside the project folder, so that finding the current folder there afterwards shows
    // that the run moved it.
    qvtest::CurrentFolder here_{fs::temp_directory_path()};
    qvtest::ReportCapture capture_;
    Files expected_;
    std::string stderr_;
};

TEST_F(BridgeTest, TheCompiledFilesAreHandedOverAndTheGameFolderStays)
{
    ASSERT_EQ(Run(), 0) << stderr_;
    EXPECT_EQ(s_inits, 1);
    EXPECT_EQ(capture_.boxes().size(), 0u);
    // The files arrive in the order of their names, while the game lists them in its own order, so
    // only the expected side is sorted.
    Files sorted = expected_;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(Handed() == sorted);
    // The file sources find them under the game's own names, in any case.
    for (const auto& [name, bytes] : expected_) {
        SCOPED_TRACE(name);
        std::string other = name;
        for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        FileLocator loc;
        ASSERT_EQ(File_FindCompiled(&loc, other.c_str()), FOUND_COMPILED);
        ASSERT_EQ(File_ReadCompiled(&loc, name.c_str()), 0);
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(loc.data), loc.size) == bytes);
        // The read leaves the buffer to its caller, who releases it with free.
        std::free(loc.data);
    }
    EXPECT_STREQ(g_projectFolder, g_exeFolder);
    EXPECT_EQ(fs::current_path(), project_.path());
    EXPECT_NE(stderr_.find("stub: handed over " + std::to_string(expected_.size()) + " files"), std::string::npos);
}

TEST_F(BridgeTest, NoFilesAndTheSmallestResultPage)
{
    ASSERT_EQ(Run({{"QV_STUB_FILES", ""}}), 0) << stderr_;
    EXPECT_EQ(g_compiledCount, 0);
    // No files means a null table, not an empty one.
    EXPECT_EQ(g_compiledFiles, nullptr);
    // A size of 0 asks for the default page.
    EXPECT_NE(stderr_.find("stub: result page of 16 bytes"), std::string::npos) << stderr_;
}

TEST_F(BridgeTest, TheFolderTheCompilerNamesBecomesTheProjectFolder)
{
    qvtest::TempDir other;
    fs::create_directories(project_.path() / "Sub" / "deeper");
    struct Case {
        const char* name;
        std::string named;
        std::string folder;
        fs::path current;
    };
    // The first two cases must end in the same folder: a missing final separator is added. In the
    // third, the project folder keeps the compiler's spelling, sub\Deeper, while the current
    // folder is the one on disk, Sub/deeper.
    const Case cases[] = {
        {"an absolute folder", Folder(other.path()), Folder(other.path()), other.path()},
        {"without its final separator", Folder(other.path()).substr(0, Folder(other.path()).size() - 1),
         Folder(other.path()), other.path()},
        {"relative to the game folder, in any case", "sub\\Deeper", Folder(project_.path()) + "sub\\Deeper\\",
         project_.path() / "Sub" / "deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the second case would find the current folder already where the first
        // one left it and pass without any work done.
        fs::current_path(fs::temp_directory_path());
        ASSERT_EQ(Run({{"QV_STUB_FOLDER", c.named}}), 0) << stderr_;
        EXPECT_EQ(g_projectFolder, c.folder);
        EXPECT_EQ(fs::current_path(), c.current);
        EXPECT_EQ(g_compiledCount, static_cast<int32_t>(expected_.size()));
    }
}

// A result of 1 means the start-up ends because the compiler refused or the folder cannot be
// opened; -1 means the exchange itself broke, and it comes with the communication message.
TEST_F(BridgeTest, EveryFailureEndsTheStartUpWithItsMessage)
{
    const std::string noCommunication = U8(u8"QUORVAコンパイラとデータ通信が出来ませんでした。");
    // One whole record. The cases make it fail from outside, by announcing 2 files or by a page of
    // 12 bytes: after the 4 bytes of the name size only 8 are left for a name field of 14.
    const std::string malformed = gamedata::CompilerResultImage({{"kvbin\\kvc.kbn", "abc"}});
    const std::string imageFile = (compiled_.path() / "image.bin").string();
    gamedata::WriteWholeFile(imageFile, malformed);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> env;
        int result;
        std::string box; // "" for none
    };
    // A refusal is settled before the records are looked at: a result of 2 with 9 files announced
    // still ends with 1 and no box, where reading the records would have given -1.
    const Case cases[] = {
        // The compiler tells the author itself why it stopped.
        {"the compiler exits before it is done", {{"QV_STUB_MODE", "exit"}}, 1, ""},
        {"the compiler says no", {{"QV_STUB_RESULT", "0"}}, 1, ""},
        {"the compiler says no with broken records", {{"QV_STUB_RESULT", "2"}, {"QV_STUB_COUNT", "9"}}, 1, ""},
        // A compiler that dies cannot.
        {"the compiler dies before it is done", {{"QV_STUB_MODE", "crash"}}, -1, noCommunication},
        {"the compiler dies while it hands over", {{"QV_STUB_MODE", "crash-late"}}, -1, noCommunication},
        {"more files announced than handed over",
         {{"QV_STUB_IMAGE", imageFile}, {"QV_STUB_COUNT", "2"}},
         -1,
         noCommunication},
        {"a result page too small for its records",
         {{"QV_STUB_IMAGE", imageFile}, {"QV_STUB_COUNT", "1"}, {"QV_STUB_SIZE", "12"}},
         -1,
         noCommunication},
        {"a folder without its NUL", {{"QV_STUB_FOLDER", "unterminated"}}, -1, noCommunication},
        {"a folder that is not there",
         {{"QV_STUB_FOLDER", "\\no\\such\\folder"}},
         1,
         U8(u8"ゲームフォルダ[\\no\\such\\folder\\]を開けませんでした。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        EXPECT_EQ(Run(c.env), c.result) << stderr_;
        // No failure may leave files from a partly read page or from an earlier run.
        EXPECT_EQ(g_compiledCount, 0);
        if (c.box.empty()) {
            EXPECT_EQ(capture_.boxes().size(), 0u);
        } else {
            ASSERT_EQ(capture_.boxes().size(), 1u);
            EXPECT_EQ(capture_.boxes()[0].text, c.box);
        }
    }
}

TEST_F(BridgeTest, ACompilerThatIsMissingOrCannotRun)
{
    fs::remove(project_.path() / "System" / "VIZur" / "vizur.EXE");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(capture_.codes(), std::vector<int>{ERR_LIBRARY_NOTICE});
    EXPECT_STREQ(g_errDialogTitle, "License Information");
    EXPECT_EQ(s_inits, 0);

    capture_.clear();
    // Now the program file exists but cannot be executed, which separates failing to start the
    // compiler from not finding it: the result is 1 again, but with a box of its own instead of
    // the library notice.
    project_.write("System/VIZur/vizur.EXE", "MZ");
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(capture_.boxes().size(), 1u);
    EXPECT_EQ(capture_.boxes()[0].caption, "");
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"QUORVAコンパイラを起動できませんでした。"));
    EXPECT_EQ(s_inits, 0);
}

TEST_F(BridgeTest, TheGameFolderMustFitTheHandshake)
{
    // 379 bytes and the NUL fill the folder field; one more byte does not fit.
    for (size_t length : {DEV_FOLDER_BYTES - 1, DEV_FOLDER_BYTES}) {
        SCOPED_TRACE(length);
        fs::path deep = project_.path() / std::to_string(length);
        // Each component adds its length and a separator.
        for (size_t left = length - Folder(deep).size(); left > 0; left = length - Folder(deep).size())
            deep /= std::string(left > 150 ? 100 : left - 1, 'd');
        ASSERT_EQ(Folder(deep).size(), length);
        fs::create_directories(deep);
        qvtest::InstallStubCompiler(deep);
        // Takes the place of the fixture's game folder for this round only.
        qvtest::UseGameFolder game(deep);
        capture_.clear();
        if (length < DEV_FOLDER_BYTES) {
            EXPECT_EQ(Run(), 0) << stderr_;
            EXPECT_STREQ(g_projectFolder, Folder(deep).c_str());
            continue;
        }
        EXPECT_EQ(Run(), -1) << stderr_;
        ASSERT_EQ(capture_.boxes().size(), 1u);
        EXPECT_EQ(capture_.boxes()[0].text, U8(u8"QUORVAコンパイラとデータ通信が出来ませんでした。"));
        EXPECT_EQ(stderr_.find("stub:"), std::string::npos);
    }
}

// Pages a dead run left behind, with their done flag set, are never read.
TEST_F(BridgeTest, LeftoverPagesDoNotFoolTheEngine)
{
    for (const char* name : {DEV_HANDSHAKE_NAME, DEV_RESULT_NAME}) {
        int fd = shm_open(name, O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, DEV_HANDSHAKE_BYTES), 0);
        auto* stale = static_cast<uint8_t*>(mmap(nullptr, DEV_HANDSHAKE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(stale, MAP_FAILED);
        // Together these fields look like a finished success: done, accepted, no files, and the
        // game's own folder as the one named.
        stale[DEV_AT_DONE] = 1;
        stale[DEV_AT_RESULT] = 1;
        stale[DEV_AT_COUNT] = 0;
        std::memcpy(stale + DEV_AT_FOLDER, g_exeFolder, std::strlen(g_exeFolder) + 1);
        // Unmapping and closing do not remove a shared object; it stays under its name until it is
        // unlinked, so the engine meets it as a dead run would leave it.
        munmap(stale, DEV_HANDSHAKE_BYTES);
        close(fd);
    }
    // Fooled, the engine would go on at once with no files; the compiler ends before it is
    // done instead.
    EXPECT_EQ(Run({{"QV_STUB_MODE", "exit"}, {"QV_STUB_DELAY_MS", "100"}}), 1);
    EXPECT_EQ(capture_.boxes().size(), 0u);
    EXPECT_NE(stderr_.find("stub: failing before the done flag"), std::string::npos) << stderr_;
    // And a compiler that takes its time is waited for.
    EXPECT_EQ(Run({{"QV_STUB_DELAY_MS", "100"}}), 0) << stderr_;
    EXPECT_EQ(g_compiledCount, static_cast<int32_t>(expected_.size()));
}

} // namespace

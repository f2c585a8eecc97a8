// File and folder operations over game names, on temporary folders: folders made along a
// path (double-byte names whose second byte is "\" included), copies that replace a file
// whole or leave it as it was, deletions that never take a folder, sizes of files on disk
// only, existence tests across the file sources, and opening files with programs that
// stand-in scripts record.
#include "foundation/file_ops.h"
#include "foundation/file_source.h"
#include "foundation/pack.h"
#include "include/engine_state.h"
#include "platform/process.h"
#include "tests/support/testing.h"
#include "tools/gamedata/pack_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A game folder, current while the object lives, with no packs surveyed.
struct GameFolder {
    // The order of these two members matters: `cd` is built from `dir.path()`, so `dir` must come
    // first, and since members are destroyed in reverse, `cd` ends before the folder it points at.
    qvtest::TempDir dir;
    qvtest::CurrentFolder cd{dir.path()};
    GameFolder() { Pack_ResetIndex(); }
    // The body runs before the members are destroyed, so the pack index is dropped while the
    // folder still exists. Clearing `g_stopFlag` keeps a stop raised in one test from reaching the
    // next.
    ~GameFolder()
    {
        Pack_ResetIndex();
        g_stopFlag = 0;
    }
    // Takes names as the disk spells them, with "/" and exact case. Checks made through it
    // therefore do not depend on the engine's own name lookup.
    fs::path operator/(const std::string& relative) const { return dir.path() / relative; }
};

// Every folder below `root`, as UTF-8 paths relative to it, sorted.
std::vector<std::string> Folders(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory()) out.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no specified order, so only a sorted list can be compared with a
    // literal one. A parent sorts before its children: "a", "a/b", "a/b/c".
    std::sort(out.begin(), out.end());
    return out;
}

// Every name directly in `folder`, sorted.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened reads as no bytes instead of throwing, so a comparison with
// expected text simply fails.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An executable shell script.
fs::path Script(const qvtest::TempDir& dir, const std::string& name, const std::string& body)
{
    fs::path path = dir.write(name, "#!/bin/sh\n" + body);
    // Replaces the whole mode: 0700 for the owner plus 0050 for the group gives 0750. Without the
    // execute bits the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

// A UTF-8 literal as the file system spells names.
std::string U8(const char8_t* text)
{
    // In C++20 a `char8_t` literal no longer converts to `const char*`. Reading its bytes through
    // a `char` pointer is allowed, and the returned string owns a copy.
    return reinterpret_cast<const char*>(text);
}

} // namespace

TEST(MakeDirs, CreatesTheFoldersBeforeTheLastSeparator)
{
    struct Case {
        const char* what;
        std::string path;
        int result;
        std::vector<std::string> folders;
        // Folders made before the call. They also show up in the listing afterwards, so `folders`
        // has to include them; the default lets the other rows leave this out.
        std::vector<std::string> before = {};
    };
    const std::string a200(200, 'a');
    // In the double-byte rows the first 0x5C is the second half of a character and only the next
    // one separates; a split byte by byte would cut the character in two. The length rows count
    // every byte: 200 + 1 + 61 + 1 = 263 passes, 200 + 1 + 62 + 1 = 264 does not. The refused row
    // expects no folders at all, so not even the 200-letter parent may be made before the length
    // is checked.
    const Case cases[] = {
        {"a path ending with a separator makes its last folder", "a\\b\\c\\", 0, {"a", "a/b", "a/b/c"}},
        {"a file name at the end is not made", "a\\b\\file.txt", 0, {"a", "a/b"}},
        {"\"/\" separates too", "a/b/", 0, {"a", "a/b"}},
        {"a name without separator makes nothing", "plain", 0, {}},
        {"an empty path makes nothing", "", 0, {}},
        {"ソ ends in the byte of \"\\\"", "\x83\x5C\\", 0, {U8(u8"ソ")}},
        {"表 ends in it too", "\x95\x5C\\x\\", 0, {U8(u8"表"), U8(u8"表/x")}},
        {"\"..\" steps back", "a\\..\\b\\", 0, {"a", "b"}},
        {"a folder there in another case is used", "save\\new\\", 0, {"Save", "Save/new"}, {"Save"}},
        {"263 bytes are taken",
         a200 + "\\" + std::string(61, 'b') + "\\",
         0,
         {a200, a200 + "/" + std::string(61, 'b')}},
        {"264 bytes are refused", a200 + "\\" + std::string(62, 'b') + "\\", -1, {}},
        {"a file in the way", "f\\g\\", -1, {}},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so that one row's folders cannot appear in the listing of the
        // next.
        GameFolder game;
        for (const auto& folder : c.before) fs::create_directories(game / folder);
        // Present for every row but only in the way of "f\g\". `Folders` skips plain files, so it
        // needs no entry in the expected lists.
        game.dir.write("f", "a file");
        EXPECT_EQ(File_MakeDirs(c.path.c_str()), c.result) << c.what;
        EXPECT_EQ(Folders(game.dir.path()), c.folders) << c.what;
    }
}

TEST(CopyLoose, CopiesWholeAndReplacesTheTarget)
{
    GameFolder game;
    const std::string bytes = "payload\0with a NUL and \xFF bytes";
    game.dir.write("Data/Source.BIN", bytes);
    // Mode 0700 gives nothing to group or others, which a newly created file would not normally
    // have, so the check on the copy below shows that the mode came from the source.
    fs::permissions(game / "Data/Source.BIN", fs::perms::owner_all);
    game.dir.write("out/old.bin", "an older and much longer file than the copy");
    fs::create_directories(game / "out/taken");

    EXPECT_EQ(File_CopyLoose("data\\source.bin", "out\\new.bin"), 0);
    // The target is spelled in another case than on disk. The listings further down still hold one
    // "out" and one "old.bin", so the existing file was replaced and no second one made beside it.
    EXPECT_EQ(File_CopyLoose("data\\source.bin", "OUT\\old.bin"), 0);
    EXPECT_EQ(Read(game / "out/new.bin"), bytes);
    EXPECT_EQ(Read(game / "out/old.bin"), bytes);
    EXPECT_EQ(fs::status(game / "out/new.bin").permissions() & fs::perms::all, fs::perms::owner_all);
    // A copy onto itself keeps the bytes.
    EXPECT_EQ(File_CopyLoose("out\\new.bin", "out\\new.bin"), 0);
    // If the target were emptied before the source was read, a copy onto itself would lose
    // everything.
    EXPECT_EQ(Read(game / "out/new.bin"), bytes);

    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    const Case refused[] = {
        {"no source", "data\\missing.bin", "out\\x.bin"},
        {"a folder as source", "data", "out\\x.bin"},
        {"no target folder", "data\\source.bin", "missing\\x.bin"},
        {"a folder holds the target name", "data\\source.bin", "out\\taken"},
        {"a target ending with a separator", "data\\source.bin", "out\\"},
        {"an empty target", "data\\source.bin", ""},
    };
    for (const Case& c : refused) EXPECT_EQ(File_CopyLoose(c.from, c.to), -1) << c.what;
    // Nothing half-made anywhere.
    EXPECT_EQ(Names(game / "out"), (std::vector<std::string>{"new.bin", "old.bin", "taken"}));
    // A folder holding the target name is an error, not a place to put the copy into.
    EXPECT_TRUE(fs::is_empty(game / "out/taken"));
    EXPECT_EQ(Names(game.dir.path()), (std::vector<std::string>{"Data", "out"}));
}

TEST(CopyLoose, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    GameFolder game;
    game.dir.write("big.bin", std::string(1 << 20, 'x'));
    game.dir.write("copy.bin", "the copy made before");

    // Files may not grow past 4 KiB for a moment: the copy fails part-way.
    int result = 0;
    // The source is 1 MiB, 256 times the limit, so the write must fail after it has begun. The
    // limit covers only the call; `result` is captured by reference and checked once the limit is
    // lifted.
    qvtest::WithFileSizeLimit(4096, [&] { result = File_CopyLoose("big.bin", "copy.bin"); });

    EXPECT_EQ(result, -1);
    EXPECT_EQ(Read(game / "copy.bin"), "the copy made before");
    // Exactly the two original names: whatever the failed copy had written under another name is
    // gone again.
    EXPECT_EQ(Names(game.dir.path()), (std::vector<std::string>{"big.bin", "copy.bin"}));
}

TEST(DeleteAndRemove, FilesGoFoldersOnlyWhenEmpty)
{
    GameFolder game;
    game.dir.write("Save/Save01.sd", "x");
    game.dir.write("full/keep.txt", "x");
    fs::create_directories(game / "Empty");

    EXPECT_EQ(File_DeleteLoose("save\\save01.sd"), 0);
    EXPECT_FALSE(fs::exists(game / "Save/Save01.sd"));
    EXPECT_EQ(File_DeleteLoose("save\\save01.sd"), -1) << "gone already";
    EXPECT_EQ(File_DeleteLoose("empty"), -1) << "a folder is no file";
    EXPECT_TRUE(fs::exists(game / "Empty"));

    EXPECT_EQ(File_RemoveFolder("full\\"), -1);
    EXPECT_TRUE(fs::exists(game / "full/keep.txt"));
    EXPECT_EQ(File_RemoveFolder("empty\\"), 0);
    // Works only because the deletion above took the one file in "Save". It also shows that the
    // separator at the end is optional.
    EXPECT_EQ(File_RemoveFolder("save"), 0);
    EXPECT_EQ(File_RemoveFolder("full\\keep.txt"), -1) << "a file is no folder";
    EXPECT_EQ(Names(game.dir.path()), std::vector<std::string>{"full"});
}

TEST(FileQueries, SizesAreOfFilesOnDiskWhileExistenceLooksEverywhere)
{
    GameFolder game;
    game.dir.write("Loose.TXT", std::string(1234, 'x'));
    game.dir.write("empty.txt", "");
    fs::create_directories(game / "folder");
    ASSERT_TRUE(
        gamedata::WritePack((game / "data.kpf").string(), {{"packed\\only.txt", std::string(99, 'p')}}));
    // The survey has to follow the writing of the pack, since it is what makes the packed name
    // findable. Both steps are asserted because the pack checks at the end mean nothing without
    // them.
    ASSERT_EQ(Pack_Survey(), 0);

    EXPECT_EQ(File_LooseSize("loose.txt"), 1234);
    // Past 4 GiB the size is still whole (a sparse file takes no room).
    std::ofstream(game / "huge.bin").close();
    // `resize_file` needs an existing file, hence the empty one made first. The size is 5 * 2^30 +
    // 3 = 5368709123; kept in 32 bits it would come out as 1073741827.
    fs::resize_file(game / "huge.bin", (int64_t{5} << 30) + 3);
    EXPECT_EQ(File_LooseSize("huge.bin"), (int64_t{5} << 30) + 3);
    EXPECT_EQ(File_LooseSize("empty.txt"), 0);
    // A folder, a missing file and an empty file all give 0, so a caller cannot use the size to
    // tell whether a file exists.
    EXPECT_EQ(File_LooseSize("folder"), 0);
    EXPECT_EQ(File_LooseSize("missing.txt"), 0);
    // Only a pack holds it: found, but it has no size on disk.
    EXPECT_EQ(File_Exists("packed\\only.txt", 0), 1);
    EXPECT_EQ(File_LooseSize("packed\\only.txt"), 0);
}

TEST(FileQueries, PicturesAndSoundsAreTriedWithTheirExtensions)
{
    GameFolder game;
    for (const char* name :
         {"cg/title.psd", "cg/face.PNG", "cg/logo.psb", "cg/bare", "bgm/theme.wav", "se/hit.ogg"})
        game.dir.write(name, "x");
    struct Case {
        const char* name;
        int picture;
        int sound;
    };
    // The complete name counts as well as the name with an extension added, for both kinds:
    // "cg\bare" and "cg\title.psd" are found even as sounds. "cg\logo" is not found, because .psb
    // is not among the extensions tried for pictures.
    const Case cases[] = {
        {"cg\\title", 1, 0},  {"cg\\face", 1, 0}, {"cg\\logo", 0, 0},      {"cg\\bare", 1, 1},
        {"bgm\\theme", 0, 1}, {"se\\hit", 0, 1},  {"cg\\title.psd", 1, 1}, {"cg\\none", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(File_PictureExists(c.name), c.picture) << c.name;
        EXPECT_EQ(File_SoundExists(c.name), c.sound) << c.name;
    }
}

TEST(OpenWithProgram, AProgramGetsItsParametersAndIsWaitedFor)
{
    GameFolder game;
    // Writes its arguments beside itself, after a pause that a caller who did not wait
    // would not see the end of.
    Script(game.dir, "Tools/Stub.sh", "sleep 0.2\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    // Single and double quotes both group words and are themselves removed, so the script receives
    // three arguments and prints one per line.
    EXPECT_EQ(File_OpenWithProgram("tools\\stub.sh", "one 'two three' \"four\"", true), 0);
    EXPECT_EQ(Read(game / "Tools/Stub.sh.args"), "one\ntwo three\nfour\n");
}

TEST(OpenWithProgram, DocumentsAndAddressesGoToTheDesktopOpener)
{
    GameFolder game;
    // Appends, so one log collects the calls in order, with "|" after each argument. An extra
    // argument or an unexpected call would show in the final comparison.
    const fs::path opener = Script(game.dir, "opener.sh", "printf '%s|' \"$@\" >> \"$0.log\"\n");
    const std::string saved = g_platDocumentOpener;
    g_platDocumentOpener = opener.string();
    game.dir.write("Docs/Read Me.txt", "text");

    // The parameters are meant for programs only: "ignored" must not turn up in the log. The
    // document arrives as its full path in the disk's spelling.
    EXPECT_EQ(File_OpenWithProgram("docs\\read me.txt", "ignored", true), 0);
    EXPECT_EQ(File_OpenWithProgram("http:\\\\example.com\\page", "", true), 0);
    EXPECT_EQ(File_OpenWithProgram("", "", true), -1);
    g_platDocumentOpener = (game / "no-such-opener").string();
    EXPECT_EQ(File_OpenWithProgram("docs\\read me.txt", "", true), -1);
    // Put back before the log is read. The `EXPECT` checks above do not leave the test when they
    // fail, so this line is still reached.
    g_platDocumentOpener = saved;

    EXPECT_EQ(Read(game / "opener.sh.log"),
              fs::canonical(game / "Docs/Read Me.txt").string() + "|http://example.com/page|");
}

TEST(FindProgram, AnExecutableIsItsOwnProgramAndADocumentHasItsHandlers)
{
    GameFolder game;
    const fs::path viewer = Script(game.dir, "viewer", "exit 0\n");
    // The two files form a chain: the list names the default desktop entry for text/plain, and
    // that entry's `Exec` line names the script. "%f" stands for the file to open and must not be
    // part of the answer.
    game.dir.write("config/mimeapps.list", "[Default Applications]\ntext/plain=qvtest-viewer.desktop\n");
    game.dir.write("data/applications/qvtest-viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer.string() + " %f\n");
    game.dir.write("doc.txt", "plain text\n");
    fs::create_directories(game / "folder");

    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the `setenv` calls below may invalidate what `getenv` returned.
    // Afterwards the two pointers are only tested for null.
    const std::string config = savedConfig ? savedConfig : "", data = savedData ? savedData : "";
    setenv("XDG_CONFIG_HOME", (game / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (game / "data").c_str(), 1);
    // Only this lookup runs under the changed variables; its result is kept and checked after they
    // are restored.
    const std::string forDocument = File_FindProgram("doc.txt");
    // A variable that was not set is removed again, since an empty value is not the same as none.
    savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(forDocument, fs::canonical(viewer).string());
    EXPECT_EQ(File_FindProgram("VIEWER"), fs::canonical(viewer).string());
    EXPECT_EQ(File_FindProgram("missing.txt"), "");
    // Folders usually carry execute bits too, so those alone must not make a name a program.
    EXPECT_EQ(File_FindProgram("folder"), "");
}

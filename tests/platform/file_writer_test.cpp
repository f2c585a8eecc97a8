// The whole-file writer: pieces of any size make exactly the file, and every failure (a
// missing folder, a folder under the name, a file size limit, a full disk, a file given up)
// leaves the target byte for byte as it was and no temporary file behind.
#include "platform/file_writer.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string Seeded(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Hands `bytes` over in pieces of the sizes given, round and round: empty ones, single
// bytes, pieces that fill the gathering buffer exactly, and pieces larger than it.
bool WriteInPieces(PlatFileWriter* file, const std::string& bytes)
{
    const size_t sizes[] = {0, 1, 7, 4096, 65535, 1, 65536, 100000, 3};
    size_t done = 0;
    for (size_t i = 0; done < bytes.size(); ++i) {
        const size_t n = std::min(sizes[i % std::size(sizes)], bytes.size() - done);
        if (!file->Write(bytes.data() + done, n)) return false;
        done += n;
    }
    return true;
}

TEST(FileWriter, PiecesOfAnySizeReplaceTheTargetWhole)
{
    qvtest::TempDir dir;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const fs::path target = dir.path() / "save.bin";
    // Longer than the old file and shorter; a name at the file system's length limit.
    const std::string longName(255, 'n');
    struct Case {
        fs::path target;
        std::string old; // empty: no file there yet
        size_t size;
    };
    for (const Case& c : {Case{target, "", 300000}, Case{target, Seeded(500000, 2), 70000},
                          Case{target, "old", 0}, Case{dir.path() / longName, "", 5000}}) {
        if (!c.old.empty()) WriteAll(c.target, c.old);
        const std::string bytes = Seeded(c.size, static_cast<uint32_t>(c.size));
        PlatFileWriter file;
        ASSERT_TRUE(file.Begin(c.target.string()));
        ASSERT_TRUE(WriteInPieces(&file, bytes));
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.Failed());
        EXPECT_EQ(ReadAll(c.target), bytes) << c.size;
        struct stat st;
        ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{c.target.filename().string()});
        fs::remove(c.target);
    }

    // The one-piece form, and permissions set on the way.
    ASSERT_TRUE(Plat_WriteFileAtomic(target.string(), "report", 6));
    EXPECT_EQ(ReadAll(target), "report");
    // Without the syncs the replacement is still whole and leaves nothing behind; into a
    // folder that is not there it fails.
    ASSERT_TRUE(Plat_WriteFileUnsynced(target.string(), "second", 6));
    EXPECT_EQ(ReadAll(target), "second");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.bin"});
    EXPECT_FALSE(Plat_WriteFileUnsynced((dir.path() / "none" / "x").string(), "x", 1));
    PlatFileWriter file;
    ASSERT_TRUE(file.Begin(target.string()));
    ASSERT_TRUE(file.Write("copy", 4) && file.SetPermissions(0640));
    ASSERT_TRUE(file.Commit());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(target), "copy");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.bin"});
}

TEST(FileWriter, AFailureLeavesTheTargetAsItWasAndNothingBehind)
{
    qvtest::TempDir dir;
    const std::string old = "the file written before";
    const std::string target = (dir.path() / "save.bin").string();
    struct Case {
        const char* what;
        std::function<bool()> write; // true when the write claimed success
    };
    const std::string large = Seeded(200000, 9), small = Seeded(10000, 10);
    const Case cases[] = {
        {"no such folder", [&] { return Plat_WriteFileAtomic((dir.path() / "missing" / "x").string(), "x", 1); }},
        {"a folder holds the name",
         [&] {
             fs::create_directory(dir.path() / "taken");
             dir.write("taken/inside", "kept");
             return Plat_WriteFileAtomic((dir.path() / "taken").string(), "x", 1);
         }},
        // Files may not grow past 1000 bytes: the disk refuses a write part-way, at a write
        // of many pieces or only when the gathered bytes go out at the commit.
        {"a size limit met while writing",
         [&] {
             bool ok = true;
             qvtest::WithFileSizeLimit(1000, [&] {
                 PlatFileWriter file;
                 ok = file.Begin(target) && WriteInPieces(&file, large);
                 EXPECT_TRUE(file.Failed());
                 EXPECT_EQ(file.Error(), EFBIG);
                 ok = file.Commit() && ok;
                 EXPECT_EQ(file.Error(), EFBIG);
             });
             return ok;
         }},
        {"a size limit met at the commit",
         [&] {
             bool ok = true;
             qvtest::WithFileSizeLimit(1000, [&] {
                 PlatFileWriter file;
                 EXPECT_TRUE(file.Begin(target) && file.Write(small.data(), small.size()));
                 ok = file.Commit();
                 EXPECT_TRUE(file.Failed());
                 EXPECT_EQ(file.Error(), EFBIG);
             });
             return ok;
         }},
        {"discarded",
         [&] {
             PlatFileWriter file;
             EXPECT_TRUE(file.Begin(target) && WriteInPieces(&file, large));
             file.Discard();
             return false;
         }},
        {"given up without a commit",
         [&] {
             PlatFileWriter file;
             EXPECT_TRUE(file.Begin(target) && WriteInPieces(&file, large));
             return false;
         }},
    };
    for (const Case& c : cases) {
        WriteAll(target, old);
        EXPECT_FALSE(c.write()) << c.what;
        EXPECT_EQ(ReadAll(target), old) << c.what;
        std::vector<std::string> expected = {"save.bin"};
        if (fs::exists(dir.path() / "taken")) expected.insert(expected.end(), "taken");
        EXPECT_EQ(Listing(dir.path()), expected) << c.what;
    }
    EXPECT_EQ(Listing(dir.path() / "taken"), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadAll(dir.path() / "taken" / "inside"), "kept");

    // A writer that failed can start again, and then succeeds.
    PlatFileWriter file;
    EXPECT_FALSE(file.Begin((dir.path() / "missing" / "x").string()));
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_FALSE(file.Write("x", 1));
    ASSERT_TRUE(file.Begin(target));
    EXPECT_EQ(file.Error(), 0);
    ASSERT_TRUE(file.Write("new", 3) && file.Commit());
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(FileWriter, TemporariesLeftByAKilledWriterGoWhenTheOwnerAsks)
{
    qvtest::TempDir dir;
    const fs::path target = dir.path() / "save.sd";
    WriteAll(target, "kept");
    // What killed writers of this target left, and names that only look alike.
    for (const char* name : {"save.sd.qvtmp0123456789abcdef", "save.sd.qvtmpFEDCBA9876543210"}) dir.write(name, "x");
    const std::vector<std::string> others = {"other.sd", "other.sd.qvtmp0123456789abcdef", "save.sd.qvtmp0123",
                                             "save.sd.qvtmp0123456789abcdefg", "save.sd.qvtmpzzzzzzzzzzzzzzzz",
                                             "xsave.sd.qvtmp0123456789abcdef"};
    for (const std::string& name : others) dir.write(name, "x");
    Plat_RemoveLeftTemporaries(target.string());
    std::vector<std::string> expected = others;
    expected.push_back("save.sd");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.path()), expected);
    EXPECT_EQ(ReadAll(target), "kept");
}

// A writer that still runs keeps its temporary file through a cleaning, in this process or
// another (another copy of the game), and then commits; one whose process was killed leaves
// a file nobody holds, which the cleaning removes.
TEST(FileWriter, ACleaningKeepsTheFilesOfRunningWritersAndRemovesThoseOfKilledOnes)
{
    qvtest::TempDir dir;
    const fs::path target = dir.path() / "slot.sd";
    WriteAll(target, "old");
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : Listing(dir.path()))
            if (name.rfind("slot.sd.qvtmp", 0) == 0) names.push_back(name);
        return names;
    };

    // In this process.
    {
        PlatFileWriter running;
        ASSERT_TRUE(running.Begin(target.string()));
        ASSERT_TRUE(running.Write("mine", 4));
        ASSERT_EQ(temporaries().size(), 1u);
        Plat_RemoveLeftTemporaries(target.string());
        EXPECT_EQ(temporaries().size(), 1u);
        EXPECT_TRUE(running.Commit());
        EXPECT_EQ(ReadAll(target), "mine");
        EXPECT_TRUE(temporaries().empty());
    }

    // In other processes: each begins its file, says so, and waits for a word to commit.
    struct Child {
        pid_t pid = -1;
        int told = -1, go = -1;
    };
    auto start = [&](const std::string& bytes) {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            PlatFileWriter file;
            if (!file.Begin(target.string()) || !file.Write(bytes.data(), bytes.size())) ::_exit(2);
            const char ready = 1;
            char word = 0;
            if (::write(up[1], &ready, 1) != 1 || ::read(down[0], &word, 1) != 1) ::_exit(3);
            ::_exit(file.Commit() ? 0 : 4);
        }
        ::close(up[1]);
        ::close(down[0]);
        char ready = 0;
        EXPECT_EQ(::read(up[0], &ready, 1), 1);
        return Child{pid, up[0], down[1]};
    };
    auto finish = [](Child& c) {
        int status = 0;
        EXPECT_EQ(::waitpid(c.pid, &status, 0), c.pid);
        ::close(c.told);
        ::close(c.go);
        return status;
    };

    Child live = start("theirs");
    Child killed = start("lost");
    ASSERT_EQ(temporaries().size(), 2u);
    ::kill(killed.pid, SIGKILL);
    const int killedStatus = finish(killed);
    EXPECT_TRUE(WIFSIGNALED(killedStatus));
    ASSERT_EQ(temporaries().size(), 2u); // the killed writer's file is still there
    Plat_RemoveLeftTemporaries(target.string());
    EXPECT_EQ(temporaries().size(), 1u); // the running writer's stays
    const char word = 1;
    EXPECT_EQ(::write(live.go, &word, 1), 1);
    const int liveStatus = finish(live);
    EXPECT_TRUE(WIFEXITED(liveStatus) && WEXITSTATUS(liveStatus) == 0) << liveStatus;
    EXPECT_EQ(ReadAll(target), "theirs");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"slot.sd"});
}

TEST(FileWriter, AFullDiskFailsTheWriteOrTheCommitAndKeepsTheTarget)
{
    // 256 KiB of disk: the old file, then a write larger than what is left; then a disk
    // filled to the last byte, where even the gathered bytes of a small write cannot go out.
    const std::optional<std::string> problems = qvtest::InSmallFileSystem(256 * 1024, [](const fs::path& disk) {
        std::string report;
        auto check = [&](bool ok, const char* what) {
            if (!ok) report += std::string(what) + "\n";
        };
        const std::string old = Seeded(3000, 1);
        const fs::path target = disk / "save.bin";
        WriteAll(target, old);

        PlatFileWriter big;
        check(big.Begin(target.string()), "the big write could not begin");
        check(!WriteInPieces(&big, Seeded(1 << 20, 2)), "a write past the end of the disk succeeded");
        check(big.Error() == ENOSPC, "a full disk was not told as ENOSPC");
        check(!big.Commit(), "the big write was committed");
        check(ReadAll(target) == old, "the big write harmed the target");
        check(Listing(disk) == std::vector<std::string>{"save.bin"}, "the big write left a file behind");

        {
            // Fill the disk; a write that fails part-way keeps what it wrote.
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
        }
        PlatFileWriter small;
        const bool begun = small.Begin(target.string());
        check(begun, "the small write could not begin");
        check(!begun || small.Write("0123456789", 10), "the small write was refused before the commit");
        check(!small.Commit(), "the small write was committed on a full disk");
        check(ReadAll(target) == old, "the small write harmed the target");
        check(Listing(disk) == std::vector<std::string>{"filler", "save.bin"}, "the small write left a file behind");

        // With room again the same writer replaces the target.
        fs::remove(disk / "filler");
        check(small.Begin(target.string()) && small.Write("new", 3) && small.Commit(), "no write after the disk emptied");
        check(ReadAll(target) == "new", "the target was not replaced");
        return report;
    });
    if (!problems) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(*problems, "");
}

} // namespace

// A save is never lost: a process saving in a loop (a rewrite, an append and a new file each
// turn) is killed at random moments, and every file is then either as before or complete, a
// counter saved in it never going backwards; a file size limit and a full disk fail the save
// with their cause, the old file byte for byte as it was and the records still pending.
#include "platform/file_writer.h"
#include "tests/savedata/save_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <random>

using namespace savetest;

namespace {

enum : uint16_t { COUNTER = 1000, BULK = 1001, FIXED = 1002, SEEN = 1003 };
constexpr int BULK_ELEMENTS = 50000;

class SaveCrashTest : public SaveTest {
protected:
    SaveCrashTest()
    {
        MakeInt(COUNTER);
        MakeInt(BULK, {BULK_ELEMENTS});
        MakeString(FIXED, {}, "unchanged");
        MakeInt(SEEN);
    }

    // The bulk array of counter value `c`, which a reader can check against the counter.
    static void SetBulk(int64_t c)
    {
        for (int k = 0; k < BULK_ELEMENTS; ++k) g_varTable[BULK]->ints[k] = c * 7919 + k % 97;
    }
    static bool BulkIs(int64_t c)
    {
        for (int k = 0; k < BULK_ELEMENTS; ++k)
            if (g_varTable[BULK]->ints[k] != c * 7919 + k % 97) return false;
        return true;
    }

    // One turn of the saving process: the counter and its bulk rewritten into "slot", the
    // counter appended to "log" under a new number, and "fresh" made anew. 0 when every save
    // succeeded.
    int SaveTurn(int64_t c)
    {
        Var_SetInt(COUNTER, 0, c);
        SetBulk(c);
        int failed = 0;
        failed |= Save({N(P_NUMBER, 1), V(P_VARIABLE, COUNTER)});
        failed |= Save({S(P_FILE, "slot"), N(P_NUMBER, 2), V(P_VARIABLE, BULK)});
        failed |= Save({S(P_FILE, "log"), N(P_NUMBER, static_cast<int>(c % 1024) + 1), V(P_VARIABLE, COUNTER)});
        fs::remove(SaveFolder() / "fresh.sd");
        failed |= Save({S(P_FILE, "fresh"), N(P_NUMBER, 5), V(P_VARIABLE, BULK)});
        return failed;
    }

    // On a small disk: the save folder there, and record 1 (the counter) saved into "slot".
    bool FirstSaveOn(const fs::path& disk)
    {
        std::strcpy(g_saveFolder, (disk.string() + "/").c_str());
        Var_SetInt(COUNTER, 0, 1);
        return SaveVar("slot", 1, COUNTER) == 0;
    }
    // Fills the disk but for `room` bytes.
    static void FillDiskBut(const fs::path& disk, uintmax_t room)
    {
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - room);
    }
    // About 80 KB of bulk that does not compress: more than a few pages, less than an empty
    // small disk.
    static void IncompressibleBulk(uint64_t seed)
    {
        std::mt19937_64 rng(seed);
        for (int k = 0; k < BULK_ELEMENTS; ++k) g_varTable[BULK]->ints[k] = k < 10000 ? static_cast<int64_t>(rng()) : 0;
    }

    // "" when the file is a whole save file whose every record loads; otherwise what is wrong.
    std::string CheckFile(const std::string& name, int64_t* counter = nullptr)
    {
        gamedata::SaveFileView view;
        const std::string bytes = SaveBytes(name);
        if (!gamedata::ParseSaveFile(bytes, &view)) return name + " does not parse";
        size_t held = 0;
        for (uint32_t n = 1; n <= 1024; ++n) {
            if (view.table[n - 1] == 0) continue;
            ++held;
            if (!gamedata::FindSaveRecord(view, n)) return name + ": an entry points at no record";
            const uint16_t target = name == "log.sd" ? SEEN : n == 1 ? COUNTER : n == 3 ? FIXED : BULK;
            if (LoadVar(name, static_cast<int>(n), target) != 0) return name + ": a record does not load";
        }
        if (held != view.records.size() || held != view.count) return name + ": the count is wrong";
        if (counter) *counter = Var_GetInt(COUNTER, 0);
        return "";
    }
};

TEST_F(SaveCrashTest, ASaveKilledAtAnyMomentLeavesEachFileAsBeforeOrComplete)
{
    // The slot holds record 3 from the start; no save touches it.
    ASSERT_EQ(Save({N(P_NUMBER, 3), V(P_VARIABLE, FIXED)}), 0);
    ASSERT_EQ(SaveTurn(0), 0);
    const std::string fixedRecord = gamedata::FindSaveRecord(
        [&] {
            gamedata::SaveFileView v;
            gamedata::ParseSaveFile(SaveBytes("slot.sd"), &v);
            return v;
        }(),
        3)->stored;

    std::mt19937 rng(20240518);
    int64_t last = 0;
    int killedWhileSaving = 0;
    for (int round = 0; round < 40; ++round) {
        // The child tells of each turn it finished. The random moment is counted from the
        // first, so a slow start (a loaded machine, a sanitizer) cannot eat every round.
        int turns[2];
        ASSERT_EQ(::pipe(turns), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The saving process: it goes on from the counter the slot holds.
            ::close(turns[0]);
            ::fcntl(turns[1], F_SETFL, O_NONBLOCK);
            if (LoadVar("slot", 1, COUNTER) != 0) ::_exit(2);
            for (int64_t c = Var_GetInt(COUNTER, 0) + 1;; ++c) {
                if (SaveTurn(c) != 0) ::_exit(3);
                // A full pipe only means the parent has heard enough.
                const char done = 1;
                if (::write(turns[1], &done, 1) < 0 && errno != EAGAIN) ::_exit(4);
            }
        }
        ::close(turns[1]);
        char done = 0;
        if (::read(turns[0], &done, 1) == 1) ::usleep(rng() % 30000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(turns[0]); // only now, so that the child never writes into a closed pipe
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed with " << WEXITSTATUS(status);

        int64_t counter = -1;
        ASSERT_EQ(CheckFile("slot.sd", &counter), "") << round;
        EXPECT_GE(counter, last) << round;
        ASSERT_EQ(LoadVar("slot", 2, BULK), 0);
        EXPECT_TRUE(BulkIs(counter)) << round;
        ASSERT_EQ(LoadVar("slot", 3, FIXED), 0);
        EXPECT_STREQ(Var_GetString(FIXED, 0), "unchanged");
        gamedata::SaveFileView view;
        ASSERT_TRUE(gamedata::ParseSaveFile(SaveBytes("slot.sd"), &view));
        EXPECT_EQ(gamedata::FindSaveRecord(view, 3)->stored, fixedRecord);
        ASSERT_EQ(CheckFile("log.sd"), "") << round;
        if (fs::exists(SaveFolder() / "fresh.sd")) {
            ASSERT_EQ(CheckFile("fresh.sd"), "") << round;
        }
        // A kill between the temporary file and its rename leaves the temporary; nothing else
        // is ever there.
        for (const std::string& name : Listing(SaveFolder())) {
            if (name.find(".qvtmp") != std::string::npos)
                ++killedWhileSaving;
            else
                EXPECT_TRUE(name == "slot.sd" || name == "log.sd" || name == "fresh.sd") << name;
        }
        last = counter;
    }
    EXPECT_GT(last, 10) << "the saving process hardly got anywhere";
    EXPECT_TRUE(Codes().empty());
    // The next save clears what a killed one left.
    ASSERT_EQ(SaveTurn(last + 1), 0);
    for (const std::string& name : Listing(SaveFolder())) EXPECT_EQ(name.find(".qvtmp"), std::string::npos);
    RecordProperty("killedWhileSaving", killedWhileSaving);
    RecordProperty("counter", static_cast<int>(last));
}

TEST_F(SaveCrashTest, AFileSizeLimitFailsTheSaveAndKeepsTheOldFileAndTheRecords)
{
    Var_SetInt(COUNTER, 0, 1);
    ASSERT_EQ(SaveVar("slot", 1, COUNTER), 0);
    const std::string old = SaveBytes("slot.sd");
    SetBulk(3);
    // Random-looking bulk, so it does not compress below the limit.
    std::mt19937_64 rng(3);
    for (int k = 0; k < BULK_ELEMENTS; ++k) g_varTable[BULK]->ints[k] = static_cast<int64_t>(rng());
    int result = 0;
    qvtest::WithFileSizeLimit(old.size() + 1000, [&] { result = SaveVar("slot", 2, BULK); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(LastReport().text, "E102140 [SaveRecords] ファイル[slot.sd]に書き込めません。(27: File too large)");
    EXPECT_EQ(SaveBytes("slot.sd"), old);
    EXPECT_EQ(Listing(SaveFolder()), std::vector<std::string>{"slot.sd"});
    EXPECT_NE(g_sdPendingSize[1], 0u);
    // Without the limit the records still pending are written.
    g_stopFlag = 0;
    ASSERT_EQ(Save({S(P_FILE, "slot")}), 0);
    gamedata::SaveFileView view;
    ASSERT_TRUE(gamedata::ParseSaveFile(SaveBytes("slot.sd"), &view));
    EXPECT_EQ(view.count, 2u);
    EXPECT_EQ(Listing(SaveFolder()), std::vector<std::string>{"slot.sd"});
}

TEST_F(SaveCrashTest, AFullDiskFailsTheSaveAndKeepsTheOldFileAndTheRecords)
{
    const std::optional<std::string> problems = qvtest::InSmallFileSystem(256 * 1024, [this](const fs::path& disk) {
        std::string report;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) report += what + "\n";
        };
        check(FirstSaveOn(disk), "the first save failed");
        const std::string old = ReadFile(disk / "slot.sd");
        // Room for a few pages: the old file fits, the new one does not.
        FillDiskBut(disk, 8192);
        IncompressibleBulk(4);
        check(SaveVar("slot", 2, BULK) == -1, "a save on a full disk succeeded");
        check(LastReport().text == "E102140 [SaveRecords] ファイル[slot.sd]に書き込めません。(28: No space left on device)",
              "the failure does not say the disk is full");
        check(ReadFile(disk / "slot.sd") == old, "the old file changed");
        check(Listing(disk) == std::vector<std::string>{"filler", "slot.sd"}, "the failed save left a file");
        check(g_sdPendingSize[1] != 0, "the record is no longer pending");
        // With room again, the pending record goes in.
        fs::remove(disk / "filler");
        g_stopFlag = 0;
        check(Save({S(P_FILE, "slot")}) == 0, "no save after the disk emptied");
        gamedata::SaveFileView view;
        check(gamedata::ParseSaveFile(ReadFile(disk / "slot.sd"), &view) && view.count == 2, "the save is not whole");
        return report;
    });
    if (!problems) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*problems, "");
}

// A save killed before its rename left its temporary file beside the slot. On a disk nearly
// full, that file's bytes would make the next save of the slot fail; it goes first, so the
// save succeeds. The temporary file of a save still being written (another copy of the game,
// here a writer of this process holding its file) stays.
TEST_F(SaveCrashTest, ALeftoverOfAKilledSaveGoesBeforeTheNextSaveOfItsSlot)
{
    const std::optional<std::string> problems = qvtest::InSmallFileSystem(256 * 1024, [this](const fs::path& disk) {
        std::string report;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) report += what + "\n";
        };
        check(FirstSaveOn(disk), "the first save failed");
        const std::string leftover = "slot.sd.qvtmp0123456789abcdef";
        std::ofstream(disk / leftover, std::ios::binary) << std::string(120 * 1024, 'L');
        PlatFileWriter running;
        check(running.Begin((disk / "slot.sd").string()) && running.Write("running", 7), "no running writer");
        std::string runningName;
        for (const std::string& name : Listing(disk))
            if (name.find(".qvtmp") != std::string::npos && name != leftover) runningName = name;
        check(!runningName.empty(), "the running writer has no file");
        // Room for 16 KiB: too little for the new save beside the leftover.
        FillDiskBut(disk, 16 * 1024);
        IncompressibleBulk(5);
        if (SaveVar("slot", 2, BULK) != 0) report += "the save failed: " + LastReport().text + "\n";
        check(Listing(disk) == std::vector<std::string>{"filler", "slot.sd", runningName},
              "the leftover stayed or the running writer's file went");
        gamedata::SaveFileView view;
        check(gamedata::ParseSaveFile(ReadFile(disk / "slot.sd"), &view) && view.count == 2, "the save is not whole");
        running.Discard();
        return report;
    });
    if (!problems) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*problems, "");
}

} // namespace

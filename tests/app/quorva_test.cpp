// The quorva program run headless on game folders.
#include "tests/support/testing.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/error_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    int status;
    std::string err;
};

RunResult RunQuorva(const std::string& args, const qvtest::TempDir& scratch)
{
    std::string binary = (qvtest::BinaryDir() / "quorva").string();
    std::string errFile = (scratch.path() / "stderr.txt").string();
    std::string command =
        "SDL_VIDEODRIVER=dummy '" + binary + "' " + args + " 2>'" + errFile + "' </dev/null";
    int raw = std::system(command.c_str());
    RunResult run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    gamedata::ReadWholeFile(errFile, &run.err);
    return run;
}

} // namespace

TEST(Quorva, MissingErrorTextsAreReportedOnStandardError)
{
    qvtest::TempDir game, scratch;
    RunResult run = RunQuorva("'" + game.path().string() + "'", scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, reinterpret_cast<const char*>(
                           u8"QUORVA Debug Info.: [kvbin\\kve.kbn]ファイルが\n存在しません。\n"));
}

TEST(Quorva, GameFolderWithErrorTextsStartsAndEnds)
{
    qvtest::TempDir game, scratch;
    game.write("KVBIN/Kve.kbn", gamedata::ErrorTextTable({{500000, "text"}}));
    RunResult run = RunQuorva("'" + game.path().string() + "' arg1", scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

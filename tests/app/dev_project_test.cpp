// A game author's project run by the quorva program: its compiled data in no pack and not on
// disk either, but handed over by the stand-in compiler, and the ways a compiler can fail,
// stall or hand back nonsense, each ending the program with its message and status 1 and
// never with a hang or a shared page left behind.
#include "foundation/compiler_bridge.h"
#include "tests/app/app_games.h"
#include "tests/support/compiler_stub.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace apptest;
using qvtest::RunQuorva;
using qvtest::RunResult;

namespace {

namespace fs = std::filesystem;

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string Folder(const fs::path& path)
{
    std::string form = path.string();
    for (char& c : form)
        if (c == '/') c = '\\';
    return form + "\\";
}

const std::string NO_COMMUNICATION = U8(u8": QUORVAコンパイラとデータ通信が出来ませんでした。\n");

// Writes, loose below `folder`, a game that shows the string expression `text` and ends.
void WriteGameSaying(const fs::path& folder, const std::string& text)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "T", text);
    End(w);
    CompiledGame game = Game();
    w.AddTo(game);
    game.WriteLoose(folder.string());
}

// A project folder holding only the stand-in compiler (and what a test adds); the game's
// compiled files lie in a folder of the compiler's own. The game says where it runs.
class DevProject {
public:
    DevProject()
    {
        qvtest::InstallStubCompiler(project_.path());
        WriteGameSaying(compiled_.path(), "\"compiled \" + $97");
    }

    std::string Path() const { return project_.path().string(); }
    const fs::path& Dir() const { return project_.path(); }
    std::vector<std::string> Env(std::vector<std::string> more = {}) const
    {
        more.push_back("QV_STUB_FILES=" + compiled_.path().string());
        return more;
    }

private:
    qvtest::TempDir project_;
    qvtest::TempDir compiled_;
};

void ExpectNoPagesLeft()
{
    EXPECT_FALSE(qvtest::SharedObjectExists(DEV_HANDSHAKE_NAME));
    EXPECT_FALSE(qvtest::SharedObjectExists(DEV_RESULT_NAME));
}

} // namespace

TEST(DevProject, RunsItsGameFromTheHandedOverFiles)
{
    qvtest::CompilerBridgeLock lock;
    DevProject project;
    ASSERT_FALSE(fs::exists(project.Dir() / "kvbin"));
    RunResult run = RunQuorva({project.Path()}, project.Env());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("T: compiled " + Folder(project.Dir()) + "\n"), std::string::npos) << run.err;
    ExpectNoPagesLeft();

    // The compiler names another folder and hands over nothing: the game runs there, from
    // the compiled files on disk there.
    qvtest::TempDir elsewhere;
    WriteGameSaying(elsewhere.path(), "\"from disk in \" + $97");
    run = RunQuorva({project.Path()}, {"QV_STUB_FOLDER=" + Folder(elsewhere.path())});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("T: from disk in " + Folder(elsewhere.path()) + "\n"), std::string::npos) << run.err;
    ExpectNoPagesLeft();
}

TEST(DevProject, ACompilerThatFailsOrHandsBackNonsenseEndsTheRun)
{
    qvtest::CompilerBridgeLock lock;
    DevProject project;
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string err; // what standard error holds besides the stand-in's own lines
    };
    const Case cases[] = {
        {"it fails and says so itself", {"QV_STUB_MODE=exit"}, ""},
        {"it says the game may not run", {"QV_STUB_RESULT=0"}, ""},
        {"it dies", {"QV_STUB_MODE=crash"}, NO_COMMUNICATION},
        {"it dies while it hands over", {"QV_STUB_MODE=crash-late"}, NO_COMMUNICATION},
        {"it announces more files than it hands over", {"QV_STUB_COUNT=99"}, NO_COMMUNICATION},
        {"its result page is too small for its files", {"QV_STUB_SIZE=64"}, NO_COMMUNICATION},
        {"its folder has no end", {"QV_STUB_FOLDER=unterminated"}, NO_COMMUNICATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = RunQuorva({project.Path()}, project.Env(c.env));
        EXPECT_EQ(run.status, 1) << run.err;
        std::string own;
        for (size_t at = 0; at < run.err.size();) {
            size_t end = run.err.find('\n', at);
            end = end == std::string::npos ? run.err.size() : end + 1;
            if (run.err.compare(at, 6, "stub: ") != 0) own += run.err.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(own, c.err) << run.err;
        ExpectNoPagesLeft();
    }
}

// A compiler that never finishes is waited for as long as it runs, but the wait ends when it
// dies and when the program is asked to end; the stalled compiler goes with it.
TEST(DevProject, AStalledCompilerIsWaitedForUntilItOrTheProgramIsStopped)
{
    qvtest::CompilerBridgeLock lock;
    DevProject project;
    qvtest::TempDir scratch;
    for (int stopProgram = 0; stopProgram < 2; ++stopProgram) {
        SCOPED_TRACE(stopProgram ? "the program is asked to end" : "the compiler is killed");
        qvtest::ChildProcess quorva;
        std::vector<std::string> env = project.Env({"QV_STUB_MODE=stall", "SDL_VIDEODRIVER=dummy",
                                                    "SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(quorva.Start({qvtest::QuorvaPath().string(), project.Path()}, env, scratch.path() / "err.txt"));
        ASSERT_TRUE(quorva.WaitForText("stub: stalling as ", 10000)) << quorva.Err();
        usleep(100000);
        EXPECT_TRUE(quorva.Running());
        const std::string err = quorva.Err();
        const pid_t stub = static_cast<pid_t>(std::atoi(err.c_str() + err.find("as ") + 3));
        ASSERT_GT(stub, 0);
        if (stopProgram) {
            quorva.Signal(SIGTERM);
        } else {
            ASSERT_EQ(kill(stub, SIGKILL), 0);
        }
        EXPECT_EQ(quorva.Wait(10000), 1) << quorva.Err();
        EXPECT_NE(quorva.Err().find(stopProgram ? "stub: stalling" : NO_COMMUNICATION.substr(2)), std::string::npos)
            << quorva.Err();
        if (stopProgram) {
            EXPECT_EQ(quorva.Err().find(NO_COMMUNICATION), std::string::npos) << quorva.Err();
        }
        // The stalled compiler is gone (reaped by the program).
        EXPECT_TRUE(kill(stub, 0) != 0 && errno == ESRCH);
        ExpectNoPagesLeft();
    }
}

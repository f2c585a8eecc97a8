// One copy per game across processes (a second copy brings the first forward and ends,
// another game runs, another executable is refused without bringing anything forward),
// the program's paths and names, and the programs the engine starts.
#include "foundation/err.h"
#include "include/app_paths.h"
#include "include/engine_paths.h"
#include "include/user_folders.h"
#include "shell/instance.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path Helper()
{
    return qvtest::BinaryDir() / "tests" / "qv_instance_helper";
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunToEnd(const std::vector<std::string>& args)
{
    pid_t pid = Spawn(args);
    return pid < 0 ? -1 : Wait(pid);
}

bool WaitForFile(const fs::path& file, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(file);
}

// The file's first line once a whole line is there, for at most `ms`; "" when none came.
std::string WaitForFirstLine(const fs::path& file, int ms = 5000)
{
    for (int waited = 0;; waited += 10) {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (const size_t end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
        if (waited >= ms) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(Instance, ASecondCopyBringsTheFirstForwardAndAnotherGameRuns)
{
    qvtest::TempDir game, otherGame, control;
    pid_t first = Spawn({Helper(), game.path(), "--serve", control.path()});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(control.path() / "ready"));

    // Another executable on the same game: refused by the folder guard; the running copy is
    // another executable's, so nothing is brought forward.
    fs::path renamed = control.path() / "another_engine";
    fs::copy_file(Helper(), renamed);
    EXPECT_EQ(RunToEnd({renamed, game.path()}), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(control.path() / "front"));

    // The same executable on the same game: refused as well (with loose data the running copy
    // holds the folder guard), and the first copy comes forward.
    EXPECT_EQ(RunToEnd({Helper(), game.path()}), 3);
    EXPECT_TRUE(WaitForFile(control.path() / "front"));

    // Another game runs beside it.
    EXPECT_EQ(RunToEnd({Helper(), otherGame.path()}), 0);

    std::ofstream(control.path() / "stop") << "1\n";
    EXPECT_EQ(Wait(first), 0);
    // Once the first copy has ended its game is free again.
    EXPECT_EQ(RunToEnd({Helper(), game.path()}), 0);
}

TEST(Instance, ACopyStartingBesideAnotherEngineWaitsForItsGuards)
{
    qvtest::TempDir game;
    // Another engine (of any game) is between taking "quorva1" and letting it go.
    PlatGuard engine;
    ASSERT_TRUE(engine.Take("quorva1"));
    pid_t copy = Spawn({Helper(), game.path()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.Release();
    EXPECT_EQ(Wait(copy), 0);
}

class InstanceInProcess : public ::testing::Test {
protected:
    void TearDown() override
    {
        App_ReleaseMutexes();
        g_appendedMode = 0;
    }
};

TEST_F(InstanceInProcess, NamesComeFromTheRealPathsLowerCased)
{
    qvtest::TempDir root;
    fs::path game = root.path() / "My Game";
    fs::create_directories(game);
    qvtest::UseGameFolder use(game);
    std::string home = (root.path() / reinterpret_cast<const char*>(u8"Home ユーザー")).string();
    std::string dataHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    App_ResolvePaths();
    ::setenv("HOME", oldHome.c_str(), 1);
    if (!dataHome.empty()) ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    auto lowerColons = [](std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == '/') c = ':';
        }
        return s;
    };
    std::string folder = lowerColons(game.string() + "/");
    EXPECT_EQ(std::string(g_folderInstanceName), folder);
    EXPECT_EQ(std::string(g_instanceName), folder + "qv_test_shell");
    EXPECT_NE(std::string(g_folderInstanceName).find(":my game:"), std::string::npos);
    // The engine's own file, letter case kept.
    EXPECT_EQ(fs::path(g_modulePath).filename(), "qv_test_shell");
    EXPECT_TRUE(fs::exists(g_modulePath));
    // Special folders in the engine's spelling: code page 932 and "\".
    std::string homeForm = root.path().string() + "/Home ユーザー"; // code page 932 bytes
    for (char& c : homeForm)
        if (c == '/') c = '\\';
    EXPECT_EQ(std::string(g_appDataFolder), homeForm + "\\.local\\share");
    EXPECT_EQ(std::string(g_documentsFolder), homeForm);
}

TEST_F(InstanceInProcess, LooseDataTradesTheExecutableGuardForTheFolderGuard)
{
    qvtest::TempDir game;
    qvtest::UseGameFolder use(game.path());
    for (uint8_t appended : {0, 1}) {
        g_appendedMode = appended;
        ASSERT_EQ(App_GuardExecutable(), 0);
        EXPECT_FALSE(g_instanceMutexes[0].Held()); // "quorva1" only across the first check
        EXPECT_TRUE(g_instanceMutexes[1].Held());
        ASSERT_EQ(App_GuardFolder(), 0);
        EXPECT_EQ(g_instanceMutexes[1].Held(), appended == 1) << int(appended);
        EXPECT_EQ(g_instanceMutexes[2].Held(), appended == 0) << int(appended);
        // A second check in this very process is a second copy.
        PlatGuard again;
        EXPECT_FALSE(again.Take(appended ? g_instanceName : g_folderInstanceName));
        App_ReleaseMutexes();
        EXPECT_TRUE(again.Take(appended ? g_instanceName : g_folderInstanceName));
    }
}

TEST_F(InstanceInProcess, TheRestartStartsTheEngineOnTheSameGame)
{
    qvtest::TempDir root;
    fs::path game = root.path() / "a game with spaces";
    fs::create_directories(game);
    qvtest::UseGameFolder use(game);
    std::string saved = g_modulePath;
    std::snprintf(g_modulePath, sizeof g_modulePath, "%s", Helper().c_str());
    fs::path record = root.path() / "arguments";
    ::setenv("QV_HELPER_RECORD", record.c_str(), 1);
    char arg0[] = "", arg1[] = "-x", arg2[] = "two words";
    char* args[] = {arg0, arg1, arg2, nullptr};
    int result = App_Restart(true, 3, args);
    ::unsetenv("QV_HELPER_RECORD");
    std::snprintf(g_modulePath, sizeof g_modulePath, "%s", saved.c_str());
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(WaitForFile(record));
    std::ifstream in(record);
    std::string exe, folder, first, second, extra;
    std::getline(in, exe);
    std::getline(in, folder);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(exe, Helper().string());
    EXPECT_EQ(folder, game.string()); // one argument, spaces and all
    EXPECT_EQ(first, "-x");           // the scripts' arguments as given
    EXPECT_EQ(second, "two words");
    EXPECT_FALSE(std::getline(in, extra));

    EXPECT_EQ(App_LaunchProcess({(root.path() / "no such program").string()}), -1);
}

TEST_F(InstanceInProcess, TheSettingsToolStartsFromTheGameFolderOrABoxSaysItCannot)
{
    qvtest::TempDir game, out;
    qvtest::UseGameFolder use(game.path());
    const std::string tool = reinterpret_cast<const char*>(u8"エンジン設定.exe");
    const std::string box = reinterpret_cast<const char*>(u8"エンジン設定.exe を起動できませんでした。");
    fs::path marker = out.path() / "marker";
    struct Case {
        const char* what;
        std::string file; // empty: none
        std::string bytes;
        bool executable;
        bool starts;
    } cases[] = {
        {"no tool", "", "", false, false},
        {"a Windows program", tool, std::string("MZ\x90\0\x03\0\0\0", 8), true, false},
        {"not executable", tool, "#!/bin/sh\n", false, false},
        {"a native tool", tool, "#!/bin/sh\necho \"$1\" > '" + marker.string() + "'\n", true, true},
        {"in another letter case", reinterpret_cast<const char*>(u8"エンジン設定.EXE"),
         "#!/bin/sh\necho \"$1\" > '" + marker.string() + "'\n", true, true},
    };
    for (const Case& c : cases) {
        for (auto& entry : fs::directory_iterator(game.path())) fs::remove(entry.path());
        fs::remove(marker);
        if (!c.file.empty()) {
            fs::path file = game.write(c.file, c.bytes);
            if (c.executable) fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
        }
        qvtest::ReportCapture capture;
        EXPECT_EQ(App_StartSettingsTool(), c.starts ? 0 : -1) << c.what;
        if (c.starts) {
            EXPECT_TRUE(capture.boxes().empty()) << c.what;
            EXPECT_EQ(WaitForFirstLine(marker), "/kvcfg") << c.what;
        } else {
            ASSERT_EQ(capture.boxes().size(), 1u) << c.what;
            EXPECT_EQ(capture.boxes()[0].caption, reinterpret_cast<const char*>(u8"エラー"));
            EXPECT_EQ(capture.boxes()[0].text, box);
        }
    }
}

} // namespace

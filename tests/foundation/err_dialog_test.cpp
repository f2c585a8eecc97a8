// The error dialog's buttons and the editor jump.
#include "foundation/err.h"

#include "foundation/foundation.h"
#include "include/app_paths.h"
#include "include/engine_paths.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "include/report_hooks.h"
#include "platform/game_names.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null makes Locate report no location. keep_ does not restore this pointer, so a test that
// installs Locate sets it first.
const char* g_locatedScript = nullptr;

// Stands in for the running script's position. The line is fixed at 12, which the editor test
// finds again as "-Y=12".
int Locate(const char** name, int* line)
{
    if (!g_locatedScript) return 0;
    *name = g_locatedScript;
    *line = 12;
    return 1;
}

// Each test is the run's first report; the dialog's settings and the game folder the editor
// test's start-up sets come back.
class ErrDialog : public ::testing::Test {
protected:
    // keep_ is initialized before this body runs, so it saves the value from before the reset.
    ErrDialog() { g_errDialogShown = 0; }
    ~ErrDialog() override { Plat_SetGameFolderAlias("", ""); }

    qvtest::Keep keep_{g_errDialogShown, g_stopFlag, g_debugMode, g_errScriptLocator, g_exeFolder, g_gameFile};
};

} // namespace

// Edit appears only in debug mode, and it is the default only when a script location is known. The
// vectors compare in order, so the button order is checked too.
TEST_F(ErrDialog, ButtonsFollowDebugModeAndLocation)
{
    struct Case {
        uint8_t debugMode;
        const char* script;
        std::vector<int> buttons;
        int defaultId;
        std::vector<int> disabled;
    } cases[] = {
        {0, "main.kvs", {ERR_BUTTON_EXIT}, ERR_BUTTON_EXIT, {}},
        {1, "main.kvs", {ERR_BUTTON_EDIT, ERR_BUTTON_EXIT}, ERR_BUTTON_EDIT, {}},
        // A plain report: nothing to edit, so Edit is greyed.
        {1, nullptr, {ERR_BUTTON_EDIT, ERR_BUTTON_EXIT}, ERR_BUTTON_EXIT, {ERR_BUTTON_EDIT}},
    };
    // A desktop session, so that the defaults are the interactive ones (the recorder shows
    // nothing either way).
    qvtest::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    qvtest::ScopedEnv noEditor("VISUAL", "/nonexistent/editor");
    qvtest::ReportCapture capture;
    g_errScriptLocator = Locate;
    for (const auto& c : cases) {
        g_debugMode = c.debugMode;
        g_locatedScript = c.script;
        // The dialog shows once per run and the fixture resets this only once per test. Without
        // the reset here, the second case would add no box and back() would still be the first
        // case's.
        g_errDialogShown = 0;
        Err_ReportScript(ERR_NO_MEMORY, 1);
        ASSERT_FALSE(capture.boxes().empty());
        EXPECT_EQ(capture.boxes().back().buttons, c.buttons);
        EXPECT_EQ(capture.boxes().back().defaultId, c.defaultId);
        EXPECT_EQ(capture.boxes().back().disabled, c.disabled);
        EXPECT_EQ(capture.boxes().back().cancelId, -1) << "Escape never ends the error dialog";
        EXPECT_TRUE(capture.boxes().back().report) << "a report of any length fits the screen";
    }
}

// No ReportCapture here, so the real dialog path runs. Debug mode with a location would make Edit
// the interactive default, yet the headless answer must be Exit.
TEST_F(ErrDialog, HeadlessDialogEndsWithExit)
{
    qvtest::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    g_debugMode = 1;
    g_errScriptLocator = Locate;
    g_locatedScript = "main.kvs";
    std::string err =
        qvtest::CaptureStderr([] { EXPECT_EQ(Err_ReportScript(ERR_NO_MEMORY, 1), ERR_BUTTON_EXIT); });
    // Standard error carries UTF-8, hence the u8 literal. A search is enough because the script
    // name and line come before this text.
    EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"メモリ不足です。")), std::string::npos);
}

// Program names match whatever their case, but the extension counts: "vim.exe" is not "vim" and
// gets no line switch. The path stays one argument despite its blank.
TEST_F(ErrDialog, EditorTableGivesTheLineSwitch)
{
    struct Case {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"sakura.exe", {"/g/a b.kvs", "-Y=7"}},
        {"SAKURA.EXE", {"/g/a b.kvs", "-Y=7"}},
        {"EmEditor.exe", {"/g/a b.kvs", "/l", "7"}},
        {"MIW.exe", {"/g/a b.kvs+7"}},
        {"QXW32.exe", {"-J7", "/g/a b.kvs"}},
        {"TeraPad.exe", {"/jl=7", "/g/a b.kvs"}},
        {"whinny.exe", {"/g/a b.kvs/7"}},
        {"JmEdit2.exe", {"/g/a b.kvs/7"}},
        // The editors of this system.
        {"vi", {"+7", "/g/a b.kvs"}},
        {"vim", {"+7", "/g/a b.kvs"}},
        {"nvim", {"+7", "/g/a b.kvs"}},
        {"nano", {"+7", "/g/a b.kvs"}},
        {"emacs", {"+7", "/g/a b.kvs"}},
        {"gedit", {"+7", "/g/a b.kvs"}},
        {"kate", {"--line", "7", "/g/a b.kvs"}},
        {"code", {"-g", "/g/a b.kvs:7"}},
        // Any other program gets the path alone.
        {"mousepad", {"/g/a b.kvs"}},
        {"vim.exe", {"/g/a b.kvs"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Err_EditorArguments(c.program, "/g/a b.kvs", 7), c.args) << c.program;
}

TEST_F(ErrDialog, EditOpensTheScriptAndTheDialogStays)
{
    qvtest::TempDir dir;
    qvtest::CurrentFolder here(dir.path());
    dir.write("Script/Main.kvs", "x");
    // A stand-in editor named like a table row; it records its arguments.
    auto record = dir.path() / "args.txt";
    // The arguments go to a .tmp file that is then renamed, so the record never exists
    // half-written for the wait loop below.
    auto editor = dir.write("bin/SAKURA.EXE", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                                  record.string() + ".tmp\"\nmv \"" + record.string() +
                                                  ".tmp\" \"" + record.string() + "\"\n");
    chmod(editor.c_str(), 0755);
    qvtest::ScopedEnv visual("VISUAL", editor.c_str());

    std::string folder = dir.path().string();
    char program[] = "quorva";
    char* argv[] = {program, folder.data(), nullptr};
    int argc = 2;
    ASSERT_EQ(Foundation_Init(argc, argv), 0);

    qvtest::ReportCapture capture;
    // Edit answers the first box and Exit the second, which gives two boxes from one report and
    // Exit as its result.
    capture.answer({ERR_BUTTON_EDIT, ERR_BUTTON_EXIT});
    g_debugMode = 1;
    g_errScriptLocator = Locate;
    // Case and separator differ from Script/Main.kvs on disk; the editor must still receive the
    // real path.
    g_locatedScript = "script\\main.kvs";
    g_errDialogShown = 0;
    EXPECT_EQ(Err_ReportScript(ERR_NO_MEMORY, 1), ERR_BUTTON_EXIT);
    EXPECT_EQ(capture.boxes().size(), 2u);

    // The editor is a separate process that may finish after the report returns. The wait ends
    // after about 2 seconds (200 times 10 ms), and a missing record then fails the comparison
    // below.
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
        usleep(10000); // <chrono> cannot be compiled to code page 932
    std::ifstream in(record);
    std::stringstream args;
    args << in.rdbuf();
    EXPECT_EQ(args.str(),
              (std::filesystem::canonical(dir.path()) / "Script/Main.kvs").string() + "\n-Y=12\n");
}

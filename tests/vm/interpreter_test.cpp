// The interpreter loop: which threads a pass visits, at most once each, the low byte of a
// handler's result, the pause while the main window is inactive, and the debug-mode corner
// escape.
#include "tests/vm/script_game.h"

#include "include/engine_state.h"
#include "include/system_info.h"
#include "platform/events.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/vm_errors.h"

using namespace vmtest;
using gamedata::EVAL_STRING;
using gamedata::Param;
using qvtest::GameRunner;

namespace {

Param Text(uint8_t p, const std::string& expr)
{
    return {p, expr, EVAL_STRING};
}

TEST(Interpreter, DisabledThreadsAndGroupsAreSkipped)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    for (const char* path : {"\"g/t\"", "\"u\""})
        w.Command(CMD_THREAD_START, {Text(0, path), Text(34, "\"T\"")});
    w.WaitFrames("1").Command(CMD_THREAD_START, {Text(0, "\"u\""), {1, "0"}});
    Idle(w);
    w.Label("T").Set("log", "+=", "$118").WaitFrames("1").Jump("T");
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    TreeNode* group = Tree_CreateNode(g_threadRoot, "g", 1, 50);
    ASSERT_EQ(Vm_AttachFirstThread(group), 0);
    runner.Run(2);
    EXPECT_EQ(GameRunner::Str(V_LOG), "tut"); // frame 2: "SYSTEM" runs first and disables "u"
    // A group whose run byte is 0 keeps its children from running.
    static_cast<ThreadRecord*>(group->payload)->run2 = 0;
    runner.Run(2);
    EXPECT_EQ(GameRunner::Str(V_LOG), "tut");
    static_cast<ThreadRecord*>(group->payload)->run2 = 1;
    runner.Run(1);
    EXPECT_EQ(GameRunner::Str(V_LOG), "tutt");
    EXPECT_TRUE(runner.Codes().empty());
}

TEST(Interpreter, AThreadMovedDuringAPassDoesNotRunTwice)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START")
        .Command(CMD_THREAD_START, {Text(0, "\"t\""), Text(34, "\"T\""), {3, "200"}})
        .WaitFrames("1");
    w.Set("log", "+=", "\"S\"").Command(CMD_THREAD_START, {Text(0, "\"t\""), {3, "50"}});
    Idle(w);
    w.Label("T").Set("log", "+=", "\"t\"").WaitFrames("1").Jump("T");
    Ran run(w, 3);
    ASSERT_EQ(run.loaded, 0);
    // Frame 2: "t" (order 200) runs, then "SYSTEM" moves it to the front, where the pass
    // comes to it again; frame 3: "t" alone.
    EXPECT_EQ(GameRunner::Str(V_LOG), "tSt");
}

TEST(Interpreter, OnlyTheLowByteOfAResultEndsTheTurn)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START")
        .Command(CMD_UNKNOWN_17)
        .Set("i", "+=", "1")
        .Command(CMD_UNKNOWN_18)
        .Set("i", "+=", "10");
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    // Two unassigned codes given handlers that answer 0x100 and 0x101.
    const CmdHandler saved[2] = {g_cmdTable[CMD_UNKNOWN_17], g_cmdTable[CMD_UNKNOWN_18]};
    g_cmdTable[CMD_UNKNOWN_17] = [] { return 0x100; };
    g_cmdTable[CMD_UNKNOWN_18] = [] { return 0x101; };
    runner.Frame();
    EXPECT_EQ(GameRunner::Int(V_I), 1);
    runner.Frame();
    EXPECT_EQ(GameRunner::Int(V_I), 11);
    EXPECT_TRUE(runner.Codes().empty());
    g_cmdTable[CMD_UNKNOWN_17] = saved[0];
    g_cmdTable[CMD_UNKNOWN_18] = saved[1];
}

uint8_t g_active = 1;
int g_pumps = 0;
int g_quitAfter = 0;

TEST(Interpreter, APausedRunWaitsForTheWindowAndShiftsTheRunningTimers)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "+=", "1").Set("i", "+=", "1").WaitFrames("1").Jump("SYSTEM_START");
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    g_vmMainWindowActive = [] { return g_active; };
    g_vmPumpMessages = [] {
        ++g_pumps;
        if (g_pumps == 3) g_active = 1;
        return g_quitAfter && g_pumps >= g_quitAfter ? 1 : 0;
    };
    g_runInBackground = 0;
    const uint32_t bases[SCRIPT_TIMERS] = {100, 200, 300, 400};
    std::copy(bases, bases + SCRIPT_TIMERS, g_timerBase);
    g_timerRunning[1] = 0;

    // The window goes inactive: the next instruction pumps until it is active again (it is
    // after the third pump; the paused time is the three 10 ms sleeps) and then runs once.
    g_active = 0;
    g_pumps = 0;
    Vm_UpdatePause();
    EXPECT_EQ(g_vmPaused.load(), 1);
    runner.Frame();
    EXPECT_EQ(g_pumps, 4);
    EXPECT_EQ(g_vmPaused.load(), 0);
    EXPECT_EQ(GameRunner::Int(V_I), 2);
    EXPECT_EQ(g_timerBase[0], 130u);
    EXPECT_EQ(g_timerBase[1], 200u); // not running: unchanged
    EXPECT_EQ(g_timerBase[3], 430u);

    // The message loop ends while paused: the turn ends, the instruction does not run.
    g_active = 0;
    g_pumps = 0;
    g_quitAfter = 1;
    Vm_UpdatePause();
    runner.Frame();
    EXPECT_EQ(GameRunner::Int(V_I), 2);
    EXPECT_EQ(g_pumps, 1);

    // Running in the background, an inactive window pauses nothing.
    g_runInBackground = 1;
    Vm_UpdatePause();
    EXPECT_EQ(g_vmPaused.load(), 0);

    g_vmMainWindowActive = nullptr;
    g_vmPumpMessages = nullptr;
    g_timerRunning[1] = 1;
    g_quitAfter = 0;
    g_active = 1;
    EXPECT_TRUE(runner.Codes().empty());
}

int g_cursorCalls = 0;

TEST(Interpreter, VisitingTheFourCornersInDebugModeOffersToQuit)
{
    const int32_t width = g_screenWidth, height = g_screenHeight;
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_vmCursorPosition = [](int* x, int* y) {
        static const int corners[4][2] = {{799, 599}, {0, 0}, {8, 591}, {791, 8}};
        const int k = g_cursorCalls++;
        *x = k < 4 ? corners[k][0] : 400;
        *y = k < 4 ? corners[k][1] : 300;
    };
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START").Loop("5000").Set("i", "+=", "1").EndLoop().Set("j", "=", "1");
        Idle(w);
        CompiledGame game = BaseGame();
        game.settings.debugMode = 1;
        w.AddTo(game, "start.txt");
        GameRunner runner(game);
        ASSERT_EQ(runner.Load(), 0);
        g_cursorCalls = 0;
        if (quit) runner.capture().answer({6});
        runner.Frame();
        ASSERT_EQ(runner.capture().boxes().size(), 1u);
        EXPECT_EQ(runner.capture().boxes()[0].caption, reinterpret_cast<const char*>(u8"[デバッグ機能]"));
        EXPECT_EQ(
            runner.capture().boxes()[0].text,
            reinterpret_cast<const char*>(
                u8"マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"));
        // Checked every 1024 instructions: the box came at the 4096th.
        EXPECT_EQ(g_debugCorners, 0);
        EXPECT_EQ(g_stopFlag.load(), quit ? 1 : 0);
        EXPECT_EQ(GameRunner::Int(V_J), quit ? 0 : 1);
        EXPECT_EQ(GameRunner::Int(V_I), quit ? 2048 : 5000); // two instructions per round
    }
    g_vmCursorPosition = Plat_CursorPosition;
    g_screenWidth = width;
    g_screenHeight = height;
}

TEST(Interpreter, ReportsBetweenPassesNameNoScript)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Idle(w);
    Ran run(w, 1);
    const char* name = nullptr;
    int line = 0;
    EXPECT_EQ(Vm_LocateScript(&name, &line), 0);
    EXPECT_EQ(g_curThread, nullptr);
}

} // namespace

// The frame step, pacing and the engine thread on the fake clock: the 16.16 period and its
// exact sums, lateness made up and skipping the next draw, stalls forgotten, the clock's
// wrap, a frame rate of 0, frozen and stopped frames, the first frame showing the window,
// a pending popup, input and dropped files reaching a script through the loop, and the
// engine thread running a game to its end.
#include "foundation/tree.h"
#include "platform/surface.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell_fixture.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/system_vars.h"
#include "vm/thread.h"

#include <memory>
#include <vector>

namespace {

constexpr uint16_t V_N = 1000;
constexpr uint32_t T0 = 50000;

gamedata::CompiledGame CountingGame(const std::vector<gamedata::Param>& frameRate = {}, int endAfter = 0)
{
    gamedata::CompiledGame game;
    game.variables = {{V_N, gamedata::TYPE_INT}};
    gamedata::ScriptWriter w(0, {{"n", {V_N, gamedata::TYPE_INT}}});
    w.Label("SYSTEM_START");
    if (!frameRate.empty()) w.Command(CMD_FRAME_RATE, frameRate);
    w.Loop("-1").Set("n", "+=", "1");
    if (endAfter > 0) w.If("n >= " + std::to_string(endAfter)).Command(CMD_END_PROGRAM).EndIf();
    w.WaitFrames("1").EndLoop();
    w.AddTo(game);
    return game;
}

class FrameTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        App_ResetRunState();
    }
    void TearDown() override
    {
        runner_.reset();
        App_ResetRunState();
        g_threadedMode = 0;
        ShellTest::TearDown();
    }

    // Loads the game with the main window open, as the start-up leaves things before the
    // first frame.
    void Start(const gamedata::CompiledGame& game, bool show = true)
    {
        runner_ = std::make_unique<qvtest::GameRunner>(game, T0);
        ASSERT_EQ(runner_->Load(), 0);
        WindowRecord* main = Open(0, 64, 48);
        main->show = show ? 1 : 0;
        g_frameClock = Plat_TickMs();
    }

    static int64_t N() { return qvtest::GameRunner::Int(V_N); }

    std::unique_ptr<qvtest::GameRunner> runner_;
};

// Pacing alone, from a schedule that starts now.
class PaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App_ResetFrameState();
        Plat_FakeClockStart(T0);
        g_frameClock = T0;
    }
    void TearDown() override
    {
        Plat_FakeClockStop();
        App_ResetFrameState();
    }
    // Frames whose work takes no time: the clock advances only by pacing's sleeps.
    static void FastFrames(int count)
    {
        for (int i = 0; i < count; ++i) EXPECT_EQ(App_PaceFrame(), 0);
    }
};

} // namespace

TEST_F(PaceTest, SixtyFramesASecondInSixteenAndSeventeenMilliseconds)
{
    const uint32_t expected[] = {16, 17, 16, 17, 17, 16, 17, 17, 16};
    for (uint32_t period : expected) {
        const uint32_t before = Plat_TickMs();
        EXPECT_EQ(App_PaceFrame(), 0);
        EXPECT_EQ(Plat_TickMs() - before, period);
        EXPECT_EQ(g_frameTime, Plat_TickMs());
    }
    App_ResetFrameState();
    g_frameClock = Plat_TickMs();
    const uint32_t start = Plat_TickMs();
    FastFrames(60);
    EXPECT_EQ(Plat_TickMs() - start, 999u); // the step is truncated: a hair above 60 a second
    FastFrames(6000 - 60);
    EXPECT_EQ(Plat_TickMs() - start, 99999u);
}

TEST_F(PaceTest, ALateFrameIsMadeUpAndThreePeriodsLateSkipTheNextDraw)
{
    struct Case {
        uint32_t extra;     // ms the frame's work took beyond its period
        int32_t skipping;   // g_frameSkipping
        uint8_t skip;       // the verdict for the next frame
        uint32_t nextSleep; // what the next frame, again without work, sleeps
    };
    // At this point of the sequence the period is 17 ms: three periods are 51 ms.
    const Case cases[] = {
        {0, 1, 0, 16},                  // on time
        {43, 1, 0, 0},                  // late, but less than three periods: the next frame starts at once
        {60, 1, 1, 0},                  // three periods late: the next frame skips drawing
        {60, 0, 0, 0},                  // ... unless skipping is off
        {60, 2, 0, 0},                  // (bit 0 only)
        {60, 3, 1, 0}, {300, 1, 0, 16}, // a stall is forgotten: the schedule starts again now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "late " << c.extra << " skipping " << c.skipping);
        App_ResetFrameState();
        g_frameClock = Plat_TickMs();
        g_frameSkipping = c.skipping;
        FastFrames(1); // the period of 16 ms; the next is 17
        Plat_FakeClockAdvance(17 + c.extra);
        EXPECT_EQ(App_PaceFrame(), c.skip);
        const uint32_t before = Plat_TickMs();
        EXPECT_EQ(App_PaceFrame(), 0);
        EXPECT_EQ(Plat_TickMs() - before, c.nextSleep);
    }

    // Lateness is made up, never pushed into the future: frames late by 5 ms each keep the
    // schedule, and the frames after them sleep the time back.
    App_ResetFrameState();
    const uint32_t start = Plat_TickMs();
    g_frameClock = start;
    for (int i = 0; i < 6; ++i) {
        Plat_FakeClockAdvance(21); // a frame's work of 21 ms against periods of 16 or 17
        App_PaceFrame();
    }
    EXPECT_EQ(g_frameClock, start + 16 + 17 + 16 + 17 + 17 + 16);
    FastFrames(54);
    EXPECT_EQ(Plat_TickMs() - start, 999u); // 60 frames still take 999 ms
}

TEST_F(PaceTest, TheClockWrapsAndAFrameRateOfZeroCannotDivide)
{
    Plat_FakeClockStop();
    Plat_FakeClockStart(0xFFFFFF00u);
    App_ResetFrameState();
    g_frameClock = Plat_TickMs();
    FastFrames(60); // across the wrap of the 32-bit clock
    EXPECT_EQ(Plat_TickMs(), 0xFFFFFF00u + 999u);
    EXPECT_EQ(g_frameClock, Plat_TickMs());

    // A schedule far ahead of the clock (a clock that was never started) is started afresh.
    g_frameClock = Plat_TickMs() + 100000;
    EXPECT_EQ(App_PaceFrame(), 0);
    EXPECT_EQ(g_frameClock, Plat_TickMs());

    App_SetFrameRate(0);
    App_SetFrameRate(-5);
    EXPECT_EQ(g_framesPerSecond, FRAME_RATE_DEFAULT);
    App_SetFrameRate(30);
    EXPECT_EQ(g_framesPerSecond, 30);
    g_framesPerSecond = 0; // however it got there
    const uint32_t before = Plat_TickMs();
    EXPECT_EQ(App_PaceFrame(), 0);
    EXPECT_LE(Plat_TickMs() - before, 17u);
}

using Frames = FrameTest;

TEST_F(Frames, SixtyFramesASecondRunSixtyScriptPassesASecond)
{
    Start(CountingGame());
    const uint32_t start = Plat_TickMs();
    int frames = 0;
    while (Plat_TickMs() - start < 100000) {
        ASSERT_EQ(App_FrameStep(), 0);
        ++frames;
    }
    // 6000 frames last 99,999 ms, so the 6001st begins inside the 100 simulated seconds.
    EXPECT_EQ(frames, 6001);
    EXPECT_EQ(g_vmPassCounter, 6001u);
    EXPECT_EQ(g_frameCounter, 6001u);
    EXPECT_EQ(N(), 6001);
}

TEST_F(Frames, TheFrameRateCommandPacesTheFrames)
{
    // Thirty a second; a rate of 0 in a command list that does not check it is ignored.
    gamedata::CompiledGame game = CountingGame({{0, "30"}, {1, "0"}});
    Start(game);
    const uint32_t start = Plat_TickMs();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(App_FrameStep(), 0);
    EXPECT_EQ(Plat_TickMs() - start, 999u);
    EXPECT_EQ(g_frameSkipping, 0);

    runner_.reset();
    App_ResetFrameState();
    Wnd_DestroyAll();
    game = CountingGame({{0, "0"}});
    game.commands[29].params[0].check = 0;
    Start(game);
    const uint32_t again = Plat_TickMs();
    for (int i = 0; i < 60; ++i) ASSERT_EQ(App_FrameStep(), 0);
    EXPECT_EQ(g_framesPerSecond, 60);
    EXPECT_EQ(Plat_TickMs() - again, 999u);
}

TEST_F(Frames, ALateFrameSkipsTheNextDrawOnly)
{
    // The window is created only after the first frames, so that its first output shows
    // which frame drew.
    runner_ = std::make_unique<qvtest::GameRunner>(CountingGame(), T0);
    ASSERT_EQ(runner_->Load(), 0);
    g_frameClock = Plat_TickMs();
    // Every frame has something new to show.
    auto step = [] {
        Wnd_MarkLayerSetChanged(g_windows[0]);
        return App_FrameStep();
    };
    for (int skipping : {1, 0}) {
        SCOPED_TRACE(skipping);
        g_frameSkipping = skipping;
        ASSERT_EQ(step(), 0);
        EXPECT_EQ(g_skipDraw, 0);
        Plat_FakeClockAdvance(80); // this frame's work takes more than three periods
        ASSERT_EQ(step(), 0);
        EXPECT_EQ(g_skipDraw, skipping);
        Open(0, 64, 48)->show = 1;
        ASSERT_EQ(step(), 0);
        EXPECT_EQ(g_skipDraw, 0);
        // The frame after the late one put nothing out when skipping is on.
        EXPECT_EQ(Plat_SurfacePresentCount(0), skipping ? 0u : 1u);
        ASSERT_EQ(step(), 0); // the next frame draws again
        EXPECT_EQ(Plat_SurfacePresentCount(0), skipping ? 1u : 2u);
        Wnd_DestroyAll();
    }
    EXPECT_EQ(N(), 8); // the scripts ran in every frame
}

TEST_F(Frames, FrozenAndStoppedFramesAndTheFirstFrameShowingTheWindow)
{
    Start(CountingGame(), /*show=*/false);
    g_frameFreeze = 1;
    const uint32_t clock = Plat_TickMs();
    EXPECT_EQ(App_FrameStep(), 0);
    EXPECT_EQ(g_frameCounter, 1u); // counted, but nothing else
    EXPECT_EQ(g_vmPassCounter, 0u);
    EXPECT_EQ(Plat_TickMs(), clock);
    g_frameFreeze = 0;

    EXPECT_EQ(App_FrameStep(), 0);
    EXPECT_EQ(g_vmPassCounter, 1u);
    EXPECT_EQ(g_firstFrameShown, 1);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u); // the project keeps it hidden

    g_stopFlag = 1;
    EXPECT_EQ(App_FrameStep(), 1);
    EXPECT_EQ(g_vmPassCounter, 1u);
    g_stopFlag = 0;

    runner_.reset();
    App_ResetFrameState();
    Wnd_DestroyAll();
    Start(CountingGame(), /*show=*/true);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u); // created hidden
    EXPECT_EQ(App_FrameStep(), 0);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_SHOWN, 0u);
}

TEST_F(Frames, APendingPopupReportsItsChoiceAsAMenuCommand)
{
    Start(CountingGame());
    g_menuCommand = 77;
    g_popupMenuSlot = MENU_SLOT_TRAY;
    EXPECT_EQ(App_FrameStep(), 0);
    EXPECT_EQ(g_popupMenuSlot, 0);
    Wnd_PumpMessages();
    EXPECT_EQ(g_menuCommand, 0u); // no menu exists to choose from yet: nothing chosen
}

TEST_F(Frames, TheEndCommandClosesTheWindowThroughTheLoop)
{
    Start(CountingGame({}, 3));
    int turns = 0;
    while (!Wnd_PumpMessages() && turns < 100) {
        App_MainLoopTurn();
        ++turns;
    }
    EXPECT_EQ(N(), 3);
    EXPECT_TRUE(App_CloseRequested());
    EXPECT_EQ(Plat_WindowExists(0), 0);
    EXPECT_EQ(g_windows[0]->handle, WND_NO_HANDLE);

    // A run stopped outside any frame is closed too (it would wait behind a hidden window).
    App_ResetRunState();
    runner_.reset();
    Start(CountingGame());
    g_stopFlag = 1;
    App_MainLoopTurn();
    EXPECT_TRUE(App_CloseRequested());
    EXPECT_EQ(Wnd_PumpMessages(), 1);
}

TEST_F(Frames, TheEngineThreadRunsTheFramesWhileTheMainThreadPumps)
{
    Start(CountingGame({}, 120));
    g_threadedMode = 1;
    App_StartEngineThread();
    ASSERT_EQ(g_threadedMode, 1);
    EXPECT_EQ(N(), 0); // nothing runs before the start-up has finished
    App_OpenEngineThread();
    int turns = 0;
    while (!Wnd_PumpMessages() && turns < 200000) {
        App_MainLoopTurn(); // the snapshot and a millisecond's sleep
        ++turns;
    }
    App_JoinEngineThread();
    EXPECT_EQ(N(), 120);
    EXPECT_EQ(g_frameCounter, 120u);
    EXPECT_EQ(App_EngineThreadState(), 0xFF);
    EXPECT_EQ(Plat_WindowExists(0), 0); // closed through the main thread's pump
}

TEST_F(Frames, InputAndDroppedFilesReachTheScriptsThroughTheLoop)
{
    gamedata::CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    gamedata::ScriptWriter w(0);
    w.Label("SYSTEM_START");
    // Press counts of key number 65 ("A") and 1 (the left button), the dropped files.
    w.Loop("-1").If("$15 > 0 && $339 > 0 && $275 > 0").Break().EndIf().WaitFrames("1").EndLoop();
    w.Command(CMD_MESSAGE_BOX,
              {{1,
                "\"drop \" + str($15) + \" \" + $14[0] + \" key \" + str($339) + \" click \" + str($275) "
                "+ \" at \" "
                "+ str($126) + \",\" + str($131)",
                gamedata::EVAL_STRING}});
    w.Loop("-1").WaitFrames("1").EndLoop();
    w.AddTo(game);
    Start(game);
    Activate(0);
    qvtest::TempDir dir;
    const auto file = dir.write("a.png", "x");
    Plat_InjectKey(0, "A", true);
    Plat_InjectKey(0, "A", false); // a tap between two frames still counts
    Plat_InjectMouseMove(0, 12, 34);
    Plat_InjectMouseButton(0, 1, true, 12, 34);
    Plat_InjectMouseButton(0, 1, false, 12, 34);
    Plat_InjectDrop(0, {file.string()});
    for (int turn = 0; turn < 20 && runner_->capture().boxes().empty(); ++turn) {
        Wnd_PumpMessages();
        App_MainLoopTurn();
    }
    ASSERT_EQ(runner_->capture().boxes().size(), 1u);
    std::string shown = file.string();
    for (char& c : shown)
        if (c == '/') c = '\\';
    EXPECT_EQ(runner_->capture().boxes()[0].text, "drop 1 " + shown + " key 1 click 1 at 12,34");
}

namespace {

constexpr uint16_t V_FRAME = 1001, V_PASS = 1002, V_KEY = 1003;

// Waits `ms`, then keeps the frame and pass counters and the counter of key 65 ("A", let go
// before the wait: the frames since) as they read in the frame the wait ends.
gamedata::CompiledGame WaitingGame(const std::string& ms, const std::string& fps)
{
    gamedata::CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    for (uint16_t v : {V_N, V_FRAME, V_PASS, V_KEY}) game.variables.push_back({v, gamedata::TYPE_INT});
    gamedata::ScriptWriter w(0, {{"n", {V_N, gamedata::TYPE_INT}},
                                 {"f", {V_FRAME, gamedata::TYPE_INT}},
                                 {"p", {V_PASS, gamedata::TYPE_INT}},
                                 {"k", {V_KEY, gamedata::TYPE_INT}}});
    w.Label("SYSTEM_START");
    w.Command(CMD_FRAME_RATE, {{0, fps}});
    w.WaitFrames("3"); // the key's press and release are sampled first
    w.WaitMs(ms);
    w.Set("f", "=", "$102").Set("p", "=", "$103").Set("k", "=", "$205").Set("n", "=", "1");
    w.Loop("-1").WaitFrames("1").EndLoop();
    w.AddTo(game);
    return game;
}

} // namespace

// While every script thread waits for time and nothing else moves, the loop sleeps to the
// frame the wait ends in instead of running the frames between; the scripts then read the
// frame and pass counters and the input counters exactly as after every frame run.
TEST_F(Frames, AnIdleWaitSleepsToItsFrameAndTheCountsReadAsIfEveryFrameHadRun)
{
    struct Case {
        const char* ms;
        const char* fps;
    };
    const Case cases[] = {{"1000", "60"}, {"2500", "60"}, {"777", "30"}, {"40000", "60"}, {"70001", "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ms) + " ms at " + c.fps + " a second");
        struct Seen {
            int64_t frame, pass, key;
            uint32_t at;
        };
        // Every frame run, as the frame step alone runs them; then through the main loop.
        Seen seen[2] = {};
        uint64_t framesRun[2] = {};
        for (int idle = 0; idle < 2; ++idle) {
            // Each run from a fresh shell, as the fixture gives every test.
            TearDown();
            SetUp();
            Start(WaitingGame(c.ms, c.fps));
            Activate(0);
            Plat_InjectKey(0, "A", true);
            Plat_InjectKey(0, "A", false);
            for (int turn = 0; turn < 1000000 && qvtest::GameRunner::Int(V_N) == 0; ++turn) {
                Wnd_PumpMessages();
                if (idle) {
                    App_MainLoopTurn();
                } else {
                    Input_Snapshot();
                    ASSERT_EQ(App_FrameStep(), 0);
                }
            }
            ASSERT_EQ(N(), 1);
            seen[idle] = {qvtest::GameRunner::Int(V_FRAME), qvtest::GameRunner::Int(V_PASS),
                          qvtest::GameRunner::Int(V_KEY), Plat_TickMs()};
            framesRun[idle] = g_frameCounter - g_idleFramesSkipped;
        }
        EXPECT_EQ(seen[1].frame, seen[0].frame);
        EXPECT_EQ(seen[1].pass, seen[0].pass);
        EXPECT_EQ(seen[1].key, seen[0].key);
        EXPECT_LT(seen[1].key, -10) << "frames since the key was let go";
        EXPECT_EQ(seen[1].at, seen[0].at) << "the wait ends at the same time";
        EXPECT_GT(g_idleSleeps, 0u);
        EXPECT_LE(framesRun[1], 10u) << "of " << framesRun[0] << " frames, the idle ones did not run";
    }
}

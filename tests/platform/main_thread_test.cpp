// The thread rule: calls from other threads run on the main thread while their caller waits.
#include "platform_fixture.h"

#include "platform/inject.h"

#include <atomic>
#include <thread>

using MainThread = PlatformTest;

TEST_F(MainThread, CallOnTheMainThreadRunsAtOnce)
{
    EXPECT_TRUE(Plat_IsMainThread());
    int ran = 0;
    EXPECT_EQ(Plat_RunOnMain([&] { ran = 1; }), 0);
    EXPECT_EQ(ran, 1);
}

TEST_F(MainThread, CallerWaitsUntilTheMainThreadPumps)
{
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread engine([&] {
        EXPECT_FALSE(Plat_IsMainThread());
        EXPECT_EQ(Plat_RunOnMain([&] { ranOnMain = Plat_IsMainThread(); }), 0);
        returned = true;
    });
    // Not pumping: the engine thread must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    while (!returned.load()) Drain();
    engine.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainThread, ManyThreadsEachGetTheirCallRun)
{
    constexpr int THREADS = 4, CALLS = 100;
    int counter = 0; // touched only on the main thread
    bool allOnMain = true;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < CALLS; ++i)
                Plat_RunOnMain([&] {
                    ++counter;
                    allOnMain = allOnMain && Plat_IsMainThread();
                });
            ++finished;
        });
    while (finished.load() < THREADS) Plat_SleepMs(1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, THREADS * CALLS);
    EXPECT_TRUE(allOnMain);
}

TEST_F(MainThread, WindowCallsFromTheEngineThreadAreHandedOver)
{
    std::atomic<bool> done{false};
    int created = -1;
    std::string title;
    std::thread engine([&] {
        PlatWindowSpec spec;
        spec.clientWidth = 64;
        spec.clientHeight = 48;
        spec.title = "エンジン";
        created = Plat_WindowCreate(1, spec);
        title = Plat_WindowTitleUtf8(1);
        done = true;
    });
    while (!done.load()) Plat_SleepMs(1);
    engine.join();
    EXPECT_EQ(created, 0);
    EXPECT_EQ(title, reinterpret_cast<const char*>(u8"エンジン"));
}

// A main-thread wait for a signal wakes for every signal sent after its count was taken,
// even one sent before it began to wait, and runs the calls handed over meanwhile: a thread
// that needs the main thread before it signals is never left waiting.
TEST_F(MainThread, AWaitForASignalWakesForItAndRunsHandedOverCalls)
{
    for (int round = 0; round < 200; ++round) {
        const bool needsMain = round % 2 == 0;
        std::atomic<int> stage{0};
        bool ranOnMain = false;
        const uint64_t seen = Plat_MainSignals();
        std::thread other([&] {
            if (needsMain) {
                EXPECT_EQ(Plat_RunOnMain([&] { ranOnMain = Plat_IsMainThread(); }), 0);
            }
            stage = 1;
            Plat_SignalMain();
        });
        if (!needsMain && round % 3 == 0) other.join(); // the signal came before the wait
        // Long enough that a lost signal fails the test instead of passing it late.
        Plat_AwaitMainSignal(60'000, seen);
        EXPECT_EQ(stage.load(), 1) << round;
        if (other.joinable()) other.join();
        EXPECT_EQ(ranOnMain, needsMain) << round;
    }
}

TEST(MainThreadStopped, CallsRunDirectlyWithoutVideo)
{
    EXPECT_FALSE(Plat_IsMainThread());
    int ran = 0;
    std::thread([&] { EXPECT_EQ(Plat_RunOnMain([&] { ran = 1; }), 0); }).join();
    EXPECT_EQ(ran, 1);
}

// The main thread's idle sleep ends for each way in from another thread; a rescue after ten
// seconds keeps a broken wake from hanging the test.
TEST_F(MainThread, TheIdleWaitWakesForACallARecordAndInput)
{
    struct Case {
        const char* name;
        void (*wake)(std::atomic<bool>* seen);
    };
    const Case cases[] = {
        {"a handed-over call", [](std::atomic<bool>* seen) { Plat_RunOnMain([seen] { *seen = true; }); }},
        {"a posted record",
         [](std::atomic<bool>*) {
             PlatEvent ev;
             ev.kind = PLAT_EV_COMMAND;
             ev.slot = 0;
             ev.code = 7;
             Plat_PostEvent(ev);
         }},
        {"input", [](std::atomic<bool>*) { Plat_InjectWheel(0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> seen{false}, woke{false}, rescued{false}, finished{false};
        std::thread other([&] {
            c.wake(&seen);
            finished = true;
            for (const uint32_t start = Plat_TickMs(); !woke.load();) {
                if (Plat_TickMs() - start > 10000) {
                    rescued = true;
                    Plat_InjectWheel(0, 1);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_TRUE(Plat_WaitForEvents(PLAT_WAIT_FOREVER));
        woke = true;
        // A handed-over call still waits to be served.
        while (!finished.load()) Plat_SleepMs(1);
        other.join();
        EXPECT_FALSE(rescued.load());
        Drain();
    }
    EXPECT_TRUE(Plat_WaitForEvents(20)) << "a timed wait with nothing to wake it ends by itself";
}

// The fake clock: what pacing tests drive, and that it gives the real clock back.
#include "platform/platform.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Clock, FakeClockAnswersItsValueAndSleepAdvancesIt)
{
    Plat_FakeClockStart(1000);
    EXPECT_EQ(Plat_TickMs(), 1000u);
    Plat_SleepMs(16);
    Plat_SleepMs(17);
    EXPECT_EQ(Plat_TickMs(), 1033u);
    Plat_FakeClockAdvance(967);
    EXPECT_EQ(Plat_TickMs(), 2000u);
    // A sleep on another thread advances the same clock (the engine thread paces with it).
    std::thread([] { Plat_SleepMs(5); }).join();
    EXPECT_EQ(Plat_TickMs(), 2005u);
    Plat_FakeClockStop();
}

TEST(Clock, FakeClockWrapsLikeTheTickCount)
{
    Plat_FakeClockStart(0xFFFFFFF0u);
    uint32_t deadline = Plat_TickMs() + 0x20; // past the wrap
    EXPECT_FALSE(Plat_TickReached(Plat_TickMs(), deadline));
    Plat_SleepMs(0x1F);
    EXPECT_FALSE(Plat_TickReached(Plat_TickMs(), deadline));
    Plat_SleepMs(1);
    EXPECT_TRUE(Plat_TickReached(Plat_TickMs(), deadline));
    EXPECT_EQ(Plat_TickMs(), 0x10u);
    Plat_FakeClockStop();
}

TEST(Clock, RealClockAndSleepAfterTheFakeOne)
{
    Plat_FakeClockStart(5);
    Plat_FakeClockStop();
    uint32_t t0 = Plat_TickMs();
    Plat_SleepMs(20);
    uint32_t t1 = Plat_TickMs();
    EXPECT_GE(t1 - t0, 19u);
    EXPECT_LT(t1 - t0, 1000u);
}

TEST(Clock, MainThreadSleepRunsHandedOverCalls)
{
    ASSERT_EQ(Plat_VideoStart(), 0);
    uint32_t t0 = Plat_TickMs();
    int ran = 0;
    std::thread worker([&] { EXPECT_EQ(Plat_RunOnMain([&] { ran = 1; }), 0); });
    // The sleep ends on time, and the call ran during it rather than after a pump.
    while (!ran && Plat_TickMs() - t0 < 2000) Plat_SleepMs(50);
    worker.join();
    EXPECT_EQ(ran, 1);
    Plat_VideoStop();
}

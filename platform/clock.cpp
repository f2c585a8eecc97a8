// The engine's millisecond clock, from CLOCK_MONOTONIC, and the fake clock tests swap in.
#include "platform/platform.h"

#include "platform/video.h"

#include <cerrno>
#include <time.h>

std::atomic<bool> g_platFakeClockOn{false};
static std::atomic<uint32_t> s_fakeNow{0};

static uint32_t RealTickMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t Plat_TickMs()
{
    if (g_platFakeClockOn.load(std::memory_order_relaxed)) [[unlikely]]
        return s_fakeNow.load(std::memory_order_relaxed);
    return RealTickMs();
}

void Plat_FakeClockStart(uint32_t startMs)
{
    s_fakeNow.store(startMs);
    g_platFakeClockOn.store(true);
}

void Plat_FakeClockAdvance(uint32_t ms)
{
    s_fakeNow.fetch_add(ms);
}

void Plat_FakeClockStop()
{
    g_platFakeClockOn.store(false);
}

void Plat_SleepMs(uint32_t ms)
{
    if (g_platFakeClockOn.load(std::memory_order_relaxed)) {
        if (Plat_IsMainThread()) Plat_ServiceMainCalls();
        s_fakeNow.fetch_add(ms);
        return;
    }
    if (Plat_IsMainThread()) {
        Plat_WaitMainCalls(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

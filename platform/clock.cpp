// The engine's millisecond clock, from CLOCK_MONOTONIC, and the fake clock tests swap in.
#include "platform/platform.h"

#include "platform/video.h"

#include <atomic>
#include <cerrno>
#include <time.h>

// The real clock pays one relaxed load and a predictable branch for the fake one.
static std::atomic<bool> s_fakeOn{false};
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
    if (s_fakeOn.load(std::memory_order_relaxed)) [[unlikely]]
        return s_fakeNow.load(std::memory_order_relaxed);
    return RealTickMs();
}

void Plat_FakeClockStart(uint32_t startMs)
{
    s_fakeNow.store(startMs);
    s_fakeOn.store(true);
}

void Plat_FakeClockAdvance(uint32_t ms)
{
    s_fakeNow.fetch_add(ms);
}

void Plat_FakeClockStop()
{
    s_fakeOn.store(false);
}

bool Plat_FakeClockRunning()
{
    return s_fakeOn.load(std::memory_order_relaxed);
}

void Plat_SleepMs(uint32_t ms)
{
    if (s_fakeOn.load(std::memory_order_relaxed)) {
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

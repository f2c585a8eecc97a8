// The platform layer: everything the engine asks of the operating system, the desktop and
// the libraries that stand in for Windows. Engine code includes this folder's headers and
// nothing of SDL or the OS.
#pragma once
#include <cstdint>

// The millisecond clock that scripts and pacing read; 32 bits that wrap like the Windows
// tick count, so compare with Plat_TickReached.
uint32_t Plat_TickMs();

// True once `now` has reached `deadline`, across the 32-bit wrap.
inline bool Plat_TickReached(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Sleeps `ms` milliseconds. On the main thread the wait also runs the calls other threads
// hand over with Plat_RunOnMain, so an engine thread waiting for the main thread is never
// held up by the main thread's sleep. Under the fake clock it advances the clock at once.
void Plat_SleepMs(uint32_t ms);

// Fake clock for tests: while it runs, Plat_TickMs answers its value and Plat_SleepMs adds
// to it instead of waiting, so pacing can be driven through simulated seconds instantly.
void Plat_FakeClockStart(uint32_t startMs);
void Plat_FakeClockAdvance(uint32_t ms);
void Plat_FakeClockStop();
bool Plat_FakeClockRunning();

// Called last by a thread of the engine's own that has called into the platform layer (the
// sound thread opens the audio device): the libraries' per-thread state goes with the thread
// instead of outliving it.
void Plat_ThreadEnd();

// Start-up measurement (bench/startup_bench.sh): with QUORVA_EXIT_AT_FIRST_INSTRUCTION=1 in
// the environment the process ends here, status 0 and nothing cleaned up, so the time and
// peak memory a timer outside sees are the start-up's alone. Called just before the first
// script instruction; without the variable it does nothing.
void Plat_MarkFirstInstruction();

// The four script timers' operations (the timers themselves: include/script_timers.h).
// Timers are numbered 1..4 as scripts number them; any other number is ignored. Arithmetic
// is on the 32-bit engine clock, so a timer keeps counting right across the clock's wrap.
#pragma once
#include <cstdint>

// Milliseconds since the timer's base: up to now while it runs, up to the moment it was
// stopped while it stands. 0 for other numbers.
int64_t ScriptTimer_Read(int timer);
// Moves the base of every running timer forward by `pausedMs`, so the time the scripts were
// paused does not count. A stopped timer stays as it stands.
void ScriptTimer_SkipPause(uint32_t pausedMs);
// Stops a running timer (running 0) or restarts a stopped one (running 1), keeping the time
// it stood out of its count. Any other combination changes nothing.
void ScriptTimer_SetRunning(int timer, uint8_t running);

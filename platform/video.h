// Start-up of the desktop side (SDL video, events and joysticks) and the main-thread rule:
// every window call, presentation, event pump and dialog belongs to the thread that started
// the video; other threads hand such calls over with Plat_RunOnMain and wait for them.
#pragma once
#include <cstdint>
#include <functional>

// Brings up SDL video, events and joysticks; the calling thread becomes the main thread.
// With no display (no DISPLAY or WAYLAND_DISPLAY) and no SDL_VIDEODRIVER chosen, the dummy
// driver is used. 0, or -1 when SDL cannot start (the reason goes to standard error).
int Plat_VideoStart();
// Destroys every window, closes the joysticks and shuts SDL down. Main thread only. Calls
// still waiting in Plat_RunOnMain are given up (they return -1).
void Plat_VideoStop();
// 1 between a successful Plat_VideoStart and Plat_VideoStop.
int Plat_VideoRunning();

// 1 when frames go nowhere visible: the dummy or offscreen driver. Dialogs then write to
// standard error instead of opening.
int Plat_IsHeadless();
// The SDL video driver in use ("x11", "wayland", "dummy", ...), or "" when not started.
const char* Plat_VideoDriverName();

// True on the thread that started the video.
bool Plat_IsMainThread();

// Runs `fn` on the main thread and returns when it has run: at once when called on the
// main thread (or before the video started), otherwise at the main thread's next pump or
// sleep. 0, or -1 when the video stopped before the call could run (it did not run).
// The main thread must not wait for the calling thread without pumping or sleeping through
// Plat_SleepMs, or both wait for ever.
int Plat_RunOnMain(const std::function<void()>& fn);

// Main thread: runs every call handed over so far; how many ran. Plat_NextEvent and
// Plat_SleepMs do this themselves; a main-thread wait of another kind calls it in its loop.
int Plat_ServiceMainCalls();
// Main thread: waits up to `ms` milliseconds, running handed-over calls as they come.
void Plat_WaitMainCalls(unsigned ms);

// A main-thread wait for another thread's news, without polling: the main thread takes the
// signal count, checks what it waits for, and when that has not come waits with
// Plat_AwaitMainSignal until a signal after that count, `ms` milliseconds at most, running
// handed-over calls meanwhile (the other thread may need one). Another thread signals after
// it changed what the main thread checks. Under the fake clock the wait advances the clock by
// a millisecond and returns, as Plat_SleepMs(1) does.
uint64_t Plat_MainSignals();
void Plat_SignalMain();
void Plat_AwaitMainSignal(unsigned ms, uint64_t seen);

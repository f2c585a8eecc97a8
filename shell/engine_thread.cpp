// The engine thread of threaded mode: frame steps back to back until one reports the end.
// Everything the desktop needs from a frame (window calls, presenting, message boxes) is
// handed to the main thread by the platform and waited for, so the main thread never waits
// for this thread without serving those hand-overs (App_JoinEngineThread sleeps through
// Plat_SleepMs, which serves them).
//
// The thread is started at its place in the start-up but runs no frame before the start-up
// has finished: the timer bases and the drawing device are set up after it, and a first
// frame must see them.
#include "foundation/err.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "include/window_record.h"
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/frame.h"

#include <condition_variable>
#include <system_error>
#include <thread>

namespace {

constexpr uint8_t STATE_NOT_STARTED = 0xFF;
constexpr uint8_t STATE_RUNNING = 0;
constexpr uint8_t STATE_FINISHED = 9;

std::thread s_thread;
uint8_t s_state = STATE_NOT_STARTED; // under g_lock

std::mutex s_gateLock;
std::condition_variable s_gateOpened;
bool s_gateOpen = false;

void SetState(uint8_t state)
{
    std::lock_guard<std::mutex> g(g_lock);
    s_state = state;
}

void WaitForGate()
{
    std::unique_lock<std::mutex> g(s_gateLock);
    s_gateOpened.wait(g, [] { return s_gateOpen; });
}

} // namespace

uint8_t App_EngineThreadState()
{
    std::lock_guard<std::mutex> g(g_lock);
    return s_state;
}

void App_StartEngineThread()
{
    if (!g_threadedMode || s_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> g(s_gateLock);
        s_gateOpen = false;
    }
    try {
        s_thread = std::thread(App_EngineThread);
    } catch (const std::system_error&) {
        // The frames then run on the main thread: slower to react to the desktop, but the
        // game runs.
        Log_Debug("engine thread not started");
        g_threadedMode = 0;
    }
}

void App_OpenEngineThread()
{
    std::lock_guard<std::mutex> g(s_gateLock);
    s_gateOpen = true;
    s_gateOpened.notify_all();
}

void App_EngineThread()
{
    SetState(STATE_RUNNING);
    WaitForGate();
    App_RunFrames();
    SetState(STATE_FINISHED);
}

void App_RunFrames()
{
    while (App_FrameStep() == 0) {
        // A frozen frame returns at once (the close confirmation is open on the main thread):
        // without the sleep this thread would spin a core until the box is answered.
        if (g_frameFreeze) Plat_SleepMs(1);
    }
    App_RequestClose();
}

void App_JoinEngineThread()
{
    if (!s_thread.joinable()) return;
    // A start-up that quit after starting the thread never opened the gate: the thread then
    // sees the stop flag at its first frame.
    App_OpenEngineThread();
    while (App_EngineThreadState() != STATE_FINISHED) Plat_SleepMs(1);
    s_thread.join();
    SetState(STATE_NOT_STARTED);
}

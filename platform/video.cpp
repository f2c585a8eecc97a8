// SDL start-up and shut-down, the headless choice, and the hand-over of calls to the main
// thread. Handed-over calls wait in a queue that the main thread empties whenever it pumps
// events or sleeps; the caller blocks until its call has run.
#include "platform/video.h"

#include "platform/platform.h"
#include "platform/sdl_internal.h"

#include <algorithm>
#include <atomic>
// Not <chrono>: its unit names do not compile to code page 932; <condition_variable> brings
// the clock types.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

namespace {

struct MainCall {
    const std::function<void()>* fn;
    int result = 1; // 1 waiting, 0 ran, -1 given up
};

std::mutex s_callLock;
std::condition_variable s_callArrived;
std::condition_variable s_callDone;
std::deque<MainCall*> s_calls;
uint64_t s_signals = 0; // under s_callLock

std::atomic<bool> s_running{false};
std::thread::id s_mainThread;
char s_driver[32];

bool EnvSet(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

} // namespace

void PlatVideoPrepare()
{
    // Closing a window is the engine's decision (close modes), never SDL's.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The Windows joystick reads do not care which program has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The message pump updates the joysticks itself (Plat_NextEvent): left to SDL, every wait
    // for an event wakes each 3 s to look for new devices, and with a device plugged in polls
    // every millisecond, so an idle game waiting in a box would never sleep.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // A click that activates a window is also a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A windowed game must not switch the desktop compositor off (SDL's default on X11).
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Window surfaces (boxes, menus, and the software presenter's) go to the X server as
    // shared-memory images; SDL would otherwise put them through an OpenGL renderer, which
    // on a machine without a GPU loads a whole software rasteriser just to copy pixels.
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    PlatX11GuardErrors();
}

int Plat_VideoStart()
{
    if (s_running.load()) return 0;
    // Without a display SDL would try every driver in turn and complain on the way.
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    PlatVideoPrepare();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return -1;
    }
    PlatX11GuardErrors();
    // Joysticks are optional: a machine without them (or without access) still runs.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) SDL_ClearError();
    // Keys arrive as key events; text input (and an input method) only when a text box asks.
    SDL_StopTextInput();
    std::snprintf(s_driver, sizeof s_driver, "%s", SDL_GetCurrentVideoDriver());
    PlatEventsReset();
    {
        std::lock_guard<std::mutex> g(s_callLock);
        s_mainThread = std::this_thread::get_id();
    }
    s_running.store(true);
    PlatDesktopOpen();
    return 0;
}

void Plat_VideoStop()
{
    if (!s_running.load() || !Plat_IsMainThread()) return;
    Plat_ServiceMainCalls();
    {
        std::lock_guard<std::mutex> g(s_callLock);
        s_running.store(false);
        for (MainCall* c : s_calls) c->result = -1;
        s_calls.clear();
    }
    s_callDone.notify_all();
    PlatDesktopClose();
    PlatWindowsDestroyAll();
    PlatJoystickCloseAll();
    PlatEventsReset();
    SDL_Quit();
    PlatX11SdlVideoEnded();
    s_driver[0] = '\0';
}

int Plat_VideoRunning()
{
    return s_running.load() ? 1 : 0;
}

int Plat_IsHeadless()
{
    return std::strcmp(s_driver, "dummy") == 0 || std::strcmp(s_driver, "offscreen") == 0 ? 1 : 0;
}

const char* Plat_VideoDriverName()
{
    return s_driver;
}

bool Plat_IsMainThread()
{
    return s_running.load(std::memory_order_acquire) && std::this_thread::get_id() == s_mainThread;
}

int Plat_RunOnMain(const std::function<void()>& fn)
{
    if (!s_running.load() || Plat_IsMainThread()) {
        fn();
        return 0;
    }
    MainCall call{&fn};
    std::unique_lock<std::mutex> g(s_callLock);
    if (!s_running.load()) return -1;
    s_calls.push_back(&call);
    s_callArrived.notify_one();
    PlatWakeMain();
    s_callDone.wait(g, [&] { return call.result != 1; });
    return call.result;
}

int Plat_ServiceMainCalls()
{
    if (!Plat_IsMainThread()) return 0;
    for (int ran = 0;; ++ran) {
        MainCall* call;
        {
            std::lock_guard<std::mutex> g(s_callLock);
            if (s_calls.empty()) return ran;
            call = s_calls.front();
            s_calls.pop_front();
        }
        (*call->fn)();
        {
            std::lock_guard<std::mutex> g(s_callLock);
            call->result = 0;
        }
        s_callDone.notify_all();
    }
}

namespace {

// Runs handed-over calls as they come for `ms` milliseconds at most, or until `done` (read
// under s_callLock) holds.
template <class Done> void ServeCallsUntil(unsigned ms, Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Plat_ServiceMainCalls();
        std::unique_lock<std::mutex> g(s_callLock);
        if (!s_callArrived.wait_until(g, deadline, [&] { return !s_calls.empty() || done(); }) || done()) return;
    }
}

} // namespace

void Plat_WaitMainCalls(unsigned ms)
{
    if (!Plat_IsMainThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    ServeCallsUntil(ms, [] { return false; });
}

uint64_t Plat_MainSignals()
{
    std::lock_guard<std::mutex> g(s_callLock);
    return s_signals;
}

void Plat_SignalMain()
{
    std::lock_guard<std::mutex> g(s_callLock);
    ++s_signals;
    s_callArrived.notify_all();
}

void Plat_AwaitMainSignal(unsigned ms, uint64_t seen)
{
    if (Plat_FakeClockRunning()) {
        Plat_SleepMs(std::min(ms, 1u));
        return;
    }
    ServeCallsUntil(ms, [seen] { return s_signals != seen; });
}

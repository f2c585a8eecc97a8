// The main thread's sleep while the engine has nothing to do until the desktop speaks
// (Plat_WaitForEvents): one poll on the X connections and an event counter that every other
// way in (posted records, handed-over calls, injected input) bumps. SDL's own wait cannot
// serve: it does not see the desktop connection or the handed-over calls.
//
// Limits: X11 and the headless drivers only; a running flash or a tray icon (whose tooltip
// keeps time) make the wait decline.
#include "platform/events.h"

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int> s_wakeFd{-1};       // made by the main thread at its first wait
std::atomic<bool> s_waiting{false};  // the main thread is inside a wait

void Drain(int fd)
{
    uint64_t count;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

// Every X connection the main thread's pump reads: SDL's (one for all its windows) and the
// desktop's.
int XConnections(pollfd* fds)
{
    int n = 0;
    for (const PlatWindowState& st : g_platWindows) {
        if (!st.window) continue;
        const int fd = PlatX11Connection(st.window);
        if (fd >= 0) {
            fds[n++] = pollfd{fd, POLLIN, 0};
            break;
        }
    }
    if (const int fd = PlatDesktopConnection(); fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    return n;
}

} // namespace

void PlatWakeMain()
{
    // Sequentially consistent with the waiter's flag and its look at what waits: either it
    // sees what was just queued or this write wakes it.
    if (!s_waiting.load()) return;
    const int fd = s_wakeFd.load();
    const uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
        // The counter is full, so the waiter wakes anyway.
    }
}

bool Plat_WaitForEvents(uint32_t timeoutMs)
{
    if (!Plat_IsMainThread()) return false;
    const bool x11 = std::strcmp(Plat_VideoDriverName(), "x11") == 0;
    if (!x11 && !Plat_IsHeadless()) return false;
    if (Plat_TrayShown()) return false;
    for (const PlatWindowState& st : g_platWindows)
        if (st.window && st.flashToggles > 0) return false;
    int wake = s_wakeFd.load();
    if (wake < 0) {
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake < 0) return false;
        s_wakeFd.store(wake);
    }
    s_waiting.store(true);
    const bool served = Plat_ServiceMainCalls() > 0;
    PlatDesktopPump();
    SDL_PumpEvents();
    const bool ready = served || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || PlatEventsQueued();
    if (!ready) {
        pollfd fds[3] = {pollfd{wake, POLLIN, 0}};
        const int count = 1 + (x11 ? XConnections(fds + 1) : 0);
        const int timeout = timeoutMs == PLAT_WAIT_FOREVER ? -1 : static_cast<int>(timeoutMs);
        if (Plat_FakeClockRunning()) {
            // The fake clock's sleeps take no time: a deadline is reached at once, and only
            // a wait without one sleeps (until a test's input comes).
            if (timeout < 0) poll(fds, count, -1);
            else Plat_SleepMs(timeoutMs);
        } else if (poll(fds, count, timeout) < 0 && errno != EINTR) {
            s_waiting.store(false);
            return false;
        }
    }
    s_waiting.store(false);
    Drain(wake);
    return true;
}

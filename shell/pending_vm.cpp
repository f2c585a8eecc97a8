// Stand-in for the script machine's pause: the pause byte follows the main window's active
// state as the interpreter's will, and the time spent paused is kept out of the running
// script timers. Replaced by the script threads.
#include "platform/platform.h"
#include "shell/pending.h"
#include "shell/window.h"
#include "vm/script_timers.h"

std::atomic<uint8_t> g_vmPaused{0};

namespace {

uint32_t s_pauseStart = 0;

} // namespace

void Vm_UpdatePause()
{
    if (g_runInBackground) {
        g_vmPaused = 0;
        return;
    }
    bool active = g_windows[0] && g_windows[0]->active;
    if (!active && !g_vmPaused) {
        g_vmPaused = 1;
        s_pauseStart = Plat_TickMs();
    } else if (active && g_vmPaused) {
        ScriptTimer_SkipPause(Plat_TickMs() - s_pauseStart);
        g_vmPaused = 0;
        s_pauseStart = 0;
    }
}

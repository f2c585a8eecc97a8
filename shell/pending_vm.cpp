// Stand-in for the script machine's pause: the pause byte follows the main window's active
// state as the interpreter's will (the script timers do not exist yet, so none is moved).
// Replaced by the script threads.
#include "shell/pending.h"
#include "shell/window.h"

std::atomic<uint8_t> g_vmPaused{0};

void Vm_UpdatePause()
{
    if (g_runInBackground) {
        g_vmPaused = 0;
        return;
    }
    bool active = g_windows[0] && g_windows[0]->active;
    g_vmPaused = active ? 0 : 1;
}

// Stand-in for the sound start-up. No sound thread is started until the sound subsystem
// exists: its state stays "not started" (so the shutdown does not wait for it) and the sound
// mode reads as off, which is what scripts see when no sound device could be opened.
// Replaced by the sound thread.
#include "include/project_settings.h"
#include "shell/pending_app.h"

uint8_t g_soundThreadState = 0xFF;

int Snd_Start()
{
    g_soundMode = 0;
    return 0;
}

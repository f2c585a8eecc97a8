// Stand-in for sound. No sound thread is started until the sound subsystem exists: its state
// stays "not started" (so the shutdown does not wait for it) and the sound mode reads as off,
// which is what scripts see when no sound device could be opened. The sound commands stop
// the program as an unassigned command code does. The sound thread replaces this file.
#include "sound/sound.h"

#include "include/project_settings.h"
#include "vm/command_table.h"

uint8_t g_soundThreadState = 0xFF;

int Snd_Start()
{
    g_soundMode = 0;
    return 0;
}

int Cmd_Sound()
{
    return Cmd_Unknown();
}
int Cmd_SoundRelease()
{
    return Cmd_Unknown();
}
int Cmd_SoundQuery()
{
    return Cmd_Unknown();
}

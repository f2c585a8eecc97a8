// Stand-in for the motion players. Even with the motion wrapper loaded no player exists until
// the motion commands do, so no slot holds one, nothing advances and nothing is released.
// Replaced by the motion players.
#include "shell/pending_app.h"

float g_motionElapsed[EMOTE_PLAYER_SLOTS] = {};
EmoteHandle g_emoteDriver = 0;

EmoteHandle Emote_SlotPlayer(int)
{
    return 0;
}

void Emote_Progress(int, float) {}

void Emote_ReleaseSlots() {}

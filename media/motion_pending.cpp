// Stand-in for the motion players. Even with the motion wrapper loaded no player exists until
// the motion commands do, so no slot holds one, nothing advances and nothing is released; the
// motion commands stop the program as an unassigned command code does. The motion players
// replace this file.
#include "media/motion.h"

#include "include/layer_gpu.h"
#include "vm/command_table.h"

LayerRecord* g_emotePlayers[EMOTE_SLOTS] = {};
float g_motionElapsed[EMOTE_SLOTS] = {};
EmoteHandle g_emoteDriver = 0;

void Emote_Progress(LayerRecord*, float) {}

void Emote_ReleaseSlots() {}

void Emote_InitTransforms()
{
    // No motion driver is ever created here, so there is nothing to transform.
}

void Gpu_ReleaseMotion(LayerRecord*) {}

int Cmd_Motion()
{
    return Cmd_Unknown();
}
int Cmd_MotionQuery()
{
    return Cmd_Unknown();
}

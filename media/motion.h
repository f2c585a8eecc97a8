// Motion players: a motion layer shows an E-mote motion file through the wrapper library
// (media/emote_bridge.h), drawn by the GPU scene. Each loaded player is registered in one of
// EMOTE_SLOTS player slots; frame pacing hands every player the time it has to advance,
// and scripts control and query players through command slots 12 and 13.
#pragma once
#include "include/emote_wrapper.h"
#include "include/layer_record.h"
#include "include/motion_slots.h"

#include <cstdint>

// Every time handed to the wrapper is milliseconds times this (60 frames a second).
inline constexpr float EMOTE_FRAMES_PER_MS = 0.06f;

// Per slot, the milliseconds that slot's player still has to advance (pacing writes them).
extern float g_motionElapsed[EMOTE_SLOTS];
// The motion driver while the bridge runs, 0 otherwise.
extern EmoteHandle g_emoteDriver;

// Advances the layer's player by `ms` milliseconds; nothing without a layer or a player.
void Emote_Progress(LayerRecord* layer, float ms);
// Shutdown: every slot's player released with its buffers (Gpu_ReleaseMotion,
// include/layer_gpu.h) and every slot cleared.
void Emote_ReleaseSlots();

// The motion driver's view transforms back to their start (no offset, scale 1), when the
// motion wrapper is loaded: after the device comes up or is reset, and when the main
// window's size changes.
void Emote_InitTransforms();

// Slot 12: loads and controls motion players. Slot 13: stores a player's state into a
// script variable.
int Cmd_Motion();
int Cmd_MotionQuery();

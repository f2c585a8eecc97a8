// The motion player slots: which layer records hold a motion player. The motion players fill
// them; a layer copy that moves a player to another layer moves its slot with it.
#pragma once
#include "include/layer_record.h"

inline constexpr int EMOTE_SLOTS = 128;

// The layer record holding each slot's player, null for an empty slot.
extern LayerRecord* g_emotePlayers[EMOTE_SLOTS];

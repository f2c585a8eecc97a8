// Loading and freeing the motion wrapper library (include/emote_wrapper.h). A wrapper that
// does not load, or lacks any entry the engine calls, leaves motion off: the engine then
// runs as on a machine without motion support, without a message.
#pragma once
#include "include/emote_wrapper.h"

// Loads the driver from the game folder as a presence test (and frees it again), then the
// wrapper, and binds every entry. Sets g_emoteReady on success. Always 0.
int Emote_LoadBridge();

// True when the game folder holds both libraries the bridge loads (in any letter case),
// whether or not they are libraries this machine can load.
bool Emote_GameShipsBridge();

// Forgets every entry and frees the wrapper; g_emoteReady := 0.
void Emote_FreeBridge();

// Binds the table from `lookup` (the address of an exported symbol, or null): true when
// every entry was found, otherwise false with the table left empty.
bool Emote_BindEntries(void* (*lookup)(void* context, const char* symbol), void* context, EmoteEntries* out);

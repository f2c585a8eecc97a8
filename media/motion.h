// Motion players: a motion layer shows an E-mote motion file through the wrapper library
// (media/emote_bridge.h), drawn by the GPU scene into the layer's one texture. Each loaded
// player is registered in one of EMOTE_SLOTS player slots; frame pacing hands every player
// the time it has to advance, and scripts control and query players through command slots
// 12 and 13. A device re-creation saves every player's state (variables, playing timelines)
// and gives it back to the players loaded again.
//
// The engine keeps per layer (LayerRecord) the three ratios, the persistent flag and the
// names of the main and second timeline it played last, so that a re-created player shows
// what the old one showed. A layer without a player never reaches the wrapper: every call
// here does nothing (or answers 0) for it. Frame-step thread only.
#pragma once
#include "include/emote_wrapper.h"
#include "include/layer_record.h"
#include "include/motion_slots.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Every time handed to the wrapper is milliseconds times this (60 frames a second).
inline constexpr float EMOTE_FRAMES_PER_MS = 0.06f;
// The variable text a player's variables are listed in, and the timeline name buffers.
inline constexpr size_t EMOTE_VARIABLE_TEXT_BYTES = 4096;
inline constexpr size_t EMOTE_NAME_BYTES = 512;
// Entries of command 12's variable table.
inline constexpr int EMOTE_VARIABLE_TABLE = 256;

// Per slot, the milliseconds that slot's player still has to advance (pacing writes them).
extern float g_motionElapsed[EMOTE_SLOTS];
// The motion driver while the bridge runs, 0 otherwise.
extern EmoteHandle g_emoteDriver;

// The device hooks (render/device.h): the driver made on a new device with the transforms
// at their start, the players saved and released before a device goes, a motion layer
// drawn into its texture, and a reloaded motion layer given back its settings. The start-up
// installs them when the bridge loads.
void Emote_InstallDeviceHooks();

// The driver on the drawing device; 0, or 1 when the wrapper made none. Nothing when a
// driver exists.
int Emote_CreateDriver(void* device);
// The motion driver's view transforms back to their start (no offset, scale 1), when the
// motion wrapper is loaded: after the device comes up or is reset, and when the main
// window's size changes.
void Emote_InitTransforms();
// World, view and projection on the device for the point (x, y), the angle in degrees and
// the target's width and height; nothing without a device.
void Emote_SetTransforms(float x, float y, float degrees, float width, float height);

// Loads the player of a motion file image (the layer must have none) and registers it in
// the first free slot: 0, or 1 after its box (the layer is then without a player).
int Emote_LoadPlayer(LayerRecord* layer, const uint8_t* image, size_t size);
void Emote_StartPlayer(LayerRecord* layer);

// Ratios (clamped to 0..1) and the persistent flag: to the players of the slots that hold
// the layer, or to every player; the Set forms keep the value in the layer and call the
// wrapper.
void Emote_LayerSetRatioFirst(LayerRecord* layer, float value);
void Emote_LayerSetRatioSecond(LayerRecord* layer, float value);
void Emote_LayerSetRatioThird(LayerRecord* layer, float value);
void Emote_AllSetRatioFirst(float value);
void Emote_AllSetRatioSecond(float value);
void Emote_AllSetRatioThird(float value);
void Emote_SetRatioFirst(LayerRecord* layer, float value);
void Emote_SetRatioSecond(LayerRecord* layer, float value);
void Emote_SetRatioThird(LayerRecord* layer, float value);
void Emote_LayerSetPersistentFlag(LayerRecord* layer, uint8_t on);
void Emote_AllSetPersistentFlag(uint8_t on);
void Emote_SetPersistentFlag(LayerRecord* layer, uint8_t on);

// Timelines by name (code page 932; a name of EMOTE_NAME_BYTES or more names none and is
// refused). A new main or second timeline replaces the one the layer played before.
void Emote_PlayMainTimeline(LayerRecord* layer, const char* name);
void Emote_StopMainTimeline(LayerRecord* layer, const char* name);
void Emote_PlaySecondTimeline(LayerRecord* layer, const char* name, float ms, float ratio);
void Emote_FadeOutSecondTimeline(LayerRecord* layer, const char* name, float ms);
// 1 when the named timeline (any, for null) plays / the label exists, else 0.
int Emote_IsTimelinePlaying(LayerRecord* layer, const char* name);
int Emote_TestLabel(LayerRecord* layer, const char* name);
void Emote_Trigger(LayerRecord* layer);
void Emote_StartEffect(LayerRecord* layer, const float values[5]);
void Emote_StopEffect(LayerRecord* layer);

// Variables as text: entries "name￡value×1000￡" (￡ is 0x81 0x92). Set applies each entry at
// once; List writes every variable of the player into `buffer` (`bytes` long), as many whole
// entries as fit. Both 0.
int Emote_SetVariablesFromText(LayerRecord* layer, const char* text);
int Emote_ListVariables(LayerRecord* layer, char* buffer, size_t bytes);
// The text walk of Emote_SetVariablesFromText, apart from the wrapper: `apply` gets each
// name with its value. Tokens end at "￡"; a double-byte character never splits; a value is
// a decimal integer (anything else reads as 0, a number beyond 64 bits as the nearest
// limit) divided by 1000; a name without its value is dropped.
void Emote_ParseVariableText(const char* text, void (*apply)(void* context, const char* name, float value),
                             void* context);
// One entry appended to a NUL-terminated text in `buffer`; false, the text unchanged, when
// the entry with its NUL does not fit `bytes`.
bool Emote_AppendVariable(char* buffer, size_t bytes, const char* name, float value);

// Device re-creation: every player's variables saved and ended timelines forgotten; then,
// after the players were loaded again, the saved variables and timelines played again (each
// saved state once).
void Emote_SnapshotPlayers();
void Emote_ReapplyAll();

// Advances the layer's player by `ms` milliseconds; nothing without a layer or a player.
void Emote_Progress(LayerRecord* layer, float ms);
void Emote_SetOffset(LayerRecord* layer, float x, float y);
void Emote_SetScale(LayerRecord* layer, float scale);
void Emote_SetRotation(LayerRecord* layer, float radians);
// The picture the driver draws into next; nothing without a driver.
void Emote_SetDriverTarget(EmoteTexture* texture);
void Emote_DrawPlayer(LayerRecord* layer);
// A code page 932 text of `length` bytes in UTF-8, as the wrapper takes timeline names.
std::string Emote_ToUtf8(const char* text, size_t length);

// Shutdown: every slot's player released with its buffers (Gpu_ReleaseMotion,
// include/layer_gpu.h) and every slot cleared.
void Emote_ReleaseSlots();

// Slot 12: loads and controls motion players. Slot 13: stores a player's state into a
// script variable.
int Cmd_Motion();
int Cmd_MotionQuery();

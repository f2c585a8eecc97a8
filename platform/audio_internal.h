// Between the mixer (audio_mixer.cpp) and the device that pulls its output
// (audio_device.cpp). Internal to the platform layer.
#pragma once
#include <cstdint>

// Mixes `frames` frames of every playing voice into `out` (interleaved stereo) and moves the
// voices on. Takes the mixer's own lock only.
void PlatMix_Render(int16_t* out, uint32_t frames);
// True while a push voice plays (takes the mixer's lock).
bool PlatMix_StreamPlaying();
// A push voice started: the device runs again if quiet had paused it. Never
// called with the mixer's lock held, as the device's callback takes that lock under SDL's.
void PlatDev_Wake();
// A push voice stopped or went: when the sound tree said it is quiet and no other push voice
// plays, the device closes again (the sound thread sleeps then and would not say it again).
// Never called with the mixer's lock held.
void PlatDev_Settle();

// Between the mixer (audio_mixer.cpp) and the device that pulls its output
// (audio_device.cpp). Internal to the platform layer.
#pragma once
#include <cstdint>

// Mixes `frames` frames of every playing voice into `out` (interleaved stereo) and moves the
// voices on. Takes the mixer's own lock only.
void PlatMix_Render(int16_t* out, uint32_t frames);

// The engine's random numbers: MT19937 behind the scripts' random numbers, and a small
// generator of our own behind the picture noise effect, each with its own state so that
// neither changes the other's sequence.
#pragma once
#include <cstdint>

void Rand_Seed(uint32_t seed);
uint32_t Rand_Next();

// The noise generator (PCG32: a 64-bit linear congruential state, its output permuted by a
// shift and a rotation). Seeded once at start-up from the wall clock; tests seed it for a
// reproducible picture. Only the frame-step thread draws from it.
void Rand_SeedNoise(uint32_t seed);
uint32_t Rand_NextNoise();

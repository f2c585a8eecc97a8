// The scripts' random numbers: the standard library's MT19937, which is the published
// generator (same seeding, same sequence). Nothing outside reads its state words, so it stays
// private. The noise generator is a PCG32 of our own. Only the frame-step thread draws from
// either.
#include "foundation/rand.h"

#include <random>

namespace {
std::mt19937 s_generator; // unseeded, it draws as the published generator seeded with 5489

// PCG32 (XSH-RR output of a 64-bit LCG with the usual multiplier and an odd increment).
constexpr uint64_t NOISE_MULTIPLIER = 6364136223846793005ull;
constexpr uint64_t NOISE_INCREMENT = 1442695040888963407ull;
uint64_t s_noiseState = 0x853c49e6748fea9bull;
} // namespace

void Rand_Seed(uint32_t seed)
{
    s_generator.seed(seed);
}

uint32_t Rand_Next()
{
    return static_cast<uint32_t>(s_generator());
}

void Rand_SeedNoise(uint32_t seed)
{
    s_noiseState = 0;
    Rand_NextNoise();
    s_noiseState += seed;
    Rand_NextNoise();
}

uint32_t Rand_NextNoise()
{
    const uint64_t old = s_noiseState;
    s_noiseState = old * NOISE_MULTIPLIER + NOISE_INCREMENT;
    const auto shifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    return (shifted >> rot) | (shifted << ((32 - rot) & 31));
}

// The scripts' random numbers: the standard library's MT19937, which is the published
// generator (same seeding, same sequence). Nothing outside reads its state words, so it stays
// private. Only the frame-step thread draws from it.
#include "foundation/rand.h"

#include <random>

namespace {
std::mt19937 s_generator; // unseeded, it draws as the published generator seeded with 5489
} // namespace

void Rand_Seed(uint32_t seed)
{
    s_generator.seed(seed);
}

uint32_t Rand_Next()
{
    return static_cast<uint32_t>(s_generator());
}

// MT19937 as published. Only the frame-step thread draws from it.
#include "foundation/rand.h"

namespace {
constexpr int kN = 624, kM = 397;
struct MtState {
    uint32_t words[kN];
    int index = kN + 1; // unseeded: the first draw seeds with 5489 as the reference does
} g_mtState;
} // namespace

void Rand_Seed(uint32_t seed)
{
    g_mtState.words[0] = seed;
    for (int i = 1; i < kN; ++i) {
        uint32_t prev = g_mtState.words[i - 1];
        g_mtState.words[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    g_mtState.index = kN;
}

uint32_t Rand_Next()
{
    auto& s = g_mtState;
    if (s.index >= kN) {
        if (s.index == kN + 1) Rand_Seed(5489u);
        for (int i = 0; i < kN; ++i) {
            uint32_t y = (s.words[i] & 0x80000000u) | (s.words[(i + 1) % kN] & 0x7FFFFFFFu);
            s.words[i] = s.words[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
        }
        s.index = 0;
    }
    uint32_t y = s.words[s.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// MT19937, the generator behind the scripts' random numbers.
#pragma once
#include <cstdint>

void Rand_Seed(uint32_t seed);
uint32_t Rand_Next();

// The contract between a fuzz target and the program that drives it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Optional: a target fills this with well-formed inputs to start mutating from.
void QvFuzzSeeds(std::vector<std::string>& seeds);

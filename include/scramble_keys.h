// The two descrambling constants the engine shares with the tools that write game data:
// the pack name-length map's exchanged pairs and the text the script-body key derives from.
// Changing either makes every existing pack or script body unreadable.
#pragma once
#include <cstdint>

// Pairs of name-length codes exchanged, in this order, starting from the identity map.
// The pairs are disjoint, so the map is its own inverse.
inline constexpr uint8_t kNameLengthPairs[12][2] = {
    {1, 7}, {2, 11}, {4, 29}, {8, 33}, {16, 60}, {21, 99},
    {36, 128}, {47, 180}, {64, 211}, {72, 250}, {90, 140}, {120, 255},
};

// Six single-byte characters; the script-body key is the CRC-32 of these bytes.
inline constexpr char kScriptKeyText[] = "QV-KEY";

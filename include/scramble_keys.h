// The descrambling constants the engine shares with the tools that write game data: the
// pack name-length map's exchanged pairs, the text the script-body key derives from, and the
// key of the multi-frame picture containers' streams. Changing any makes every existing
// pack, script body or container unreadable.
#pragma once
#include <cstddef>
#include <cstdint>

// Pairs of name-length codes exchanged, in this order, starting from the identity map.
// The pairs are disjoint, so the map is its own inverse.
inline constexpr uint8_t kNameLengthPairs[12][2] = {
    {1, 7}, {2, 11}, {4, 29}, {8, 33}, {16, 60}, {21, 99},
    {36, 128}, {47, 180}, {64, 211}, {72, 250}, {90, 140}, {120, 255},
};

// Six single-byte characters; the script-body key is the CRC-32 of these bytes.
inline constexpr char kScriptKeyText[] = "QV-KEY";

// Byte i of every colour and alpha stream of a multi-frame picture container is stored XORed
// with FrameStreamKeyByte(i), i counted from the stream's first byte. The key depends on the
// position alone and repeats every 256 bytes.
constexpr uint8_t FrameStreamKeyByte(size_t position)
{
    const uint32_t k = static_cast<uint32_t>(position & 255) * 0x9Du + 0x5Bu;
    return static_cast<uint8_t>(k ^ (k >> 5));
}
inline constexpr size_t FRAME_STREAM_KEY_PERIOD = 256;

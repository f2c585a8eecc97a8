// Descrambling values built once at start-up, before any thread but the main one exists.
#include "foundation/scramble.h"

#include "foundation/str.h"
#include "include/scramble_keys.h"

#include <utility>

uint8_t g_nameLengthMap[256];
uint8_t g_scriptKey[4];

int File_InitScrambleTables()
{
    for (int i = 0; i < 256; ++i) g_nameLengthMap[i] = static_cast<uint8_t>(i);
    for (const auto& pair : kNameLengthPairs) std::swap(g_nameLengthMap[pair[0]], g_nameLengthMap[pair[1]]);

    uint32_t crc = Str_Crc32(kScriptKeyText, sizeof kScriptKeyText - 1);
    g_scriptKey[0] = static_cast<uint8_t>(crc >> 24);
    g_scriptKey[1] = static_cast<uint8_t>(crc >> 16);
    g_scriptKey[2] = static_cast<uint8_t>(crc >> 8);
    g_scriptKey[3] = static_cast<uint8_t>(crc);
    return 0;
}

// Descrambling values built once at start-up: the pack name-length map and the script key.
#pragma once
#include <cstdint>

extern uint8_t g_nameLengthMap[256];
extern uint8_t g_scriptKey[4];

// Builds both tables; returns 0.
int File_InitScrambleTables();

// The colour every fully transparent pixel takes after a picture load, and that new canvas
// area is filled with. Defined by the picture loader (imagefiles/).
#pragma once
#include <cstdint>

// As a little-endian 32-bit pixel: bytes B, G, R, A = 0x80, 0x80, 0x80, 0x00.
extern uint32_t g_transparentColor;

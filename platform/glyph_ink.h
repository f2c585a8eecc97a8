// Ink placed into a row of the engine's 1-bit glyph cells (0 = ink, the leftmost pixel of a
// byte in bit 7), a byte at a time: what the glyph rasteriser does with each row FreeType
// renders.
#pragma once
#include <cstdint>

// Clears, in `row` (pixels 0..width - 1), the bit of every pixel inked by `ink`: a row of
// inkWidth pixels, 1 = ink, the leftmost pixel in bit 7 of its first byte, placed from pixel
// `left` (which may be negative), each ink pixel smeared over `smear` (0..16) more pixels to
// its right. Pixels that fall outside the row are dropped; bits past inkWidth are not read.
void Plat_InkRow(uint8_t* row, int32_t width, const uint8_t* ink, int32_t inkWidth, int32_t left, int32_t smear);

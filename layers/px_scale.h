// The row bodies of the bilinear scalers (render/scale.h and the pool's bilinear job): a
// source row blended across by the column map once, into 16-bit lanes that the output rows
// needing that source row share, and two such rows blended down into an output row. Each in
// a plain body and SSE2 and AVX2 bodies that give the same bytes, the level following
// g_pxImpl. Row routines: they never allocate and keep no state.
#pragma once
#include <cstdint>

// Columns first .. end - 1: for column c, p0 and p1 are the source pixels at line +
// offsets[c] and 4 bytes on, fx = weights[c][0] (0..256); each channel of out[c * 4 ..] is
// p0 * (256 - fx) + p1 * fx, shifted right by `shift` (0 or 8). The sum never passes 65280.
void Px_ScaleAcross(uint16_t* out, const uint8_t* line, const int32_t* offsets, const uint16_t (*weights)[4],
                    int32_t first, int32_t end, int shift);

// `count` channels: out = (top * (256 - fy) + bottom * fy) >> 8, with top and bottom at most
// 255 (rows blended across with shift 8): the calling-thread scaler's rounding.
void Px_ScaleDownShift(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count);

// `count` channels: out = min(255, ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16)), with
// top and bottom unshifted sums: the pool's rounding.
void Px_ScaleDownHigh(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, int32_t count);

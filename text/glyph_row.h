// One row of a prepared glyph written into a layer's pixels, and the smooth blend of one
// pixel. Pixels are 32-bit words, B, G, R, A from the low byte up. A glyph's row may run
// along a layer row or down a column (turned glyphs), so the destination goes by a step.
// Rows run in the kernel level's bodies (g_pxImpl), which all give the same bytes.
#pragma once
#include <cstdint>

enum GlyphRowOp : uint8_t {
    GLYPH_ROW_COPY,     // replace mode: every pixel written as it stands
    GLYPH_ROW_INK_ONLY, // 1-bit blend: pixels with alpha 255 written, the others left
    GLYPH_ROW_BLEND,    // smooth blend: each pixel blended over what is there
};

// `src`'s colour c with coverage alpha over `below` (colour C, alpha A): with s = alpha + 1,
// the alpha becomes A' = A + s - ((A x s) >> 8) - 1 and each colour byte
// C + (c - C) x s / (A' + 1), the division truncating toward zero.
uint32_t Glyph_BlendPixel(uint32_t below, uint32_t src);

// Writes `count` pixels of `src` at dst, dst + step, dst + 2 x step, ... (step in pixels).
void Glyph_WriteRow(GlyphRowOp op, uint32_t* dst, int64_t step, const uint32_t* src, int32_t count);

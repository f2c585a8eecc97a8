// The pixel effects of the layer image command: brightness, blurs, noise, mirror and flip,
// colour balance, threshold, mosaic, waves, fills, negative, saturation, sepia, swirl, and
// the two layer copies. Fx_Apply runs one over a rectangle of the first layer's picture and
// either replaces that picture with the result (in place: an effect on part of a picture
// crops the picture to that part) or gives the result to the second layer (copy mode).
// Threshold and the fills work on the picture itself (or, in copy mode, on a copy of the
// whole picture) and change only the rectangle.
//
// Every effect reads the source around each result pixel from inside the rectangle only.
// Plain loops on the frame-step thread; one effect runs at a time (the swirl keeps a cache).
#pragma once
#include "include/tree_node.h"

#include <cstdint>

// Effect codes; v is the layer image command's value, q its second value.
enum FxCode : int32_t {
    FX_BRIGHTNESS = 1,     // v 0..256, 128 unchanged
    FX_BLUR = 2,           // radius (below 1 taken as 1)
    FX_BLUR_H = 3,         // radius, along rows
    FX_BLUR_V = 4,         // radius, along columns
    FX_BLUR_HV = 5,        // radius, rows then columns
    FX_BLUR_ALPHA = 6,     // radius, alpha alone
    FX_BLUR_ALPHA_HV = 7,  // radius, alpha alone, rows then columns
    FX_COPY = 8,           // the rectangle and the first's properties into the second
    FX_COPY_RESET = 9,     // the rectangle into the second, motion values reset
    FX_NOISE = 10,         // amount: v / 2 passes of shuffled 2 x 2 blocks
    FX_MIRROR = 11,        // left to right
    FX_COLOR_BALANCE = 12, // 0xRRGGBB, 0x80 a channel unchanged
    FX_THRESHOLD = 19,     // 0..256
    FX_MOSAIC = 20,        // cell size (below 1 taken as 1)
    FX_WAVE_H = 21,        // amplitude in pixels, q the phase in degrees: rows shift
    FX_WAVE_V = 22,        // columns shift
    FX_WAVE_HV = 23,       // both
    FX_FILL = 24,          // the fill value, by fill kind
    FX_NEGATIVE = 27,
    FX_SATURATION = 29, // 0..256, 128 unchanged, 0 grey
    FX_FLIP_V = 37,     // top to bottom
    FX_SEPIA = 38,
    FX_SWIRL = 39, // angle at the centre in tenths of a degree
};

// What a fill writes: the colour (opaque), the alpha byte alone, or the whole 32-bit value.
enum FxFillKind : int32_t { FILL_RGB = 1, FILL_ALPHA = 2, FILL_ARGB = 3 };

// Runs effect `code` over the inclusive rectangle (x1, y1)..(x2, y2) of the first layer's
// picture, held inside the picture (a rectangle with nothing inside changes nothing).
// Codes 25 and 26 act as 24; unknown codes change nothing. 0, or -1 when a buffer could not
// be had (reported by the buffer rule; the layers unchanged). A first layer without a
// picture changes nothing.
int Fx_Apply(int32_t code, TreeNode* first, TreeNode* second, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
             int64_t v, int64_t q, uint8_t copy, int32_t fillKind);

// ---- The routines, for tests and the benchmarks. Each reads the source picture (w x h)
// around the rectangle (x1, y1)..(x2, y2), which lies inside it, and writes the result of
// W x H = the rectangle's size, rows W * 4 bytes apart, into `out`.

struct FxArea {
    const uint8_t* source;
    int32_t w, h;
    int32_t x1, y1, x2, y2;
    int32_t W() const { return x2 - x1 + 1; }
    int32_t H() const { return y2 - y1 + 1; }
};

void Fx_Brightness(uint8_t* out, const FxArea& a, int64_t v);
void Fx_ColorBalance(uint8_t* out, const FxArea& a, int64_t v);
void Fx_Negative(uint8_t* out, const FxArea& a);
void Fx_Saturation(uint8_t* out, const FxArea& a, int64_t v);
void Fx_Sepia(uint8_t* out, const FxArea& a);
// Box blurs with windows clipped to the rectangle; `hasAlpha` decides whether the alpha byte
// is averaged too (else each result pixel keeps its source alpha). false when a scratch
// buffer could not be had (nothing written).
bool Fx_Blur(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha);
void Fx_BlurH(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha);
bool Fx_BlurV(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha);
bool Fx_BlurHV(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha);
bool Fx_BlurAlpha(uint8_t* out, const FxArea& a, int64_t radius);
bool Fx_BlurAlphaHV(uint8_t* out, const FxArea& a, int64_t radius);
void Fx_Noise(uint8_t* out, const FxArea& a, int64_t v);
void Fx_Mirror(uint8_t* out, const FxArea& a);
void Fx_FlipV(uint8_t* out, const FxArea& a);
void Fx_Mosaic(uint8_t* out, const FxArea& a, int64_t v);
// kind 1 rows (FX_WAVE_H), 2 columns, 3 both.
void Fx_Wave(uint8_t* out, const FxArea& a, int64_t v, int64_t q, int32_t kind);
// false when the distance cache could not be had (nothing written).
bool Fx_Swirl(uint8_t* out, const FxArea& a, int64_t v);

// The noise permutations: all 24 orderings of the byte offsets of four pixels in a block.
extern const uint8_t g_noisePermutations[24][4];

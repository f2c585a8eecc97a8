// Blend modes: how a layer is drawn onto the picture below it. Each of the 19 modes has a
// per-byte formula T(layer byte s, byte below d), held as a 256 x 256 lookup table built once
// at start-up, and a family of row routines chosen by whether the layer is opaque, has its
// own alpha or goes through a mask, and by full versus partial opacity. Some of them forward
// to the pixel kernels, so they follow the installed kernel set.
//
// Each table is written once, the first time it is needed (the start-up builds none of them),
// and only read after that, by any number of threads: a mode's table through
// Blend_ModeTable, the product tables after Blend_InitProductTables.
#pragma once
#include <cstdint>

enum BlendMode : uint8_t {
    BLEND_NORMAL = 0,        // s
    BLEND_ADD = 1,           // min(s + d, 255)
    BLEND_SUBTRACT = 2,      // max(s - d, 0): the layer minus what lies below
    BLEND_MULTIPLY = 3,      // s * d / 255
    BLEND_DIVIDE = 4,        // min(255, s * 255 / d); d = 0: min(255, s * 255)
    BLEND_SCREEN = 5,        // s + d - d * s / 255
    BLEND_LIGHTEN = 6,       // max(s, d)
    BLEND_DARKEN = 7,        // min(s, d)
    BLEND_DIFFERENCE = 8,    // |s - d|
    BLEND_EXCLUSION = 9,     // s + d - 2 * (s * d / 255)
    BLEND_OVERLAY = 10,      // hard light with the two bytes exchanged
    BLEND_DODGE = 11,        // min(255, d * 256 / (256 - s))
    BLEND_BURN = 12,         // max(0, 255 - (255 - d) * 256 / (s + 1))
    BLEND_LINEAR_BURN = 13,  // clamp(s + d - 255, 0, 255)
    BLEND_HARD_LIGHT = 14,   // s < 128: d * 2s / 255; s = 128: d; else d(512 - 2s)/255 + 2s - 257
    BLEND_SOFT_LIGHT = 15,   // a floating-point curve, see blend_tables.cpp
    BLEND_VIVID_LIGHT = 16,  // burn below 128, dodge above, by 2s
    BLEND_LINEAR_LIGHT = 17, // clamp(d + 2s - 256, 0, 255)
    BLEND_PIN_LIGHT = 18,    // s < 128: min(d, 2s); else max(d, 2s - 255)
};
inline constexpr int BLEND_MODE_COUNT = 19;

// Row routines. Opaque and alpha: (dst row, layer row, opacity 0..256, bytes). Masked:
// (dst row, layer row, mask row, threshold, vagueness, bytes); their weight per pixel is
// g_ruleRamp at the mask pixel's first byte, already scaled by the opacity by the poster,
// so only the rule kernel reads threshold and vagueness.
using BlendRow = void (*)(uint8_t* dst, const uint8_t* layer, int32_t opacity, int32_t bytes);
using BlendMaskedRow = void (*)(uint8_t* dst, const uint8_t* layer, const uint8_t* mask, int32_t threshold,
                                int32_t vagueness, int32_t bytes);

// Dispatch tables. Opaque layer, layer with alpha, opaque layer through a mask: index
// mode * 2 + (opacity >> 8), the even entry for opacity 0..255, the odd one for 256.
// Layer with alpha through a mask: one entry per mode.
extern BlendRow g_blendOpaque[BLEND_MODE_COUNT * 2];
extern BlendRow g_blendAlpha[BLEND_MODE_COUNT * 2];
extern BlendMaskedRow g_blendMasked[BLEND_MODE_COUNT * 2];
extern BlendMaskedRow g_blendMaskedAlpha[BLEND_MODE_COUNT];

// Lookup tables. g_lutAddSat[k] = min(k, 255), read as [s + d]; g_lutSubSat[k] =
// max(k - 255, 0), read as [s - d + 255]; the mode tables [s * 256 + d] = T(s, d).
extern uint8_t g_lutAddSat[511];
extern uint8_t g_lutSubSat[511];
extern uint8_t g_lutMultiply[65536], g_lutDivide[65536], g_lutScreen[65536], g_lutLighten[65536];
extern uint8_t g_lutDarken[65536], g_lutDifference[65536], g_lutExclusion[65536], g_lutOverlay[65536];
extern uint8_t g_lutDodge[65536], g_lutBurn[65536], g_lutLinearBurn[65536], g_lutHardLight[65536];
extern uint8_t g_lutSoftLight[65536], g_lutVividLight[65536], g_lutLinearLight[65536], g_lutPinLight[65536];
// The mode tables by mode: null for modes 0 to 2, whose T needs no 256 x 256 table.
extern uint8_t* const g_lutByMode[BLEND_MODE_COUNT];
// [a * 256 + b] = b * 256 / a for a = 1..255; row 0 is 0.
extern uint16_t g_lutAlphaDiv[65536];
// [a * 512 + j] = a * (j - 255) / 255 and a * (j - 255) / 256, truncated toward zero, for
// a = 0..256: P(a, k) = a * k / 255 and Q(a, k) = a * k / 256 for k = -255..256.
extern int16_t g_lutProductSigned[257 * 512];
extern int16_t g_lutOpacityStep[257 * 512];

// Builds the two product tables unless they are built. Any thread.
void Blend_InitProductTables();
// Points the dispatch tables at the row routines (part of Blend_InitTablesOnDemand).
void Blend_FillDispatchTables();
// The one-time initialisation: fills the dispatch tables and the two saturation tables; the
// other tables are built when first needed. Called once at start-up.
void Blend_InitTablesOnDemand();
// Blend_InitTablesOnDemand, then builds every other table (the alpha division table only
// here). For whoever reads the tables directly.
void Blend_InitTables();

// The 256 x 256 table of a mode (3 to 18), built the first time it is asked for (any thread);
// null for modes 0 to 2 and out-of-range values.
const uint8_t* Blend_ModeTable(int mode);

// Routines chosen the way the compose jobs choose them. A mode outside 0..18 acts as
// BLEND_NORMAL and the opacity is clamped to 0..256, so a stored script value never indexes
// past a table.
int Blend_ClampMode(int mode);
int Blend_ClampOpacity(int opacity);
BlendRow Blend_OpaqueRoutine(int mode, int opacity);
BlendRow Blend_AlphaRoutine(int mode, int opacity);
BlendMaskedRow Blend_MaskedRoutine(int mode, int opacity);
BlendMaskedRow Blend_MaskedAlphaRoutine(int mode);

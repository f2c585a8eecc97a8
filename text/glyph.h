// Glyphs and the text style slots. A character is rendered into its slot's square 1-bit cell
// (0 = ink; at four times its size for smooth glyphs) by the platform's rasteriser
// (platform/glyph_font.h), measured from its ink, and copied into a layer's picture with a
// four-corner gradient, a quarter-turn rotation, an outline or a shadow, replacing the
// glyph's cell or blended over it. Smooth glyphs take each pixel's alpha from the ink count
// of a 4x4 block of the cell.
//
// Each of the eight slots holds a face of the font list and a style; slot 0's style is
// mirrored in the message record, whose characters take their attributes from it.
#pragma once
#include "platform/glyph_font.h"

#include <cstdint>
#include <vector>

struct TreeNode;

inline constexpr int TEXT_SLOT_COUNT = 8;
inline constexpr int GLYPH_SIZE_MAX = 256; // glyph sizes and heights are clamped to 0..256

// The font list (Font_BuildList's is filled at its first use: read it through the functions).
extern int32_t g_fontCount;
extern char** g_fontNames;    // code page 932
extern uint8_t* g_fontScript; // 0 Japanese, 1 other
extern uint8_t* g_fontPitch;  // 1 variable (measured), 0 fixed, 255 other

// The slots.
extern int32_t g_textSlot;
extern int32_t g_slotFace[TEXT_SLOT_COUNT];
extern int32_t g_slotSize[TEXT_SLOT_COUNT];
extern int32_t g_slotHeight[TEXT_SLOT_COUNT];
extern int32_t g_slotBold[TEXT_SLOT_COUNT];
extern int32_t g_slotColour[TEXT_SLOT_COUNT];
extern int32_t g_slotColour2[TEXT_SLOT_COUNT]; // -1: as the first
extern uint8_t g_slotGradient[TEXT_SLOT_COUNT];
extern uint8_t g_slotRotation[TEXT_SLOT_COUNT];
extern uint8_t g_slotSmooth[TEXT_SLOT_COUNT];
extern uint8_t g_slotBlend[TEXT_SLOT_COUNT];

// Tables built by Glyph_InitSlots.
extern int32_t g_glyphCellTable[GLYPH_SIZE_MAX + 1]; // cell side for a size: 64 + 32 * (size / 8)
extern int32_t g_inkCountTable[256];                 // paper-0 bits: low nibble + 256 * high nibble
extern uint8_t g_inkAlphaTable[32];                  // min(18 * n, 255)

// ---- Font list and slots.

// The list from these faces; every slot's face the first of "ＭＳ ゴシック", "標準ゴシック",
// "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝" in it (else face 0); slot 0 current; the glyph
// tables and slot styles made anew. 0, or -1 without memory (the list is then empty).
int Font_BuildListFrom(const std::vector<PlatFontFace>& faces);

// Slot outside 0..7: ignored.
void Font_SelectSlot(int64_t slot);
// 1, or 0 (nothing changes) for an index outside the list.
int Font_SetSlotFace(int32_t index);
// 1 when a face has exactly that name: the first such becomes the current slot's face.
int Font_SelectFaceByName(const char* name);
int32_t Font_SlotFace();
const char* Font_SlotFaceName();
uint8_t Font_SlotPitch();
const char* Font_FaceName(int32_t index); // null outside the list
uint8_t Font_FaceScript(int32_t index);   // 1 outside the list
int32_t Font_Count();

// ---- Glyphs, in the current slot.

// Builds the tables and gives the slots their style defaults (faces are Font_BuildList's).
void Glyph_InitSlots();
// Makes the current slot's cell and font fit: 1 re-created, 0 already fitting, -1 after a
// report (100010 no memory, 102040 the face cannot be opened).
int Glyph_PrepareFont(int32_t size, int32_t height, int32_t bold, int32_t renderHeight, int32_t cell);
// Renders one character (one byte, or two when the first is a lead byte) into the current
// slot's cell and measures it. 0, or -1 (advance and height 0) when no font could be made.
int Glyph_Rasterise(const char* ch, int32_t size, int32_t height, int32_t bold, int32_t smooth, int32_t* advance,
                    int32_t* outHeight);

struct GlyphStyle {
    int32_t colour;  // 0xRRGGBB
    int32_t colour2; // -1: as colour
    int32_t gradient;
    int32_t rotation;
    int32_t size;
    int32_t height;
    int32_t bold;
    int32_t smooth; // 1 smooth, other 1-bit
    int32_t blend;  // 0 replace the cell, other blend over the layer
};

// Draws a character at (x, y) of the layer's picture: plain (outline 0 or less), nine
// copies around it (outline 1..10) or three copies down and right (outline above 10 is a
// shadow of outline - 10 pixels). Returns the advance.
int32_t Glyph_Draw(const char* ch, const GlyphStyle& style, int64_t outline, int32_t x, int32_t y, TreeNode* layer);

// The four corner colours (top-left, top-right, bottom-left, bottom-right of the unrotated
// glyph) of a gradient pattern turned with the glyph; a pattern above 8 acts as 0.
void Glyph_GradientCorners(int32_t pattern, int32_t rotation, int32_t colourA, int32_t colourB, int32_t out[4]);
// The current slot's cell as the last rasterisation left it (null before the first), its
// side in `cell`: what the blits copy.
uint8_t* Glyph_CellBits(int32_t* cell);
// Copy the current slot's cell into the layer at (x, y), the whole glyph rectangle inside
// the layer or nothing.
void Glyph_BlitSmooth(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer);
void Glyph_BlitSharp(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer);

// Faces and glyphs: the installed font faces as the engine lists them, and text drawn as a
// Windows program draws it into a 1-bit bitmap (TextOutA at (0, 0), black text on a
// transparent background), so the engine can count ink itself. FreeType renders, fontconfig
// lists and finds faces, iconv reads code page 932.
//
// The Windows Japanese faces games ask for are names of metric-compatible faces here:
// "ＭＳ ゴシック" is IPAGothic, "ＭＳ Ｐゴシック" IPAPGothic, "ＭＳ 明朝" IPAMincho and "ＭＳ Ｐ明朝"
// IPAPMincho. A character the face lacks comes from the installed face fontconfig finds for
// it (Noto CJK where installed). The hinting and the pixels of the Windows faces themselves
// cannot be had; metrics follow the Windows rules (cell height = OS/2 winAscent +
// winDescent, baseline at the scaled winAscent).
//
// A font object is used by one thread at a time; opening and closing may happen on any.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pitch bytes as the engine keeps them per face.
inline constexpr uint8_t PLAT_PITCH_FIXED = 0;
inline constexpr uint8_t PLAT_PITCH_VARIABLE = 1; // the advance is measured from the ink

struct PlatFontFace {
    std::string name; // code page 932
    uint8_t japanese; // 1 when the face covers Japanese
    uint8_t pitch;    // PLAT_PITCH_FIXED or PLAT_PITCH_VARIABLE
};

// The installed faces: the Windows names above first (those whose stand-in is installed),
// then every other family fontconfig knows whose name code page 932 can spell, sorted by
// name, each once. Never empty: without any installed face the list still holds
// "ＭＳ ゴシック" (which then cannot be opened). Built on the first call, or by the thread
// Plat_FontFacesPrefetch started, which the call then waits for.
const std::vector<PlatFontFace>& Plat_FontFaces();
// FreeType and fontconfig are loaded at their first use (the list or a font); where they
// cannot be, the list is that one face and no font opens. This says why, to its first caller
// after that failure only; "" otherwise.
std::string Plat_FontLibrariesFailure();

// Starts building the list on a thread of its own, so that fontconfig reads its
// configuration and caches while the game runs on; later calls do nothing. The process
// waits for the thread at exit if nobody asked for the list.
void Plat_FontFacesPrefetch();

struct PlatGlyphFont;

// A font of the named face (code page 932) whose cell (ascent + descent) is `cellHeight`
// pixels, bold (weight 700: the family's bold face, else the regular one emboldened by a
// pixel) or regular. Null when the face cannot be opened or the height is below 1.
PlatGlyphFont* Plat_OpenGlyphFont(const char* faceName, int32_t cellHeight, bool bold);
void Plat_CloseGlyphFont(PlatGlyphFont* font);

// Draws the characters of `text` (code page 932, `bytes` bytes) from the pen at (0, 0),
// top of the cell at row 0, into a 1-bit bitmap of width x height pixels (rows of
// rowBytes bytes, the leftmost pixel of a byte in bit 7): every ink pixel's bit is cleared,
// every other bit is left as it is. What falls outside the bitmap is dropped. Returns the
// pen's advance in pixels.
int32_t Plat_DrawGlyphText(PlatGlyphFont* font, const char* text, size_t bytes, uint8_t* bits, int32_t width,
                           int32_t height, int32_t rowBytes);

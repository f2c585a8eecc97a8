// Text and controls in the engine's own dialogs, boxes and menus: UTF-8 drawn through the
// glyph rasteriser onto an SDL surface in one colour, the desktop's "&" mnemonics, and the
// push button they share. Platform-internal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatGlyphFont;
struct SDL_Surface;

// The cell height the dialogs and menus use, and their face (the gothic Japanese games expect).
inline constexpr int PLAT_UI_FONT_SIZE = 16;
PlatGlyphFont* Plat_OpenUiFont(bool bold = false);

// Draws the text with its cell's top at (x, y) in 0xRRGGBB; the pen's advance. With a null
// surface it only measures.
int Plat_DrawUiText(PlatGlyphFont* font, SDL_Surface* surface, const std::string& utf8, int x, int y,
                    uint32_t rgb);

// Fills the rectangle in 0xRRGGBB (clipped to the surface).
void Plat_UiFill(SDL_Surface* surface, int x, int y, int width, int height, uint32_t rgb);

// A caption as shown: "&x" makes x the mnemonic (drawn plain, as the desktop does until Alt
// is pressed), "&&" is one "&". `mnemonic`, when given, receives the first mnemonic in lower
// case, 0 when there is none.
std::string Plat_UiCaption(const std::string& caption, char* mnemonic);

// The text's lines: split at LF, CR dropped.
std::vector<std::string> Plat_UiLines(const std::string& text);

// A push button with its caption centred. Focused is the button Return presses (a blue
// frame); hot the one under the pointer; pressed the one held down under it.
enum PlatUiButtonLook {
    PLAT_UI_BUTTON_NORMAL,
    PLAT_UI_BUTTON_FOCUSED,
    PLAT_UI_BUTTON_HOT,
    PLAT_UI_BUTTON_PRESSED,
    PLAT_UI_BUTTON_DISABLED
};
void Plat_UiDrawButton(PlatGlyphFont* font, SDL_Surface* surface, int x, int y, int width, int height,
                       const std::string& caption, int look);

// Text and controls in the engine's own dialogs, boxes and menus: UTF-8 drawn through the
// glyph rasteriser onto an SDL surface in one colour, the desktop's "&" mnemonics, and the
// push button they share. Platform-internal.
#pragma once
#include <cstddef>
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

// A caption as shown: "&x" makes x the mnemonic (buttons draw it plain, as the desktop does
// until Alt is pressed; menus underline it), "&&" is one "&". `mnemonic`, when given,
// receives the first mnemonic in lower case, 0 when there is none; `mnemonicAt` its byte
// offset in the caption as shown (left alone when there is none).
std::string Plat_UiCaption(const std::string& caption, char* mnemonic, size_t* mnemonicAt = nullptr);
// Draws a caption as shown with its cell's top at (x, y), its mnemonic underlined.
void Plat_DrawUiCaption(PlatGlyphFont* font, SDL_Surface* surface, const std::string& caption, int x, int y,
                        uint32_t rgb);

// The text's lines: split at LF, CR dropped.
std::vector<std::string> Plat_UiLines(const std::string& text);

// One line of a wrapped text: its bytes [begin, end) of the text, the spaces it was wrapped
// at left out.
struct PlatUiLine {
    size_t begin = 0, end = 0;
};
// Wraps a UTF-8 text without CRs into lines no wider than `maxWidth`: at every LF, at spaces
// between Western words, and between any two other characters, never before closing
// punctuation (which stays at the end of the line before, even past the width); a word
// wider than the width is cut where it must be. A tab counts as four spaces. An empty text
// is one empty line.
std::vector<PlatUiLine> Plat_WrapUiText(PlatGlyphFont* font, const std::string& text, int maxWidth);
// A piece of such a line as drawn: each tab as four spaces.
std::string Plat_UiShown(const std::string& text);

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
// The look of button `index` of a row whose focused, hot (under the pointer) and pressed
// buttons are given by index (-1: none).
int Plat_UiButtonLook(int index, bool disabled, int focused, int hot, int pressed);

// Text in the engine's own dialogs and menus: UTF-8 drawn through the glyph rasteriser onto an
// SDL surface in one colour. Platform-internal.
#pragma once
#include <cstdint>
#include <string>

struct PlatGlyphFont;
struct SDL_Surface;

// The cell height the dialogs and menus use, and their face (the gothic Japanese games expect).
inline constexpr int PLAT_UI_FONT_SIZE = 16;
PlatGlyphFont* Plat_OpenUiFont();

// Draws the text with its cell's top at (x, y) in 0xRRGGBB; the pen's advance. With a null
// surface it only measures.
int Plat_DrawUiText(PlatGlyphFont* font, SDL_Surface* surface, const std::string& utf8, int x, int y, uint32_t rgb);

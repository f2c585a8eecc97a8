// UI text on SDL surfaces (see glyph_surface.h): the rasteriser's 1-bit ink, one colour.
#include "platform/glyph_surface.h"

#include "platform/glyph_font.h"
#include "platform/text_codec.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int TEXT_BITMAP_WIDTH = 2048;
constexpr char UI_FACE[] = "ＭＳ Ｐゴシック";

} // namespace

PlatGlyphFont* Plat_OpenUiFont()
{
    return Plat_OpenGlyphFont(UI_FACE, PLAT_UI_FONT_SIZE, false);
}

int Plat_DrawUiText(PlatGlyphFont* font, SDL_Surface* surface, const std::string& utf8, int x, int y, uint32_t rgb)
{
    if (!font) return 0;
    const std::string text = Plat_Utf8ToCp932(utf8);
    constexpr int rowBytes = TEXT_BITMAP_WIDTH / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * PLAT_UI_FONT_SIZE, 0xFF);
    const int advance = Plat_DrawGlyphText(font, text.c_str(), text.size(), bits.data(), TEXT_BITMAP_WIDTH,
                                           PLAT_UI_FONT_SIZE, rowBytes);
    if (!surface) return advance;
    const Uint32 colour = SDL_MapRGB(surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    for (int row = 0; row < PLAT_UI_FONT_SIZE; ++row)
        for (int col = 0; col < std::min(advance + 2, TEXT_BITMAP_WIDTH); ++col)
            if (!(bits[static_cast<size_t>(row) * rowBytes + col / 8] & (0x80 >> (col % 8)))) {
                SDL_Rect dot{x + col, y + row, 1, 1};
                SDL_FillRect(surface, &dot, colour);
            }
    return advance;
}

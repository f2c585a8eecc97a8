// UI text and buttons on SDL surfaces (see glyph_surface.h): the rasteriser's 1-bit ink, one
// colour; the colours of the desktop's light theme.
#include "platform/glyph_surface.h"

#include "platform/glyph_font.h"
#include "platform/text_codec.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int TEXT_BITMAP_WIDTH = 2048;
constexpr char UI_FACE[] = "ＭＳ Ｐゴシック";

} // namespace

PlatGlyphFont* Plat_OpenUiFont(bool bold)
{
    return Plat_OpenGlyphFont(UI_FACE, PLAT_UI_FONT_SIZE, bold);
}

void Plat_UiFill(SDL_Surface* surface, int x, int y, int width, int height, uint32_t rgb)
{
    if (!surface || width <= 0 || height <= 0) return;
    const SDL_Rect rect{x, y, width, height};
    SDL_FillRect(surface, &rect,
                 SDL_MapRGB(surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

int Plat_DrawUiText(PlatGlyphFont* font, SDL_Surface* surface, const std::string& utf8, int x, int y,
                    uint32_t rgb)
{
    if (!font) return 0;
    const std::string text = Plat_Utf8ToCp932(utf8);
    constexpr int rowBytes = TEXT_BITMAP_WIDTH / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * PLAT_UI_FONT_SIZE, 0xFF);
    const int advance = Plat_DrawGlyphText(font, text.c_str(), text.size(), bits.data(), TEXT_BITMAP_WIDTH,
                                           PLAT_UI_FONT_SIZE, rowBytes);
    if (!surface) return advance;
    for (int row = 0; row < PLAT_UI_FONT_SIZE; ++row)
        for (int col = 0; col < std::min(advance + 2, TEXT_BITMAP_WIDTH); ++col)
            if (!(bits[static_cast<size_t>(row) * rowBytes + col / 8] & (0x80 >> (col % 8))))
                Plat_UiFill(surface, x + col, y + row, 1, 1, rgb);
    return advance;
}

std::string Plat_UiCaption(const std::string& caption, char* mnemonic)
{
    std::string out;
    if (mnemonic) *mnemonic = 0;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && mnemonic && !*mnemonic) {
                char c = caption[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                *mnemonic = c;
            }
        }
        out += caption[i];
    }
    return out;
}

std::vector<std::string> Plat_UiLines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

void Plat_UiDrawButton(PlatGlyphFont* font, SDL_Surface* surface, int x, int y, int width, int height,
                       const std::string& caption, int look)
{
    uint32_t face = 0xE1E1E1, edge = 0xADADAD, ink = 0x000000;
    int edgeWidth = 1;
    switch (look) {
    case PLAT_UI_BUTTON_FOCUSED:
        edge = 0x0078D7;
        edgeWidth = 2;
        break;
    case PLAT_UI_BUTTON_HOT:
        face = 0xE5F1FB;
        edge = 0x0078D7;
        break;
    case PLAT_UI_BUTTON_PRESSED:
        face = 0xCCE4F7;
        edge = 0x005499;
        break;
    case PLAT_UI_BUTTON_DISABLED:
        face = 0xCCCCCC;
        edge = 0xBFBFBF;
        ink = 0x838383;
        break;
    default: break;
    }
    Plat_UiFill(surface, x, y, width, height, edge);
    Plat_UiFill(surface, x + edgeWidth, y + edgeWidth, width - 2 * edgeWidth, height - 2 * edgeWidth, face);
    const std::string shown = Plat_UiCaption(caption, nullptr);
    const int textWidth = Plat_DrawUiText(font, nullptr, shown, 0, 0, 0);
    Plat_DrawUiText(font, surface, shown, x + (width - textWidth) / 2, y + (height - PLAT_UI_FONT_SIZE) / 2,
                    ink);
}

// UI text and buttons on SDL surfaces (see glyph_surface.h): the rasteriser's 1-bit ink, one
// colour; the colours of the desktop's light theme.
#include "platform/glyph_surface.h"

#include "platform/glyph_font.h"
#include "platform/text_codec.h"

#include <SDL.h>

#include <algorithm>

namespace {

// The width in pixels of the scratch bitmap each text is drawn into. It is a multiple of 8, so a
// row is exactly 256 bytes. Ink past it is dropped, though the advance handed back still counts
// the whole text.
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

// The text goes to code page 932, is drawn as 1-bit ink into a scratch bitmap one cell high, and
// each ink pixel becomes a 1x1 fill. The bitmap has PLAT_UI_FONT_SIZE rows, so the font must have
// that cell height, as those of Plat_OpenUiFont do. A null font draws nothing and measures 0.
int Plat_DrawUiText(PlatGlyphFont* font, SDL_Surface* surface, const std::string& utf8, int x, int y,
                    uint32_t rgb)
{
    if (!font) return 0;
    const std::string text = Plat_Utf8ToCp932(utf8);
    constexpr int rowBytes = TEXT_BITMAP_WIDTH / 8;
    // All bits start at 1 because the rasteriser marks ink by clearing bits; a zeroed bitmap would
    // read as solid ink.
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * PLAT_UI_FONT_SIZE, 0xFF);
    const int advance = Plat_DrawGlyphText(font, text.c_str(), text.size(), bits.data(), TEXT_BITMAP_WIDTH,
                                           PLAT_UI_FONT_SIZE, rowBytes);
    if (!surface) return advance;
    // Two columns past the advance are looked at too, so that ink overhanging the pen's final
    // position is kept. Column 10, for example, is byte 1, mask 0x20.
    for (int row = 0; row < PLAT_UI_FONT_SIZE; ++row)
        for (int col = 0; col < std::min(advance + 2, TEXT_BITMAP_WIDTH); ++col)
            if (!(bits[static_cast<size_t>(row) * rowBytes + col / 8] & (0x80 >> (col % 8))))
                Plat_UiFill(surface, x + col, y + row, 1, 1, rgb);
    return advance;
}

// One pass that drops each "&" with a character after it and copies that character. "&File &&
// E&xit" becomes "File & Exit" with mnemonic 'f' at offset 0: the later "&x" loses its "&" but
// does not replace the first mnemonic. A lone "&" at the end is kept as text.
std::string Plat_UiCaption(const std::string& caption, char* mnemonic, size_t* mnemonicAt)
{
    std::string out;
    char found = 0;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && !found) {
                char c = caption[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                found = c;
                // Taken before the character is appended, so the size of `out` is the character's
                // own offset in the caption as shown.
                if (mnemonicAt) *mnemonicAt = out.size();
            }
        }
        out += caption[i];
    }
    if (mnemonic) *mnemonic = found;
    return out;
}

void Plat_DrawUiCaption(PlatGlyphFont* font, SDL_Surface* surface, const std::string& caption, int x, int y,
                        uint32_t rgb)
{
    // Plat_UiCaption leaves this alone when there is no mnemonic, so npos afterwards means nothing
    // to underline.
    size_t at = std::string::npos;
    const std::string shown = Plat_UiCaption(caption, nullptr, &at);
    Plat_DrawUiText(font, surface, shown, x, y, rgb);
    if (at == std::string::npos) return;
    // The underlined character: a UTF-8 lead byte and its continuation bytes.
    size_t end = at + 1;
    while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
    const int from = Plat_DrawUiText(font, nullptr, shown.substr(0, at), 0, 0, 0);
    const int width = Plat_DrawUiText(font, nullptr, shown.substr(at, end - at), 0, 0, 0);
    // The underline takes the cell's bottom row and stops one pixel short of the character's
    // advance, but is at least one pixel wide.
    Plat_UiFill(surface, x + from, y + PLAT_UI_FONT_SIZE - 1, std::max(1, width - 1), 1, rgb);
}

std::vector<std::string> Plat_UiLines(const std::string& text)
{
    // Starting with one line makes an empty text one empty line, and a final LF adds an empty last
    // line: "a\r\nb\n" gives "a", "b" and "".
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

namespace {

// The bytes of a UTF-8 character, judged by its lead byte. A stray continuation byte (0x80 to
// 0xBF) counts as 1, so a scan still moves on.
size_t Utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Characters a line must not begin with: they stay at the end of the line before, even past
// the wrap width.
bool NoLineStart(const std::string& text, size_t at, size_t n)
{
    static const std::string closing = reinterpret_cast<const char*>(
        u8",.!?:;)]}、。，．」』）】〕｝〉》！？ー…ぁぃぅぇぉっゃゅょァィゥェォッャュョ・：；");
    // Only the first character of the piece is looked up. The n > 0 test matters because an empty
    // string would be found at position 0.
    return n > 0 && closing.find(text.substr(at, std::min(Utf8Length(static_cast<unsigned char>(text[at])), n))) !=
                        std::string::npos;
}

// A piece the wrapper keeps whole: a Western word, one space or tab, or one other character.
struct Piece {
    // Byte offset and byte count, the offset in the whole text rather than in the paragraph.
    size_t at, n;
    bool space;
};

// `word` is where the pending Western word starts; a space, a tab or a non-ASCII character closes
// it and becomes a piece itself. "ab あ" gives {0, 2}, the space {2, 1} and {3, 3}.
std::vector<Piece> Pieces(const std::string& text, size_t begin, size_t end)
{
    std::vector<Piece> pieces;
    size_t word = begin;
    auto flushWord = [&](size_t at) {
        if (at > word) pieces.push_back({word, at - word, false});
    };
    for (size_t i = begin; i < end;) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Cut at `end`, so a character broken off at the end of the range does not reach beyond
        // it.
        const size_t n = std::min(Utf8Length(c), end - i);
        if (c == ' ' || c == '\t') {
            flushWord(i);
            pieces.push_back({i, 1, true});
            word = i + 1;
        } else if (c >= 0x80) {
            flushWord(i);
            pieces.push_back({i, n, false});
            word = i + n;
        }
        i += n;
    }
    flushWord(end);
    return pieces;
}

} // namespace

std::string Plat_UiShown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    return out;
}

// Fills lines greedily, paragraph by paragraph, adding up the widths of separately measured
// pieces. With words 32 wide, a space of 8 and maxWidth 40, "abcd efgh" reaches 40 after the
// space; the second word would make 72, so the lines are [0, 4) and [5, 9).
std::vector<PlatUiLine> Plat_WrapUiText(PlatGlyphFont* font, const std::string& text, int maxWidth)
{
    auto width = [&](size_t at, size_t n) {
        return Plat_DrawUiText(font, nullptr, Plat_UiShown(text.substr(at, n)), 0, 0, 0);
    };
    std::vector<PlatUiLine> out;
    for (size_t paragraph = 0;;) {
        const size_t stop = std::min(text.find('\n', paragraph), text.size());
        // The line so far runs from `begin` to `end`; a line the wrapper began starts at its
        // first word, not at the spaces before it.
        size_t begin = paragraph, end = paragraph;
        int lineWidth = 0;
        // Reset for each paragraph, so the spaces that indent a paragraph are kept while those at
        // a wrap are skipped.
        bool wrapped = false;
        auto endLine = [&](size_t next) {
            size_t last = end;
            while (last > begin && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
            out.push_back({begin, last});
            begin = end = next;
            lineWidth = 0;
            wrapped = true;
        };
        for (const Piece& piece : Pieces(text, paragraph, stop)) {
            if (piece.space && end == begin && wrapped) {
                begin = end = piece.at + piece.n;
                continue;
            }
            const int w = width(piece.at, piece.n);
            // A space does not start a new line: it may run past the width and endLine trims it.
            // Requiring end > begin avoids an empty line before a piece that is too wide by
            // itself.
            if (lineWidth + w > maxWidth && end > begin && !piece.space && !NoLineStart(text, piece.at, piece.n))
                endLine(piece.at);
            // A word too wide for a line of its own is cut byte by byte, a byte being a character
            // in a Western word. Each line takes at least one, so the loop advances even when
            // maxWidth is narrower than a character.
            if (w > maxWidth && !piece.space) {
                for (size_t i = piece.at; i < piece.at + piece.n; ++i) {
                    const int cw = width(i, 1);
                    if (lineWidth + cw > maxWidth && end > begin) endLine(i);
                    end = i + 1;
                    lineWidth += cw;
                }
                continue;
            }
            end = piece.at + piece.n;
            lineWidth += w;
        }
        // Closes the paragraph's last line, which is also how a blank paragraph yields its empty
        // line.
        endLine(stop);
        if (stop >= text.size()) break;
        paragraph = stop + 1;
    }
    return out;
}

// The first match wins. A held button looks pressed only while the pointer is on it; dragged off,
// it falls back to focused or normal. While any button is held, no other one lights up as hot.
int Plat_UiButtonLook(int index, bool disabled, int focused, int hot, int pressed)
{
    const bool under = hot == index;
    return disabled                   ? PLAT_UI_BUTTON_DISABLED
           : pressed == index && under ? PLAT_UI_BUTTON_PRESSED
           : focused == index          ? PLAT_UI_BUTTON_FOCUSED
           : under && pressed < 0      ? PLAT_UI_BUTTON_HOT
                                       : PLAT_UI_BUTTON_NORMAL;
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
    // The frame is the whole rectangle in the edge colour with the face filled over it, inset on
    // each side: a focused 80x24 button keeps a 76x20 face.
    Plat_UiFill(surface, x, y, width, height, edge);
    Plat_UiFill(surface, x + edgeWidth, y + edgeWidth, width - 2 * edgeWidth, height - 2 * edgeWidth, face);
    const std::string shown = Plat_UiCaption(caption, nullptr);
    // Measured first so it can be centred: a 50-pixel caption on an 80x24 button starts at x + 15,
    // y + 4. One wider than the button overhangs both sides.
    const int textWidth = Plat_DrawUiText(font, nullptr, shown, 0, 0, 0);
    Plat_DrawUiText(font, surface, shown, x + (width - textWidth) / 2, y + (height - PLAT_UI_FONT_SIZE) / 2,
                    ink);
}

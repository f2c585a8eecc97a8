// Glyph drawing: each style slot's 1-bit cell and font, the measuring rules, and the copy of
// a cell into a layer with gradient, rotation, outline or shadow, smooth or 1-bit, replacing
// or blending. Sizes and heights outside 0..256 (the style command's "=" stores any value)
// are clamped where they are used; every division has its guard.
#include "text/glyph.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/str.h"
#include "include/layer_record.h"
#include "include/layer_text.h"
#include "layers/compositor.h"
#include "platform/glyph_font.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>

int32_t g_glyphCellTable[GLYPH_SIZE_MAX + 1];
int32_t g_inkCountTable[256];
uint8_t g_inkAlphaTable[32];

namespace {

// What a slot's cell and font were made for; -1 until the first preparation.
struct SlotObjects {
    uint8_t* bits = nullptr; // cell x cell pixels, rows of cell / 8 bytes, 0 = ink
    int32_t cell = 0;
    PlatGlyphFont* font = nullptr;
    int32_t size = -1, height = -1, renderHeight = -1, bold = -1, face = -1;
};
SlotObjects g_slotObjects[TEXT_SLOT_COUNT];

// A whole row of paper, for smooth rows that would fall below the cell.
uint8_t g_paperRow[(64 + 32 * (GLYPH_SIZE_MAX / 8)) / 8];

int32_t ClampSize(int32_t v)
{
    return std::clamp(v, 0, GLYPH_SIZE_MAX);
}

SlotObjects& Current()
{
    return g_slotObjects[g_textSlot];
}

void ReleaseSlot(SlotObjects& s)
{
    Plat_CloseGlyphFont(s.font);
    Px_Free(s.bits);
    s = SlotObjects{};
}

struct Rgb {
    int32_t r, g, b;
};
Rgb Split(int32_t c)
{
    return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
}
// a + (b - a) * n / d per channel, truncating toward zero; d 0 takes a.
Rgb Lerp(Rgb a, Rgb b, int32_t n, int32_t d)
{
    if (d == 0) return a;
    return {a.r + (b.r - a.r) * n / d, a.g + (b.g - a.g) * n / d, a.b + (b.b - a.b) * n / d};
}

inline uint8_t* PixelAt(LayerRecord* r, int32_t x, int32_t y)
{
    return r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
}

// The output pixel (i, j) of the glyph by rotation: 1 a quarter turn clockwise, 2 a half
// turn, 3 a quarter turn anticlockwise.
inline uint8_t* Destination(LayerRecord* r, int32_t rotation, int32_t x, int32_t y, int32_t i, int32_t j,
                            int32_t size, int32_t height)
{
    switch (rotation) {
    case 1: return PixelAt(r, x + height - 1 - i, y + j);
    case 2: return PixelAt(r, x + size - 1 - j, y + height - 1 - i);
    case 3: return PixelAt(r, x + i, y + size - 1 - j);
    default: return PixelAt(r, x + j, y + i);
    }
}

inline void Put(uint8_t* p, Rgb c, uint8_t alpha)
{
    p[0] = static_cast<uint8_t>(c.b);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.r);
    p[3] = alpha;
}

// The shared walk of both blits: every output pixel with its gradient colour and its source
// rows in the cell. `pixel` gets (destination, colour, rows, j).
template <int RowsPerPixel, class Pixel>
void BlitCell(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer, Pixel pixel)
{
    LayerRecord* r = Layer_Record(layer);
    if (!r) return;
    // A layer text is aimed at takes its alpha bytes into account from then on, whether or
    // not this glyph fits inside it: what the layer is for, not where the pen stood, decides.
    r->hasAlpha = 1;
    const SlotObjects& s = Current();
    const int32_t size = ClampSize(style.size), height = ClampSize(style.height);
    if (!r->pixels || !s.bits || size == 0) return;
    const int32_t rowStep = height * 100 / size;
    const int32_t cell = g_glyphCellTable[size];
    if (rowStep == 0 || s.cell != cell) return;
    const bool turned = style.rotation == 1 || style.rotation == 3;
    const int64_t w = turned ? height : size, h = turned ? size : height;
    if (x < 0 || y < 0 || x + w > r->width || y + h > r->height) return;

    int32_t corners[4];
    Glyph_GradientCorners(style.gradient, style.rotation, style.colour,
                          style.colour2 == -1 ? style.colour : style.colour2, corners);
    const Rgb tl = Split(corners[0]), tr = Split(corners[1]), bl = Split(corners[2]), br = Split(corners[3]);
    const int32_t rowBytes = cell / 8;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t source = i * 100 * RowsPerPixel / rowStep;
        if (source >= cell) continue;
        const uint8_t* rows[RowsPerPixel];
        for (int k = 0; k < RowsPerPixel; ++k)
            rows[k] = source + k < cell ? s.bits + static_cast<size_t>(source + k) * rowBytes : g_paperRow;
        const Rgb left = Lerp(tl, bl, i, height - 1), right = Lerp(tr, br, i, height - 1);
        const bool flat = left.r == right.r && left.g == right.g && left.b == right.b;
        // Unturned glyphs walk their destination row directly.
        uint8_t* straight = turned || style.rotation == 2 ? nullptr : PixelAt(r, x, y + i);
        for (int32_t j = 0; j < size; ++j) {
            const Rgb colour = flat ? left : Lerp(left, right, j, size - 1);
            pixel(straight ? straight + 4 * j : Destination(r, style.rotation, x, y, i, j, size, height), colour, rows,
                  j);
        }
    }
    Layer_MarkDirty(layer);
}

// The character's bytes: two when the first is a lead byte (and a second follows).
size_t CharBytes(const char* ch)
{
    return ch[0] == '\0' ? 0 : static_cast<size_t>(Str_CharLen(ch));
}

// Glyph_Draw, telling whether the character could be rendered.
int32_t DrawGlyph(const char* ch, const GlyphStyle& style, int64_t outline, int32_t x, int32_t y, TreeNode* layer,
                  bool* failed)
{
    int32_t advance = 0, height = 0;
    *failed = Glyph_Rasterise(ch, style.size, style.height, style.bold, style.smooth, &advance, &height) != 0;
    if (*failed) return 0;
    const auto blit = style.smooth == 1 ? Glyph_BlitSmooth : Glyph_BlitSharp;
    // Offsets beyond any picture only need to stay beyond it.
    const auto at = [&](int64_t dx, int64_t dy) {
        const int64_t px = x + dx, py = y + dy;
        if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return;
        blit(style, static_cast<int32_t>(px), static_cast<int32_t>(py), layer);
    };
    if (outline <= 0) {
        at(0, 0);
    } else if (outline <= 10) {
        const int64_t h = outline;
        for (int64_t dx : {h, int64_t{0}, -h})
            for (int64_t dy : {-h, int64_t{0}, h}) at(dx, dy);
    } else {
        const int64_t s = std::min<int64_t>(outline - 10, INT32_MAX);
        at(s, 0);
        at(0, s);
        at(s, s);
    }
    return advance;
}

} // namespace

void Glyph_InitSlots()
{
    for (int s = 0; s <= GLYPH_SIZE_MAX; ++s) g_glyphCellTable[s] = 64 + 32 * (s / 8);
    for (int b = 0; b < 256; ++b) {
        int low = 0, high = 0;
        for (int bit = 0; bit < 4; ++bit) {
            low += (b >> bit) & 1 ? 0 : 1;
            high += (b >> (bit + 4)) & 1 ? 0 : 1;
        }
        g_inkCountTable[b] = low + 256 * high;
    }
    for (int n = 0; n < 32; ++n) g_inkAlphaTable[n] = static_cast<uint8_t>(std::min(18 * n, 255));
    std::memset(g_paperRow, 0xFF, sizeof g_paperRow);
    for (int s = 0; s < TEXT_SLOT_COUNT; ++s) {
        g_slotSize[s] = g_slotHeight[s] = 20;
        g_slotBold[s] = 0;
        g_slotColour[s] = g_slotColour2[s] = 0xFFFFFF;
        g_slotGradient[s] = 1;
        g_slotRotation[s] = 0;
        g_slotSmooth[s] = 1;
        g_slotBlend[s] = 0;
        ReleaseSlot(g_slotObjects[s]);
    }
}

int Glyph_PrepareFont(int32_t size, int32_t height, int32_t bold, int32_t renderHeight, int32_t cell)
{
    SlotObjects& s = Current();
    const int32_t face = Font_SlotFace();
    if (s.font && s.bits && s.size == size && s.height == height && s.renderHeight == renderHeight &&
        s.bold == bold && s.face == face)
        return 0;
    ReleaseSlot(s);
    s.bits = static_cast<uint8_t*>(Px_AllocZeroed(static_cast<size_t>(cell) * cell / 8));
    if (!s.bits) {
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return -1;
    }
    s.cell = cell;
    // A height of 0 asks Windows for its default height; the glyph then draws nothing.
    s.font = Plat_OpenGlyphFont(Font_SlotFaceName(), std::max(renderHeight, 1), bold != 0);
    if (!s.font) {
        ReleaseSlot(s);
        Err_ReportScript(ERR_FONT_CREATE, 1);
        return -1;
    }
    s.size = size;
    s.height = height;
    s.renderHeight = renderHeight;
    s.bold = bold;
    s.face = face;
    return 1;
}

int Glyph_Rasterise(const char* ch, int32_t size, int32_t height, int32_t bold, int32_t smooth, int32_t* advance,
                    int32_t* outHeight)
{
    size = ClampSize(size);
    height = ClampSize(height);
    const int32_t cell = g_glyphCellTable[size];
    const int32_t scale = smooth == 1 ? 4 : 1;
    *advance = *outHeight = 0;
    if (Glyph_PrepareFont(size, height, bold, scale * size, cell) < 0) return -1;
    SlotObjects& s = Current();
    const size_t bytes = static_cast<size_t>(cell) * cell / 8;
    std::memset(s.bits, 0xFF, bytes);
    const size_t length = CharBytes(ch);
    const int32_t rowBytes = cell / 8;
    Plat_DrawGlyphText(s.font, ch, length, s.bits, cell, cell, rowBytes);

    switch (Font_SlotPitch()) {
    case PLAT_PITCH_VARIABLE: {
        // The ink's extent in render pixels, brought back to glyph pixels by the render
        // scale (sharp glyphs are rendered at their own size).
        int32_t top = -1;
        uint8_t columns[(64 + 32 * (GLYPH_SIZE_MAX / 8)) / 8];
        std::memset(columns, 0xFF, static_cast<size_t>(rowBytes));
        for (int32_t row = 0; row < cell; ++row) {
            const uint8_t* p = s.bits + static_cast<size_t>(row) * rowBytes;
            for (int32_t k = 0; k < rowBytes; ++k) {
                if (p[k] == 0xFF) continue;
                columns[k] &= p[k];
                if (top < 0) top = row;
            }
        }
        int32_t right = 0;
        for (int32_t k = rowBytes - 1; k >= 0 && top >= 0; --k) {
            if (columns[k] == 0xFF) continue;
            int bit = 0;
            while ((columns[k] >> bit) & 1) ++bit;
            right = k * 8 + 7 - bit;
            break;
        }
        if (top < 0) top = 0;
        *advance = std::min(size, right / scale + 4);
        *outHeight = std::min(height, (cell - top) / scale + 4);
        break;
    }
    case PLAT_PITCH_FIXED:
        *advance = length == 1 ? size / 2 : size;
        *outHeight = height;
        break;
    default:
        *advance = std::min(size, 4);
        *outHeight = std::min(height, 4);
        break;
    }
    return 0;
}

int32_t Glyph_Draw(const char* ch, const GlyphStyle& style, int64_t outline, int32_t x, int32_t y, TreeNode* layer)
{
    bool failed = false;
    return DrawGlyph(ch, style, outline, x, y, layer, &failed);
}

void Glyph_GradientCorners(int32_t pattern, int32_t rotation, int32_t colourA, int32_t colourB, int32_t out[4])
{
    // Corners top-left, top-right, bottom-left, bottom-right per pattern and rotation:
    // A, B, or M, their midpoint.
    static const char* const TABLE[9][4] = {
        {"AAAA", "AAAA", "AAAA", "AAAA"}, {"AABB", "ABAB", "BBAA", "BABA"}, {"BBAA", "BABA", "AABB", "ABAB"},
        {"ABAB", "BBAA", "BABA", "AABB"}, {"BABA", "AABB", "ABAB", "BBAA"}, {"AMMB", "MBAM", "BMMA", "MABM"},
        {"MABM", "AMMB", "MBAM", "BMMA"}, {"BMMA", "MABM", "AMMB", "MBAM"}, {"MBAM", "BMMA", "MABM", "AMMB"},
    };
    const Rgb a = Split(colourA), b = Split(colourB);
    const Rgb m = {a.r + (b.r - a.r) / 2, a.g + (b.g - a.g) / 2, a.b + (b.b - a.b) / 2};
    const int32_t mid = m.r << 16 | m.g << 8 | m.b;
    const char* row = TABLE[pattern >= 0 && pattern <= 8 ? pattern : 0][rotation >= 1 && rotation <= 3 ? rotation : 0];
    for (int k = 0; k < 4; ++k)
        out[k] = row[k] == 'A' ? (colourA & 0xFFFFFF) : row[k] == 'B' ? (colourB & 0xFFFFFF) : mid;
}

uint8_t* Glyph_CellBits(int32_t* cell)
{
    *cell = Current().cell;
    return Current().bits;
}

void Glyph_BlitSharp(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer)
{
    const bool blend = style.blend != 0;
    BlitCell<1>(style, x, y, layer, [blend](uint8_t* p, Rgb c, const uint8_t* const* rows, int32_t j) {
        const bool ink = ((rows[0][j / 8] >> (7 - j % 8)) & 1) == 0;
        if (ink)
            Put(p, c, 255);
        else if (!blend)
            Put(p, Rgb{0, 0, 0}, 255);
    });
}

void Glyph_BlitSmooth(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer)
{
    const bool blend = style.blend != 0;
    BlitCell<4>(style, x, y, layer, [blend](uint8_t* p, Rgb c, const uint8_t* const* rows, int32_t j) {
        const int32_t k = j / 2;
        const int32_t sum = g_inkCountTable[rows[0][k]] + g_inkCountTable[rows[1][k]] + g_inkCountTable[rows[2][k]] +
                            g_inkCountTable[rows[3][k]];
        const int32_t alpha = g_inkAlphaTable[j % 2 == 0 ? sum >> 8 : sum & 0xFF];
        if (!blend) {
            Put(p, c, static_cast<uint8_t>(alpha));
            return;
        }
        const int32_t s = alpha + 1, a = p[3];
        const int32_t a2 = a + s - ((a * s) >> 8) - 1;
        const Rgb below{p[2], p[1], p[0]};
        const Rgb mixed{below.r + (c.r - below.r) * s / (a2 + 1), below.g + (c.g - below.g) * s / (a2 + 1),
                        below.b + (c.b - below.b) * s / (a2 + 1)};
        Put(p, mixed, static_cast<uint8_t>(a2));
    });
}

int Glyph_DrawText(TreeNode* layer, const char* text, int64_t outline, int32_t x, int32_t y)
{
    if (!text) return 0;
    const int slot = g_textSlot;
    const GlyphStyle style{g_slotColour[slot], g_slotColour2[slot], g_slotGradient[slot],
                           g_slotRotation[slot], g_slotSize[slot],   g_slotHeight[slot],
                           g_slotBold[slot],     g_slotSmooth[slot], g_slotBlend[slot]};
    int64_t pen = x;
    for (const char* p = text; *p;) {
        const size_t n = CharBytes(p);
        std::memcpy(g_scratchText, p, n);
        g_scratchText[n] = '\0';
        p += n;
        bool failed = false;
        const int32_t advance = DrawGlyph(g_scratchText, style, outline, static_cast<int32_t>(pen), y, layer, &failed);
        if (failed) return -1;
        pen = std::min<int64_t>(pen + advance, INT32_MAX);
    }
    return 0;
}

void App_ReleaseGlyphSurfaces()
{
    for (SlotObjects& s : g_slotObjects) ReleaseSlot(s);
}

// Glyph drawing: each style slot's 1-bit cell and font, the measuring rules, and the copy of
// a cell into a layer with gradient, rotation, outline or shadow, smooth or 1-bit, replacing
// or blending. A drawn character's cell is turned once into the pixels its copies write (ink
// counted, gradient walked), so an outline's nine copies only blend. Sizes and heights
// outside 0..256 (the style command's "=" stores any value) are clamped where they are used;
// every division has its guard.
#include "text/glyph.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/str.h"
#include "include/layer_record.h"
#include "include/layer_text.h"
#include "layers/compositor.h"
#include "platform/glyph_font.h"
#include "text/glyph_row.h"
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

// A glyph made ready for its copies: for every output pixel of the unturned glyph, row by
// row, the pixel its copy writes (replace mode) or the colour and coverage it blends in
// (blend mode). Built once per drawn character, so an outline's nine copies count the ink
// and walk the gradient once.
struct GlyphSprite {
    int32_t size = 0, height = 0, rotation = 0;
    GlyphRowOp op = GLYPH_ROW_COPY;
    std::vector<uint32_t> pixels; // height x size, B, G, R, A from the low byte up
    std::vector<uint8_t> rowDrawn; // 0: the row's source lies below the cell, nothing drawn
};
GlyphSprite g_sprite; // the frame thread's only; kept to spare the allocations

inline uint32_t Pack(Rgb c, uint32_t alpha)
{
    return static_cast<uint32_t>(c.b & 0xFF) | static_cast<uint32_t>(c.g & 0xFF) << 8 |
           static_cast<uint32_t>(c.r & 0xFF) << 16 | alpha << 24;
}

// The current slot's cell as `style` draws it; false when nothing is drawn (no cell, a size
// of 0, a row step of 0, a cell made for another size).
bool BuildSprite(const GlyphStyle& style, bool smooth, GlyphSprite* out)
{
    const SlotObjects& s = Current();
    const int32_t size = ClampSize(style.size), height = ClampSize(style.height);
    if (!s.bits || size == 0) return false;
    const int32_t rowStep = height * 100 / size;
    const int32_t cell = g_glyphCellTable[size];
    if (rowStep == 0 || s.cell != cell) return false;
    const bool blend = style.blend != 0;
    out->size = size;
    out->height = height;
    out->rotation = style.rotation;
    out->op = !blend ? GLYPH_ROW_COPY : smooth ? GLYPH_ROW_BLEND : GLYPH_ROW_INK_ONLY;
    out->pixels.resize(static_cast<size_t>(size) * height);
    out->rowDrawn.assign(static_cast<size_t>(height), 0);

    int32_t corners[4];
    Glyph_GradientCorners(style.gradient, style.rotation, style.colour,
                          style.colour2 == -1 ? style.colour : style.colour2, corners);
    const Rgb tl = Split(corners[0]), tr = Split(corners[1]), bl = Split(corners[2]), br = Split(corners[3]);
    const int32_t rowBytes = cell / 8, rowsPerPixel = smooth ? 4 : 1;
    for (int32_t i = 0; i < height; ++i) {
        // Smooth glyphs take four rows a pixel from the first; rows below the cell are paper.
        const int32_t source = i * 100 * rowsPerPixel / rowStep;
        if (source >= cell) continue;
        out->rowDrawn[static_cast<size_t>(i)] = 1;
        const uint8_t* rows[4];
        for (int k = 0; k < rowsPerPixel; ++k)
            rows[k] = source + k < cell ? s.bits + static_cast<size_t>(source + k) * rowBytes : g_paperRow;
        const Rgb left = Lerp(tl, bl, i, height - 1), right = Lerp(tr, br, i, height - 1);
        const bool flat = left.r == right.r && left.g == right.g && left.b == right.b;
        uint32_t* row = out->pixels.data() + static_cast<size_t>(i) * size;
        if (flat)
            std::fill(row, row + size, Pack(left, 0));
        else
            for (int32_t j = 0; j < size; ++j) row[j] = Pack(Lerp(left, right, j, size - 1), 0);
        if (smooth) {
            // Byte j / 2 of the four rows holds the 4x4 blocks of pixels j and j + 1: the high
            // nibbles the even pixel's, the low the odd one's.
            for (int32_t j = 0; j < size; j += 2) {
                const int32_t k = j / 2;
                const int32_t sum = g_inkCountTable[rows[0][k]] + g_inkCountTable[rows[1][k]] +
                                    g_inkCountTable[rows[2][k]] + g_inkCountTable[rows[3][k]];
                row[j] |= static_cast<uint32_t>(g_inkAlphaTable[sum >> 8]) << 24;
                if (j + 1 < size) row[j + 1] |= static_cast<uint32_t>(g_inkAlphaTable[sum & 0xFF]) << 24;
            }
        } else {
            for (int32_t j = 0; j < size; ++j) {
                const bool ink = ((rows[0][j / 8] >> (7 - j % 8)) & 1) == 0;
                // Replace mode writes paper opaque black.
                row[j] = ink ? row[j] | 0xFF000000u : blend ? 0 : 0xFF000000u;
            }
        }
    }
    return true;
}

// Where row i of the glyph starts in the layer and how far (in pixels) its next pixel lies,
// by rotation: 1 a quarter turn clockwise, 2 a half turn, 3 a quarter turn anticlockwise.
struct RowWalk {
    int64_t x, y, step;
};
inline RowWalk WalkOf(int32_t rotation, int32_t i, int32_t size, int32_t height, int64_t width)
{
    switch (rotation) {
    case 1: return {height - 1 - i, 0, width};
    case 2: return {size - 1, height - 1 - i, -1};
    case 3: return {i, size - 1, -width};
    default: return {0, i, 1};
    }
}

// A layer text is aimed at takes its alpha bytes into account from then on, whether or not
// the glyph fits inside it or has anything to draw: what the layer is for, not where the pen
// stood, decides.
void CountLayerAlpha(TreeNode* layer)
{
    if (LayerRecord* r = Layer_Record(layer)) r->hasAlpha = 1;
}

// Copies the sprite into the layer with its top-left corner at (x, y), the whole glyph
// rectangle inside the layer or nothing.
void BlitSprite(const GlyphSprite& sprite, int32_t x, int32_t y, TreeNode* layer)
{
    LayerRecord* r = Layer_Record(layer);
    if (!r) return;
    r->hasAlpha = 1;
    if (!r->pixels) return;
    const bool turned = sprite.rotation == 1 || sprite.rotation == 3;
    const int64_t w = turned ? sprite.height : sprite.size, h = turned ? sprite.size : sprite.height;
    if (x < 0 || y < 0 || x + w > r->width || y + h > r->height) return;
    auto* base = reinterpret_cast<uint32_t*>(r->pixels);
    for (int32_t i = 0; i < sprite.height; ++i) {
        if (!sprite.rowDrawn[static_cast<size_t>(i)]) continue;
        const RowWalk walk = WalkOf(sprite.rotation, i, sprite.size, sprite.height, r->width);
        uint32_t* dst = base + (y + walk.y) * static_cast<int64_t>(r->width) + x + walk.x;
        const uint32_t* src = sprite.pixels.data() + static_cast<size_t>(i) * sprite.size;
        Glyph_WriteRow(sprite.op, dst, walk.step, src, sprite.size);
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
    if (!BuildSprite(style, style.smooth == 1, &g_sprite)) {
        CountLayerAlpha(layer);
        return advance;
    }
    // Offsets beyond any picture only need to stay beyond it.
    const auto at = [&](int64_t dx, int64_t dy) {
        const int64_t px = x + dx, py = y + dy;
        if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return;
        BlitSprite(g_sprite, static_cast<int32_t>(px), static_cast<int32_t>(py), layer);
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
    if (BuildSprite(style, false, &g_sprite))
        BlitSprite(g_sprite, x, y, layer);
    else
        CountLayerAlpha(layer);
}

void Glyph_BlitSmooth(const GlyphStyle& style, int32_t x, int32_t y, TreeNode* layer)
{
    if (BuildSprite(style, true, &g_sprite))
        BlitSprite(g_sprite, x, y, layer);
    else
        CountLayerAlpha(layer);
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

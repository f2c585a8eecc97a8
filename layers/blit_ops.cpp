// The placing operations of the layer image command: blits over another layer, the mix of
// two pictures, the rule transition, and the two mask comparisons. Each clips the first
// layer's placement to its destination and runs the destination's rows through a kernel.
#include "layers/blend.h"
#include "layers/blit.h"
#include "layers/layer_place.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

uint8_t* RowAt(const LayerRecord* r, int64_t x, int64_t y)
{
    return r->pixels + (static_cast<size_t>(y) * static_cast<size_t>(r->width) + static_cast<size_t>(x)) * 4;
}

bool HasPicture(const LayerRecord* r)
{
    return r && r->pixels && r->width > 0 && r->height > 0;
}

// The picture an operation reads from `source`: its own pixels, or, when the destination
// is the same buffer and the rows would be read at another place than they are written,
// a copy taken before anything is written.
const uint8_t* Readable(const LayerRecord* source, const LayerRecord* destination, const BlitRect& b,
                        std::vector<uint8_t>& copy)
{
    if (source->pixels != destination->pixels || (b.srcX == b.dstX && b.srcY == b.dstY))
        return source->pixels;
    copy.assign(source->pixels, source->pixels + static_cast<size_t>(source->width) * source->height * 4);
    return copy.data();
}

const uint8_t* SourceRow(const uint8_t* pixels, const LayerRecord* r, const BlitRect& b, int32_t row)
{
    return pixels + (static_cast<size_t>(b.srcY + row) * static_cast<size_t>(r->width) + b.srcX) * 4;
}

// True when `other` holds the part of the first's picture that the blit reads.
bool Covers(const LayerRecord* other, const BlitRect& b)
{
    return HasPicture(other) && int64_t{b.srcX} + b.width <= other->width &&
           int64_t{b.srcY} + b.height <= other->height;
}

bool Empty(const BlitRect& b)
{
    return b.width <= 0 || b.height <= 0;
}

} // namespace

BlitRect Cg_ClipRect(const LayerRecord* destination, const LayerRecord* source, int64_t x, int64_t y)
{
    x = Layer_Coord(x);
    y = Layer_Coord(y);
    const int64_t dx = std::max<int64_t>(x, 0), dy = std::max<int64_t>(y, 0);
    const int64_t width = std::min<int64_t>(x + source->width, destination->width) - dx;
    const int64_t height = std::min<int64_t>(y + source->height, destination->height) - dy;
    if (width <= 0 || height <= 0) return {};
    return {static_cast<int32_t>(dx - x), static_cast<int32_t>(dy - y), static_cast<int32_t>(dx),
            static_cast<int32_t>(dy),     static_cast<int32_t>(width),  static_cast<int32_t>(height)};
}

namespace {

// The first's rows drawn over the second's by `draw` (destination row, source row, bytes),
// unless the first's opacity is 0 and `skipWhenClear` says that draws nothing.
template <class Draw>
int Over(TreeNode* first, TreeNode* second, int64_t x, int64_t y, bool skipWhenClear, Draw draw)
{
    const LayerRecord* a = Layer_Record(first);
    LayerRecord* d = Layer_Record(second);
    if (!HasPicture(a) || !HasPicture(d)) return 0;
    const int opacity = Blend_ClampOpacity(a->opacity), factor = Blend_ClampOpacity(d->opacity);
    if (skipWhenClear && opacity == 0) return 0;
    d->hasAlpha = 1;
    const BlitRect b = Cg_ClipRect(d, a, x, y);
    if (Empty(b)) return 0;
    std::vector<uint8_t> copy;
    const uint8_t* src = Readable(a, d, b, copy);
    for (int32_t r = 0; r < b.height; ++r)
        draw(RowAt(d, b.dstX, b.dstY + r), SourceRow(src, a, b, r), opacity, factor, b.width * 4);
    return 0;
}

} // namespace

int Cg_BlitOver(TreeNode* first, TreeNode* second, int64_t x, int64_t y)
{
    return Over(first, second, x, y, true, [](uint8_t* d, const uint8_t* s, int opacity, int, int32_t bytes) {
        if (opacity == 256)
            Px_Over(d, s, bytes);
        else
            Px_OverOpacity(d, s, opacity, bytes);
    });
}

int Cg_BlitOverScaled(TreeNode* first, TreeNode* second, int64_t x, int64_t y)
{
    // The second's own opacity scales its alpha first.
    return Over(first, second, x, y, false,
                [](uint8_t* d, const uint8_t* s, int opacity, int factor, int32_t bytes) {
                    if (opacity == 256)
                        Px_OverScaled(d, s, factor, bytes);
                    else
                        Px_OverScaledOpacity(d, s, factor, opacity, bytes);
                });
}

int Cg_BlitMix(TreeNode* first, TreeNode* second, TreeNode* third, int64_t x, int64_t y, int64_t ratio)
{
    const LayerRecord* a = Layer_Record(first);
    const LayerRecord* m = Layer_Record(second);
    LayerRecord* d = Layer_Record(third);
    if (!HasPicture(a) || !HasPicture(m) || !HasPicture(d)) return 0;
    const int32_t k = ratio < 256 ? static_cast<int32_t>(std::max<int64_t>(ratio, -1) + 1) : 256;
    d->hasAlpha = 1;
    const BlitRect b = Cg_ClipRect(d, a, x, y);
    if (Empty(b) || !Covers(m, b)) return 0;
    std::vector<uint8_t> copyA, copyM;
    const uint8_t* pa = Readable(a, d, b, copyA);
    const uint8_t* pm = Readable(m, d, b, copyM);
    for (int32_t r = 0; r < b.height; ++r)
        Px_Mix(RowAt(d, b.dstX, b.dstY + r), SourceRow(pa, a, b, r), SourceRow(pm, m, b, r), k, b.width * 4);
    return 0;
}

int Cg_RuleTransition(TreeNode* first, TreeNode* second, TreeNode* third, TreeNode* fourth, int64_t x,
                      int64_t y, int64_t value, int64_t vagueness)
{
    const LayerRecord* a = Layer_Record(first);
    const LayerRecord* s = Layer_Record(second);
    const LayerRecord* rule = Layer_Record(third);
    LayerRecord* d = Layer_Record(fourth);
    if (!HasPicture(a) || !HasPicture(d)) return 0;
    value = std::clamp<int64_t>(value, 0, 255);
    d->hasAlpha = 1;
    const BlitRect b = Cg_ClipRect(d, a, x, y);
    if (Empty(b)) return 0;
    const int32_t bytes = b.width * 4;
    std::vector<uint8_t> copyA, copyS, copyRule;
    if (value == 0) {
        const uint8_t* pa = Readable(a, d, b, copyA);
        for (int32_t r = 0; r < b.height; ++r)
            Px_Copy(RowAt(d, b.dstX, b.dstY + r), SourceRow(pa, a, b, r), bytes);
        return 0;
    }
    if (!Covers(s, b)) return 0;
    const uint8_t* ps = Readable(s, d, b, copyS);
    if (value == 255) {
        for (int32_t r = 0; r < b.height; ++r)
            Px_Copy(RowAt(d, b.dstX, b.dstY + r), SourceRow(ps, s, b, r), bytes);
        return 0;
    }
    if (!Covers(rule, b)) return 0;
    const uint8_t* pa = Readable(a, d, b, copyA);
    const uint8_t* pr = Readable(rule, d, b, copyRule);
    Cg_BuildRuleRamp(static_cast<int32_t>(256 - value),
                     static_cast<int32_t>(std::clamp<int64_t>(vagueness, INT32_MIN, INT32_MAX)));
    for (int32_t r = 0; r < b.height; ++r)
        Cg_RuleMixRow(SourceRow(pa, a, b, r), SourceRow(ps, s, b, r), SourceRow(pr, rule, b, r),
                      RowAt(d, b.dstX, b.dstY + r), bytes);
    return 0;
}

namespace {

// Keeps the second's pixel where equal to the first's is `keepEqual`, else 0; the other
// case takes the first's pixel.
int Mask(TreeNode* first, TreeNode* second, int64_t x, int64_t y, bool keepEqual)
{
    const LayerRecord* a = Layer_Record(first);
    LayerRecord* d = Layer_Record(second);
    if (!HasPicture(a) || !HasPicture(d)) return 0;
    d->hasAlpha = 1;
    const BlitRect b = Cg_ClipRect(d, a, x, y);
    if (Empty(b)) return 0;
    std::vector<uint8_t> copy;
    const uint8_t* src = Readable(a, d, b, copy);
    for (int32_t r = 0; r < b.height; ++r) {
        uint8_t* row = RowAt(d, b.dstX, b.dstY + r);
        const uint8_t* from = SourceRow(src, a, b, r);
        for (int32_t i = 0; i < b.width * 4; i += 4) {
            const bool equal = std::memcmp(row + i, from + i, 4) == 0;
            if (equal == keepEqual)
                std::memcpy(row + i, from + i, 4);
            else
                std::memset(row + i, 0, 4);
        }
    }
    return 0;
}

} // namespace

int Cg_MaskDiffer(TreeNode* first, TreeNode* second, int64_t x, int64_t y)
{
    return Mask(first, second, x, y, false);
}

int Cg_MaskEqual(TreeNode* first, TreeNode* second, int64_t x, int64_t y)
{
    return Mask(first, second, x, y, true);
}

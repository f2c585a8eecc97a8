// Trimming, the canvas change, the rectangle copies they use, and the layer swap.
#include "layers/canvas.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/transparent_color.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <utility>

namespace {

// The layer a trim or canvas change writes: the second in copy mode, else the first.
TreeNode* ResultNode(TreeNode* first, TreeNode* second, uint8_t copy)
{
    return copy ? second : first;
}

// Installs a new picture in the result layer, freeing the old one.
void Install(TreeNode* node, LayerRecord* r, uint8_t* pixels, int32_t width, int32_t height)
{
    // Passing the buffer the record already holds keeps it alive; any other buffer becomes the
    // record's own, and the old one is gone afterwards, so nothing may still be reading it.
    if (r->pixels != pixels) Px_Free(r->pixels);
    r->pixels = pixels;
    r->width = width;
    r->height = height;
    Layer_MarkDirty(node);
}

} // namespace

// Both corners are inclusive, and the rectangle lands at the destination's top left. Widths are
// row lengths in pixels: x1 = 2, x2 = 5 copies 16 bytes a row. Nothing is clipped, so the caller
// keeps the rectangle inside the source.
void Cg_CopyRect(uint8_t* destination, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t srcWidth, int32_t dstWidth)
{
    const int32_t bytes = (x2 - x1 + 1) * 4;
    for (int32_t y = y1; y <= y2; ++y)
        Px_Copy(destination + static_cast<size_t>(y - y1) * dstWidth * 4,
                source + (static_cast<size_t>(y) * srcWidth + x1) * 4, bytes);
}

int Cg_Trim(TreeNode* first, TreeNode* second, uint8_t copy, int32_t flags)
{
    const LayerRecord* a = Layer_Record(first);
    TreeNode* node = ResultNode(first, second, copy);
    LayerRecord* out = Layer_Record(node);
    if (!a || !a->pixels || !out) return 0;
    // Marked while the record still has its old size, so the parent also redraws the border about
    // to be cut off; Install marks the new extent later.
    Layer_MarkDirty(node);

    // The bounds start inside out, so the first pixel with alpha sets all four, and right stays -1
    // if there is none.
    int32_t left = a->width, right = -1, top = a->height, bottom = -1;
    for (int32_t y = 0; y < a->height; ++y) {
        const uint8_t* row = a->pixels + static_cast<size_t>(y) * a->width * 4;
        for (int32_t x = 0; x < a->width; ++x)
            if (row[4 * x + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    if (right < 0) return 0; // nothing but transparent pixels: nothing to cut to
    // A side without its flag returns to the picture's edge. With content in columns 3 to 6 of 10
    // and only TRIM_LEFT, columns 3 to 9 remain, 7 wide.
    if (!(flags & TRIM_TOP)) top = 0;
    if (!(flags & TRIM_BOTTOM)) bottom = a->height - 1;
    if (!(flags & TRIM_LEFT)) left = 0;
    if (!(flags & TRIM_RIGHT)) right = a->width - 1;
    const int32_t width = right - left + 1, height = bottom - top + 1;

    // Only copy mode may reuse a buffer of the right size; otherwise the result's buffer is also
    // the source. Reuse skips Install, and the mark made above suffices because the extent stays
    // the same.
    const bool inPlace = copy && out->pixels && out->width == width && out->height == height;
    uint8_t* pixels = inPlace ? out->pixels : Layer_NewPixelBuffer(width, height);
    if (!pixels) return -1;
    out->hasAlpha = a->hasAlpha;
    // Copied before Install, which without copy mode frees the very picture being read.
    Cg_CopyRect(pixels, a->pixels, left, top, right, bottom, a->width, width);
    if (!inPlace) Install(node, out, pixels, width, height);
    return 0;
}

// Source corners may lie outside the picture and are cut to it. A positive left or top shifts the
// destination start; a negative one counts as 0, since the caller's x0 = -left already skips those
// source pixels.
void Cg_CopyClipped(uint8_t* destination, const uint8_t* source, int64_t x0, int64_t y0, int64_t x1,
                    int64_t y1, int32_t srcWidth, int32_t srcHeight, int64_t left, int64_t top,
                    int32_t dstWidth)
{
    const int64_t sx0 = std::max<int64_t>(x0, 0), sx1 = std::min<int64_t>(srcWidth - 1, x1);
    const int64_t sy0 = std::max<int64_t>(y0, 0), sy1 = std::min<int64_t>(srcHeight - 1, y1);
    if (sx1 < sx0 || sy1 < sy0) return;
    const int64_t dx = std::max<int64_t>(left, 0), dy = std::max<int64_t>(top, 0);
    for (int64_t y = sy0; y <= sy1; ++y)
        Px_Copy(destination + ((dy + y - sy0) * dstWidth + dx) * 4, source + (y * srcWidth + sx0) * 4,
                static_cast<int32_t>(sx1 - sx0 + 1) * 4);
}

// Positive margins add pixels, negative ones cut. Width 100 with left 10 and right -30 gives 80:
// source columns -10 to 69 are cut to 0 to 69 and land at 10 to 79.
int Cg_ResizeCanvas(TreeNode* first, TreeNode* second, uint8_t copy, int64_t left, int64_t right, int64_t top,
                    int64_t bottom)
{
    const LayerRecord* a = Layer_Record(first);
    TreeNode* node = ResultNode(first, second, copy);
    LayerRecord* out = Layer_Record(node);
    if (!a || !a->pixels || !out) return 0;
    Layer_MarkDirty(node);
    // Margins are script values: summed in a range where no sum can wrap.
    auto margin = [](int64_t v) { return std::clamp<int64_t>(v, -(int64_t{1} << 40), int64_t{1} << 40); };
    left = margin(left);
    right = margin(right);
    top = margin(top);
    bottom = margin(bottom);
    const int64_t width = left + right + a->width, height = top + bottom + a->height;
    if (width <= 0 || height <= 0) {
        Msg_Box("", "リサイズ後のサイズが不正です。");
        return -1;
    }
    // Capped before narrowing, since a plain cast could wrap a huge size into a small, plausible
    // one.
    const auto side = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
    uint8_t* pixels = Layer_NewPixelBuffer(side(width), side(height));
    if (!pixels) return -1;
    const int32_t w = side(width), h = side(height);
    for (int32_t y = 0; y < h; ++y)
        Px_FillDwords(pixels + static_cast<size_t>(y) * w * 4, w * 4, g_transparentColor);
    // Any added side shows transparent fill, so the layer must count as having alpha; otherwise
    // the compositor could take it as covering and skip the layers below.
    out->hasAlpha = left <= 0 && right <= 0 && top <= 0 && bottom <= 0 ? a->hasAlpha : 1;
    Cg_CopyClipped(pixels, a->pixels, -left, -top, right + a->width - 1, bottom + a->height - 1, a->width,
                   a->height, left, top, w);
    Install(node, out, pixels, w, h);
    return 0;
}

int Layer_Swap(TreeNode* a, TreeNode* b, int32_t mode)
{
    if (!a || !b || a == b || a->group != b->group) return 0;
    // Both old places are marked before order or position changes, while they can still be worked
    // out.
    Layer_MarkDirty(a);
    Layer_MarkDirty(b);
    Layer_SwapOrder(a, b);
    // The nodes hand each other their name storage: each then holds the other's name,
    // whatever its length.
    std::swap(a->name, b->name);
    // Length and hash describe the name, so they must travel with it.
    std::swap(a->nameLength, b->nameLength);
    std::swap(a->nameHash, b->nameHash);
    LayerRecord* ra = Layer_Record(a);
    LayerRecord* rb = Layer_Record(b);
    // Mode 1 trades positions, mode 2 also the drawing properties; other modes leave the records
    // alone. Pictures stay with their records in every mode.
    if (ra && rb && ra != rb && (mode == 1 || mode == 2)) {
        std::swap(ra->x, rb->x);
        std::swap(ra->y, rb->y);
        if (mode == 2) {
            std::swap(ra->visible, rb->visible);
            std::swap(ra->opacity, rb->opacity);
            std::swap(ra->maskThreshold, rb->maskThreshold);
            std::swap(ra->maskVagueness, rb->maskVagueness);
            std::swap(ra->blendMode, rb->blendMode);
        }
    }
    // The swapped places are drawn again where each layer now lies.
    Layer_MarkDirty(a);
    Layer_MarkDirty(b);
    return 0;
}

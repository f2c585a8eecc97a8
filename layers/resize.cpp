// Cg_Resize, where a resize's result goes, and two of its samplers: bicubic and the
// supersampled resize (whose rows run as worker job 41). Nearest and bilinear are the frame
// scalers; Lanczos has a file of its own.
#include "layers/resize.h"

#include "foundation/memory.h"
#include "include/picture_scalers.h"
#include "include/pixel_settings.h"
#include "include/scale_tables.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Resizes a rectangle of one layer's picture into that layer or into a second one. Cg_Resize
// checks the request, chooses between writing in place and a fresh buffer, and has Sample run the
// sampler for the kind; the target's record takes a new buffer or size only after sampling
// succeeded. The bicubic and supersampled paths first turn output rows and columns into source
// offsets of 1/256 pixel in g_scaleRowMap and g_scaleColMap, then let Inside find the part that
// lands on the picture. Those maps are shared globals, so two such resizes must not overlap in
// time.
int32_t g_bicubicKernel[513];
int32_t g_bicubicDistance[4][256];

namespace {

uint8_t g_bicubicReady = 0;

bool KnownKind(int32_t kind)
{
    return kind == RESIZE_NEAREST || kind == RESIZE_BILINEAR || kind == RESIZE_BICUBIC ||
           kind == RESIZE_SUPERSAMPLE || kind == RESIZE_LANCZOS;
}

// Rectangle corners are script values; far outside every picture (at most 8192 pixels a
// side) they only clear the result, so they are held where the samplers' 32-bit maps and
// 64-bit products cannot overflow.
int32_t Corner100(int64_t v)
{
    // Times 100 this is 209715200 hundredths, which still fits the 32-bit result.
    constexpr int64_t limit = int64_t{1} << 21; // pixels
    return static_cast<int32_t>(std::clamp<int64_t>(v, -limit * 100, limit * 100));
}

int32_t Saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Output rows (or columns) first .. end - 1 whose source base + (map >> 8) lies inside
// 0 .. limit - 1: from one past the last one below 0 to the first one reaching the limit.
struct Span {
    int32_t first, end;
};
Span Inside(const int32_t* map, int32_t count, int64_t base, int64_t limit)
{
    Span s{0, count};
    bool ended = false;
    for (int32_t i = 0; i < count; ++i) {
        // The shift rounds down, so an offset of -1/256 counts as pixel -1 and not as pixel 0.
        const int64_t at = base + (map[i] >> 8);
        // With base -2 and map 0, 128, 256, 384, 512 the positions are -2, -2, -1, -1, 0, so first
        // ends at 4.
        if (at < 0) s.first = i + 1;
        if (!ended && at >= limit) {
            s.end = i;
            ended = true;
        }
    }
    // A map that reaches the limit before its last negative position gives an empty span, never
    // one of negative length, so callers can clear up to first and from end on.
    s.end = std::max(s.end, s.first);
    return s;
}

void ClearRows(uint8_t* dst, int32_t width, int32_t first, int32_t end)
{
    for (int32_t y = first; y < end; ++y) Px_Clear(dst + static_cast<size_t>(y) * width * 4, width * 4);
}

// The samplers by kind, from the first's picture into `dst` of W x H.
bool Sample(int32_t kind, uint8_t* dst, const LayerRecord* a, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
            int32_t width100, int32_t height100, int32_t W, int32_t H)
{
    switch (kind) {
    case RESIZE_NEAREST:
        // These divisions drop the hundredths toward zero: corner 250 becomes pixel 2, and -150
        // becomes -1.
        Out_ScaleNearest(dst, a->pixels, x1 / 100, y1 / 100, x2 / 100, y2 / 100, a->width, a->height, W, H);
        return true;
    case RESIZE_BILINEAR:
        // The parallel jobs round differently: which one runs follows the SIMD switches.
        (g_cpuSse && g_allowSse ? Out_ScaleSmoothParallel : Out_ScaleSmooth)(
            dst, a->pixels, x1, y1, x2, y2, a->width, a->height, width100, height100);
        return true;
    case RESIZE_BICUBIC:
        Cg_ResizeBicubic(dst, a->pixels, x1 / 100, y1 / 100, x2 / 100, y2 / 100, a->width, a->height, W, H);
        return true;
    case RESIZE_SUPERSAMPLE:
        Cg_ResizeSupersample(dst, a->pixels, x1, y1, x2, y2, a->width, a->height, width100, height100);
        return true;
    // Lanczos takes whatever has no case of its own, so a kind added to KnownKind needs a case
    // here too. It ignores the rectangle, and it is the one sampler here that can report failure.
    default: return Cg_ResizeLanczos(dst, a->pixels, a->width, a->height, W, H);
    }
}

} // namespace

int Cg_Resize(TreeNode* first, TreeNode* second, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
              int64_t width100, int64_t height100, uint8_t copy, int32_t kind)
{
    const LayerRecord* a = Layer_Record(first);
    TreeNode* node = copy ? second : first;
    LayerRecord* out = Layer_Record(node);
    const int64_t W = width100 / 100, H = height100 / 100;
    if (!a || !a->pixels || !out || !KnownKind(kind) || x2 < x1 || y2 < y1 || W < 1 || H < 1 || W > 8192 ||
        H > 8192)
        return 0;
    // Reached only once the request has passed every check, so a refused one leaves the target
    // unmarked.
    Layer_MarkDirty(node);

    const bool reuse = copy && out->width == W && out->height == H;
    // Both sides must be strictly smaller; a target equal on one side and larger on the other gets
    // a fresh buffer.
    const bool shrink = copy && out->keepBuffer == 1 && W < out->width && H < out->height;
    // Written where it is read, the picture would be overwritten while it is sampled.
    const bool inPlace = (reuse || shrink) && out->pixels != a->pixels;
    if (inPlace && !out->pixels) return -1;
    uint8_t* dst =
        inPlace ? out->pixels : Layer_NewPixelBuffer(static_cast<int32_t>(W), static_cast<int32_t>(H));
    if (!dst) return -1;
    if (!Sample(kind, dst, a, Corner100(x1), Corner100(y1), Corner100(x2), Corner100(y2),
                Saturate32(width100), Saturate32(height100), static_cast<int32_t>(W),
                static_cast<int32_t>(H))) {
        // Only a buffer made here is freed; one written in place still belongs to the target's
        // record.
        if (!inPlace) Px_Free(dst);
        return -1;
    }
    // The old pixels are freed only now because they may be the very picture just sampled: without
    // copy, out and a are the same record.
    if (!inPlace) {
        out->hasAlpha = a->hasAlpha;
        Px_Free(out->pixels);
        out->pixels = dst;
    } else if (reuse) {
        // The size already matches and the target was marked dirty above; the shrinking case goes
        // on to record its new size.
        return 0;
    }
    out->width = static_cast<int32_t>(W);
    out->height = static_cast<int32_t>(H);
    Layer_MarkDirty(node);
    return 0;
}

void Cg_BuildBicubicTables()
{
    if (g_bicubicReady) return;
    for (int k = 0; k <= 512; ++k) {
        const double t = k / 256.0;
        // At k = 128, f is 0.625 and the entry 160; at k = 384, f is -0.125 and the entry -32. A
        // sample halfway between pixels thus weighs its taps -32, 160, 160, -32, which add up to
        // 256.
        const double f = t <= 1 ? 1 - 2 * t * t + t * t * t : 4 - 8 * t + 5 * t * t - t * t * t;
        g_bicubicKernel[k] = static_cast<int32_t>(256 * f);
    }
    // The largest distance is 512, for tap 3 at fraction 0, which is the last index of
    // g_bicubicKernel.
    for (int m = 0; m < 4; ++m)
        for (int l = 0; l < 256; ++l) g_bicubicDistance[m][l] = std::abs((m - 1) * 256 - l);
    g_bicubicReady = 1;
}

void Cg_ResizeBicubic(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight)
{
    if (!dst || dstWidth <= 0 || dstHeight <= 0 || dstWidth > SCALE_MAP_CAPACITY ||
        dstHeight > SCALE_MAP_CAPACITY)
        return;
    // Source offsets from (x1, y1) in 1/256 pixel: the divisions first, then the product.
    for (int64_t r = 0; r < dstHeight; ++r)
        g_scaleRowMap[r] = Saturate32((((r * 65536) / dstHeight) * (int64_t{y2} - y1 + 1)) >> 8);
    // Column 1 of 4 over x 0..7 gives 16384 * 8 >> 8 = 512, two pixels in. The offset leaves out
    // x1, which Inside and the tap loop add back.
    for (int64_t c = 0; c < dstWidth; ++c)
        g_scaleColMap[c] = Saturate32((((c * 65536) / dstWidth) * (int64_t{x2} - x1 + 1)) >> 8);
    Cg_BuildBicubicTables();

    const Span rows = Inside(g_scaleRowMap, dstHeight, y1, srcHeight);
    const Span cols = Inside(g_scaleColMap, dstWidth, x1, srcWidth);
    // Everything outside the spans has to be cleared explicitly, since a target written in place
    // still holds its former picture.
    ClearRows(dst, dstWidth, 0, rows.first);
    ClearRows(dst, dstWidth, rows.end, dstHeight);
    const size_t stride = static_cast<size_t>(srcWidth) * 4;
    for (int32_t r = rows.first; r < rows.end; ++r) {
        uint8_t* row = dst + static_cast<size_t>(r) * dstWidth * 4;
        Px_Clear(row, cols.first * 4);
        Px_Clear(row + static_cast<size_t>(cols.end) * 4, (dstWidth - cols.end) * 4);
        const int32_t fy = g_scaleRowMap[r] & 255;
        // The first of the four taps lies one pixel before the sample's base pixel, matching row 0
        // of g_bicubicDistance.
        const int64_t top = int64_t{y1} + (g_scaleRowMap[r] >> 8) - 1;
        int32_t wy[4];
        for (int i = 0; i < 4; ++i) wy[i] = g_bicubicKernel[g_bicubicDistance[i][fy]];
        for (int32_t c = cols.first; c < cols.end; ++c) {
            const int32_t fx = g_scaleColMap[c] & 255;
            const int64_t left = int64_t{x1} + (g_scaleColMap[c] >> 8) - 1;
            int64_t sum[4] = {0, 0, 0, 0}, weights = 0;
            for (int i = 0; i < 4; ++i) {
                const int64_t sy = top + i;
                if (sy < 0 || sy >= srcHeight) continue; // taps outside the picture take no part
                for (int j = 0; j < 4; ++j) {
                    const int64_t sx = left + j;
                    if (sx < 0 || sx >= srcWidth) continue;
                    // Truncation can make the sixteen weights miss 256 slightly; dividing by their
                    // actual sum below makes up for that as well as for skipped taps.
                    const int32_t w = wy[i] * g_bicubicKernel[g_bicubicDistance[j][fx]] / 256;
                    const uint8_t* p = src + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4;
                    for (int b = 0; b < 4; ++b) sum[b] += int64_t{w} * p[b];
                    weights += w;
                }
            }
            if (weights == 0) weights = 1;
            // The outer taps weigh negatively, so next to a sharp edge the quotient can fall below
            // 0 or rise above 255.
            for (int b = 0; b < 4; ++b)
                row[c * 4 + b] = static_cast<uint8_t>(std::clamp<int64_t>(sum[b] / weights, 0, 255));
        }
    }
}

void Cg_ResizeSupersample(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100)
{
    const int32_t W = dstWidth100 / 100, H = dstHeight100 / 100;
    // The column map is later refilled for the doubled grid with dstWidth100 / 50 entries, which
    // is 2W or 2W + 1, hence the larger bound on the width.
    if (!dst || W <= 0 || H <= 0 || 2 * int64_t{W} + 1 > SCALE_MAP_CAPACITY || H > SCALE_MAP_CAPACITY) return;
    if (g_scaleContrast) Out_BuildContrastCurves();
    // Whole and fractional start, extent and divisor of each axis; the fraction is added
    // after the division when enlarging, before it when reducing.
    struct Axis {
        int64_t whole, add, pre, extent, divisor;
        int64_t At(int64_t i, int64_t d) const { return add + ((pre + 256 * i) * extent) / d; }
    };
    auto axis = [](int32_t s0, int32_t s1, int32_t size100) {
        Axis a{};
        a.whole = s0 / 100;
        const int64_t fraction = ((s0 - 100 * a.whole) * 256) / 100;
        a.extent = int64_t{s1} - s0;
        // One output pixel less than the size makes the last output land on the far corner: 400
        // hundredths onto 900 gives divisor 800, and output 8 sits at 2048 * 400 / 800 = 1024,
        // four pixels in. A size of exactly 100 would make the divisor 0.
        a.divisor = size100 == 100 ? 100 : int64_t{size100} - 100;
        const bool enlarging = size100 >= a.extent;
        a.add = enlarging ? fraction : 0;
        a.pre = enlarging ? 0 : fraction;
        return a;
    };
    const Axis ax = axis(x1, x2, dstWidth100), ay = axis(y1, y2, dstHeight100);
    auto bend = [](int64_t e, const uint8_t* curve) {
        const int32_t v = Saturate32(e);
        // The curve replaces only the fraction and keeps the whole pixel, for negative offsets
        // too, so the spans are the same with contrast on or off.
        return g_scaleContrast ? (v & ~255) | curve[v & 255] : v;
    };
    for (int32_t r = 0; r < H; ++r) g_scaleRowMap[r] = bend(ay.At(r, ay.divisor), g_contrastRowLut);
    for (int32_t c = 0; c < W; ++c) g_scaleColMap[c] = bend(ax.At(c, ax.divisor), g_contrastColLut);
    // Both spans are measured on the output grid, so this must come before the column map is
    // overwritten with the doubled one.
    const Span rows = Inside(g_scaleRowMap, H, ay.whole, srcHeight);
    const Span cols = Inside(g_scaleColMap, W, ax.whole, srcWidth);

    // The sample columns of the doubled grid.
    const int64_t grid = 2 * int64_t{dstWidth100} - 100 == 0 ? 100 : 2 * int64_t{dstWidth100} - 100;
    for (int32_t c = 0; c < dstWidth100 / 50; ++c) g_scaleColMap[c] = bend(ax.At(c, grid), g_contrastColLut);

    ClearRows(dst, W, 0, rows.first);
    ClearRows(dst, W, rows.end, H);
    if (rows.first >= rows.end) return;
    const ScaleJob job{.dst = dst,
                       .src = src,
                       .srcWidth = srcWidth,
                       .srcHeight = srcHeight,
                       .colStart = cols.first,
                       .colEnd = cols.end,
                       .srcX = x1,
                       .srcY = y1,
                       .srcY1 = y2,
                       .dstWidth = W,
                       .dstWidth100 = dstWidth100,
                       .dstHeight100 = dstHeight100};
    Pool_Scale(JOB_SCALE_SUPERSAMPLE, job, rows.first, rows.end);
}

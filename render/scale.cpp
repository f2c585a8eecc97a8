// The CPU scalers: the row and column maps, the ranges of rows and columns whose sources lie
// inside the picture, the single-thread bilinear loop, and the posts of the pool's nearest
// and bilinear jobs (layers/pool_scale.cpp), which read the same maps.
#include "include/picture_scalers.h"

#include "include/scale_tables.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "layers/px_scale.h"

#include <algorithm>
#include <cstring>
#include <limits>

uint8_t g_contrastColLut[256];
uint8_t g_contrastRowLut[256];
uint8_t g_contrastLutsBuilt = 0;
float g_contrastFactor[2] = {0.0f, 0.0f};
uint8_t g_scaleContrast = 1;

namespace {

uint8_t* Row(uint8_t* dst, int32_t width, int64_t y)
{
    return dst + y * width * 4;
}

void ClearRows(uint8_t* dst, int32_t width, int32_t first, int32_t end)
{
    for (int32_t y = first; y < end; ++y) Px_Clear(Row(dst, width, y), width * 4);
}

// A destination that is larger than the maps can describe: cleared, without the kernels'
// 32-bit byte counts.
void ClearLarge(uint8_t* dst, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) std::memset(Row(dst, width, y), 0, static_cast<size_t>(width) * 4);
}

// Output pixels first .. end - 1 of a map, whose sources base + (entry >> shift) all lie in
// 0 .. limit - 1: from one past the last entry whose source is negative up to the first whose
// source reaches the limit. Every entry between lies inside whatever order the map runs in,
// so the jobs never read outside the picture, even for reversed or wrapped maps.
struct Range {
    int32_t first, end;
    bool Empty() const { return first >= end; }
};

Range InsideRange(const int32_t* map, int32_t count, int64_t base, int shift, int64_t limit)
{
    Range r{0, count};
    bool endFound = false;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t s = base + (map[i] >> shift);
        if (s < 0)
            r.first = i + 1;
        else if (!endFound && s >= limit) {
            r.end = i;
            endFound = true;
        }
    }
    return r;
}

// One axis of the smooth scalers: output pixel i lies at At(i) / 256 source pixels past the
// whole part of the rectangle's start. Enlarging adds the start's fraction after the
// division, reducing before it.
struct Axis {
    int64_t whole; // the start's whole pixel
    int64_t pre, add, extent, divisor;
    int32_t count; // output pixels
    int64_t At(int64_t i) const { return add + ((pre + 256 * i) * extent) / divisor; }
};

Axis SmoothAxis(int32_t s0, int32_t s1, int32_t dst100)
{
    Axis a{};
    a.whole = s0 / 100;
    const int64_t fraction = ((s0 - 100 * a.whole) * 256) / 100;
    a.extent = static_cast<int64_t>(s1) - s0;
    a.divisor = static_cast<int64_t>(dst100) - 100;
    if (a.divisor == 0) a.divisor = 100; // one output pixel
    const bool enlarging = dst100 >= a.extent;
    a.pre = enlarging ? 0 : fraction;
    a.add = enlarging ? fraction : 0;
    a.count = dst100 / 100;
    return a;
}

int32_t Saturate32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Fills `map` from the axis, bending each entry's weight byte through `curve` when given.
void FillSmoothMap(int32_t* map, const Axis& a, const uint8_t* curve)
{
    for (int32_t i = 0; i < a.count; ++i) {
        int32_t e = Saturate32(a.At(i));
        if (curve) e = (e & ~255) | curve[e & 255];
        map[i] = e;
    }
}

// What both smooth scalers share: the maps filled and the ranges found. False when there is
// nothing to draw (a destination without area, or too large: then cleared).
struct SmoothPlan {
    Axis x, y;
    Range cols, rows;
};

bool PlanSmooth(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100, SmoothPlan* p)
{
    p->x = SmoothAxis(sx0, sx1, dstWidth100);
    p->y = SmoothAxis(sy0, sy1, dstHeight100);
    const int32_t width = p->x.count, height = p->y.count;
    if (!dst || width <= 0 || height <= 0) return false;
    if (width > SCALE_MAP_CAPACITY || height > SCALE_MAP_CAPACITY || !src || srcWidth <= 0 ||
        srcHeight <= 0) {
        ClearLarge(dst, width, height);
        return false;
    }
    if (g_scaleContrast) Out_BuildContrastCurves();
    FillSmoothMap(g_scaleColMap, p->x, g_scaleContrast ? g_contrastColLut : nullptr);
    FillSmoothMap(g_scaleRowMap, p->y, g_scaleContrast ? g_contrastRowLut : nullptr);
    p->cols = InsideRange(g_scaleColMap, width, p->x.whole, 8, srcWidth);
    p->rows = InsideRange(g_scaleRowMap, height, p->y.whole, 8, srcHeight);
    return true;
}

// Source rows blended across by the column map for the single-thread smooth scaler, each
// channel (p0 * (256 - fx) + p1 * fx) >> 8 over the computed columns, in 16-bit lanes. Two
// rows are kept, the last two asked for, so an enlarged picture blends each source row
// across once, not once per output row that reads it. The right neighbour is read with
// weight 0 on the last column, where the spare bytes of the source buffer hold it.
class SourceRows {
public:
    SourceRows(const uint8_t* src, int64_t stride, int64_t x0, Range cols)
        : src_(src), stride_(stride), x0_(x0), cols_(cols)
    {
        for (int32_t c = cols.first; c < cols.end; ++c) {
            const int32_t e = g_scaleColMap[c];
            offsets_[c] = (e >> 8) * 4;
            std::fill_n(weights_[c], 4, static_cast<uint16_t>(e & 255));
        }
    }
    const uint16_t* Row(int64_t sy)
    {
        for (int k = 0; k < 2; ++k)
            if (which_[k] == sy) return rows_[k];
        const int k = which_[0] == sy - 1 ? 1 : 0; // keep the row above: it is the next top
        which_[k] = sy;
        Px_ScaleAcross(rows_[k], src_ + sy * stride_ + x0_ * 4, offsets_, weights_, cols_.first, cols_.end, 8);
        return rows_[k];
    }

private:
    const uint8_t* src_;
    int64_t stride_, x0_;
    Range cols_;
    int64_t which_[2] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
    // Scratch kept between calls: the scalers run on one thread at a time.
    static inline uint16_t rows_[2][SCALE_MAP_CAPACITY * 4];
    static inline int32_t offsets_[SCALE_MAP_CAPACITY];
    static inline uint16_t weights_[SCALE_MAP_CAPACITY][4];
};

} // namespace

void Out_BuildContrastCurves()
{
    g_contrastFactor[0] = g_contrastFactor[1] = 1.25f;
    if (g_contrastLutsBuilt) return;
    g_contrastLutsBuilt = 1;
    for (int i = 0; i < 256; ++i) {
        const int v = std::clamp(static_cast<int>((i - 128) * 1.25 + 128), 0, 255); // truncated toward zero
        g_contrastColLut[i] = g_contrastRowLut[i] = static_cast<uint8_t>(v);
    }
}

void Out_ScaleNearest(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight)
{
    if (!dst || dstWidth <= 0 || dstHeight <= 0) return;
    if (dstWidth > SCALE_MAP_CAPACITY || dstHeight > SCALE_MAP_CAPACITY || !src || srcWidth <= 0 ||
        srcHeight <= 0) {
        ClearLarge(dst, dstWidth, dstHeight);
        return;
    }
    // 16.16 steps, accumulated as unsigned words: the maps never go negative.
    auto fill = [](int32_t* map, int32_t count, int32_t s0, int32_t s1) {
        const auto step = static_cast<uint32_t>((static_cast<int64_t>(s1) - s0 + 1) * 65536 / count);
        uint32_t at = 0;
        for (int32_t i = 0; i < count; ++i, at += step) map[i] = static_cast<int32_t>(at >> 16);
    };
    fill(g_scaleColMap, dstWidth, sx0, sx1);
    fill(g_scaleRowMap, dstHeight, sy0, sy1);
    const Range cols = InsideRange(g_scaleColMap, dstWidth, sx0, 0, srcWidth);
    const Range rows = InsideRange(g_scaleRowMap, dstHeight, sy0, 0, srcHeight);
    if (rows.Empty()) {
        ClearRows(dst, dstWidth, 0, dstHeight);
        return;
    }
    ClearRows(dst, dstWidth, 0, rows.first);
    ClearRows(dst, dstWidth, rows.end, dstHeight);
    ScaleJob job{};
    job.dst = dst;
    job.src = src;
    job.srcWidth = srcWidth;
    job.srcHeight = srcHeight;
    job.colStart = cols.first;
    job.colEnd = cols.end;
    job.srcX = sx0;
    job.srcY = sy0;
    job.dstWidth = dstWidth;
    Pool_Scale(JOB_SCALE_NEAREST, job, rows.first, rows.end);
}

void Out_ScaleSmooth(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                     int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100)
{
    SmoothPlan p;
    if (!PlanSmooth(dst, src, sx0, sy0, sx1, sy1, srcWidth, srcHeight, dstWidth100, dstHeight100, &p)) return;
    const int32_t width = p.x.count, height = p.y.count;
    const Range cols = p.cols.Empty() ? Range{0, 0} : p.cols;
    ClearRows(dst, width, 0, p.rows.first);
    ClearRows(dst, width, std::max(p.rows.end, p.rows.first), height);
    // Each output row blends two source rows already blended across (>> 8): those rows are
    // kept, so that an enlarged picture blends each source row across once, not once per
    // output row that reads it.
    SourceRows across(src, static_cast<int64_t>(srcWidth) * 4, p.x.whole, cols);
    for (int32_t r = p.rows.first; r < p.rows.end; ++r) {
        uint8_t* row = Row(dst, width, r);
        // The row weight comes from the formula itself: the curve bends only the columns.
        const int64_t t = p.y.At(r), sy = p.y.whole + (t >> 8);
        const int fy = static_cast<int>(t & 255);
        if (sy < 0 || sy >= srcHeight) { // only where the map saturated
            Px_Clear(row, width * 4);
            continue;
        }
        Px_Clear(row, cols.first * 4);
        Px_Clear(row + static_cast<int64_t>(cols.end) * 4, (width - cols.end) * 4);
        // The lower row is read with weight 0 on the last source row: the spare row of the
        // source buffer holds it.
        const uint16_t* top = across.Row(sy) + static_cast<int64_t>(cols.first) * 4;
        const uint16_t* bottom = across.Row(sy + 1) + static_cast<int64_t>(cols.first) * 4;
        Px_ScaleDownShift(row + static_cast<int64_t>(cols.first) * 4, top, bottom, fy, (cols.end - cols.first) * 4);
    }
}

void Out_ScaleSmoothParallel(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1,
                             int32_t sy1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100,
                             int32_t dstHeight100)
{
    SmoothPlan p;
    if (!PlanSmooth(dst, src, sx0, sy0, sx1, sy1, srcWidth, srcHeight, dstWidth100, dstHeight100, &p)) return;
    const int32_t width = p.x.count, height = p.y.count;
    if (p.rows.Empty() || p.cols.Empty()) {
        ClearRows(dst, width, 0, height);
        return;
    }
    // The jobs take each column as a byte offset and its weight in 16-bit lanes.
    for (int32_t c = 0; c < width; ++c) {
        const int32_t e = g_scaleColMap[c];
        std::fill_n(g_scaleColWeights[c], 4, static_cast<uint16_t>(e & 255));
        g_scaleColMap[c] = (e >> 8) * 4;
    }
    ClearRows(dst, width, 0, p.rows.first);
    ClearRows(dst, width, p.rows.end, height);
    ScaleJob job{};
    job.dst = dst;
    job.src = src;
    job.srcWidth = srcWidth;
    job.srcHeight = srcHeight;
    job.colStart = p.cols.first;
    job.colEnd = p.cols.end;
    job.srcX = sx0;
    job.srcY = sy0;
    job.srcY1 = sy1;
    job.dstWidth = width;
    job.dstWidth100 = dstWidth100;
    job.dstHeight100 = dstHeight100;
    Pool_Scale(JOB_SCALE_BILINEAR, job, p.rows.first, p.rows.end);
}

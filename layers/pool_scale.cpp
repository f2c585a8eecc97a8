// The scaling jobs of the worker pool (nearest, bilinear, supersampled) and the scaler maps
// they read. The maps and the computed row and column ranges come from the poster, which
// builds them for the same source; a source row outside the picture is still never read.
#include "include/scale_tables.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "layers/px_scale.h"

#include "foundation/memory.h"
#include "include/pixel_settings.h"

#include <algorithm>
#include <cstring>

int32_t g_scaleRowMap[SCALE_MAP_CAPACITY];
int32_t g_scaleColMap[SCALE_MAP_CAPACITY];
uint16_t g_scaleColWeights[SCALE_MAP_CAPACITY][4];

namespace {

// Two sample rows of the supersampling job per worker, allocated at a worker's first such
// job and kept until the pool stops, so that no job allocates.
uint8_t* g_sampleRows[POOL_MAX_WORKERS];
constexpr size_t SAMPLE_ROW_BYTES = SCALE_MAP_CAPACITY * 4;

// The bilinear job's source rows blended across (16-bit sums), two per worker with the source
// row each holds, kept like the sample rows: an output row shares them with the rows before.
struct AcrossRows {
    uint16_t* lanes; // 2 rows of SCALE_MAP_CAPACITY * 4 lanes
    int64_t row[2];
};
AcrossRows g_acrossRows[POOL_MAX_WORKERS];

struct Columns {
    int first, end;
};

// The job's column range within the output row and the maps.
Columns ColumnRange(const ScaleJob& j, int width, int limit)
{
    const int cap = std::min(width, limit);
    const int first = std::clamp(j.colStart, 0, std::max(cap, 0));
    return {first, std::clamp(j.colEnd, first, std::max(cap, first))};
}

// Clears an output row around the computed columns.
void ClearMargins(uint8_t* row, int width, Columns c)
{
    Px_Clear(row, c.first * 4);
    Px_Clear(row + static_cast<int64_t>(c.end) * 4, (width - c.end) * 4);
}

// The vertical geometry shared by the bilinear and supersampling jobs: output row position
// t (1/256 source pixel below y0) for grid row k of a grid with `divisor` steps.
struct Vertical {
    int64_t iy0, pre, post, extent, divisor;
    int64_t At(int64_t k) const { return ((k * 256 + pre) * extent) / divisor + post; }
};

Vertical VerticalFor(const ScaleJob& j, int64_t span100)
{
    const int64_t iy0 = j.srcY / 100;
    const int64_t fy0 = ((j.srcY - 100 * iy0) * 256) / 100;
    const int64_t extent = static_cast<int64_t>(j.srcY1) - j.srcY;
    int64_t divisor = span100 - 100;
    if (divisor == 0) divisor = 100;
    // Enlarging adds the start fraction after the division, reducing before it.
    const bool enlarging = j.dstHeight100 >= extent;
    return {iy0, enlarging ? 0 : fy0, enlarging ? fy0 : 0, extent, divisor};
}

} // namespace

void Pool_FreeScratch()
{
    for (uint8_t*& rows : g_sampleRows) {
        Px_Free(rows);
        rows = nullptr;
    }
    for (AcrossRows& a : g_acrossRows) {
        Px_Free(a.lanes);
        a.lanes = nullptr;
    }
}

void Pool_JobScaleNearest(int32_t worker)
{
    const PoolJob& job = g_poolJobs[worker];
    const ScaleJob& j = job.scale;
    const int width = j.dstWidth;
    const Columns cols = ColumnRange(j, width, SCALE_MAP_CAPACITY);
    for (int r = std::max(job.rowStart, 0); r < std::min(job.rowEnd, SCALE_MAP_CAPACITY); ++r) {
        uint8_t* row = j.dst + static_cast<int64_t>(r) * width * 4;
        const int64_t sy = static_cast<int64_t>(j.srcY) + g_scaleRowMap[r];
        if (sy < 0 || sy >= j.srcHeight) {
            Px_Clear(row, width * 4);
            continue;
        }
        ClearMargins(row, width, cols);
        const uint8_t* src = j.src + (sy * j.srcWidth + j.srcX) * 4;
        for (int x = cols.first; x < cols.end; ++x)
            std::memcpy(row + x * 4, src + static_cast<int64_t>(g_scaleColMap[x]) * 4, 4);
    }
}

void Pool_JobScaleBilinear(int32_t worker)
{
    const PoolJob& job = g_poolJobs[worker];
    const ScaleJob& j = job.scale;
    const int width = j.dstWidth100 / 100;
    const int64_t ix0 = j.srcX / 100, stride = static_cast<int64_t>(j.srcWidth) * 4;
    const Vertical v = VerticalFor(j, j.dstHeight100);
    const Columns cols = ColumnRange(j, width, SCALE_MAP_CAPACITY);
    AcrossRows& cache = g_acrossRows[worker];
    if (!cache.lanes)
        cache.lanes = static_cast<uint16_t*>(Px_Alloc(2 * SCALE_MAP_CAPACITY * 4 * sizeof(uint16_t)));
    cache.row[0] = cache.row[1] = -1; // a new picture each job
    // Source row sy blended across: from the cache, or made into the slot not holding the row
    // above (the next output row's top).
    auto across = [&](int64_t sy) -> const uint16_t* {
        for (int k = 0; k < 2; ++k)
            if (cache.row[k] == sy) return cache.lanes + k * SCALE_MAP_CAPACITY * 4;
        const int k = cache.row[0] == sy - 1 ? 1 : 0;
        cache.row[k] = sy;
        uint16_t* lanes = cache.lanes + k * SCALE_MAP_CAPACITY * 4;
        Px_ScaleAcross(lanes, j.src + sy * stride + ix0 * 4, g_scaleColMap, g_scaleColWeights, cols.first, cols.end, 0);
        return lanes;
    };
    for (int r = std::max(job.rowStart, 0); r < job.rowEnd; ++r) {
        uint8_t* row = j.dst + static_cast<int64_t>(r) * width * 4;
        const int64_t t = v.At(r), sy = v.iy0 + (t >> 8);
        const int fy = static_cast<int>(t & 255);
        if (sy < 0 || sy >= j.srcHeight || !cache.lanes) {
            Px_Clear(row, width * 4);
            continue;
        }
        ClearMargins(row, width, cols);
        // The row below is read with weight 0 on the last source row: the spare row holds it.
        const uint16_t* top = across(sy);
        const uint16_t* bottom = across(sy + 1);
        Px_ScaleDownHigh(row + cols.first * 4, top + cols.first * 4, bottom + cols.first * 4, fy,
                         (cols.end - cols.first) * 4);
    }
}

void Pool_JobScaleSupersample(int32_t worker)
{
    const PoolJob& job = g_poolJobs[worker];
    const ScaleJob& j = job.scale;
    const int width = j.dstWidth100 / 100;
    const int64_t ix0 = j.srcX / 100, stride = static_cast<int64_t>(j.srcWidth) * 4;
    const Vertical v = VerticalFor(j, 2 * static_cast<int64_t>(j.dstHeight100));
    // Two sample columns per output column, each with a map entry.
    const Columns cols = ColumnRange(j, width, SCALE_MAP_CAPACITY / 2);
    if (!g_sampleRows[worker])
        g_sampleRows[worker] = static_cast<uint8_t*>(Px_AllocZeroed(2 * SAMPLE_ROW_BYTES));
    uint8_t* samples = g_sampleRows[worker];
    for (int r = std::max(job.rowStart, 0); r < job.rowEnd; ++r) {
        uint8_t* row = j.dst + static_cast<int64_t>(r) * width * 4;
        if (!samples || j.srcWidth <= 0 || j.srcHeight <= 0) { // nothing to sample from
            Px_Clear(row, width * 4);
            continue;
        }
        ClearMargins(row, width, cols);
        for (int k = 0; k < 2; ++k) {
            const int64_t t = v.At(2 * static_cast<int64_t>(r) + k);
            const int64_t sy = std::clamp<int64_t>(v.iy0 + (t >> 8), 0, j.srcHeight - 1);
            const int fy = static_cast<int>(t & 255);
            uint8_t* out = samples + k * SAMPLE_ROW_BYTES;
            for (int c = 2 * cols.first; c < 2 * cols.end; ++c) {
                const int e = g_scaleColMap[c];
                const int64_t sx = std::clamp<int64_t>(ix0 + (e >> 8), 0, j.srcWidth - 1);
                const int fx = e & 255;
                const uint8_t* p = j.src + sy * stride + sx * 4;
                const uint8_t* q = p + stride;
                for (int b = 0; b < 4; ++b) {
                    const int top = (p[b] * (256 - fx) + p[b + 4] * fx) >> 8;
                    const int bottom = (q[b] * (256 - fx) + q[b + 4] * fx) >> 8;
                    out[c * 4 + b] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy) >> 8);
                }
            }
        }
        const uint8_t* a = samples;
        const uint8_t* b = samples + SAMPLE_ROW_BYTES;
        auto avg = [](int x, int y) { return (x + y + 1) >> 1; };
        for (int x = cols.first; x < cols.end; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const int left = avg(a[8 * x + ch], b[8 * x + ch]),
                          right = avg(a[8 * x + 4 + ch], b[8 * x + 4 + ch]);
                row[x * 4 + ch] = static_cast<uint8_t>(avg(left, right));
            }
    }
}

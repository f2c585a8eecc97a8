// The compose and inflate jobs of the worker pool, and the dispatch by job code.
#include "layers/blend.h"
#include "layers/pool.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Each row of the job's share of the blit rectangle: the target row and the layer and mask
// rows at the same place.
template <class Draw> void ComposeRows(int32_t worker, Draw draw)
{
    const PoolJob& job = g_poolJobs[worker];
    const ComposeJob& c = job.compose;
    if (c.width <= 0) return; // the blend routines need at least one pixel
    const int32_t bytes = c.width * 4;
    // The share is cut to rows 0 .. height - 1, and the 64-bit counter makes the offsets below
    // 64-bit too. With dstX 2, dstY 3 and targetWidth 100, row 1 starts at byte ((3 + 1) * 100 +
    // 2) * 4 = 1608.
    for (int64_t r = std::max(job.rowStart, 0); r < std::min(job.rowEnd, c.height); ++r) {
        uint8_t* target = c.target + ((c.dstY + r) * c.targetWidth + c.dstX) * 4;
        const uint8_t* layer = c.layer + ((c.srcY + r) * c.layerWidth + c.srcX) * 4;
        // The mask uses the layer's corner but its own row width.
        const uint8_t* mask = c.mask ? c.mask + ((c.srcY + r) * c.maskWidth + c.srcX) * 4 : nullptr;
        draw(target, layer, mask, bytes);
    }
}

void ComposeUnmasked(int32_t worker, bool alpha)
{
    const ComposeJob& c = g_poolJobs[worker].compose;
    const int o = Blend_ClampOpacity(c.opacity);
    // Mode and opacity hold for the whole job, so the row routine is picked once and gets the same
    // clamped opacity on every row.
    const BlendRow row = alpha ? Blend_AlphaRoutine(c.blendMode, o) : Blend_OpaqueRoutine(c.blendMode, o);
    ComposeRows(worker,
                [row, o](uint8_t* t, const uint8_t* l, const uint8_t*, int32_t n) { row(t, l, o, n); });
}

void ComposeMasked(int32_t worker, bool alpha)
{
    const ComposeJob& c = g_poolJobs[worker].compose;
    if (!c.mask) return ComposeUnmasked(worker, alpha); // a mask without pixels masks nothing
    // Masked row routines take no opacity argument; each row gets the threshold and vagueness
    // instead.
    const BlendMaskedRow row =
        alpha ? Blend_MaskedAlphaRoutine(c.blendMode) : Blend_MaskedRoutine(c.blendMode, c.opacity);
    const int32_t p = c.maskThreshold, v = c.maskVagueness;
    ComposeRows(worker, [row, p, v](uint8_t* t, const uint8_t* l, const uint8_t* m, int32_t n) {
        row(t, l, m, p, v, n);
    });
}

} // namespace

void Pool_JobComposeOpaque(int32_t worker)
{
    ComposeUnmasked(worker, false);
}
void Pool_JobComposeAlpha(int32_t worker)
{
    ComposeUnmasked(worker, true);
}
void Pool_JobComposeMasked(int32_t worker)
{
    ComposeMasked(worker, false);
}
void Pool_JobComposeMaskedAlpha(int32_t worker)
{
    ComposeMasked(worker, true);
}

// The halves go to adjoining ranges: with part1Unpacked 1000, worker 1 writes from pixels + 1000.
// Each worker fills only its own slot, in its own record, so the poster has to collect the results
// from two records.
void Pool_JobInflate(int32_t worker)
{
    if (worker > 1) return; // two halves, workers 0 and 1
    InflateJob& f = g_poolJobs[worker].inflate;
    uint8_t* dst = worker == 0 ? f.pixels : f.pixels + f.part1Unpacked;
    // On entry to uncompress this is the room at dst; on success it holds the bytes written.
    uLongf size = worker == 0 ? f.part1Unpacked : f.part2Unpacked;
    const uint8_t* src = worker == 0 ? f.part1 : f.part2;
    const uLong packed = worker == 0 ? f.part1Packed : f.part2Packed;
    f.status[worker] = uncompress(dst, &size, src, packed);
    // A failed half reports 0 bytes even if some were written. A complete stream shorter than
    // expected still gives Z_OK, with the smaller count.
    f.produced[worker] = f.status[worker] == Z_OK ? size : 0;
}

void Pool_JobDeviceRows(int32_t worker)
{
    const PoolJob& job = g_poolJobs[worker];
    // With more workers than rows some shares are empty: 3 rows over 4 workers give worker 0
    // rowStart 0 and rowEnd 0, and the callback is skipped.
    if (job.device.rows && job.rowStart < job.rowEnd)
        job.device.rows(job.device.context, job.rowStart, job.rowEnd, worker);
}

void Pool_RunJob(int32_t worker)
{
    switch (g_poolJobs[worker].code) {
    case JOB_SCALE_NEAREST: return Pool_JobScaleNearest(worker);
    case JOB_SCALE_BILINEAR: return Pool_JobScaleBilinear(worker);
    case JOB_SCALE_SUPERSAMPLE: return Pool_JobScaleSupersample(worker);
    case JOB_COMPOSE_OPAQUE: return Pool_JobComposeOpaque(worker);
    case JOB_COMPOSE_MASKED: return Pool_JobComposeMasked(worker);
    case JOB_COMPOSE_ALPHA: return Pool_JobComposeAlpha(worker);
    case JOB_COMPOSE_MASKED_ALPHA: return Pool_JobComposeMaskedAlpha(worker);
    case JOB_INFLATE: return Pool_JobInflate(worker);
    case JOB_DEVICE_ROWS: return Pool_JobDeviceRows(worker);
    default: return;
    }
}

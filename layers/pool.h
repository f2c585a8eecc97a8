// The worker pool: a few threads started once that run row-parallel picture work. There is
// no queue. Each worker owns one job record; a poster splits an operation's rows evenly over
// the workers, hands each its share, and waits until all are done. Exactly one thread posts
// (the one running the frame step), and a job never posts, so one operation runs at a time
// and the shared tables it reads (the scaler maps, g_ruleRamp) stay still while it runs.
//
// Results never depend on the number of workers: every job works row by row. Without
// started workers (before start-up, after shutdown, or in tools and tests) a post runs the
// same jobs on the calling thread.
//
// Workers leave only when the pool is stopped, never on g_stopFlag, so a fatal report
// between two posts cannot leave the next post waiting for a worker that has gone.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int POOL_MAX_WORKERS = 64;

enum PoolJobCode : int32_t {
    JOB_NONE = 0,
    JOB_SCALE_NEAREST = 11,
    JOB_SCALE_BILINEAR = 21,
    JOB_SCALE_SUPERSAMPLE = 41,
    JOB_COMPOSE_OPAQUE = 101,
    JOB_COMPOSE_MASKED = 102,
    JOB_COMPOSE_ALPHA = 103,
    JOB_COMPOSE_MASKED_ALPHA = 104,
    JOB_DEVICE_ROWS = 201,
    JOB_INFLATE = 1001,
};

// One layer drawn into a target picture through the blend routines (jobs 101 to 104), over
// the rows 0 .. height - 1 of the clipped blit rectangle.
struct ComposeJob {
    uint8_t* target; // the picture drawn into, targetWidth pixels per row
    int32_t targetWidth;
    const uint8_t* layer; // the layer's picture, layerWidth pixels per row
    int32_t layerWidth;
    const uint8_t* mask; // 102, 104: the mask picture, the layer's size, maskWidth per row
    int32_t maskWidth;
    int32_t srcX, srcY; // the blit rectangle's corner in the layer
    int32_t dstX, dstY; // and in the target
    int32_t width, height;
    int32_t blendMode;     // BlendMode; a value outside 0..18 draws as BLEND_NORMAL
    int32_t opacity;       // 0..256, clamped
    int32_t maskThreshold; // handed to the mask routines (only the rule kernel reads them);
    int32_t maskVagueness; // the poster has built g_ruleRamp from them and the opacity
};

// One scaling of a source picture into a destination (jobs 11, 21, 41). The maps come from
// include/scale_tables.h; rows are output rows. Columns colStart .. colEnd - 1 of each row
// are computed, the others cleared.
struct ScaleJob {
    uint8_t* dst;
    const uint8_t* src; // srcWidth x srcHeight pixels, with the spare row of every buffer
    int32_t srcWidth, srcHeight;
    int32_t colStart, colEnd;
    int32_t srcX, srcY;                // 11: in whole pixels; 21, 41: x0, y0 in hundredths of a pixel
    int32_t srcY1;                     // 21, 41: the lower edge y1, in hundredths
    int32_t dstWidth;                  // 11: the destination width in pixels
    int32_t dstWidth100, dstHeight100; // 21, 41: the destination size times 100
};

// The two independently compressed halves of a kcg picture (job 1001), each a zlib stream.
// Part 1 inflates into pixels, part 2 into pixels + part1Unpacked; neither writes beyond its
// unpacked size.
struct InflateJob {
    uint8_t* pixels;
    const uint8_t* part1;
    size_t part1Packed, part1Unpacked;
    const uint8_t* part2;
    size_t part2Packed, part2Unpacked;
    // Results, per part: the zlib result (Z_OK is 0) and the bytes written.
    int status[2];
    size_t produced[2];
};

// Rows of a draw of the software 3D device (render/), job 201: `rows` runs the worker's
// share of the draw's rows on `context`, which the poster keeps unchanged until the post
// returns. `worker` picks the scratch of the worker's own.
struct DeviceRowsJob {
    void (*rows)(const void* context, int32_t first, int32_t end, int32_t worker);
    const void* context;
};

// One worker's job record. The job reads only the block of its code.
struct PoolJob {
    int32_t worker;           // the worker's own index
    int32_t code;             // PoolJobCode; an unknown code does nothing
    int32_t rowStart, rowEnd; // this worker's rows, end exclusive
    ComposeJob compose;
    ScaleJob scale;
    InflateJob inflate;
    DeviceRowsJob device;
};

extern PoolJob g_poolJobs[POOL_MAX_WORKERS];

// Starts g_workerCount workers (1 to POOL_MAX_WORKERS; when it is 0, the count is worked out
// from the processor count, g_minWorkers and g_maxWorkers and stored). 0 on success, or when
// the pool already runs; -1 after a message box when a thread cannot be started, with no
// worker left running.
int App_StartWorkerPool();
// The same, put off until the pool is first used (a post or Pool_RunningWorkers): a game
// starts without waiting for threads its first instruction does not need. A thread that
// cannot be started then shows the same box, and the posts run on the posting thread.
void App_DeferWorkerPool();
// Wakes every worker, lets it leave and joins it. Called once by the shutdown sequence; a
// pool that is not running is left alone.
void App_StopWorkerPool();
// Workers running now (0 when the pool is stopped); a deferred pool starts here.
int Pool_RunningWorkers();
// min(g_maxWorkers, max(processors, g_minWorkers)), at least 1.
int Pool_WorkerCountFor(int processors);

// ---- Posting (the frame-step thread only; posts are never nested).

// Runs `job` (its code and block) over rows first .. end - 1, split evenly: worker j of n
// takes first + j (end - first) / n up to first + (j + 1) (end - first) / n. Returns when
// every worker is done.
void Pool_Run(const PoolJob& job, int32_t first, int32_t end);
// Draws a layer: code is one of the four compose jobs; rows 0 .. job.height - 1.
void Pool_Compose(int32_t code, const ComposeJob& job);
// Scales: code is one of the three scaling jobs; output rows first .. end - 1.
void Pool_Scale(int32_t code, const ScaleJob& job, int32_t first, int32_t end);
// Runs a device draw's rows first .. end - 1 split over the workers.
void Pool_DeviceRows(const DeviceRowsJob& job, int32_t first, int32_t end);
// Inflates the two halves of a kcg picture: on workers 0 and 1 at once when two or more run,
// otherwise one after the other on the calling thread. Both parts are always tried; the
// results land in job.status and job.produced. 0 when both parts inflated (Z_OK), else -1.
int Pool_Inflate(InflateJob& job);

// ---- The worker side.

// The thread procedure of every worker; returns 0 when the pool stops.
int Pool_WorkerMain(PoolJob* job);
// Runs the job in g_poolJobs[worker] on the calling thread.
void Pool_RunJob(int32_t worker);
// The job routines, each reading g_poolJobs[worker].
void Pool_JobScaleNearest(int32_t worker);
void Pool_JobScaleBilinear(int32_t worker);
void Pool_JobScaleSupersample(int32_t worker);
void Pool_JobComposeOpaque(int32_t worker);
void Pool_JobComposeMasked(int32_t worker);
void Pool_JobComposeAlpha(int32_t worker);
void Pool_JobComposeMaskedAlpha(int32_t worker);
void Pool_JobInflate(int32_t worker);
void Pool_JobDeviceRows(int32_t worker);
// Frees what the jobs keep per worker between jobs; the pool calls it once no worker runs.
void Pool_FreeScratch();

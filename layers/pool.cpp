// The worker pool's threads and the posting handshake. Each worker has a state word, a
// mutex and two condition variables standing in for its start, acknowledge and done events:
// the poster marks the job posted and wakes the worker (start); the worker marks it taken
// (acknowledge) and, when finished, done, and wakes the poster. The poster resets the done
// state itself when it posts, so it never waits for the acknowledge before posting to the
// next worker, and a done left over from an earlier job cannot be mistaken for this one.
//
// A compositor posts once per layer, often for a few rows only, so a sleep and a wake-up
// per post would cost more than the rows. Both sides therefore watch the state word for a
// few tens of microseconds before they sleep on the condition variable; the state is
// changed and the sleeper woken under the mutex, so no wake-up is lost.
#include "layers/pool.h"

#include "foundation/err.h"
#include "include/pixel_settings.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread> // also std::chrono's clocks; <chrono> itself does not build with the CP932 charset

uint8_t g_maxWorkers = 4;
uint8_t g_minWorkers = 1;
uint8_t g_workerCount = 0;
PoolJob g_poolJobs[POOL_MAX_WORKERS];

namespace {

enum SlotState : uint8_t { SLOT_DONE, SLOT_POSTED, SLOT_TAKEN };

struct Worker {
    std::atomic<uint8_t> state{SLOT_DONE};
    std::atomic<bool> leave{false};
    std::mutex lock;
    std::condition_variable start; // a job is posted, or the pool stops
    std::condition_variable done;  // the job is finished
    std::thread thread;
};

std::unique_ptr<Worker> g_workers[POOL_MAX_WORKERS];
int s_running = 0; // written only by the thread that starts, stops and posts
// Set by App_DeferWorkerPool: the workers start at the first post or count query.
bool s_deferred = false;

void StartDeferred()
{
    if (!s_deferred) return;
    s_deferred = false;
    App_StartWorkerPool(); // a failure has shown its box; the posts then run on the poster
}

// How long a side watches the state word before it sleeps. Between looks it offers its core
// to other threads: where the workers outnumber the free cores, the thread it waits for may
// need that very core.
constexpr auto SPIN_TIME = std::chrono::microseconds(50);

// Waits until `ready` holds: watching first, then asleep on `cv`.
template <class Ready> void Await(Worker& w, std::condition_variable& cv, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (int i = 0; !ready(); ++i) {
        if ((i & 7) == 7 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> hold(w.lock);
            cv.wait(hold, ready);
            return;
        }
        std::this_thread::yield();
    }
}

// Sets the state and wakes whoever sleeps on `cv`.
void Signal(Worker& w, std::condition_variable& cv, SlotState state)
{
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.state.store(state, std::memory_order_release);
    }
    cv.notify_one();
}

// Runs jobs 0 .. count - 1 on the workers and waits for all of them; on the calling thread,
// one after the other, when fewer workers run.
void Dispatch(int count)
{
    if (count > s_running) {
        for (int j = 0; j < count; ++j) Pool_RunJob(j);
        return;
    }
    // The poster takes the first share itself: with one worker no thread is woken at all, and
    // with more there is one hand-over fewer to wait for. Worker 0's thread stays idle; its
    // job record and scratch are the poster's while the job runs.
    for (int j = 1; j < count; ++j) Signal(*g_workers[j], g_workers[j]->start, SLOT_POSTED);
    if (count > 0) Pool_RunJob(0);
    for (int j = 1; j < count; ++j) {
        Worker& w = *g_workers[j];
        Await(w, w.done, [&w] { return w.state.load(std::memory_order_acquire) == SLOT_DONE; });
    }
}

} // namespace

int Pool_WorkerMain(PoolJob* job)
{
    // The index from the record's place, not its contents: the poster may already be writing
    // the first job into it.
    const int32_t index = static_cast<int32_t>(job - g_poolJobs);
    Worker& w = *g_workers[index];
    for (;;) {
        Await(w, w.start, [&w] {
            return w.state.load(std::memory_order_acquire) == SLOT_POSTED ||
                   w.leave.load(std::memory_order_acquire);
        });
        if (w.state.load(std::memory_order_acquire) != SLOT_POSTED) return 0; // a posted job still runs first
        w.state.store(SLOT_TAKEN, std::memory_order_relaxed);
        Pool_RunJob(index);
        Signal(w, w.done, SLOT_DONE);
    }
}

int Pool_WorkerCountFor(int processors)
{
    return std::max(1, std::min<int>(g_maxWorkers, std::max<int>(processors, g_minWorkers)));
}

int App_StartWorkerPool()
{
    s_deferred = false;
    if (s_running) return 0;
    if (!g_workerCount)
        g_workerCount = static_cast<uint8_t>(Pool_WorkerCountFor(std::thread::hardware_concurrency()));
    const int count = std::clamp<int>(g_workerCount, 1, POOL_MAX_WORKERS);
    for (int i = 0; i < count; ++i) {
        g_workers[i] = std::make_unique<Worker>();
        g_poolJobs[i] = PoolJob{};
        g_poolJobs[i].worker = i;
        try {
            g_workers[i]->thread = std::thread(Pool_WorkerMain, &g_poolJobs[i]);
        } catch (const std::system_error&) {
            g_workers[i].reset();
            Msg_Box("", "[エラー]\n\nスレッドが起動できませんでした。");
            App_StopWorkerPool();
            return -1;
        }
        s_running = i + 1;
    }
    return 0;
}

void App_DeferWorkerPool()
{
    if (!s_running) s_deferred = true;
}

void App_StopWorkerPool()
{
    s_deferred = false;
    for (auto& w : g_workers) {
        if (!w) continue;
        {
            std::lock_guard<std::mutex> hold(w->lock);
            w->leave.store(true, std::memory_order_release);
        }
        w->start.notify_one();
    }
    for (auto& w : g_workers) {
        if (!w) continue;
        if (w->thread.joinable()) w->thread.join();
        w.reset();
    }
    s_running = 0;
    Pool_FreeScratch();
}

int Pool_RunningWorkers()
{
    StartDeferred();
    return s_running;
}

void Pool_Run(const PoolJob& job, int32_t first, int32_t end)
{
    StartDeferred();
    const int n = std::max(s_running, 1);
    const int64_t rows = std::max<int64_t>(0, static_cast<int64_t>(end) - first);
    for (int j = 0; j < n; ++j) {
        PoolJob& slot = g_poolJobs[j];
        slot = job;
        slot.worker = j;
        slot.rowStart = static_cast<int32_t>(first + j * rows / n);
        slot.rowEnd = static_cast<int32_t>(first + (j + 1) * rows / n);
    }
    Dispatch(n);
}

void Pool_Compose(int32_t code, const ComposeJob& job)
{
    PoolJob p{};
    p.code = code;
    p.compose = job;
    Pool_Run(p, 0, job.height);
}

void Pool_Scale(int32_t code, const ScaleJob& job, int32_t first, int32_t end)
{
    PoolJob p{};
    p.code = code;
    p.scale = job;
    Pool_Run(p, first, end);
}

void Pool_DeviceRows(const DeviceRowsJob& job, int32_t first, int32_t end)
{
    PoolJob p{};
    p.code = JOB_DEVICE_ROWS;
    p.device = job;
    Pool_Run(p, first, end);
}

int Pool_Inflate(InflateJob& job)
{
    StartDeferred();
    for (int j = 0; j < 2; ++j) {
        g_poolJobs[j] = PoolJob{};
        g_poolJobs[j].worker = j;
        g_poolJobs[j].code = JOB_INFLATE;
        g_poolJobs[j].inflate = job;
    }
    Dispatch(2);
    for (int part = 0; part < 2; ++part) {
        job.status[part] = g_poolJobs[part].inflate.status[part];
        job.produced[part] = g_poolJobs[part].inflate.produced[part];
    }
    return job.status[0] == 0 && job.status[1] == 0 ? 0 : -1;
}

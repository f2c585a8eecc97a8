// The sound thread and its command ring. Script commands post entries (node, command,
// value, file name) under g_lock and may wait for them; the thread wakes every 3 ms while
// entries wait and every 20 ms otherwise (while nothing but the ROOT sound's silence plays it
// sleeps until a command comes, looking in twice a second), and in each tick, holding g_lock, mutes or unmutes
// the tree on focus changes, runs the waiting entries through the handler table, steps the
// fades, tracks play positions and refills the buffers. Also the start-up with its watchdog
// on the device set-up, the silent ROOT sound that plays for the whole run, and the
// handlers that load, unload, pause and set positions.
//
// Limits: a full ring makes the poster wait for room (it never overwrites pending entries);
// every wait also ends when the thread has stopped or the run is stopping, so a shutdown
// never hangs on a command. The thread takes no ideal-processor hint.
#include "sound/sound.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "sound/sound_record.h"
#include "vm/thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

std::atomic<uint8_t> g_soundThreadState{0xFF};
TreeNode* g_sndRingNode[SND_RING_SIZE];
uint8_t g_sndRingCmd[SND_RING_SIZE];
char (*g_sndRingName)[SND_RING_NAME_BYTES] = nullptr;
int32_t g_sndRingValue[SND_RING_SIZE];
std::atomic<int32_t> g_sndRingDone[SND_RING_SIZE];
int32_t g_sndRingWrite = 0;
int32_t g_sndRingRead = 0;
std::atomic<uint64_t> g_sndHandled{0};
SndHandler g_sndHandlers[SND_CMD_COUNT] = {};
uint8_t g_dsoundTried = 0;
uint8_t g_soundMuted = 0;
std::atomic<uint64_t> g_sndWakeups{0};

namespace {

constexpr uint8_t THREAD_NOT_STARTED = 0xFF;
constexpr uint8_t THREAD_RUNNING = 0;
constexpr uint8_t THREAD_ENDED = 1;
constexpr uint32_t WATCHDOG_MS = 3000;
constexpr uint32_t TICK_PENDING_MS = 3;
constexpr uint32_t TICK_IDLE_MS = 20;
// How long a quiet thread sleeps when no command wakes it before it closes the output.
constexpr uint32_t QUIET_WAIT_MS = 500;
constexpr int QUIET_WAITS_TO_PAUSE = 2;
// How long a poster waits for room in a full ring while the thread runs; the thread drains
// every entry each tick, so only a thread that stopped draining lets this run out.
constexpr uint32_t RING_FULL_WAIT_MS = 5000;

int OpenDefaultDevice()
{
    return Plat_AudioOpen() == 0 ? SND_OPEN_OK : SND_OPEN_NO_DRIVER;
}

std::thread s_thread;
bool s_manual = false;     // no thread: waits run ticks themselves
bool s_abandoned = false;  // the watchdog gave the thread up
bool s_headless = false;   // no desktop: the main window counts as active
std::condition_variable s_wake; // under g_lock: a command was posted or the run stops

bool ThreadRunning()
{
    return g_soundThreadState.load() == THREAD_RUNNING && !g_stopFlag.load();
}

// One step of a wait: a tick of our own without a thread, else a millisecond's sleep.
void WaitStep()
{
    if (s_manual)
        Snd_ServiceTick();
    else
        Plat_SleepMs(1);
}

TreeNode* Entry(int e)
{
    return g_sndRingNode[e];
}

// The device set-up's failure, told as the Windows sound API's results are told.
void ReportOpenFailure(int result)
{
    const bool required = g_soundMode == 2;
    const char* text = nullptr;
    switch (result) {
    case SND_OPEN_ALLOCATED:
        text = "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。";
        break;
    case SND_OPEN_NO_DRIVER:
        text = required ? "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。"
                        : "サウンド機能が無効になっています。アプリケーション終了までサウンドは出力されません。";
        break;
    case SND_OPEN_OUT_OF_MEMORY: text = "メモリ不足です。"; break;
    case SND_OPEN_INVALID_ARG: text = "無効なパラメータです。"; break;
    case SND_OPEN_NO_AGGREGATION: text = "このオブジェクトは集合体をサポートしません。"; break;
    case SND_OPEN_COOPERATIVE: Err_Report(ERR_SOUND_INIT, 0); return;
    default: return;
    }
    Msg_Box("サウンド初期化エラー", text);
}

// Focus mute, at the start of every tick: a paused run or an inactive main window (unless
// the game runs in the background) pauses the whole tree, keeping every position.
void FollowFocus(TreeNode* first)
{
    const bool runPaused = g_vmPaused.load(std::memory_order_relaxed) == 1;
    const bool active = s_headless || !g_vmMainWindowActive || g_vmMainWindowActive() == 1;
    bool mute = false, unmute = false;
    if (g_runInBackground) {
        mute = runPaused && !g_soundMuted;
        unmute = !runPaused && g_soundMuted;
    } else {
        mute = (runPaused || !active) && !g_soundMuted;
        unmute = !runPaused && active && g_soundMuted;
    }
    if (mute) {
        g_soundMuted = 1;
        Snd_SetPausedTree(first, 1);
    } else if (unmute) {
        g_soundMuted = 0;
        Snd_SetPausedTree(first, 0);
    }
}

void DrainRing()
{
    while (g_sndRingRead != g_sndRingWrite) {
        const int e = g_sndRingRead;
        const uint8_t cmd = g_sndRingCmd[e];
        if (Entry(e) && cmd >= 1 && cmd < SND_CMD_COUNT && g_sndHandlers[cmd]) g_sndHandlers[cmd](e);
        g_sndRingDone[e].store(1);
        g_sndRingRead = (e + 1) % SND_RING_SIZE;
        g_sndHandled.fetch_add(1);
    }
}

// The streams of every node, freed under the lock so that no command reads a voice that is
// going away.
void FreeAll()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_soundRoot) Snd_FreeTree(g_soundRoot->firstChild);
}

bool RingPending()
{
    return g_sndRingRead != g_sndRingWrite;
}

// Under g_lock. True when a tick would change nothing a game sees: no fade runs, nothing
// streams but the ROOT sound, whose silence needs no refill and whose position no game reads.
// An idle game then costs no wake-ups 50 times a second.
bool Quiet()
{
    if (RingPending() || g_stopFlag || !g_soundRoot) return false;
    bool quiet = true;
    Snd_Walk(g_soundRoot->firstChild, [&](TreeNode* node) {
        const SoundRecord* r = Snd_Record(node);
        if (!r) return;
        const uint8_t state = r->state.load();
        if (state == SND_STATE_EMPTY || state == SND_STATE_LOADED) return;
        if (state == SND_STATE_PLAYING && node->priority == SND_ROOT_PRIORITY) return;
        // Paused by the script: only a command brings it back. Paused for the focus, a tick
        // must bring it back the moment the window is active again.
        if (state == SND_STATE_PLAYING && r->pauseTime != 0 && !g_soundMuted) return;
        quiet = false;
    });
    return quiet;
}

void ServiceLoop()
{
    int quietWaits = 0; // quiet waits in a row that ran out with no command
    bool held = false;  // the output device is paused for quiet
    for (;;) {
        bool pending;
        {
            std::unique_lock<std::mutex> lock(g_lock);
            // The clocks of fades and positions are read afresh in each tick, so a long sleep
            // counts as no time for anything that was not running.
            const auto woken = [] { return RingPending() || g_stopFlag; };
            bool timedOut = false;
            if (Quiet()) {
                // Once the output is closed nothing is left to follow but commands and the
                // stop (Snd_Shutdown announces it): the thread sleeps until one comes.
                if (held)
                    s_wake.wait(lock, woken);
                else
                    timedOut = !s_wake.wait_for(lock, std::chrono::milliseconds(QUIET_WAIT_MS), woken);
            }
            g_sndWakeups.fetch_add(1, std::memory_order_relaxed);
            quietWaits = timedOut ? quietWaits + 1 : 0;
            pending = RingPending();
        }
        // A second of nothing to hear pauses the output; the device runs again before the
        // tick that carries the next command, so a sound starts as soon as before. Said again
        // at each quiet look, so the device also pauses once a movie's sound has gone.
        const bool hold = quietWaits >= QUIET_WAITS_TO_PAUSE;
        if (hold || held) Plat_AudioQuiet(hold ? 1 : 0);
        held = hold;
        Plat_SleepMs(pending ? TICK_PENDING_MS : TICK_IDLE_MS);
        if (Snd_ServiceTick()) return;
    }
}

// Under g_lock: tells a start waiting for the thread that its state changed. Nobody waits
// for a thread the watchdog gave up, and such a thread may run on while the process ends, so
// it leaves the main thread's signal alone.
void SignalStartLocked()
{
    if (!s_abandoned) Plat_SignalMain();
}

void ThreadProc()
{
    if (g_soundMode != 0) {
        const int result = g_sndOpenDevice();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_dsoundTried = 1;
            SignalStartLocked();
        }
        if (result == SND_OPEN_OK) {
            g_soundMode = 1;
        } else {
            ReportOpenFailure(result);
            g_soundMode = 0;
        }
    } else {
        std::lock_guard<std::mutex> g(g_lock);
        g_dsoundTried = 1;
    }
    bool run = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_soundThreadState.load() == THREAD_NOT_STARTED) {
            g_soundThreadState = THREAD_RUNNING;
            run = true;
        }
        SignalStartLocked();
    }
    if (run) ServiceLoop();
    FreeAll();
    if (g_soundMode != 0) Plat_AudioClose();
    Plat_ThreadEnd();
    std::lock_guard<std::mutex> g(g_lock);
    g_soundThreadState = THREAD_ENDED;
    SignalStartLocked();
}

void InitRootRecord(TreeNode* root)
{
    new (root->payload) SoundRecord{};
}

// The built-in sound of ROOT: half a second of 8 kHz 8-bit mono silence.
constexpr int32_t ROOT_IMAGE_BYTES = 4044;

} // namespace

int (*g_sndOpenDevice)() = OpenDefaultDevice;

int Tree_AttachSoundRecord(TreeNode* node)
{
    if (!node) return -1;
    void* block = Px_AllocZeroed(sizeof(SoundRecord));
    if (!block) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    node->payload = new (block) SoundRecord{};
    return 0;
}

void Snd_FreeRecord(SoundRecord* record)
{
    if (!record) return;
    record->~SoundRecord();
    Px_Free(record);
}

void Snd_RegisterTreeOwner()
{
    g_treeOwners[TREE_SOUNDS] = {sizeof(SoundRecord), InitRootRecord, Tree_AttachSoundRecord};
}

int Snd_InitRing()
{
    if (!g_sndRingName) {
        g_sndRingName = static_cast<char(*)[SND_RING_NAME_BYTES]>(
            Px_AllocZeroed(sizeof(char[SND_RING_NAME_BYTES]) * SND_RING_SIZE));
        if (!g_sndRingName) {
            Err_Report(ERR_NO_MEMORY, 1);
            return -1;
        }
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_sndRingWrite = g_sndRingRead = 0;
    for (int e = 0; e < SND_RING_SIZE; ++e) {
        g_sndRingNode[e] = nullptr;
        g_sndRingCmd[e] = 0;
        g_sndRingValue[e] = 0;
        g_sndRingDone[e].store(1);
    }
    g_sndHandlers[SND_CMD_LOAD] = Snd_DoLoad;
    g_sndHandlers[SND_CMD_PLAY] = Snd_DoPlay;
    g_sndHandlers[SND_CMD_PAUSE] = Snd_DoPause;
    g_sndHandlers[SND_CMD_STOP_FADE] = Snd_DoStopFade;
    g_sndHandlers[SND_CMD_VOLUME] = Snd_DoVolume;
    g_sndHandlers[SND_CMD_FADE_TARGET] = Snd_DoFadeTarget;
    g_sndHandlers[SND_CMD_LOOP_COUNT] = Snd_DoLoopCount;
    g_sndHandlers[SND_CMD_END_MS] = Snd_DoEndMs;
    g_sndHandlers[SND_CMD_START_MS] = Snd_DoStartMs;
    g_sndHandlers[SND_CMD_LOOP_START_MS] = Snd_DoLoopStartMs;
    g_sndHandlers[SND_CMD_PAN] = Snd_DoPan;
    g_sndHandlers[SND_CMD_SPEED] = Snd_DoSpeed;
    g_sndHandlers[SND_CMD_EXISTS] = Snd_DoExists;
    g_sndHandlers[SND_CMD_UNLOAD] = Snd_DoUnload;
    return 0;
}

int Snd_Post(TreeNode* node, uint8_t cmd, int32_t value, const char* name)
{
    for (uint32_t waited = 0;; ++waited) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            const int w = g_sndRingWrite;
            const int next = (w + 1) % SND_RING_SIZE;
            if (next != g_sndRingRead) {
                g_sndRingNode[w] = node;
                g_sndRingCmd[w] = cmd;
                g_sndRingValue[w] = value;
                if (name) {
                    std::strncpy(g_sndRingName[w], name, SND_RING_NAME_BYTES - 1);
                    g_sndRingName[w][SND_RING_NAME_BYTES - 1] = '\0';
                }
                g_sndRingDone[w].store(0);
                g_sndRingWrite = next;
                s_wake.notify_one();
                return w;
            }
        }
        // Full: the pending entries stay; the poster waits for the thread to make room.
        if (!ThreadRunning() || waited >= RING_FULL_WAIT_MS) {
            Err_Report(ERR_SOUND_RING_FULL, 0);
            return -1;
        }
        WaitStep();
    }
}

bool Snd_WaitDone(int entry)
{
    if (entry < 0) return false;
    while (g_sndRingDone[entry].load() == 0) {
        if (!ThreadRunning()) return false;
        WaitStep();
    }
    return true;
}

bool Snd_WaitEmpty(const SoundRecord* record)
{
    while (record->state.load() != SND_STATE_EMPTY) {
        if (!ThreadRunning()) return false;
        WaitStep();
    }
    return true;
}

uint8_t Snd_ServiceTick()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_soundRoot) return g_stopFlag;
    FollowFocus(g_soundRoot->firstChild);
    DrainRing();
    // The fades, positions and refills walk the tree as it stands after the commands.
    TreeNode* first = g_soundRoot->firstChild;
    Snd_StepFades(first);
    Snd_TrackPositions(first);
    Snd_RefillTree(first);
    return g_stopFlag;
}

int Snd_Start()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_soundThreadState = THREAD_NOT_STARTED;
        g_dsoundTried = 0;
        g_soundMuted = 0;
    }
    s_manual = false;
    s_abandoned = false;
    s_headless = Plat_IsHeadless() != 0;
    if (Snd_InitRing() != 0) return -1;
    try {
        s_thread = std::thread(ThreadProc);
    } catch (const std::system_error&) {
        Msg_Box("", "[エラー]\n\nSoundスレッドが作成できませんでした。");
    }
    // The thread signals when it has tried the device and when its service begins; until it
    // has tried, the watchdog's time runs. The wait runs the calls the thread hands to the
    // main thread (its boxes).
    const uint32_t start = Plat_TickMs();
    for (;;) {
        const uint64_t seen = Plat_MainSignals();
        uint8_t state, tried;
        {
            std::lock_guard<std::mutex> g(g_lock);
            state = g_soundThreadState;
            tried = g_dsoundTried;
        }
        if (state == THREAD_RUNNING) return g_soundMode != 0 && Snd_CreateRoot() < 0 ? -1 : 0;
        if (state == THREAD_ENDED) return 0;
        const uint32_t waited = Plat_TickMs() - start;
        if (!tried && waited >= WATCHDOG_MS) {
            Log_Debug("  Prg.08-03b TimeOut.");
            Msg_Box("", "DirectSoundの初期化でフリーズを検出しました。\r\n強制的に終了します。");
            std::lock_guard<std::mutex> g(g_lock);
            g_soundThreadState = THREAD_ENDED;
            s_abandoned = true;
            return -1;
        }
        Plat_AwaitMainSignal(tried ? WATCHDOG_MS : WATCHDOG_MS - waited, seen);
    }
}

void Snd_Shutdown()
{
    if (s_manual) {
        Snd_StopManual();
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        s_wake.notify_one();
    }
    while (g_soundThreadState.load() == THREAD_RUNNING) Plat_SleepMs(1);
    if (!s_thread.joinable()) return;
    if (s_abandoned)
        s_thread.detach();
    else
        s_thread.join();
}

int Snd_StartManual()
{
    if (Snd_InitRing() != 0 || Plat_AudioOpenCapture() != 0) return -1;
    s_manual = true;
    s_headless = false;
    g_soundMode = 1;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_dsoundTried = 1;
        g_soundMuted = 0;
        g_soundThreadState = THREAD_RUNNING;
    }
    return Snd_CreateRoot() < 0 ? -1 : 0;
}

void Snd_StopManual()
{
    FreeAll();
    Plat_AudioClose();
    std::lock_guard<std::mutex> g(g_lock);
    g_soundThreadState = THREAD_ENDED;
    s_manual = false;
}

bool Snd_EnabledUpTree(const TreeNode* node)
{
    for (; node && node->name; node = node->parent) {
        const SoundRecord* r = Snd_Record(node);
        if (!r || r->enabled != 1) return false;
    }
    return true;
}

bool Snd_PausedUpTree(const TreeNode* node)
{
    for (; node && node->name; node = node->parent) {
        const SoundRecord* r = Snd_Record(node);
        if (r && r->paused) return true;
    }
    return false;
}

namespace {

int SetPausedNode(TreeNode* node, int on)
{
    if (on == 1) return Snd_PauseNode(node);
    // A node comes back only when nothing above it keeps it paused or silent and the tree is
    // not muted for focus.
    if (on == 0 && !g_soundMuted && Snd_EnabledUpTree(node) && !Snd_PausedUpTree(node))
        return Snd_ResumeNode(node);
    return 0;
}

int SetPausedList(TreeNode* first, int on)
{
    for (TreeNode* node = first; node; node = node->nextSibling) {
        if (SetPausedNode(node, on) < 0) return -1;
        if (node->group && node->firstChild && SetPausedList(node->firstChild, on) < 0) return -1;
    }
    return 0;
}

} // namespace

void Snd_SetPausedTree(TreeNode* first, int on)
{
    SetPausedList(first, on);
}

void Snd_SetPausedSubtree(TreeNode* node, int on)
{
    if (!node || SetPausedNode(node, on) < 0) return;
    if (node->group) SetPausedList(node->firstChild, on);
}

int Snd_CreateRoot()
{
    TreeNode* node = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        node = Tree_CreateNode(g_soundRoot, "ROOT", 0, SND_ROOT_PRIORITY);
        if (!node || Tree_AttachSoundRecord(node) != 0) return -1;
        SoundRecord* r = Snd_Record(node);
        std::strcpy(r->fileName, " ");
        r->kind = SND_KIND_WAV;
    }
    Snd_Post(node, SND_CMD_VOLUME, 2);
    Snd_Post(node, SND_CMD_LOAD, 0, " ");
    Snd_Post(node, SND_CMD_PLAY, 0);
    return 0;
}

// The ROOT sound's image, recognised by the node's priority.
void Snd_RootImage(uint8_t* out)
{
    auto put32 = [&](int at, uint32_t v) {
        for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    auto put16 = [&](int at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(out, "RIFF", 4);
    put32(4, ROOT_IMAGE_BYTES - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);    // PCM
    put16(22, 1);    // mono
    put32(24, 8000); // samples per second
    put32(28, 8000); // bytes per second
    put16(32, 1);    // block alignment
    put16(34, 8);    // bits
    std::memcpy(out + 36, "data", 4);
    put32(40, 4000);
    std::memset(out + 44, 0x80, 4000);
}

int32_t Snd_RootImageBytes()
{
    return ROOT_IMAGE_BYTES;
}

// Handlers of the ring that load, unload, pause and set positions.

int Snd_DoLoad(int entry)
{
    TreeNode* node = Entry(entry);
    SoundRecord* r = Snd_Record(node);
    if (!r) return -1;
    if (r->state.load() != SND_STATE_EMPTY) {
        Snd_SetSilence(node);
        Snd_FreeStream(r);
        r->state = SND_STATE_EMPTY;
        return 0;
    }
    std::strncpy(r->fileName, g_sndRingName[entry], SND_FILE_NAME_BYTES - 1);
    r->fileName[SND_FILE_NAME_BYTES - 1] = '\0';
    r->decoderLoops = 0;
    r->loopsPlayed = 0;
    r->passCount = r->loopCount;
    r->lastHalf = 1;
    r->pan = 256;
    r->speed = 256;
    r->startMs = r->loopStartMs = r->endMs = 0;
    r->playedBytes = 0;
    r->wrapLoopStartMs = r->wrapEndMs = 0;
    const int result = Snd_LoadFile(r, node->priority);
    if (result < 0) return result;
    r->state = SND_STATE_LOADED;
    return 0;
}

int Snd_DoPause(int entry)
{
    TreeNode* node = Entry(entry);
    SoundRecord* r = Snd_Record(node);
    if (!r) return -1;
    r->paused = static_cast<uint8_t>(g_sndRingValue[entry]);
    Snd_SetPausedSubtree(node, g_sndRingValue[entry]);
    return 0;
}

int Snd_DoUnload(int entry)
{
    TreeNode* node = Entry(entry);
    SoundRecord* r = Snd_Record(node);
    if (!r || r->state.load() == SND_STATE_EMPTY) return 0;
    r->fileName[0] = '\0';
    Snd_SetSilence(node);
    Snd_FreeStream(r);
    r->state = SND_STATE_EMPTY;
    return 0;
}

int Snd_DoExists(int entry)
{
    return Entry(entry) ? 1 : 0;
}

int Snd_DoLoopCount(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (!r) return 0;
    // Kept in any state: a count given after the sound ended holds for its replay.
    r->passCount = g_sndRingValue[entry];
    if (r->state.load() != SND_STATE_EMPTY) r->decoderLoops = g_sndRingValue[entry];
    return 0;
}

int Snd_DoEndMs(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (r && r->state.load() != SND_STATE_EMPTY)
        r->endMs = static_cast<int32_t>(std::min<int64_t>(g_sndRingValue[entry], r->lengthMs));
    return 0;
}

int Snd_DoStartMs(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (r && r->state.load() != SND_STATE_EMPTY)
        r->startMs = static_cast<int64_t>(g_sndRingValue[entry]) < r->lengthMs ? g_sndRingValue[entry] : 0;
    return 0;
}

int Snd_DoLoopStartMs(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (r && r->state.load() != SND_STATE_EMPTY)
        r->loopStartMs = static_cast<int64_t>(g_sndRingValue[entry]) < r->lengthMs ? g_sndRingValue[entry] : 0;
    return 0;
}

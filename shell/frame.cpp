// The frame step, frame pacing, the main loop's turn and the frame-rate command (see
// frame.h).
//
// Pacing keeps a schedule: g_frameClock is when the current period began. A frame that comes
// early sleeps to the end of its period; a late one moves the schedule by exactly one period,
// so the lateness is made up by the following frames instead of being pushed into the
// future, and three periods of lateness let the next frame skip drawing (the scripts keep
// their pace). Lateness of FRAME_STALL_MS or more is a stall and is forgotten. Every clock
// comparison is a difference of 32-bit millisecond values, so the clock's wrap after 49
// days changes nothing.
#include "shell/frame.h"

#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/emote_wrapper.h"
#include "include/engine_state.h"
#include "include/frame_counters.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/window_record.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "media/motion.h"
#include "media/movie.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/output.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "text/text.h"
#include "vm/arg.h"
#include "vm/thread.h"

uint64_t g_frameCounter = 0;
int32_t g_framesPerSecond = FRAME_RATE_DEFAULT;
int32_t g_frameSkipping = 1;
uint8_t g_skipDraw = 0;
uint8_t g_skipNextDraw = 0;
uint8_t g_firstFrameShown = 0;
std::atomic<uint8_t> g_desktopRedrawPending{0};
uint32_t g_paceAccumulator = 0;
uint32_t g_frameClock = 0;
uint32_t g_frameTime = 0;

namespace {

constexpr int P_FRAMES_PER_SECOND = 0;
constexpr int P_FRAME_SKIPPING = 1;
constexpr uint32_t MOTION_ELAPSED_LIMIT = 10000;
constexpr float MOTION_STALL_STEP = 16.666f;

// No movie covers the frame and pacing did not ask to skip it.
bool DrawingAllowed()
{
    return !g_skipDraw && !Movie_CoversFrame();
}

// The movie drew over the main window's picture: once it no longer covers the frame, the
// whole composed picture goes out again.
void UncoverAfterMovie()
{
    static bool covered = false;
    if (Movie_CoversFrame()) {
        covered = true;
        return;
    }
    if (!covered) return;
    covered = false;
    if (WindowRecord* main = g_windows[0]; main && main->layerNode) Wnd_MarkLayerSetChanged(main);
}

// When the motion players were last handed their time, on the engine clock.
uint32_t s_motionFedAt = 0;
bool s_motionFed = false;

// The time the GPU scene did not consume goes to the players first; then every player gets
// the time that passed since the previous hand-out to advance by when the scene is drawn.
// Measured from one hand-out to the next, it takes in the sleep that paced the frame before:
// the schedule's `now - g_frameClock` would be only this frame's own work after an early
// frame, and motion would crawl by the machine's load instead of running at real time.
void FeedMotionPlayers(uint32_t now)
{
    const uint32_t elapsed = s_motionFed ? now - s_motionFedAt : now - g_frameClock;
    s_motionFedAt = now;
    s_motionFed = true;
    for (int slot = 0; slot < EMOTE_SLOTS; ++slot) {
        if (!g_emotePlayers[slot] || g_motionElapsed[slot] == 0.0f) continue;
        Emote_Progress(g_emotePlayers[slot], g_motionElapsed[slot]);
        g_motionElapsed[slot] = 0.0f;
    }
    for (int slot = 0; slot < EMOTE_SLOTS; ++slot)
        if (g_emotePlayers[slot])
            g_motionElapsed[slot] =
                elapsed > MOTION_ELAPSED_LIMIT ? MOTION_STALL_STEP : static_cast<float>(elapsed);
}

// The frame period that follows a carried fraction `accumulator`, as App_PaceFrame takes it.
uint32_t NextPeriod(uint32_t accumulator, uint32_t step)
{
    return ((accumulator & 0xFFFFu) + step) >> 16;
}

// The frame period in 1/65536 ms at the game's frame rate, as the schedule advances by it.
uint32_t PeriodStep()
{
    const int32_t fps = g_framesPerSecond >= 1 ? g_framesPerSecond : FRAME_RATE_DEFAULT;
    return 65536000u / static_cast<uint32_t>(fps);
}

// g_wndMessagesHandled when the last frame step ended: a message since then may have changed
// what a frame must show, so the loop runs one before it sleeps.
uint64_t s_messagesAtFrame = 0;
// The longest idle sleep before the loop looks again: keeps the frame schedule's walk short.
constexpr uint32_t IDLE_LOOK_MS = 60000;

// Whether every running thread below `group` waits for a deadline not yet reached or at the
// message's click, none for frames or for nothing (those run each frame); the earliest
// deadline goes to *deadline (*timed: there is one).
bool ThreadsWait(const TreeNode* group, uint32_t now, bool* timed, uint32_t* deadline)
{
    for (const TreeNode* node = group ? group->firstChild : nullptr; node; node = node->nextSibling) {
        const auto* rec = static_cast<const ThreadRecord*>(node->payload);
        if (!rec || (rec->run1 & rec->run2) == 0) continue;
        if (node->group) {
            if (!ThreadsWait(node, now, timed, deadline)) return false;
            continue;
        }
        if (rec->waitsForMessage) {
            if (!Text_StandsAtClick()) return false;
            continue;
        }
        if (rec->frameWait || !rec->hasDeadline || Plat_TickReached(now, rec->deadline)) return false;
        if (!*timed || static_cast<int32_t>(rec->deadline - *deadline) < 0) *deadline = rec->deadline;
        *timed = true;
    }
    return true;
}

// Nothing but input or a script deadline can change what the next frames do: no thread runs
// in them, nothing draws, moves, plays or waits to be shown.
bool FramesIdle()
{
    if (g_threadedMode || g_stopFlag || g_frameFreeze || !g_firstFrameShown) return false;
    // Above 1000 frames a second a period can be 0 ms: such a schedule is not walked.
    if (PeriodStep() < 65536u) return false;
    if (g_wndMessagesHandled != s_messagesAtFrame) return false;
    if (g_skipDraw || g_skipNextDraw || g_desktopRedrawPending || g_popupMenuSlot) return false;
    if (g_gpuScene && g_sceneDirty) return false;
    if (g_vmPaused.load() || g_vmExtraPass) return false;
    if (g_movieMciOpen || g_moviePlaying || Movie_CoversFrame()) return false;
    if (g_emoteReady)
        for (const LayerRecord* player : g_emotePlayers)
            if (player) return false;
    return Input_AtRest();
}

// The start of the first frame on the schedule at or after `time`.
uint32_t FrameAtOrAfter(uint32_t time)
{
    const uint32_t step = PeriodStep();
    uint32_t at = g_frameClock;
    for (uint32_t acc = g_paceAccumulator; static_cast<int32_t>(at - time) < 0;) {
        at += NextPeriod(acc, step);
        acc = (acc & 0xFFFFu) + step;
    }
    return at;
}

// The frames whose start passed while the loop slept count as run: each would have counted
// itself and its pass, its input sample and its place on the schedule. The frame due at
// g_frameClock afterwards is the one the loop runs next.
void CountSleptFrames(uint32_t now)
{
    const uint32_t step = PeriodStep();
    uint64_t frames = 0;
    for (uint32_t period = NextPeriod(g_paceAccumulator, step);
         static_cast<int32_t>(now - g_frameClock) >= static_cast<int32_t>(period);
         period = NextPeriod(g_paceAccumulator, step)) {
        g_paceAccumulator = (g_paceAccumulator & 0xFFFFu) + step;
        g_frameClock += period;
        ++frames;
    }
    if (frames == 0) return;
    g_frameCounter += frames;
    g_vmPassCounter += frames;
    Input_SkipFrames(frames);
    g_idleFramesSkipped += frames;
}

// Sleeps instead of running frames while they would change nothing: until input comes, a
// call is handed over, or the frame in which the earliest script deadline falls. True when
// it slept (the message pump that follows takes what woke it).
bool SleepWhileIdle()
{
    if (!FramesIdle()) return false;
    const uint32_t now = Plat_TickMs();
    bool timed = false;
    uint32_t deadline = 0;
    if (!ThreadsWait(g_threadRoot, now, &timed, &deadline)) return false;
    if (uint32_t due; Input_CursorHideDue(&due)) {
        // A frame's time must pass the moment, not reach it.
        if (!timed || static_cast<int32_t>(due + 1 - deadline) < 0) deadline = due + 1;
        timed = true;
    }
    uint32_t timeout = PLAT_WAIT_FOREVER;
    if (timed) {
        if (static_cast<int32_t>(deadline - now) > static_cast<int32_t>(IDLE_LOOK_MS)) deadline = now + IDLE_LOOK_MS;
        const int32_t left = static_cast<int32_t>(FrameAtOrAfter(deadline) - now);
        if (left <= 0) return false;
        timeout = static_cast<uint32_t>(left);
    }
    ++g_idleSleeps;
    if (!Plat_WaitForEvents(timeout)) return false;
    CountSleptFrames(Plat_TickMs());
    return true;
}

} // namespace

uint64_t g_idleSleeps = 0;
uint64_t g_idleFramesSkipped = 0;

uint8_t App_PaceFrame()
{
    const uint32_t step = PeriodStep();
    const uint32_t now = Plat_TickMs();
    g_frameTime = now;
    g_paceAccumulator = (g_paceAccumulator & 0xFFFFu) + step;
    const uint32_t period = g_paceAccumulator >> 16;
    const uint32_t elapsed = now - g_frameClock;
    if (g_emoteReady) FeedMotionPlayers(now);

    // A schedule slightly ahead of the clock (a sleep that woke early) reads as a negative
    // difference: that frame is early too.
    const int32_t ahead = static_cast<int32_t>(elapsed);
    if (ahead < static_cast<int32_t>(period)) {
        if (ahead >= -static_cast<int32_t>(period)) {
            Plat_SleepMs(static_cast<uint32_t>(static_cast<int32_t>(period) - ahead));
            g_frameClock += period;
            g_frameTime = Plat_TickMs();
            return 0;
        }
        // A schedule far ahead of the clock is no schedule at all: start afresh.
        g_frameClock = now;
        return 0;
    }
    uint32_t late = elapsed - period;
    if (late >= FRAME_STALL_MS) late = 0;
    const uint8_t skip = late >= 3 * period && (g_frameSkipping & 1) ? 1 : 0;
    g_frameClock = now - late;
    return skip;
}

int App_AnyMotionPlayerActive()
{
    for (const LayerRecord* layer : g_emotePlayers) {
        const EmoteHandle player = layer ? layer->motionPlayer : 0;
        if (!player) continue;
        if (EmoteDll_IsAnimating(player) == 1 || EmoteDll_IsTimelinePlaying(player, "") == 1) return 1;
    }
    return 0;
}

uint8_t App_FrameStep()
{
    ++g_frameCounter;
    if (g_frameFreeze) return 0;
    if (g_stopFlag) return 1;
    // The desktops here redraw what uncovering a window exposes themselves; the countdown
    // is kept for the code that sets it.
    if (g_desktopRedrawPending) --g_desktopRedrawPending;
    Input_SampleFrame();
    if (g_vmPassCounter == 0) Plat_MarkFirstInstruction();
    if (Vm_RunFramePasses() != 0) return 1;

    TreeNode* firstLayer = g_layerRoot ? g_layerRoot->firstChild : nullptr;
    Layer_ApplyPending(firstLayer);
    UncoverAfterMovie();
    if (DrawingAllowed()) {
        for (WindowRecord* window : g_windows)
            if (window && Comp_DrawWindow(window) != 0) return 1;
    }
    if (!g_firstFrameShown) {
        // The main window appears only once its first picture is composed.
        g_firstFrameShown = 1;
        WindowRecord* main = g_windows[0];
        const int32_t handle = main ? main->handle.load() : WND_NO_HANDLE;
        if (handle != WND_NO_HANDLE && main->show == 1) Plat_WindowShow(handle);
    }
    g_skipNextDraw = App_PaceFrame();
    if (g_emoteReady && App_AnyMotionPlayerActive() == 1) g_sceneDirty = 1;
    Menu_RevealMenuStrip();
    // Asked again: a movie may have started or ended meanwhile.
    if (DrawingAllowed()) {
        for (WindowRecord* window : g_windows)
            if (window && Out_PaintWindow(window) != 0) return 1;
        App_ClearLayerChanges(firstLayer);
    } else if (Movie_CoversFrame() && g_windows[0]) {
        Movie_ShowFrame(g_windows[0]->handle);
    }
    if (const int32_t popup = g_popupMenuSlot) {
        const uint64_t chosen = Menu_TrackPopup(popup, g_popupPos);
        g_popupMenuSlot = 0;
        // The choice reaches the scripts as the main window's menu command (0: none).
        PlatEvent command;
        command.kind = PLAT_EV_COMMAND;
        command.slot = 0;
        command.code = static_cast<int64_t>(chosen);
        Plat_PostEvent(command);
    }
    g_skipDraw = g_skipNextDraw;
    return g_stopFlag;
}

void App_MainLoopTurn()
{
    if (g_stopFlag) {
        // A run stopped outside a frame (a fatal report during the start-up, a report on the
        // sound thread) would otherwise wait for ever behind a window nobody can see.
        if (!App_CloseRequested()) App_RequestClose();
        Plat_SleepMs(1);
        return;
    }
    if (SleepWhileIdle()) return;
    Input_Snapshot();
    if (g_threadedMode) {
        Plat_SleepMs(1);
        return;
    }
    if (App_FrameStep() != 0) App_RequestClose();
    s_messagesAtFrame = g_wndMessagesHandled;
}

void App_BeginTimerPeriod() {}

void App_EndTimerPeriod() {}

void App_SetFrameRate(int32_t fps)
{
    if (fps >= 1) g_framesPerSecond = fps;
}

int Cmd_FrameRate()
{
    if (Arg_Bind(CMD_FRAME_RATE) != 0) return -1;
    if (const int slot = g_paramSlot[P_FRAMES_PER_SECOND])
        App_SetFrameRate(static_cast<int32_t>(g_argValue[slot]));
    if (const int slot = g_paramSlot[P_FRAME_SKIPPING])
        g_frameSkipping = static_cast<int32_t>(g_argValue[slot]);
    return 0;
}

void App_ResetFrameState()
{
    g_frameCounter = 0;
    g_framesPerSecond = FRAME_RATE_DEFAULT;
    g_frameSkipping = 1;
    g_skipDraw = g_skipNextDraw = 0;
    g_firstFrameShown = 0;
    g_desktopRedrawPending = 0;
    g_paceAccumulator = 0;
    g_frameClock = 0;
    g_frameTime = 0;
    s_motionFedAt = 0;
    s_motionFed = false;
    s_messagesAtFrame = 0;
    g_idleSleeps = 0;
    g_idleFramesSkipped = 0;
}

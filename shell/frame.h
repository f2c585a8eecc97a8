// The frame: one turn of the engine. Input is sampled, every script thread runs once (more
// often while a command asks for another pass), the layer tree takes its deferred changes,
// each window is composed and put out, and pacing sleeps so that frames follow each other at
// the configured rate; a frame that ends three periods late lets the next one skip drawing.
// In threaded mode the frames run back to back on an engine thread of their own while the
// main thread only pumps messages and takes input snapshots.
//
// The pacing clock is Plat_TickMs and its sleeps Plat_SleepMs, so the fake clock of the
// platform drives pacing through simulated seconds in tests.
#pragma once
#include "include/frame_counters.h" // g_frameCounter, g_vmPassCounter, g_frameClock

#include <atomic>
#include <cstdint>

inline constexpr int32_t FRAME_RATE_DEFAULT = 60;
// Lateness from this many milliseconds on is a stall: it is forgotten instead of skipping.
inline constexpr uint32_t FRAME_STALL_MS = 250;

extern int32_t g_framesPerSecond; // 60 at start; never below 1
extern int32_t g_frameSkipping;   // 1 at start; bit 0 lets a late frame skip the next draw
extern uint8_t g_skipDraw;        // this frame draws nothing
extern uint8_t g_skipNextDraw;    // pacing's verdict for the next frame
extern uint8_t g_firstFrameShown;
extern std::atomic<uint8_t> g_desktopRedrawPending; // also set by the window procedure
extern uint32_t g_paceAccumulator; // the period in 16.16 milliseconds, its fraction carried
extern uint32_t g_frameTime;       // the current frame's time stamp, set by pacing

// One frame; returns the stop byte (nonzero: the caller closes the main window).
uint8_t App_FrameStep();
// Waits for the frame's period and hands the motion players the time that passed since it
// last did (a stall of more than 10 s counts as one frame's 16.666 ms); 1 when the next
// frame is to skip drawing.
uint8_t App_PaceFrame();
// 1 while any loaded motion player still moves.
int App_AnyMotionPlayerActive();

// One turn of the main loop between two message pumps: a stopped run only sleeps (and asks
// for the close once, so that a run stopped outside a frame still ends); otherwise an input
// snapshot, then a frame step, or in threaded mode a 1 ms sleep.
//
// Without threaded mode, when frames would change nothing (every running script thread waits
// for a deadline or at the message's click, input rests, nothing draws, moves or plays and
// no message came since the last frame) the turn sleeps in the desktop's event wait instead,
// until input, a handed-over call or the frame in which the earliest deadline falls. The
// frames whose time passed meanwhile count as run (frame and pass counters, the input
// counters, the schedule), so scripts read the same counts and times as with every frame run.
void App_MainLoopTurn();
// For tests: the idle sleeps begun, and the frames counted without running.
extern uint64_t g_idleSleeps;
extern uint64_t g_idleFramesSkipped;

// The timer resolution of the run. Linux sleeps are finer than a millisecond already, so
// there is nothing to take or give back; kept as the start-up and shutdown steps they are.
void App_BeginTimerPeriod();
void App_EndTimerPeriod();

// g_framesPerSecond := fps; values below 1 are ignored (a rate of 0 would divide by zero).
void App_SetFrameRate(int32_t fps);
// Command 29: p0 frames per second, p1 frame skipping.
int Cmd_FrameRate();

// The engine thread (threaded mode only). App_StartEngineThread starts it; it runs no frame
// before App_OpenEngineThread, which the start-up calls once its last step is done (so the
// first frame sees the timer bases and the drawing device). App_JoinEngineThread waits for
// it to end (its state 9), serving the main thread's hand-overs meanwhile.
void App_StartEngineThread();
void App_OpenEngineThread();
void App_EngineThread();
void App_RunFrames();
void App_JoinEngineThread();
// 0xFF not started, 0 running, 9 finished; written under g_lock.
uint8_t App_EngineThreadState();

// Back to the values before the first frame (tests that run several runs in one process).
void App_ResetFrameState();

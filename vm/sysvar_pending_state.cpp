// State the system variables read that belongs to parts of the engine still being written,
// at the values it has before those parts run: the start-up (timer bases, the time the run
// began, the project folder and its probe), the screen options command (timers' running
// bytes and stop times), the frame step (frame and pass counters), the text display (the
// message, created at start-up), and the interpreter (the thread being run and what the
// thread variables read of it: while no thread runs, every answer is 0, 0.0 or null). Each
// owner defines its own and deletes its lines here.
#include "include/frame_counters.h"
#include "include/message_record.h"
#include "include/script_timers.h"
#include "include/startup_state.h"

// --- start-up ---
PlatLocalTime g_startLocalTime = {};
char g_projectFolder[ENGINE_FOLDER_BYTES] = "";
uint8_t g_folderReadOnly = 0;

// --- screen options command ---
uint64_t g_timerPauseStart[SCRIPT_TIMERS] = {};

// --- frame step ---
uint64_t g_frameCounter = 0;
uint32_t g_frameClock = 0;

// --- text display ---
MessageRecord* g_message = nullptr;

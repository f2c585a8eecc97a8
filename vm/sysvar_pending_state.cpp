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
#include "vm/thread_values.h"

// --- start-up ---
uint32_t g_timerBase[SCRIPT_TIMERS] = {};
PlatLocalTime g_startLocalTime = {};
char g_projectFolder[ENGINE_FOLDER_BYTES] = "";
uint8_t g_folderReadOnly = 0;

// --- screen options command ---
uint8_t g_timerRunning[SCRIPT_TIMERS] = {1, 1, 1, 1};
uint64_t g_timerPauseStart[SCRIPT_TIMERS] = {};

// --- frame step ---
uint64_t g_frameCounter = 0;
uint64_t g_vmPassCounter = 0;

// --- text display ---
MessageRecord* g_message = nullptr;

// --- interpreter ---
TreeNode* g_curThreadNode = nullptr;

int64_t Vm_LoopCounter()
{
    return 0;
}

int64_t Vm_CallFrameInt(CallValueSet, int)
{
    return 0;
}

double Vm_CallFrameReal(CallValueSet, int)
{
    return 0.0;
}

const char* Vm_CallFrameString(CallValueSet, int)
{
    return nullptr;
}

int32_t Vm_CallFrameCount(CallValueSet)
{
    return 0;
}

uint8_t Vm_CallFrameGiven(CallValueSet, int)
{
    return 0;
}

int64_t Vm_ThreadIntSlot(int)
{
    return 0;
}

double Vm_ThreadRealSlot(int)
{
    return 0.0;
}

const char* Vm_ThreadStringSlot(int)
{
    return nullptr;
}

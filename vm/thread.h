// Script threads and the interpreter: once per pass Vm_RunThreads visits every runnable
// thread of the thread tree and runs its instructions, one handler call each, until a
// handler ends the thread's turn. The frame step runs one pass per frame and more while a
// command asks for another (Vm_RunFramePasses). Everything here runs on the thread that runs
// the frame steps; only g_vmPaused is read elsewhere (the sound thread).
#pragma once
#include "include/frame_counters.h"
#include "include/script_timers.h"
#include "include/thread_record.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct TreeNode;

// The thread being run and the index of its instruction being run (its pc has already
// moved past it). Null between passes: reports then carry no script location.
extern ThreadRecord* g_curThread;
extern TreeNode* g_curThreadNode;
extern uint32_t g_curPc;

extern int g_vmExtraPass; // a command asks for another pass in this frame

// The run pauses while the main window is inactive, unless it may run in the background.
extern std::atomic<uint8_t> g_vmPaused;
extern uint32_t g_vmPauseStart;   // engine clock when the pause began
extern uint8_t g_runInBackground; // 1 at start; the screen options command changes it

// The four script timers (include/script_timers.h): their bases move forward by the time the
// run was paused.

// The debug-mode escape: the cursor visiting the four screen corners offers to quit.
extern uint64_t g_debugInstrCount;
extern uint8_t g_debugCorners;

// What the machine asks of the shell above it. The shell sets them once its windows exist;
// while null there is no window: the run counts as active and nothing waits to be pumped.
// - whether the main window is the active one (its active byte);
// - takes and dispatches every waiting window message; nonzero once the message loop has
//   ended (a quit was seen), which ends the paused run;
// - the cursor on the desktop (the corner escape); Plat_CursorPosition unless replaced.
extern uint8_t (*g_vmMainWindowActive)();
extern int (*g_vmPumpMessages)();
extern void (*g_vmCursorPosition)(int* x, int* y);

// --- Thread records -------------------------------------------------------------------

// A zero-filled record with frame 0 of each stack, both run bytes 1, stored as the node's
// payload. Null for a null node (no report) or after reporting 100010.
ThreadRecord* Tree_AttachThreadRecord(TreeNode* node);
// Frees a record, its frames and its strings.
void Tree_FreeThreadRecord(ThreadRecord* rec);
// The tree's constructor for its first nodes (Tree_CreateRoots): a record, with the system
// byte for "SYSTEM". Installed by Vm_InitOnce.
int Vm_AttachFirstThread(TreeNode* node);

// Takes a thread out of the tree; its node and record are freed at the end of the pass
// (nothing may run it again, but the turn that ended it still reads it).
void Vm_EndThread(TreeNode* node);
// Frees the threads ended so far (the end of every pass does it).
void Vm_FreeEndedThreads();

// Moves the thread into script file `script`: loads its body when needed and points the
// thread at it. 0, or -1 after a report.
int Vm_EnterScript(ThreadRecord* rec, int32_t script);
// Sets the block and loop depths, allocating the frames up to them: 0, or -1 after a
// report (101600 for a depth of NEST_LIMIT or more, 100010).
int Vm_SetDepths(ThreadRecord* rec, int block, int loop);
// Frame d of a stack, allocated zero-filled the first time (100010 reported: null).
BlockFrame* Vm_BlockFrame(ThreadRecord* rec, int d);
LoopFrame* Vm_LoopFrame(ThreadRecord* rec, int d);
CallFrame* Vm_CallFrame(ThreadRecord* rec, int d);
// Copies `text` into a frame string, growing its buffer; null empties it. 0, or -1 after
// reporting 100010.
int Arg_SetFrameString(FrameString* slot, const char* text);
// The text of a frame string ("" before the first write).
inline const char* Vm_FrameText(const FrameString& s)
{
    return s.text ? s.text : "";
}

// --- The interpreter ------------------------------------------------------------------

// 1: bodies run decoded. 0: every instruction runs its handler and every expression is
// walked as byte code, the reference the decoded path is compared with.
extern uint8_t g_vmRunDecoded;

// One pass over the children of a group node, highest order first; returns 0.
int Vm_RunThreads(TreeNode* group);
// The script passes of one frame: a pass over g_threadRoot, again while a command asked for
// another. Returns 1 when the stop flag is set (the frame ends the program), else 0.
int Vm_RunFramePasses();
// The handler of every instruction while the run is paused: pumps window messages until the
// main window is active again, then runs the instruction. 1 when the program ends first.
int Vm_PumpWhilePaused();
// Pause or resume from the main window's active state.
void Vm_UpdatePause();
void Vm_BeginPause();
void Vm_EndPause();

// The text display's per-thread step, called for every thread the pass visits before its
// instructions: releases a thread whose message has been shown. Provided by the text display
// (text/text.h).
int Text_StepMessage(ThreadRecord* thread);

// Where a located report points (the reporter's script locator, installed by Vm_InitOnce):
// the running thread's script file and the line of its instruction being run; 0 between
// passes.
int Vm_LocateScript(const char** scriptName, int* line);

// --- Thread state strings -------------------------------------------------------------

inline constexpr size_t STATE_NAME_LIMIT = 262; // name bytes compared when parsing

// Appends the thread's state string to `out`: its length, or -1 for a missing thread.
int32_t Script_FormatThreadState(std::string& out, const ThreadRecord* thread);
// Puts the thread where a state string says: the characters consumed; 0 after a report
// (900000 for a string that is short, malformed or deeper than the stacks, 102130 for a
// script name no file has, 100010); -1 for a missing text or thread. Nothing changes on
// failure. The body of the new script file is not loaded here: the thread's body is null
// until the caller enters the file (Vm_EnterScript).
int32_t Script_ParseThreadState(const char* text, size_t length, ThreadRecord* thread);

// --- System variables that show the running thread ----------------------------------

// Numbers 48, 53 to 63, 103, 118, 119 and 123: 1 with the value written, 0 for any other
// number. The element is bounded to what the frames and slots hold.
int Vm_ThreadVarInt(int32_t number, int64_t e, int64_t* value);
// The running call's integer argument e (system variable 53) and integer return value e (57):
// 0 beyond the values passed.
inline const CallFrame* Vm_CurrentCall()
{
    return g_curThread ? g_curThread->calls[g_curThread->callDepth] : nullptr;
}
inline int64_t Vm_CallArgInt(int64_t e)
{
    const CallFrame* call = Vm_CurrentCall();
    return call && e > 0 && e <= CALL_VALUES && e <= call->argCount ? call->ints[e] : 0;
}
inline int64_t Vm_ReturnInt(int64_t e)
{
    const CallFrame* call = Vm_CurrentCall();
    return call && e > 0 && e <= CALL_VALUES && e <= call->returnCount ? call->returnInts[e] : 0;
}
// The reader of integer number `number` among them (what Vm_ThreadVarInt gives it), or null.
using SysIntReader = int64_t (*)(int32_t number, int64_t element);
SysIntReader Vm_ThreadVarIntReader(int32_t number);
int Vm_ThreadVarReal(int32_t number, int64_t e, double* value);
int Vm_ThreadVarString(int32_t number, int64_t e, char* buffer, size_t size);

// What the thread and call variables read of the script thread being run: its node, its
// innermost loop, the call frame at its call depth and its start slots. The interpreter
// answers these from its records; between passes, when no thread runs, every answer is 0, 0.0
// or null. Values are numbered 1..16 as scripts number them (index 0 stays 0); callers never
// pass an index outside 0..THREAD_VALUES. Frame thread only.
#pragma once
#include <cstdint>

struct TreeNode;

inline constexpr int THREAD_VALUES = 16;

// The node of the thread being run.
extern TreeNode* g_curThreadNode;

// Which of a call frame's two sets of values: the arguments it was called with, or the
// values a call one deeper returned into it.
enum CallValueSet : int { CALL_ARGUMENTS = 0, CALL_RETURNS = 1 };

// The counter of the innermost open loop; 0 when none is open.
int64_t Vm_LoopCounter();

// Of the call frame at the current thread's call depth: value k as stored, the count the
// call or return gave, and whether value k was given (1) or not (0).
int64_t Vm_CallFrameInt(CallValueSet set, int k);
double Vm_CallFrameReal(CallValueSet set, int k);
const char* Vm_CallFrameString(CallValueSet set, int k); // null while never written
int32_t Vm_CallFrameCount(CallValueSet set);
uint8_t Vm_CallFrameGiven(CallValueSet set, int k);

// The current thread's slot k (its start arguments).
int64_t Vm_ThreadIntSlot(int k);
double Vm_ThreadRealSlot(int k);
const char* Vm_ThreadStringSlot(int k); // null while never written

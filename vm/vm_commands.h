// The command handlers of the script machine itself: declaring and assigning variables,
// labels, jumps, calls, blocks and loops, and the script thread commands. Each returns 0 to
// go on with the next instruction, or -1 to end the thread's turn (a wait, a thread that
// ended, or an error already reported). The shell's command table lists them by slot.
#pragma once
#include "vm/decoded_body.h"

#include <cstdint>

// Variables.
int Cmd_DeclareInt();    // 51
int Cmd_DeclareReal();   // 26
int Cmd_DeclareString(); // 90
int Cmd_Assign();        // 54

// One element assignment operator on variable v, element e: entries 0..8 (=, +=, -=, *=,
// /=, %=, &=, |=, ^=) on integer elements with an integer value, 9..17 the same on real
// elements with a real value. An element out of range, or of a variable of another type, is
// left alone. 0, or -1 after a report (the smallest integer divided by -1).
union AssignValue {
    int64_t i;
    double d;
};
using AssignOp = int (*)(int32_t v, int64_t e, AssignValue value);
inline constexpr int ASSIGN_OPS = 18;
extern const AssignOp g_assignOps[ASSIGN_OPS];

// Labels, jumps and calls.
int Cmd_Jump();        // 43
int Cmd_Call();        // 44
int Cmd_Return();      // 77
int Cmd_LabelExists(); // 53

// The call and return commands of a decoded instruction: its records evaluated as binding
// evaluates them and its values taken where the loader found them, without the slot tables.
// 0 or -1 as the handlers; CMD_USE_HANDLER, before anything is done, where the handler must
// run instead (a label looked up by name, a return at the top level).
inline constexpr int CMD_USE_HANDLER = 2;
int Cmd_CallDecoded(const CallInstr& call, const ArgPlan& plan);
int Cmd_ReturnDecoded(const CallInstr& call, const ArgPlan& plan);

// Blocks.
int Cmd_BlockBegin();     // 45
int Cmd_ElseBranch();     // 11
int Cmd_JumpToBlockEnd(); // 46
int Cmd_BlockBreak();     // 47
int Cmd_BlockRestart();   // 48
int Cmd_BlockEnd();       // 49

// Loops.
int Cmd_LoopBegin();    // 56
int Cmd_LoopBreak();    // 57
int Cmd_LoopContinue(); // 58
int Cmd_LoopEnd();      // 59

// Script threads.
int Cmd_ScriptFileInfo(); // 92
int Cmd_ThreadStart();    // 93
int Cmd_ThreadEnd();      // 94
int Cmd_ThreadInfo();     // 95
int Cmd_Wait();           // 102

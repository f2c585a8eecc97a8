// Script bodies decoded once, when they load: for every instruction what the interpreter's
// turn runs, either a hot command in place (assignment, if / else-if / else / end, the loop
// end, a resolved jump, the commands that do nothing) with its operands decoded, or the
// command's handler; and for every instruction a binding plan (vm/arg.h). A hot command whose
// records would fail the handler's shape checks is left to the handler, which reports them
// when the instruction runs; what the state at run time decides (a depth at its limit, a
// frame not yet made, a variable of another type) is handed to the handler too, before the
// instruction has changed anything.
//
// A body is decoded a chunk of instructions at a time, the first time one of them runs
// (Script_DecodedChunk, vm/script_body.h). The decoded form points into the variable table
// and the command list: when either is replaced (g_vmDataGeneration), the chunks are decoded
// again.
#pragma once
#include "include/thread_record.h"
#include "vm/arg.h"
#include "vm/expr_program.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ScriptBody;

// Counts replacements of the tables decoded bodies point into (the variable table, the
// command list).
extern uint32_t g_vmDataGeneration;

enum InstrKind : uint8_t {
    INSTR_UNDECODED,    // its chunk is not decoded (again) yet
    INSTR_HANDLER,      // the command's handler, the current instruction set for it
    INSTR_NOTHING,      // a command that does nothing, not even binding
    INSTR_ASSIGN,       // the assignment command to a user variable: AssignInstr
    INSTR_BLOCK_BEGIN,  // BranchInstr: condition, next branch, block end
    INSTR_ELSE_IF,      // BranchInstr: condition, next branch
    INSTR_ELSE,         // a plain else
    INSTR_TO_BLOCK_END, // the end of a taken branch
    INSTR_BLOCK_END,
    INSTR_LOOP_END,
    INSTR_JUMP,   // a jump to a label resolved at load
    INSTR_CALL,   // CallInstr; its plan binds the records
    INSTR_RETURN, // CallInstr
    // Block begin and else-if whose condition compares an integer variable (BranchInstr::var)
    // or the value of the condition's first op, one quick op (var null), with an immediate
    // (BranchInstr::imm), by the comparison: = ! > < >= <=.
    INSTR_IF_EQ,
    INSTR_IF_NE,
    INSTR_IF_GT,
    INSTR_IF_LT,
    INSTR_IF_GE,
    INSTR_IF_LE,
    INSTR_ELIF_EQ,
    INSTR_ELIF_NE,
    INSTR_ELIF_GT,
    INSTR_ELIF_LT,
    INSTR_ELIF_GE,
    INSTR_ELIF_LE,
    // `v = v op e` on an integer variable alone, e one quick op (AssignInstr::part): v op e in
    // place while v is an integer and e reads, else as INSTR_ASSIGN.
    INSTR_SELF_INT,
    // `v = e` on an integer variable (its reference the target), e one quick op, such an op and
    // an operator with an immediate (ExprProgram::pair) or two and an operator (duo): in place
    // while v is an integer and e reads, else as INSTR_ASSIGN.
    INSTR_SET_INT,
    // The same on the variable or element that another quick op names (a[i * k] = 1).
    INSTR_SET_ELEM_INT,
};

struct AssignInstr;
struct BranchInstr;
struct CallInstr;

// One instruction as the turn runs it; its details, by its kind, live in its chunk.
struct DecodedInstr {
    uint8_t kind = INSTR_UNDECODED;
    uint8_t op = 0; // the assignments: the assignment operator 0..8
    union {
        const void* none = nullptr;
        const AssignInstr* assign; // INSTR_ASSIGN, INSTR_SELF_INT, INSTR_SET_INT, INSTR_SET_ELEM_INT
        const BranchInstr* branch; // the block begins and else-ifs
        const CallInstr* call;     // INSTR_CALL, INSTR_RETURN
        const ArgPlan* plan;       // INSTR_HANDLER: its binding plan, when it has one
        uintptr_t label;           // INSTR_JUMP
    };
};

struct AssignInstr {
    ExprArg target; // evaluated first, as the handler does: the registers and the element
    // The value as a target of each type reads it: integer ([t]), real ([t + 10]), string
    // ([t + 15]).
    ExprArg values[3];
    VarRecord* var;
    int32_t id; // the target variable: the last one the target names
    // `v = v op e` on the variable alone, v an integer: v op (the part of values[0]); `s = s
    // + e` on a string: e joined in place (the part of values[2]).
    uint8_t selfInt;
    uint8_t selfText;
    const ExprProgram* part; // the part of values[0] when selfInt
};

struct BranchInstr {
    ExprArg condition;
    uint32_t next; // the next branch's instruction, 0 for none
    uint32_t end;  // the block-end instruction (block begin only)
    // The compared forms: the variable of the condition's one op (null: its first op, a quick
    // op, is compared) and the immediate.
    const VarRecord* var;
    int64_t imm;
    // A block begin whose false condition lands on its own block end: the turn closes the
    // block at once, without running that instruction (outside debug mode, which counts it).
    uint8_t closesAtEnd;
    // A false condition whose next branch is a plain else: the turn goes straight into the
    // else's branch (outside debug mode), since that instruction only checks the open block.
    uint8_t skipsElse;
};

// Where value k (1..16) of a call or return comes from: a number, a real (the raw record read
// by entry 7) or a string parameter, by the record (0-based) binding would take it from.
enum CallSource : uint8_t { CALL_SOURCE_NONE, CALL_SOURCE_INT, CALL_SOURCE_REAL, CALL_SOURCE_STRING };
struct CallInstr {
    const ArgPlan* plan; // binds the records
    int32_t label;      // the call's label index as the loader stored it
    uint8_t count;      // values passed (the operand byte, at most 16)
    uint8_t numbersOnly; // every value passed is a number (filling them cannot fail)
    uint64_t unusedLiterals; // string records (the first 64) that are literals no value takes
    uint8_t quick;    // numbers only, each record decoded or an unused literal: run in place
    uint8_t allQuick; // and each a one-op quick program or a literal
    int8_t lastNamed; // then the last record whose program names a variable, -1 for none
    // Of an all-quick call: the records that compute (at most 8; more and allQuick is 0), and
    // the values that are constants (their number in `constant`).
    uint8_t computed[8];
    uint8_t computedCount;
    uint8_t isConstant[17];
    int64_t constant[17];
    uint8_t sources[17];
    uint8_t records[17];
    // Of a quick call, how value k fills: from the number of record pick[k], or (-1) the
    // constant (0 for a value not passed); and the frame's given flags 1 to 16.
    int8_t pick[17];
    uint8_t given[CALL_VALUES];
};

// What the decoded instructions of one chunk point to.
struct DecodedChunk {
    std::vector<AssignInstr> assigns;
    std::vector<BranchInstr> branches;
    std::vector<CallInstr> calls;
    std::vector<ArgPlan> plans;
    std::vector<ArgPlanRecord> planRecords;
    ExprStore exprs;
};

// Decodes `count` instructions of a body from `first` on (a loaded body: its labels resolved,
// its locals created) into out[0 .. count - 1]: what they point to, or null when memory ran
// out (out unchanged: those instructions then run from their handlers).
std::unique_ptr<DecodedChunk> Script_DecodeChunkOf(const ScriptBody& body, uint32_t first, uint32_t count,
                                                   DecodedInstr* out);

// The argument slots: every command handler binds its instruction's arguments into these
// global arrays first (Arg_Bind, vm/arg.h) and then reads parameter p through
// g_paramSlot[p] (0: not given). They hold the current instruction's arguments only until
// the next binding.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int ARG_SLOTS = 100;  // slots 1..99; slot 0 is never used
inline constexpr int ARG_PARAMS = 121; // parameter numbers 0..120
inline constexpr size_t ARG_STRING_BYTES = 4096;

// Argument operators as commands that assign or change a value read them.
enum ArgOperator : int32_t {
    ARG_OP_SET = 0,
    ARG_OP_ADD = 1,
    ARG_OP_SUB = 2,
    ARG_OP_MUL = 3,
    ARG_OP_DIV = 4,
    ARG_OP_MOD = 5, // the assignment command's own four
    ARG_OP_AND = 6,
    ARG_OP_OR = 7,
    ARG_OP_XOR = 8,
};

// Per parameter number: the slot holding it, 0 when the instruction does not give it.
extern uint8_t g_paramSlot[ARG_PARAMS];

// Per slot, copied from the argument record.
extern int32_t g_argParam[ARG_SLOTS];
extern int32_t g_argEvalType[ARG_SLOTS]; // 1..4: integer, real, string (integer), string (real)
extern int32_t g_argOperator[ARG_SLOTS]; // ArgOperator
extern uint32_t g_argExprLen[ARG_SLOTS]; // control-flow commands keep target indexes here
extern uint32_t g_argExprOffset[ARG_SLOTS];

// Per slot, what binding made of it.
extern int64_t g_argValue[ARG_SLOTS];          // number parameters
extern char* g_argString[ARG_SLOTS];           // string parameters: ARG_STRING_BYTES each, kept
extern const uint8_t* g_argRawExpr[ARG_SLOTS]; // raw parameters: the expression, g_argExprLen bytes
// The variable the argument's expression named last, and its element: where commands that
// write a result put it. The flag is set when the expression was a plain reference item.
extern int32_t g_argVarId[ARG_SLOTS];
extern int32_t g_argVarElem[ARG_SLOTS];
extern uint8_t g_argVarFlag[ARG_SLOTS];

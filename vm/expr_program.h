// Expressions decoded once: when a script body loads, every argument expression the machine
// will evaluate is translated into a compact array of ops with resolved operands (the
// variable record, a reader for the loop counter, decoded integer, real and string
// literals), specialised for the arithmetic mode of the evaluator entry that runs it. The
// decoder translates only what it can validate whole, so the run checks no byte code.
//
// What depends on the state at run time is checked when it runs: a subscript out of range,
// a variable whose type changed to or from a string, the smallest integer divided by -1.
// Such an op gives up before anything is reported or written, and the byte-code walk then
// evaluates the expression from the start: every value, report, location and register is
// the walk's own. An expression the decoder refuses is always walked.
//
// Not reentrant, like the walk: one value stack for every run, frame thread only.
#pragma once
#include "include/var_record.h"
#include "vm/expr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One op. Which fields an op reads depends on its code (expr_program.cpp lists them).
struct ExprOp {
    uint8_t code;
    uint8_t keepsElement; // an element push whose index is the last variable's element
    uint16_t count;       // subscripts of an element push; bytes of a string literal
    int32_t id;           // variable number
    union {
        int64_t i;
        double d;
        const char* text;
        int64_t (*reader)(int32_t number, int64_t element); // an integer system variable's
        const VarRecord* sub;                               // a subscript's variable
    } a;
    const VarRecord* var;
    union {
        int64_t i;
        const VarRecord* sub;
    } b;
};

// What a value on the decoded stack holds: the decoder knows it for every position.
enum ExprKind : uint8_t { EXPR_KIND_NONE = 0, EXPR_KIND_INT, EXPR_KIND_REAL, EXPR_KIND_STRING };

struct ExprProgram {
    const ExprOp* ops = nullptr; // set by Expr_FinishStore; until then the first op's index
    uint32_t count = 0;
    // The registers a whole run leaves: the last variable it names (-1: none, the registers
    // keep theirs) and, in the order of ExprRegisters, the flags and the mode.
    int32_t lastId = -1;
    uint8_t refFlag = 0;
    uint8_t prefixFlag = 0;
    uint8_t failed = 0; // always 0: a run that leaves registers did not fail
    uint8_t mode = EXPR_MODE_INT; // ExprMode the program computes in
    uint8_t base = 0;                // the stack height it starts from (1: a part, below)
    uint8_t result = EXPR_KIND_NONE; // kind of position `base` at the end; NONE: nothing pushed
    // `v = v op e` for a variable or a folded element v: the item byte of op ('+' for a join),
    // 0 for other shapes. The next program of the store is then the part: this program
    // without its first op (the read of v, ops[0]) and its last (op), which the caller does
    // itself; the part leaves e at position 1 and the registers as the whole program, but
    // for the element when ops[0] is the access that names it.
    uint8_t partOp = 0;
    uint8_t quick = 0; // one op in integer arithmetic that the hot commands run in place
    // Such an op then an integer operator with an immediate (`x % 2 == 0`, `x * 3 + 1`): the
    // operator's item byte, run in place as well; 0 for other shapes.
    uint8_t pair = 0;
    // Two such ops and an integer operator on their values (`c + $53[3]`, `a[i] * b[j]`): the
    // operator's item byte, run in place as well; 0 for other shapes.
    uint8_t duo = 0;

    const ExprProgram* Part() const { return partOp ? this + 1 : nullptr; }
};

// An argument expression and how it is evaluated: the evaluator entry (g_exprEvaluators
// index) that walks its byte code, and the program decoded for that entry, if any.
struct ExprArg {
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    uint8_t entry = 0;
    const ExprProgram* program = nullptr;
};

// A string value: its bytes (at most EXPR_STRING_BYTES - 1, not always NUL-terminated) and
// their count. Valid until the next evaluation.
struct ExprText {
    const char* bytes;
    uint32_t length;
};

// How an evaluation went: run as decoded, walked as byte code (the program gave up or there
// is none) without or with a failed item (reported, or a refused variable).
enum ExprRun : uint8_t { EXPR_DECODED = 0, EXPR_WALKED = 1, EXPR_FAILED = 2 };

// The programs of one script body and what they point to; kept with the body.
struct ExprStore {
    std::vector<ExprOp> ops;
    std::vector<ExprProgram> programs;
    std::vector<char> literals; // decoded string literals, each with a NUL
};

// The ExprMode an evaluator entry computes in (1..4), or 0 for an empty entry.
int Expr_EntryMode(int entry);

// Decodes `length` bytes of byte code for evaluator entry `entry` into `store`: the index of
// the program, or -1 when the expression is not translated (malformed, a limit passed, a
// type mismatch every run would meet, an item the decoder does not translate). Program
// indexes stay valid; call Expr_FinishStore once every program is in.
int32_t Expr_Decode(ExprStore& store, const uint8_t* code, uint32_t length, int entry);
// Whether program `index` (not yet finished) leaves element 0 as the last variable's element
// whatever runs: it closes no array access that would set it.
bool Expr_KeepsElementZero(const ExprStore& store, int32_t index);
// Points every program at its ops and every literal op at its text; after it the store
// takes no more programs.
void Expr_FinishStore(ExprStore& store);

// Runs a program: true with its result at position `base`, and the registers set as the
// walk sets them; false when it gave up (nothing reported, no register changed).
bool Expr_RunProgram(const ExprProgram& program);

// Evaluations as g_exprEvaluators[entry] gives them: the program when it runs through, the
// byte-code walk otherwise.
ExprRun Expr_ArgInt(const ExprArg& arg, int64_t* value);
ExprRun Expr_ArgReal(const ExprArg& arg, double* value);
// The string into `buffer` (EXPR_STRING_BYTES) with its NUL; the length into `length`.
ExprRun Expr_ArgString(const ExprArg& arg, char* buffer, int32_t* length);
// The string without a copy where the program leaves one: its bytes live in a literal, a
// variable's element (which nothing writes before the caller has used them) or a scratch
// buffer of the evaluator.
ExprRun Expr_ArgText(const ExprArg& arg, ExprText* text);

// The result of a successful run, as the entries of its mode read it: an integer (modes 1
// and 3 read the integer, 2 and 4 truncate the real), a real (1 and 3 convert the integer),
// or the string (empty for a number).
int64_t Expr_ResultInt(const ExprProgram& program);
// A run and its integer result in one: false when the run gives up.
bool Expr_RunInt(const ExprProgram& program, int64_t* value);
double Expr_ResultReal(const ExprProgram& program);
ExprText Expr_ResultText(const ExprProgram& program);

// The expression evaluator: every argument of every instruction is a small byte-code program
// that this one global stack machine runs to an integer, a real or a string. An item is an
// opcode byte, a 16-bit little-endian payload length P and P payload bytes; values go on a
// value stack and the result is position 0. Besides the value an evaluation leaves behind the
// variable (and element) it named last, which is how commands learn where to write.
//
// Not reentrant: every entry shares the stack, the string pool and the registers, and runs
// only on the thread that runs the script machine. Every limit is checked: an expression
// that would pass one is reported (fatal) and its evaluation fails.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int EXPR_STACK = 1024;           // value positions 0..1023
inline constexpr int EXPR_POOL = 1024;            // pool strings 1..1023 per evaluation
inline constexpr size_t EXPR_STRING_BYTES = 4096; // a pool string: at most 4095 bytes and its NUL
inline constexpr int EXPR_MAX_SUBSCRIPTS = 8;
inline constexpr int EXPR_MAX_NESTING = 255; // open array accesses at once

// What the caller wants and how numbers are computed. Integer arithmetic applies in modes 1
// and 3, and in every mode while an array subscript is open.
enum ExprMode : uint8_t {
    EXPR_MODE_INT = 1,
    EXPR_MODE_REAL = 2,
    EXPR_MODE_STRING_INT = 3,
    EXPR_MODE_STRING_REAL = 4,
};

// A stack position: a number in both forms, or a pool string (str != 0) whose number fields
// are 0.
struct ExprValue {
    int64_t i;
    double d;
    uint16_t str;
    uint32_t len; // bytes of the pool string
};

// An item handler reads the item's payload from g_exprPayload; 0, or -1 to fail the
// evaluation. The ',' item's handler is the command handler Cmd_Ignore.
using ExprOpcode = int (*)();
extern ExprOpcode g_exprOpcodes[256];
extern const uint8_t* g_exprPayload;
extern uint16_t g_exprPayloadLength;

extern ExprValue g_exprStack[EXPR_STACK];
extern int32_t g_exprTop;   // positions in use
extern uint8_t g_exprDepth; // array accesses open

// The registers an evaluation leaves, side by side so that a decoded run (vm/expr_program.h)
// sets them in a few stores; the names below are these fields.
struct ExprRegisters {
    int64_t lastVarElem;
    int32_t lastVarId;
    uint8_t refFlag;
    uint8_t prefixFlag;
    uint8_t failed;
    uint8_t mode;
};
extern ExprRegisters g_exprRegisters;
extern uint8_t& g_exprMode; // ExprMode of the running evaluation

// Set by the declaration commands around one evaluation: a plain variable item then pushes
// nothing, and a closing array access leaves its subscripts as the declared sizes.
extern uint8_t g_exprDeclaring;
// Set when an item refused a variable in label mode.
extern uint8_t g_exprRefused;
// 1 when the last evaluation failed (an item reported, or refused a variable in label mode),
// so that a command writes nothing from a value that was never computed.
extern uint8_t& g_exprFailed;

// The variable the last evaluations named: id and element survive evaluations without
// variables; the flags are cleared at the start of each. The reference flag says the
// expression held a reference item ('v'); the prefix flag is 1 for a '`' prefix, 2 for '#'.
extern int32_t& g_exprLastVarId;
extern int64_t& g_exprLastVarElem;
extern uint8_t& g_exprRefFlag;
extern uint8_t& g_exprPrefixFlag;
// The subscripts of the last closed array access (in declaration mode: the declared sizes).
extern int64_t g_exprSubscripts[EXPR_MAX_SUBSCRIPTS];
extern int32_t g_exprSubscriptCount;

// An evaluator entry by what the caller wants. g_exprEvaluators is indexed by an argument's
// evaluation type t (1..4) plus a base: [t] an integer (asInt), [t + 5] a number as a double
// computed in the argument's own arithmetic, [t + 10] a double in real arithmetic (asReal),
// [t + 15] a string (asString). Entries 0, 5, 10 and 15 are empty.
struct ExprEntry {
    int64_t (*asInt)(const uint8_t* code, uint32_t length);
    double (*asReal)(const uint8_t* code, uint32_t length);
    // Writes the string result and its NUL into `buffer` (EXPR_STRING_BYTES) and returns its
    // length; a number result writes the empty string and returns 0.
    int32_t (*asString)(char* buffer, const uint8_t* code, uint32_t length);
};
inline constexpr int EXPR_EVALUATORS = 20;
extern ExprEntry g_exprEvaluators[EXPR_EVALUATORS];

// Runs the items of `code` (`length` bytes) in the current mode: 0, or -1 when an item
// failed (the walk stops there).
int Expr_Run(const uint8_t* code, uint32_t length);

int64_t Expr_EvalInt(const uint8_t* code, uint32_t length);       // integer arithmetic
int64_t Expr_EvalRealToInt(const uint8_t* code, uint32_t length); // real, truncated
double Expr_EvalIntToReal(const uint8_t* code, uint32_t length);  // integer, as a double
double Expr_EvalReal(const uint8_t* code, uint32_t length);       // real arithmetic
int32_t Expr_EvalString(char* buffer, const uint8_t* code, uint32_t length);
int32_t Expr_EvalStringReal(char* buffer, const uint8_t* code, uint32_t length);

// Fills g_exprOpcodes: mode 1 normal, mode 0 label mode (variable items refuse and set
// g_exprRefused, without a report).
void Expr_InstallOpcodes(int mode);
// Fills g_exprEvaluators.
void Expr_InstallEvaluators();

// `text` starts with "0x": writes the value of the up to 16 hexadecimal digits that follow,
// as a signed 64-bit decimal text, into `out` (at least 21 bytes). Returns the characters
// consumed ("0x" and the digits), or -1 for more than 16 digits. "0x" without a digit is 0,
// as an empty decimal text is: a script that converts it goes on with a number.
int Expr_HexTextToDecimal(char* out, const char* text);

// The text of a string literal item's payload (quote byte, characters, closing quote) into
// `text` (EXPR_STRING_BYTES, no NUL written), its length into `n`: 0, or -1 when the closing
// quote is missing.
int Expr_DecodeLiteral(const uint8_t* payload, size_t length, char* text, size_t* n);

// The byte count of the first `length` bytes of `text` to keep when at most `limit` fit:
// never ends between the two bytes of a double-byte character.
size_t Expr_FitLength(const char* text, size_t length, size_t limit);

// Script bodies kvbin\kvt%05d.kbn as the script compiler writes them, and ScriptWriter, which
// describes a script in readable C++ (labels, declarations, assignments, if / else-if /
// else, loops, jumps, calls with arguments and return values, waits, thread commands) and
// resolves every branch target and label into the exact file and label table entries.
//
// A body: a 32-byte header (8 bytes, instruction count, then the sizes of the instruction,
// argument, expression and line regions, 4 bytes), 4-byte instruction records (command,
// argument count, operand, 0), 12-byte argument records (parameter, 0, evaluation type,
// operator, expression length or branch target, expression offset), the expressions' byte
// code and one 32-bit line per instruction. Each region is XORed with the script key, byte
// i with key byte i mod 4.
#pragma once
#include "include/command_codes.h"
#include "tools/gamedata/compiled_files.h"
#include "tools/gamedata/expr_code.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gamedata {

struct CompiledGame;

struct BodyArg {
    uint8_t param = 0;
    uint8_t type = 1;      // evaluation type 1..4
    uint8_t op = 0;        // assignment operator
    std::string expr = {}; // byte code
    int64_t target = -1;   // >= 0: the length field holds this (a branch target) instead
};

struct BodyInstruction {
    uint8_t code = 0;
    uint8_t operand = 0; // values a call or return passes
    std::vector<BodyArg> args = {};
    uint32_t line = 0;
};

// The key g_scriptKey holds: the CRC-32 of the key text, most significant byte first.
std::array<uint8_t, 4> ScriptKey();
// "kvbin\kvt00007.kbn" for script 7.
std::string BodyFileName(uint16_t number);
// The body file of `code`, its regions scrambled with `key`.
std::string ScriptBodyFile(const std::vector<BodyInstruction>& code,
                           const std::array<uint8_t, 4>& key = ScriptKey());

// Evaluation types of expressions.
enum EvalType : uint8_t { EVAL_INT = 1, EVAL_REAL = 2, EVAL_STRING = 3, EVAL_STRING_REAL = 4 };

// A variable the writer knows by name: its number and value type (TYPE_INT, TYPE_REAL,
// TYPE_STRING), which decide how assignments to it and values read from it are typed.
struct ScriptVar {
    uint16_t id;
    uint8_t type;
};
using ScriptVars = std::map<std::string, ScriptVar>;

// A value a call passes or a return gives back: integer, real or string, or a gap (a value
// the caller leaves out).
struct CallValue {
    enum Kind : uint8_t { None, Int, Real, String } kind = None;
    std::string expr; // readable expression
};
inline CallValue IntValue(const std::string& e)
{
    return {CallValue::Int, e};
}
inline CallValue RealValue(const std::string& e)
{
    return {CallValue::Real, e};
}
inline CallValue StringValue(const std::string& e)
{
    return {CallValue::String, e};
}
inline CallValue NoValue()
{
    return {};
}

// One parameter of a command: number, readable expression, evaluation type, operator.
struct Param {
    uint8_t param;
    std::string expr;
    uint8_t type = EVAL_INT;
    uint8_t op = 0;
};

class ScriptWriter {
public:
    explicit ScriptWriter(uint16_t number, ScriptVars vars = {});

    // Names for expressions; a later name with the same spelling replaces the earlier.
    ScriptWriter& Var(const std::string& name, uint16_t id, uint8_t type);
    // The line of the next instruction; each instruction after it takes the next line.
    ScriptWriter& Line(uint32_t line);

    // A label at the next instruction, with the block and loop depths that hold there.
    ScriptWriter& Label(const std::string& name);

    // Declarations: `variable` is "x" or "a[3][4]" (the sizes), `initial` an expression.
    ScriptWriter& DeclareInt(const std::string& variable, const std::string& initial = "0");
    ScriptWriter& DeclareReal(const std::string& variable, const std::string& initial = "0");
    ScriptWriter& DeclareString(const std::string& variable, const std::string& initial = "\"\"");
    // Assignment: `target` is "x" or "a[i][2]", `op` one of = += -= *= /= %= &= |= ^=. The
    // value's evaluation type follows the target's type unless `type` is given.
    ScriptWriter& Set(const std::string& target, const std::string& op, const std::string& value,
                      uint8_t type = 0);

    // if / else if / else / end. Conditions are integer expressions.
    ScriptWriter& If(const std::string& condition);
    ScriptWriter& ElseIf(const std::string& condition);
    ScriptWriter& Else();
    ScriptWriter& EndIf();
    // Break out of, or restart, the n-th enclosing block (n empty: not given).
    ScriptWriter& BlockBreak(const std::string& n = "");
    ScriptWriter& BlockRestart(const std::string& n = "");

    // A loop of `count` rounds (0 skips it, -1 repeats it until broken).
    ScriptWriter& Loop(const std::string& count);
    ScriptWriter& EndLoop();
    ScriptWriter& Break(const std::string& n = "");
    ScriptWriter& Continue(const std::string& n = "");

    // A jump to a label by name, or to the label a string expression names.
    ScriptWriter& Jump(const std::string& label);
    ScriptWriter& JumpTo(const std::string& labelExpression);
    // A call of a label with its arguments; CallTo names the label by a string expression.
    ScriptWriter& Call(const std::string& label, const std::vector<CallValue>& args = {});
    ScriptWriter& CallTo(const std::string& labelExpression, const std::vector<CallValue>& args = {});
    ScriptWriter& Return(const std::vector<CallValue>& values = {});

    ScriptWriter& WaitFrames(const std::string& frames);
    ScriptWriter& WaitMs(const std::string& ms);

    // Any command with its parameters; `operand` for commands that read it.
    ScriptWriter& Command(uint8_t code, const std::vector<Param>& params = {}, uint8_t operand = 0);
    // Message text as the compiler stores it: the literal bytes (code page 932) in place of
    // the append command's expression.
    ScriptWriter& MessageText(const std::string& text);
    // An instruction exactly as given (malformed ones for tests).
    ScriptWriter& Raw(const BodyInstruction& instruction);

    // The byte code of a readable expression with this writer's names; a syntax error
    // aborts (a test's script is wrong).
    std::string Expr(const std::string& text) const;

    uint16_t Number() const { return number_; }
    uint32_t Count() const { return static_cast<uint32_t>(code_.size()); }
    // Every construct must be closed.
    const std::vector<BodyInstruction>& Instructions() const;
    const std::vector<LabelDef>& Labels() const { return labels_; }
    std::string Body() const { return ScriptBodyFile(Instructions()); }
    // Puts the body, its labels and (unless listed) the script into the game.
    void AddTo(CompiledGame& game, const std::string& name = "") const;

private:
    enum class Open { If, Loop };
    struct Construct {
        Open kind;
        std::vector<size_t> endFixes; // records whose target is the construct's end
        int64_t nextFix = -1;         // the branch record waiting for the next branch
    };

    ScriptWriter& Emit(BodyInstruction instruction);
    BodyArg StringArg(uint8_t param, const std::string& expr) const;
    ScriptWriter& CallLike(uint8_t code, int first, const std::string& labelExpr,
                           const std::vector<CallValue>& values);
    void SetTarget(size_t fix, uint32_t target);
    uint8_t TypeOf(const std::string& target) const;

    uint16_t number_;
    ScriptVars vars_;
    VarNames names_;
    uint32_t nextLine_ = 1;
    std::vector<BodyInstruction> code_;
    std::vector<LabelDef> labels_;
    std::vector<Construct> open_;
    int blockDepth_ = 0;
    int loopDepth_ = 0;
};

} // namespace gamedata

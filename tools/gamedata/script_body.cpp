// Writes script bodies, and turns a script described with ScriptWriter into instructions:
// branch targets are patched in once the instruction they point at is written, labels take
// the position and depths where they stand.
#include "tools/gamedata/script_body.h"

#include "foundation/str.h"
#include "include/scramble_keys.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace gamedata {

namespace {

// Builder calls compile their expressions at once and append instructions through Emit or Raw, so
// branches and labels can refer to an instruction by its index in code_. Open If and Loop
// constructs sit on the stack open_, which remembers the argument records still waiting for a
// target; the calls that continue or close a construct fill them in through SetTarget, so they
// must nest properly. Body passes the finished instructions to ScriptBodyFile, which splits them
// into four scrambled regions, and AddTo stores the result with the labels. Wrong use ends the
// process here instead of yielding a partial script.
[[noreturn]] void Misuse(const std::string& what)
{
    std::fprintf(stderr, "ScriptWriter: %s\n", what.c_str());
    std::abort();
}

void Scramble(std::string& region, const std::array<uint8_t, 4>& key)
{
    // The key index starts again at 0 for each region, since a call handles one region. XOR undoes
    // itself, so a second call with the same key restores the plain bytes.
    for (size_t i = 0; i < region.size(); ++i) region[i] = static_cast<char>(region[i] ^ key[i & 3]);
}

// A branch record waiting for its target: instruction index and record index.
size_t Fix(size_t instruction, size_t record)
{
    // The record index takes the low 8 bits, so it must stay below 256; SetTarget splits the value
    // again. Instruction 5, record 2 gives 0x502.
    return instruction << 8 | record;
}

std::string Quoted(const std::string& label)
{
    return "\"" + label + "\"";
}

} // namespace

std::array<uint8_t, 4> ScriptKey()
{
    uint32_t crc = Str_Crc32(kScriptKeyText, sizeof kScriptKeyText - 1);
    return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc)};
}

std::string BodyFileName(uint16_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "kvbin\\kvt%05u.kbn", static_cast<unsigned>(number));
    return name;
}

std::string ScriptBodyFile(const std::vector<BodyInstruction>& code, const std::array<uint8_t, 4>& key)
{
    ByteWriter instructions, args, lines;
    std::string expressions;
    for (const auto& in : code) {
        instructions.U8(in.code);
        instructions.U8(static_cast<uint8_t>(in.args.size()));
        instructions.U8(in.operand);
        instructions.U8(0);
        for (const auto& a : in.args) {
            args.U8(a.param);
            args.U8(0);
            args.U8(a.type);
            args.U8(a.op);
            // A target of 0 or more takes the slot that otherwise holds the expression's length.
            // The offset after it is read before the expression is appended, so two expressions of
            // 3 and 5 bytes get offsets 0 and 3.
            args.U32(a.target >= 0 ? static_cast<uint32_t>(a.target) : static_cast<uint32_t>(a.expr.size()));
            args.U32(static_cast<uint32_t>(expressions.size()));
            expressions += a.expr;
        }
        lines.U32(in.line);
    }
    std::string regions[4] = {instructions.Take(), args.Take(), expressions, lines.Take()};
    ByteWriter out;
    out.Zeros(8);
    out.U32(static_cast<uint32_t>(code.size()));
    // The sizes go out in the order in which the regions follow. The header, 8 + 4 + 4 * 4 + 4 =
    // 32 bytes, stays unscrambled.
    for (auto& region : regions) out.U32(static_cast<uint32_t>(region.size()));
    out.Zeros(4);
    for (auto& region : regions) {
        Scramble(region, key);
        out.Bytes(region);
    }
    return out.Take();
}

ScriptWriter::ScriptWriter(uint16_t number, ScriptVars vars) : number_(number), vars_(std::move(vars))
{
    for (const auto& [name, var] : vars_) names_[name] = var.id;
}

ScriptWriter& ScriptWriter::Var(const std::string& name, uint16_t id, uint8_t type)
{
    vars_[name] = {id, type};
    names_[name] = id;
    return *this;
}

ScriptWriter& ScriptWriter::Line(uint32_t line)
{
    nextLine_ = line;
    return *this;
}

// Uses the names known at this moment, so a later Var call does not change expressions already
// emitted.
std::string ScriptWriter::Expr(const std::string& text) const
{
    std::string error;
    std::string code = AssembleExpr(text, names_, &error);
    if (!error.empty()) Misuse("expression \"" + text + "\": " + error);
    return code;
}

ScriptWriter& ScriptWriter::Emit(BodyInstruction instruction)
{
    instruction.line = nextLine_++;
    code_.push_back(std::move(instruction));
    return *this;
}

ScriptWriter& ScriptWriter::Raw(const BodyInstruction& instruction)
{
    BodyInstruction copy = instruction;
    if (copy.line == 0) copy.line = nextLine_;
    nextLine_ = copy.line + 1;
    code_.push_back(std::move(copy));
    return *this;
}

BodyArg ScriptWriter::StringArg(uint8_t param, const std::string& expr) const
{
    return {param, EVAL_STRING, 0, Expr(expr)};
}

void ScriptWriter::SetTarget(size_t fix, uint32_t target)
{
    code_[fix >> 8].args[fix & 0xFF].target = target;
}

uint8_t ScriptWriter::TypeOf(const std::string& target) const
{
    // Cuts the target at the first character that cannot belong to a name, so "a[i][2]" is looked
    // up as "a". An unknown name counts as an integer.
    size_t end = 0;
    while (end < target.size() &&
           (std::isalnum(static_cast<unsigned char>(target[end])) || target[end] == '_'))
        ++end;
    auto found = vars_.find(target.substr(0, end));
    if (found == vars_.end()) return EVAL_INT;
    switch (found->second.type) {
    case TYPE_REAL: return EVAL_REAL;
    case TYPE_STRING: return EVAL_STRING;
    default: return EVAL_INT;
    }
}

ScriptWriter& ScriptWriter::Label(const std::string& name)
{
    // A label emits nothing; its position is the index the next instruction will get. If and EndIf
    // change the depth after emitting, so a label right after If counts that block and one right
    // after EndIf does not.
    labels_.push_back(
        {name, Count(), number_, static_cast<uint8_t>(blockDepth_), static_cast<uint8_t>(loopDepth_)});
    return *this;
}

ScriptWriter& ScriptWriter::DeclareInt(const std::string& variable, const std::string& initial)
{
    return Emit({CMD_DECLARE_INT, 0, {{0, EVAL_INT, 0, Expr(variable)}, {1, EVAL_INT, 0, Expr(initial)}}});
}

ScriptWriter& ScriptWriter::DeclareReal(const std::string& variable, const std::string& initial)
{
    return Emit({CMD_DECLARE_REAL, 0, {{0, EVAL_INT, 0, Expr(variable)}, {1, EVAL_REAL, 0, Expr(initial)}}});
}

ScriptWriter& ScriptWriter::DeclareString(const std::string& variable, const std::string& initial)
{
    return Emit(
        {CMD_DECLARE_STRING, 0, {{0, EVAL_INT, 0, Expr(variable)}, {1, EVAL_STRING, 0, Expr(initial)}}});
}

ScriptWriter& ScriptWriter::Set(const std::string& target, const std::string& op, const std::string& value,
                                uint8_t type)
{
    static const char* const OPS[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    uint8_t code = 0xFF;
    // An operator's place in OPS is its code ("=" is 0, "+=" is 1, "^=" is 8), so the order of the
    // table matters.
    for (uint8_t k = 0; k < 9; ++k)
        if (op == OPS[k]) code = k;
    if (code == 0xFF) Misuse("unknown assignment operator " + op);
    const uint8_t targetType = TypeOf(target);
    // A plain variable is named by reference, so that a system variable is not read first.
    const std::string targetExpr = target.find('[') == std::string::npos ? "&" + target : target;
    return Emit({CMD_ASSIGN,
                 0,
                 {{0, targetType, code, Expr(targetExpr)}, {1, type ? type : targetType, 0, Expr(value)}}});
}

ScriptWriter& ScriptWriter::If(const std::string& condition)
{
    // Record 1 waits for the next branch, record 2 for the block's end. With If at 0, a command,
    // Else, a command and EndIf, the jump lands at 2, the else branch at 3 and the end at 5, so
    // record 1 becomes 3 and record 2 becomes 5. Without a further branch, record 1 keeps its 0.
    const size_t at = code_.size();
    Emit({CMD_BLOCK_BEGIN, 0, {{0, EVAL_INT, 0, Expr(condition)}, {1, 0, 0, {}, 0}, {2, 0, 0, {}, 0}}});
    open_.push_back({Open::If, {Fix(at, 2)}, static_cast<int64_t>(Fix(at, 1))});
    ++blockDepth_;
    return *this;
}

ScriptWriter& ScriptWriter::ElseIf(const std::string& condition)
{
    if (open_.empty() || open_.back().kind != Open::If) Misuse("ElseIf without If");
    // Ends the previous branch, so that it does not run on into the next. It goes out before the
    // index is taken, because the waiting record must point at the else branch and not at this
    // jump.
    Emit({CMD_JUMP_TO_BLOCK_END});
    const size_t at = code_.size();
    Emit({CMD_ELSE_BRANCH, 0, {{0, EVAL_INT, 0, Expr(condition)}, {1, 0, 0, {}, 0}}});
    if (open_.back().nextFix < 0) Misuse("ElseIf after Else");
    SetTarget(static_cast<size_t>(open_.back().nextFix), static_cast<uint32_t>(at));
    open_.back().nextFix = static_cast<int64_t>(Fix(at, 1));
    return *this;
}

ScriptWriter& ScriptWriter::Else()
{
    if (open_.empty() || open_.back().kind != Open::If || open_.back().nextFix < 0) Misuse("Else without If");
    Emit({CMD_JUMP_TO_BLOCK_END});
    const size_t at = code_.size();
    Emit({CMD_ELSE_BRANCH});
    SetTarget(static_cast<size_t>(open_.back().nextFix), static_cast<uint32_t>(at));
    // Nothing waits any more, which makes a second Else or a later ElseIf abort.
    open_.back().nextFix = -1;
    return *this;
}

ScriptWriter& ScriptWriter::EndIf()
{
    if (open_.empty() || open_.back().kind != Open::If) Misuse("EndIf without If");
    // Taken before Emit, so the target is the block end instruction itself and not the one behind
    // it.
    const uint32_t at = Count();
    Emit({CMD_BLOCK_END});
    for (size_t fix : open_.back().endFixes) SetTarget(fix, at);
    open_.pop_back();
    --blockDepth_;
    return *this;
}

ScriptWriter& ScriptWriter::BlockBreak(const std::string& n)
{
    return Command(CMD_BLOCK_BREAK, n.empty() ? std::vector<Param>{} : std::vector<Param>{{0, n}});
}

ScriptWriter& ScriptWriter::BlockRestart(const std::string& n)
{
    return Command(CMD_BLOCK_RESTART, n.empty() ? std::vector<Param>{} : std::vector<Param>{{0, n}});
}

ScriptWriter& ScriptWriter::Loop(const std::string& count)
{
    const size_t at = code_.size();
    Emit({CMD_LOOP_BEGIN, 0, {{0, EVAL_INT, 0, Expr(count)}, {1, 0, 0, {}, 0}}});
    open_.push_back({Open::Loop, {Fix(at, 1)}, -1});
    ++loopDepth_;
    return *this;
}

ScriptWriter& ScriptWriter::EndLoop()
{
    // Looks at the innermost construct only, so closing a loop while an If inside it is still open
    // aborts.
    if (open_.empty() || open_.back().kind != Open::Loop) Misuse("EndLoop without Loop");
    const uint32_t at = Count();
    Emit({CMD_LOOP_END});
    for (size_t fix : open_.back().endFixes) SetTarget(fix, at);
    open_.pop_back();
    --loopDepth_;
    return *this;
}

ScriptWriter& ScriptWriter::Break(const std::string& n)
{
    return Command(CMD_LOOP_BREAK, n.empty() ? std::vector<Param>{} : std::vector<Param>{{0, n}});
}

ScriptWriter& ScriptWriter::Continue(const std::string& n)
{
    return Command(CMD_LOOP_CONTINUE, n.empty() ? std::vector<Param>{} : std::vector<Param>{{0, n}});
}

ScriptWriter& ScriptWriter::Jump(const std::string& label)
{
    return JumpTo(Quoted(label));
}

ScriptWriter& ScriptWriter::JumpTo(const std::string& labelExpression)
{
    return Emit({CMD_JUMP, 0, {StringArg(0, labelExpression)}});
}

// The parameter number carries position and type: integers start at `first`, reals 16 higher,
// strings 32 higher. A 17th integer would take the first real's number, hence the limit. Call
// starts at 1 because parameter 0 is the label; Return has no label and starts at 0. A call with
// an integer, a gap and a real writes parameters 0, 1 and 19 and operand 3.
ScriptWriter& ScriptWriter::CallLike(uint8_t code, int first, const std::string& labelExpr,
                                     const std::vector<CallValue>& values)
{
    if (values.size() > 16) Misuse("more than 16 values");
    BodyInstruction in{code, static_cast<uint8_t>(values.size()), {}};
    if (!labelExpr.empty()) in.args.push_back(StringArg(0, labelExpr));
    for (size_t k = 1; k <= values.size(); ++k) {
        const CallValue& v = values[k - 1];
        const int p = first + static_cast<int>(k) - 1;
        switch (v.kind) {
        case CallValue::Int: in.args.push_back({static_cast<uint8_t>(p), EVAL_INT, 0, Expr(v.expr)}); break;
        case CallValue::Real:
            in.args.push_back({static_cast<uint8_t>(p + 16), EVAL_REAL, 0, Expr(v.expr)});
            break;
        case CallValue::String:
            in.args.push_back({static_cast<uint8_t>(p + 32), EVAL_STRING, 0, Expr(v.expr)});
            break;
        // A gap writes no record, yet it counts in the operand and keeps later values at their
        // positions.
        case CallValue::None: break;
        }
    }
    return Emit(std::move(in));
}

ScriptWriter& ScriptWriter::Call(const std::string& label, const std::vector<CallValue>& args)
{
    return CallLike(CMD_CALL, 1, Quoted(label), args);
}

ScriptWriter& ScriptWriter::CallTo(const std::string& labelExpression, const std::vector<CallValue>& args)
{
    return CallLike(CMD_CALL, 1, labelExpression, args);
}

ScriptWriter& ScriptWriter::Return(const std::vector<CallValue>& values)
{
    return CallLike(CMD_RETURN, 0, "", values);
}

// Frames and milliseconds share one command; the parameter number, 0 or 1, tells them apart.
ScriptWriter& ScriptWriter::WaitFrames(const std::string& frames)
{
    return Command(CMD_WAIT, {{0, frames}});
}

ScriptWriter& ScriptWriter::WaitMs(const std::string& ms)
{
    return Command(CMD_WAIT, {{1, ms}});
}

ScriptWriter& ScriptWriter::Command(uint8_t code, const std::vector<Param>& params, uint8_t operand)
{
    BodyInstruction in{code, operand, {}};
    for (const Param& p : params) in.args.push_back({p.param, p.type, p.op, Expr(p.expr)});
    return Emit(std::move(in));
}

ScriptWriter& ScriptWriter::MessageText(const std::string& text)
{
    BodyInstruction in{CMD_MESSAGE_APPEND_TEXT, 0, {}};
    // The text bypasses Expr, and because target stays -1 its byte count lands in the length
    // field.
    in.args.push_back({0, EVAL_STRING, 0, text});
    return Emit(std::move(in));
}

const std::vector<BodyInstruction>& ScriptWriter::Instructions() const
{
    // Targets are patched as constructs close, so unfinished code would still hold the initial
    // zeros. Body and AddTo pass through this check too.
    if (!open_.empty()) Misuse("a block or loop is still open");
    return code_;
}

void ScriptWriter::AddTo(CompiledGame& game, const std::string& name) const
{
    bool listed = false;
    for (auto& entry : game.scripts) {
        if (entry.number != number_) continue;
        listed = true;
        if (!name.empty()) entry.name = name;
    }
    if (!listed)
        game.scripts.push_back(
            {number_, name.empty() ? "script" + std::to_string(number_) + ".txt" : name, 0});
    for (const auto& label : labels_) {
        // The default game's start label gives way to the script's own.
        if (label.name == "SYSTEM_START")
            std::erase_if(game.labels, [](const LabelDef& l) { return l.name == "SYSTEM_START"; });
        game.labels.push_back(label);
    }
    // An earlier body with this number is dropped first, so adding the script replaces it.
    std::erase_if(game.bodies, [this](const BodyFile& b) { return b.number == number_; });
    game.bodies.push_back({number_, Body()});
}

} // namespace gamedata

// Decoding a loaded body: the kind of every instruction, the hot commands' operands and the
// binding plans. Everything here is checked the way the handlers check it when they run; an
// instruction they would refuse keeps its handler, which then reports exactly what it does.
#include "vm/decoded_body.h"

#include "include/thread_record.h"
#include "vm/command_table.h"
#include "vm/compiled_data.h"
#include "vm/expr_program_ops.h"
#include "vm/script_body.h"
#include "vm/var.h"
#include "vm/vm_commands.h"

#include <algorithm>
#include <iterator>
#include <new>

uint32_t g_vmDataGeneration = 0;

namespace {

// Indexes stand in for pointers into the body's vectors until every vector is final.
template <class T> const T* Index(size_t index)
{
    return reinterpret_cast<const T*>(index + 1);
}
template <class T> const T* Resolve(const T* index, const T* base)
{
    return index ? base + (reinterpret_cast<uintptr_t>(index) - 1) : nullptr;
}

// An instruction while its chunk is decoded: its details by their index in the chunk's lists.
struct Work {
    uint8_t kind = INSTR_HANDLER;
    uint8_t op = 0;
    uint32_t detail = 0; // the index of the kind's details, or the label
    const ArgPlan* plan = nullptr;
};

class BodyDecoder {
public:
    explicit BodyDecoder(const ScriptBody& body) : body_(body) {}

    // The decoded form of `count` instructions from `first` on into `decoded`. The lists are
    // made in working lists kept from one chunk to the next, then copied, each at its exact
    // size.
    std::unique_ptr<DecodedChunk> Run(uint32_t first, uint32_t count, DecodedInstr* decoded)
    {
        static DecodedChunk lists;
        static std::vector<Work> work;
        lists.assigns.clear();
        lists.branches.clear();
        lists.calls.clear();
        lists.plans.clear();
        lists.planRecords.clear();
        lists.exprs.ops.clear();
        lists.exprs.programs.clear();
        lists.exprs.literals.clear();
        work.assign(count, Work{});
        out_ = &lists;
        work_ = &work;
        first_ = first;
        for (uint32_t j = first; j < first + count; ++j) Instruction(j);
        auto exact = std::make_unique<DecodedChunk>(lists);
        out_ = exact.get();
        Finish();
        for (uint32_t k = 0; k < count; ++k) decoded[k] = Decoded(work[k]);
        return exact;
    }

private:
    ArgRecord Record(uint32_t j, int i) const
    {
        ArgRecord r;
        std::memcpy(&r, Script_Args(&body_, j) + static_cast<size_t>(i) * ARG_RECORD_BYTES, ARG_RECORD_BYTES);
        return r;
    }
    bool InRegion(const ArgRecord& r) const
    {
        return r.offset <= body_.exprSize && r.length <= body_.exprSize - r.offset;
    }
    static bool Typed(const ArgRecord& r) { return r.evalType >= 1 && r.evalType <= 4; }

    // The record's expression for evaluator entry `entry`, its program decoded when it can be.
    ExprArg Arg(const ArgRecord& r, int entry)
    {
        ExprArg arg{body_.expr + r.offset, r.length, static_cast<uint8_t>(entry), nullptr};
        const int32_t program = Expr_Decode(out_->exprs, arg.code, r.length, entry);
        if (program >= 0) arg.program = Index<ExprProgram>(static_cast<size_t>(program));
        return arg;
    }

    void Instruction(uint32_t j)
    {
        Work& in = (*work_)[j - first_];
        const CmdHandler handler = Script_Handler(&body_, j);
        const int count = Script_ArgCount(&body_, j);
        if (handler == Cmd_Ignore) {
            in.kind = INSTR_NOTHING;
        } else if (handler == Cmd_Assign) {
            Assign(j, in);
        } else if (handler == Cmd_BlockBegin || handler == Cmd_ElseBranch) {
            Branch(j, in, handler == Cmd_BlockBegin);
        } else if (handler == Cmd_JumpToBlockEnd) {
            in.kind = INSTR_TO_BLOCK_END;
        } else if (handler == Cmd_BlockEnd) {
            in.kind = INSTR_BLOCK_END;
        } else if (handler == Cmd_LoopEnd) {
            in.kind = INSTR_LOOP_END;
        } else if (handler == Cmd_Jump && count >= 1 && (Record(j, 0).length & LABEL_RESOLVED_MASK)) {
            in.kind = INSTR_JUMP;
            in.detail = Record(j, 0).length & ~LABEL_RESOLVED_MASK;
        }
        if (in.kind != INSTR_HANDLER) return;
        Plan(j, in, handler);
        if (in.plan && (handler == Cmd_Call || handler == Cmd_Return)) Call(j, in, handler == Cmd_Call);
    }

    // A call or return whose values come from parameters of the kinds the handlers expect
    // (numbers, raw reals, strings) and whose numbers are not range-checked; a call's label
    // resolved at load.
    void Call(uint32_t j, Work& in, bool call)
    {
        const ArgPlan& plan = *::Resolve(in.plan, out_->plans.data());
        const ArgPlanRecord* records = ::Resolve(plan.records, out_->planRecords.data());
        CallInstr c{};
        c.count = Script_Operand(&body_, j);
        if (c.count > CALL_VALUES) return;
        // The last record of each parameter, as the slot table keeps it.
        int last[ARG_PARAMS];
        std::fill(std::begin(last), std::end(last), -1);
        for (int i = 0; i < plan.count; ++i) {
            if (records[i].kind == PARAM_NUMBER && records[i].check != 0) return;
            last[Record(j, i).param] = i;
        }
        if (call) {
            c.label = Script_CallLabel(&body_, j);
            if (c.label < 0) return;
        }
        const int first = call ? 1 : 0;
        for (int k = 1; k <= c.count; ++k) {
            const int pInt = first + k - 1, pReal = pInt + CALL_VALUES, pString = pReal + CALL_VALUES;
            uint8_t source = CALL_SOURCE_NONE, kind = 0;
            int record = -1;
            if ((record = last[pInt]) >= 0) {
                source = CALL_SOURCE_INT;
                kind = PARAM_NUMBER;
            } else if ((record = last[pReal]) >= 0) {
                source = CALL_SOURCE_REAL;
                kind = PARAM_RAW;
            } else if ((record = last[pString]) >= 0) {
                source = CALL_SOURCE_STRING;
                kind = PARAM_STRING;
            }
            if (record >= 0 && records[record].kind != kind) return;
            c.sources[k] = source;
            c.records[k] = static_cast<uint8_t>(record >= 0 ? record : 0);
        }
        c.numbersOnly = 1;
        uint64_t taken = 0;
        for (int k = 1; k <= c.count; ++k) {
            if (c.sources[k] == CALL_SOURCE_REAL || c.sources[k] == CALL_SOURCE_STRING) c.numbersOnly = 0;
            if (c.sources[k] == CALL_SOURCE_STRING) taken |= uint64_t{1} << c.records[k];
        }
        // The programs are still indexes here; Finish settles which are literals.
        for (int i = 0; i < plan.count && i < 64; ++i)
            if (records[i].kind == PARAM_STRING && records[i].value.program && !((taken >> i) & 1))
                c.unusedLiterals |= uint64_t{1} << i;
        in.kind = call ? INSTR_CALL : INSTR_RETURN;
        in.detail = static_cast<uint32_t>(out_->calls.size());
        out_->calls.push_back(c);
    }

    void Plan(uint32_t j, Work& in, CmdHandler handler)
    {
        const int flags = handler == Cmd_Call ? ARG_PLAN_CALL | ARG_PLAN_REAL_RAW
                                              : (handler == Cmd_Return ? ARG_PLAN_REAL_RAW : 0);
        ArgPlan plan;
        const size_t first = out_->planRecords.size();
        if (!Arg_MakePlan(plan, out_->planRecords, out_->exprs, Script_Code(&body_, j), flags, Script_Args(&body_, j),
                          Script_ArgCount(&body_, j), body_.expr, body_.exprSize))
            return;
        plan.records = Index<ArgPlanRecord>(first);
        out_->plans.push_back(plan);
        in.plan = Index<ArgPlan>(out_->plans.size() - 1);
    }

    // As the assignment command checks its records: two, typed, a known operator, inside the
    // region; the target must name a user variable whatever runs.
    void Assign(uint32_t j, Work& in)
    {
        if (Script_ArgCount(&body_, j) < 2) return;
        const ArgRecord target = Record(j, 0), value = Record(j, 1);
        if (!Typed(target) || !Typed(value) || target.op >= ASSIGN_OPS / 2 || !InRegion(target) ||
            !InRegion(value))
            return;
        AssignInstr a{};
        a.target = Arg(target, target.evalType);
        if (!a.target.program) return;
        const size_t program = reinterpret_cast<uintptr_t>(a.target.program) - 1;
        a.id = out_->exprs.programs[program].lastId;
        if (a.id < SYSVAR_LIMIT) return;
        a.var = Var_Record(a.id);
        a.selfInt = Expr_KeepsElementZero(out_->exprs, static_cast<int32_t>(program)); // settled in Finish
        // The value is decoded as the variable's type reads it now; read as another type (the
        // variable re-created), it is walked.
        const int entries[3] = {value.evalType, value.evalType + 10, value.evalType + 15};
        for (int k = 0; k < 3; ++k)
            a.values[k] = a.var->type == VAR_INT + k ? Arg(value, entries[k])
                                                     : ExprArg{body_.expr + value.offset, value.length,
                                                               static_cast<uint8_t>(entries[k]), nullptr};
        in.kind = INSTR_ASSIGN;
        in.op = target.op;
        in.detail = static_cast<uint32_t>(out_->assigns.size());
        out_->assigns.push_back(a);
    }

    void Branch(uint32_t j, Work& in, bool begin)
    {
        const int count = Script_ArgCount(&body_, j);
        if (!begin && count == 0) {
            in.kind = INSTR_ELSE;
            return;
        }
        if (count < (begin ? 3 : 2)) return;
        const ArgRecord condition = Record(j, 0);
        if (!Typed(condition) || !InRegion(condition)) return;
        BranchInstr b{Arg(condition, condition.evalType), Record(j, 1).length, begin ? Record(j, 2).length : 0,
                      nullptr, 0, 0, 0};
        in.kind = begin ? INSTR_BLOCK_BEGIN : INSTR_ELSE_IF;
        in.detail = static_cast<uint32_t>(out_->branches.size());
        out_->branches.push_back(b);
    }

    // Two ops that read the same element: one folded access, the same subscripts.
    static bool SameAccess(const ExprOp& x, const ExprOp& y)
    {
        if (x.code != y.code || (x.code != expr::EOP_ELEM_VARS_INT && x.code != expr::EOP_ELEM_IMM_INT)) return false;
        return x.var == y.var && x.count == y.count && x.b.i == y.b.i &&
               (x.code == expr::EOP_ELEM_IMM_INT || x.a.sub == y.a.sub);
    }

    // Of the unused string records, only literals skip their evaluation.
    static void Literals(CallInstr& c, const ArgPlan& plan)
    {
        for (int i = 0; i < plan.count && i < 64; ++i) {
            if (!((c.unusedLiterals >> i) & 1)) continue;
            const ExprProgram* p = plan.records[i].value.program;
            if (!p || p->count != 1 || p->ops[0].code != expr::EOP_TEXT) c.unusedLiterals &= ~(uint64_t{1} << i);
        }
        c.quick = c.numbersOnly && plan.count <= 64;
        c.allQuick = c.quick;
        c.lastNamed = -1;
        for (int i = 0; i < plan.count && c.quick; ++i) {
            const ArgPlanRecord& r = plan.records[i];
            const bool number = r.kind == PARAM_NUMBER && r.value.program;
            const bool literal = (c.unusedLiterals >> i) & 1;
            c.quick = number || literal;
            if (!literal && !(number && r.value.program->quick)) c.allQuick = 0;
            if (c.quick && r.value.program->lastId >= 0) c.lastNamed = static_cast<int8_t>(i);
        }
        c.allQuick = c.allQuick && c.quick;
        // Constants need no evaluation: their programs leave registers, and only the last
        // record's flags and the last naming record's variable survive the records.
        c.computedCount = 0;
        for (int i = 0; i < plan.count && c.allQuick; ++i) {
            const ArgPlanRecord& r = plan.records[i];
            if (r.kind != PARAM_NUMBER || r.value.program->ops[0].code == expr::EOP_INT) continue;
            if (c.computedCount == sizeof c.computed) c.allQuick = 0;
            else c.computed[c.computedCount++] = static_cast<uint8_t>(i);
        }
        for (int k = 1; k <= c.count && c.allQuick; ++k) {
            if (c.sources[k] != CALL_SOURCE_INT) continue;
            const ExprOp& op = plan.records[c.records[k]].value.program->ops[0];
            c.isConstant[k] = op.code == expr::EOP_INT;
            c.constant[k] = op.a.i;
        }
        for (int k = 1; k <= c.count && c.quick; ++k) {
            const bool number = c.sources[k] == CALL_SOURCE_INT;
            c.pick[k] = static_cast<int8_t>(number && !c.isConstant[k] ? c.records[k] : -1);
            if (!number) c.constant[k] = 0;
            c.given[k - 1] = number;
        }
    }

    // A condition that compares a variable (BranchInstr::var) or one quick op (var null: x % 2,
    // a[i]) with an immediate runs as its own kind.
    void Compared(Work& in)
    {
        if (in.kind != INSTR_BLOCK_BEGIN && in.kind != INSTR_ELSE_IF) return;
        BranchInstr& b = out_->branches[in.detail];
        const ExprProgram* p = b.condition.program;
        if (!p || (!p->quick && !p->pair)) return;
        static const uint8_t COMPARES[6] = {expr::EOP_VAR_EQ, expr::EOP_VAR_NE, expr::EOP_VAR_GT,
                                            expr::EOP_VAR_LT, expr::EOP_VAR_GE, expr::EOP_VAR_LE};
        static const char ITEMS[7] = "=!><ZS";
        for (uint8_t k = 0; k < 6; ++k) {
            if (p->quick ? p->ops[0].code != COMPARES[k] : p->pair != ITEMS[k]) continue;
            b.var = p->quick ? p->ops[0].var : nullptr;
            b.imm = p->quick ? p->ops[0].a.i : p->ops[1].a.i;
            in.kind = static_cast<uint8_t>((in.kind == INSTR_BLOCK_BEGIN ? INSTR_IF_EQ : INSTR_ELIF_EQ) + k);
            return;
        }
    }

    void Resolve(ExprArg& arg) const { arg.program = ::Resolve(arg.program, out_->exprs.programs.data()); }

    void Finish()
    {
        Expr_FinishStore(out_->exprs);
        for (ArgPlanRecord& r : out_->planRecords) Resolve(r.value);
        for (ArgPlan& plan : out_->plans) plan.records = ::Resolve(plan.records, out_->planRecords.data());
        for (Work& in : *work_) in.plan = ::Resolve(in.plan, out_->plans.data());
        for (BranchInstr& b : out_->branches) Resolve(b.condition);
        for (const Work& in : *work_)
            if (in.kind == INSTR_CALL || in.kind == INSTR_RETURN) {
                out_->calls[in.detail].plan = in.plan;
                Literals(out_->calls[in.detail], *in.plan);
            }
        for (Work& in : *work_) Compared(in);
        for (uint32_t k = 0; k < work_->size(); ++k) {
            const Work& in = (*work_)[k];
            const bool begin = in.kind == INSTR_BLOCK_BEGIN || (in.kind >= INSTR_IF_EQ && in.kind <= INSTR_IF_LE);
            if (!begin && in.kind != INSTR_ELSE_IF && !(in.kind >= INSTR_ELIF_EQ && in.kind <= INSTR_ELIF_LE))
                continue;
            BranchInstr& b = out_->branches[in.detail];
            // The block-end and plain-else instructions are decoded as such wherever they lie.
            b.closesAtEnd = begin && (b.next == 0 || b.next == b.end) && b.end < body_.count &&
                            Script_Handler(&body_, b.end) == Cmd_BlockEnd;
            // Forward only: a jump back reads the flags before the else would run.
            b.skipsElse = b.next > first_ + k && b.next < body_.count &&
                          Script_Handler(&body_, b.next) == Cmd_ElseBranch && Script_ArgCount(&body_, b.next) == 0;
        }
        for (AssignInstr& a : out_->assigns) {
            Resolve(a.target);
            for (ExprArg& v : a.values) Resolve(v);
            // The self forms need the target to be the variable alone, or one folded access,
            // and the value to begin with a read of the same.
            const bool plain = a.selfInt != 0;
            const ExprProgram* asInt = a.values[0].program;
            const ExprProgram* asText = a.values[2].program;
            const ExprProgram& target = *a.target.program;
            const bool sameAccess = target.count == 1 && asInt && SameAccess(target.ops[0], asInt->ops[0]);
            a.selfInt = asInt && asInt->Part() && asInt->Part()->result == EXPR_KIND_INT &&
                        ((plain && asInt->ops[0].code == expr::EOP_VAR_INT && asInt->ops[0].var == a.var) ||
                         sameAccess);
            a.selfText = plain && asText && asText->Part() && asText->Part()->result == EXPR_KIND_STRING &&
                         asText->ops[0].var == a.var;
            a.part = a.selfInt ? asInt->Part() : nullptr;
        }
        // The commonest forms of a quick target: a self form on the variable alone whose part is
        // one quick op, and a value of one quick op, with or without an immediate's operator.
        for (Work& in : *work_) {
            if (in.kind != INSTR_ASSIGN || in.op != ARG_OP_SET) continue;
            const AssignInstr& a = out_->assigns[in.detail];
            const ExprProgram& target = *a.target.program;
            if (!target.quick) continue;
            const ExprOp& first = target.ops[0];
            const bool alone = first.code == expr::EOP_REF_INT || (first.code == expr::EOP_VAR_INT && first.var == a.var);
            const ExprProgram* value = a.values[0].program;
            if (a.selfInt && a.part->quick && alone && value->ops[0].code == expr::EOP_VAR_INT)
                in.kind = INSTR_SELF_INT;
            else if (!a.selfInt && value && (value->quick || value->pair || value->duo))
                in.kind = first.code == expr::EOP_REF_INT ? INSTR_SET_INT : INSTR_SET_ELEM_INT;
        }
    }

    // The instruction as the turn runs it, its details in the chunk's final lists.
    DecodedInstr Decoded(const Work& in) const
    {
        DecodedInstr d;
        d.kind = in.kind;
        d.op = in.op;
        switch (in.kind) {
        case INSTR_HANDLER: d.plan = in.plan; break;
        case INSTR_ASSIGN:
        case INSTR_SELF_INT:
        case INSTR_SET_INT:
        case INSTR_SET_ELEM_INT: d.assign = &out_->assigns[in.detail]; break;
        case INSTR_CALL:
        case INSTR_RETURN: d.call = &out_->calls[in.detail]; break;
        case INSTR_JUMP: d.label = in.detail; break;
        default:
            if (in.kind == INSTR_BLOCK_BEGIN || in.kind == INSTR_ELSE_IF ||
                (in.kind >= INSTR_IF_EQ && in.kind <= INSTR_ELIF_LE))
                d.branch = &out_->branches[in.detail];
            break;
        }
        return d;
    }

    const ScriptBody& body_;
    DecodedChunk* out_ = nullptr;
    std::vector<Work>* work_ = nullptr;
    uint32_t first_ = 0;
};

} // namespace

std::unique_ptr<DecodedChunk> Script_DecodeChunkOf(const ScriptBody& body, uint32_t first, uint32_t count,
                                                   DecodedInstr* out)
{
    try {
        return BodyDecoder(body).Run(first, count, out);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

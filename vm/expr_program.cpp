// The expression decoder and the run of decoded programs. The decoder walks the byte code as
// the evaluator would, with the kind of every stack position worked out instead of computed:
// integer or real by the arithmetic that pushed it, or string. Positions follow one rule the
// walk does not need: an operator only takes values pushed inside the innermost open array
// access (never its placeholder or what lies below), so the kinds an operator meets are the
// arithmetic it runs in. Code outside that rule is left to the walk.
#include "vm/expr_program.h"
#include "vm/expr_program_ops.h"

#include "foundation/str.h"
#include "vm/system_vars.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

using namespace expr;

namespace {

// One stack position: a number, or a string's bytes and length.
struct Slot {
    // Nothing here says which member is live. The decoder works out the kind of each position, and
    // the op chosen for it reads the matching member, so an op must write the member that the
    // recorded kind promises.
    union {
        int64_t i;
        double d;
        const char* text;
    };
    // Meaningful for text, and the measure to go by: a cut view is shorter than the bytes up to
    // its terminator, and joined or formatted text has no terminator written.
    uint32_t length;
};
// One stack shared by all runs. A result stays in the slot at the program's base until another run
// overwrites it, so it has to be fetched before the next program starts. Depth is checked while
// decoding (Push), which is why the run loop has no bounds test.
Slot g_slots[EXPR_STACK];
// A buffer per position for the strings made there (joins, numbers as text, system
// variables' texts); made when a program that needs it is decoded, kept for the run.
std::unique_ptr<char[]> g_scratch[EXPR_STACK];

// Returns false when the allocation fails, and the decoder then refuses the program. Because each
// op that writes text has its buffer secured this way while decoding, SysText, Join and NumberText
// use the pointer without testing it.
bool Scratch(int position)
{
    if (!g_scratch[position]) g_scratch[position].reset(new (std::nothrow) char[EXPR_STRING_BYTES]);
    return g_scratch[position] != nullptr;
}

// Comparisons and logic give 1.0 or 0.0, so their results can feed further real arithmetic. An
// operator outside the list returns the left value.
template <char OP> inline double RealApply(double a, double b)
{
    if constexpr (OP == '+') return a + b;
    if constexpr (OP == '-') return a - b;
    if constexpr (OP == '*') return a * b;
    // A zero divisor gives 0.0 instead of infinity or NaN: 7.0 / 0.0 is 0.0, and a negative zero
    // divisor counts as zero too.
    if constexpr (OP == '/') return b == 0.0 ? 0.0 : a / b;
    if constexpr (OP == '=') return a == b ? 1.0 : 0.0;
    if constexpr (OP == '!') return a != b ? 1.0 : 0.0;
    if constexpr (OP == '>') return a > b ? 1.0 : 0.0;
    if constexpr (OP == '<') return a < b ? 1.0 : 0.0;
    if constexpr (OP == 'Z') return a >= b ? 1.0 : 0.0;
    if constexpr (OP == 'S') return a <= b ? 1.0 : 0.0;
    if constexpr (OP == '&') return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
    if constexpr (OP == '|') return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
    return a;
}

// --- Reading variables as the walk pushes them (PushElement) ----------------------------

inline bool UserReal(const VarRecord* rec, int64_t e, double& d)
{
    // The type is looked at on every read, so a variable that changed from integer to real since
    // decoding still gives its value. A string makes the read fail, and the expression then goes
    // to the walk. An element the record does not hold reads as zero.
    switch (rec->type) {
    case VAR_INT: d = static_cast<double>(Holds(rec, e) ? rec->ints[e] : 0); return true;
    case VAR_REAL: d = Holds(rec, e) ? rec->reals[e] : 0.0; return true;
    case VAR_STRING: return false;
    default: d = 0.0; return true;
    }
}

// A string: a view of the element's bytes, cut as a pool string would be. False when the
// variable holds numbers now.
inline bool UserText(const VarRecord* rec, int64_t e, Slot& s)
{
    if (rec->type != VAR_STRING) return false;
    // The slot borrows the variable's own bytes without copying, so the view is good only while
    // that variable keeps its text. A missing element or a null string becomes an empty text,
    // never a null pointer.
    const char* text = Holds(rec, e) ? rec->strings[e] : nullptr;
    if (!text) text = "";
    size_t length = std::strlen(text);
    // Long text is shortened to at most EXPR_STRING_BYTES - 1 bytes, which leaves room for the
    // terminator that Expr_ArgString adds when it copies the result out.
    if (length >= EXPR_STRING_BYTES) length = Expr_FitLength(text, length, EXPR_STRING_BYTES - 1);
    s.text = text;
    s.length = static_cast<uint32_t>(length);
    return true;
}

} // namespace

bool expr::UserIntOther(const VarRecord* rec, int64_t e, int64_t& v)
{
    // Covers the types other than integer. An integer record would fall into the default case and
    // read as 0, so the caller has to deal with VAR_INT before coming here.
    switch (rec->type) {
    case VAR_REAL: v = Vm_TruncToInt(Holds(rec, e) ? rec->reals[e] : 0.0); return true;
    case VAR_STRING: return false;
    default: v = 0; return true;
    }
}

// ---- The quick ops and the integer operators, one function each ----------------------------

namespace {

// CODE is a template argument, so each instance keeps a single case of the switch. Cases without a
// subscript leave `element` as the caller set it, and a false return means the value must not be
// used.
template <uint8_t CODE> [[gnu::always_inline]] inline bool QuickRead(const ExprOp& op, int64_t& v, int64_t& element)
{
    switch (CODE) {
    case EOP_INT: v = op.a.i; return true;
    case EOP_REF_INT: v = 0; return true;
    case EOP_VAR_INT: return UserInt(op.var, 0, v);
    case EOP_LOOP_INT: return LoopCounter(op.var, v);
    case EOP_SYS_INT: return SysIntOp(op, 0, v);
    case EOP_ARG_INT:
        element = op.b.i;
        return FrameInt<53>(op, v);
    case EOP_RET_INT:
        element = op.b.i;
        return FrameInt<57>(op, v);
    case EOP_ELEM_IMM_INT:
    case EOP_SELEM_IMM_INT:
    case EOP_ELEM_VARS_INT:
    case EOP_ELEM_OP_INT: return FoldedElement<CODE>(op, v, element);
// Adds four cases for each integer operator, one for each folded shape that needs nothing from the
// stack: variable, loop counter, two variables, and call value. Operands are read left to right
// and the first failure stops the rest. The call value reports its subscript as the element, the
// other three leave it alone.
#define QV_INT_QUICK(NAME, CH)                                                                               \
    case EOP_VAR_##NAME: {                                                                                   \
        int64_t x;                                                                                           \
        return UserInt(op.var, 0, x) && IntApply<CH>(x, op.a.i, v);                                         \
    }                                                                                                        \
    case EOP_LOOP_##NAME: {                                                                                  \
        int64_t x;                                                                                           \
        return LoopCounter(op.var, x) && IntApply<CH>(x, op.a.i, v);                                        \
    }                                                                                                        \
    case EOP_VV_##NAME: {                                                                                    \
        int64_t x, y;                                                                                        \
        return UserInt(op.a.sub, 0, x) && UserInt(op.b.sub, 0, y) && IntApply<CH>(x, y, v);                 \
    }                                                                                                        \
    case EOP_FRAME_##NAME: {                                                                                 \
        int64_t x;                                                                                           \
        element = op.b.i;                                                                                    \
        return FrameInt(op, x) && IntApply<CH>(x, op.a.i, v);                                               \
    }
        QV_INT_OPS(QV_INT_QUICK)
#undef QV_INT_QUICK
    default: return false;
    }
}

// Value and success travel in one returned pair: a failed read puts EXPR_QUICK_GAVE_UP in the
// element field, so callers must test that field before they use the value.
template <uint8_t CODE> ExprQuick QuickOp(const ExprOp& op)
{
    int64_t v = 0, element = 0;
    if (!QuickRead<CODE>(op, v, element)) element = EXPR_QUICK_GAVE_UP;
    return {v, element};
}

// Entry number equals op code, because the index sequence runs over the codes from 0 to EOP_COUNT
// - 1. Codes that are not quick still get a function, one that gives up, so the table has no null
// entries.
template <size_t... CODES> constexpr std::array<ExprQuickFn, EOP_COUNT> QuickTable(std::index_sequence<CODES...>)
{
    return {&QuickOp<static_cast<uint8_t>(CODES)>...};
}

template <char OP> ExprIntResult IntOp(int64_t a, int64_t b)
{
    ExprIntResult r{0, false};
    r.ok = IntApply<OP>(a, b, r.value);
    return r;
}

// Stands in for characters that are no integer operator. Looking up such a byte then gives ok =
// false, where an empty entry would be a call through null.
ExprIntResult NoIntOp(int64_t, int64_t)
{
    return {0, false};
}

// Indexed by the operator's character itself, not by its place in INT_OP_ITEMS. All 256 entries
// are first set to NoIntOp and the real operators written over them, so that order matters.
constexpr std::array<ExprIntOpFn, 256> IntOpTable()
{
    std::array<ExprIntOpFn, 256> table{};
    for (ExprIntOpFn& f : table) f = &NoIntOp;
#define QV_INT_ENTRY(NAME, CH) table[static_cast<uint8_t>(CH)] = &IntOp<CH>;
    QV_INT_OPS(QV_INT_ENTRY)
#undef QV_INT_ENTRY
    return table;
}

} // namespace

// Both tables are computed at compile time, and constinit makes the build fail if that stops being
// possible. Code that runs during static initialisation can therefore use them already.
constinit const std::array<ExprQuickFn, EOP_COUNT> g_exprQuickOps = QuickTable(std::make_index_sequence<EOP_COUNT>());
constinit const std::array<ExprIntOpFn, 256> g_exprIntOps = IntOpTable();

// System variables through the readers, as the walk reads them.
bool Expr_SysInt(int32_t id, const VarRecord* rec, int64_t e, int64_t& v)
{
    // The record supplies the type and the Var_Get functions supply the value, so the record's own
    // storage is not read here. A string fails the read, as it does for user variables.
    switch (rec->type) {
    case VAR_INT: v = Var_GetInt(id, e); return true;
    case VAR_REAL: v = Vm_TruncToInt(Var_GetReal(id, e)); return true;
    case VAR_STRING: return false;
    default: v = 0; return true;
    }
}

namespace {

bool SysReal(int32_t id, const VarRecord* rec, int64_t e, double& d)
{
    switch (rec->type) {
    case VAR_INT: d = static_cast<double>(Var_GetInt(id, e)); return true;
    case VAR_REAL: d = Var_GetReal(id, e); return true;
    case VAR_STRING: return false;
    default: d = 0.0; return true;
    }
}

// A system variable's text is copied: reading it refreshes the element it lies in.
bool SysText(int32_t id, const VarRecord* rec, int64_t e, Slot& s, int position)
{
    if (rec->type != VAR_STRING) return false;
    const char* text = Var_GetString(id, e);
    if (!text) text = "";
    const size_t length = Expr_FitLength(text, std::strlen(text), EXPR_STRING_BYTES - 1);
    // `position` counts from the start of g_slots, not from the program's base. PushVariable and
    // Close secured the buffer for exactly this position while decoding.
    char* buffer = g_scratch[position].get();
    std::memcpy(buffer, text, length);
    s.text = buffer;
    s.length = static_cast<uint32_t>(length);
    return true;
}

// The flat index of the subscripts at `subs`, each checked against its dimension as the
// walk checks it; false for one out of range.
inline bool ElementIndex(const VarRecord* rec, const Slot* subs, int count, int64_t& index)
{
    // The last subscript varies fastest. With dimensions 3 and 4 and subscripts (2, 1), the loop
    // first adds 1 and raises the scale to 4, then adds 2 * 4, giving index 9. With no subscripts
    // the loop does not run and the index is 0.
    uint64_t flat = 0, scale = 1;
    for (int k = count - 1; k >= 0; --k) {
        const uint64_t s = U(subs[k].i);
        // The unsigned comparison rejects negative subscripts along with large ones: -1 becomes
        // 4294967295 in 32 bits, which is not below a dimension of 4.
        if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(rec->dims[k])) return false;
        flat += s * scale;
        scale *= U(static_cast<int64_t>(rec->dims[k]));
    }
    index = static_cast<int64_t>(flat);
    return true;
}

// The result is built in the buffer of the left operand's position. In a chain such as a + b + c
// the second join finds its left text already there, skips the copy and appends, so earlier parts
// are not copied again.
void Join(Slot& left, const Slot& right, int position)
{
    char* buffer = g_scratch[position].get();
    if (left.text != buffer) std::memcpy(buffer, left.text, left.length);
    // Whatever does not fit after the left text is dropped, and the join itself does not fail. One
    // byte stays free for a terminator, though none is written here.
    const size_t room = EXPR_STRING_BYTES - 1 - left.length;
    const size_t taken = Expr_FitLength(right.text, right.length, room);
    std::memcpy(buffer + left.length, right.text, taken);
    left.text = buffer;
    left.length += static_cast<uint32_t>(taken);
}

// Lengths are compared first, so "ab" and "abc" differ without looking at their bytes, and memcmp
// stays within both texts.
bool SameText(const Slot& a, const Slot& b)
{
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

// `value` has to be a copy: it comes out of the same slot's union, and storing the text pointer
// overwrites it. An integer 42 becomes "42" and a real 2.5 becomes "2.500000", with no influence
// from the locale.
template <class T> void NumberText(Slot& s, T value, int position)
{
    char* buffer = g_scratch[position].get();
    std::to_chars_result r;
    if constexpr (std::is_same_v<T, double>)
        r = std::to_chars(buffer, buffer + EXPR_STRING_BYTES - 1, value, std::chars_format::fixed, 6);
    else
        r = std::to_chars(buffer, buffer + EXPR_STRING_BYTES - 1, value);
    s.text = buffer;
    // If the number does not fit the buffer, to_chars reports an error and the text becomes empty.
    s.length = static_cast<uint32_t>(r.ec == std::errc() ? r.ptr - buffer : 0);
}

// ============================================================================================
// The decoder
// ============================================================================================

uint8_t PrefixFlag(uint8_t prefix)
{
    return prefix == '`' ? 1 : (prefix == '#' ? 2 : 0);
}

// The integer operators' items in the order of their codes: those the byte code names, then
// the decoder's own two for a power-of-two divisor.
constexpr char INT_OP_ITEMS[] = "+-*/%=!><ZSAO^&|dm";
// Counts the characters from '+' to '|'. The last two, 'd' and 'm', lie beyond it, so a byte-code
// item with one of those letters is not taken for an operator.
constexpr size_t BYTE_CODE_INT_OPS = 16;

bool IsIntOp(uint8_t item)
{
    // Zero is excluded by hand because strchr would match it with the string's own terminator.
    const char* found = item != 0 ? std::strchr(INT_OP_ITEMS, item) : nullptr;
    return found && found < INT_OP_ITEMS + BYTE_CODE_INT_OPS;
}

// '/' and '%' by an immediate power of two (2 to 2^62) as the shift and mask that give the
// same quotient and remainder; any other operator and immediate as it is.
uint8_t ByImmediate(uint8_t item, int64_t imm)
{
    // A power of two shares no bit with the number below it: 8 & 7 is 0, so '/' by 8 becomes 'd',
    // while 6 & 5 is 4 and '/' by 6 stays '/'. The immediate itself is not changed. Zero, one and
    // negative divisors fall under the first bound and keep the general operator.
    if ((item != '/' && item != '%') || imm < 2 || imm > (int64_t{1} << 62) || (imm & (imm - 1)) != 0) return item;
    return item == '/' ? 'd' : 'm';
}

// The item must be one of INT_OP_ITEMS, since strchr gives null for others. Binary calls this in
// integer arithmetic with items that IsIntOp has passed, or with the two that ByImmediate makes.
int IntOpIndex(uint8_t item)
{
    return static_cast<int>(std::strchr(INT_OP_ITEMS, item) - INT_OP_ITEMS);
}

// Codes lie in groups of INT_FORMS, one group per operator. The forms are 0 for two stack values,
// 1 for an immediate on the right, 2 for a variable and an immediate, 3 for the loop counter and
// an immediate, 4 for two variables, 5 for a call value and an immediate. So '-' (index 1) on a
// variable is EOP_INT_ADD + INT_FORMS + 2.
uint8_t IntCode(int index, int form)
{
    return static_cast<uint8_t>(EOP_INT_ADD + INT_FORMS * index + form);
}

uint8_t RealCode(uint8_t item)
{
    switch (item) {
#define QV_REAL_CASE(NAME, CH)                                                                              \
    case CH: return EOP_REAL_##NAME;
        QV_REAL_OPS(QV_REAL_CASE)
#undef QV_REAL_CASE
    default: return EOP_DROP;
    }
}

// An op of `code` with no operands but those given.
ExprOp Op(uint8_t code, uint16_t count = 0, int32_t id = 0, const VarRecord* var = nullptr)
{
    ExprOp op{};
    op.code = code;
    op.count = count;
    op.id = id;
    op.var = var;
    return op;
}

// The form of an integer operator's code (its place in INT_FORMS), or -1.
int IntForm(uint8_t code)
{
    return code >= EOP_INT_ADD && code < EOP_REAL_ADD ? (code - EOP_INT_ADD) % INT_FORMS : -1;
}

// The ops Expr_QuickInt runs.
bool Quick(uint8_t code)
{
    // Forms 2 to 5 fetch their own operands, while 0 and 1 need values already on the stack and so
    // cannot run alone. This list has to agree with the cases of QuickRead, because a code
    // accepted here but missing there would give up on every run.
    const int form = IntForm(code);
    return code == EOP_INT || code == EOP_REF_INT || code == EOP_VAR_INT || code == EOP_LOOP_INT ||
           code == EOP_SYS_INT || code == EOP_ARG_INT || code == EOP_RET_INT || code == EOP_ELEM_IMM_INT ||
           code == EOP_SELEM_IMM_INT || code == EOP_ELEM_VARS_INT || code == EOP_ELEM_OP_INT ||
           (form >= 2 && form <= 5);
}

// An array access the decoder has open.
struct DecoderLevel {
    size_t top;  // the placeholder's position
    size_t open; // the index of its open op
    int32_t id;
    uint8_t prefix;
};

// The decoder's working lists, kept from one expression to the next so that decoding
// allocates only what the store keeps.
struct DecoderLists {
    // `ops`, `heights` and `lows` run in parallel, one entry per op. Wherever an op is removed,
    // the same entry must go from all three, or MakePart judges the wrong op.
    std::vector<ExprOp> ops;
    std::vector<uint16_t> heights; // the stack height before each op
    std::vector<uint16_t> lows;    // the lowest height each op takes the stack down to
    // One entry per occupied stack position, so its size is the current stack height.
    std::vector<uint8_t> kinds;
    std::vector<DecoderLevel> levels;
};
// A single set for all decoders: constructing a Decoder empties the lists, so a second one must
// not be created while the first is still working.
DecoderLists g_decoderLists;

class Decoder {
public:
    Decoder(ExprStore& store, int mode) : store_(store), mode_(static_cast<uint8_t>(mode))
    {
        ops_.clear();
        heights_.clear();
        lows_.clear();
        kinds_.clear();
        levels_.clear();
    }

    // The index of the program, or -1.
    int32_t Run(const uint8_t* code, uint32_t length)
    {
        // An item is a code byte, a payload length in two bytes with the low one first, and the
        // payload. An item with a one-byte payload therefore moves `pos` by 4. A cut-off header or
        // payload ends decoding with -1, and nothing is added to the store's programs.
        uint32_t pos = 0;
        while (pos < length) {
            if (length - pos < 3) return -1;
            const uint16_t payload = static_cast<uint16_t>(code[pos + 1] | code[pos + 2] << 8);
            // The subtraction cannot wrap, since the line before the length was read made sure
            // that at least three bytes remain.
            if (payload > length - pos - 3) return -1;
            if (!Item(code[pos], code + pos + 3, payload)) return -1;
            pos += 3u + payload;
        }
        // Marked after the last item, because a later variable may take over as the last one named
        // and folding can replace ops up to that point. At most one op in a program carries the
        // mark.
        if (keeper_ >= 0) ops_[static_cast<size_t>(keeper_)].keepsElement = 1;
        ExprProgram program;
        program.mode = mode_;
        // The result is the bottom of the stack, whatever else may lie above it. A program that
        // pushed nothing has no kind to report.
        program.result = kinds_.empty() ? static_cast<uint8_t>(EXPR_KIND_NONE) : kinds_[0];
        program.refFlag = ref_;
        program.prefixFlag = prefix_;
        program.lastId = lastId_;
        program.quick = mode_ == EXPR_MODE_INT && ops_.size() == 1 && Quick(ops_[0].code);
        // Two ops, a quick read and then an operator with an immediate: `a[i] + 1` decodes to the
        // folded element and the immediate add, so `pair` becomes '+'. With `a[i] / 8` it becomes
        // 'd', because the divisor was already rewritten.
        if (mode_ == EXPR_MODE_INT && ops_.size() == 2 && Quick(ops_[0].code) && IntForm(ops_[1].code) == 1)
            program.pair = static_cast<uint8_t>(INT_OP_ITEMS[(ops_[1].code - EOP_INT_ADD) / INT_FORMS]);
        // Three ops, two quick reads and an operator on both: `a[i] + b` gives the folded element,
        // the variable and the add, so `duo` becomes '+'.
        if (mode_ == EXPR_MODE_INT && ops_.size() == 3 && Quick(ops_[0].code) && Quick(ops_[1].code) &&
            IntForm(ops_[2].code) == 0)
            program.duo = static_cast<uint8_t>(INT_OP_ITEMS[(ops_[2].code - EOP_INT_ADD) / INT_FORMS]);
        // Holds an index dressed as a pointer for now. The store's op list moves in memory as
        // later programs are added, so a true address is put in by Expr_FinishStore.
        program.ops = reinterpret_cast<const ExprOp*>(store_.ops.size());
        program.count = static_cast<uint32_t>(ops_.size());
        store_.ops.insert(store_.ops.end(), ops_.begin(), ops_.end());
        const int32_t index = static_cast<int32_t>(store_.programs.size());
        store_.programs.push_back(program);
        // A part, when there is one, is stored directly behind its whole program, at index + 1.
        // The index returned is still that of the whole.
        MakePart(index);
        return index;
    }

private:
    // Subscripts are worked out in integers whatever the mode. In a real expression `a[i]`, `i` is
    // pushed as an integer and the element itself as a real.
    bool IntArith() const
    {
        return !levels_.empty() || mode_ == EXPR_MODE_INT || mode_ == EXPR_MODE_STRING_INT;
    }
    uint8_t NumberKind() const { return IntArith() ? EXPR_KIND_INT : EXPR_KIND_REAL; }
    // The lowest position an operator may take: above the innermost placeholder.
    size_t Floor() const { return levels_.empty() ? 0 : levels_.back().top + 1; }
    size_t Height() const { return kinds_.size(); }

    bool Push(uint8_t kind)
    {
        if (kinds_.size() >= static_cast<size_t>(EXPR_STACK)) return false;
        kinds_.push_back(kind);
        // The count goes up with each string pushed and does not come down when one is consumed,
        // so it limits the strings of the whole expression and not those alive together. Reaching
        // EXPR_POOL leaves the expression to the walk.
        if (kind == EXPR_KIND_STRING && ++pooled_ >= EXPR_POOL) return false;
        return true;
    }
    // Emits an op before the kinds change for it: it takes `pops` values from the stack.
    void Emit(ExprOp op, size_t pops = 0)
    {
        // Both numbers describe the stack before the op acts. A binary operator at height 3
        // records height 3 and low 1. MakePart relies on them to prove that position 0 is left
        // alone.
        heights_.push_back(static_cast<uint16_t>(Height()));
        lows_.push_back(static_cast<uint16_t>(Height() - pops));
        ops_.push_back(op);
    }
    // The most recent variable wins, so its number and prefix are what the registers get. Clearing
    // the keeper makes the element 0 unless Close then names an op that has one.
    void Named(int32_t id, uint8_t prefix)
    {
        lastId_ = id;
        prefix_ = prefix;
        keeper_ = -1;
    }
    // A variable item's payload: prefix byte and 16-bit number; its record must exist.
    const VarRecord* Variable(const uint8_t* p, uint16_t n, int32_t* id, uint8_t* prefix) const
    {
        // A payload that is too short or a number without a record refuses the whole program. The
        // two outputs are not written when the payload is short.
        if (n < 3) return nullptr;
        *prefix = PrefixFlag(p[0]);
        *id = p[1] | p[2] << 8;
        return Var_Record(*id);
    }

    bool Item(uint8_t item, const uint8_t* p, uint16_t n)
    {
        switch (item) {
        case 'M': return Literal(p, n);
        case 'H': {
            int32_t id;
            uint8_t prefix;
            const VarRecord* rec = Variable(p, n, &id, &prefix);
            if (!rec) return false;
            Named(id, prefix);
            return PushVariable(id, rec);
        }
        case 'V': {
            int32_t id;
            uint8_t prefix;
            if (!Variable(p, n, &id, &prefix)) return false;
            if (levels_.size() >= static_cast<size_t>(EXPR_MAX_NESTING)) return false;
            Named(id, prefix);
            // Must come before Emit and Push: at this moment the stack height is the position the
            // placeholder will take, and the op count is the index the open op will get.
            levels_.push_back({Height(), ops_.size(), id, prefix});
            Emit(Op(EOP_OPEN));
            return Push(EXPR_KIND_INT);
        }
        case ')': return Close();
        case 'v': {
            int32_t id;
            uint8_t prefix;
            if (!Variable(p, n, &id, &prefix)) return false;
            Named(id, prefix);
            // The variable's value is not read. The item pushes a zero, and what it contributes is
            // the reference flag together with the number and prefix kept for the registers.
            ref_ = 1;
            Emit(Op(IntArith() ? EOP_REF_INT : EOP_REF_REAL));
            return Push(NumberKind());
        }
        case 'B': return Integer(p, n, 1);
        case 'W': return Integer(p, n, 2);
        case 'I': return Integer(p, n, 4);
        case 'L': return Integer(p, n, 8);
        case 'F': {
            if (n < 8) return false;
            double d;
            // Copied byte by byte because a payload can start at any address. In integer
            // arithmetic the conversion happens here, once, and the run sees an integer immediate.
            std::memcpy(&d, p, 8);
            if (IntArith()) return PushInt(Vm_TruncToInt(d));
            ExprOp op = Op(EOP_REAL);
            op.a.d = d;
            Emit(op);
            return Push(EXPR_KIND_REAL);
        }
        case 'R': {
            // The value must lie above the innermost placeholder, and a string cannot be negated.
            // Negation works in place, so the kinds stay as they are.
            if (Height() < Floor() + 1 || kinds_.back() == EXPR_KIND_STRING) return false;
            Emit(Op(kinds_.back() == EXPR_KIND_INT ? EOP_NEG_INT : EOP_NEG_REAL), 1);
            return true;
        }
        case 's': {
            if (Height() < Floor() + 1) return false;
            const uint8_t kind = kinds_.back();
            // Text that is already text needs no op.
            if (kind == EXPR_KIND_STRING) return true;
            if (!Scratch(static_cast<int>(Height() - 1))) return false;
            Emit(Op(kind == EXPR_KIND_INT ? EOP_STR_INT : EOP_STR_REAL), 1);
            // The kind is popped and pushed again, not overwritten, so that the new string is
            // counted against the pool.
            kinds_.pop_back();
            return Push(EXPR_KIND_STRING);
        }
        // A separator needs no op: subscripts simply stay on the stack until Close counts them.
        case ',': return true;
        default:
            if (IsIntOp(item)) return Binary(item);
            return false; // 'i' and unknown items are walked
        }
    }

    bool Literal(const uint8_t* p, uint16_t n)
    {
        if (n < 1) return false;
        char text[EXPR_STRING_BYTES];
        size_t length;
        if (Expr_DecodeLiteral(p, n, text, &length) != 0) return false;
        // The text's offset until the store is finished.
        ExprOp op = Op(EOP_TEXT, static_cast<uint16_t>(length));
        // An offset and not an address, because `literals` can move when more text is added.
        // Expr_FinishStore turns it into a pointer.
        op.a.i = static_cast<int64_t>(store_.literals.size());
        store_.literals.insert(store_.literals.end(), text, text + length);
        store_.literals.push_back('\0');
        Emit(op);
        return Push(EXPR_KIND_STRING);
    }

    bool Integer(const uint8_t* p, uint16_t n, int bytes)
    {
        if (n < bytes) return false;
        uint64_t raw = 0;
        for (int k = bytes - 1; k >= 0; --k) raw = raw << 8 | p[k];
        const int shift = 64 - 8 * bytes;
        // Moves the value's top bit up to bit 63 and back down, which copies the sign into the
        // upper bits. The single byte 0xFE is shifted by 56 both ways and becomes -2. Eight bytes
        // need no shift.
        const int64_t v = shift ? static_cast<int64_t>(raw << shift) >> shift : static_cast<int64_t>(raw);
        if (IntArith()) return PushInt(v);
        ExprOp op = Op(EOP_REAL);
        op.a.d = static_cast<double>(v);
        Emit(op);
        return Push(EXPR_KIND_REAL);
    }

    bool PushInt(int64_t v)
    {
        ExprOp op = Op(EOP_INT);
        op.a.i = v;
        Emit(op);
        return Push(EXPR_KIND_INT);
    }

    // Element 0 of a variable, by the class its type has now (string or number).
    bool PushVariable(int32_t id, const VarRecord* rec)
    {
        // Integer and real variables share the number ops, which check the type again at run time.
        // A string and a number need different ops, so if a variable changes between those classes
        // after decoding, its op fails and the expression is walked.
        const bool system = id < SYSVAR_LIMIT;
        ExprOp op = Op(0, 0, id, rec);
        if (rec->type == VAR_STRING) {
            if (system && !Scratch(static_cast<int>(Height()))) return false;
            op.code = system ? EOP_SYS_TEXT : EOP_VAR_TEXT;
            Emit(op);
            return Push(EXPR_KIND_STRING);
        }
        if (IntArith())
            op.code = id == LOOP_COUNTER ? EOP_LOOP_INT : (system ? EOP_SYS_INT : EOP_VAR_INT);
        else
            op.code = system ? EOP_SYS_REAL : EOP_VAR_REAL;
        if (op.code == EOP_SYS_INT) op.a.reader = Var_SystemIntReader(id);
        Emit(op);
        return Push(NumberKind());
    }

    bool Close()
    {
        if (levels_.empty()) return false;
        const Level level = levels_.back();
        const size_t first = level.top + 1;
        const size_t count = Height() - first;
        if (count > static_cast<size_t>(EXPR_MAX_SUBSCRIPTS)) return false;
        // Each subscript has to be an integer, because ElementIndex reads the integer member of
        // its slot without asking for the kind.
        for (size_t k = first; k < Height(); ++k)
            if (kinds_[k] != EXPR_KIND_INT) return false;
        // The level has to go before NumberKind is asked below. While it is still listed, IntArith
        // answers integer, and an element in a real expression would get the wrong op.
        levels_.pop_back();
        // Variables used in the subscripts have overwritten the last name. Naming the accessed
        // variable again makes `a[i]` leave `a` behind, not `i`.
        Named(level.id, level.prefix);
        const VarRecord* rec = Var_Record(level.id);
        const bool system = level.id < SYSVAR_LIMIT;
        ExprOp op = Op(0, static_cast<uint16_t>(count), level.id, rec);
        uint8_t kind;
        if (rec->type == VAR_STRING) {
            if (system && !Scratch(static_cast<int>(level.top))) return false;
            op.code = system ? EOP_SELEM_TEXT : EOP_ELEM_TEXT;
            kind = EXPR_KIND_STRING;
        } else {
            kind = NumberKind(); // the arithmetic outside the closed access
            const bool integer = kind == EXPR_KIND_INT;
            op.code = system ? (integer ? EOP_SELEM_INT : EOP_SELEM_REAL) : (integer ? EOP_ELEM_INT : EOP_ELEM_REAL);
            if (op.code == EOP_SELEM_INT) op.a.reader = Var_SystemIntReader(level.id);
        }
        if (!Fold(op, level.open)) Emit(op, count + 1);
        // Drops the placeholder and the subscripts in one step. The push that follows puts the
        // element where the placeholder was.
        kinds_.resize(level.top);
        // Taken after folding or emitting, since a fold shortens the op list and the element's op
        // ends up last in either case.
        keeper_ = static_cast<int32_t>(ops_.size() - 1);
        return Push(kind);
    }

    // An integer element whose subscripts are one immediate, or one or two integer variables,
    // takes them into its own op, which replaces the open op and the subscripts' ops. False
    // for any other access (the caller emits it as it is).
    bool Fold(ExprOp op, size_t open)
    {
        // Counts the ops since the open op. Each subscript needs at least one, so equality with
        // op.count means one op apiece. `a[i + 1]` qualifies, as its subscript became one op.
        // `a[b[i] + 1]` has two ops for one subscript and is emitted unfolded.
        const size_t subs = ops_.size() - open - 1;
        if (op.count != subs || subs < 1 || subs > 2) return false;
        // A reference into the op list, so everything needed from it must be copied into `op`
        // before the list is cut back below.
        const ExprOp& first = ops_[open + 1];
        if (op.code == EOP_ELEM_INT || op.code == EOP_SELEM_INT) {
            if (subs == 1 && first.code == EOP_INT) {
                op.code = op.code == EOP_ELEM_INT ? EOP_ELEM_IMM_INT : EOP_SELEM_IMM_INT;
                // Subscripts from 1 to CALL_VALUES of these two variables get ops of their own,
                // which read through FrameInt. Others, such as element 0, keep the general
                // immediate form.
                if (first.a.i >= 1 && first.a.i <= CALL_VALUES) {
                    if (op.id == 53) op.code = EOP_ARG_INT;
                    if (op.id == 57) op.code = EOP_RET_INT;
                }
                // The subscript goes into `b` because `a` has other uses: a system element keeps
                // its reader there, and Binary may later put an immediate operand there for a call
                // value.
                op.b.i = first.a.i;
            } else if (op.code == EOP_ELEM_INT && first.code == EOP_VAR_INT &&
                       (subs == 1 || ops_[open + 2].code == EOP_VAR_INT)) {
                op.code = EOP_ELEM_VARS_INT;
                op.a.sub = first.var;
                // A null second variable marks an access with one subscript.
                op.b.sub = subs == 2 ? ops_[open + 2].var : nullptr;
            } else if (op.code == EOP_ELEM_INT && subs == 1 && IntForm(first.code) >= 2 && IntForm(first.code) <= 4) {
                // An operator on a variable or the loop counter (its forms 2 to 4).
                op.code = EOP_ELEM_OP_INT;
                // The count is reused here and no longer gives the number of subscripts: the high
                // byte is the operator's form and the low byte its character. For `a[i + 1]` with
                // a plain variable that is form 2 and '+', or 0x022B.
                op.count = static_cast<uint16_t>(IntForm(first.code) << 8 |
                                                 INT_OP_ITEMS[(first.code - EOP_INT_ADD) / INT_FORMS]);
                if (IntForm(first.code) == 4) {
                    op.a.sub = first.a.sub;
                    op.b.sub = first.b.sub;
                } else {
                    op.a.sub = first.var;
                    op.b.i = first.a.i;
                }
            } else {
                return false;
            }
        } else {
            return false;
        }
        // The folded op stands where the open op stood: the same height before it.
        const uint16_t height = heights_[open];
        ops_.resize(open);
        heights_.resize(open);
        lows_.resize(open);
        heights_.push_back(height);
        // Low equals height because the folded op takes nothing from the stack.
        lows_.push_back(height);
        ops_.push_back(op);
        return true;
    }

    bool Binary(uint8_t item)
    {
        if (Height() < Floor() + 2) return false;
        const uint8_t right = kinds_.back(), left = kinds_[Height() - 2];
        if (left == EXPR_KIND_STRING || right == EXPR_KIND_STRING) {
            // Text against a number is left to the walk, as is any operator on two texts other
            // than joining and the two comparisons.
            if (left != right) return false;
            if (item == '+') {
                // The joined text lands at the left operand's position, so that is the buffer
                // needed, whatever the operands themselves use.
                if (!Scratch(static_cast<int>(Height() - 2))) return false;
                Emit(Op(EOP_JOIN), 2);
                kinds_.pop_back();
                return true;
            }
            if (item != '=' && item != '!') return false;
            // Comparing texts gives a number of the surrounding arithmetic, so the op must write
            // the matching member: 1 in integer arithmetic, 1.0 in real.
            const bool integer = IntArith();
            Emit(Op(item == '=' ? (integer ? EOP_TEQ_INT : EOP_TEQ_REAL) : (integer ? EOP_TNE_INT : EOP_TNE_REAL)),
                 2);
            kinds_.pop_back();
            kinds_.back() = NumberKind();
            return true;
        }
        if (left != NumberKind() || right != left) return false;
        if (!IntArith()) {
            Emit(Op(RealCode(item)), 2);
            kinds_.pop_back();
            return true;
        }
        // An immediate right value, and a variable or the loop counter on the left, fold into
        // the operator: the most common shapes run as one op.
        if (ops_.back().code == EOP_INT) {
            // For `x / 8` the list ends with the read of `x` and the literal 8. The literal's op
            // goes, and the read turns into the variable form of 'd' with 8 as its immediate,
            // leaving one op. The literal is removed from all the lists together, its kind
            // included.
            const int64_t imm = ops_.back().a.i;
            const int index = IntOpIndex(ByImmediate(item, imm));
            ops_.pop_back();
            heights_.pop_back();
            lows_.pop_back();
            kinds_.pop_back();
            if (!ops_.empty() && (ops_.back().code == EOP_VAR_INT || ops_.back().code == EOP_LOOP_INT)) {
                // Ops are in postfix order, so the one before the literal produced the left value.
                // Changing it in place keeps its recorded height and low, which still hold because
                // it pushes one value at the same position.
                ExprOp& op = ops_.back();
                op.code = IntCode(index, op.code == EOP_VAR_INT ? 2 : 3);
                op.a.i = imm;
                return true;
            }
            // A call's value keeps its variable, subscript and element.
            if (!ops_.empty() && (ops_.back().code == EOP_ARG_INT || ops_.back().code == EOP_RET_INT)) {
                ExprOp& op = ops_.back();
                op.code = IntCode(index, 5);
                op.a.i = imm;
                return true;
            }
            // The left value came from some other op, so the operator replaces the top of the
            // stack. The literal is already off the lists, which makes the recorded height one
            // lower than at the start of this method.
            ExprOp op = Op(IntCode(index, 1));
            op.a.i = imm;
            Emit(op, 1);
            return true;
        }
        const int index = IntOpIndex(item);
        // Two integer variables: the operator reads both.
        const size_t n = ops_.size();
        if (n >= 2 && ops_[n - 1].code == EOP_VAR_INT && ops_[n - 2].code == EOP_VAR_INT) {
            ExprOp& op = ops_[n - 2];
            // Order matters for '-' and the like: `a` gets the left variable and `b` the right.
            // The left one is copied from `var` before that field is cleared.
            op.a.sub = op.var;
            op.b.sub = ops_[n - 1].var;
            op.var = nullptr;
            op.code = IntCode(index, 4);
            ops_.pop_back();
            heights_.pop_back();
            lows_.pop_back();
            kinds_.pop_back();
            return true;
        }
        Emit(Op(IntCode(index, 0)), 2);
        kinds_.pop_back();
        return true;
    }

    // `x = x op e` runs as x op (the part): the program's first op pushes a variable (or an
    // element with its subscripts folded in) alone, its last joins or computes on it, and
    // everything between stays above position 0.
    void MakePart(int32_t index)
    {
        // For `x + a * 2` the ops are: push x, multiply a by 2, add. The part is the middle op
        // alone, and partOp is '+'. By contrast `x + a` folds into one op and has no part, since
        // fewer than three ops cannot be split.
        const size_t n = ops_.size();
        const uint8_t first = n ? ops_[0].code : 0;
        if (n < 3 || (first != EOP_VAR_INT && first != EOP_VAR_TEXT && first != EOP_ELEM_VARS_INT &&
                      first != EOP_ELEM_IMM_INT))
            return;
        const uint8_t last = ops_[n - 1].code;
        const bool join = last == EOP_JOIN;
        if (!join && !(last >= EOP_INT_ADD && last < EOP_REAL_ADD && (last - EOP_INT_ADD) % INT_FORMS == 0))
            return;
        // A text variable must end in a join and a number in an integer operator. Other
        // combinations do not get a part.
        if ((ops_[0].code == EOP_VAR_TEXT) != join) return;
        // An op between the ends that reaches down to position 0 would use the variable itself,
        // and the part runs without it. Such a program is kept whole.
        for (size_t k = 1; k < n - 1; ++k)
            if (lows_[k] < 1) return;
        // Before the last op the stack holds the variable and the part's value.
        if (heights_[n - 1] != 2) return;
        ExprProgram& whole = store_.programs[static_cast<size_t>(index)];
        // `whole` refers into the program list, so it must not be used after the push at the end,
        // which may move that list. The part is copied from it first and keeps its register
        // fields.
        whole.partOp = join ? '+' : static_cast<uint8_t>(INT_OP_ITEMS[(last - EOP_INT_ADD) / INT_FORMS]);
        ExprProgram part = whole;
        part.partOp = 0;
        part.pair = 0;
        part.duo = 0;
        part.quick = mode_ == EXPR_MODE_INT && n == 3 && Quick(ops_[1].code);
        // The part's ops were decoded with the variable below them. Starting at slot 1 keeps their
        // positions, and with them the buffers prepared for text.
        part.base = 1;
        // Steps over the first op. The addition is done on an integer because the field still
        // holds an index, and pointer arithmetic would add the size of an op.
        part.ops = reinterpret_cast<const ExprOp*>(reinterpret_cast<uintptr_t>(whole.ops) + 1);
        // Leaves out the variable's push at the start and the operator at the end.
        part.count = static_cast<uint32_t>(n - 2);
        part.result = join ? EXPR_KIND_STRING : EXPR_KIND_INT;
        store_.programs.push_back(part);
    }

    using Level = DecoderLevel;

    ExprStore& store_;
    uint8_t mode_;
    std::vector<ExprOp>& ops_ = g_decoderLists.ops;
    std::vector<uint16_t>& heights_ = g_decoderLists.heights;
    std::vector<uint16_t>& lows_ = g_decoderLists.lows;
    std::vector<uint8_t>& kinds_ = g_decoderLists.kinds;
    std::vector<Level>& levels_ = g_decoderLists.levels;
    int pooled_ = 0;
    int32_t lastId_ = -1;
    uint8_t prefix_ = 0;
    uint8_t ref_ = 0;
    int32_t keeper_ = -1; // the op whose element index is the last variable's element
};

} // namespace

// Zero means that the entry has no decoded form, and Expr_Decode then returns -1 without building
// a decoder.
int Expr_EntryMode(int entry)
{
    switch (entry) {
    case 1:
    case 3:
    case 6:
    case 8: return EXPR_MODE_INT;
    case 2:
    case 4:
    case 7:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14: return EXPR_MODE_REAL;
    case 16:
    case 17:
    case 18: return EXPR_MODE_STRING_INT;
    case 19: return EXPR_MODE_STRING_REAL;
    default: return 0;
    }
}

int32_t Expr_Decode(ExprStore& store, const uint8_t* code, uint32_t length, int entry)
{
    const int mode = Expr_EntryMode(entry);
    if (mode == 0) return -1;
    return Decoder(store, mode).Run(code, length);
}

bool Expr_KeepsElementZero(const ExprStore& store, int32_t index)
{
    const ExprProgram& program = store.programs[static_cast<size_t>(index)];
    // Reads the field as an index, so this has to be asked before Expr_FinishStore turns it into
    // an address.
    const size_t first = reinterpret_cast<uintptr_t>(program.ops);
    for (size_t k = first; k < first + program.count; ++k)
        if (store.ops[k].keepsElement) return false;
    return true;
}

// To be called once, when the last program has been decoded. A second call would add the base
// addresses again, and decoding more afterwards could move the lists and leave the pointers
// behind.
void Expr_FinishStore(ExprStore& store)
{
    for (ExprProgram& program : store.programs)
        program.ops = store.ops.data() + reinterpret_cast<uintptr_t>(program.ops);
    for (ExprOp& op : store.ops)
        if (op.code == EOP_TEXT) op.a.text = store.literals.data() + op.a.i;
}

namespace {

// Every register a whole run leaves, as the walk leaves them.
inline void SetRegisters(const ExprProgram& p, int64_t element)
{
    Expr_SetRegisters(p, element);
}

// Any program, op by op. Each op ends by jumping to the next op's code itself (a jump of its
// own, which the processor learns to predict op by op, where one shared jump would not).
[[gnu::noinline]] bool RunMany(const ExprProgram& p)
{
    // The declaration commands walk their own expressions in declaration mode.
    if (g_exprDeclaring) return false;
    // Jump targets indexed by op code. The assertion below compares the number of entries but not
    // their order, so a new op must be added at the same place here as among the codes.
    static const void* const CODES[] = {
#define QV_BASE_LABEL(NAME) &&op_##NAME,
        QV_BASE_OPS(QV_BASE_LABEL)
#undef QV_BASE_LABEL
#define QV_INT_LABELS(NAME, CH)                                                                              \
    &&op_INT_##NAME, &&op_IMM_##NAME, &&op_VAR_##NAME, &&op_LOOP_##NAME, &&op_VV_##NAME, &&op_FRAME_##NAME,
        QV_INT_OPS(QV_INT_LABELS)
#undef QV_INT_LABELS
#define QV_REAL_LABEL(NAME, CH) &&op_REAL_##NAME,
        QV_REAL_OPS(QV_REAL_LABEL)
#undef QV_REAL_LABEL
    };
    static_assert(sizeof CODES / sizeof CODES[0] == EOP_COUNT);
    // `s` points at the next free slot, so s[-1] is the top of the stack. Positions for text
    // buffers are measured from g_slots, which keeps them right when the base is 1.
    Slot* s = g_slots + p.base;
    int64_t element = 0;
    const ExprOp* op = p.ops;
    const ExprOp* const end = p.ops + p.count;
#define QV_NEXT_OP()                                                                                         \
    do {                                                                                                     \
        if (++op == end) goto done;                                                                          \
        goto* CODES[op->code];                                                                               \
    } while (0)
    // QV_NEXT_OP advances before it tests, so the first op needs its own test. An empty program
    // goes straight to the registers.
    if (op == end) goto done;
    goto* CODES[op->code];

op_INT:
    s->i = op->a.i;
    ++s;
    QV_NEXT_OP();
op_REAL:
    s->d = op->a.d;
    ++s;
    QV_NEXT_OP();
op_TEXT:
    s->text = op->a.text;
    s->length = op->count;
    ++s;
    QV_NEXT_OP();
op_VAR_INT:
    // Leaving in the middle skips the registers at the end. The caller gets false and evaluates
    // the expression from its beginning, so values left in the slots do not matter.
    if (!UserInt(op->var, 0, s->i)) return false;
    ++s;
    QV_NEXT_OP();
op_VAR_REAL:
    if (!UserReal(op->var, 0, s->d)) return false;
    ++s;
    QV_NEXT_OP();
op_VAR_TEXT:
    if (!UserText(op->var, 0, *s)) return false;
    ++s;
    QV_NEXT_OP();
op_SYS_INT:
    if (!SysIntOp(*op, 0, s->i)) return false;
    ++s;
    QV_NEXT_OP();
op_SYS_REAL:
    if (!SysReal(op->id, op->var, 0, s->d)) return false;
    ++s;
    QV_NEXT_OP();
op_SYS_TEXT:
    if (!SysText(op->id, op->var, 0, *s, static_cast<int>(s - g_slots))) return false;
    ++s;
    QV_NEXT_OP();
op_LOOP_INT:
    if (!LoopCounter(op->var, s->i)) return false;
    ++s;
    QV_NEXT_OP();
op_OPEN: // the placeholder reads 0 while the access stays open
op_REF_INT:
    s->i = 0;
    ++s;
    QV_NEXT_OP();
op_REF_REAL:
    s->d = 0.0;
    ++s;
    QV_NEXT_OP();
op_ELEM_INT:
op_ELEM_REAL:
op_ELEM_TEXT:
op_SELEM_INT:
op_SELEM_REAL:
op_SELEM_TEXT: {
    // With two subscripts at slots 2 and 3, `s` is at 4 and the placeholder at 4 - 2 - 1 = 1. The
    // subscripts are read before the element is stored, and the stack then shrinks to just above
    // it.
    Slot* at = s - op->count - 1; // the placeholder, where the element goes
    int64_t e;
    if (!ElementIndex(op->var, at + 1, op->count, e)) return false;
    bool read;
    switch (op->code) {
    case EOP_ELEM_INT: read = UserInt(op->var, e, at->i); break;
    case EOP_ELEM_REAL: read = UserReal(op->var, e, at->d); break;
    case EOP_ELEM_TEXT: read = UserText(op->var, e, *at); break;
    case EOP_SELEM_INT: read = SysIntOp(*op, e, at->i); break;
    case EOP_SELEM_REAL: read = SysReal(op->id, op->var, e, at->d); break;
    default: read = SysText(op->id, op->var, e, *at, static_cast<int>(at - g_slots)); break;
    }
    if (!read) return false;
    // Inner accesses, like `b[i]` in `a[b[i]]`, also come through here. The mark lets the element
    // of the last named variable through and no other.
    if (op->keepsElement) element = e;
    s = at + 1;
    QV_NEXT_OP();
}
op_ARG_INT:
    if (!FrameInt<53>(*op, s->i)) return false;
    if (op->keepsElement) element = op->b.i;
    ++s;
    QV_NEXT_OP();
op_RET_INT:
    if (!FrameInt<57>(*op, s->i)) return false;
    if (op->keepsElement) element = op->b.i;
    ++s;
    QV_NEXT_OP();
#define QV_FOLDED(NAME)                                                                                      \
    op_##NAME : {                                                                                            \
        int64_t e;                                                                                           \
        if (!FoldedElement<EOP_##NAME>(*op, s->i, e)) return false;                                          \
        if (op->keepsElement) element = e;                                                                   \
        ++s;                                                                                                 \
        QV_NEXT_OP();                                                                                        \
    }
    QV_FOLDED(ELEM_IMM_INT)
    QV_FOLDED(SELEM_IMM_INT)
    QV_FOLDED(ELEM_VARS_INT)
    QV_FOLDED(ELEM_OP_INT)
#undef QV_FOLDED
op_NEG_INT:
    // Negating in unsigned arithmetic lets the smallest integer wrap to itself, where a signed
    // negation would overflow.
    s[-1].i = static_cast<int64_t>(0 - U(s[-1].i));
    QV_NEXT_OP();
op_NEG_REAL:
    s[-1].d = -s[-1].d;
    QV_NEXT_OP();
op_STR_INT:
    NumberText(s[-1], s[-1].i, static_cast<int>(s - 1 - g_slots));
    QV_NEXT_OP();
op_STR_REAL:
    NumberText(s[-1], s[-1].d, static_cast<int>(s - 1 - g_slots));
    QV_NEXT_OP();
op_JOIN:
    // The popped slot still holds the right text after the step down, because nothing has been
    // pushed over it yet.
    --s;
    Join(s[-1], s[0], static_cast<int>(s - 1 - g_slots));
    QV_NEXT_OP();
op_TEQ_INT:
    --s;
    // The comparison is finished before its answer is stored, which matters because the answer
    // overwrites the left text's pointer in the union.
    s[-1].i = SameText(s[-1], s[0]) ? 1 : 0;
    QV_NEXT_OP();
op_TNE_INT:
    --s;
    s[-1].i = SameText(s[-1], s[0]) ? 0 : 1;
    QV_NEXT_OP();
op_TEQ_REAL:
    --s;
    s[-1].d = SameText(s[-1], s[0]) ? 1.0 : 0.0;
    QV_NEXT_OP();
op_TNE_REAL:
    --s;
    s[-1].d = SameText(s[-1], s[0]) ? 0.0 : 1.0;
    QV_NEXT_OP();
op_DROP:
    --s;
    QV_NEXT_OP();
// The forms differ in how they move the stack. Two stack values become one, an immediate works on
// the top in place, and the other four read their own operands and push one value. An operator
// that fails ends the run and leaves the expression to the walk.
#define QV_INT_RUN(NAME, CH)                                                                                 \
    op_INT_##NAME:                                                                                           \
    --s;                                                                                                     \
    if (!IntApply<CH>(s[-1].i, s[0].i, s[-1].i)) return false;                                              \
    QV_NEXT_OP();                                                                                            \
    op_IMM_##NAME:                                                                                           \
    if (!IntApply<CH>(s[-1].i, op->a.i, s[-1].i)) return false;                                             \
    QV_NEXT_OP();                                                                                            \
    op_VAR_##NAME : {                                                                                        \
        int64_t v;                                                                                           \
        if (!UserInt(op->var, 0, v) || !IntApply<CH>(v, op->a.i, s->i)) return false;                       \
        ++s;                                                                                                 \
        QV_NEXT_OP();                                                                                        \
    }                                                                                                        \
    op_LOOP_##NAME : {                                                                                       \
        int64_t v;                                                                                           \
        if (!LoopCounter(op->var, v) || !IntApply<CH>(v, op->a.i, s->i)) return false;                      \
        ++s;                                                                                                 \
        QV_NEXT_OP();                                                                                        \
    }                                                                                                        \
    op_VV_##NAME : {                                                                                         \
        int64_t x, y;                                                                                        \
        if (!UserInt(op->a.sub, 0, x) || !UserInt(op->b.sub, 0, y) || !IntApply<CH>(x, y, s->i)) return false; \
        ++s;                                                                                                 \
        QV_NEXT_OP();                                                                                        \
    }                                                                                                        \
    op_FRAME_##NAME : {                                                                                      \
        int64_t x;                                                                                           \
        if (!FrameInt(*op, x) || !IntApply<CH>(x, op->a.i, s->i)) return false;                             \
        if (op->keepsElement) element = op->b.i;                                                             \
        ++s;                                                                                                 \
        QV_NEXT_OP();                                                                                        \
    }
    QV_INT_OPS(QV_INT_RUN)
#undef QV_INT_RUN
#define QV_REAL_RUN(NAME, CH)                                                                                \
    op_REAL_##NAME:                                                                                          \
    --s;                                                                                                     \
    s[-1].d = RealApply<CH>(s[-1].d, s[0].d);                                                                \
    QV_NEXT_OP();
    QV_REAL_OPS(QV_REAL_RUN)
#undef QV_REAL_RUN
#undef QV_NEXT_OP

done:
    // Reached by complete runs only, so a run that gave up has not touched the registers.
    SetRegisters(p, element);
    return true;
}

// Reads the slot at the program's base, which for a part is slot 1. A real is cut to an integer,
// and text or an empty program counts as 0.
inline int64_t ResultInt(const ExprProgram& p)
{
    const Slot& s = g_slots[p.base];
    const bool integer = p.mode == EXPR_MODE_INT || p.mode == EXPR_MODE_STRING_INT;
    switch (p.result) {
    case EXPR_KIND_INT: return integer ? s.i : Vm_TruncToInt(static_cast<double>(s.i));
    case EXPR_KIND_REAL: return Vm_TruncToInt(s.d);
    default: return 0;
    }
}

// A program of one op that is not quick (another mode than integer arithmetic's, mostly): the
// commonest in place, out of line so that the quick forms' way through Expr_RunProgram stays
// short; any other op through the loop.
[[gnu::noinline]] bool RunOne(const ExprProgram& p)
{
    Slot& s = g_slots[p.base];
    const ExprOp& op = p.ops[0];
    switch (op.code) {
    case EOP_INT: s.i = op.a.i; break;
    case EOP_REF_INT: s.i = 0; break;
    case EOP_VAR_INT:
        if (!UserInt(op.var, 0, s.i)) return false;
        break;
    case EOP_LOOP_INT:
        if (!LoopCounter(op.var, s.i)) return false;
        break;
#define QV_INT_ONE(NAME, CH)                                                                                 \
    case EOP_VAR_##NAME: {                                                                                   \
        int64_t v;                                                                                           \
        if (!UserInt(op.var, 0, v) || !IntApply<CH>(v, op.a.i, s.i)) return false;                          \
        break;                                                                                               \
    }                                                                                                        \
    case EOP_LOOP_##NAME: {                                                                                  \
        int64_t v;                                                                                           \
        if (!LoopCounter(op.var, v) || !IntApply<CH>(v, op.a.i, s.i)) return false;                         \
        break;                                                                                               \
    }
        QV_INT_OPS(QV_INT_ONE)
#undef QV_INT_ONE
    default: return RunMany(p);
    }
    SetRegisters(p, op.keepsElement ? op.b.i : 0);
    return true;
}

// One op of the commonest kinds, without the loop's set-up.
[[gnu::noinline]] bool RunQuick(const ExprProgram& p)
{
    // The value goes straight into the base slot, where the result functions look for it.
    // `element` is set by the call and is used after success only.
    int64_t element;
    if (!Expr_QuickInt(p.ops[0], g_slots[p.base].i, element)) return false;
    SetRegisters(p, element);
    return true;
}

[[gnu::noinline]] bool RunPairOrDuo(const ExprProgram& p)
{
    int64_t v;
    // At most one of the two is set, since a pair has two ops and a duo three. These programs pass
    // their value back directly, so it is copied to the base slot for the result functions.
    if (!(p.pair ? Expr_RunPairInt(p, v) : Expr_RunDuoInt(p, v))) return false;
    g_slots[p.base].i = v;
    return true;
}

} // namespace

// Each form its own function, so that this choice sets up no frame for any of them.
bool Expr_RunProgram(const ExprProgram& p)
{
    // The declaration commands walk their own expressions in declaration mode.
    if (g_exprDeclaring) return false;
    // The flags are tested before the op count because a quick program also has one op and would
    // otherwise take the slower RunOne.
    if (p.quick) return RunQuick(p);
    if (p.pair || p.duo) return RunPairOrDuo(p);
    return p.count == 1 ? RunOne(p) : RunMany(p);
}

int64_t Expr_ResultInt(const ExprProgram& p)
{
    return ResultInt(p);
}

// On false the output is left untouched, and the caller has to get the value another way.
bool Expr_RunInt(const ExprProgram& p, int64_t* value)
{
    if (!Expr_RunProgram(p)) return false;
    *value = ResultInt(p);
    return true;
}

double Expr_ResultReal(const ExprProgram& p)
{
    const Slot& s = g_slots[p.base];
    const bool integer = p.mode == EXPR_MODE_INT || p.mode == EXPR_MODE_STRING_INT;
    switch (p.result) {
    case EXPR_KIND_INT: return static_cast<double>(s.i);
    // In the integer modes a real result loses its fraction even when asked for as a real: 2.7
    // comes back as 2.0.
    case EXPR_KIND_REAL: return integer ? static_cast<double>(Vm_TruncToInt(s.d)) : s.d;
    default: return 0.0;
    }
}

// A view, not a copy: the bytes may belong to a variable, the store's literals or a scratch
// buffer, so use them before the next run or a change to the variable. A number is not formatted
// here and gives an empty text.
ExprText Expr_ResultText(const ExprProgram& p)
{
    const Slot& s = g_slots[p.base];
    if (p.result != EXPR_KIND_STRING) return {"", 0};
    return {s.text, s.length};
}

ExprRun Expr_ArgInt(const ExprArg& arg, int64_t* value)
{
    // A null program means the argument was not decoded. That case and a run that gave up end in
    // the same place, the evaluator for the argument's entry, working from the original byte code.
    if (arg.program && Expr_RunProgram(*arg.program)) {
        *value = ResultInt(*arg.program);
        return EXPR_DECODED;
    }
    *value = g_exprEvaluators[arg.entry].asInt(arg.code, arg.length);
    // The flag is looked at after a walk and not after a decoded run, whose failures have already
    // led here.
    return g_exprFailed ? EXPR_FAILED : EXPR_WALKED;
}

ExprRun Expr_ArgReal(const ExprArg& arg, double* value)
{
    if (arg.program && Expr_RunProgram(*arg.program)) {
        *value = Expr_ResultReal(*arg.program);
        return EXPR_DECODED;
    }
    *value = g_exprEvaluators[arg.entry].asReal(arg.code, arg.length);
    return g_exprFailed ? EXPR_FAILED : EXPR_WALKED;
}

ExprRun Expr_ArgString(const ExprArg& arg, char* buffer, int32_t* length)
{
    if (arg.program && Expr_RunProgram(*arg.program)) {
        const ExprText text = Expr_ResultText(*arg.program);
        std::memcpy(buffer, text.bytes, text.length);
        // The slot's text is known by its length and may lack a terminator, so one is added. The
        // caller's buffer needs room for the text and this byte.
        buffer[text.length] = '\0';
        *length = static_cast<int32_t>(text.length);
        return EXPR_DECODED;
    }
    *length = g_exprEvaluators[arg.entry].asString(buffer, arg.code, arg.length);
    return g_exprFailed ? EXPR_FAILED : EXPR_WALKED;
}

ExprRun Expr_ArgText(const ExprArg& arg, ExprText* text)
{
    if (arg.program && Expr_RunProgram(*arg.program)) {
        *text = Expr_ResultText(*arg.program);
        return EXPR_DECODED;
    }
    // Walked text has to outlive the call, hence the static buffer. The next walked argument
    // overwrites it, so the caller must finish with one text, or copy it, before asking for
    // another.
    static char walked[EXPR_STRING_BYTES];
    const int32_t length = g_exprEvaluators[arg.entry].asString(walked, arg.code, arg.length);
    *text = {walked, static_cast<uint32_t>(length)};
    return g_exprFailed ? EXPR_FAILED : EXPR_WALKED;
}

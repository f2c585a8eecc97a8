// Fuzz target: the expression evaluator. The first byte chooses the entry (its low three
// bits), declaration mode (bit 3) and label mode (bit 4); the rest is the byte code, run
// over variables of every type. In normal mode the byte code is also decoded for the entry
// and run both ways, inside a thread with a loop and a call open: the decoded path must match
// the walk in everything it leaves (under a clock that stands still). Seeds are the assembler's expressions.
#include "foundation/tree.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "tools/gamedata/expr_code.h"
#include "vm/expr.h"
#include "vm/thread.h"

namespace {

// A thread in its second loop round, inside a call passing 10, 20, 30 that got 7 and 8 back.
ThreadRecord* Running()
{
    static ThreadRecord* rec = [] {
        static TreeNode node{};
        ThreadRecord* t = Tree_AttachThreadRecord(&node);
        t->loopDepth = 1;
        t->loops[0]->counter = 2;
        CallFrame* call = Vm_CallFrame(t, 1);
        t->callDepth = 1;
        call->argCount = 3;
        call->returnCount = 2;
        for (int k = 1; k <= 3; ++k) call->ints[k] = 10 * k, call->argGiven[k] = 1;
        call->returnInts[1] = 7;
        call->returnInts[2] = 8;
        t->intSlots[1] = 99;
        return t;
    }();
    return rec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    static const bool variables = (vmfuzz::MakeVariables(vmfuzz::SystemVariables()), true);
    (void)variables;
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const uint8_t* code = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    g_exprDeclaring = (control >> 3) & 1;
    Expr_InstallOpcodes((control >> 4) & 1 ? 0 : 1);
    char buffer[EXPR_STRING_BYTES];
    switch (control & 7) {
    case 0: Expr_EvalInt(code, length); break;
    case 1: Expr_EvalRealToInt(code, length); break;
    case 2: Expr_EvalIntToReal(code, length); break;
    case 3: Expr_EvalReal(code, length); break;
    case 4: Expr_EvalString(buffer, code, length); break;
    default: Expr_EvalStringReal(buffer, code, length); break;
    }
    g_exprDeclaring = 0;
    Expr_InstallOpcodes(1);
    if ((control & 0x18) == 0) {
        static const int ENTRIES[6] = {1, 2, 6, 7, 18, 19};
        // The clock stands still: both ways read the same timers.
        Plat_FakeClockStart(5000);
        g_curThread = Running();
        vmfuzz::CompareDecoded(code, length, ENTRIES[(control & 7) < 6 ? control & 7 : 5]);
        g_curThread = nullptr;
        Plat_FakeClockStop();
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    const gamedata::VarNames names = {{"i", 1000}, {"r", 1001}, {"s", 1002}, {"g", 1003}, {"none", 1004}};
    const struct {
        char control;
        const char* text;
    } expressions[] = {
        {0, "1 + 2 * 3 - -4 / 2 % 3"},
        {3, "r[1] * 2.5 / 0 + i"},
        {0, "g[2][3] + g[i / 7][1] == 2 && 1 || 0"},
        {4, "s[1][2] + str(i) + \"\\\\n\\t\""},
        {5, "str(r[0]) + str(num(\"-3.5\"))"},
        {0, "num(\"0x1F\") ^ 6 | 1 & 3"},
        {8, "g[3][4]"},
        {16, "\"label\" + str(i)"},
        {0, "&i + &none + none"},
        {0, "-9223372036854775808 / -1"},
        {4, "\"ｱ\" + \"\\\"\""},
        {0, "i + $48 % 7 > 3"},
        {0, "$53[1] + $53[2] * $57[2] - $56[0] + $61[1]"},
        {1, "$48 * 2.5 + $53[3]"},
        {0, "g[i % 3][2] + g[1][1] * i"},
        {4, "s[1][2] + str($48) + $118"},
        {0, "$103 + $119 + $140 + $1[0] * 0"},
        {0, "i * i + i - 3 == 53 || i != 7"},
    };
    for (const auto& e : expressions)
        seeds.push_back(std::string(1, e.control) + gamedata::AssembleExpr(e.text, names));
}

// Fuzz target: the variable and string commands over script text, which is game data. The
// first byte picks the operation, the next three are its numbers (start, count, size or
// index, as small signed values), the rest is the source text: any bytes, lone lead bytes
// and half-width katakana included. Every operation runs over a fresh variable table.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "vm/arg.h"
#include "vm/var_commands.h"

#include <cstring>
#include <vector>

namespace {

using vmfuzz::Argument;
using vmfuzz::SetInstruction;

constexpr uint16_t TEXTS = 1005;   // one-dimensional string array [4], the source in element 0
constexpr uint16_t TARGET = 1006;  // string
constexpr uint16_t NUMBERS = 1007; // one-dimensional integer array [5]

Argument Ref(uint8_t p, uint16_t id)
{
    return {p, gamedata::ExprCode().Ref(id)};
}
Argument Num(uint8_t p, int64_t v, uint8_t op = 0)
{
    return {p, gamedata::ExprCode().Int(v), op};
}

void MakeArrays()
{
    vmfuzz::MakeVariables();
    for (auto [v, size] : {std::pair<uint16_t, int32_t>{TEXTS, 4}, {NUMBERS, 5}}) {
        VarRecord* rec = Var_Record(v);
        rec->dimCount = 1;
        rec->dims[0] = size;
    }
    Var_CreateString(TEXTS, "x", 1);
    Var_CreateString(TARGET, "", 0);
    Var_CreateInt(NUMBERS, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    // The array commands' boxes would otherwise go to the desktop or standard error.
    g_errShowBox = [](const PlatBox&) { return 1; };
    if (size < 4) return 0;
    MakeArrays();
    const auto a = static_cast<int8_t>(data[1]), b = static_cast<int8_t>(data[2]),
               c = static_cast<int8_t>(data[3]);
    Var_SetStringBytes(TEXTS, 0, reinterpret_cast<const char*>(data + 4), size - 4);

    const Argument source = Ref(0, TEXTS), target = Ref(1, TARGET);
    std::vector<Argument> args;
    switch (data[0] % 16) {
    case 0: args = {source, Ref(1, 1000), Num(6, 1)}; break;
    case 1: args = {source, Ref(1, 1001), Num(6, 1)}; break;
    case 2: args = {source, target, Num(3, 1), Num(4, a), Num(5, b)}; break;
    case 3: args = {source, Num(2, 1), Num(4, a), Num(5, b)}; break;
    case 4: args = {source, target, Num(11, 1), Num(12, 1)}; break;
    case 5: args = {source, target, Num(12, 1), Num(8, 1), Num(10, 1)}; break;
    case 6: args = {source, target, Num(7, 1), Num(9, 1)}; break;
    case 7: args = {source, Num(13, a, static_cast<uint8_t>(c & 7))}; break;
    case 8: args = {Ref(0, NUMBERS), Num(13, a, static_cast<uint8_t>(c & 7)), Num(14, b), Num(15, c)}; break;
    case 9: args = {source, Num(14, b), Num(15, c)}; break;
    case 10: args = {source, target, Num(11, 1), Num(3, 1), Num(4, a), Num(5, b)}; break;
    case 11: args = {source, Ref(1, 1000), Num(3, 1)}; break;
    case 12: args = {source, Ref(1, 1000), Num(13, 1)}; break;
    case 13:
        args = {source, Ref(1, 1000), Num(14, 1), {17, gamedata::ExprCode().Str("x")}, Num(18, a)};
        break;
    case 14: args = {Ref(0, NUMBERS), Ref(1, 1000), Num(14, 1), Num(15, b), Num(18, a)}; break;
    default: args = {Num(16, 1), Num(17, 1), Num(26, 1)}; break;
    }
    const bool info = data[0] % 16 >= 11 && data[0] % 16 <= 14;
    SetInstruction(args);
    if (info)
        Cmd_VariableInfo();
    else
        Cmd_VariableOperation();
    g_curInstr = {};

    // Whatever ran, every text still ends inside its buffer, and the shared empty text of
    // elements without one stays empty.
    for (uint16_t v : {TEXTS, TARGET}) {
        const VarRecord* rec = Var_Record(v);
        for (int64_t k = 0; rec->type == VAR_STRING && k < rec->count; ++k) {
            const bool shared = rec->capacities[k] == 0;
            if (shared ? (rec->strings[k] && rec->strings[k] != g_varNoText) || g_varNoText[0] != '\0'
                       : std::strlen(rec->strings[k]) >= rec->capacities[k])
                __builtin_trap();
        }
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    const std::string texts[] = {"あいうえお", "aあｱbｲ", std::string("ab\x82"), "ｶﾞｷﾞＡｂαЁ", ""};
    for (int op = 0; op < 16; ++op)
        for (const std::string& text : texts)
            seeds.push_back(std::string{static_cast<char>(op), 2, 3, 1} + text);
}

// What the script machine's fuzz targets share: a machine set up once with the writer's
// command list and a variable table holding variables of every type, and reports that
// compose without showing anything.
#pragma once
#include "foundation/err.h"
#include "include/engine_state.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/expr_code.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/expr_program.h"
#include "vm/var.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vmfuzz {

inline const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Idempotent; call at the start of every input.
inline void SetUp()
{
    static const bool done = [] {
        Vm_InitOnce();
        std::string kvc = gamedata::CommandListFile(gamedata::DefaultCommandList());
        Script_ParseCommandList(Bytes(kvc), kvc.size());
        std::string list = gamedata::ScriptListFile({{0, "start.txt", 0}, {1, "sub.txt", 0}});
        Script_ParseScriptList(Bytes(list), list.size());
        return true;
    }();
    (void)done;
    g_errDialogShown = 1; // reports compose but show nothing
    g_stopFlag = 0;
}

// System variables that show the loop counter, the call frames, the slots, the pass and
// thread counts, a key counter, the clock and pi, declared as the compiler declares them.
inline std::vector<gamedata::VarDef> SystemVariables()
{
    using namespace gamedata;
    std::vector<VarDef> defs = {{48, TYPE_INT}, {103, TYPE_INT}, {119, TYPE_INT}, {140, TYPE_INT},
                                {1, TYPE_INT, {5}}, {10, TYPE_REAL}, {118, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")}};
    for (uint16_t v : {53, 56, 57, 60, 61}) defs.push_back({v, TYPE_INT, {17}});
    for (uint16_t v : {54, 58, 62}) defs.push_back({v, TYPE_REAL, {17}});
    for (uint16_t v : {55, 59, 63}) defs.push_back({v, TYPE_STRING, {17}, 0, 0, AssembleExpr("\"\"")});
    return defs;
}

// A fresh variable table (numbers 0..1099) with 1000 an integer, 1001 a real array [4],
// 1002 a string array [2][3], 1003 an integer array [3][4]; 1004 declared, not created; and
// the system variables given.
inline void MakeVariables(std::vector<gamedata::VarDef> system = {})
{
    std::string kvt = gamedata::VarTableFile(1099);
    Var_ParseVariableTable(Bytes(kvt), kvt.size());
    system.insert(system.end(), {
                                    {1000, gamedata::TYPE_INT, {}, 7},
                                    {1001, gamedata::TYPE_REAL, {4}, 0, 1.5},
                                    {1002, gamedata::TYPE_STRING, {2, 3}, 0, 0, gamedata::AssembleExpr("\"text\"")},
                                    {1003, gamedata::TYPE_INT, {3, 4}, 2},
                                });
    std::string kvv = gamedata::VarDefinitionsFile(system);
    Var_ParseDefinitions(Bytes(kvv), kvv.size());
    Var_InitFromDefinitions(-1);
}

// Every report made while it lives, as code and text.
struct Reports {
    Reports()
    {
        Active() = this;
        g_errReportHook = [](int code, char fatal, const char* text) {
            Active()->list.push_back(std::to_string(code) + ":" + std::to_string(fatal) + ":" + text);
        };
    }
    ~Reports()
    {
        g_errReportHook = nullptr;
        Active() = nullptr;
    }
    static Reports*& Active()
    {
        static Reports* active = nullptr;
        return active;
    }
    std::vector<std::string> list;
};

// How often the decoded path ran through, gave up to the walk, or had no program; printed at
// exit, so a long run shows how much of what it tried was decoded.
struct DecodeCounts {
    long decoded = 0, gaveUp = 0, untranslated = 0;
    ~DecodeCounts()
    {
        std::fprintf(stderr, "decoded path: %ld runs decoded, %ld gave up to the walk, %ld not translated\n", decoded,
                     gaveUp, untranslated);
    }
};
inline DecodeCounts& Counts()
{
    static DecodeCounts counts;
    return counts;
}

// What one evaluation leaves that anything can observe.
struct Outcome {
    int64_t i = 0;
    uint64_t realBits = 0;
    std::string text;
    int32_t lastId = 0;
    int64_t lastElem = 0;
    uint8_t ref = 0, prefix = 0, failed = 0, stop = 0;
    std::vector<std::string> reports;

    bool operator==(const Outcome&) const = default;
};

// Evaluates through entry `entry`, by the walk (program null) or by Expr_Arg* with the
// program, from registers `lastId` and `lastElem`.
inline Outcome Evaluate(const uint8_t* code, uint32_t length, int entry, const ExprProgram* program,
                        int32_t lastId, int64_t lastElem)
{
    g_exprLastVarId = lastId;
    g_exprLastVarElem = lastElem;
    g_stopFlag = 0;
    Outcome out;
    Reports reports;
    const ExprArg arg{code, length, static_cast<uint8_t>(entry), program};
    if (entry <= 4) {
        if (program)
            Expr_ArgInt(arg, &out.i);
        else
            out.i = g_exprEvaluators[entry].asInt(code, length);
    } else if (entry < 15) {
        double d;
        if (program)
            Expr_ArgReal(arg, &d);
        else
            d = g_exprEvaluators[entry].asReal(code, length);
        std::memcpy(&out.realBits, &d, sizeof d);
    } else {
        static char buffer[EXPR_STRING_BYTES];
        int32_t n;
        if (program)
            Expr_ArgString(arg, buffer, &n);
        else
            n = g_exprEvaluators[entry].asString(buffer, code, length);
        out.text.assign(buffer, static_cast<size_t>(n));
        if (std::strlen(buffer) != static_cast<size_t>(n)) out.text += "<no NUL>";
    }
    out.lastId = g_exprLastVarId;
    out.lastElem = g_exprLastVarElem;
    out.ref = g_exprRefFlag;
    out.prefix = g_exprPrefixFlag;
    out.failed = g_exprFailed;
    out.stop = g_stopFlag;
    out.reports = std::move(reports.list);
    return out;
}

inline void Describe(const char* what, const Outcome& o)
{
    std::fprintf(stderr, "%s: i=%lld real=%016llx text=[%s] last=%d/%lld ref=%d prefix=%d failed=%d stop=%d\n", what,
                 static_cast<long long>(o.i), static_cast<unsigned long long>(o.realBits), o.text.c_str(), o.lastId,
                 static_cast<long long>(o.lastElem), o.ref, o.prefix, o.failed, o.stop);
    for (const auto& r : o.reports) std::fprintf(stderr, "  report %s\n", r.c_str());
}

// The decoded path against the walk: `code` evaluated for entry `entry` both ways from the
// same registers must leave the same value, registers, reports and stop flag. Traps on a
// difference. Entries are those g_exprEvaluators fills (1..4, 6..9, 11..14, 16..19).
inline void CompareDecoded(const uint8_t* code, uint32_t length, int entry)
{
    const int32_t lastId = g_exprLastVarId;
    const int64_t lastElem = g_exprLastVarElem;
    const uint8_t stop = g_stopFlag;
    ExprStore store;
    const int32_t index = Expr_Decode(store, code, length, entry);
    Expr_FinishStore(store);
    if (index < 0) {
        ++Counts().untranslated;
        return;
    }
    const ExprProgram& program = store.programs[static_cast<size_t>(index)];
    const Outcome walked = Evaluate(code, length, entry, nullptr, lastId, lastElem);
    // The program alone first, to count; then through the entry that falls back.
    g_exprLastVarId = lastId;
    g_exprLastVarElem = lastElem;
    g_stopFlag = 0;
    {
        Reports quiet;
        if (Expr_RunProgram(program))
            ++Counts().decoded;
        else
            ++Counts().gaveUp;
        if (!quiet.list.empty()) {
            std::fprintf(stderr, "the decoded program reported\n");
            __builtin_trap();
        }
    }
    const Outcome decoded = Evaluate(code, length, entry, &program, lastId, lastElem);
    if (!(walked == decoded)) {
        std::fprintf(stderr, "decoded and walked differ for entry %d, code:", entry);
        for (uint32_t k = 0; k < length; ++k) std::fprintf(stderr, " %02x", code[k]);
        std::fprintf(stderr, "\n");
        Describe("walked", walked);
        Describe("decoded", decoded);
        __builtin_trap();
    }
    g_stopFlag = stop;
}

// One argument of an instruction: parameter number, expression byte code (evaluation type 1)
// and operator.
struct Argument {
    uint8_t param;
    std::string code;
    uint8_t op = 0;
};

// Points the current instruction at the arguments, as the binder reads them. The records
// and expressions live in the returned strings' buffers until the next call.
inline void SetInstruction(const std::vector<Argument>& args)
{
    static std::string records, region;
    records.clear();
    region.clear();
    for (const Argument& a : args) {
        const uint32_t length = static_cast<uint32_t>(a.code.size());
        const uint32_t offset = static_cast<uint32_t>(region.size());
        uint8_t record[ARG_RECORD_BYTES] = {a.param, 0, 1, a.op};
        std::memcpy(record + 4, &length, 4);
        std::memcpy(record + 8, &offset, 4);
        records.append(reinterpret_cast<const char*>(record), sizeof record);
        region += a.code;
    }
    g_curInstr.args = Bytes(records);
    g_curInstr.argCount = static_cast<int32_t>(args.size());
    g_curInstr.expr = Bytes(region);
    g_curInstr.exprSize = static_cast<uint32_t>(region.size());
}

} // namespace vmfuzz

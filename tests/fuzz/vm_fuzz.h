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
#include "vm/var.h"

#include <cstdint>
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

// A fresh variable table (numbers 0..1099) with 1000 an integer, 1001 a real array [4],
// 1002 a string array [2][3], 1003 an integer array [3][4]; 1004 declared, not created.
inline void MakeVariables()
{
    std::string kvt = gamedata::VarTableFile(1099);
    Var_ParseVariableTable(Bytes(kvt), kvt.size());
    std::string kvv = gamedata::VarDefinitionsFile({
        {1000, gamedata::TYPE_INT, {}, 7},
        {1001, gamedata::TYPE_REAL, {4}, 0, 1.5},
        {1002, gamedata::TYPE_STRING, {2, 3}, 0, 0, gamedata::AssembleExpr("\"text\"")},
        {1003, gamedata::TYPE_INT, {3, 4}, 2},
    });
    Var_ParseDefinitions(Bytes(kvv), kvv.size());
    Var_InitFromDefinitions(-1);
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

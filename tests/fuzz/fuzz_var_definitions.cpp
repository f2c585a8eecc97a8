// Fuzz target: the variable definitions kvbin\kvv.kbn, applied for the globals and for each
// script's locals over a fresh variable table. Seeds are the writer's definitions.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "tools/gamedata/expr_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    std::string kvt = gamedata::VarTableFile(1099);
    Var_ParseVariableTable(vmfuzz::Bytes(kvt), kvt.size());
    if (Var_ParseDefinitions(data, size) != 0) return 0;
    for (int32_t k : {-1, 0, 1}) {
        g_stopFlag = 0;
        Var_InitFromDefinitions(k);
    }
    for (int32_t v = 1000; v < g_varCount; ++v) {
        Var_GetInt(v, 0);
        Var_GetString(v, 1);
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using namespace gamedata;
    seeds.push_back(VarDefinitionsFile({
        {1000, TYPE_INT, {}, -1},
        {1001, TYPE_REAL, {2, 3}, 0, 0.25},
        {1002, TYPE_STRING, {4}, 0, 0, AssembleExpr("\"a\" + str(6 * 7)")},
        {1003, TYPE_INT, {20, 20}, 1, 0, {}, SCOPE_LOCAL, 1, 1},
        {1004, TYPE_STRING, {1, 1, 1, 1, 1, 1, 1, 2}, 0, 0, AssembleExpr("$1002[3]"), SCOPE_GLOBAL_ALSO, 4},
        {12, TYPE_STRING, {9}},
    }));
    seeds.push_back(VarDefinitionsFile({}));
}

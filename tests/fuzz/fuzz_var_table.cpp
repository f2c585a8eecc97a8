// Fuzz target: the variable table header kvbin\kvt.kbn. Seeds are the writer's headers.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    if (Var_ParseVariableTable(data, size) == 0) {
        // Every record is there and starts out not created.
        for (int32_t v = 0; v < g_varCount; v += 97) Var_GetInt(v, 0);
        Var_SetInt(g_varCount - 1, 0, 1);
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(gamedata::VarTableFile(1999, 7));
    seeds.push_back(gamedata::VarTableFile(0));
}

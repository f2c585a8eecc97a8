// Fuzz target: the script file list kvbin\kvt_list.kbn. Seeds are the writer's lists.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    if (Script_ParseScriptList(data, size) == 0) {
        // Summing reads every name up to its NUL and every value, so a count beyond the stored
        // entries can surface as a bad read.
        size_t total = 0;
        for (int32_t k = 0; k < g_scriptCount; ++k)
            total += std::strlen(g_scriptNames[k]) + g_scriptValues[k];
        // Parsing alone must leave the last body null; an empty list has no last entry to index.
        if (g_scriptCount > 0 && g_scriptBodies[g_scriptCount - 1] != nullptr) __builtin_trap();
        (void)total;
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(gamedata::ScriptListFile({{0, "start.txt", 1}, {2, "第二.txt", 2}, {1, "", 3}}));
    seeds.push_back(gamedata::ScriptListFile({}));
}

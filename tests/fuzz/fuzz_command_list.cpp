// Fuzz target: the command list kvbin\kvc.kbn, and binding one instruction against what it
// declared. Seeds are the writer's lists.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "tools/gamedata/expr_code.h"
#include "vm/arg.h"

#include <cstring>

// Parses the input as a command list, reads back each declared command and parameter name and
// check, then binds one command with number arguments. A refused list ends the run before the
// tables are read. The sum of these reads picks the command, so it depends on what was parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    if (Script_ParseCommandList(data, size) != 0) return 0;
    size_t total = 0;
    for (int code = 0; code < CMD_SLOTS; ++code) {
        total += std::strlen(g_cmdNames[code]);
        for (int p = 0; p < g_paramCounts[code]; ++p)
            total += std::strlen(g_paramNames[code][p]) + g_paramChecks[code][p];
    }
    for (const char* text : g_crtErrorTexts) total += std::strlen(text);
    // One argument for every parameter number a command may have.
    static const std::string value = gamedata::ExprCode().Int(5);
    static std::string records;
    if (records.empty()) {
        for (uint8_t p = 0; p < 121; ++p) {
            // The fifth byte is the length and the bytes after it stay zero, so every record
            // shares the one value at offset 0.
            uint8_t record[ARG_RECORD_BYTES] = {p, 0, 1, 0, static_cast<uint8_t>(value.size())};
            records.append(reinterpret_cast<const char*>(record), sizeof record);
        }
    }
    int code = static_cast<int>(total % CMD_SLOTS);
    g_curInstr.args = vmfuzz::Bytes(records);
    // A command declaring 120 parameters gets 99 arguments, records 0 to 98.
    g_curInstr.argCount = g_paramCounts[code] < 99 ? g_paramCounts[code] : 99;
    g_curInstr.expr = vmfuzz::Bytes(value);
    g_curInstr.exprSize = static_cast<uint32_t>(value.size());
    Arg_Bind(code);
    g_curInstr = {};
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    auto list = gamedata::DefaultCommandList();
    seeds.push_back(gamedata::CommandListFile(list));
    list.resize(20);
    list[3].params = {{"名前", gamedata::KIND_STRING, 0}, {"幅", gamedata::KIND_NUMBER, 26}};
    seeds.push_back(gamedata::CommandListFile(list));
}

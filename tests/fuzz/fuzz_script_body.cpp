// Fuzz target: script bodies kvbin\kvt%05d.kbn. The loader must refuse every body whose
// sizes, instructions or argument records leave the file, and never read past it while it
// resolves label names; a body it accepts is walked record by record as the handlers would.
// Seeds are the writer's bodies, scrambled with the real key.
#include "foundation/scramble.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "tools/gamedata/script_body.h"
#include "vm/arg.h"
#include "vm/script_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    static const bool tables = [] {
        File_InitScrambleTables();
        vmfuzz::MakeVariables();
        std::string kvl = gamedata::LabelTableFile({{"SYSTEM_START"}, {"A", 3}, {"B", 1, 1}});
        Label_ParseLabels(vmfuzz::Bytes(kvl), kvl.size());
        return true;
    }();
    (void)tables;
    std::unique_ptr<ScriptBody> body = Script_ParseBody(0, data, size, "kvbin\\kvt00000.kbn");
    if (!body) return 0;
    g_curInstr.expr = body->expr;
    g_curInstr.exprSize = body->exprSize;
    for (uint32_t pc = 0; pc < body->count; ++pc) {
        g_curInstr.args = body->args[pc];
        g_curInstr.argCount = body->argCounts[pc];
        for (int32_t i = 0; i < g_curInstr.argCount; ++i) Arg_Expression(Arg_Record(i));
        if (!body->tables[0][pc] || !body->tables[1][pc]) __builtin_trap();
        Script_LineAt(body.get(), pc);
    }
    g_curInstr = {};
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    gamedata::ScriptWriter w(0, {{"x", {1000, gamedata::TYPE_INT}}, {"s", {1002, gamedata::TYPE_STRING}}});
    w.Label("SYSTEM_START").DeclareInt("x", "3").Set("x", "+=", "x * 2");
    w.If("x > 1")
        .Set("s[1][2]", "=", "\"a\" + str(x)")
        .ElseIf("x == 0")
        .Jump("A")
        .Else()
        .JumpTo("s[0][0]")
        .EndIf();
    w.Loop("-1").Break().Continue().EndLoop();
    w.Call("B", {gamedata::IntValue("1"), gamedata::RealValue("2.5"), gamedata::StringValue("\"t\"")});
    w.CallTo("s[1][1]").Return({gamedata::IntValue("x")}).WaitFrames("1").Command(CMD_UNKNOWN_17);
    seeds.push_back(w.Body());
    seeds.push_back(gamedata::ScriptBodyFile({}));
}

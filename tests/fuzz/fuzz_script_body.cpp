// Fuzz target: script bodies kvbin\kvt%05d.kbn. The loader must refuse every body whose
// sizes, instructions or argument records leave the file, and never read past it while it
// resolves label names; a body it accepts is walked record by record as the handlers would.
//
// A body it accepts is then run twice from the same state: through the handler tables with
// every expression walked as byte code, and decoded (the interpreter's own path). Both runs
// must leave the same variables, threads (their places, stacks and the values a script can
// read from them), evaluator registers, reports with their locations, and stop flag; in debug
// mode both are cut after the same number of instructions, and a run that ends by itself is
// run decoded once more outside debug mode. Seeds are the writer's bodies, scrambled with
// the real key.
#include "foundation/scramble.h"
#include "foundation/tree.h"
#include "include/message_record.h"
#include "include/project_settings.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "text/text.h"
#include "tools/gamedata/script_body.h"
#include "vm/arg.h"
#include "vm/script_body.h"
#include "vm/thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CUT_AFTER_CHECKS = 12; // corner checks (1024 instructions each) before the cut
constexpr int FRAMES = 4;

// The labels every fuzzed body runs against, at fixed places.
const std::vector<gamedata::LabelDef>& Labels()
{
    static const std::vector<gamedata::LabelDef> labels = {
        {"SYSTEM_START"}, {"A", 3}, {"B", 1, 0, 1}, {"C", 8}, {"F", 100}, {"G", 120, 0, 0, 1}, {"T", 140},
    };
    return labels;
}

// The system variables the fuzzed scripts read, and the seeds' own variables.
std::vector<gamedata::VarDef> SystemVariables()
{
    using namespace gamedata;
    std::vector<VarDef> defs = vmfuzz::SystemVariables();
    defs.push_back({1005, TYPE_INT});
    defs.push_back({1006, TYPE_INT});
    defs.push_back({1007, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")});
    defs.push_back({1008, TYPE_INT, {10, 10}});
    return defs;
}

void FreeSubtree(TreeNode* node)
{
    while (TreeNode* child = node->firstChild) FreeSubtree(child);
    Tree_UnlinkNode(node);
    Tree_FreeThreadRecord(static_cast<ThreadRecord*>(node->payload));
    Tree_FreeNode(node);
}

// The thread tree back to its first nodes, as at start-up.
void FreshThreads()
{
    Vm_FreeEndedThreads();
    g_curThread = nullptr;
    g_curThreadNode = nullptr;
    while (TreeNode* child = g_threadRoot->firstChild) FreeSubtree(child);
    g_threadPath[0] = '\0';
    for (const char* name : {"", "SYSTEM"}) {
        TreeNode* node = Tree_CreateNode(g_threadRoot, name, name[0] ? 0 : 1, 100);
        if (node) Vm_AttachFirstThread(node);
    }
}

// Every variable back to what the definitions make of it, without a new table (which would
// retire the decoded body).
void FreshVariables()
{
    for (int32_t v = 0; v < g_varCount; ++v) {
        VarRecord* rec = g_varTable[v];
        rec->type = VAR_NONE;
        rec->count = 0;
        rec->dimCount = 0;
        std::memset(rec->dims, 0, sizeof rec->dims);
    }
    Var_InitFromDefinitions(-1);
    Var_InitFromDefinitions(0);
}

uint64_t Mix(uint64_t h, uint64_t v)
{
    return (h ^ v) * 1099511628211ull;
}

void Put(std::string& out, const char* label, int64_t v)
{
    out += label;
    out += std::to_string(v);
    out += ' ';
}

std::string Text(const FrameString& s)
{
    return std::string("\"") + Vm_FrameText(s) + "\" ";
}

// What a script can observe of a thread: its place and waits, its stacks up to their depths,
// and of the calls the values the system variables read (up to the counts passed).
void Thread(std::string& out, const TreeNode* node)
{
    const auto* t = static_cast<const ThreadRecord*>(node->payload);
    out += std::string("\nthread ") + (node->name ? node->name : "") + ' ';
    if (!t) return;
    Put(out, "run", t->run1 * 256 + t->run2);
    Put(out, "wait", t->frameWait);
    Put(out, "deadline", t->hasDeadline ? t->deadline : -1);
    Put(out, "pc", t->pc);
    Put(out, "script", t->script);
    Put(out, "message", t->waitsForMessage);
    Put(out, "depths", t->blockDepth * 10000 + t->callDepth * 100 + t->loopDepth);
    for (int d = 0; d < t->blockDepth && t->blocks[d]; ++d) {
        const BlockFrame* f = t->blocks[d];
        Put(out, "block", f->begin * 1000000ll + f->end * 100 + f->loopDepth);
    }
    for (int d = 0; d < t->loopDepth && t->loops[d]; ++d) {
        const LoopFrame* f = t->loops[d];
        Put(out, "loop", f->begin * 1000000ll + f->end * 100 + f->blockDepth);
        Put(out, "counter", f->counter);
        Put(out, "limit", f->limit);
    }
    for (int d = 0; d <= t->callDepth && d < NEST_LIMIT && t->calls[d]; ++d) {
        const CallFrame* f = t->calls[d];
        if (d < t->callDepth) {
            Put(out, "return", f->returnPc);
            Put(out, "from", f->script * 100000ll + f->line);
            Put(out, "at", f->blockDepth * 100 + f->loopDepth);
        }
        Put(out, "args", f->argCount);
        Put(out, "returns", f->returnCount);
        for (int k = 1; k <= CALL_VALUES; ++k) {
            Put(out, "given", f->argGiven[k] * 2 + f->returnGiven[k]);
            if (k <= f->argCount) {
                Put(out, "i", f->ints[k]);
                Put(out, "r", static_cast<int64_t>(std::bit_cast<uint64_t>(f->reals[k])));
                out += Text(f->strings[k]);
            }
            if (k <= f->returnCount) {
                Put(out, "ri", f->returnInts[k]);
                Put(out, "rr", static_cast<int64_t>(std::bit_cast<uint64_t>(f->returnReals[k])));
                out += Text(f->returnStrings[k]);
            }
        }
    }
    for (int k = 0; k <= CALL_VALUES; ++k) {
        Put(out, "slot", t->intSlots[k]);
        Put(out, "real", static_cast<int64_t>(std::bit_cast<uint64_t>(t->realSlots[k])));
        out += Text(t->stringSlots[k]);
    }
}

void Threads(std::string& out, const TreeNode* group)
{
    for (const TreeNode* node = group->firstChild; node; node = node->nextSibling) {
        Thread(out, node);
        Threads(out, node);
    }
}

// Everything the run left that anything can observe.
std::string Snapshot(const std::vector<std::string>& reports, bool debugCount)
{
    std::string out;
    for (int32_t v = 0; v < g_varCount; ++v) {
        const VarRecord* rec = g_varTable[v];
        if (rec->type == VAR_NONE) continue;
        out += "\nvar " + std::to_string(v) + ' ';
        Put(out, "type", rec->type);
        Put(out, "count", rec->count);
        for (int k = 0; k < rec->dimCount; ++k) Put(out, "dim", rec->dims[k]);
        uint64_t hash = 1469598103934665603ull;
        for (int64_t e = 0; e < rec->count; ++e) {
            if (rec->type == VAR_INT) hash = Mix(hash, static_cast<uint64_t>(rec->ints[e]));
            if (rec->type == VAR_REAL) hash = Mix(hash, std::bit_cast<uint64_t>(rec->reals[e]));
            if (rec->type == VAR_STRING)
                for (const char* p = rec->strings[e]; p && *p; ++p) hash = Mix(hash, static_cast<uint8_t>(*p));
            if (rec->type == VAR_STRING) hash = Mix(hash, 0x100);
        }
        Put(out, "elements", static_cast<int64_t>(hash));
        if (rec->count > 0 && rec->type == VAR_STRING && rec->strings[0]) out += std::string("\"") + rec->strings[0] + '"';
        if (rec->count > 0 && rec->type == VAR_INT) Put(out, "first", rec->ints[0]);
    }
    Threads(out, g_threadRoot);
    out += std::string("\npath ") + g_threadPath;
    out += "\nregisters ";
    Put(out, "id", g_exprLastVarId);
    Put(out, "elem", g_exprLastVarElem);
    Put(out, "flags", g_exprRefFlag * 1000 + g_exprPrefixFlag * 100 + g_exprFailed * 10 + g_exprMode);
    Put(out, "stop", g_stopFlag);
    Put(out, "extra", g_vmExtraPass);
    if (debugCount) Put(out, "instructions", static_cast<int64_t>(g_debugInstrCount));
    for (const auto& r : reports) out += "\nreport " + r;
    return out;
}

int g_checks = 0;
bool g_cut = false;

// The message record as the start-up makes it (the text commands write into it), given back
// to every run: what one run typed must not show in the next.
MessageRecord g_freshMessage;

void FreshMessage()
{
    *g_message = g_freshMessage;
    g_message->resetPending = 1;
    Text_ResetMessage();
}

// One run of the body in script 0 from "SYSTEM_START": the snapshot it leaves.
std::string Run(ScriptBody* body, bool decoded, bool debug)
{
    Plat_FakeClockStart(10000);
    g_stopFlag = 0;
    g_vmPassCounter = 0;
    g_vmExtraPass = 0;
    g_debugInstrCount = 0;
    g_debugCorners = 0;
    g_exprLastVarId = 0;
    g_exprLastVarElem = 0;
    g_exprRefFlag = g_exprPrefixFlag = g_exprFailed = 0;
    g_exprMode = EXPR_MODE_INT;
    g_curInstr = {};
    FreshVariables();
    FreshThreads();
    FreshMessage();
    g_scriptBodies[0] = body;
    g_scriptBodies[1] = nullptr;
    g_vmRunDecoded = decoded ? 1 : 0;
    g_debugMode = debug ? 1 : 0;
    g_checks = 0;
    g_cut = false;
    g_vmCursorPosition = [](int* x, int* y) {
        *x = *y = 400;
        if (++g_checks >= CUT_AFTER_CHECKS) {
            g_stopFlag = 1;
            g_cut = true;
        }
    };
    std::string snapshot;
    {
        vmfuzz::Reports reports;
        TreeNode* system = Tree_FindPath(g_threadRoot, "SYSTEM", 0);
        if (system && Vm_StartThreadAtLabel(system, Label_Find("SYSTEM_START", 12)) == 0)
            for (int frame = 0; frame < FRAMES && !g_stopFlag; ++frame) {
                Vm_RunFramePasses();
                Plat_FakeClockAdvance(16);
            }
        snapshot = Snapshot(reports.list, debug);
    }
    g_scriptBodies[0] = nullptr;
    FreshThreads();
    g_vmRunDecoded = 1;
    g_debugMode = 0;
    Plat_FakeClockStop();
    return snapshot;
}

void Differ(const char* what, const std::string& walked, const std::string& decoded)
{
    std::fprintf(stderr, "the decoded run differs from the walked one (%s)\n--- walked:%s\n--- decoded:%s\n", what,
                 walked.c_str(), decoded.c_str());
    __builtin_trap();
}

void CompareRuns(ScriptBody* body)
{
    const std::string walked = Run(body, false, true);
    const bool cut = g_cut;
    const std::string decoded = Run(body, true, true);
    if (walked != decoded) Differ("debug mode", walked, decoded);
    if (cut) return;
    // A run that ended by itself (not cut) also ends outside debug mode.
    const std::string walkedPlain = Run(body, false, false);
    const std::string decodedPlain = Run(body, true, false);
    if (walkedPlain != decodedPlain) Differ("normal mode", walkedPlain, decodedPlain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    static const bool tables = [] {
        File_InitScrambleTables();
        vmfuzz::MakeVariables(SystemVariables());
        std::string kvl = gamedata::LabelTableFile(Labels());
        Label_ParseLabels(vmfuzz::Bytes(kvl), kvl.size());
        if (g_logicalWidth <= 0 || g_logicalHeight <= 0) g_logicalWidth = g_logicalHeight = 1;
        if (!g_threadRoot) Tree_CreateRoots();
        if (Text_CreateMessage() != 0) std::abort();
        g_freshMessage = *g_message;
        return true;
    }();
    (void)tables;
    g_stopFlag = 0;
    std::unique_ptr<ScriptBody> body = Script_ParseBody(0, data, size, "kvbin\\kvt00000.kbn");
    if (!body) return 0;
    g_curInstr.expr = body->expr;
    g_curInstr.exprSize = body->exprSize;
    for (uint32_t pc = 0; pc < body->count; ++pc) {
        g_curInstr.args = Script_Args(body.get(), pc);
        g_curInstr.argCount = Script_ArgCount(body.get(), pc);
        for (int32_t i = 0; i < g_curInstr.argCount; ++i) Arg_Expression(Arg_Record(i));
        if (!Script_Handler(body.get(), pc)) __builtin_trap();
        Script_LineAt(body.get(), pc);
    }
    g_curInstr = {};
    CompareRuns(body.get());
    return 0;
}

namespace {

// The thread-info command with a target that names no variable: it writes the line into
// the variable and element the registers name, so that what a decoded evaluation left in
// them shows in the variables.
void Probe(gamedata::ScriptWriter& w)
{
    w.Command(CMD_THREAD_INFO, {{1, "0"}, {8, "1"}});
}

// Instructions that do nothing up to instruction `pc`, so that a label of the fixed table
// stands where the seed needs it.
void PadTo(gamedata::ScriptWriter& w, uint32_t pc)
{
    if (w.Count() > pc) {
        std::fprintf(stderr, "a seed runs past instruction %u, where its label must stand\n", pc);
        std::abort();
    }
    while (w.Count() < pc) w.Command(CMD_IGNORE_9);
}

} // namespace

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using gamedata::IntValue;
    using gamedata::RealValue;
    using gamedata::StringValue;
    const gamedata::ScriptVars names = {{"x", {1000, gamedata::TYPE_INT}},
                                        {"r", {1001, gamedata::TYPE_REAL}},
                                        {"s", {1002, gamedata::TYPE_STRING}},
                                        {"g", {1003, gamedata::TYPE_INT}},
                                        {"d", {1004, gamedata::TYPE_INT}}};
    {
        gamedata::ScriptWriter w(0, names);
        w.Label("SYSTEM_START").DeclareInt("x", "3").Set("x", "+=", "x * 2");
        w.If("x > 1")
            .Set("s[1][2]", "=", "\"a\" + str(x)")
            .ElseIf("x == 0")
            .Jump("A")
            .Else()
            .JumpTo("s[0][0]")
            .EndIf();
        w.Loop("-1").Break().Continue().EndLoop();
        w.Call("B", {IntValue("1"), RealValue("2.5"), StringValue("\"t\"")});
        w.CallTo("s[1][1]").Return({IntValue("x")}).WaitFrames("1").Command(CMD_UNKNOWN_17);
        seeds.push_back(w.Body());
    }
    seeds.push_back(gamedata::ScriptBodyFile({}));
    const gamedata::ScriptVars seedNames = {{"x", {1005, gamedata::TYPE_INT}},
                                            {"d", {1006, gamedata::TYPE_INT}},
                                            {"s", {1007, gamedata::TYPE_STRING}},
                                            {"g", {1008, gamedata::TYPE_INT}},
                                            {"r", {1001, gamedata::TYPE_REAL}},
                                            {"t", {1002, gamedata::TYPE_STRING}}};
    {
        // Loops, conditions compared with immediates, arrays, the loop counter, calls and
        // returns with every kind of value, strings built and compared, a thread started.
        gamedata::ScriptWriter w(0, seedNames);
        w.Label("SYSTEM_START").Set("x", "=", "0").Loop("50");
        w.Set("x", "=", "x + $48 % 7").If("x > 20").Set("x", "=", "0").ElseIf("x == 3").Set("x", "-=", "1").EndIf();
        w.Set("g[$48 % 3][x % 4]", "+=", "x").Set("d", "=", "d + g[1][2] * 2").Set("g[x][d % 10]", "=", "x * d");
        w.Set("g[x % 10][d % 10]", "=", "g[x % 10][d % 10] + x * d").Set("g[2][3]", "=", "g[2][3] - 1");
        w.Set("x", "=", "$48 % 10").Set("d", "=", "$48 * 7 % 10").Set("g[x][d]", "=", "g[x][d] + x * d");
        Probe(w);
        w.Set("g[d][x]", "+=", "1").Set("d", "=", "d + g[x][d]").Set("g[x][d]", "=", "g[x][d] % 7");
        Probe(w);
        w.Set("g[x][d]", "=", "g[x][d] - 5 * 2");
        Probe(w);
        w.Set("g[3][x]", "=", "g[3][x] + 1");
        Probe(w);
        w.Set("d", "=", "d + g[x % 10][3] / (x + 1)").Set("x", "=", "x * 3 % 11");
        w.Set("s", "=", "s + \"xy\"").Set("t[1][2]", "=", "\"abc\" + str(x % 10)").EndLoop();
        w.If("t[1][2] == \"abc7\"").Set("d", "+=", "1").EndIf().Set("t[0][1]", "+=", "s");
        w.Call("F", {IntValue("$48 + 1"), IntValue("2"), RealValue("0.5"), StringValue("t[1][2]")});
        Probe(w);
        w.Call("F", {IntValue("g[x][d]"), IntValue("x"), IntValue("3")});
        Probe(w);
        w.Set("x", "=", "x + $57[1] + $60[0]").Set("r[1]", "*=", "$58[2] + 1.5");
        w.Command(CMD_THREAD_START, {{0, "\"t\"", gamedata::EVAL_STRING}, {34, "\"T\"", gamedata::EVAL_STRING}});
        w.WaitFrames("1").Jump("C");
        PadTo(w, 100);
        w.Label("F").Return({IntValue("$53[1] + $53[2] + $56[0]"), RealValue("$54[3] * 2"), StringValue("$55[4] + \"!\"")});
        PadTo(w, 140);
        w.Label("T").Set("x", "+=", "$119 + $103").Loop("3").Set("d", "+=", "$48").Continue().EndLoop().Return();
        seeds.push_back(w.Body());
    }
    {
        // Errors on the decoded path's every give-up: a subscript out of range, a variable
        // of the other class, the smallest integer divided by -1, a depth limit.
        gamedata::ScriptWriter w(0, seedNames);
        w.Label("SYSTEM_START").Set("x", "=", "-9223372036854775807 - 1").Set("d", "=", "x / -1");
        w.Set("g[2][4]", "=", "1").DeclareString("x", "\"now a string\"").Set("d", "=", "x + 1");
        for (int k = 0; k < 70; ++k) w.If("1");
        for (int k = 0; k < 70; ++k) w.EndIf();
        seeds.push_back(w.Body());
    }
}

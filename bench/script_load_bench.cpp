// Loading a big script body against Lua 5.4 compiling the same program, in the same run:
// the time per script instruction and the bytes each side holds afterwards per instruction,
// at 10,000, 100,000 and 1,000,000 instructions.
//
// The program is a story script's mix, block after block: a line of message text, an
// assignment, an if / else-if / else whose branches assign, index an array and call a
// subroutine with two arguments, a counted loop over an array, a wait, and every fourth block
// a jump to the next block's label. The engine loads it from its body file as read into
// memory (Script_AdoptBody: checking, unscrambling, finding the records, label resolution, the
// locals); Lua compiles the same
// statements from its source text in memory (load), the jumps as calls by name since Lua
// keeps no label table, every 256 blocks a scene function. Each side's time is processor time (os.clock for Lua), its bytes what
// its heap holds once the loaded program is all that is left of the load (glibc's count of
// allocated bytes for the engine, collectgarbage("count") for Lua).
//
// "file B" is the size of the body file itself per instruction, which the engine keeps (its
// records and expressions are what the commands read). The engine decodes an instruction for
// its interpreter the first time the instruction runs; the last columns give the bytes held
// once every instruction has been decoded (as if the whole script had run) and the time that
// took.
//
//   script_load_bench [RUNS]   the table, RUNS interleaved runs of each side per size
//                              (medians; 5 when not given)
#include "foundation/err.h"
#include "foundation/scramble.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_files.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/system_vars.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/thread.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum : uint16_t { V_X = 1000, V_Y, V_S, V_F, V_A };

// The same program for both sides: the engine's script (its labels apart) and Lua's source.
struct Program {
    std::string body;                     // the body file of script 1
    std::vector<gamedata::LabelDef> labels; // its labels
    uint32_t instructions = 0;
    std::string lua;
};

gamedata::ScriptVars Names()
{
    using namespace gamedata;
    return {{"x", {V_X, TYPE_INT}}, {"y", {V_Y, TYPE_INT}}, {"s", {V_S, TYPE_STRING}},
            {"f", {V_F, TYPE_INT}}, {"a", {V_A, TYPE_INT}}};
}

Program MakeProgram(uint32_t instructions)
{
    using gamedata::IntValue;
    gamedata::ScriptWriter w(1, Names());
    std::string lua = "local function msg(t) end\nlocal function wait(n) end\nlocal function jump(l) end\n"
                      "local function SUB(a, b) end\nx, y, s, f, a = 0, 0, '', {}, {}\n";
    // Lua keeps at most 32,767 local variables' names per function, and its counted loops
    // declare four each: the blocks go into scene functions of 256 blocks.
    lua += "local scenes = {}\n";
    for (uint32_t k = 0; w.Count() < instructions; ++k) {
        if (k % 256 == 0) lua += (k ? "end\n" : "") + std::string("scenes[") + std::to_string(k / 256) + "] = function()\n";
        const std::string n = std::to_string(k), m7 = std::to_string(k % 7), m10 = std::to_string(k % 10);
        const std::string text = "Line " + n + " of the story, as the heroine says it.";
        w.Label("S" + n).MessageText(text);
        lua += "msg(\"" + text + "\")\n";
        w.Set("x", "=", "x + " + m7);
        lua += "x = x + " + m7 + "\n";
        w.If("x > 100 && f[" + m10 + "] == 0").Set("f[" + m10 + "]", "=", "1");
        w.Call("SUB", {IntValue("x"), IntValue(n)});
        lua += "if x > 100 and f[" + m10 + "] == 0 then\n  f[" + m10 + "] = 1\n  SUB(x, " + n + ")\n";
        w.ElseIf("x == 3").Set("s", "=", "\"name\" + str(" + n + ")");
        lua += "elseif x == 3 then\n  s = \"name\" .. tostring(" + n + ")\n";
        w.Else().Set("y", "=", "y * 2 + x % 7").EndIf();
        lua += "else\n  y = y * 2 + x % 7\nend\n";
        w.Loop("3").Set("a[$48]", "+=", n).EndLoop();
        lua += "for i = 1, 3 do a[i] = a[i] + " + n + " end\n";
        w.WaitFrames("1");
        lua += "wait(1)\n";
        if (k % 4 == 3) {
            w.Jump("S" + std::to_string(k + 1));
            lua += "jump(\"S" + std::to_string(k + 1) + "\")\n";
        }
    }
    lua += "end\n";
    // The last jump's label.
    const uint32_t last = w.Count() + 1;
    w.Label("S" + std::to_string(last)).Jump("S" + std::to_string(last));
    Program p;
    p.body = w.Body();
    p.labels = w.Labels();
    p.instructions = w.Count();
    p.lua = std::move(lua);
    return p;
}

// A game around script 1: script 0 holds the start label and the subroutine.
void WriteGame(const fs::path& folder)
{
    using namespace gamedata;
    CompiledGame game;
    game.variables = SystemVarDefinitions();
    for (uint16_t v : {V_X, V_Y}) game.variables.push_back({v, TYPE_INT});
    game.variables.push_back({V_S, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")});
    game.variables.push_back({V_F, TYPE_INT, {10}});
    game.variables.push_back({V_A, TYPE_INT, {4}});
    game.scripts.push_back({1, "story.txt", 0});
    ScriptWriter w(0);
    w.Label("SYSTEM_START").WaitFrames("1").Label("SUB").Return();
    w.AddTo(game, "start.txt");
    // Script 1 has a body of its own for each size; the list only needs to name it.
    game.bodies.push_back({1, ScriptBodyFile({})});
    if (!game.WriteLoose(folder.string())) std::abort();
}

std::vector<gamedata::LabelDef> BaseLabels()
{
    return {{"SYSTEM_START", 0, 0, 0, 0}, {"SUB", 1, 0, 0, 0}};
}

size_t HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct EngineRun {
    double seconds = 0;
    double bytes = 0;
    double decodeSeconds = 0;
    double decodedBytes = 0;
};

EngineRun RunEngine(const Program& p)
{
    EngineRun run;
    malloc_trim(0);
    const size_t before = HeapBytes();
    // The file as the file sources read it, which the body keeps.
    auto* image = static_cast<uint8_t*>(std::malloc(p.body.size()));
    if (!image) std::abort();
    std::memcpy(image, p.body.data(), p.body.size());
    const double t0 = CpuSeconds();
    std::unique_ptr<ScriptBody> body = Script_AdoptBody(1, image, p.body.size(), "kvbin\\kvt00001.kbn");
    run.seconds = CpuSeconds() - t0;
    if (!body || g_stopFlag) {
        std::fprintf(stderr, "the engine did not load the script\n");
        std::exit(1);
    }
    run.bytes = static_cast<double>(HeapBytes() - before);
    const double t1 = CpuSeconds();
    Script_DecodeAll(*body);
    run.decodeSeconds = CpuSeconds() - t1;
    run.decodedBytes = static_cast<double>(HeapBytes() - before);
    return run;
}

struct LuaRun {
    double seconds = -1;
    double bytes = 0;
};

LuaRun RunLua(const fs::path& chunk, const fs::path& loader)
{
    LuaRun run;
    const std::string command = "lua5.4 " + loader.string() + " " + chunk.string() + " 2>&1";
    std::FILE* lua = popen(command.c_str(), "r");
    std::string out;
    if (lua) {
        char line[512];
        while (std::fgets(line, sizeof line, lua)) out += line;
        pclose(lua);
    }
    long long bytes = 0;
    if (std::sscanf(out.c_str(), "%lf %lld", &run.seconds, &bytes) != 2 || run.seconds < 0) {
        std::fprintf(stderr, "lua5.4 did not compile the chunk (install the lua5.4 package): %s\n", out.c_str());
        std::exit(1);
    }
    run.bytes = static_cast<double>(bytes);
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path folder = fs::temp_directory_path() / ("qvbench-load-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    WriteGame(folder);
    fs::current_path(folder);
    g_errDialogShown = 1;
    File_InitScrambleTables();
    Vm_InitOnce();
    if (Tree_CreateRoots() != 0 || Script_LoadProjectSettings() != 0 || Vm_LoadScriptData() != 0) std::abort();
    const fs::path loader = folder / "load.lua";
    gamedata::WriteWholeFile(loader.string(),
                             "local f = assert(io.open(arg[1], 'rb'))\n"
                             "local src = f:read('a')\n"
                             "f:close()\n"
                             "collectgarbage() collectgarbage()\n"
                             "local before = collectgarbage('count')\n"
                             "local t0 = os.clock()\n"
                             "local fn = assert(load(src, '=story'))\n"
                             "local t = os.clock() - t0\n"
                             "collectgarbage() collectgarbage()\n"
                             "local held = (collectgarbage('count') - before) * 1024\n"
                             "io.write(string.format('%.9f %d\\n', t, math.floor(held)))\n"
                             "return fn\n");

    std::printf("per script instruction: processor time of the load and bytes held after it, "
                "median of %d interleaved runs each\n",
                runs);
    std::printf("%12s %12s %12s %12s %12s %8s %8s %10s %12s %12s\n", "instructions", "engine ns", "lua5.4 ns",
                "engine B", "lua5.4 B", "time x", "bytes x", "file B", "decoded B", "decode ns");
    for (const uint32_t size : {10000u, 100000u, 1000000u}) {
        std::vector<gamedata::LabelDef> labels = BaseLabels();
        Program p = MakeProgram(size);
        labels.insert(labels.end(), p.labels.begin(), p.labels.end());
        const std::string table = gamedata::LabelTableFile(labels);
        if (Label_ParseLabels(reinterpret_cast<const uint8_t*>(table.data()), table.size()) != 0) std::abort();
        const fs::path chunk = folder / "story.lua";
        gamedata::WriteWholeFile(chunk.string(), p.lua);
        p.lua.clear();
        p.lua.shrink_to_fit();
        std::vector<double> es, eb, ls, lb, ds, db;
        for (int r = 0; r < runs; ++r) {
            const EngineRun e = RunEngine(p);
            es.push_back(e.seconds);
            eb.push_back(e.bytes);
            ds.push_back(e.decodeSeconds);
            db.push_back(e.decodedBytes);
            const LuaRun l = RunLua(chunk, loader);
            ls.push_back(l.seconds);
            lb.push_back(l.bytes);
        }
        const double n = p.instructions;
        const double engineNs = Median(es) / n * 1e9, luaNs = Median(ls) / n * 1e9;
        const double engineB = Median(eb) / n, luaB = Median(lb) / n;
        std::printf("%12u %12.1f %12.1f %12.1f %12.1f %8.2f %8.2f %10.1f %12.1f %12.1f\n", p.instructions, engineNs,
                    luaNs, engineB, luaB, engineNs / luaNs, engineB / luaB, static_cast<double>(p.body.size()) / n,
                    Median(db) / n, Median(ds) / n * 1e9);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::current_path(folder.parent_path(), ec);
    fs::remove_all(folder, ec);
    return 0;
}

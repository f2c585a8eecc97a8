// The interpreter against Lua 5.4 on the same loop: one million rounds of an assignment with
// arithmetic and a compare,
//     x = x + i % 7;  if x > 1000 then x = 0
// as a compiled script run by the engine (one VM pass; the loop counter is the loop's own)
// and as a Lua chunk run by Debian's lua5.4 binary, which times its loop itself. Both loops
// must end with the same x. The engine's figure is also given in instructions per second,
// counted exactly by a first run in debug mode (which counts every instruction).
#include "foundation/err.h"
#include "foundation/scramble.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "vm/compiled_data.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int64_t ROUNDS = 1000000;
constexpr uint16_t VAR_X = 1000;
constexpr uint16_t VAR_DONE = 1001;

// x after the loop, computed here: the check both runs must meet.
int64_t ExpectedX()
{
    int64_t x = 0;
    for (int64_t i = 1; i <= ROUNDS; ++i) {
        x += i % 7;
        if (x > 1000) x = 0;
    }
    return x;
}

struct Game {
    std::filesystem::path folder;
    TreeNode* system = nullptr;
    int32_t start = -1;
    uint64_t instructions = 0;

    Game()
    {
        folder =
            std::filesystem::temp_directory_path() / ("qvbench-vm-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        gamedata::CompiledGame game;
        game.variables = {
            {VAR_X, gamedata::TYPE_INT}, {VAR_DONE, gamedata::TYPE_INT}, {48, gamedata::TYPE_INT}};
        gamedata::ScriptWriter w(
            0, {{"x", {VAR_X, gamedata::TYPE_INT}}, {"done", {VAR_DONE, gamedata::TYPE_INT}}});
        w.Label("SYSTEM_START").Set("x", "=", "0").Loop(std::to_string(ROUNDS));
        w.Set("x", "=", "x + $48 % 7").If("x > 1000").Set("x", "=", "0").EndIf();
        w.EndLoop().Set("done", "+=", "1").Label("IDLE").WaitFrames("1000000").Jump("IDLE");
        w.AddTo(game, "bench.txt");
        if (!game.WriteLoose(folder.string())) std::abort();
        std::filesystem::current_path(folder);

        g_errDialogShown = 1;
        File_InitScrambleTables();
        Vm_InitOnce();
        if (Tree_CreateRoots() != 0 || Script_LoadProjectSettings() != 0 || Vm_LoadScriptData() != 0)
            std::abort();
        system = Tree_FindPath(g_threadRoot, "SYSTEM", 0);
        start = Label_Find("SYSTEM_START", 12);

        // One run in debug mode counts the instructions (the cursor stays out of the corners).
        g_vmCursorPosition = [](int* x, int* y) { *x = *y = 400; };
        g_debugMode = 1;
        g_debugInstrCount = 0;
        RunOnce();
        instructions = g_debugInstrCount;
        g_debugMode = 0;
    }
    ~Game()
    {
        std::error_code ec;
        std::filesystem::current_path(folder.parent_path(), ec);
        std::filesystem::remove_all(folder, ec);
    }

    // The whole loop in one pass, from the start label; false when anything was reported.
    bool RunOnce()
    {
        auto* rec = static_cast<ThreadRecord*>(system->payload);
        rec->frameWait = 0;
        Vm_StartThreadAtLabel(system, start);
        const int64_t done = Var_GetInt(VAR_DONE, 0);
        Vm_RunFramePasses();
        return !g_stopFlag && Var_GetInt(VAR_DONE, 0) == done + 1 && Var_GetInt(VAR_X, 0) == ExpectedX();
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

void Engine_ScriptLoop(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state)
        if (!game.RunOnce()) state.SkipWithError("the script did not run as expected");
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(ROUNDS), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(game.instructions),
                                                          benchmark::Counter::kIsIterationInvariantRate);
    state.counters["instructions"] = static_cast<double>(game.instructions);
}

// The same loop in Lua 5.4; the chunk times its own loop (os.clock), so starting the
// interpreter is not counted.
void Reference_Lua54Loop(benchmark::State& state)
{
    const std::filesystem::path chunk = std::filesystem::temp_directory_path() / "qvbench-loop.lua";
    gamedata::WriteWholeFile(chunk.string(), "local n = tonumber(arg[1])\n"
                                             "local t0 = os.clock()\n"
                                             "local x = 0\n"
                                             "for i = 1, n do\n"
                                             "  x = x + i % 7\n"
                                             "  if x > 1000 then x = 0 end\n"
                                             "end\n"
                                             "io.write(string.format('%.9f %d\\n', os.clock() - t0, x))\n");
    const std::string command = "lua5.4 " + chunk.string() + " " + std::to_string(ROUNDS) + " 2>/dev/null";
    for (auto _ : state) {
        std::FILE* lua = popen(command.c_str(), "r");
        double seconds = -1.0;
        long long x = -1;
        if (lua) {
            if (std::fscanf(lua, "%lf %lld", &seconds, &x) != 2) seconds = -1.0;
            pclose(lua);
        }
        if (seconds < 0 || x != ExpectedX()) {
            state.SkipWithError("lua5.4 did not run the loop (install the lua5.4 package)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(ROUNDS), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(chunk);
}

} // namespace

BENCHMARK(Engine_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_Lua54Loop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

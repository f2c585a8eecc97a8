// The interpreter against Lua 5.4 on the same loops, in the same run:
//   arith    x = x + i % 7; if x > 1000 then x = 0
//   string   s = "abc" + str(i % 10); if s == "abc7" then n += 1
//   append   a 4,000-byte string built one character at a time (s = s + "x")
//   array    nested loops over a 100x100 integer array, writing and summing its elements
//   call     a label called with three arguments, returning their sum
//   sysvars  the loop counter, the pass counter, the thread count and a key counter read
// and loops of the shapes games' own compilers emit, with the general forms: subscripts and
// conditions computed from several values, a while loop as an endless loop left by a break:
//   sieve    the primes below 20,000 by a sieve of Eratosthenes (flags[i * k] = 1)
//   collatz  the Collatz steps of every start value up to n (while x != 1, if x is even ...)
//   mixed    three variables updated from each other with * + - / % ^
//   subscr   an array read and written at subscripts computed from the loop counter
//   callarg  a subroutine called with three computed arguments, computing its return value;
//            its label is label 0 of the table
// Each case is a compiled script run by the engine (one VM pass; i is the loop's own counter)
// and a Lua chunk run by Debian's lua5.4 binary, which times its loop itself (os.clock), so
// neither start-up counts. Both must end with the same result. The table at the end gives
// each side's processor time, as os.clock gives Lua's (the engine's is its process's, which
// runs nothing else meanwhile), so that neither counts the time other programs on a shared
// machine take from it; the median of the repetitions, which run interleaved in a random
// order (engine and Lua, every case) unless the command line says otherwise; and the ratio
// Lua/engine (1 = as fast as Lua). The benchmark lines also give the engine's script
// instructions per second, counted exactly by a run in debug mode. For the figures:
//   taskset -c 3 build/bench/interpreter_bench
//
// For instruction counts instead of times (a shared machine makes times noisy):
//   interpreter_bench --once CASE ROUNDS   runs the engine's case once and exits (whether
//                                          the loop ended; its result is not recomputed, so
//                                          that only the engine's work is counted)
//   interpreter_bench --lua CASE           prints the Lua chunk of the case
// bench/interpreter_counts.sh runs both under callgrind and prints instructions per round.
#include "bench/table_reporter.h"
#include "foundation/err.h"
#include "foundation/scramble.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/system_vars.h"
#include "vm/compiled_data.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum : uint16_t {
    V_N = 1000, // rounds, set before each run
    V_DONE,
    V_X,
    V_COUNT,
    V_S,
    V_T,
    V_I,
    V_J,
    V_SUM,
    V_A, // integer [100][100]
    V_B,    // integer [SUBSCR_SIZE]
    V_FLAGS, // integer [SIEVE_LIMIT + 1]
    V_K,
    V_C,
    V_D,
    V_STEPS,
    V_TOTAL,
};

constexpr int SIDE = 100;             // the array's rows and columns
constexpr int APPEND_BYTES = 4000;    // the string the append loop builds
constexpr int64_t PASS_FOR_LUA = 7;   // what Lua's sysvars case reads for the pass counter
constexpr int REPETITIONS = 7;
constexpr int SIEVE_LIMIT = 20000;    // the sieve's flags 0..SIEVE_LIMIT
constexpr int SUBSCR_SIZE = 1000;     // the array the subscr loop reads and writes
// The subroutine of the callarg loop: a name whose hash puts it first in the label table.
constexpr const char* CALLARG_LABEL = "G24";

struct Case {
    const char* name;
    int64_t rounds;       // script rounds per run (the loop count n)
    int64_t workPerRound; // innermost rounds per n (the array case runs 100x100 per round)
    const char* lua;      // the chunk: n from arg[1]; prints "seconds result"
    // The result the engine's run must leave, and the result Lua must print.
    std::function<bool(int64_t n)> engineOk;
    std::function<int64_t(int64_t n)> luaResult;
};

int64_t ArithResult(int64_t n)
{
    int64_t x = 0;
    for (int64_t i = 1; i <= n; ++i) {
        x += i % 7;
        if (x > 1000) x = 0;
    }
    return x;
}

int64_t StringResult(int64_t n)
{
    int64_t count = 0;
    for (int64_t i = 1; i <= n; ++i) count += i % 10 == 7;
    return count;
}

int64_t ArrayResult(int64_t n)
{
    std::vector<int64_t> a(SIDE * SIDE, 0);
    int64_t sum = 0;
    for (int64_t r = 0; r < n; ++r)
        for (int64_t i = 0; i < SIDE; ++i)
            for (int64_t j = 0; j < SIDE; ++j) {
                a[i * SIDE + j] += i * j;
                sum += a[i * SIDE + j];
            }
    return sum;
}

int64_t CallResult(int64_t n)
{
    int64_t x = 0;
    for (int64_t i = 1; i <= n; ++i) x += i + 2 + 3;
    return x;
}

int64_t SysvarsResult(int64_t n, int64_t pass, int64_t threads, int64_t key)
{
    int64_t x = 0;
    for (int64_t i = 1; i <= n; ++i) x += i + pass + threads + key;
    return x;
}

int64_t SieveResult(int64_t n)
{
    std::vector<int64_t> flags(SIEVE_LIMIT + 1);
    int64_t count = 0;
    for (int64_t r = 0; r < n; ++r) {
        std::fill(flags.begin(), flags.end(), 0);
        for (int64_t i = 2; i * i <= SIEVE_LIMIT; ++i)
            if (flags[i] == 0)
                for (int64_t k = i; i * k <= SIEVE_LIMIT; ++k) flags[i * k] = 1;
        for (int64_t j = 2; j <= SIEVE_LIMIT; ++j) count += flags[j] == 0;
    }
    return count;
}

int64_t CollatzResult(int64_t n)
{
    int64_t total = 0;
    for (int64_t s = 1; s <= n; ++s) {
        int64_t x = s, steps = 0;
        while (x != 1) {
            x = x % 2 == 0 ? x / 2 : x * 3 + 1;
            ++steps;
        }
        total += steps;
    }
    return total;
}

int64_t MixedResult(int64_t n)
{
    int64_t a = 1, b = 2, c = 3;
    for (int64_t i = 1; i <= n; ++i) {
        a = (a * 3 + b + i) % 1000;
        b = (b * 7 + c * 5 - a + 2000) % 1009;
        c = (a + b) / 2 + (c ^ 5) % 17;
    }
    return a * 1000000 + b * 1000 + c;
}

int64_t SubscrResult(int64_t n)
{
    std::vector<int64_t> b(SUBSCR_SIZE, 0);
    int64_t sum = 0;
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t k = i % 997;
        b[(k * 7 + 3) % 1000] = (b[k] + b[(k + 1) % 1000] * 2 + k) % 1000;
        sum += b[k * 13 % 1000];
    }
    return sum;
}

int64_t CallargResult(int64_t n)
{
    int64_t x = 0;
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t a = x % 1000, b = i, c = 7;
        const int64_t t = a * 2 + b % 10;
        x += t + c;
    }
    return x;
}

// A result computed once per round count, so that checking a run costs the timed loop
// nothing.
int64_t Once(int64_t (*result)(int64_t), int64_t n)
{
    static std::map<std::pair<int64_t (*)(int64_t), int64_t>, int64_t> known;
    auto [it, added] = known.try_emplace({result, n}, 0);
    if (added) it->second = result(n);
    return it->second;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"arith", 1000000, 1,
         "local x = 0\n"
         "for i = 1, n do\n"
         "  x = x + i % 7\n"
         "  if x > 1000 then x = 0 end\n"
         "end\n"
         "result = x\n",
         [](int64_t n) { return Var_GetInt(V_X, 0) == Once(ArithResult, n); }, ArithResult},
        {"string", 1000000, 1,
         "local c = 0\n"
         "for i = 1, n do\n"
         "  local s = \"abc\" .. (i % 10)\n"
         "  if s == \"abc7\" then c = c + 1 end\n"
         "end\n"
         "result = c\n",
         [](int64_t n) { return Var_GetInt(V_COUNT, 0) == Once(StringResult, n); }, StringResult},
        {"append", 50, APPEND_BYTES,
         "local total = 0\n"
         "for r = 1, n do\n"
         "  local s = \"\"\n"
         "  for j = 1, 4000 do s = s .. \"x\" end\n"
         "  total = total + #s\n"
         "end\n"
         "result = total\n",
         [](int64_t) {
             const char* t = Var_GetString(V_T, 0);
             return t && std::string(t) == std::string(APPEND_BYTES, 'x');
         },
         [](int64_t n) { return n * APPEND_BYTES; }},
        {"array", 100, SIDE * SIDE,
         "local a = {}\n"
         "for i = 0, 99 do a[i] = {} for j = 0, 99 do a[i][j] = 0 end end\n"
         "local sum = 0\n"
         "for r = 1, n do\n"
         "  for i = 0, 99 do\n"
         "    for j = 0, 99 do\n"
         "      a[i][j] = a[i][j] + i * j\n"
         "      sum = sum + a[i][j]\n"
         "    end\n"
         "  end\n"
         "end\n"
         "result = sum\n",
         [](int64_t n) { return Var_GetInt(V_SUM, 0) == Once(ArrayResult, n); }, ArrayResult},
        {"call", 300000, 1,
         "local function f(a, b, c) return a + b + c end\n"
         "local x = 0\n"
         "for i = 1, n do x = x + f(i, 2, 3) end\n"
         "result = x\n",
         [](int64_t n) { return Var_GetInt(V_X, 0) == Once(CallResult, n); }, CallResult},
        {"sysvars", 1000000, 1,
         "local sys = {pass = 7, threads = 1, key = 0}\n"
         "local x = 0\n"
         "for i = 1, n do x = x + i + sys.pass + sys.threads + sys.key end\n"
         "result = x\n",
         [](int64_t n) {
             return Var_GetInt(V_X, 0) ==
                    SysvarsResult(n, static_cast<int64_t>(g_vmPassCounter), Var_GetInt(119, 0), Var_GetInt(140, 0));
         },
         [](int64_t n) { return SysvarsResult(n, PASS_FOR_LUA, 1, 0); }},
        {"sieve", 20, 1,
         "local flags = {}\n"
         "local count = 0\n"
         "for r = 1, n do\n"
         "  for j = 0, 20000 do flags[j] = 0 end\n"
         "  local i = 2\n"
         "  while i * i <= 20000 do\n"
         "    if flags[i] == 0 then\n"
         "      local k = i\n"
         "      while i * k <= 20000 do\n"
         "        flags[i * k] = 1\n"
         "        k = k + 1\n"
         "      end\n"
         "    end\n"
         "    i = i + 1\n"
         "  end\n"
         "  for j = 2, 20000 do\n"
         "    if flags[j] == 0 then count = count + 1 end\n"
         "  end\n"
         "end\n"
         "result = count\n",
         [](int64_t n) { return Var_GetInt(V_COUNT, 0) == Once(SieveResult, n); }, SieveResult},
        {"collatz", 20000, 1,
         "local total = 0\n"
         "for s = 1, n do\n"
         "  local x = s\n"
         "  local steps = 0\n"
         "  while x ~= 1 do\n"
         "    if x % 2 == 0 then x = x // 2 else x = x * 3 + 1 end\n"
         "    steps = steps + 1\n"
         "  end\n"
         "  total = total + steps\n"
         "end\n"
         "result = total\n",
         [](int64_t n) { return Var_GetInt(V_TOTAL, 0) == Once(CollatzResult, n); }, CollatzResult},
        {"mixed", 1000000, 1,
         "local a, b, c = 1, 2, 3\n"
         "for i = 1, n do\n"
         "  a = (a * 3 + b + i) % 1000\n"
         "  b = (b * 7 + c * 5 - a + 2000) % 1009\n"
         "  c = (a + b) // 2 + (c ~ 5) % 17\n"
         "end\n"
         "result = a * 1000000 + b * 1000 + c\n",
         [](int64_t n) { return Var_GetInt(V_X, 0) == Once(MixedResult, n); }, MixedResult},
        {"subscr", 1000000, 1,
         "local b = {}\n"
         "for j = 0, 999 do b[j] = 0 end\n"
         "local sum = 0\n"
         "for i = 1, n do\n"
         "  local k = i % 997\n"
         "  b[(k * 7 + 3) % 1000] = (b[k] + b[(k + 1) % 1000] * 2 + k) % 1000\n"
         "  sum = sum + b[k * 13 % 1000]\n"
         "end\n"
         "result = sum\n",
         [](int64_t n) { return Var_GetInt(V_SUM, 0) == Once(SubscrResult, n); }, SubscrResult},
        {"callarg", 300000, 1,
         "local function g(a, b, c)\n"
         "  local t = a * 2 + b % 10\n"
         "  return t + c\n"
         "end\n"
         "local x = 0\n"
         "for i = 1, n do x = x + g(x % 1000, i, 7) end\n"
         "result = x\n",
         [](int64_t n) { return Var_GetInt(V_X, 0) == Once(CallargResult, n); }, CallargResult},
    };
    return cases;
}

// The chunk as lua5.4 runs it: the loop timed alone.
std::string LuaChunk(const Case& c)
{
    return std::string("local n = tonumber(arg[1])\nlocal t0 = os.clock()\n") + c.lua +
           "io.write(string.format('%.9f %d\\n', os.clock() - t0, result))\n";
}

// The game: one script with a label per case, each ending in a count of finished runs.
void WriteGame(const fs::path& folder)
{
    using namespace gamedata;
    CompiledGame game;
    game.variables = SystemVarDefinitions();
    for (uint16_t v : {V_N, V_DONE, V_X, V_COUNT, V_I, V_J, V_SUM, V_K, V_C, V_D, V_STEPS, V_TOTAL})
        game.variables.push_back({v, TYPE_INT});
    for (uint16_t v : {V_S, V_T}) game.variables.push_back({v, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")});
    game.variables.push_back({V_A, TYPE_INT, {SIDE, SIDE}});
    game.variables.push_back({V_B, TYPE_INT, {SUBSCR_SIZE}});
    game.variables.push_back({V_FLAGS, TYPE_INT, {SIEVE_LIMIT + 1}});
    ScriptWriter w(0, {{"n", {V_N, TYPE_INT}},
                       {"done", {V_DONE, TYPE_INT}},
                       {"x", {V_X, TYPE_INT}},
                       {"count", {V_COUNT, TYPE_INT}},
                       {"s", {V_S, TYPE_STRING}},
                       {"t", {V_T, TYPE_STRING}},
                       {"i", {V_I, TYPE_INT}},
                       {"j", {V_J, TYPE_INT}},
                       {"sum", {V_SUM, TYPE_INT}},
                       {"a", {V_A, TYPE_INT}},
                       {"b", {V_B, TYPE_INT}},
                       {"flags", {V_FLAGS, TYPE_INT}},
                       {"k", {V_K, TYPE_INT}},
                       {"c", {V_C, TYPE_INT}},
                       {"d", {V_D, TYPE_INT}},
                       {"steps", {V_STEPS, TYPE_INT}},
                       {"total", {V_TOTAL, TYPE_INT}}});
    w.Label("SYSTEM_START").Jump("IDLE");

    w.Label("arith").Set("x", "=", "0").Loop("n");
    w.Set("x", "=", "x + $48 % 7").If("x > 1000").Set("x", "=", "0").EndIf();
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("string").Set("count", "=", "0").Loop("n");
    w.Set("s", "=", "\"abc\" + str($48 % 10)").If("s == \"abc7\"").Set("count", "+=", "1").EndIf();
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("append").Loop("n").Set("t", "=", "\"\"").Loop(std::to_string(APPEND_BYTES));
    w.Set("t", "=", "t + \"x\"").EndLoop().EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("array").DeclareInt("a[100][100]", "0").Set("sum", "=", "0").Loop("n").Loop("100");
    w.Set("i", "=", "$48 - 1").Loop("100").Set("j", "=", "$48 - 1");
    w.Set("a[i][j]", "=", "a[i][j] + i * j").Set("sum", "=", "sum + a[i][j]");
    w.EndLoop().EndLoop().EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("call").Set("x", "=", "0").Loop("n");
    w.Call("F", {IntValue("$48"), IntValue("2"), IntValue("3")}).Set("x", "=", "x + $57[1]");
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("sysvars").Set("x", "=", "0").Loop("n");
    w.Set("x", "=", "x + $48 + $103 + $119 + $140");
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    // A while loop is an endless loop that a break leaves.
    w.Label("sieve").Set("count", "=", "0").Loop("n");
    w.Loop(std::to_string(SIEVE_LIMIT + 1)).Set("flags[$48 - 1]", "=", "0").EndLoop();
    w.Set("i", "=", "2").Loop("-1").If("i * i > " + std::to_string(SIEVE_LIMIT)).Break().EndIf();
    w.If("flags[i] == 0").Set("k", "=", "i").Loop("-1").If("i * k > " + std::to_string(SIEVE_LIMIT)).Break().EndIf();
    w.Set("flags[i * k]", "=", "1").Set("k", "=", "k + 1").EndLoop().EndIf();
    w.Set("i", "=", "i + 1").EndLoop();
    w.Loop(std::to_string(SIEVE_LIMIT - 1)).If("flags[$48 + 1] == 0").Set("count", "=", "count + 1").EndIf().EndLoop();
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("collatz").Set("total", "=", "0").Loop("n").Set("x", "=", "$48").Set("steps", "=", "0");
    w.Loop("-1").If("x == 1").Break().EndIf();
    w.If("x % 2 == 0").Set("x", "=", "x / 2").Else().Set("x", "=", "x * 3 + 1").EndIf();
    w.Set("steps", "=", "steps + 1").EndLoop();
    w.Set("total", "=", "total + steps").EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("mixed").Set("c", "=", "1").Set("d", "=", "2").Set("k", "=", "3").Loop("n");
    w.Set("c", "=", "(c * 3 + d + $48) % 1000");
    w.Set("d", "=", "(d * 7 + k * 5 - c + 2000) % 1009");
    w.Set("k", "=", "(c + d) / 2 + (k ^ 5) % 17");
    w.EndLoop().Set("x", "=", "c * 1000000 + d * 1000 + k").Set("done", "+=", "1").Jump("IDLE");

    w.Label("subscr").Set("sum", "=", "0").Loop(std::to_string(SUBSCR_SIZE)).Set("b[$48 - 1]", "=", "0").EndLoop();
    w.Loop("n").Set("k", "=", "$48 % 997");
    w.Set("b[(k * 7 + 3) % 1000]", "=", "(b[k] + b[(k + 1) % 1000] * 2 + k) % 1000");
    w.Set("sum", "=", "sum + b[k * 13 % 1000]");
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");

    w.Label("callarg").Set("x", "=", "0").Loop("n");
    w.Call(CALLARG_LABEL, {IntValue("x % 1000"), IntValue("$48"), IntValue("7")}).Set("x", "=", "x + $57[1]");
    w.EndLoop().Set("done", "+=", "1").Jump("IDLE");
    w.Label(CALLARG_LABEL).Set("c", "=", "$53[1] * 2 + $53[2] % 10").Return({IntValue("c + $53[3]")});

    w.Label("F").Return({IntValue("$53[1] + $53[2] + $53[3]")});
    w.Label("IDLE").WaitFrames("1000000").Jump("IDLE");
    w.AddTo(game, "bench.txt");
    if (!game.WriteLoose(folder.string())) std::abort();
}

class Engine {
public:
    Engine()
    {
        folder_ = fs::temp_directory_path() / ("qvbench-vm-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        WriteGame(folder_);
        fs::current_path(folder_);
        g_errDialogShown = 1;
        File_InitScrambleTables();
        Vm_InitOnce();
        if (Tree_CreateRoots() != 0 || Script_LoadProjectSettings() != 0 || Vm_LoadScriptData() != 0)
            std::abort();
        system_ = Tree_FindPath(g_threadRoot, "SYSTEM", 0);
        // The callarg loop calls label 0, the number a call record's two bytes also give a
        // name that is looked up when the call runs.
        if (Label_Find(CALLARG_LABEL, std::strlen(CALLARG_LABEL)) != 0) {
            std::fprintf(stderr, "%s is not label 0\n", CALLARG_LABEL);
            std::abort();
        }
    }
    ~Engine()
    {
        std::error_code ec;
        fs::current_path(folder_.parent_path(), ec);
        fs::remove_all(folder_, ec);
    }

    // One run of a case in one pass, from its label; false when anything was reported or
    // (when `check`) the result is wrong.
    bool Run(const Case& c, int64_t n, bool check = true)
    {
        const int32_t label = Label_Find(c.name, std::strlen(c.name));
        auto* rec = static_cast<ThreadRecord*>(system_->payload);
        rec->frameWait = 0;
        if (label < 0 || Vm_StartThreadAtLabel(system_, label) != 0) return false;
        Var_SetInt(V_N, 0, n);
        const int64_t done = Var_GetInt(V_DONE, 0);
        Vm_RunFramePasses();
        return !g_stopFlag && Var_GetInt(V_DONE, 0) == done + 1 && (!check || c.engineOk(n));
    }

    // The script instructions a run takes, counted by the debug mode (the cursor stays out of
    // the corners).
    uint64_t Instructions(const Case& c, int64_t n)
    {
        g_vmCursorPosition = [](int* x, int* y) { *x = *y = 400; };
        g_debugMode = 1;
        g_debugInstrCount = 0;
        Run(c, n);
        g_debugMode = 0;
        return g_debugInstrCount;
    }

private:
    fs::path folder_;
    TreeNode* system_ = nullptr;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void EngineCase(benchmark::State& state, const Case& c)
{
    Engine& engine = TheEngine();
    const uint64_t instructions = engine.Instructions(c, c.rounds);
    for (auto _ : state)
        if (!engine.Run(c, c.rounds)) state.SkipWithError("the script did not run as expected");
    const double work = static_cast<double>(c.rounds * c.workPerRound);
    state.counters["rounds/s"] = benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsIterationInvariantRate);
}

void LuaCase(benchmark::State& state, const Case& c)
{
    const fs::path chunk = fs::temp_directory_path() / ("qvbench-" + std::string(c.name) + ".lua");
    gamedata::WriteWholeFile(chunk.string(), LuaChunk(c));
    const std::string command = "lua5.4 " + chunk.string() + " " + std::to_string(c.rounds) + " 2>/dev/null";
    for (auto _ : state) {
        std::FILE* lua = popen(command.c_str(), "r");
        double seconds = -1.0;
        long long result = -1;
        if (lua) {
            if (std::fscanf(lua, "%lf %lld", &seconds, &result) != 2) seconds = -1.0;
            pclose(lua);
        }
        if (seconds < 0 || result != c.luaResult(c.rounds)) {
            state.SkipWithError("lua5.4 did not run the loop (install the lua5.4 package)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const double work = static_cast<double>(c.rounds * c.workPerRound);
    state.counters["rounds/s"] = benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate);
    fs::remove(chunk);
}

void PrintTable(const TableReporter& rep)
{
    std::printf("\nprocessor ms per run (median of the interleaved repetitions); ratio = Lua 5.4 time / engine time "
                "(1 = as fast)\n");
    std::printf("%-8s %10s %10s %8s %12s\n", "loop", "engine", "lua5.4", "ratio", "rounds");
    for (const Case& c : Cases()) {
        const double engine = rep.GetCpu(std::string("Engine/") + c.name);
        const double lua = rep.Get(std::string("Lua54/") + c.name);
        std::printf("%-8s %10.2f %10.2f %8.2f %12lld\n", c.name, engine, lua, engine > 0 ? lua / engine : 0.0,
                    static_cast<long long>(c.rounds * c.workPerRound));
    }
}

const Case* FindCase(const char* name)
{
    for (const Case& c : Cases())
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        const Case* c = FindCase(argv[2]);
        if (!c) return 2;
        Engine engine;
        return engine.Run(*c, std::atoll(argv[3]), false) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--lua") == 0) {
        const Case* c = FindCase(argv[2]);
        if (!c) return 2;
        std::fputs(LuaChunk(*c).c_str(), stdout);
        return 0;
    }
    const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (const Case& c : Cases()) {
        benchmark::RegisterBenchmark((std::string("Engine/") + c.name).c_str(),
                                     [&c](benchmark::State& st) { EngineCase(st, c); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(REPETITIONS)
            ->ComputeStatistics("least", least)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("Lua54/") + c.name).c_str(),
                                     [&c](benchmark::State& st) { LuaCase(st, c); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3)
            ->Repetitions(REPETITIONS)
            ->ComputeStatistics("least", least)
            ->ReportAggregatesOnly(true);
    }
    // Repetitions of every case on both sides run in a random order, so that a busy spell of
    // the machine does not fall on one side or one case alone.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(argv + 1, argv + argc, [](const char* a) { return std::strstr(a, "interleaving") != nullptr; }))
        args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    TableReporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}

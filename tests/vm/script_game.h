// What the tests that run whole scripts share: a game with named variables of every type
// and the system variables that show the running thread declared, a writer that knows the
// names, and the location prefix located reports start with.
#pragma once
#include "foundation/tree.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <gtest/gtest.h>

#include <string>

namespace vmtest {

using gamedata::CallValue;
using gamedata::CompiledGame;
using gamedata::ScriptWriter;

// Game variables by name.
enum : uint16_t {
    V_I = 1000, // integers
    V_J = 1001,
    V_K = 1002,
    V_R = 1003, // real
    V_S = 1004, // strings
    V_LOG = 1005,
    V_A = 1006,  // integer array [10]
    V_RA = 1007, // real array [4]
    V_SA = 1008, // string array [3]
    V_D = 1009,  // declared by scripts
};

inline gamedata::ScriptVars Names()
{
    return {
        {"i", {V_I, gamedata::TYPE_INT}},      {"j", {V_J, gamedata::TYPE_INT}},
        {"k", {V_K, gamedata::TYPE_INT}},      {"r", {V_R, gamedata::TYPE_REAL}},
        {"s", {V_S, gamedata::TYPE_STRING}},   {"log", {V_LOG, gamedata::TYPE_STRING}},
        {"a", {V_A, gamedata::TYPE_INT}},      {"ra", {V_RA, gamedata::TYPE_REAL}},
        {"sa", {V_SA, gamedata::TYPE_STRING}}, {"d", {V_D, gamedata::TYPE_INT}},
    };
}

// The game around the scripts: the variables above (d only named) and the system variables
// of calls, slots, loops and threads with the dimensions their elements need.
inline CompiledGame BaseGame()
{
    using namespace gamedata;
    CompiledGame game;
    game.highestVariable = 1099;
    game.variables = {
        {V_I, TYPE_INT},
        {V_J, TYPE_INT},
        {V_K, TYPE_INT},
        {V_R, TYPE_REAL},
        {V_S, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")},
        {V_LOG, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")},
        {V_A, TYPE_INT, {10}},
        {V_RA, TYPE_REAL, {4}},
        {V_SA, TYPE_STRING, {3}, 0, 0, AssembleExpr("\"\"")},
        {1, TYPE_INT, {8}}, // the clock: not assignable
        {48, TYPE_INT},
        {103, TYPE_INT},
        {118, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")},
        {119, TYPE_INT},
        {123, TYPE_STRING, {}, 0, 0, AssembleExpr("\"\"")},
    };
    for (uint16_t v : {53, 56, 57, 60, 61}) game.variables.push_back({v, TYPE_INT, {17}});
    for (uint16_t v : {54, 58, 62}) game.variables.push_back({v, TYPE_REAL, {17}});
    for (uint16_t v : {55, 59, 63})
        game.variables.push_back({v, TYPE_STRING, {17}, 0, 0, AssembleExpr("\"\"")});
    return game;
}

inline ScriptWriter Writer(uint16_t number = 0)
{
    return ScriptWriter(number, Names());
}

// Ends a script in a thread that idles for ever, so the passes after it do nothing.
inline ScriptWriter& Idle(ScriptWriter& w, const std::string& label = "IDLE")
{
    return w.Label(label).WaitFrames("1").Jump(label);
}

// The record of a thread at the top of the thread tree ("SYSTEM" unless named).
inline ThreadRecord* Thread(const char* name = "SYSTEM")
{
    TreeNode* node = Tree_FindPath(g_threadRoot, name, 0);
    return node ? static_cast<ThreadRecord*>(node->payload) : nullptr;
}

// The location prefix of a located report.
inline std::string At(const std::string& script, int line)
{
    return "[対象ファイル]\n" + script + "\n\n[場所]\n" + std::to_string(line) + " 行目\n\n[内容]\n\n";
}

// A game of one script (number 0, "start.txt") run until it stops or `frames` have passed.
struct Ran {
    explicit Ran(const ScriptWriter& w, int frames = 10, CompiledGame game = BaseGame())
    {
        w.AddTo(game, "start.txt");
        runner = std::make_unique<qvtest::GameRunner>(game);
        loaded = runner->Load();
        if (loaded == 0) runner->Run(frames);
    }
    std::unique_ptr<qvtest::GameRunner> runner;
    int loaded = -1;
};

} // namespace vmtest

// A game of one script for the command tests: a few named variables (a: four or more
// integers, r: a real, s: a string), the commands given run at SYSTEM_START, then the script
// waits a frame at a time for ever.
#pragma once
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"

#include <string>
#include <vector>

namespace scriptgame {

constexpr uint16_t V_A = 1000;
constexpr uint16_t V_R = 1001;
constexpr uint16_t V_S = 1002;

struct Cmd {
    uint8_t code;
    std::vector<gamedata::Param> params;
};

// A string parameter whose text is `text` as a literal.
inline gamedata::Param S(uint8_t p, const std::string& text)
{
    return {p, "\"" + text + "\"", gamedata::EVAL_STRING};
}

inline gamedata::CompiledGame GameOf(const std::vector<Cmd>& commands, uint32_t integers = 8)
{
    gamedata::CompiledGame game;
    game.variables = {{V_A, gamedata::TYPE_INT, {integers}}, {V_R, gamedata::TYPE_REAL}, {V_S, gamedata::TYPE_STRING}};
    game.variables.back().stringExpr = gamedata::AssembleExpr("\"\"");
    gamedata::ScriptWriter w(0, {{"a", {V_A, gamedata::TYPE_INT}},
                                 {"r", {V_R, gamedata::TYPE_REAL}},
                                 {"s", {V_S, gamedata::TYPE_STRING}}});
    w.Label("SYSTEM_START");
    for (const Cmd& c : commands) w.Command(c.code, c.params);
    w.Loop("-1").WaitFrames("1").EndLoop();
    w.AddTo(game);
    return game;
}

} // namespace scriptgame

// Games for the tests that run the real program: the system variables and a few named
// variables declared, scripts that talk through message boxes (which headless runs write to
// standard error as "caption: text"), and the game written as a finished game ships it, in
// one pack in a fresh folder.
#pragma once
#include "include/command_codes.h"
#include "tests/support/testing.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/system_vars.h"

#include <string>
#include <vector>

namespace apptest {

using gamedata::CompiledGame;
using gamedata::EVAL_STRING;
using gamedata::Param;
using gamedata::ScriptWriter;

enum : uint16_t {
    V_A = 1000, // integers
    V_B = 1001,
    V_C = 1002,
    V_N = 1003,
    V_R = 1004, // real
    V_S = 1005, // strings
    V_T = 1006,
};

inline gamedata::ScriptVars Names()
{
    return {{"a", {V_A, gamedata::TYPE_INT}},   {"b", {V_B, gamedata::TYPE_INT}},
            {"c", {V_C, gamedata::TYPE_INT}},   {"n", {V_N, gamedata::TYPE_INT}},
            {"r", {V_R, gamedata::TYPE_REAL}},  {"s", {V_S, gamedata::TYPE_STRING}},
            {"t", {V_T, gamedata::TYPE_STRING}}};
}

inline CompiledGame Game(const std::string& title = "quorva test")
{
    CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    for (uint16_t v : {V_A, V_B, V_C, V_N}) game.variables.push_back({v, gamedata::TYPE_INT});
    game.variables.push_back({V_R, gamedata::TYPE_REAL});
    for (uint16_t v : {V_S, V_T}) {
        gamedata::VarDef text{v, gamedata::TYPE_STRING};
        text.stringExpr = gamedata::AssembleExpr("\"\"");
        game.variables.push_back(text);
    }
    game.settings.title = title;
    game.settings.width = 320;
    game.settings.height = 240;
    return game;
}

inline ScriptWriter Writer(uint16_t number = 0)
{
    return ScriptWriter(number, Names());
}

// B, G, R, A bytes of a w x h opaque picture, red in its left half and blue in its right.
inline std::string RedBluePicture(int w, int h)
{
    std::string bgra(size_t(w) * h * 4, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char* p = &bgra[(size_t(y) * w + x) * 4];
            p[x < w / 2 ? 2 : 0] = static_cast<char>(0xFF);
            p[3] = static_cast<char>(0xFF);
        }
    return bgra;
}

// A box captioned `caption` showing the string expression `text`; `extra` adds parameters.
inline ScriptWriter& Box(ScriptWriter& w, const std::string& caption, const std::string& text,
                         std::vector<Param> extra = {})
{
    std::vector<Param> params = {{0, "\"" + caption + "\"", EVAL_STRING}, {1, text, EVAL_STRING}};
    params.insert(params.end(), extra.begin(), extra.end());
    return w.Command(CMD_MESSAGE_BOX, params);
}

// A 128-byte settings file (kvcfg.dat, kvsfs.dat) with the given 32-bit fields set (all
// others 0), cut to `bytes`, as the settings tool writes them.
inline std::string SettingsFile(std::initializer_list<std::pair<int, int32_t>> fields, size_t bytes = 128)
{
    std::string image(128, '\0');
    for (auto [field, value] : fields)
        for (int k = 0; k < 4; ++k)
            image[field * 4 + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
    return image.substr(0, bytes);
}

inline ScriptWriter& End(ScriptWriter& w)
{
    return w.Command(CMD_END_PROGRAM);
}

// Waits a frame at a time for ever (a game that runs until it is closed).
inline ScriptWriter& Forever(ScriptWriter& w)
{
    return w.Loop("-1").WaitFrames("1").EndLoop();
}

// The game in one pack in a fresh folder.
class GameFolder {
public:
    explicit GameFolder(const CompiledGame& game) { game.WritePacked(dir_.path().string()); }
    std::string Path() const { return dir_.path().string(); }
    const qvtest::TempDir& Dir() const { return dir_; }

private:
    qvtest::TempDir dir_;
};

inline GameFolder Folder(CompiledGame game, ScriptWriter& w)
{
    w.AddTo(game);
    return GameFolder(game);
}

} // namespace apptest

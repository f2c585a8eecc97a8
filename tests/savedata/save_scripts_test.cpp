// Saving and loading in a running game: the script saves a whole array, one string element
// and a variable group into one file, changes them, and loads them back; a damaged record
// shows its box and the script goes on; a record number without a record stops the program.
#include "tests/savedata/save_fixture.h"
#include "tests/vm/script_game.h"

using gamedata::EVAL_STRING;
using gamedata::Param;

namespace {

constexpr uint16_t V_G1 = 1010, V_G2 = 1011; // integers of group 2

gamedata::CompiledGame GroupGame()
{
    gamedata::CompiledGame game = vmtest::BaseGame();
    gamedata::VarDef g1{V_G1, gamedata::TYPE_INT};
    g1.group = 2;
    gamedata::VarDef g2{V_G2, gamedata::TYPE_INT, {2}};
    g2.group = 2;
    game.variables.push_back(g1);
    game.variables.push_back(g2);
    return game;
}

Param File(const std::string& name)
{
    return {0, "\"" + name + "\"", EVAL_STRING};
}

TEST(SaveScripts, AGameSavesAndLoadsItsVariablesAndGoesOnPastADamagedRecord)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Var("g1", V_G1, gamedata::TYPE_INT).Var("g2", V_G2, gamedata::TYPE_INT);
    w.Set("a[3]", "=", "33").Set("a[9]", "=", "-9").Set("sa[1]", "=", "\"表示\"");
    w.Set("g1", "=", "7").Set("g2[1]", "=", "8").Set("r", "=", "2.5", gamedata::EVAL_REAL);
    // Two records wait for the file; the third names it and writes all three.
    w.Command(CMD_SAVE_RECORDS, {{1, "1"}, {2, "&a"}});
    w.Command(CMD_SAVE_RECORDS, {{1, "2"}, {2, "sa[1]"}});
    w.Command(CMD_SAVE_RECORDS, {File("Slot"), {1, "3"}, {6, "1"}}); // integers of group 2
    w.Set("a[3]", "=", "0").Set("a[9]", "=", "0").Set("sa[1]", "=", "\"\"").Set("g1", "=", "0").Set("g2[1]", "=", "0");
    w.Command(CMD_LOAD_SAVE_RECORD, {File("slot"), {1, "1"}, {2, "&a"}});
    w.Command(CMD_LOAD_SAVE_RECORD, {File("slot"), {1, "2"}, {2, "sa[1]"}});
    w.Command(CMD_LOAD_SAVE_RECORD, {File("slot"), {1, "3"}});
    // A record whose stream is damaged: a box, and the script goes on.
    w.Command(CMD_LOAD_SAVE_RECORD, {File("damaged"), {1, "1"}, {2, "&i"}});
    w.Set("k", "=", "1");
    // No record 9: a fatal report, after which nothing more runs.
    w.Command(CMD_LOAD_SAVE_RECORD, {File("slot"), {1, "9"}, {2, "&i"}});
    w.Set("j", "=", "1");
    vmtest::Idle(w);
    gamedata::CompiledGame game = GroupGame();
    w.AddTo(game, "start.txt");

    qvtest::GameRunner runner(game);
    std::strcpy(g_saveFolder, "save\\");
    gamedata::SaveRecord damaged = gamedata::SaveBodyRecord(
        1, gamedata::SAVE_VARIABLE, 0, gamedata::SaveVariableBody(1, {}, gamedata::SaveIntData({5})));
    damaged.stored.back() ^= 1;
    ASSERT_TRUE(gamedata::WriteWholeFile((runner.folder() / "save" / "damaged.sd").string(),
                                         gamedata::SaveFileImage({damaged})));
    ASSERT_EQ(runner.Load(), 0);
    runner.Run(3);

    EXPECT_EQ(runner.Int(vmtest::V_A, 3), 33);
    EXPECT_EQ(runner.Int(vmtest::V_A, 9), -9);
    EXPECT_EQ(runner.Str(vmtest::V_SA, 1), "表示");
    EXPECT_EQ(runner.Int(V_G1), 7);
    EXPECT_EQ(runner.Int(V_G2, 1), 8);
    EXPECT_EQ(runner.Int(vmtest::V_I), 0);
    EXPECT_EQ(runner.Int(vmtest::V_K), 1);
    EXPECT_EQ(runner.Int(vmtest::V_J), 0);
    ASSERT_FALSE(runner.capture().boxes().empty());
    EXPECT_EQ(runner.capture().boxes()[0].text, "Uncompress Error.");
    EXPECT_EQ(runner.Codes(), std::vector<int>{102110});
    EXPECT_EQ(runner.FirstText(), vmtest::At("start.txt", 20) + "E102110 [LoadSaveRecord]の[number]のデータがありません。");
    EXPECT_EQ(savetest::Listing(runner.folder() / "save"), (std::vector<std::string>{"damaged.sd", "slot.sd"}));
}

} // namespace

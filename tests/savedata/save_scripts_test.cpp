// Saving and loading in a running game: the script saves a whole array, one string element
// and a variable group into one file, changes them, and loads them back; a damaged record
// shows its box and the script goes on; a record number without a record stops the program.
// The longest string each way a script makes one (an expression, a text file's field, a
// thread's state) saves and loads back; one a load would refuse is refused by the save.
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

// The longest strings scripts make, each its own way: an expression (a join cut at 4,095
// bytes), a field of a text file (as long as a save's data can hold: 40,000,000 bytes with
// its length), and the state of a thread at the deepest nesting. Each saves and loads back
// byte for byte; a field one byte longer is refused by the save (108070) and the file stays
// as it was.
TEST(SaveScripts, TheLongestStringsScriptsMakeSaveAndLoadBack)
{
    constexpr uint16_t V_EX = 1012, V_CSV = 1013, V_ST = 1014, V_DEPTH = 1015;
    constexpr size_t LONGEST_FIELD = 40000000 - 4;
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Var("ex", V_EX, gamedata::TYPE_STRING).Var("csv", V_CSV, gamedata::TYPE_STRING);
    w.Var("st", V_ST, gamedata::TYPE_STRING).Var("depth", V_DEPTH, gamedata::TYPE_INT);
    w.Label("SYSTEM_START");
    w.Set("ex", "=", "\"a\"").Loop("12").Set("ex", "+=", "ex").EndLoop();
    w.Command(CMD_READ_CSV, {File("long.csv"), {2, "1"}, {3, "&csv"}});
    w.Set("depth", "=", "0").Call("DEEP");
    w.Command(CMD_SAVE_RECORDS, {{1, "1"}, {2, "&ex"}});
    w.Command(CMD_SAVE_RECORDS, {{1, "2"}, {2, "&csv"}});
    w.Command(CMD_SAVE_RECORDS, {File("long"), {1, "3"}, {2, "&st"}});
    w.WaitFrames("1");
    w.Set("ex", "=", "\"\"").Set("csv", "=", "\"\"").Set("st", "=", "\"\"");
    w.Command(CMD_LOAD_SAVE_RECORD, {File("long"), {1, "1"}, {2, "&ex"}});
    w.Command(CMD_LOAD_SAVE_RECORD, {File("long"), {1, "2"}, {2, "&csv"}});
    w.Command(CMD_LOAD_SAVE_RECORD, {File("long"), {1, "3"}, {2, "&st"}});
    w.WaitFrames("1");
    w.Command(CMD_READ_CSV, {File("longer.csv"), {2, "1"}, {3, "&csv"}});
    w.Command(CMD_SAVE_RECORDS, {File("long"), {1, "4"}, {2, "&csv"}});
    w.Set("j", "=", "1");
    vmtest::Idle(w);
    // One block, one loop and one call more at each level, down to the deepest nesting.
    w.Label("DEEP").Set("depth", "+=", "1").Loop("1");
    w.If("depth < 63").Call("DEEP").Else().Command(CMD_THREAD_INFO, {{1, "&st"}, {19, "1"}}).EndIf();
    w.EndLoop().Return();

    gamedata::CompiledGame game = vmtest::BaseGame();
    for (uint16_t v : {V_EX, V_CSV, V_ST})
        game.variables.push_back({v, gamedata::TYPE_STRING, {}, 0, 0, gamedata::AssembleExpr("\"\"")});
    game.variables.push_back({V_DEPTH, gamedata::TYPE_INT});
    w.AddTo(game, "start.txt");
    qvtest::GameRunner runner(game);
    std::strcpy(g_saveFolder, "save\\");
    std::string field(LONGEST_FIELD, '\0');
    for (size_t k = 0; k < field.size(); ++k) field[k] = static_cast<char>('0' + k % 10);
    field.back() = 'z';
    ASSERT_TRUE(gamedata::WriteWholeFile((runner.folder() / "long.csv").string(), field));
    ASSERT_TRUE(gamedata::WriteWholeFile((runner.folder() / "longer.csv").string(), field + "y"));
    ASSERT_EQ(runner.Load(), 0);

    ASSERT_TRUE(runner.Frame());
    const std::string ex = runner.Str(V_EX), csv = runner.Str(V_CSV), st = runner.Str(V_ST);
    EXPECT_EQ(ex, std::string(4095, 'a'));
    EXPECT_TRUE(csv == field) << csv.size();
    // The magic, three stacks of 63 frames, message value, pc, and the script's name.
    EXPECT_EQ(st.size(), 8 + 2 + 63 * 18 + 2 + 63 * 20 + 2 + 63 * 34 + 3 * 8 + std::string("start.txt").size());
    ASSERT_TRUE(runner.Frame());
    EXPECT_EQ(runner.Str(V_EX), ex);
    EXPECT_TRUE(runner.Str(V_CSV) == csv);
    EXPECT_EQ(runner.Str(V_ST), st);
    EXPECT_TRUE(runner.Codes().empty());
    const std::string saved = savetest::ReadFile(runner.folder() / "save" / "long.sd");

    EXPECT_FALSE(runner.Frame());
    EXPECT_EQ(runner.Codes(), std::vector<int>{108070});
    EXPECT_EQ(runner.Int(vmtest::V_J), 0);
    EXPECT_TRUE(savetest::ReadFile(runner.folder() / "save" / "long.sd") == saved);
    EXPECT_EQ(savetest::Listing(runner.folder() / "save"), std::vector<std::string>{"long.sd"});
    Sd_DropPending(-1);
}

// Records damaged inside, each as its load shows it: a box, nothing of the record applied
// (the array, the group's variables and the layer as they were), and the script's next line
// runs; the game goes on.
TEST(SaveScripts, ADamagedRecordShowsItsBoxChangesNothingAndTheScriptGoesOn)
{
    using gamedata::SaveBodyRecord;
    using gamedata::SaveRecord;
    const auto withU32 = [](std::string bytes, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
        return bytes;
    };
    const std::string ten = gamedata::SaveVariableBody(1, {10}, gamedata::SaveIntData({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    SaveRecord checksum = SaveBodyRecord(1, gamedata::SAVE_VARIABLE, 0, ten);
    checksum.stored.back() ^= 1;
    SaveRecord noMemory = SaveBodyRecord(1, gamedata::SAVE_VARIABLE, 0, ten);
    noMemory.originalSize = 0xFFFFFFF0;
    std::string texts = gamedata::SaveVariableBody(3, {3}, gamedata::SaveStringData({"x", "y", "z"}));
    texts = withU32(texts, 16 + 2 * 5, 50); // the last length runs past the data
    const SaveRecord stringPast = SaveBodyRecord(1, gamedata::SAVE_VARIABLE, 0, texts);
    SaveRecord groupPast = gamedata::SaveGroupRecord(1, {{vmtest::V_A, ten}, {vmtest::V_A, ten}});
    groupPast.stored = withU32(groupPast.stored, groupPast.stored.size() / 2 + 4, 100000);
    SaveRecord groupHuge = gamedata::SaveGroupRecord(1, {{vmtest::V_A, ten}, {vmtest::V_A, ten}});
    groupHuge.stored = withU32(groupHuge.stored, groupHuge.stored.size() / 2 + 8, 0xFFFFFFF0);
    SaveRecord layerHuge =
        SaveBodyRecord(1, gamedata::SAVE_LAYER, 0, gamedata::SaveLayerBody(2, 2, std::string(16, 'p')));
    layerHuge.originalSize = 0xFFFFFFF0;

    const std::string uncompress = "Uncompress Error.";
    const std::string memory = reinterpret_cast<const char*>(u8"[Load]メモリ不足エラーです。");
    const std::string damaged = reinterpret_cast<const char*>(u8"※不正セーブファイルの可能性※");
    const struct {
        const char* file;
        SaveRecord record;
        const char* target; // the parameter 2 or 3 argument
        std::string box;    // its text starts so
    } cases[] = {
        {"checksum", checksum, "&a", uncompress},
        {"memory", noMemory, "&a", memory},
        {"strings", stringPast, "&sa", damaged},
        {"grouppast", groupPast, "&a", uncompress},
        {"grouphuge", groupHuge, "&a", memory},
        {"layerhuge", layerHuge, "\"pic\"", memory},
    };

    gamedata::ScriptWriter w = vmtest::Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"pic\"", gamedata::EVAL_STRING}, {6, "1"}, {33, "\"\"", gamedata::EVAL_STRING}});
    for (int k = 0; k < 10; ++k) w.Set("a[" + std::to_string(k) + "]", "=", std::to_string(100 + k));
    w.Set("sa[0]", "=", "\"kept\"");
    for (const auto& c : cases) {
        const bool layer = c.target[0] == '"';
        w.Command(CMD_LOAD_SAVE_RECORD, {File(c.file), {1, "1"}, layer ? Param{3, c.target, gamedata::EVAL_STRING}
                                                                       : Param{2, c.target}});
        w.Set("k", "+=", "1");
    }
    w.WaitFrames("1").Set("j", "=", "1");
    vmtest::Idle(w);
    gamedata::CompiledGame game = vmtest::BaseGame();
    w.AddTo(game, "start.txt");

    // The layer the script makes stays in the process's layer tree: it goes with the test.
    struct FreePicture {
        ~FreePicture()
        {
            if (TreeNode* node = g_layerRoot ? Tree_FindPath(g_layerRoot, "W0/pic", 0) : nullptr)
                Layer_FreeNode(node);
        }
    } freePicture;
    qvtest::GameRunner runner(game);
    std::strcpy(g_saveFolder, "save\\");
    for (const auto& c : cases)
        ASSERT_TRUE(gamedata::WriteWholeFile((runner.folder() / "save" / (std::string(c.file) + ".sd")).string(),
                                             gamedata::SaveFileImage({c.record})));
    ASSERT_EQ(runner.Load(), 0);
    // A refused load ends the thread's turn, as every command that fails does; the line after
    // it runs at the thread's next turn.
    EXPECT_EQ(runner.Run(10), 10);

    EXPECT_EQ(runner.Int(vmtest::V_K), static_cast<int64_t>(std::size(cases)));
    EXPECT_EQ(runner.Int(vmtest::V_J), 1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(runner.Int(vmtest::V_A, k), 100 + k) << k;
    EXPECT_EQ(runner.Str(vmtest::V_SA, 0), "kept");
    EXPECT_EQ(runner.Str(vmtest::V_SA, 2), "");
    TreeNode* pic = Tree_FindPath(g_layerRoot, "W0/pic", 0);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(Layer_Record(pic)->width, 1); // the placeholder it was made with
    EXPECT_TRUE(runner.Codes().empty());
    const auto& boxes = runner.capture().boxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t k = 0; k < boxes.size(); ++k) EXPECT_EQ(boxes[k].text.rfind(cases[k].box, 0), 0u) << cases[k].file;
}

} // namespace

// Loading the compiled data of a game the writer made: from a pack and from loose files,
// each file's tables, labels found through their buckets, the project settings with their
// limits, every file's source order, and damaged files refused with their codes.
#include "tests/vm/vm_fixture.h"

#include "foundation/file_source.h"
#include "foundation/pack.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "include/app_paths.h"
#include "include/system_info.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/script_body.h"
#include "vm/command_table.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

using namespace vmtest;
using gamedata::CompiledGame;

namespace {

// A game with variables of every kind, two scripts, a few labels and settings of its own.
CompiledGame SampleGame()
{
    CompiledGame game;
    // Variable numbers run from 0, so this gives a table of 1100 records.
    game.highestVariable = 1099;
    game.variableTag = 0xBEEF;
    // The entries are out of number order on purpose: names are stored by script number, the third
    // field by position in the list.
    game.scripts = {{1, "sub.txt", 77}, {0, "start.txt", 55}};
    // After number and type come the dimensions, the initial integer, real and string expression,
    // then scope, group and owning script. Variable 1003 thus belongs to script 1 with group 2.
    // The string's initial value is an expression, evaluated when the variable is created.
    game.variables = {
        {1000, gamedata::TYPE_INT, {}, -42},
        {1001, gamedata::TYPE_REAL, {3}, 0, 2.5},
        {1002, gamedata::TYPE_STRING, {2, 2}, 0, 0, gamedata::AssembleExpr("\"a\\\\b\" + str(7 * 6)")},
        {1003, gamedata::TYPE_INT, {4}, 9, 0, {}, gamedata::SCOPE_LOCAL, 2, 1},
        {1004, gamedata::TYPE_INT, {}, 3, 0, {}, gamedata::SCOPE_GLOBAL_ALSO, 4},
        {12, gamedata::TYPE_STRING, {9}},
    };
    // Name, instruction index, script, block depth and loop depth.
    game.labels = {{"SYSTEM_START", 0, 0, 0, 0}, {"SUB", 17, 1, 2, 1}, {"ラベル", 3, 0, 0, 0}};
    // With the three above this makes 43 labels.
    for (int k = 0; k < 40; ++k)
        game.labels.push_back({"L" + std::to_string(k), static_cast<uint32_t>(k), 1});
    game.settings.width = 800;
    game.settings.height = 600;
    game.settings.title = "テストゲーム";
    game.settings.pictureOrder = {2, 1, 0, 0, 0, 0, 0, 0};
    game.settings.soundOrder = {2, 1, 0, 0};
    game.settings.debugMode = 1;
    game.settings.soundMode = 3;
    game.settings.resizable = 1;
    game.settings.framed = 0;
    // Both low bytes are set, which shows that the loader keeps one byte of the field.
    game.settings.showAtFirstFrame = 0x101;
    return game;
}

// Gives each test an empty temporary folder as its current folder and an engine that knows of no
// pack, no appended data and no compiled files. Tests write what they need there and call the
// loaders, whose results stay in the engine's global tables.
class CompiledDataTest : public VmTest {
protected:
    CompiledDataTest()
    {
        File_InitScrambleTables();
        g_appendedMode = 0;
        Pack_ResetIndex();
        // The frame texture size is set while it is still 0, so a size left by an earlier test
        // would be kept.
        g_frameTexWidth = 0;
        g_frameTexHeight = 0;
    }
    // Runs before the folder members are destroyed. The compiled file list may point at an array
    // local to the test body, which is already gone, so the pointer has to be dropped.
    ~CompiledDataTest() override
    {
        Pack_ResetIndex();
        g_appendedMode = 0;
        g_compiledCount = 0;
        g_compiledFiles = nullptr;
    }

    // Builds one pack in the current folder and surveys it, since loaders find packed files
    // through the index made there. An assertion that fails here leaves the helper, not the test.
    void WritePack(const std::vector<gamedata::PackFile>& files)
    {
        dir_.write("data.kpf", gamedata::BuildPack(files).bytes);
        ASSERT_EQ(Pack_Survey(), 0);
    }
    // The game's files with one replaced.
    void WriteLooseWith(const CompiledGame& game, const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(game.WriteLoose(dir_.path().string()));
        dir_.write("kvbin/" + name, bytes);
    }

    // The expectations shared by the packed and the loose load: both must leave the same tables.
    void ExpectSampleLoaded()
    {
        EXPECT_EQ(g_errTextCount, static_cast<int>(gamedata::DefaultErrorTexts().size()));
        EXPECT_STREQ(g_cmdNames[56], "LoopBegin");
        // The label at 0, then three groups of 16 values starting at 1, 17 and 33: 49 in all.
        EXPECT_EQ(g_paramCounts[44], 49);
        // Parameter 1 of a loop holds the jump target, so it must not be evaluated.
        EXPECT_EQ(g_paramKinds[56][1], gamedata::KIND_NEVER);
        EXPECT_STREQ(g_crtErrorTexts[2], "No such file or directory");
        EXPECT_EQ(g_cmdTable[15], Cmd_SetEngineSwitches);

        EXPECT_EQ(g_varCount, 1100);
        EXPECT_EQ(g_varTableTag, 0xBEEFu);
        EXPECT_EQ(g_scriptCount, 2);
        EXPECT_STREQ(g_scriptNames[0], "start.txt");
        EXPECT_STREQ(g_scriptNames[1], "sub.txt");
        EXPECT_EQ(g_scriptValues[0], 77u); // by entry position
        EXPECT_EQ(g_scriptValues[1], 55u);
        // Loading the tables does not bring in the script bodies.
        EXPECT_EQ(g_scriptBodies[0], nullptr);

        EXPECT_EQ(Var_GetInt(1000, 0), -42);
        EXPECT_EQ(Var_GetReal(1001, 2), 2.5);
        // The C++ literal yields a script string with an escaped backslash, so the text is a\b
        // followed by 42. Index 3 is the last element of the 2 by 2 array, counted flat.
        EXPECT_STREQ(Var_GetString(1002, 3), "a\\b42");
        EXPECT_EQ(Var_Record(1003)->type, VAR_NONE); // a local waits for its script
        EXPECT_EQ(Var_GetInt(1004, 0), 3);
        EXPECT_EQ(Var_Record(1004)->group, 4);
        EXPECT_EQ(Var_Record(12)->type, VAR_STRING);
        EXPECT_EQ(Var_Record(12)->count, 9);

        EXPECT_EQ(g_labelCount, 43);
        for (const auto& label : SampleGame().labels) {
            // Lookup goes by name and length, so the index in the engine need not match the order
            // in the game's list.
            int32_t i = Label_Find(label.name.data(), label.name.size());
            ASSERT_GE(i, 0) << label.name;
            EXPECT_STREQ(g_labels[i]->name, label.name.c_str());
            EXPECT_EQ(g_labels[i]->pc, label.pc);
            EXPECT_EQ(g_labels[i]->script, label.script);
        }
        int32_t sub = Label_Find("SUB", 3);
        EXPECT_EQ(g_labels[sub]->blockDepth, 2);
        EXPECT_EQ(g_labels[sub]->loopDepth, 1);
        // A name that merely begins with a known label does not match it, and an empty one finds
        // nothing.
        EXPECT_EQ(Label_Find("SUBX", 4), -1);
        EXPECT_EQ(Label_Find("", 0), -1);
    }

    // Members are built in this order: here_ needs the path of dir_, and on the way out it is
    // destroyed first.
    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
};

TEST_F(CompiledDataTest, AGameFromAPack)
{
    WritePack(SampleGame().PackFiles());
    ASSERT_EQ(Vm_LoadCompiledData(), 0);
    ExpectSampleLoaded();
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(CompiledDataTest, LooseFilesBesideAPackHoldingTheProjectSettings)
{
    CompiledGame game = SampleGame();
    ASSERT_TRUE(game.WriteLoose(dir_.path().string()));
    // A second game with a different title, so it shows which copy of the settings was read.
    CompiledGame packed;
    packed.settings.title = "packed";
    // The pack holds a single file. It is enough to set g_dataInPacks, yet the other files must
    // still be found loose.
    WritePack({packed.PackFiles()[6]});
    EXPECT_EQ(g_dataInPacks, 1);
    ASSERT_EQ(Vm_LoadCompiledData(), 0);
    ExpectSampleLoaded();
    // In a game folder the loose project settings win over the packed ones.
    ASSERT_EQ(Script_LoadProjectSettings(), 0);
    EXPECT_STREQ(g_title, "テストゲーム");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(CompiledDataTest, LocalsAreCreatedForTheirScriptOnly)
{
    WritePack(SampleGame().PackFiles());
    ASSERT_EQ(Vm_LoadCompiledData(), 0);
    // Script 0 owns no local, so 1003 stays uncreated.
    ASSERT_EQ(Var_InitFromDefinitions(0), 0);
    EXPECT_EQ(Var_Record(1003)->type, VAR_NONE);
    // Changed from its initial -42, so that creating the locals of script 1 would be caught if it
    // initialised the globals again.
    ASSERT_EQ(Var_SetInt(1000, 0, 5), 0);
    ASSERT_EQ(Var_InitFromDefinitions(1), 0);
    // The initial value fills every element; the last one is checked.
    EXPECT_EQ(Var_GetInt(1003, 3), 9);
    EXPECT_EQ(Var_Record(1003)->group, 2);
    EXPECT_EQ(Var_GetInt(1000, 0), 5); // globals are left alone
}

TEST_F(CompiledDataTest, ProjectSettingsAreRead)
{
    CompiledGame game = SampleGame();
    dir_.write("kvbin/kvcfg.kbn", gamedata::ProjectSettingsFile(game.settings));
    ASSERT_EQ(Script_LoadProjectSettings(), 0);
    EXPECT_EQ(g_logicalWidth, 800);
    EXPECT_EQ(g_logicalHeight, 600);
    EXPECT_EQ(g_showAtFirstFrame, 1); // the low byte
    EXPECT_STREQ(g_title, "テストゲーム");
    // The file carries 8 picture and 4 sound entries; the engine's first 5 and 2 are compared.
    EXPECT_EQ(std::vector<uint8_t>(g_pictureExtOrder, g_pictureExtOrder + 5),
              (std::vector<uint8_t>{2, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(g_soundExtOrder, g_soundExtOrder + 2), (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(g_threadedMode, 0);
    EXPECT_EQ(g_debugMode, 1);
    EXPECT_EQ(g_soundMode, 3);
    EXPECT_EQ(g_resizable, 1);
    EXPECT_EQ(g_mainWindowFramed, 0);
    // The size is rounded up to a power of two: 800 and 600 both become 1024.
    EXPECT_EQ(g_frameTexWidth, 1024);
    EXPECT_EQ(g_frameTexHeight, 1024);
    // Debug mode is a global that later tests would otherwise inherit.
    g_debugMode = 0;
}

// Result 1 means a value was refused; the sizes after it are compared for accepted rows and may be
// left out otherwise.
struct SizeCase {
    int32_t width = 0, height = 0;
    int result = 0;
    int32_t logicalWidth = 0, logicalHeight = 0, texWidth = 0, texHeight = 0;
};

TEST_F(CompiledDataTest, ProjectSizeLimitsAndFrameTextures)
{
    // Zero for both sizes means the screen's size, so a known screen is set.
    g_screenWidth = 1920;
    g_screenHeight = 1080;
    // Width may be 128 to 8192 and height 16 to 8192, and a single zero is refused. Textures are
    // powers of two between 256 and 4096: 16 is raised to 256, 257 becomes 512, 2048 stays, 2049
    // becomes 4096, and 8192 is held at 4096.
    const SizeCase cases[] = {
        {0, 0, 0, 1920, 1080, 2048, 2048},
        {8192, 16, 0, 8192, 16, 4096, 256},
        {128, 8192, 0, 128, 8192, 256, 4096},
        {256, 257, 0, 256, 257, 256, 512},
        {2049, 2048, 0, 2049, 2048, 4096, 2048},
        {127, 600, 1},
        {8193, 600, 1},
        {800, 15, 1},
        {800, 8193, 1},
        {0, 600, 1},
        {800, 0, 1},
        {-800, 600, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        gamedata::ProjectSettings s;
        s.width = c.width;
        s.height = c.height;
        std::string file = gamedata::ProjectSettingsFile(s);
        // Needed in each round, as a size that is already set would not be computed again.
        g_frameTexWidth = g_frameTexHeight = 0;
        EXPECT_EQ(Script_ParseProjectSettings(Image(file), file.size()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(g_logicalWidth, c.logicalWidth);
            EXPECT_EQ(g_logicalHeight, c.logicalHeight);
            EXPECT_EQ(g_frameTexWidth, c.texWidth);
            EXPECT_EQ(g_frameTexHeight, c.texHeight);
        } else {
            EXPECT_EQ(LastReport().code, ERR_SETTINGS_VALUE);
            EXPECT_EQ(LastReport().text, "E901020 プロジェクト設定の値が不正です。");
        }
    }
    // The frame texture size is set by the first load only.
    g_frameTexWidth = g_frameTexHeight = 0;
    // The first round sets the texture width to 4096. The second changes the logical width to 200
    // and must leave the texture alone.
    for (int32_t width : {2049, 200}) {
        gamedata::ProjectSettings s;
        s.width = width;
        std::string file = gamedata::ProjectSettingsFile(s);
        ASSERT_EQ(Script_ParseProjectSettings(Image(file), file.size()), 0);
    }
    EXPECT_EQ(g_logicalWidth, 200);
    EXPECT_EQ(g_frameTexWidth, 4096);
    g_screenWidth = g_screenHeight = 0;
}

TEST_F(CompiledDataTest, ProjectTitleAndThreadedMode)
{
    // A title of 128 bytes is the longest accepted, and an empty one turns into a single space.
    // The threaded mode must be 0 or 1. Where shown is null, the title is expected unchanged.
    const struct {
        std::string title;
        uint32_t threaded;
        int result;
        const char* shown;
        int error;
    } cases[] = {
        {std::string(128, 'T'), 1, 0, nullptr, 0},
        {"", 0, 0, " ", 0},
        {std::string(129, 'T'), 0, 1, nullptr, ERR_SETTINGS_TITLE},
        {"ok", 2, 1, nullptr, ERR_SETTINGS_VALUE},
    };
    for (const auto& c : cases) {
        gamedata::ProjectSettings s;
        s.title = c.title;
        s.threadedMode = c.threaded;
        std::string file = gamedata::ProjectSettingsFile(s);
        EXPECT_EQ(Script_ParseProjectSettings(Image(file), file.size()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(g_title), c.shown ? c.shown : c.title);
            EXPECT_EQ(g_threadedMode, c.threaded);
        } else {
            EXPECT_EQ(LastReport().code, c.error);
        }
    }
    g_threadedMode = 0;
}

TEST_F(CompiledDataTest, VariableTableSizeAndVersion)
{
    // The highest number is 1999, so there are 2000 records and 2000 is the first number without
    // one.
    std::string kvt = gamedata::VarTableFile(1999);
    ASSERT_EQ(Var_ParseVariableTable(Image(kvt), kvt.size()), 0);
    EXPECT_EQ(g_varCount, 2000);
    for (int32_t v : {0, 999, 1000, 1999}) EXPECT_NE(Var_Record(v), nullptr);
    EXPECT_EQ(Var_Record(2000), nullptr);
    // The third argument is the engine version written in the file. A version that does not fit is
    // refused before the table in use is replaced.
    kvt = gamedata::VarTableFile(1999, 0, 485);
    EXPECT_EQ(Var_ParseVariableTable(Image(kvt), kvt.size()), -1);
    EXPECT_EQ(LastReport().code, ERR_ENGINE_VERSION);
    EXPECT_EQ(g_varCount, 2000); // the table in use stays
}

// Two different names with one 32-bit hash, found by search (the birthday bound makes a pair
// among a few hundred thousand names all but certain).
std::pair<std::string, std::string> CollidingNames()
{
    // Maps each hash to the first name that had it. The names are all different, so meeting a hash
    // again means a true collision.
    std::unordered_map<uint32_t, std::string> seen;
    for (int k = 0;; ++k) {
        std::string name = "N" + std::to_string(k);
        auto [it, fresh] = seen.emplace(Str_MurmurHash2(name.data(), name.size()), name);
        // An insertion that did not take place leaves the iterator at the earlier name, which is
        // returned with the new one.
        if (!fresh) return {it->second, name};
    }
}

TEST_F(CompiledDataTest, LabelsThroughTheirBuckets)
{
    // The second colliding label belongs to script 1, and labels are refused when their script is
    // not in the list, so the list is loaded first with two entries.
    std::string list = gamedata::ScriptListFile({{0, "a", 0}, {1, "b", 0}});
    ASSERT_EQ(Script_ParseScriptList(Image(list), list.size()), 0);
    auto [first, second] = CollidingNames();
    std::vector<gamedata::LabelDef> labels = {{"SYSTEM_START"}, {first, 1, 0}, {second, 2, 1}};
    // More than 300 labels over 256 buckets, so some bucket must hold several.
    for (int k = 0; k < 300; ++k) labels.push_back({"X" + std::to_string(k), static_cast<uint32_t>(100 + k)});
    std::string kvl = gamedata::LabelTableFile(labels);
    ASSERT_EQ(Label_ParseLabels(Image(kvl), kvl.size()), 0);
    // Sorted by the top byte of the hash, each bucket starting at its first label.
    for (int32_t i = 1; i < g_labelCount; ++i)
        EXPECT_LE(g_labels[i - 1]->hash >> 24, g_labels[i]->hash >> 24);
    // Bucket 0 is left out because its start is fixed. For the others, the label at the start must
    // belong to this bucket or a later one, and the label before it to an earlier one. An empty
    // bucket therefore shares its start with the next, and the last ones may start at the label
    // count.
    for (uint32_t b = 1; b < 256; ++b) {
        uint32_t start = g_labelBuckets[b];
        if (start < static_cast<uint32_t>(g_labelCount)) {
            EXPECT_GE(g_labels[start]->hash >> 24, b);
        }
        if (start > 0) {
            EXPECT_LT(g_labels[start - 1]->hash >> 24, b);
        }
    }
    for (const auto& label : labels) {
        int32_t i = Label_Find(label.name.data(), label.name.size());
        ASSERT_GE(i, 0);
        EXPECT_EQ(g_labels[i]->pc, label.pc) << label.name;
    }
    // Equal hashes make the name comparison decide: the second name must reach its own label, in
    // script 1.
    EXPECT_EQ(g_labels[Label_Find(second.data(), second.size())]->script, 1);

    // A bucket start past the last label finds nothing.
    uint32_t hash = Str_MurmurHash2("X7", 2);
    std::string damaged = kvl;
    uint32_t past = static_cast<uint32_t>(labels.size());
    // The bucket starts follow the 12-byte header, four bytes each, indexed by the top byte of the
    // hash. The start written is the label count, one past the last index.
    std::memcpy(damaged.data() + 12 + 4 * (hash >> 24), &past, 4);
    // The file is still accepted; it is the lookup that has to stay inside the table.
    ASSERT_EQ(Label_ParseLabels(Image(damaged), damaged.size()), 0);
    EXPECT_EQ(Label_Find("X7", 2), -1);
    // The first bucket always starts at 0.
    std::string zero = kvl;
    // The same bad start goes into bucket 0 of the file, where the loader ignores it and uses 0.
    std::memcpy(zero.data() + 12, &past, 4);
    ASSERT_EQ(Label_ParseLabels(Image(zero), zero.size()), 0);
    EXPECT_EQ(g_labelBuckets[0], 0u);
}

TEST_F(CompiledDataTest, ScriptNumbersMissingFromTheListAreNamedEmpty)
{
    // Three entries allow the numbers 0 to 2. Number 2 appears twice and the later entry wins,
    // while 1 is absent and gets an empty name.
    std::string list = gamedata::ScriptListFile({{2, "c", 1}, {2, "again", 2}, {0, "a", 3}});
    ASSERT_EQ(Script_ParseScriptList(Image(list), list.size()), 0);
    EXPECT_STREQ(g_scriptNames[0], "a");
    EXPECT_STREQ(g_scriptNames[1], "");
    EXPECT_STREQ(g_scriptNames[2], "again");
    // With two entries the number 2 is out of range, so the list is refused: a number must be
    // below the entry count.
    list = gamedata::ScriptListFile({{0, "a", 0}, {2, "b", 0}});
    EXPECT_EQ(Script_ParseScriptList(Image(list), list.size()), -1);
    EXPECT_EQ(LastReport().code, ERR_SCRIPT_NUMBER);
}

TEST_F(CompiledDataTest, DefinitionsBeyondTheTable)
{
    // Variable 2000 is past the end of the table. Reading the file does not object; the number is
    // checked when the definitions are gone through.
    std::string kvv = gamedata::VarDefinitionsFile(
        {{1000, gamedata::TYPE_INT}, {2000, gamedata::TYPE_INT, {}, 0, 0, {}, gamedata::SCOPE_LOCAL}});
    ASSERT_EQ(Var_ParseDefinitions(Image(kvv), kvv.size()), 0);
    // Checked whether the definition is applied or not.
    EXPECT_EQ(Var_InitFromDefinitions(-1), -1);
    EXPECT_EQ(LastReport().code, ERR_DEF_VARIABLE);
    EXPECT_EQ(LastReport().text, "E900070 変数定義の変数番号が範囲外です。");
}

TEST_F(CompiledDataTest, SourceOrdersOfTheCompiledFiles)
{
    // Compiled (handed over by the development compiler) and loose copies that differ.
    CompiledGame game;
    // Each file exists in two versions told apart by a name, a title or a count, so the result
    // tells which source was used.
    std::string looseList = gamedata::ScriptListFile({{0, "loose.txt", 0}});
    std::string compiledList = gamedata::ScriptListFile({{0, "compiled.txt", 0}});
    gamedata::ProjectSettings looseSettings, compiledSettings;
    looseSettings.title = "loose";
    compiledSettings.title = "compiled";
    std::string looseCfg = gamedata::ProjectSettingsFile(looseSettings);
    std::string compiledCfg = gamedata::ProjectSettingsFile(compiledSettings);
    std::string looseKvt = gamedata::VarTableFile(1100);
    std::string compiledKvt = gamedata::VarTableFile(1200);
    dir_.write("kvbin/kvt_list.kbn", looseList);
    dir_.write("kvbin/kvcfg.kbn", looseCfg);
    dir_.write("kvbin/kvt.kbn", looseKvt);
    // Name, size and bytes. The entries point into the strings above, which have to live as long
    // as the list is in use; the casts are there because the fields are not const.
    CompiledFile compiled[] = {
        {const_cast<char*>("kvbin\\kvt_list.kbn"), static_cast<int32_t>(compiledList.size()),
         const_cast<uint8_t*>(Image(compiledList))},
        {const_cast<char*>("kvbin\\kvcfg.kbn"), static_cast<int32_t>(compiledCfg.size()),
         const_cast<uint8_t*>(Image(compiledCfg))},
        {const_cast<char*>("kvbin\\kvt.kbn"), static_cast<int32_t>(compiledKvt.size()),
         const_cast<uint8_t*>(Image(compiledKvt))},
    };
    g_compiledFiles = compiled;
    g_compiledCount = 3;

    // A row gives the mode and the winning copy of each file. The variable count is the highest
    // number plus one, so 1201 stands for the compiled table.
    const struct {
        uint8_t appended;
        const char* list;
        const char* title;
        int32_t variables;
    } cases[] = {
        // Folder mode: compiled first, except the project settings, where loose wins.
        {0, "compiled.txt", "loose", 1201},
        // Appended mode: compiled first, except the script list, where loose wins.
        {1, "loose.txt", "compiled", 1201},
    };
    for (const auto& c : cases) {
        g_appendedMode = c.appended;
        ASSERT_EQ(Script_LoadScriptList(), 0);
        EXPECT_STREQ(g_scriptNames[0], c.list);
        ASSERT_EQ(Script_LoadProjectSettings(), 0);
        EXPECT_STREQ(g_title, c.title);
        ASSERT_EQ(Var_LoadVariableTable(), 0);
        EXPECT_EQ(g_varCount, c.variables);
    }
    g_appendedMode = 0;
    // With a count of 0 the list is not consulted, even though the pointer is still set.
    g_compiledCount = 0;
    ASSERT_EQ(Var_LoadVariableTable(), 0);
    EXPECT_EQ(g_varCount, 1101); // without a compiled copy the loose one
}

// The label table too: a game without it is told so (104060) rather than ending without a
// word, as it would for any other compiled file.
TEST_F(CompiledDataTest, MissingFilesAreReportedByName)
{
    CompiledGame game = SampleGame();
    // Each round leaves out one file and expects the load to fail with that file's name.
    for (const auto& [name, bytes] : game.Files()) {
        SCOPED_TRACE(name);
        if (name == "kvbin\\kvcfg.kbn") continue; // read apart, earlier in the start-up
        // A new folder in every round, so that no file written for an earlier round can fill the
        // gap.
        qvtest::TempDir other;
        qvtest::CurrentFolder there(other.path());
        for (const auto& [written, content] : game.Files())
            if (written != name) other.write("kvbin/" + written.substr(6), content);
        // The load goes through several files and has to stop with the missing one as the last
        // report.
        EXPECT_NE(Vm_LoadCompiledData(), 0);
        EXPECT_EQ(LastReport().code, ERR_FILE_MISSING);
        EXPECT_EQ(LastReport().text, "[" + name + "]ファイルが\n存在しません。");
        g_stopFlag = 0;
    }
}

} // namespace

namespace {

TEST_F(CompiledDataTest, TheStartLabelMustExist)
{
    // Loading the script data sets up a thread, so the test starts from a new thread tree and
    // leaves one behind.
    qvtest::FreshThreadTree();
    CompiledGame game = SampleGame();
    // The first label in the sample is SYSTEM_START.
    game.labels.erase(game.labels.begin());
    ASSERT_TRUE(game.WriteLoose(dir_.path().string()));
    EXPECT_NE(Vm_LoadScriptData(), 0);
    EXPECT_EQ(LastReport().code, ERR_NO_LABEL);
    EXPECT_EQ(LastReport().text, "E108180 ラベル[SYSTEM_START]がありません。");

    // With the label, the thread "SYSTEM" is pointed at it, which needs the label's body.
    g_stopFlag = 0;
    ASSERT_TRUE(SampleGame().WriteLoose(dir_.path().string()));
    EXPECT_NE(Vm_LoadScriptData(), 0);
    // SYSTEM_START lies in script 0 and the sample has no bodies, so the file asked for is
    // kvt00000.kbn.
    EXPECT_EQ(LastReport().code, ERR_FILE_MISSING);
    EXPECT_EQ(LastReport().text, "[kvbin\\kvt00000.kbn]ファイルが\n存在しません。");

    g_stopFlag = 0;
    CompiledGame withBody = SampleGame();
    // One instruction without arguments is enough of a body for the label at index 0.
    withBody.bodies.push_back({0, gamedata::ScriptBodyFile({{14}})});
    ASSERT_TRUE(withBody.WriteLoose(dir_.path().string()));
    EXPECT_EQ(Vm_LoadScriptData(), 0);
    qvtest::FreshThreadTree();
}

} // namespace

namespace {

// Overwrites four bytes in a copy of the file, in the machine's byte order. The offset must leave
// room for all four.
std::string Patched(std::string bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

// Keeps the first bytes of a file, as if the rest had been lost.
std::string Cut(const std::string& bytes, size_t keep)
{
    return bytes.substr(0, keep);
}

TEST_F(CompiledDataTest, DamagedFilesAreRefusedWithTheirCodes)
{
    // A list with script 0 alone is in place first. It makes the label in script 1 invalid and
    // provides the count that must survive the refusals.
    std::string list = gamedata::ScriptListFile({{0, "a", 0}});
    ASSERT_EQ(Script_ParseScriptList(Image(list), list.size()), 0);
    using Parser = int (*)(const uint8_t*, size_t);
    CompiledGame game = SampleGame();
    std::string kvc = gamedata::CommandListFile(game.commands);
    std::string kvt = gamedata::VarTableFile(1999);
    std::string kvv = gamedata::VarDefinitionsFile({{1000, gamedata::TYPE_STRING, {2}, 0, 0, "abcd"}});
    std::string kvl = gamedata::LabelTableFile({{"SYSTEM_START"}, {"B"}});
    std::string kvcfg = gamedata::ProjectSettingsFile(game.settings);
    std::string nineDims =
        gamedata::VarDefinitionsFile({{1000, gamedata::TYPE_INT, {1, 1, 1, 1, 1, 1, 1, 1, 1}}});
    // The count is at offset 8 in the command, script, definition and label files, so patching it
    // claims more entries than are present. Offset 4 of the variable table holds the version. In
    // the script list the first entry has its number at 12 and its name's place at 16. Cutting the
    // labels to 1035 bytes leaves them one short of the header and its 256 buckets, 12 + 1024.
    const struct {
        const char* name;
        Parser parse;
        std::string bytes;
        int error;
    } cases[] = {
        {"kvc.kbn", Script_ParseCommandList, Cut(kvc, 11), ERR_FILE_READ},
        {"kvc.kbn", Script_ParseCommandList, Patched(kvc, 8, 120), ERR_FILE_READ}, // more commands than slots
        {"kvc.kbn", Script_ParseCommandList, Cut(kvc, kvc.size() / 2), ERR_FILE_READ},
        {"kvc.kbn", Script_ParseCommandList, Cut(kvc, kvc.size() - 1), ERR_FILE_READ}, // key map short
        {"kvt.kbn", Var_ParseVariableTable, Cut(kvt, 15), ERR_FILE_READ},
        {"kvt.kbn", Var_ParseVariableTable, Patched(kvt, 4, 485), ERR_ENGINE_VERSION},
        {"kvt.kbn", Var_ParseVariableTable, Patched(kvt, 8, 70000), ERR_FILE_READ},
        {"kvt_list.kbn", Script_ParseScriptList, Cut(list, 11), ERR_FILE_READ},
        {"kvt_list.kbn", Script_ParseScriptList, Patched(list, 8, 2), ERR_FILE_READ}, // count past the end
        {"kvt_list.kbn", Script_ParseScriptList, Patched(list, 16, 1000), ERR_FILE_READ}, // name past the end
        {"kvt_list.kbn", Script_ParseScriptList, Patched(list, 12, 1), ERR_SCRIPT_NUMBER},
        {"kvv.kbn", Var_ParseDefinitions, Cut(kvv, 9), ERR_FILE_READ},
        {"kvv.kbn", Var_ParseDefinitions, Cut(kvv, kvv.size() - 1), ERR_FILE_READ},
        {"kvv.kbn", Var_ParseDefinitions, Patched(kvv, 8, 2), ERR_FILE_READ}, // count past the end
        {"kvv.kbn", Var_ParseDefinitions, nineDims, ERR_FILE_READ},
        {"kvl.kbn", Label_ParseLabels, Cut(kvl, 1035), ERR_FILE_READ},
        {"kvl.kbn", Label_ParseLabels, Patched(kvl, 8, 3), ERR_FILE_READ}, // count past the end
        {"kvl.kbn", Label_ParseLabels, Cut(kvl, kvl.size() - 1), ERR_FILE_READ},
        {"kvl.kbn", Label_ParseLabels, gamedata::LabelTableFile({{"S", 0, 1}}), ERR_FILE_READ}, // no script 1
        {"kvcfg.kbn", Script_ParseProjectSettings, Cut(kvcfg, 77), ERR_FILE_READ},
        {"kvcfg.kbn", Script_ParseProjectSettings, Cut(kvcfg, kvcfg.size() - 1), ERR_FILE_READ},
    };
    for (const auto& c : cases) {
        // The row is a reference into the array, so subtracting the array's start gives its index.
        // Several rows share a file name and could not be told apart without it.
        SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(&c - cases));
        size_t before = capture_.reports().size();
        EXPECT_EQ(c.parse(Image(c.bytes), c.bytes.size()), -1);
        // One damaged file gives one report, even when more than one thing in it is wrong.
        ASSERT_EQ(capture_.reports().size(), before + 1);
        EXPECT_EQ(LastReport().code, c.error);
        EXPECT_EQ(LastReport().fatal, 1);
        // A read failure names the file; the version and script number errors have texts of their
        // own.
        if (c.error == ERR_FILE_READ) {
            EXPECT_EQ(LastReport().text,
                      "[kvbin\\" + std::string(c.name) + "]ファイルを\n読み込めませんでした。");
        }
        g_stopFlag = 0;
    }
    // The tables in use are left as they were.
    EXPECT_EQ(g_scriptCount, 1);
    EXPECT_STREQ(g_cmdNames[1], "Layer");
}

} // namespace

// The command table: what the command list loader puts in each of the 119 slots, the
// handlers that belong to the table, and that every slot whose handler is not built stops
// the program instead of doing nothing.
#include "tests/vm/vm_fixture.h"

#include "vm/command_table.h"

#include <set>

using namespace vmtest;

namespace {

const std::set<int> UNASSIGNED = {17, 18, 19, 20, 30, 31,  32,  33,  34,  35,  36,  37,  38, 39,
                                  40, 41, 42, 60, 83, 111, 112, 113, 114, 115, 116, 117, 118};
const std::set<int> IGNORED = {9, 52, 75, 78, 80, 81, 82};

class CommandTableTest : public VmTest {};

TEST_F(CommandTableTest, SlotsHoldTheirHandlers)
{
    for (int code = 0; code < CMD_SLOTS; ++code) {
        SCOPED_TRACE(code);
        if (UNASSIGNED.count(code))
            EXPECT_EQ(g_cmdTable[code], Cmd_Unknown);
        else if (IGNORED.count(code))
            EXPECT_EQ(g_cmdTable[code], Cmd_Ignore);
        else
            EXPECT_NE(g_cmdTable[code], Cmd_Unknown);
    }
    EXPECT_EQ(g_cmdTable[0], Cmd_ValidateArguments);
    EXPECT_EQ(g_cmdTable[15], Cmd_SetEngineSwitches);
    EXPECT_EQ(g_cmdTable[16], Cmd_CheckArguments);
    EXPECT_EQ(g_cmdTable[99], Cmd_EvaluateArguments);
    EXPECT_EQ(g_exprOpcodes[static_cast<uint8_t>(',')], Cmd_Ignore);
}

TEST_F(CommandTableTest, EverySlotNotBuiltYetStopsTheProgram)
{
    // One built slot a line, so that subsystems landing side by side add lines apart.
    const std::set<int> built = {
        0,
        1,
        2,
        3,
        4,
        5,
        6,
        7,
        8,
        9,
        10,
        11,
        12,
        13,
        14,
        15,
        16,
        21,
        22,
        23,
        24,
        25,
        26,
        27,
        28,
        29,
        43,
        44,
        45,
        46,
        47,
        48,
        49,
        50,
        51,
        52,
        53,
        54,
        55,
        56,
        57,
        58,
        59,
        61,
        62,
        63,
        64,
        65,
        66,
        67,
        68,
        69,
        70,
        71,
        72,
        73,
        74,
        75,
        76,
        77,
        78,
        79,
        80,
        81,
        82,
        84,
        85,
        86,
        87,
        88,
        89,
        90,
        91,
        92,
        93,
        94,
        95,
        96,
        97,
        98,
        99,
        100,
        101,
        102,
        103,
        104,
        105,
        106,
        107,
        108,
        109,
        110,
    };
    SetInstruction({});
    for (int code = 0; code < CMD_SLOTS; ++code) {
        if (built.count(code)) continue;
        SCOPED_TRACE(code);
        size_t before = capture_.reports().size();
        EXPECT_EQ(g_cmdTable[code](), -1);
        ASSERT_EQ(capture_.reports().size(), before + 1);
        EXPECT_EQ(LastReport().code, ERR_UNKNOWN_COMMAND);
        EXPECT_EQ(LastReport().fatal, 1);
        EXPECT_EQ(g_stopFlag.load(), 1);
        g_stopFlag = 0;
    }
    EXPECT_EQ(LastReport().text, "E900050 未定義のコマンドです。");
}

TEST_F(CommandTableTest, IgnoredCommandsEvaluateNothing)
{
    // Arguments that would fail if they were evaluated, or even bound.
    SetInstruction({{0, 1, E().Str("a").Int(2).Op('/')}, {120, 9, "", 0, 99999}});
    for (int code : IGNORED) EXPECT_EQ(g_cmdTable[code](), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(CommandTableTest, ArgumentOnlyCommandsBindAndCheck)
{
    for (int code : {0, 16, 99}) {
        SCOPED_TRACE(code);
        SetInstruction({{12, 1, E().Int(256)}, {2, 1, E().Int(7)}});
        EXPECT_EQ(g_cmdTable[code](), 0);
        EXPECT_EQ(g_argValue[g_paramSlot[12]], 256);
        SetInstruction({{12, 1, E().Int(257)}});
        EXPECT_EQ(g_cmdTable[code](), -1);
        EXPECT_EQ(LastReport().code, ERR_ARG_RANGE);
        g_stopFlag = 0;
    }
}

TEST_F(CommandTableTest, EngineSwitchesChangeOnlyWhereGiven)
{
    std::vector<uint8_t> before(g_engineSwitches, g_engineSwitches + ENGINE_SWITCHES);
    for (int k = 0; k < ENGINE_SWITCHES; ++k) EXPECT_EQ(g_engineSwitches[k], 1);
    SetInstruction({{5, 1, E().Int(0x300)}}); // the low byte counts
    ASSERT_EQ(Cmd_SetEngineSwitches(), 0);
    before[4] = 0;
    EXPECT_EQ(std::vector<uint8_t>(g_engineSwitches, g_engineSwitches + ENGINE_SWITCHES), before);

    // Parameters 0 and 1 are bound but change nothing; 120 is the last switch, 119.
    SetInstruction({{0, 1, E().Int(9)}, {1, 1, E().Int(9)}, {2, 1, E().Int(7)}, {120, 1, E().Int(2)}});
    ASSERT_EQ(Cmd_SetEngineSwitches(), 0);
    before[1] = 7;
    before[119] = 2;
    EXPECT_EQ(std::vector<uint8_t>(g_engineSwitches, g_engineSwitches + ENGINE_SWITCHES), before);
    EXPECT_TRUE(capture_.reports().empty());
    std::memset(g_engineSwitches, 1, sizeof g_engineSwitches);
}

TEST_F(CommandTableTest, AShortCommandListLeavesTheRestNameless)
{
    std::vector<gamedata::CommandDef> commands = gamedata::DefaultCommandList();
    commands.resize(3);
    LoadCommands(commands);
    EXPECT_STREQ(g_cmdNames[2], "LayerImage");
    EXPECT_STREQ(g_cmdNames[3], "");
    EXPECT_EQ(g_paramCounts[16], 0);
    EXPECT_EQ(g_paramCounts[0], 29);
    // Binding a command the list does not describe is refused, never read past the tables.
    SetInstruction({{0, 1, E().Int(1)}});
    EXPECT_EQ(Cmd_CheckArguments(), -1);
    EXPECT_EQ(LastReport().code, VM_ERR_ARG_RECORD);
    // The handlers are there whatever the list holds.
    EXPECT_EQ(g_cmdTable[15], Cmd_SetEngineSwitches);
}

} // namespace

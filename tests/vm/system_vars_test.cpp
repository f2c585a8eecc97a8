// System variables read and written the way scripts reach them: expressions assembled from
// readable text run through the evaluator (which reads through the variable records the
// compiler's definitions make), and assignments go to the writers with the target the
// evaluator named, as the assignment command does. Clock fields against the system clock,
// the timers on the fake clock across stops and a pause, input variables against injected
// input, the command line after the game folder, folders, the message, and every refusal.
#include "foundation/foundation.h"
#include "foundation/tree.h"
#include "include/frame_counters.h"
#include "include/message_record.h"
#include "include/player_settings.h"
#include "include/script_timers.h"
#include "include/user_folders.h"
#include "include/startup_state.h"
#include "include/system_info.h"
#include "shell/arguments.h"
#include "tests/shell/shell_fixture.h"
#include "tests/vm/vm_fixture.h"
#include "tools/gamedata/system_vars.h"
#include "vm/script_timers.h"
#include "vm/system_vars.h"
#include "vm/thread.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

using namespace vmtest;

namespace {

std::string A(const std::string& text)
{
    std::string error;
    std::string code = gamedata::AssembleExpr(text, {}, &error);
    EXPECT_EQ(error, "") << text;
    return code;
}

int64_t ReadInt(const std::string& text)
{
    std::string code = A(text);
    return Expr_EvalInt(Code(code), Length(code));
}

double ReadReal(const std::string& text)
{
    std::string code = A(text);
    return Expr_EvalReal(Code(code), Length(code));
}

std::string ReadStr(const std::string& text)
{
    std::string code = A(text);
    char buffer[EXPR_STRING_BYTES];
    int32_t n = Expr_EvalString(buffer, Code(code), Length(code));
    return std::string(buffer, static_cast<size_t>(n));
}

// The assignment command's road: the target expression names the variable and element, the
// value is evaluated by the target record's type, and the writer takes it (a real system
// variable ignores the assignment).
int Assign(const std::string& target, const std::string& value)
{
    ReadInt(target);
    int32_t v = g_exprLastVarId;
    int64_t e = g_exprLastVarElem;
    switch (Var_Record(v)->type) {
    case VAR_INT: return Var_WriteSystemInt(v, e, ReadInt(value));
    case VAR_STRING: {
        std::string s = ReadStr(value);
        return Var_WriteSystemString(v, e, s.data(), s.size());
    }
    default: return 0;
    }
}

// Key numbers the tests give their own input codes; every other key number maps to itself.
constexpr int KEY_A = 3;     // 'A'
constexpr int KEY_TOP = 128; // 'Z', the highest key number counters reach

// The machine a game starts with: error texts, the command list with its key map, a
// variable table and the system variables' definitions.
void LoadMachine()
{
    Vm_InitOnce();
    std::string kve = gamedata::ErrorTextTable(gamedata::DefaultErrorTexts());
    Err_SetTextImage(Code(kve), kve.size());
    gamedata::CommandListOptions options;
    options.keyMap[KEY_A] = 'A';
    options.keyMap[KEY_TOP] = 'Z';
    std::string kvc = gamedata::CommandListFile(gamedata::DefaultCommandList(), options);
    ASSERT_EQ(Script_ParseCommandList(Code(kvc), kvc.size()), 0);
    std::string kvt = gamedata::VarTableFile(1999, 0x5A5A1234);
    ASSERT_EQ(Var_ParseVariableTable(Code(kvt), kvt.size()), 0);
    std::string kvv = gamedata::VarDefinitionsFile(gamedata::SystemVarDefinitions());
    ASSERT_EQ(Var_ParseDefinitions(Code(kvv), kvv.size()), 0);
    ASSERT_EQ(Var_InitFromDefinitions(-1), 0);
    Expr_InstallOpcodes(1);
    g_exprDeclaring = 0;
    g_stopFlag = 0;
}

class SysVarTest : public VmTest {
protected:
    SysVarTest() { LoadMachine(); }
    ~SysVarTest() override { Plat_FakeClockStop(); }

    // Expects the last report to be `code`, fatal, and clears the stop it set.
    void ExpectRefused(int code)
    {
        ASSERT_FALSE(capture_.reports().empty());
        EXPECT_EQ(LastReport().code, code);
        EXPECT_EQ(LastReport().fatal, 1);
        g_stopFlag = 0;
    }
};

// Shell windows and input with the machine on top.
class SysVarInputTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadMachine();
    }
    void TearDown() override
    {
        Var_FreeTable();
        ShellTest::TearDown();
    }
    qvtest::ReportCapture capture_;
};

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

PlatLocalTime FromC(const std::tm& t)
{
    return {static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
            static_cast<uint16_t>(t.tm_wday),        static_cast<uint16_t>(t.tm_mday),
            static_cast<uint16_t>(t.tm_hour),        static_cast<uint16_t>(t.tm_min),
            static_cast<uint16_t>(t.tm_sec),         0};
}

PlatLocalTime SystemNow()
{
    // time() reads the coarse clock, which can still show the last second for a few
    // milliseconds after CLOCK_REALTIME has turned; read the clock the engine reads.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::time_t now = ts.tv_sec;
    std::tm t{};
    localtime_r(&now, &t);
    return FromC(t);
}

} // namespace

TEST_F(SysVarTest, DateAndTimeFieldsFollowTheSystemClock)
{
    // Read the eight fields between two readings of the C library's clock; a second that
    // turns meanwhile is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        PlatLocalTime before = SystemNow();
        int64_t f[8];
        for (int k = 0; k < 8; ++k) f[k] = ReadInt("$0[" + std::to_string(k) + "]");
        PlatLocalTime after = SystemNow();
        if (std::memcmp(&before, &after, sizeof before) != 0) continue;
        EXPECT_EQ(f[0], before.year);
        EXPECT_EQ(f[1], before.month);
        EXPECT_EQ(f[2], before.day);
        EXPECT_EQ(f[3], before.dayOfWeek);
        EXPECT_EQ(f[4], before.hour);
        EXPECT_EQ(f[5], before.minute);
        EXPECT_EQ(f[6], before.second);
        EXPECT_GE(f[7], 0);
        EXPECT_LE(f[7], 999);
        break;
    }
    // Elements 8..15 are the same fields of the moment the run began.
    g_startLocalTime = {2024, 2, 4, 29, 23, 59, 58, 999};
    const int64_t start[8] = {2024, 2, 29, 4, 23, 59, 58, 999};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ReadInt("$0[" + std::to_string(8 + k) + "]"), start[k]) << k;
    // Elements past the fields read 0, whatever the declaration allows.
    for (int64_t e : {-1LL, 16LL, 1LL << 40}) EXPECT_EQ(Var_ReadSystemInt(0, e), 0) << e;
    g_startLocalTime = {};
}

TEST_F(SysVarTest, TimersCountFromTheirBasesAcrossStopsAndThePause)
{
    Plat_FakeClockStart(10000);
    for (int i = 0; i < SCRIPT_TIMERS; ++i) {
        g_timerBase[i] = 10000; // the start-up's moment
        g_timerRunning[i] = 1;
        g_timerPauseStart[i] = 0;
    }
    Plat_FakeClockAdvance(1500);
    EXPECT_EQ(ReadInt("$1[0]"), 11500); // the raw clock
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(ReadInt("$1[" + std::to_string(k) + "]"), 1500) << k;
    EXPECT_EQ(ReadInt("$104"), 1500);
    EXPECT_EQ(Var_ReadSystemInt(1, 5), 0);
    EXPECT_EQ(Var_ReadSystemInt(1, -4294967295LL), 0); // would be 1 cut to 32 bits

    // Timer 3 stands still for five seconds; the others go on.
    ScriptTimer_SetRunning(3, 0);
    Plat_FakeClockAdvance(5000);
    EXPECT_EQ(ReadInt("$1[3]"), 1500);
    EXPECT_EQ(ReadInt("$1[2]"), 6500);
    ScriptTimer_SetRunning(3, 0); // already stopped: nothing changes
    ScriptTimer_SetRunning(3, 1);
    EXPECT_EQ(g_timerBase[2], 15000u); // moved by the five seconds
    EXPECT_EQ(g_timerBase[1], 10000u);
    Plat_FakeClockAdvance(100);
    EXPECT_EQ(ReadInt("$1[3]"), 1600);

    // The scripts pause while the main window is inactive; running timers skip the pause,
    // a stopped one keeps standing.
    ASSERT_EQ(Wnd_AllocRecords(), 0);
    g_runInBackground = 0;
    g_vmPaused = 0;
    ScriptTimer_SetRunning(4, 0); // at 6600
    g_windows[0]->active = 0;
    Vm_UpdatePause();
    EXPECT_EQ(g_vmPaused.load(), 1);
    Plat_FakeClockAdvance(2000);
    g_windows[0]->active = 1;
    Vm_UpdatePause();
    EXPECT_EQ(g_vmPaused.load(), 0);
    EXPECT_EQ(ReadInt("$1[1]"), 6600);
    EXPECT_EQ(ReadInt("$1[3]"), 1600);
    EXPECT_EQ(ReadInt("$1[4]"), 6600);
    EXPECT_EQ(ReadInt("$1[0]"), 18600);
    ScriptTimer_SetRunning(4, 1);
    EXPECT_EQ(ReadInt("$1[4]"), 6600);
    g_runInBackground = 1;

    // The 32-bit clock wraps; timers count on through it.
    Plat_FakeClockStart(0xFFFFFF00u);
    g_timerBase[0] = 0xFFFFFF00u;
    Plat_FakeClockAdvance(0x300);
    EXPECT_EQ(ReadInt("$1[1]"), 0x300);
}

TEST_F(SysVarInputTest, InputVariablesFollowInjectedInput)
{
    Open(0, 64, 48);
    Activate(0);
    Plat_InjectMouseMove(0, 10, 20);
    Plat_InjectKey(0, "A", true);
    std::vector<int64_t> held;
    for (int i = 0; i < 3; ++i) {
        Frame();
        held.push_back(ReadInt("$" + std::to_string(140 + KEY_A)));
    }
    EXPECT_EQ(held, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ReadInt("$137[65]"), 3); // the same counter by input code
    EXPECT_EQ(ReadInt("$" + std::to_string(274 + KEY_A)), 1);
    EXPECT_EQ(ReadInt("$" + std::to_string(408 + KEY_A)), 'A');
    EXPECT_EQ(ReadInt("$138"), 'A');
    EXPECT_EQ(ReadInt("$137[0]"), 0); // code 0 is read only from element 1 on
    EXPECT_EQ(ReadInt("$140"), 3);    // key number 0 maps to code 0: any key
    // The cursor in the main window and in window 0, in logical pixels.
    EXPECT_EQ(ReadInt("$126"), 10);
    EXPECT_EQ(ReadInt("$127"), 10);
    EXPECT_EQ(ReadInt("$131"), 20);
    EXPECT_EQ(ReadInt("$132"), 20);
    EXPECT_EQ(ReadInt("$128"), 0); // window 1 does not exist

    // A counter takes only a count of its own sign: -5 while held stores 0, and the next
    // frame counts on from there.
    EXPECT_EQ(Assign("&$143", "-5"), 0);
    EXPECT_EQ(ReadInt("$143"), 0);
    Frame();
    EXPECT_EQ(ReadInt("$143"), 1);
    EXPECT_EQ(Assign("&$143", "40"), 0);
    EXPECT_EQ(ReadInt("$137[65]"), 40);
    Plat_InjectKey(0, "A", false);
    Frame();
    EXPECT_EQ(ReadInt("$143"), -1);
    EXPECT_EQ(Assign("$137[65]", "7"), 0); // up: a positive count stores 0
    EXPECT_EQ(ReadInt("$143"), 0);
    EXPECT_EQ(Assign("$137[65]", "-7"), 0);
    Frame();
    EXPECT_EQ(ReadInt("$143"), -8);
    // Press counts are stored as given; key number 128 like the others.
    EXPECT_EQ(Assign("&$277", "9"), 0);
    EXPECT_EQ(g_keyPressCount['A'], 9);
    Plat_InjectKey(0, "Z", true);
    Frame();
    EXPECT_EQ(ReadInt("$268"), 1);
    EXPECT_EQ(ReadInt("$402"), 1);
    EXPECT_EQ(Assign("&$402", "-3"), 0);
    EXPECT_EQ(g_keyPressCount['Z'], -3);
    EXPECT_EQ(ReadInt("$535"), KEY_TOP - 1); // key number 127's code: the identity map

    // Mouse buttons and the last button.
    Plat_InjectMouseButton(0, 1, true, 10, 20);
    Frame();
    EXPECT_EQ(ReadInt("$137[1]"), 1);
    EXPECT_EQ(ReadInt("$139"), 1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarInputTest, JoystickVariablesFollowInjectedSticks)
{
    Open(0, 64, 48);
    Activate(0);
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 32), 0);
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 32), 0);
    Frame();
    g_joystickPresent = static_cast<uint8_t>(Input_InitJoysticks());
    ASSERT_EQ(g_joystickPresent, 1);
    Input_SetJoystickEnabled(1);
    // Joystick 1 pushed up with button 5 down.
    Plat_SetVirtualJoystick(1, 0, -32768, 1u << 5);
    Frame();
    Frame();
    EXPECT_EQ(ReadInt("$269[1]"), 2);  // up
    EXPECT_EQ(ReadInt("$270[1]"), -2); // down, released from the start
    EXPECT_EQ(ReadInt("$269[0]"), -2); // joystick 0 stays centred
    EXPECT_EQ(ReadInt("$273[37]"), 2); // joystick 1 button 5: 1 × 32 + 5
    EXPECT_EQ(ReadInt("$403[1]"), 1);
    EXPECT_EQ(ReadInt("$407[37]"), 1);
    // The codes themselves.
    EXPECT_EQ(ReadInt("$536[1]"), KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE);
    EXPECT_EQ(ReadInt("$539[15]"), KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE * 15 + 3);
    EXPECT_EQ(ReadInt("$540[37]"), 388 + 36 + 5);
    EXPECT_EQ(ReadInt("$540[511]"), 388 + 36 * 15 + 31);
    // Written like key counters.
    EXPECT_EQ(Assign("$273[37]", "-1"), 0);
    EXPECT_EQ(ReadInt("$273[37]"), 0);
    EXPECT_EQ(Assign("$406[15]", "12"), 0);
    EXPECT_EQ(g_keyPressCount[KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE * 15 + 3], 12);
    Plat_SetVirtualJoystick(1, 0, 0, 0);
    Input_SetJoystickEnabled(0);
    Plat_DetachVirtualJoystick(0);
    Plat_DetachVirtualJoystick(1);
    Frame();
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarTest, InputElementsAreBoundedInCode)
{
    // Whatever dimensions a game declares, an element that names no input code reads 0 and
    // takes no write.
    g_keyCounter[0] = 5;
    g_keyCounter[INPUT_CODE_COUNT - 1] = 6;
    struct Case {
        int32_t number;
        int64_t element;
    } outside[] = {
        {137, 0},         {137, -1}, {137, INPUT_CODE_COUNT},
        {137, 1LL << 32}, {269, 16}, {272, -1},
        {273, 512},       {273, -1}, {403, 16},
        {407, 512},       {536, 16}, {540, 512},
        {540, -32},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(::testing::Message() << c.number << "[" << c.element << "]");
        EXPECT_EQ(Var_ReadSystemInt(c.number, c.element), 0);
        // The codes themselves (536..540) are never written.
        if (c.number < 536) {
            EXPECT_EQ(Var_WriteSystemInt(c.number, c.element, 1), 0);
        }
    }
    EXPECT_EQ(g_keyCounter[0], 5);
    EXPECT_EQ(Var_ReadSystemInt(137, INPUT_CODE_COUNT - 1), 6);
    Var_WriteKeyCounter(INPUT_CODE_COUNT, 1); // ignored
    Var_WriteKeyCounter(-1, 1);
    EXPECT_TRUE(capture_.reports().empty());
    g_keyCounter[0] = g_keyCounter[INPUT_CODE_COUNT - 1] = 0;
}

TEST_F(SysVarTest, EngineFiguresAndConstants)
{
    g_osCode = 65;
    g_directXVersion = 9;
    g_soundMode = 2;
    g_folderReadOnly = 1;
    g_debugMode = 1;
    g_frameCounter = 1ULL << 40;
    g_vmPassCounter = 77;
    g_saveFolderMode = 3;
    g_gpuScene = 1;
    g_screenBits = 32;
    g_screenWidth = 1366;
    g_screenHeight = 768;
    g_userSwitch = 1;
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"$2", 65},
        {"$3", 9},
        {"$4", 1},
        {"$8", 0},
        {"$9", 1},
        {"$11", 1},
        {"$49", 999},
        {"$101", 486},
        {"$102", 1LL << 40},
        {"$103", 77},
        {"$105", 3},
        {"$106", 1},
        {"$107", 32},
        {"$108", 1366},
        {"$109", 768},
        {"$114", 1},
        {"$117", 0x5A5A1234},
        {"$136", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadInt(c.text), c.expected) << c.text;
    g_soundMode = 0;
    EXPECT_EQ(ReadInt("$4"), 0);
    EXPECT_DOUBLE_EQ(ReadReal("$10"), 3.141592653589793);
    EXPECT_EQ(Var_ReadSystemInt(999, 0), 0);
    EXPECT_EQ(Var_ReadSystemReal(11, 0), 0.0);
    // Memory: a total, the part in use in percent, and what is available.
    int64_t total = ReadInt("$5"), load = ReadInt("$6"), available = ReadInt("$7");
    EXPECT_GT(total, 0);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);

    g_osCode = OS_CODE_UNKNOWN;
    g_directXVersion = g_screenBits = g_screenWidth = g_screenHeight = 0;
    g_folderReadOnly = g_debugMode = g_saveFolderMode = g_gpuScene = g_userSwitch = 0;
    g_frameCounter = g_vmPassCounter = 0;
}

TEST_F(SysVarTest, WithoutARunningThreadTheThreadVariablesReadNothing)
{
    // As before the start-up made the trees (a test before this one may have made them).
    qvtest::Keep keep{g_threadRoot, g_curThread, g_curThreadNode};
    g_threadRoot = nullptr;
    g_curThread = nullptr;
    g_curThreadNode = nullptr;
    EXPECT_EQ(ReadInt("$48"), 0);
    EXPECT_EQ(ReadInt("$53[3]"), 0);
    EXPECT_EQ(ReadInt("$56[0]"), 0);
    EXPECT_EQ(ReadInt("$60[16]"), 0);
    EXPECT_EQ(ReadInt("$61[1]"), 0);
    EXPECT_EQ(ReadReal("$54[1]"), 0.0);
    EXPECT_EQ(ReadReal("$62[16]"), 0.0);
    EXPECT_EQ(ReadStr("$55[1]"), "");
    EXPECT_EQ(ReadStr("$63[2]"), "");
    EXPECT_EQ(ReadStr("$118"), "");
    EXPECT_EQ(ReadInt("$119"), 0); // no thread tree yet
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarTest, ReportsAreReadAndReset)
{
    struct Case {
        const char* target;
        const char* value;
        int64_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {"&$110", "258", 2}, // a byte
        {"&$111", "4", 4},
        {"&$112", "1", 1},
        {"&$113", "3", 3},
        {"&$125", "4000000001", 4000000001LL},
        {"&$125", "-1", -1},
        {"&$138", "4294967297", 1}, // 32 bits
        {"&$139", "4", 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(c.target, c.value), 0) << c.target;
        EXPECT_EQ(ReadInt(c.target + 1), c.expected) << c.target;
    }
    EXPECT_EQ(g_menuCommand.load(), UINT64_MAX);
    for (const char* t : {"&$110", "&$111", "&$112", "&$113", "&$125", "&$138", "&$139"}) Assign(t, "0");
    EXPECT_EQ(g_closeReport.load(), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarTest, DroppedFilesAreReadWithinTheListKept)
{
    Wnd_OnDropFiles(nullptr, {"c:\\a.png", "c:\\フォルダ\\"});
    EXPECT_EQ(ReadInt("$15"), 2);
    EXPECT_EQ(ReadStr("$14[0]"), "c:\\a.png");
    EXPECT_EQ(ReadStr("$14[1]"), "c:\\フォルダ\\");
    EXPECT_EQ(ReadStr("$14[2]"), "");
    // A script may raise the count past the names kept: they still read empty.
    EXPECT_EQ(Assign("&$15", "5"), 0);
    EXPECT_EQ(ReadInt("$15"), 5);
    EXPECT_EQ(ReadStr("$14[3]"), "");
    EXPECT_EQ(Assign("&$15", "0"), 0);
    EXPECT_EQ(ReadStr("$14[0]"), "");
    EXPECT_EQ(Wnd_DroppedFile(-1), "");
    Wnd_OnDropFiles(nullptr, {});
}

TEST_F(SysVarTest, FoldersAndPathsReadCutToAScriptString)
{
    std::strcpy(g_projectFolder, "d:\\project\\");
    std::strcpy(g_saveFolder, "d:\\project\\save\\");
    std::strcpy(g_appDataFolder, "\\home\\u\\.local\\share");
    std::strcpy(g_documentsFolder, "\\home\\u\\文書");
    std::strcpy(g_layerPath, "W0/a");
    std::strcpy(g_soundPath, "S0/bgm");
    std::strcpy(g_threadPath, "");
    std::strcpy(g_menuPath, "M0");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$96", g_exeFolder},
        {"$97", "d:\\project\\"},
        {"$98", "d:\\project\\save\\"},
        {"$99", "\\home\\u\\.local\\share"},
        {"$100", "\\home\\u\\文書"},
        {"$121", "W0/a"},
        {"$122", "S0/bgm"},
        {"$123", ""},
        {"$124", "M0"},
        {"$120[65]", "A"},
        {"$120[255]", "\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadStr(c.text), c.expected) << c.text;
    // The low byte of any element.
    char one[VAR_SYSTEM_TEXT_BYTES];
    Var_ReadSystemString(120, 65 + 256 * 7, one);
    EXPECT_STREQ(one, "A");

    // A game folder longer than a script string is cut before a double-byte character that
    // would not fit whole.
    std::string saved = g_exeFolder;
    std::string longer;
    while (longer.size() + 2 < sizeof g_exeFolder) longer += "漢";
    std::memcpy(g_exeFolder, longer.c_str(), longer.size() + 1);
    std::string read = ReadStr("$96");
    EXPECT_EQ(read.size(), 4094u);
    EXPECT_EQ(read, longer.substr(0, 4094));
    std::strcpy(g_exeFolder, saved.c_str());
    g_projectFolder[0] = g_saveFolder[0] = g_appDataFolder[0] = g_documentsFolder[0] = '\0';
    std::strcpy(g_layerPath, "W0");
    std::strcpy(g_soundPath, "S0");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarTest, LayerAndMenuPathsAreSetOnlyWhenTheyFit)
{
    std::strcpy(g_layerPath, "W0");
    std::strcpy(g_menuPath, "M0");
    EXPECT_EQ(Assign("&$121", "\"W0/背景\""), 0);
    EXPECT_STREQ(g_layerPath, "W0/背景");
    EXPECT_EQ(ReadStr("$121"), "W0/背景");
    EXPECT_EQ(Assign("&$124", "\"M0/file\""), 0);
    EXPECT_STREQ(g_menuPath, "M0/file");
    // 255 bytes fit the 256-byte buffer; 256 are refused and the path stays as it was.
    std::string fits(255, 'p');
    EXPECT_EQ(Assign("&$121", "\"" + fits + "\""), 0);
    EXPECT_EQ(std::string(g_layerPath), fits);
    EXPECT_EQ(Assign("&$121", "\"" + fits + "q\""), -1);
    ExpectRefused(100242);
    EXPECT_EQ(std::string(g_layerPath), fits);
    EXPECT_EQ(Assign("&$124", "\"" + std::string(3000, 'm') + "\""), -1);
    ExpectRefused(100242);
    EXPECT_STREQ(g_menuPath, "M0/file");
    std::strcpy(g_layerPath, "W0");
    std::strcpy(g_menuPath, "M0");
}

TEST_F(SysVarTest, TheMessageTextAndOperationsAreReadAndOverwritten)
{
    // Without a message record (before the start-up makes it) both read empty and take
    // nothing.
    EXPECT_EQ(ReadStr("$115"), "");
    EXPECT_EQ(Assign("&$116", "\"1\""), 0);

    auto text = std::make_unique<char[]>(MSG_ARRAY_ENTRIES);
    auto ops = std::make_unique<uint8_t[]>(MSG_ARRAY_ENTRIES);
    MessageRecord message{};
    message.text = text.get();
    message.ops = ops.get();
    g_message = &message;
    std::strcpy(message.text, "こんにちは、世界");
    std::strcpy(reinterpret_cast<char*>(message.ops), "22222C");
    message.textLength = 16;
    message.opCount = 6;
    EXPECT_EQ(ReadStr("$115"), "こんにちは、世界");
    EXPECT_EQ(ReadStr("$116"), "22222C");
    // Written over the start of the buffers; the lengths stay for the typewriter.
    EXPECT_EQ(Assign("&$115", "\"ab\""), 0);
    EXPECT_EQ(Assign("&$116", "\"11\""), 0);
    EXPECT_STREQ(message.text, "ab");
    EXPECT_STREQ(reinterpret_cast<char*>(message.ops), "11");
    EXPECT_EQ(message.textLength, 16);
    EXPECT_EQ(message.opCount, 6);

    // A full message text is longer than a script string: it is cut at 4095 bytes, or at
    // 4094 when the 4095th byte would split a character.
    std::string shifted = "a", even;
    while (shifted.size() + 2 <= MSG_TEXT_LIMIT) shifted += "語";
    while (even.size() + 2 <= MSG_TEXT_LIMIT) even += "語";
    std::memcpy(message.text, shifted.c_str(), shifted.size() + 1);
    EXPECT_EQ(ReadStr("$115"), shifted.substr(0, 4095));
    std::memcpy(message.text, even.c_str(), even.size() + 1);
    EXPECT_EQ(ReadStr("$115"), even.substr(0, 4094));
    // A text that fills the buffer without a NUL is read only within it.
    std::memset(message.text, 'z', MSG_ARRAY_ENTRIES);
    EXPECT_EQ(ReadStr("$115"), std::string(4095, 'z'));
    g_message = nullptr;
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(SysVarTest, ReadOnlyVariablesRefuseAssignment)
{
    for (const char* target : {"&$0", "$1[1]", "&$5", "&$13", "&$101", "&$104", "&$126", "$408", "$536[0]",
                               "$540[3]", "&$96", "$12[1]", "&$118", "&$122", "&$123", "$120[1]"}) {
        SCOPED_TRACE(target);
        const bool text = Var_Record(std::atoi(std::strchr(target, '$') + 1))->type == VAR_STRING;
        EXPECT_EQ(Assign(target, text ? "\"x\"" : "1"), -1);
        ExpectRefused(101150);
        EXPECT_EQ(LastReport().text, "E101150 このシステム変数には代入できません。");
    }
    // A real system variable ignores the assignment, as the assignment command does.
    EXPECT_EQ(Assign("&$10", "2.0"), 0);
    EXPECT_DOUBLE_EQ(ReadReal("$10"), 3.141592653589793);
}

TEST_F(SysVarTest, CommandLineArgumentsCountOnlyThoseAfterTheGameFolder)
{
    qvtest::TempDir game;
    qvtest::CurrentFolder here(std::filesystem::current_path());
    qvtest::UseGameFolder keep(game.path()); // restores the game folder afterwards
    std::string folder = game.path().string();
    struct Case {
        std::vector<std::string> argv;     // UTF-8 as the desktop gives it
        std::vector<std::string> expected; // elements 1..8, code page 932
    } cases[] = {
        {{"quorva", folder}, {}},
        {{"quorva", folder, "/info", U8(u8"二番")}, {"/info", "二番"}},
        {{"quorva", folder, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        // Without a folder the game is the program's own folder.
        {{"quorva"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        std::vector<char*> argv;
        std::vector<std::string> copies = c.argv;
        for (std::string& s : copies) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.argv.size());
        ASSERT_EQ(Foundation_Init(argc, argv.data()), 0);
        Cfg_CopyArguments(argc, argv.data());
        EXPECT_EQ(ReadInt("$13"), static_cast<int64_t>(c.expected.size()));
        EXPECT_EQ(ReadStr("$12[0]"), "quorva");
        for (size_t k = 1; k <= CMDLINE_ARGS_KEPT; ++k) {
            std::string expected = k <= c.expected.size() ? c.expected[k - 1] : "";
            EXPECT_EQ(ReadStr("$12[" + std::to_string(k) + "]"), expected) << k;
        }
        char beyond[VAR_SYSTEM_TEXT_BYTES];
        Var_ReadSystemString(12, CMDLINE_ARGS_KEPT + 1, beyond);
        EXPECT_STREQ(beyond, "");
        Var_ReadSystemString(12, -1, beyond);
        EXPECT_STREQ(beyond, "");
        // The game folder as the engine spells it: "\" separators and a final "\".
        std::string shown = ReadStr("$96");
        EXPECT_EQ(shown, g_exeFolder);
        if (c.argv.size() > 1) {
            std::string leaf = "\\" + game.path().filename().string() + "\\";
            EXPECT_EQ(shown.substr(shown.size() - leaf.size()), leaf);
        }
    }
    char* none[] = {nullptr};
    Cfg_CopyArguments(0, none);
    EXPECT_EQ(ReadInt("$13"), 0);
    EXPECT_EQ(ReadStr("$12[0]"), "");
}

// The message box, end-program and input-devices commands run from scripts: every button
// set with its default and the answer stored for each button (and for a box closed without
// one), the icons, a real answer variable, the refusals, the end with and without restart,
// and the input switches.
#include "include/engine_state.h"
#include "include/input_codes.h"
#include "platform/input_dialog.h"
#include "platform/message_box.h"
#include "shell/cursor.h"
#include "shell/desktop_commands.h"
#include "tests/support/testing.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/script_body.h"
#include "vm/vm_errors.h"

#include <gtest/gtest.h>

#include <vector>

using gamedata::Param;

namespace {

// The scripts below reach these three ids as a, r and s, through the name table handed to the
// script writer in GameOf. The tests read the same ids back after a run.
constexpr uint16_t V_A = 1000;
constexpr uint16_t V_R = 1001;
constexpr uint16_t V_S = 1002;

// Builds a game with one script: every parameter list becomes one command, all with the same code.
// The default 10 is the message box; the later tests pass 14 to end the program and 50 for the
// input devices. The waiting loop after them keeps the script from running off its end right after
// the last command.
gamedata::CompiledGame GameOf(const std::vector<std::vector<Param>>& commands, uint8_t code = 10)
{
    gamedata::CompiledGame game;
    game.variables = {
        {V_A, gamedata::TYPE_INT, {4}}, {V_R, gamedata::TYPE_REAL}, {V_S, gamedata::TYPE_STRING}};
    // back() reaches V_S only because it stands last in the list above; a variable added after it
    // would get the string expression instead.
    game.variables.back().stringExpr = gamedata::AssembleExpr("\"\"");
    gamedata::ScriptWriter w(0, {{"a", {V_A, gamedata::TYPE_INT}},
                                 {"r", {V_R, gamedata::TYPE_REAL}},
                                 {"s", {V_S, gamedata::TYPE_STRING}}});
    w.Label("SYSTEM_START");
    for (const auto& params : commands) w.Command(code, params);
    w.Loop("-1").WaitFrames("1").EndLoop();
    w.AddTo(game);
    return game;
}

// A u8 literal has its own character type in C++20 and does not convert to std::string, so its
// bytes are viewed as plain chars, unchanged. Texts seen on the platform side are compared through
// this; strings read back from script variables are compared with plain literals.
std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace

TEST(MessageBoxCommand, ButtonSetsDefaultsAndAnswers)
{
    // A parameter is a number and the source of a script expression, which is why string values
    // carry their own quotes inside the C++ literal.
    const Param caption{0, "\"見出し\"", gamedata::EVAL_STRING};
    const Param text{1, "\"本文\"", gamedata::EVAL_STRING};
    const Param answer{11, "&a"};
    // One row: the parameters added to caption, text and answer target, the button pressed, and
    // what the box and the variable must then hold.
    struct Case {
        const char* name;
        std::vector<Param> params;
        int pressed; // -1: closed without a button
        std::vector<int> buttons;
        int defaultId;
        // The place of the button in the box, counted from 1, not its id: No is 2 in a Yes/No box.
        // A box closed without a button stores the place of its last button, whatever the default
        // is: 1, 2, 2 and 3 for the four sets.
        int64_t stored;
    };
    // Giving parameter 13 is what selects OK/Cancel, since the row with the value 0 still gets
    // both buttons. Parameter 15 wins over 13 and 14. Parameter 18 counts the default from 1 and
    // falls back to the first button when the set is shorter: 3 on Yes/No gives Yes.
    const std::vector<Case> cases = {
        {"OK", {}, BOX_ID_OK, {BOX_ID_OK}, BOX_ID_OK, 1},
        {"OK closed", {}, -1, {BOX_ID_OK}, BOX_ID_OK, 1},
        {"OK/Cancel: OK", {{13, "1"}}, BOX_ID_OK, {BOX_ID_OK, BOX_ID_CANCEL}, BOX_ID_OK, 1},
        {"OK/Cancel: Cancel", {{13, "0"}}, BOX_ID_CANCEL, {BOX_ID_OK, BOX_ID_CANCEL}, BOX_ID_OK, 2},
        {"OK/Cancel closed, Cancel default",
         {{13, "1"}, {18, "2"}},
         -1,
         {BOX_ID_OK, BOX_ID_CANCEL},
         BOX_ID_CANCEL,
         2},
        {"Yes/No: Yes", {{14, "1"}}, BOX_ID_YES, {BOX_ID_YES, BOX_ID_NO}, BOX_ID_YES, 1},
        {"Yes/No: No", {{14, "1"}}, BOX_ID_NO, {BOX_ID_YES, BOX_ID_NO}, BOX_ID_YES, 2},
        {"Yes/No closed", {{14, "1"}}, -1, {BOX_ID_YES, BOX_ID_NO}, BOX_ID_YES, 2},
        {"Yes/No asks for a third default it lacks",
         {{14, "1"}, {18, "3"}},
         BOX_ID_YES,
         {BOX_ID_YES, BOX_ID_NO},
         BOX_ID_YES,
         1},
        {"Yes/No/Cancel wins over the others: Cancel",
         {{13, "1"}, {14, "1"}, {15, "1"}},
         BOX_ID_CANCEL,
         {BOX_ID_YES, BOX_ID_NO, BOX_ID_CANCEL},
         BOX_ID_YES,
         3},
        {"Yes/No/Cancel: No, third default",
         {{15, "1"}, {18, "3"}},
         BOX_ID_NO,
         {BOX_ID_YES, BOX_ID_NO, BOX_ID_CANCEL},
         BOX_ID_CANCEL,
         2},
        {"Yes/No/Cancel closed", {{15, "1"}}, -1, {BOX_ID_YES, BOX_ID_NO, BOX_ID_CANCEL}, BOX_ID_YES, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Param> params = {caption, text, answer};
        params.insert(params.end(), c.params.begin(), c.params.end());
        qvtest::GameRunner runner(GameOf({params}));
        ASSERT_EQ(runner.Load(), 0);
        // The answer has to be queued before Run, because the command takes it while the frame is
        // running.
        runner.capture().answer({c.pressed});
        runner.Run(1);
        // A failed assertion leaves the whole test, not only this row, so element 0 below is read
        // only when a box was recorded.
        ASSERT_EQ(runner.capture().boxes().size(), 1u);
        const auto& box = runner.capture().boxes()[0];
        EXPECT_EQ(box.caption, U8(u8"見出し"));
        EXPECT_EQ(box.text, U8(u8"本文"));
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.defaultId, c.defaultId);
        EXPECT_EQ(qvtest::GameRunner::Int(V_A), c.stored);
        EXPECT_TRUE(runner.Codes().empty());
    }
}

TEST(MessageBoxCommand, EscapeAnswersCancelOrOkAndNothingInAYesNoBox)
{
    qvtest::GameRunner runner(GameOf({
        {{1, "\"ok\"", gamedata::EVAL_STRING}},
        {{1, "\"oc\"", gamedata::EVAL_STRING}, {13, "1"}},
        {{1, "\"yn\"", gamedata::EVAL_STRING}, {14, "1"}},
        {{1, "\"ync\"", gamedata::EVAL_STRING}, {15, "1"}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    // All four boxes come up within this one frame; none has an answer target, so only the
    // recorded boxes matter.
    runner.Run(1);
    const auto& boxes = runner.capture().boxes();
    ASSERT_EQ(boxes.size(), 4u);
    // In the order of the commands above. The -1 concerns the Escape key only: a Yes/No box closed
    // without a button still stores 2, as the table in the previous test shows.
    const int cancels[] = {BOX_ID_OK, BOX_ID_CANCEL, -1, BOX_ID_CANCEL};
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].cancelId, cancels[i]) << boxes[i].text;
}

TEST(MessageBoxCommand, IconsTargetsAndTheInputDialog)
{
    // Icons by number, a real answer, elements of an array, and boxes without a caption.
    qvtest::GameRunner runner(GameOf({
        {{1, "\"i\"", gamedata::EVAL_STRING}, {19, "1"}},
        {{1, "\"q\"", gamedata::EVAL_STRING}, {19, "2"}, {11, "&r"}, {14, "1"}},
        {{1, "\"w\"", gamedata::EVAL_STRING}, {19, "3"}, {11, "a[2]"}, {13, "1"}},
        {{1, "\"e\"", gamedata::EVAL_STRING}, {19, "4"}, {11, "a[3]"}},
    }));
    ASSERT_EQ(runner.Load(), 0);
    // Answers are used up in box order. The first box has no target, so its OK is stored nowhere;
    // No becomes 2 in r, Cancel 2 in a[2] and the last OK 1 in a[3].
    runner.capture().answer({BOX_ID_OK, BOX_ID_NO, BOX_ID_CANCEL, BOX_ID_OK});
    runner.Run(1);
    const auto& boxes = runner.capture().boxes();
    ASSERT_EQ(boxes.size(), 4u);
    const int icons[] = {PLAT_BOX_ICON_INFO, PLAT_BOX_ICON_QUESTION, PLAT_BOX_ICON_WARNING,
                         PLAT_BOX_ICON_ERROR};
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].icon, icons[i]);
        EXPECT_EQ(boxes[i].caption, "");
    }
    EXPECT_EQ(qvtest::GameRunner::Real(V_R), 2.0);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 2), 2);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 3), 1);
    EXPECT_TRUE(runner.Codes().empty());

    // An answer into a string variable stops the program with 101140, after the box.
    qvtest::GameRunner text(GameOf({{{1, "\"x\"", gamedata::EVAL_STRING}, {11, "&s"}}}));
    ASSERT_EQ(text.Load(), 0);
    text.Run(1);
    EXPECT_EQ(text.capture().boxes().size(), 1u);
    EXPECT_EQ(text.Codes(), std::vector<int>{ERR_VAR_TYPE});
    EXPECT_EQ(g_stopFlag, 1);

    // The input dialog: the text typed goes to the string result, 1 to the number result;
    // the length limit counts code page 932 bytes.
    Plat_QueueInputAnswer(U8(u8"山田"));
    // Parameter 16 turns the command into an input dialog, so no message box is recorded. The
    // queued answer is 4 bytes in code page 932, within the limit of 8 in parameter 17, and
    // arrives whole.
    qvtest::GameRunner input(GameOf({{{1, "\"name?\"", gamedata::EVAL_STRING},
                                      {9, "\"初め\"", gamedata::EVAL_STRING},
                                      {16, "1"},
                                      {17, "8"},
                                      {10, "&s"},
                                      {11, "a[1]"}}}));
    ASSERT_EQ(input.Load(), 0);
    input.Run(1);
    EXPECT_TRUE(input.capture().boxes().empty());
    EXPECT_TRUE(input.Codes().empty()) << input.FirstText();
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "山田");
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 1);
    // The queue lives outside the runner; an answer left in it could be taken by the dialog of the
    // next test, which counts on there being none.
    Plat_ClearInputAnswers();
}

TEST(MessageBoxCommand, AHeadlessInputDialogShowsItsPromptAndKeepsTheInitialText)
{
    qvtest::GameRunner input(GameOf({{{0, "\"名前\"", gamedata::EVAL_STRING},
                                      {1, "\"入力してください\"", gamedata::EVAL_STRING},
                                      {9, "\"初め\"", gamedata::EVAL_STRING},
                                      {16, "1"},
                                      {10, "&s"}}}));
    ASSERT_EQ(input.Load(), 0);
    // With no queued answer the dialog writes caption, colon and text to stderr and returns its
    // initial text. Only Run is captured, so output from loading cannot get into the comparison.
    const std::string err = qvtest::CaptureStderr([&] { input.Run(1); });
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "初め");
    EXPECT_EQ(err, U8(u8"名前: 入力してください\n"));
}

TEST(EndProgramCommand, StopsTheRunAndAsksForARestartWhenTold)
{
    for (const char* restart : {"", "0", "1"}) {
        SCOPED_TRACE(restart);
        // Reset on every pass, so that a 1 found afterwards can only come from this pass's
        // command.
        g_restartOnExit = 0;
        std::vector<Param> params;
        // The first pass leaves the parameter out altogether, which must act like 0: the program
        // ends without a restart.
        if (restart[0]) params.push_back({0, restart});
        qvtest::GameRunner runner(GameOf({params}, 14));
        ASSERT_EQ(runner.Load(), 0);
        EXPECT_EQ(runner.Run(5), 0); // the first frame ends the program
        EXPECT_EQ(g_stopFlag, 1);
        EXPECT_EQ(g_restartOnExit, restart[0] == '1' ? 1 : 0);
        EXPECT_TRUE(runner.Codes().empty());
    }
    g_restartOnExit = 0;
}

TEST(InputDevicesCommand, SwitchesTheSourcesAndTheCursorWithTheMouse)
{
    // Each switch starts opposite to what the first script sets, so a command that did nothing
    // would fail all three checks.
    g_keyboardEnabled = g_mouseEnabled = 1;
    g_joystickEnabled = 0;
    g_cursorShown = 1;
    g_cursorRequest = 0;
    qvtest::GameRunner off(GameOf({{{0, "0"}, {1, "1"}, {2, "0"}}}, 50));
    ASSERT_EQ(off.Load(), 0);
    off.Run(1);
    EXPECT_EQ(g_keyboardEnabled, 0);
    EXPECT_EQ(g_joystickEnabled, 1);
    EXPECT_EQ(g_mouseEnabled, 0);
    EXPECT_EQ(g_cursorShown, 0);
    // Switching the mouse also drives the cursor: 2 asks for it to be hidden, 1 for it to be
    // shown.
    EXPECT_EQ(g_cursorRequest, 2);

    // Starts from the state the first game left behind; that is how the omitted joystick parameter
    // can be seen to keep its 1.
    qvtest::GameRunner on(GameOf({{{0, "1"}, {2, "1"}}}, 50));
    ASSERT_EQ(on.Load(), 0);
    on.Run(1);
    EXPECT_EQ(g_keyboardEnabled, 1);
    EXPECT_EQ(g_joystickEnabled, 1); // not given: left as it was
    EXPECT_EQ(g_mouseEnabled, 1);
    EXPECT_EQ(g_cursorShown, 1);
    EXPECT_EQ(g_cursorRequest, 1);
    // These are globals shared with other tests. Keyboard, mouse and cursor are already back at 1
    // through the second script.
    g_joystickEnabled = 0;
    g_cursorRequest = 0;
}

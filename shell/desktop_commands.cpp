// The message box and end-program commands (see desktop_commands.h). Boxes go through the
// foundation's box hook, so a box opened from the engine thread is handed to the main thread
// like every other, and headless runs write it to standard error and take its default.
#include "shell/desktop_commands.h"

#include "foundation/err.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/engine_state.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "shell/cursor.h"
#include "vm/arg.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <string>

uint8_t g_restartOnExit = 0;
uint8_t g_blockScreenSaver = 1;

namespace {

enum BoxParam : int {
    P_CAPTION = 0,
    P_TEXT = 1,
    P_NUMBER_RESULT = 11,
    P_OK_CANCEL = 13,
    P_YES_NO = 14,
    P_YES_NO_CANCEL = 15,
    P_INPUT_DIALOG = 16,
    P_DEFAULT_BUTTON = 18,
    P_ICON = 19,
};
constexpr int P_RESTART = 0;

// The button set the parameters ask for: the largest given wins.
int ButtonSet()
{
    if (g_paramSlot[P_YES_NO_CANCEL]) return P_YES_NO_CANCEL;
    if (g_paramSlot[P_YES_NO]) return P_YES_NO;
    if (g_paramSlot[P_OK_CANCEL]) return P_OK_CANCEL;
    return 0;
}

int IconOf(int64_t value)
{
    switch (value) {
    case 1: return PLAT_BOX_ICON_INFO;
    case 2: return PLAT_BOX_ICON_QUESTION;
    case 3: return PLAT_BOX_ICON_WARNING;
    case 4: return PLAT_BOX_ICON_ERROR;
    default: return PLAT_BOX_ICON_NONE;
    }
}

const char* Label(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace

int64_t Box_AnswerValue(int buttons, int pressed)
{
    // A box closed without a button is answered as Windows answers it: Cancel where the box
    // has one, OK for a box of OK alone, and No (the cautious answer) for Yes/No.
    if (pressed < 0) {
        if (buttons == P_YES_NO) return 2;
        if (buttons == 0) return 1;
        pressed = BOX_ID_CANCEL;
    }
    switch (pressed) {
    case BOX_ID_OK:
    case BOX_ID_YES: return 1;
    case BOX_ID_NO: return 2;
    case BOX_ID_CANCEL: return buttons == P_YES_NO_CANCEL ? 3 : 2;
    default: return 0;
    }
}

int Cmd_MessageBox()
{
    if (Arg_Bind(CMD_MESSAGE_BOX) != 0) return -1;
    if (g_paramSlot[P_INPUT_DIALOG]) {
        // The text-input dialog needs the dialog toolkit; until it exists the script is told
        // so rather than handed an answer nobody typed.
        Err_ReportScriptf(VM_ERR_NOT_BUILT, 1, "入力ダイアログ");
        return -1;
    }
    const int set = ButtonSet();
    const PlatBoxButton ok = {BOX_ID_OK, "OK"};
    const PlatBoxButton cancel = {BOX_ID_CANCEL, Label(u8"キャンセル")};
    const PlatBoxButton yes = {BOX_ID_YES, Label(BOX_LABEL_YES)};
    const PlatBoxButton no = {BOX_ID_NO, Label(BOX_LABEL_NO)};
    PlatBoxButton buttons[3] = {ok, cancel, cancel};
    int count = 1;
    if (set == P_OK_CANCEL) count = 2;
    if (set == P_YES_NO || set == P_YES_NO_CANCEL) {
        buttons[0] = yes;
        buttons[1] = no;
        count = set == P_YES_NO ? 2 : 3;
    }
    const int64_t wanted = Arg_Number(P_DEFAULT_BUTTON, 1);
    const int defaultIndex = (wanted == 2 && count >= 2) ? 1 : (wanted == 3 && count >= 3) ? 2 : 0;

    const std::string caption = Plat_Cp932ToUtf8(Arg_String(P_CAPTION));
    const std::string text = Plat_Cp932ToUtf8(Arg_String(P_TEXT));
    PlatBox box{caption.c_str(), text.c_str(), buttons, count, buttons[defaultIndex].id};
    box.icon = IconOf(Arg_Number(P_ICON, 0));
    Cursor_Reveal();
    Cursor_ApplyPending();
    const int pressed = g_errShowBox(box);

    const int slot = g_paramSlot[P_NUMBER_RESULT];
    if (!slot) return 0;
    const int32_t v = g_argVarId[slot];
    const int64_t e = g_argVarElem[slot];
    if (Var_SetInt(v, e, Box_AnswerValue(set, pressed)) == 0) return 0;
    // -1 is either an element outside the variable (nothing to store) or a report (101140
    // for a string variable), which ends the turn.
    const VarRecord* rec = Var_Record(v);
    return !rec || e < 0 || e >= rec->count ? 0 : -1;
}

int Cmd_EndProgram()
{
    if (Arg_Bind(CMD_END_PROGRAM) != 0) return -1;
    if (const int slot = g_paramSlot[P_RESTART]) g_restartOnExit = static_cast<uint8_t>(g_argValue[slot]);
    g_stopFlag = 1;
    return 0;
}

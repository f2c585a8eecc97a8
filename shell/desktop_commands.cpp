// The message box and end-program commands (see desktop_commands.h). Boxes go through the
// foundation's box hook, so a box opened from the engine thread is handed to the main thread
// like every other, and headless runs write it to standard error and take its default.
#include "shell/desktop_commands.h"

#include "foundation/err.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/engine_state.h"
#include "include/display_sizes.h"
#include "include/script_timers.h"
#include "include/window_record.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/input_dialog.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "shell/cursor.h"
#include "shell/display.h"
#include "shell/package.h"
#include "shell/window.h"
#include "vm/arg.h"
#include "vm/cp932_fold.h"
#include "vm/script_timers.h"
#include "vm/thread.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cstring>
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

namespace {

constexpr int P_INITIAL_TEXT = 9;
constexpr int P_STRING_RESULT = 10;
constexpr int P_INPUT_LIMIT = 17;
constexpr size_t INPUT_RESULT_BYTES = 4096;

// Stores a number answer as the box does: -1 only after a report.
int StoreNumber(int slot, int64_t value)
{
    const int32_t v = g_argVarId[slot];
    const int64_t e = g_argVarElem[slot];
    if (Var_SetInt(v, e, value) == 0) return 0;
    // -1 is either an element outside the variable (nothing to store) or a report (101140
    // for a string variable), which ends the turn.
    const VarRecord* rec = Var_Record(v);
    return !rec || e < 0 || e >= rec->count ? 0 : -1;
}

// Command 10 with parameter 16: the text-input dialog, left only with OK.
int InputDialog()
{
    PlatInputDialog dialog;
    dialog.caption = Plat_Cp932ToUtf8(Arg_String(P_CAPTION));
    dialog.prompt = Plat_Cp932ToUtf8(Arg_String(P_TEXT));
    dialog.initial = Plat_Cp932ToUtf8(Arg_String(P_INITIAL_TEXT));
    const int64_t limit = Arg_Number(P_INPUT_LIMIT, 0);
    dialog.limitBytes = limit > 0 ? static_cast<int>(std::min<int64_t>(limit, INPUT_RESULT_BYTES - 1)) : 0;
    Cursor_Reveal();
    Cursor_ApplyPending();
    std::string entered = Plat_Utf8ToCp932(Plat_RunInputDialog(dialog));
    // The result buffer holds 4096 bytes with its NUL; a character is never cut in two.
    size_t length = 0;
    while (length < entered.size() && length + Cp932_CharLen(entered.c_str() + length) < INPUT_RESULT_BYTES)
        length += Cp932_CharLen(entered.c_str() + length);
    entered.resize(length);
    if (const int slot = g_paramSlot[P_NUMBER_RESULT]; slot && StoreNumber(slot, 1) != 0) return -1;
    if (const int slot = g_paramSlot[P_STRING_RESULT]) {
        if (Var_SetString(g_argVarId[slot], g_argVarElem[slot], entered.c_str()) != 0) {
            const VarRecord* rec = Var_Record(g_argVarId[slot]);
            if (rec && rec->type != VAR_STRING) return -1;
        }
    }
    return 0;
}

} // namespace

int Cmd_MessageBox()
{
    if (Arg_Bind(CMD_MESSAGE_BOX) != 0) return -1;
    if (g_paramSlot[P_INPUT_DIALOG]) return InputDialog();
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
    // Escape answers Cancel, or OK in a box of OK alone; a Yes/No box must be answered.
    if (set != P_YES_NO) box.cancelId = set == 0 ? BOX_ID_OK : BOX_ID_CANCEL;
    Cursor_Reveal();
    Cursor_ApplyPending();
    const int pressed = g_errShowBox(box);

    const int slot = g_paramSlot[P_NUMBER_RESULT];
    return slot ? StoreNumber(slot, Box_AnswerValue(set, pressed)) : 0;
}

int Cmd_EndProgram()
{
    if (Arg_Bind(CMD_END_PROGRAM) != 0) return -1;
    if (const int slot = g_paramSlot[P_RESTART]) g_restartOnExit = static_cast<uint8_t>(g_argValue[slot]);
    g_stopFlag = 1;
    return 0;
}

namespace {

// The clipboard text a script reads: up to its NUL but at most this many bytes.
constexpr size_t CLIPBOARD_READ_LIMIT = 1024;
constexpr size_t REGISTRY_VALUE_BYTES = 1024;

bool Given(int param)
{
    return g_paramSlot[param] != 0;
}

// The clipboard's text as the script gets it: control characters (bytes 0..31) dropped, a
// double-byte character kept whole, a lead byte without its trail byte (at the NUL or at the
// limit) dropped.
std::string ClipboardScriptText(const std::string& cp932)
{
    std::string out;
    const size_t end = std::min(std::strlen(cp932.c_str()), CLIPBOARD_READ_LIMIT);
    for (size_t i = 0; i < end;) {
        const auto b = static_cast<uint8_t>(cp932[i]);
        if (Cp932_IsLead(b)) {
            if (i + 1 >= end) break;
            out.append(cp932, i, 2);
            i += 2;
            continue;
        }
        if (b >= 32) out += static_cast<char>(b);
        ++i;
    }
    return out;
}

// Writes the empty value of the target's type (0, 0.0 or ""); an element outside the
// variable is left alone.
void StoreEmpty(int slot)
{
    Var_SetEmpty(g_argVarId[slot], g_argVarElem[slot]);
}

constexpr const char* REGISTRY_ROOTS[] = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",     "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\",
};

// The scripts' new logical picture size. Full screen or maximised, the client area stays
// and the picture's place in it is worked out again, the client area cleared black for it.
// Windowed, the client and output sizes become it and the screen buffer follows (the window
// itself keeps its size until the player sizes it).
void SetLogicalSize(int32_t width, int32_t height)
{
    g_logicalWidth = width;
    g_logicalHeight = height;
    WindowRecord* main = g_windows[0];
    if (main) {
        main->logicalWidth = width;
        main->logicalHeight = height;
    }
    if (g_fullScreen || g_maximized) {
        Disp_ComputeOutputSize(width, height, g_clientWidth, g_clientHeight);
        if (main) Wnd_ClearBlack(main);
        return;
    }
    g_clientWidth = g_outputWidth = width;
    g_clientHeight = g_outputHeight = height;
    if (main) {
        main->clientWidth = width;
        main->clientHeight = height;
    }
    Disp_AllocScreenBuffer(width, height);
}

} // namespace

std::string Clip_ScriptText(const std::string& cp932)
{
    return ClipboardScriptText(cp932);
}

int Cmd_ClipboardPut()
{
    if (Arg_Bind(CMD_CLIPBOARD_PUT) != 0) return -1;
    if (!Given(0) || !Given(1)) return 0;
    Plat_ClipboardSetText(Plat_Cp932ToUtf8(Arg_String(1)));
    return 0;
}

int Cmd_ClipboardGet()
{
    if (Arg_Bind(CMD_CLIPBOARD_GET) != 0) return -1;
    if (!Given(0)) return 0;
    std::string utf8;
    if (!Plat_ClipboardGetText(&utf8)) return -1;
    const int slot = g_paramSlot[1];
    if (!slot) return 0;
    const std::string text = ClipboardScriptText(Plat_Utf8ToCp932(utf8));
    // An element outside the variable takes nothing; a variable of another type is reported.
    if (Var_SetString(g_argVarId[slot], g_argVarElem[slot], text.c_str()) == 0) return 0;
    const VarRecord* rec = Var_Record(g_argVarId[slot]);
    return rec && rec->type != VAR_STRING ? -1 : 0;
}

int Cmd_ClipboardNoOp()
{
    return Arg_Bind(CMD_CLIPBOARD_NO_OP) != 0 ? -1 : 0;
}

int Cmd_RegistryNoOp()
{
    return Arg_Bind(CMD_REGISTRY_NO_OP) != 0 ? -1 : 0;
}

int Sys_ReadRegistryValue(const char* root, const char* subKey, const char* valueName, char* buffer, size_t size)
{
    // There is no registry here: every read fails, as one of a key that does not exist.
    (void)root;
    (void)subKey;
    (void)valueName;
    if (buffer && size) buffer[0] = '\0';
    return -1;
}

int Cmd_RegistryRead()
{
    if (Arg_Bind(CMD_REGISTRY_READ) != 0) return -1;
    const int slot = g_paramSlot[2];
    if (!slot) return 0;
    std::string key = Arg_String(0);
    // Byte-wise: "/" (0x2F) is never the second byte of a code page 932 character.
    for (char& c : key)
        if (c == '/') c = '\\';
    const char* root = nullptr;
    for (const char* candidate : REGISTRY_ROOTS)
        if (key.compare(0, std::strlen(candidate), candidate) == 0) root = candidate;
    if (!root) return 0;
    char value[REGISTRY_VALUE_BYTES];
    const std::string rootName(root, std::strlen(root) - 1);
    const std::string subKey = key.substr(std::strlen(root));
    if (Sys_ReadRegistryValue(rootName.c_str(), subKey.c_str(), Arg_String(1), value, sizeof value) == 0) {
        const VarRecord* rec = Var_Record(g_argVarId[slot]);
        if (rec && rec->type == VAR_STRING) Var_SetString(g_argVarId[slot], g_argVarElem[slot], value);
        return 0;
    }
    StoreEmpty(slot);
    return 0;
}

int Cmd_ScreenOptions()
{
    if (Arg_Bind(CMD_SCREEN_OPTIONS) != 0) return -1;
    if (Given(0)) {
        g_blockScreenSaver = static_cast<uint8_t>(Arg_Number(0, 0));
        // The screen-saver build is the screen saver: the switch does not hold it back.
        Plat_ScreenSaverAllow(!g_blockScreenSaver || g_screenSaverBuild);
    }
    const WindowRecord* main = g_windows[0];
    if (Given(1) && main && main->active) g_runInBackground = static_cast<uint8_t>(Arg_Number(1, 0));
    if (Given(2) && Given(3) && Arg_Number(2, 0) > 0 && Arg_Number(3, 0) > 0)
        SetLogicalSize(static_cast<int32_t>(Arg_Number(2, 0)), static_cast<int32_t>(Arg_Number(3, 0)));
    for (int timer = 1; timer <= SCRIPT_TIMERS; ++timer) {
        const int param = 3 + timer;
        if (Given(param)) ScriptTimer_SetRunning(timer, static_cast<uint8_t>(Arg_Number(param, 0)));
    }
    return 0;
}

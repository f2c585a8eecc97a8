// The system variables' readers and writers. Each number maps onto the engine state it shows;
// state owned by a later part of the engine is read through that part's globals. Numbers not
// listed read 0, 0.0 or "". Element indexes are bounded here (input codes, joysticks, call
// frames, slots, arguments) and never reach an array unchecked, since the dimensions that
// would otherwise bound them come from the game's data.
#include "vm/system_vars.h"

#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/frame_counters.h"
#include "include/input_codes.h"
#include "include/message_record.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/script_timers.h"
#include "include/user_folders.h"
#include "include/startup_state.h"
#include "include/system_info.h"
#include "include/window_record.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/script_timers.h"
#include "vm/thread.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <cstring>
#include <string>

namespace {

constexpr int ERR_BAD_PATH = 100242;         // the path
constexpr int ERR_SYSVAR_READ_ONLY = 101150; // a system variable scripts may not set

constexpr double PI = 3.141592653589793;

// Key numbers index the key-code map: 0..128 for counters and press counts, 0..127 for the
// codes themselves.
constexpr int KEY_NUMBERS = 129;
constexpr int KEY_CODE_NUMBERS = 128;
constexpr int JOYSTICK_BUTTONS = 32;
constexpr int JOYSTICK_BUTTON_ELEMENTS = INPUT_JOYSTICK_COUNT * JOYSTICK_BUTTONS;

// Where an input variable (137, 140..540) points: a counter, a press count, or an input code
// read as a number. code is -1 when the element names no input code.
enum InputKind { INPUT_NONE, INPUT_COUNTER, INPUT_PRESSES, INPUT_CODE };
struct InputTarget {
    InputKind kind;
    int code;
};

int JoystickDirectionCode(int64_t joystick, int direction)
{
    if (joystick < 0 || joystick >= INPUT_JOYSTICK_COUNT) return -1;
    return KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE * static_cast<int>(joystick) + direction;
}

// Element j × 32 + b: button b of joystick j.
int JoystickButtonCode(int64_t element)
{
    if (element < 0 || element >= JOYSTICK_BUTTON_ELEMENTS) return -1;
    int e = static_cast<int>(element);
    return KEY_JOYSTICK_BASE + KEY_JOYSTICK_STRIDE * (e / JOYSTICK_BUTTONS) + KEY_JOYSTICK_BUTTON +
           e % JOYSTICK_BUTTONS;
}

InputTarget InputTargetOf(int32_t number, int64_t e)
{
    if (number == 137) return {INPUT_COUNTER, e >= 1 && e < INPUT_CODE_COUNT ? static_cast<int>(e) : -1};
    if (number >= 140 && number < 140 + KEY_NUMBERS) return {INPUT_COUNTER, g_keyCodeMap[number - 140]};
    if (number >= 269 && number <= 272) return {INPUT_COUNTER, JoystickDirectionCode(e, number - 269)};
    if (number == 273) return {INPUT_COUNTER, JoystickButtonCode(e)};
    if (number >= 274 && number < 274 + KEY_NUMBERS) return {INPUT_PRESSES, g_keyCodeMap[number - 274]};
    if (number >= 403 && number <= 406) return {INPUT_PRESSES, JoystickDirectionCode(e, number - 403)};
    if (number == 407) return {INPUT_PRESSES, JoystickButtonCode(e)};
    if (number >= 408 && number < 408 + KEY_CODE_NUMBERS) return {INPUT_CODE, g_keyCodeMap[number - 408]};
    if (number >= 536 && number <= 539) return {INPUT_CODE, JoystickDirectionCode(e, number - 536)};
    if (number == 540) return {INPUT_CODE, JoystickButtonCode(e)};
    return {INPUT_NONE, -1};
}

int64_t ReadInput(const InputTarget& t)
{
    if (t.code < 0) return 0;
    switch (t.kind) {
    case INPUT_COUNTER: return g_keyCounter[t.code];
    case INPUT_PRESSES: return g_keyPressCount[t.code];
    case INPUT_CODE: return t.code;
    default: return 0;
    }
}

int64_t TimeField(const PlatLocalTime& t, int64_t field)
{
    switch (field) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.dayOfWeek;
    case 4: return t.hour;
    case 5: return t.minute;
    case 6: return t.second;
    case 7: return t.milliseconds;
    default: return 0;
    }
}

// Elements 0..7 the local time now, 8..15 the same fields of the start-up's time.
int64_t ReadTime(int64_t e)
{
    if (e >= 0 && e < 8) return TimeField(Plat_LocalTime(), e);
    if (e >= 8 && e < 16) return TimeField(g_startLocalTime, e - 8);
    return 0;
}

// 5 total bytes, 6 percent in use, 7 bytes available.
int64_t ReadMemory(int32_t number)
{
    uint64_t total = 0, available = 0;
    if (!Plat_MemoryStatus(&total, &available) || total == 0) return 0;
    if (available > total) available = total;
    switch (number) {
    case 5: return static_cast<int64_t>(total);
    case 6: return static_cast<int64_t>((total - available) * 100 / total);
    default: return static_cast<int64_t>(available);
    }
}

int64_t WindowCursor(int window, bool y)
{
    const WindowRecord* r = window >= 0 && window < WND_COUNT ? g_windows[window] : nullptr;
    if (!r) return 0;
    return y ? r->cursorY : r->cursorX;
}

// Copies a text into the system text buffer, cut on a character boundary to what a script
// string holds.
void Put(char* buffer, const char* text, size_t length)
{
    size_t n = text ? Expr_FitLength(text, length, VAR_SYSTEM_TEXT_BYTES - 1) : 0;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

void Put(char* buffer, const char* text)
{
    Put(buffer, text, text ? std::strlen(text) : 0);
}

// Texts kept in fixed buffers are read only up to the buffer's end, NUL or not.
void PutBuffer(char* buffer, const char* text, size_t capacity)
{
    Put(buffer, text, text ? strnlen(text, capacity) : 0);
}

// Copies a NUL-terminated text into a fixed path buffer, or refuses it with 100242 (fatal)
// when it does not fit: a path cut short would name another node.
int WritePath(char* path, size_t capacity, const char* text, size_t length)
{
    if (length >= capacity) {
        std::string shown(text, Expr_FitLength(text, length, ERR_BUFFER_BYTES / 2));
        Err_ReportScriptf(ERR_BAD_PATH, 1, shown.c_str());
        return -1;
    }
    std::memcpy(path, text, length);
    path[length] = '\0';
    return 0;
}

int ReadOnly()
{
    Err_ReportScript(ERR_SYSVAR_READ_ONLY, 1);
    return -1;
}

} // namespace

namespace {

// The input variables with one code per number, through the key-code map.
int64_t KeyCounterVar(int32_t number, int64_t)
{
    return g_keyCounter[g_keyCodeMap[number - 140]];
}

int64_t KeyPressesVar(int32_t number, int64_t)
{
    return g_keyPressCount[g_keyCodeMap[number - 274]];
}

int64_t KeyCodeVar(int32_t number, int64_t)
{
    return g_keyCodeMap[number - 408];
}

} // namespace

SysIntReader Var_SystemIntReader(int32_t number)
{
    if (number >= 140 && number < 140 + KEY_NUMBERS) return KeyCounterVar;
    if (number >= 274 && number < 274 + KEY_NUMBERS) return KeyPressesVar;
    if (number >= 408 && number < 408 + KEY_CODE_NUMBERS) return KeyCodeVar;
    if (InputTargetOf(number, 0).kind != INPUT_NONE) return Var_ReadSystemInt;
    if (const SysIntReader reader = Vm_ThreadVarIntReader(number)) return reader;
    return Var_ReadSystemInt;
}

int64_t Var_ReadSystemInt(int32_t number, int64_t e)
{
    InputTarget input = InputTargetOf(number, e);
    if (input.kind != INPUT_NONE) return ReadInput(input);
    // The running thread, its loop and call frames are the interpreter's to answer.
    int64_t value;
    if (Vm_ThreadVarInt(number, e, &value)) return value;
    switch (number) {
    case 0: return ReadTime(e);
    case 1:
        if (e == 0) return Plat_TickMs();
        return e >= 1 && e <= SCRIPT_TIMERS ? ScriptTimer_Read(static_cast<int>(e)) : 0;
    case 2: return g_osCode;
    case 3: return g_directXVersion;
    case 4: return g_soundMode != 0 ? 1 : 0;
    case 5:
    case 6:
    case 7: return ReadMemory(number);
    case 9: return g_folderReadOnly;
    case 11: return g_debugMode;
    case 13: return g_argCount;
    case 15: return Wnd_DroppedCount();
    case 49: return 999;
    case 101: return ENGINE_VERSION;
    case 102: return static_cast<int64_t>(g_frameCounter);
    case 104: return ScriptTimer_Read(1);
    case 105: return g_saveFolderMode;
    case 106: return g_gpuScene;
    case 107: return g_screenBits;
    case 108: return g_screenWidth;
    case 109: return g_screenHeight;
    case 110: return g_maximizeReport;
    case 111: return g_minimizeReport;
    case 112: return g_closeReport;
    case 113: return g_captionClickReport;
    case 114: return g_userSwitch;
    case 117: return g_varTableTag;
    case 125: return static_cast<int64_t>(g_menuCommand.load());
    case 126: return WindowCursor(0, false);
    case 127:
    case 128:
    case 129:
    case 130: return WindowCursor(number - 127, false);
    case 131: return WindowCursor(0, true);
    case 132:
    case 133:
    case 134:
    case 135: return WindowCursor(number - 132, true);
    case 138: return g_lastKey;
    case 139: return g_lastMouseButton;
    default: return 0;
    }
}

double Var_ReadSystemReal(int32_t number, int64_t e)
{
    double value;
    if (Vm_ThreadVarReal(number, e, &value)) return value;
    switch (number) {
    case 10: return PI;
    default: return 0.0;
    }
}

void Var_ReadSystemString(int32_t number, int64_t e, char* buffer)
{
    buffer[0] = '\0';
    if (Vm_ThreadVarString(number, e, buffer, VAR_SYSTEM_TEXT_BYTES)) return;
    switch (number) {
    case 12:
        if (e >= 0 && e <= CMDLINE_ARGS_KEPT) Put(buffer, g_args[e]);
        return;
    case 14: {
        std::string name = Wnd_DroppedFile(e);
        Put(buffer, name.data(), name.size());
        return;
    }
    case 96: PutBuffer(buffer, g_exeFolder, sizeof g_exeFolder); return;
    case 97: PutBuffer(buffer, g_projectFolder, sizeof g_projectFolder); return;
    case 98: PutBuffer(buffer, g_saveFolder, sizeof g_saveFolder); return;
    case 99: PutBuffer(buffer, g_appDataFolder, sizeof g_appDataFolder); return;
    case 100: PutBuffer(buffer, g_documentsFolder, sizeof g_documentsFolder); return;
    case 115:
        if (g_message) PutBuffer(buffer, g_message->text, MSG_ARRAY_ENTRIES);
        return;
    case 116:
        if (g_message) PutBuffer(buffer, reinterpret_cast<const char*>(g_message->ops), MSG_ARRAY_ENTRIES);
        return;
    case 120:
        buffer[0] = static_cast<char>(e & 0xFF);
        buffer[1] = '\0';
        return;
    case 121: PutBuffer(buffer, g_layerPath, sizeof g_layerPath); return;
    case 122: PutBuffer(buffer, g_soundPath, sizeof g_soundPath); return;
    case 124: PutBuffer(buffer, g_menuPath, sizeof g_menuPath); return;
    default: return;
    }
}

void Var_WriteKeyCounter(int code, int64_t value)
{
    if (code < 0 || code >= INPUT_CODE_COUNT) return;
    bool held = g_keyState[code] == KEYSTATE_HELD;
    g_keyCounter[code] = held ? (value > 0 ? value : 0) : (value < 0 ? value : 0);
}

int Var_WriteSystemInt(int32_t number, int64_t element, int64_t value)
{
    InputTarget input = InputTargetOf(number, element);
    if (input.kind == INPUT_COUNTER || input.kind == INPUT_PRESSES) {
        if (input.code < 0) return 0;
        if (input.kind == INPUT_COUNTER)
            Var_WriteKeyCounter(input.code, value);
        else
            g_keyPressCount[input.code] = value;
        return 0;
    }
    switch (number) {
    case 15: Wnd_SetDroppedCount(static_cast<int32_t>(value)); return 0;
    case 110: g_maximizeReport = static_cast<uint8_t>(value); return 0;
    case 111: g_minimizeReport = static_cast<uint8_t>(value); return 0;
    case 112: g_closeReport = static_cast<uint8_t>(value); return 0;
    case 113: g_captionClickReport = static_cast<uint8_t>(value); return 0;
    case 125: g_menuCommand = static_cast<uint64_t>(value); return 0;
    case 138: g_lastKey = static_cast<int32_t>(value); return 0;
    case 139: g_lastMouseButton = static_cast<int32_t>(value); return 0;
    default: return ReadOnly();
    }
}

int Var_WriteSystemString(int32_t number, int64_t, const char* text, size_t length)
{
    length = text ? strnlen(text, length) : 0;
    if (!text) text = "";
    switch (number) {
    case 115:
    case 116: {
        // Over the start of the buffer; the lengths the typewriter keeps stay as they are.
        if (!g_message) return 0;
        char* target = number == 115 ? g_message->text : reinterpret_cast<char*>(g_message->ops);
        if (!target) return 0;
        size_t n = Expr_FitLength(text, length, MSG_ARRAY_ENTRIES - 1);
        std::memcpy(target, text, n);
        target[n] = '\0';
        return 0;
    }
    case 121: return WritePath(g_layerPath, sizeof g_layerPath, text, length);
    case 124: return WritePath(g_menuPath, sizeof g_menuPath, text, length);
    default: return ReadOnly();
    }
}

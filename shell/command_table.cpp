// The command slot table: the handler of every command code, from every subsystem. It lives
// in the shell because it must see them all. A handler whose subsystem is not built yet is a
// named placeholder that stops the program with 900050 like an unassigned code, so nothing is
// silently skipped; each subsystem's work puts its real handler in its slot.
#include "vm/command_table.h"
#include "imagefiles/frame_set.h"
#include "include/command_slots.h"
#include "layers/layer_commands.h"
#include "shell/desktop_commands.h"
#include "shell/file_commands.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "vm/math_commands.h"
#include "vm/var_commands.h"
#include "vm/vm_commands.h"

#include <array>

namespace pending {
int Cmd_LayerImage()
{
    return Cmd_Unknown();
}
int Cmd_ClipboardPut()
{
    return Cmd_Unknown();
}
int Cmd_ClipboardGet()
{
    return Cmd_Unknown();
}
int Cmd_ClipboardNoOp()
{
    return Cmd_Unknown();
}
int Cmd_Motion()
{
    return Cmd_Unknown();
}
int Cmd_MotionQuery()
{
    return Cmd_Unknown();
}
int Cmd_FlashOpen()
{
    return Cmd_Unknown();
}
int Cmd_FlashClose()
{
    return Cmd_Unknown();
}
int Cmd_FlashQuery()
{
    return Cmd_Unknown();
}
int Cmd_TextStyle()
{
    return Cmd_Unknown();
}
int Cmd_TextStyleQuery()
{
    return Cmd_Unknown();
}
int Cmd_LoadSaveRecord()
{
    return Cmd_Unknown();
}
int Cmd_MenuItemSet()
{
    return Cmd_Unknown();
}
int Cmd_MenuPopup()
{
    return Cmd_Unknown();
}
int Cmd_MenuItemDelete()
{
    return Cmd_Unknown();
}
int Cmd_MenuItemQuery()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpFirst()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpSecond()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpThird()
{
    return Cmd_Unknown();
}
int Cmd_MouseCursor()
{
    return Cmd_Unknown();
}
int Cmd_Movie()
{
    return Cmd_Unknown();
}
int Cmd_MovieStop()
{
    return Cmd_Unknown();
}
int Cmd_MovieQuery()
{
    return Cmd_Unknown();
}
int Cmd_RegistryNoOp()
{
    return Cmd_Unknown();
}
int Cmd_RegistryRead()
{
    return Cmd_Unknown();
}
int Cmd_MessageEnd()
{
    return Cmd_Unknown();
}
int Cmd_SaveRecords()
{
    return Cmd_Unknown();
}
int Cmd_DropPendingRecords()
{
    return Cmd_Unknown();
}
int Cmd_SaveNoOp()
{
    return Cmd_Unknown();
}
int Cmd_Sound()
{
    return Cmd_Unknown();
}
int Cmd_SoundRelease()
{
    return Cmd_Unknown();
}
int Cmd_SoundQuery()
{
    return Cmd_Unknown();
}
int Cmd_ScreenOptions()
{
    return Cmd_Unknown();
}
int Cmd_MessageSet()
{
    return Cmd_Unknown();
}
int Cmd_MessageGet()
{
    return Cmd_Unknown();
}
int Cmd_TrayIcon()
{
    return Cmd_Unknown();
}
int Cmd_WindowSet()
{
    return Cmd_Unknown();
}
int Cmd_WindowHide()
{
    return Cmd_Unknown();
}
int Cmd_WindowInfo()
{
    return Cmd_Unknown();
}
int Cmd_MessageAppendText()
{
    return Cmd_Unknown();
}
int Cmd_MessageAppendValue()
{
    return Cmd_Unknown();
}
} // namespace pending

namespace {

struct CmdSlot {
    CommandCode code;
    CmdHandler handler;
};

// One row per code, in code order, null for the unassigned codes: a row missing, doubled or
// out of place stops the build (check below).
constexpr CmdSlot SLOTS[] = {
    {CMD_VALIDATE_ARGUMENTS, Cmd_ValidateArguments},
    {CMD_LAYER, Cmd_Layer},
    {CMD_LAYER_IMAGE, pending::Cmd_LayerImage},
    {CMD_LAYER_DELETE, Cmd_LayerDelete},
    {CMD_LAYER_QUERY, Cmd_LayerQuery},
    {CMD_CLIPBOARD_PUT, pending::Cmd_ClipboardPut},
    {CMD_CLIPBOARD_GET, pending::Cmd_ClipboardGet},
    {CMD_CLIPBOARD_NO_OP, pending::Cmd_ClipboardNoOp},
    {CMD_READ_CSV, Cmd_ReadCsv},
    {CMD_IGNORE_9, Cmd_Ignore},
    {CMD_MESSAGE_BOX, Cmd_MessageBox},
    {CMD_ELSE_BRANCH, Cmd_ElseBranch},
    {CMD_MOTION, pending::Cmd_Motion},
    {CMD_MOTION_QUERY, pending::Cmd_MotionQuery},
    {CMD_END_PROGRAM, Cmd_EndProgram},
    {CMD_SET_ENGINE_SWITCHES, Cmd_SetEngineSwitches},
    {CMD_CHECK_ARGUMENTS, Cmd_CheckArguments},
    {CMD_UNKNOWN_17, nullptr},
    {CMD_UNKNOWN_18, nullptr},
    {CMD_UNKNOWN_19, nullptr},
    {CMD_UNKNOWN_20, nullptr},
    {CMD_FILE_OPERATION, Cmd_FileOperation},
    {CMD_FILE_QUERY, Cmd_FileQuery},
    {CMD_FLASH_OPEN, pending::Cmd_FlashOpen},
    {CMD_FLASH_CLOSE, pending::Cmd_FlashClose},
    {CMD_FLASH_QUERY, pending::Cmd_FlashQuery},
    {CMD_DECLARE_REAL, Cmd_DeclareReal},
    {CMD_TEXT_STYLE, pending::Cmd_TextStyle},
    {CMD_TEXT_STYLE_QUERY, pending::Cmd_TextStyleQuery},
    {CMD_FRAME_RATE, Cmd_FrameRate},
    {CMD_UNKNOWN_30, nullptr},
    {CMD_UNKNOWN_31, nullptr},
    {CMD_UNKNOWN_32, nullptr},
    {CMD_UNKNOWN_33, nullptr},
    {CMD_UNKNOWN_34, nullptr},
    {CMD_UNKNOWN_35, nullptr},
    {CMD_UNKNOWN_36, nullptr},
    {CMD_UNKNOWN_37, nullptr},
    {CMD_UNKNOWN_38, nullptr},
    {CMD_UNKNOWN_39, nullptr},
    {CMD_UNKNOWN_40, nullptr},
    {CMD_UNKNOWN_41, nullptr},
    {CMD_UNKNOWN_42, nullptr},
    {CMD_JUMP, Cmd_Jump},
    {CMD_CALL, Cmd_Call},
    {CMD_BLOCK_BEGIN, Cmd_BlockBegin},
    {CMD_JUMP_TO_BLOCK_END, Cmd_JumpToBlockEnd},
    {CMD_BLOCK_BREAK, Cmd_BlockBreak},
    {CMD_BLOCK_RESTART, Cmd_BlockRestart},
    {CMD_BLOCK_END, Cmd_BlockEnd},
    {CMD_INPUT_DEVICES, Cmd_InputDevices},
    {CMD_DECLARE_INT, Cmd_DeclareInt},
    {CMD_IGNORE_52, Cmd_Ignore},
    {CMD_LABEL_EXISTS, Cmd_LabelExists},
    {CMD_ASSIGN, Cmd_Assign},
    {CMD_LOAD_SAVE_RECORD, pending::Cmd_LoadSaveRecord},
    {CMD_LOOP_BEGIN, Cmd_LoopBegin},
    {CMD_LOOP_BREAK, Cmd_LoopBreak},
    {CMD_LOOP_CONTINUE, Cmd_LoopContinue},
    {CMD_LOOP_END, Cmd_LoopEnd},
    {CMD_UNKNOWN_60, nullptr},
    {CMD_MATH_FUNCTION, Cmd_MathFunction},
    {CMD_PROJECT_POSITION, Cmd_ProjectPosition},
    {CMD_MENU_ITEM_SET, pending::Cmd_MenuItemSet},
    {CMD_MENU_POPUP, pending::Cmd_MenuPopup},
    {CMD_MENU_ITEM_DELETE, pending::Cmd_MenuItemDelete},
    {CMD_MENU_ITEM_QUERY, pending::Cmd_MenuItemQuery},
    {CMD_MENU_NO_OP_FIRST, pending::Cmd_MenuNoOpFirst},
    {CMD_MENU_NO_OP_SECOND, pending::Cmd_MenuNoOpSecond},
    {CMD_MENU_NO_OP_THIRD, pending::Cmd_MenuNoOpThird},
    {CMD_MOUSE_CURSOR, pending::Cmd_MouseCursor},
    {CMD_MOVIE, pending::Cmd_Movie},
    {CMD_MOVIE_STOP, pending::Cmd_MovieStop},
    {CMD_MOVIE_QUERY, pending::Cmd_MovieQuery},
    {CMD_REGISTRY_NO_OP, pending::Cmd_RegistryNoOp},
    {CMD_IGNORE_75, Cmd_Ignore},
    {CMD_REGISTRY_READ, pending::Cmd_RegistryRead},
    {CMD_RETURN, Cmd_Return},
    {CMD_IGNORE_78, Cmd_Ignore},
    {CMD_MESSAGE_END, pending::Cmd_MessageEnd},
    {CMD_IGNORE_80, Cmd_Ignore},
    {CMD_IGNORE_81, Cmd_Ignore},
    {CMD_IGNORE_82, Cmd_Ignore},
    {CMD_UNKNOWN_83, nullptr},
    {CMD_SAVE_RECORDS, pending::Cmd_SaveRecords},
    {CMD_DROP_PENDING_RECORDS, pending::Cmd_DropPendingRecords},
    {CMD_SAVE_NO_OP, pending::Cmd_SaveNoOp},
    {CMD_SOUND, pending::Cmd_Sound},
    {CMD_SOUND_RELEASE, pending::Cmd_SoundRelease},
    {CMD_SOUND_QUERY, pending::Cmd_SoundQuery},
    {CMD_DECLARE_STRING, Cmd_DeclareString},
    {CMD_SCREEN_OPTIONS, pending::Cmd_ScreenOptions},
    {CMD_SCRIPT_FILE_INFO, Cmd_ScriptFileInfo},
    {CMD_THREAD_START, Cmd_ThreadStart},
    {CMD_THREAD_END, Cmd_ThreadEnd},
    {CMD_THREAD_INFO, Cmd_ThreadInfo},
    {CMD_MESSAGE_SET, pending::Cmd_MessageSet},
    {CMD_MESSAGE_GET, pending::Cmd_MessageGet},
    {CMD_TRAY_ICON, pending::Cmd_TrayIcon},
    {CMD_EVALUATE_ARGUMENTS, Cmd_EvaluateArguments},
    {CMD_VARIABLE_OPERATION, Cmd_VariableOperation},
    {CMD_VARIABLE_INFO, Cmd_VariableInfo},
    {CMD_WAIT, Cmd_Wait},
    {CMD_WINDOW_SET, pending::Cmd_WindowSet},
    {CMD_WINDOW_HIDE, pending::Cmd_WindowHide},
    {CMD_WINDOW_INFO, pending::Cmd_WindowInfo},
    {CMD_MESSAGE_APPEND_TEXT, pending::Cmd_MessageAppendText},
    {CMD_FRAME_SET, Cmd_FrameSet},
    {CMD_FRAME_SET_RELEASE, Cmd_FrameSetRelease},
    {CMD_FRAME_SET_INFO, Cmd_FrameSetInfo},
    {CMD_MESSAGE_APPEND_VALUE, pending::Cmd_MessageAppendValue},
    {CMD_UNKNOWN_111, nullptr},
    {CMD_UNKNOWN_112, nullptr},
    {CMD_UNKNOWN_113, nullptr},
    {CMD_UNKNOWN_114, nullptr},
    {CMD_UNKNOWN_115, nullptr},
    {CMD_UNKNOWN_116, nullptr},
    {CMD_UNKNOWN_117, nullptr},
    {CMD_UNKNOWN_118, nullptr},
};

constexpr bool SlotsInCodeOrder()
{
    for (int code = 0; code < CMD_SLOTS; ++code)
        if (SLOTS[code].code != code) return false;
    return true;
}
static_assert(std::size(SLOTS) == CMD_SLOTS && SlotsInCodeOrder(), "one row per command code, in code order");

constexpr std::array<CmdHandler, CMD_SLOTS> HandlersOf(const CmdSlot (&slots)[CMD_SLOTS])
{
    std::array<CmdHandler, CMD_SLOTS> handlers{};
    for (int code = 0; code < CMD_SLOTS; ++code) handlers[code] = slots[code].handler;
    return handlers;
}

} // namespace

constexpr std::array<CmdHandler, CMD_SLOTS> g_cmdSlotHandlers = HandlersOf(SLOTS);

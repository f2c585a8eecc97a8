// The command slot table: the handler of every command code, from every subsystem. It lives
// in the shell because it must see them all. A handler whose subsystem is not built yet is
// declared in that subsystem's header and stood in for by its <name>_pending.cpp, which
// stops the program with 900050 like an unassigned code, so nothing is silently skipped.
#include "vm/command_table.h"
#include "imagefiles/frame_set.h"
#include "include/command_slots.h"
#include "layers/layer_commands.h"
#include "media/flash.h"
#include "media/motion.h"
#include "media/movie.h"
#include "savedata/savedata.h"
#include "shell/cursor.h"
#include "shell/desktop_commands.h"
#include "shell/file_commands.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/menu.h"
#include "shell/window_commands.h"
#include "sound/sound.h"
#include "text/text.h"
#include "vm/math_commands.h"
#include "vm/var_commands.h"
#include "vm/vm_commands.h"

#include <array>

namespace {

// Pairs command codes with the functions that carry them out and turns the pairs into a plain
// array indexed by code, all while compiling. The rows are written by hand with their codes so
// that a wrong position can be detected; the check compares each code with its row's index, and
// the codes are then dropped, leaving just the handlers. Nothing is filled in or registered at run
// time, so adding or moving a command means editing the rows and the code list together.
struct CmdSlot {
    // Serves just the order check: the finished table doesn't keep it, since there the index is
    // the code.
    CommandCode code;
    // Null marks an unassigned code, which differs from Cmd_Ignore: that is a real function,
    // shared by several rows such as 9, 52 and 75.
    CmdHandler handler;
};

// One row per code, in code order, null for the unassigned codes: a row missing, doubled or
// out of place stops the build (check below).
constexpr CmdSlot SLOTS[] = {
    {CMD_VALIDATE_ARGUMENTS, Cmd_ValidateArguments},
    {CMD_LAYER, Cmd_Layer},
    {CMD_LAYER_IMAGE, Cmd_LayerImage},
    {CMD_LAYER_DELETE, Cmd_LayerDelete},
    {CMD_LAYER_QUERY, Cmd_LayerQuery},
    {CMD_CLIPBOARD_PUT, Cmd_ClipboardPut},
    {CMD_CLIPBOARD_GET, Cmd_ClipboardGet},
    {CMD_CLIPBOARD_NO_OP, Cmd_ClipboardNoOp},
    {CMD_READ_CSV, Cmd_ReadCsv},
    {CMD_IGNORE_9, Cmd_Ignore},
    {CMD_MESSAGE_BOX, Cmd_MessageBox},
    {CMD_ELSE_BRANCH, Cmd_ElseBranch},
    {CMD_MOTION, Cmd_Motion},
    {CMD_MOTION_QUERY, Cmd_MotionQuery},
    {CMD_END_PROGRAM, Cmd_EndProgram},
    {CMD_SET_ENGINE_SWITCHES, Cmd_SetEngineSwitches},
    {CMD_CHECK_ARGUMENTS, Cmd_CheckArguments},
    {CMD_UNKNOWN_17, nullptr},
    {CMD_UNKNOWN_18, nullptr},
    {CMD_UNKNOWN_19, nullptr},
    {CMD_UNKNOWN_20, nullptr},
    {CMD_FILE_OPERATION, Cmd_FileOperation},
    {CMD_FILE_QUERY, Cmd_FileQuery},
    {CMD_FLASH_OPEN, Cmd_FlashOpen},
    {CMD_FLASH_CLOSE, Cmd_FlashClose},
    {CMD_FLASH_QUERY, Cmd_FlashQuery},
    {CMD_DECLARE_REAL, Cmd_DeclareReal},
    {CMD_TEXT_STYLE, Cmd_TextStyle},
    {CMD_TEXT_STYLE_QUERY, Cmd_TextStyleQuery},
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
    {CMD_LOAD_SAVE_RECORD, Cmd_LoadSaveRecord},
    {CMD_LOOP_BEGIN, Cmd_LoopBegin},
    {CMD_LOOP_BREAK, Cmd_LoopBreak},
    {CMD_LOOP_CONTINUE, Cmd_LoopContinue},
    {CMD_LOOP_END, Cmd_LoopEnd},
    {CMD_UNKNOWN_60, nullptr},
    {CMD_MATH_FUNCTION, Cmd_MathFunction},
    {CMD_PROJECT_POSITION, Cmd_ProjectPosition},
    {CMD_MENU_ITEM_SET, Cmd_MenuItemSet},
    {CMD_MENU_POPUP, Cmd_MenuPopup},
    {CMD_MENU_ITEM_DELETE, Cmd_MenuItemDelete},
    {CMD_MENU_ITEM_QUERY, Cmd_MenuItemQuery},
    {CMD_MENU_NO_OP_FIRST, Cmd_MenuNoOpFirst},
    {CMD_MENU_NO_OP_SECOND, Cmd_MenuNoOpSecond},
    {CMD_MENU_NO_OP_THIRD, Cmd_MenuNoOpThird},
    {CMD_MOUSE_CURSOR, Cmd_MouseCursor},
    {CMD_MOVIE, Cmd_Movie},
    {CMD_MOVIE_STOP, Cmd_MovieStop},
    {CMD_MOVIE_QUERY, Cmd_MovieQuery},
    {CMD_REGISTRY_NO_OP, Cmd_RegistryNoOp},
    {CMD_IGNORE_75, Cmd_Ignore},
    {CMD_REGISTRY_READ, Cmd_RegistryRead},
    {CMD_RETURN, Cmd_Return},
    {CMD_IGNORE_78, Cmd_Ignore},
    {CMD_MESSAGE_END, Cmd_MessageEnd},
    {CMD_IGNORE_80, Cmd_Ignore},
    {CMD_IGNORE_81, Cmd_Ignore},
    {CMD_IGNORE_82, Cmd_Ignore},
    {CMD_UNKNOWN_83, nullptr},
    {CMD_SAVE_RECORDS, Cmd_SaveRecords},
    {CMD_DROP_PENDING_RECORDS, Cmd_DropPendingRecords},
    {CMD_SAVE_NO_OP, Cmd_SaveNoOp},
    {CMD_SOUND, Cmd_Sound},
    {CMD_SOUND_RELEASE, Cmd_SoundRelease},
    {CMD_SOUND_QUERY, Cmd_SoundQuery},
    {CMD_DECLARE_STRING, Cmd_DeclareString},
    {CMD_SCREEN_OPTIONS, Cmd_ScreenOptions},
    {CMD_SCRIPT_FILE_INFO, Cmd_ScriptFileInfo},
    {CMD_THREAD_START, Cmd_ThreadStart},
    {CMD_THREAD_END, Cmd_ThreadEnd},
    {CMD_THREAD_INFO, Cmd_ThreadInfo},
    {CMD_MESSAGE_SET, Cmd_MessageSet},
    {CMD_MESSAGE_GET, Cmd_MessageGet},
    {CMD_TRAY_ICON, Cmd_TrayIcon},
    {CMD_EVALUATE_ARGUMENTS, Cmd_EvaluateArguments},
    {CMD_VARIABLE_OPERATION, Cmd_VariableOperation},
    {CMD_VARIABLE_INFO, Cmd_VariableInfo},
    {CMD_WAIT, Cmd_Wait},
    {CMD_WINDOW_SET, Cmd_WindowSet},
    {CMD_WINDOW_HIDE, Cmd_WindowHide},
    {CMD_WINDOW_INFO, Cmd_WindowInfo},
    {CMD_MESSAGE_APPEND_TEXT, Cmd_MessageAppendText},
    {CMD_FRAME_SET, Cmd_FrameSet},
    {CMD_FRAME_SET_RELEASE, Cmd_FrameSetRelease},
    {CMD_FRAME_SET_INFO, Cmd_FrameSetInfo},
    {CMD_MESSAGE_APPEND_VALUE, Cmd_MessageAppendValue},
    {CMD_UNKNOWN_111, nullptr},
    {CMD_UNKNOWN_112, nullptr},
    {CMD_UNKNOWN_113, nullptr},
    {CMD_UNKNOWN_114, nullptr},
    {CMD_UNKNOWN_115, nullptr},
    {CMD_UNKNOWN_116, nullptr},
    {CMD_UNKNOWN_117, nullptr},
    {CMD_UNKNOWN_118, nullptr},
};

// Compares each row's code with its index. If the row for code 77 were left out, index 77 would
// hold code 78 and the result would be false; if code 9 stood twice, the second one would sit at
// index 10 and fail there.
constexpr bool SlotsInCodeOrder()
{
    // Runs to CMD_SLOTS, not to the length of SLOTS, so surplus rows at the end go unseen here;
    // the size test in the assertion catches those.
    for (int code = 0; code < CMD_SLOTS; ++code)
        if (SLOTS[code].code != code) return false;
    return true;
}
// The size is compared first: with too few rows the && stops there, and the order check never
// reads past the end of SLOTS.
static_assert(std::size(SLOTS) == CMD_SLOTS && SlotsInCodeOrder(), "one row per command code, in code order");

// Takes the rows by reference to an array of exactly CMD_SLOTS elements, so a table of another
// length would not bind. It copies by position and ignores the codes, which makes its result right
// only because the assertion above has passed.
constexpr std::array<CmdHandler, CMD_SLOTS> HandlersOf(const CmdSlot (&slots)[CMD_SLOTS])
{
    std::array<CmdHandler, CMD_SLOTS> handlers{};
    // Overwrites every element, so a null in the result comes from a null in a row, not from a
    // skipped index.
    for (int code = 0; code < CMD_SLOTS; ++code) handlers[code] = slots[code].handler;
    return handlers;
}

} // namespace

// Built as a constant, so it is ready before any run-time initializer of another file could use
// it. Indexing does no range check: a code must lie in 0 to CMD_SLOTS - 1, and its entry must be
// tested for null before it is called.
constexpr std::array<CmdHandler, CMD_SLOTS> g_cmdSlotHandlers = HandlersOf(SLOTS);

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

// Slots left null are unassigned: 17 to 20, 30 to 42, 60, 83 and 111 to 118.
const CmdHandler g_cmdSlotHandlers[CMD_SLOTS] = {
    /*   0 */ Cmd_ValidateArguments,
    /*   1 */ Cmd_Layer,
    /*   2 */ pending::Cmd_LayerImage,
    /*   3 */ Cmd_LayerDelete,
    /*   4 */ Cmd_LayerQuery,
    /*   5 */ pending::Cmd_ClipboardPut,
    /*   6 */ pending::Cmd_ClipboardGet,
    /*   7 */ pending::Cmd_ClipboardNoOp,
    /*   8 */ Cmd_ReadCsv,
    /*   9 */ Cmd_Ignore,
    /*  10 */ Cmd_MessageBox,
    /*  11 */ Cmd_ElseBranch,
    /*  12 */ pending::Cmd_Motion,
    /*  13 */ pending::Cmd_MotionQuery,
    /*  14 */ Cmd_EndProgram,
    /*  15 */ Cmd_SetEngineSwitches,
    /*  16 */ Cmd_CheckArguments,
    /*  17 */ nullptr,
    /*  18 */ nullptr,
    /*  19 */ nullptr,
    /*  20 */ nullptr,
    /*  21 */ Cmd_FileOperation,
    /*  22 */ Cmd_FileQuery,
    /*  23 */ pending::Cmd_FlashOpen,
    /*  24 */ pending::Cmd_FlashClose,
    /*  25 */ pending::Cmd_FlashQuery,
    /*  26 */ Cmd_DeclareReal,
    /*  27 */ pending::Cmd_TextStyle,
    /*  28 */ pending::Cmd_TextStyleQuery,
    /*  29 */ Cmd_FrameRate,
    /*  30 */ nullptr,
    /*  31 */ nullptr,
    /*  32 */ nullptr,
    /*  33 */ nullptr,
    /*  34 */ nullptr,
    /*  35 */ nullptr,
    /*  36 */ nullptr,
    /*  37 */ nullptr,
    /*  38 */ nullptr,
    /*  39 */ nullptr,
    /*  40 */ nullptr,
    /*  41 */ nullptr,
    /*  42 */ nullptr,
    /*  43 */ Cmd_Jump,
    /*  44 */ Cmd_Call,
    /*  45 */ Cmd_BlockBegin,
    /*  46 */ Cmd_JumpToBlockEnd,
    /*  47 */ Cmd_BlockBreak,
    /*  48 */ Cmd_BlockRestart,
    /*  49 */ Cmd_BlockEnd,
    /*  50 */ Cmd_InputDevices,
    /*  51 */ Cmd_DeclareInt,
    /*  52 */ Cmd_Ignore,
    /*  53 */ Cmd_LabelExists,
    /*  54 */ Cmd_Assign,
    /*  55 */ pending::Cmd_LoadSaveRecord,
    /*  56 */ Cmd_LoopBegin,
    /*  57 */ Cmd_LoopBreak,
    /*  58 */ Cmd_LoopContinue,
    /*  59 */ Cmd_LoopEnd,
    /*  60 */ nullptr,
    /*  61 */ Cmd_MathFunction,
    /*  62 */ Cmd_ProjectPosition,
    /*  63 */ pending::Cmd_MenuItemSet,
    /*  64 */ pending::Cmd_MenuPopup,
    /*  65 */ pending::Cmd_MenuItemDelete,
    /*  66 */ pending::Cmd_MenuItemQuery,
    /*  67 */ pending::Cmd_MenuNoOpFirst,
    /*  68 */ pending::Cmd_MenuNoOpSecond,
    /*  69 */ pending::Cmd_MenuNoOpThird,
    /*  70 */ pending::Cmd_MouseCursor,
    /*  71 */ pending::Cmd_Movie,
    /*  72 */ pending::Cmd_MovieStop,
    /*  73 */ pending::Cmd_MovieQuery,
    /*  74 */ pending::Cmd_RegistryNoOp,
    /*  75 */ Cmd_Ignore,
    /*  76 */ pending::Cmd_RegistryRead,
    /*  77 */ Cmd_Return,
    /*  78 */ Cmd_Ignore,
    /*  79 */ pending::Cmd_MessageEnd,
    /*  80 */ Cmd_Ignore,
    /*  81 */ Cmd_Ignore,
    /*  82 */ Cmd_Ignore,
    /*  83 */ nullptr,
    /*  84 */ pending::Cmd_SaveRecords,
    /*  85 */ pending::Cmd_DropPendingRecords,
    /*  86 */ pending::Cmd_SaveNoOp,
    /*  87 */ pending::Cmd_Sound,
    /*  88 */ pending::Cmd_SoundRelease,
    /*  89 */ pending::Cmd_SoundQuery,
    /*  90 */ Cmd_DeclareString,
    /*  91 */ pending::Cmd_ScreenOptions,
    /*  92 */ Cmd_ScriptFileInfo,
    /*  93 */ Cmd_ThreadStart,
    /*  94 */ Cmd_ThreadEnd,
    /*  95 */ Cmd_ThreadInfo,
    /*  96 */ pending::Cmd_MessageSet,
    /*  97 */ pending::Cmd_MessageGet,
    /*  98 */ pending::Cmd_TrayIcon,
    /*  99 */ Cmd_EvaluateArguments,
    /* 100 */ Cmd_VariableOperation,
    /* 101 */ Cmd_VariableInfo,
    /* 102 */ Cmd_Wait,
    /* 103 */ pending::Cmd_WindowSet,
    /* 104 */ pending::Cmd_WindowHide,
    /* 105 */ pending::Cmd_WindowInfo,
    /* 106 */ pending::Cmd_MessageAppendText,
    /* 107 */ Cmd_FrameSet,
    /* 108 */ Cmd_FrameSetRelease,
    /* 109 */ Cmd_FrameSetInfo,
    /* 110 */ pending::Cmd_MessageAppendValue,
    /* 111 */ nullptr,
    /* 112 */ nullptr,
    /* 113 */ nullptr,
    /* 114 */ nullptr,
    /* 115 */ nullptr,
    /* 116 */ nullptr,
    /* 117 */ nullptr,
    /* 118 */ nullptr,
};

// The command table: the handler of every command code, and the handlers that belong to the
// table itself (argument-only commands, ignored commands, the engine switch command and the
// handler of unassigned codes). The list of handlers per slot is the shell's
// (include/command_slots.h); the command list loader copies it into g_cmdTable.
#pragma once
#include "include/command_slots.h"

#include <cstdint>

extern CmdHandler g_cmdTable[CMD_SLOTS];

// The engine switches: bytes that scripts set (CMD_SET_ENGINE_SWITCHES), indexes 1..119; all 1
// after the one-time set-up. Not the player settings of kvcfg.dat (include/player_settings.h).
inline constexpr int ENGINE_SWITCHES = 128;
extern uint8_t g_engineSwitches[ENGINE_SWITCHES];
// Switch 1: the layer command reports a layer it does not find.
inline constexpr int ENGINE_SWITCH_REPORT_MISSING_LAYER = 1;

// Every slot Cmd_Unknown, then the shell's handlers where it has one.
void Script_FillCommandTable();

// Slots 0, 16, 99: bind the arguments (evaluated and range-checked) and nothing else.
int Cmd_ValidateArguments();
int Cmd_CheckArguments();
int Cmd_EvaluateArguments();
// Slots 9, 52, 75, 78, 80, 81, 82, and the evaluator's ',' item: nothing, not even binding.
int Cmd_Ignore();
// Slot 15: every given parameter p from 2 to 120 sets the low byte of its number into
// engine switch p - 1.
int Cmd_SetEngineSwitches();
// Unassigned slots: reports 900050 (fatal) and ends the turn.
int Cmd_Unknown();

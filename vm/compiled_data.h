// The compiled data files of kvbin\ and the tables they become: the command list, the
// variable table header, the script file list, the variable definitions, the label table
// and the project settings. Each loader locates its file through the file sources in its own
// order, reads it whole, checks every count and offset against the image (a damaged file is
// refused with 104010 naming it, never read past its end) and reports every failure fatal.
// The Script_Parse*/Var_Parse*/Label_Parse* forms take an image already in memory (they
// copy what they keep). Tables are built at start-up on the main thread and only read
// afterwards; loading again replaces them.
#pragma once
#include "include/command_slots.h"

#include <cstddef>
#include <cstdint>

struct ScriptBody; // a loaded script body (kvbin\kvt%05d.kbn)
struct TreeNode;

// Kinds of parameter in the command list: how the argument binder treats an argument.
enum ParamKind : uint8_t {
    PARAM_NUMBER = 0, // evaluated to a 64-bit number
    PARAM_STRING = 1, // evaluated to a string
    PARAM_RAW = 2,    // handed over unevaluated (the handler evaluates it)
    // Any other kind is neither evaluated nor checked: its record's length field may hold
    // something else than an expression length (a jump target).
};

inline constexpr int CRT_ERROR_TEXTS = 37;

// --- Command list kvbin\kvc.kbn -------------------------------------------------------
// Names, kinds and check codes per command code; a code the file does not describe has no
// parameters and the empty name. The texts point into the file image, kept for the run.
extern const char* g_cmdNames[CMD_SLOTS];
extern const char* const* g_paramNames[CMD_SLOTS];
extern const uint8_t* g_paramKinds[CMD_SLOTS];
extern const uint8_t* g_paramChecks[CMD_SLOTS];
extern uint8_t g_paramCounts[CMD_SLOTS];
// The C runtime's texts for errno 0..36 (the save writer prints them).
extern const char* g_crtErrorTexts[CRT_ERROR_TEXTS];
// Key numbers to engine input codes (the key system variables read it).
extern uint8_t g_keyCodeMap[256];

// Loads the command list and fills g_cmdTable; 0, or -1 after a report.
int Script_LoadCommandList();
int Script_ParseCommandList(const uint8_t* image, size_t size);

// --- Variable table header kvbin\kvt.kbn ----------------------------------------------
// The tag of the variable table (system variable 117).
extern uint32_t g_varTableTag;
// Makes a zero-filled record for every variable number 0 .. highest (kvt.kbn); 0, or -1
// after a report (105000 for a version other than ENGINE_VERSION).
int Var_LoadVariableTable();
int Var_ParseVariableTable(const uint8_t* image, size_t size);

// --- Script file list kvbin\kvt_list.kbn ----------------------------------------------
extern int32_t g_scriptCount;
extern ScriptBody** g_scriptBodies; // one per script number, null until loaded
extern char** g_scriptNames;        // by script number; "" for a number the list misses
extern uint32_t* g_scriptValues;    // by entry position in the file
int Script_LoadScriptList();
int Script_ParseScriptList(const uint8_t* image, size_t size);
// Allocates g_scriptBodies (g_scriptCount null pointers); 0, or -1 after reporting 100010.
int Script_AllocBodyTable();

// --- Variable definitions kvbin\kvv.kbn -----------------------------------------------
// The whole image, kept: definitions are applied again later (each script's locals at the
// first load of its body, group re-initialisation).
extern const uint8_t* g_varDefinitions;
extern size_t g_varDefinitionsSize;
extern int32_t g_varDefinitionCount;
int Var_LoadDefinitions();
int Var_ParseDefinitions(const uint8_t* image, size_t size);
// Applies the definitions: k = -1 every global one (scope 1 or 3), k >= 0 the locals
// (scope 2) of script k. Every definition's variable number must be in the table (900070).
// 0, or -1 after a report.
int Var_InitFromDefinitions(int32_t k);
// Applies the definitions again, of scope 1 for k = -1 (scope 2 of script k for k >= 0), but
// a definition of an integer, real or string variable in group g (1..4) only when bit g - 1
// of that type's mask is set; definitions of other groups or types always. 0, or -1 after a
// report (900070 for a variable number beyond the table).
int Var_ReinitGroups(int32_t k, uint32_t intGroups, uint32_t realGroups, uint32_t stringGroups);

// --- Labels kvbin\kvl.kbn ---------------------------------------------------------------
struct LabelRecord {
    char* name; // NUL-terminated
    uint32_t nameLength;
    uint32_t hash;      // MurmurHash2 of the name, seed 0, all 32 bits
    uint32_t pc;        // instruction index in its script file
    uint16_t script;    // script number
    uint8_t blockDepth; // depths at the label, counted from the start of its subroutine
    uint8_t loopDepth;
};
extern LabelRecord** g_labels; // in file order: sorted by the top byte of the hash
extern int32_t g_labelCount;
extern uint32_t g_labelBuckets[256]; // the first label of each hash top byte
int Label_LoadLabels();
int Label_ParseLabels(const uint8_t* image, size_t size);
// The index of the label named by `length` bytes at `name`, or -1.
int32_t Label_Find(const char* name, size_t length);

// --- Project settings kvbin\kvcfg.kbn -----------------------------------------------
// Fills the globals of include/project_settings.h. 0 loaded; -1 not located or not
// readable (reported); 1 a value refused (reported: 901020 for the size or the threaded
// mode, 901000 for a title over PROJECT_TITLE_MAX bytes).
int Script_LoadProjectSettings();
int Script_ParseProjectSettings(const uint8_t* image, size_t size);

// --- The whole load ------------------------------------------------------------------
// Error texts, command list, variable table, script list, definitions, the globals'
// initial values, labels: 0, or -1 when a step failed (reported).
int Vm_LoadCompiledData();
// Vm_LoadCompiledData, then points the thread "SYSTEM" at the label "SYSTEM_START"
// (108180 when the label is missing). 0, or nonzero after a failure.
int Vm_LoadScriptData();
// Puts the thread of `node` at label `label`: enters the label's script file (its body loads
// the first time) and takes the label's instruction and depths. 0, or -1 after a report.
int Vm_StartThreadAtLabel(TreeNode* node, int32_t label);

// The one-time set-up of the machine's tables: evaluator entries and opcodes, engine
// switches, the texts of its own error codes, the script location of located reports, and
// the constructor of thread records, so it runs before the trees are created.
void Vm_InitOnce();

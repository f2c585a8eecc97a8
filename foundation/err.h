// Numbered error reports: every failure is reported once, where it is found, as a six-digit
// code with a fatal byte. The text comes from kvbin\kve.kbn, except fifteen built-in texts
// that always win; the located forms put the running script's file and line in front. The
// error dialog shows at most once per run; later reports still compose their text and set
// the stop flag. Also the plain message box and the debug-log sink.
#pragma once
#include "foundation/format.h"
#include "platform/message_box.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ErrCode : int {
    ERR_LIBRARY_NOTICE = 100000,
    ERR_NO_MEMORY = 100010,
    ERR_FILE_READ = 104010,
    ERR_FILE_NO_MEMORY = 104030,
    ERR_FILE_MISSING = 104060,
    ERR_PACK_DAMAGED = 104100,
    ERR_PACK_FOLDERS = 104110,
    ERR_PACK_DEPTH = 104111,
    ERR_PACK_VERSION = 104120,
    ERR_PACK_COUNT = 104130,
    ERR_PACK_ENTRIES = 104140,
    ERR_PACK_DUPLICATE = 104150,
    ERR_INFLATE_MEMORY = 106010,
    ERR_INFLATE_BUFFER = 900040,
    ERR_PACK_OPEN = 901040,
};

inline constexpr int ERR_TEXT_SLOTS = 256;
inline constexpr size_t ERR_BUFFER_BYTES = 1024; // a longer report is cut at 1023 bytes
inline constexpr int ERR_BUTTON_EDIT = 1033;
inline constexpr int ERR_BUTTON_EXIT = 1034;

// The text table loaded from kvbin\kve.kbn; the texts point into the file image, which is
// kept for the whole run.
extern int32_t g_errCodes[ERR_TEXT_SLOTS];
extern const char* g_errTexts[ERR_TEXT_SLOTS];
extern int g_errTextCount;

// The script file and line of the most recent report: null and 1 after an unlocated one.
extern const char* g_errScriptName;
extern int g_errScriptLine;

// Set by the first dialog of the run and never cleared.
extern std::atomic<uint8_t> g_errDialogShown;

// Set by every fatal report: the process then ends with status 1.
extern std::atomic<uint8_t> g_errFatalReported;

// The dialog's title, "QUORVA Debug Info."; the library notice points it elsewhere first.
extern const char* g_errDialogTitle;

// Called with every report's code, fatal byte and final text, shown or not. Null in the
// engine; tests and diagnostics set it.
extern void (*g_errReportHook)(int code, char fatal, const char* text);

// Shows every box of the foundation (error dialog and Msg_Box). Plat_ShowMessageBox unless
// a test swaps in a recorder.
extern int (*g_errShowBox)(const PlatBox& box);

// The reporter behind the four forms: looks the text up, puts the location in front when
// `located` and a script is running, formats it with the arguments, sets the stop flag
// when `fatal` is 1 (a report never clears a pending stop), and shows the dialog once per
// run. Returns the dialog's result (ERR_BUTTON_EXIT), or 0 when nothing was shown.
int Err_ReportArgs(int code, char fatal, bool located, const FormatArg* args, size_t count);

inline int Err_Report(int code, char fatal)
{
    return Err_ReportArgs(code, fatal, false, nullptr, 0);
}
inline int Err_ReportScript(int code, char fatal)
{
    return Err_ReportArgs(code, fatal, true, nullptr, 0);
}

template <class... A> int Err_Reportf(int code, char fatal, const A&... args)
{
    const FormatArgs<A...> list(args...);
    return Err_ReportArgs(code, fatal, false, list.data(), list.size());
}

template <class... A> int Err_ReportScriptf(int code, char fatal, const A&... args)
{
    const FormatArgs<A...> list(args...);
    return Err_ReportArgs(code, fatal, true, list.data(), list.size());
}

// The text for a code: the first table entry with that code, overridden by a built-in text,
// then a fallback text, or the unknown-code text.
const char* Err_LookupText(int code);

// Gives a code of the engine's own checks a text for when kvbin\kve.kbn has none: games'
// error text files predate those checks. A text in the file still wins. `text` must live for
// the whole run; registering a code again replaces its text. Called at start-up, before any
// other thread reports.
void Err_AddFallbackText(int code, const char* text);

// Loads kvbin\kve.kbn from the file sources; 0, or -1 after a report. Loading again
// replaces the table.
int Err_LoadTexts();
// Makes the text table from a copy of a kvbin\kve.kbn image (never reading past it).
void Err_SetTextImage(const uint8_t* bytes, size_t size);

// Shows the error dialog with `text` unless a dialog has been shown this run; returns
// ERR_BUTTON_EXIT, or 0 when nothing was shown. The Edit button, offered in debug mode when
// the report named a script, opens the script in the author's editor and leaves the dialog
// up.
int Err_ShowDialog(const char* text);
// The same for a report located at `scriptName` and `line` (null and 1 when unlocated): the
// reporter passes what it composed, so a report from another thread cannot change this one.
int Err_ShowDialog(const char* text, const char* scriptName, int line);

// The arguments that open `path` at `line` in the editor whose program file is named
// `programName`: its row of the editor table (names compared ignoring case), or the path
// alone for any other program.
std::vector<std::string> Err_EditorArguments(const char* programName, const std::string& path, int line);

// Opens the script `scriptName` (code page 932, relative to the game folder) at `line` in
// the author's editor without waiting for it; 0, or -1 when there is no editor to start.
int Err_OpenEditor(const char* scriptName, int line);

// A system-modal box with an OK button, for start-up failures and device messages; the
// format and arguments as for Err_Reportf. Returns 1 (OK).
int Msg_BoxArgs(const char* caption, const char* format, const FormatArg* args, size_t count);

template <class... A> int Msg_Box(const char* caption, const char* format, const A&... args)
{
    const FormatArgs<A...> list(args...);
    return Msg_BoxArgs(caption, format, list.data(), list.size());
}

// The debug-log sink: every diagnostic line of the engine is passed here, and it prints
// nothing.
template <class... A> inline void Log_Debug(const char*, const A&...) {}

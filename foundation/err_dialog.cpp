// The error dialog and the plain message box, on top of the platform's message boxes. The
// dialog is a report box: one size for any report, its text scrolling in a field from which
// it can be selected and copied. Its Edit button (debug mode, a report that named a script)
// opens the script at the failing line in the author's editor and leaves the dialog up;
// editors the engine knows get their line switch: the Windows editors games were made with
// and the common editors of this system. A box closed without a button counts as Exit:
// desktop boxes cannot drop their close box.
#include "foundation/err.h"
#include "foundation/str.h"

#include "include/engine_paths.h"
#include "include/project_settings.h"
#include "include/report_hooks.h"
#include "platform/game_names.h"
#include "platform/process.h"
#include "platform/text_codec.h"

std::atomic<uint8_t> g_errDialogShown{0};
const char* g_errDialogTitle = "QUORVA Debug Info.";
int (*g_errShowBox)(const PlatBox& box) = Plat_ShowMessageBox;
void (*g_errRevealCursor)() = nullptr;

namespace {

constexpr int MSG_BOX_OK = 1;

// Program file name and the parameters that open a file at a line: %s the path, %d the
// line, %c a double quote (on Windows it keeps a path with blanks in one argument; here
// every blank-separated word of the format is one argument already).
struct EditorRow {
    const char* program;
    const char* params;
};

constexpr EditorRow EDITOR_TABLE[] = {
    {"apsaly.exe", " /j%d %s"},       {"EmEditor.exe", " %c%s%c /l %d"}, {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"}, {"Jcref.exe", " %c%s%c /r%d"},     {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},     {"MIW.exe", " %c%s+%d%c"},         {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},      {"QXW32.exe", " -J%d %c%s%c"},     {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},    {"whinny.exe", " %c%s/%d%c"},      {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},  {"hidemaru.exe", " /j%d %c%s%c"},
    // The editors of this system, by their program's name.
    {"vi", " +%d %s"},                {"vim", " +%d %s"},                {"nvim", " +%d %s"},
    {"nano", " +%d %s"},              {"emacs", " +%d %s"},              {"gedit", " +%d %s"},
    {"kate", " --line %d %s"},        {"code", " -g %s:%d"},
};

constexpr const char* OTHER_EDITOR_PARAMS = " %s";

struct EditTarget {
    const char* scriptName;
    int line;
};

bool OpenEditorFor(void* context, int id)
{
    if (id != ERR_BUTTON_EDIT) return false;
    const auto* target = static_cast<const EditTarget*>(context);
    Err_OpenEditor(target->scriptName, target->line);
    return true;
}

} // namespace

std::vector<std::string> Err_EditorArguments(const char* programName, const std::string& path, int line)
{
    const char* params = OTHER_EDITOR_PARAMS;
    for (const auto& row : EDITOR_TABLE)
        if (Str_EqualNoCase(row.program, programName)) params = row.params;
    std::vector<std::string> args;
    std::string word;
    bool inWord = false;
    for (const char* p = params;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (inWord) args.push_back(word);
            word.clear();
            inWord = false;
            if (*p == '\0') break;
            continue;
        }
        inWord = true;
        if (p[0] == '%' && p[1] == 's') {
            word += path;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            word += std::to_string(line);
            ++p;
        } else if (p[0] == '%' && p[1] == 'c') {
            ++p; // the quote only groups; the word is one argument already
        } else {
            word += *p;
        }
    }
    return args;
}

int Err_OpenEditor(const char* scriptName, int line)
{
    std::string scriptPath;
    Plat_ResolveGameName((std::string(g_exeFolder) + scriptName).c_str(), &scriptPath);
    std::vector<std::string> command = Plat_FindAssociatedProgram(scriptPath);
    if (command.empty()) return -1;
    std::string program = command[0];
    size_t slash = program.find_last_of('/');
    std::string programName = slash == std::string::npos ? program : program.substr(slash + 1);
    for (auto& arg : Err_EditorArguments(programName.c_str(), scriptPath, line)) command.push_back(arg);
    return Plat_StartProgram(command) ? 0 : -1;
}

int Err_ShowDialog(const char* text)
{
    return Err_ShowDialog(text, g_errScriptName, g_errScriptLine);
}

int Err_ShowDialog(const char* text, const char* scriptName, int line)
{
    if (g_errDialogShown.exchange(1)) return 0;
    if (g_errRevealCursor) g_errRevealCursor();

    // The report that opened the dialog decides about the Edit button: in development mode
    // it is there, greyed when the report named no script.
    const bool development = g_debugMode == 1;
    const bool offerEdit = development && scriptName != nullptr;

    std::string caption = Plat_Cp932ToUtf8(g_errDialogTitle);
    std::string body = Plat_Cp932ToUtf8(text);
    PlatBoxButton buttons[2];
    int count = 0;
    if (development)
        buttons[count++] = {ERR_BUTTON_EDIT, reinterpret_cast<const char*>(u8"編集(&E)"), !offerEdit};
    buttons[count++] = {ERR_BUTTON_EXIT, reinterpret_cast<const char*>(u8"終了(&X)")};
    PlatBox box{caption.c_str(), body.c_str(), buttons, count, offerEdit ? ERR_BUTTON_EDIT : ERR_BUTTON_EXIT};
    box.report = true;
    // Unattended, the default is Exit: taking Edit would start an editor and keep the dialog
    // up for ever.
    if (Plat_DialogsHeadless()) box.defaultId = ERR_BUTTON_EXIT;
    // Edit opens the editor and the dialog stays up; a box that ends with Edit all the same
    // is shown again.
    EditTarget target{scriptName, line};
    if (offerEdit) {
        box.pressed = OpenEditorFor;
        box.context = &target;
    }
    while (g_errShowBox(box) == ERR_BUTTON_EDIT && offerEdit) Err_OpenEditor(scriptName, line);
    return ERR_BUTTON_EXIT;
}

int Msg_BoxArgs(const char* caption, const char* format, const FormatArg* args, size_t count)
{
    char text[ERR_BUFFER_BYTES];
    Str_Format(text, sizeof text, format, args, count);
    std::string captionUtf8 = Plat_Cp932ToUtf8(caption ? caption : "");
    std::string textUtf8 = Plat_Cp932ToUtf8(text);
    const PlatBoxButton ok{MSG_BOX_OK, "OK"};
    PlatBox box{captionUtf8.c_str(), textUtf8.c_str(), &ok, 1, MSG_BOX_OK};
    box.cancelId = MSG_BOX_OK;
    g_errShowBox(box);
    return MSG_BOX_OK;
}

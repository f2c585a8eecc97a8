// Guards, paths and process starts of the program (see instance.h).
#include "shell/instance.h"

#include "foundation/err.h"
#include "include/app_paths.h"
#include "include/engine_paths.h"
#include "include/user_folders.h"
#include "platform/game_names.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/user_folders.h"
#include "platform/text_codec.h"
#include "platform/video.h"
#include "platform/window.h"

#include <cstdio>

PlatGuard g_instanceMutexes[APP_MUTEX_SLOTS];
char g_instanceName[APP_INSTANCE_NAME_BYTES] = "";
char g_folderInstanceName[APP_INSTANCE_NAME_BYTES] = "";
char g_appDataFolder[ENGINE_FOLDER_BYTES] = "";
char g_documentsFolder[ENGINE_FOLDER_BYTES] = "";

namespace {

constexpr char kEngineMutexName[] = "quorva1";
constexpr uint32_t kEngineMutexWaitMs = 2000;
constexpr char kSettingsTool[] = "エンジン設定.exe";

void CopyName(char* out, size_t size, const std::string& s)
{
    std::snprintf(out, size, "%s", s.c_str());
}

// The guard name of a real path: ASCII letters lower-cased, "/" turned into ":".
std::string InstanceName(const std::string& real)
{
    std::string name = real;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = ':';
    }
    return name;
}

// A real folder in the engine's spelling, without a final "\".
std::string EngineForm(const std::string& real)
{
    std::string name = Plat_Utf8ToCp932(real);
    // Byte-wise: "/" (0x2F) is never the second byte of a code page 932 character.
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The game folder as the file system spells it.
std::string RealGameFolder()
{
    std::string real;
    Plat_ResolveGameName(g_exeFolder, &real);
    return real;
}

std::string FileNamePart(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void BringMainWindowToFront()
{
    Plat_RunOnMain([] {
        if (!Plat_WindowExists(0)) return;
        if (Plat_WindowFlags(0) & PLAT_WINDOW_MINIMIZED) Plat_WindowRestore(0);
        Plat_WindowRaise(0);
    });
}

// A copy refused by a guard: the running copy comes forward, this one lets everything go.
int Refuse()
{
    App_ActivateRunningInstance(g_instanceName);
    App_ReleaseMutexes();
    return 1;
}

} // namespace

void App_ResolvePaths()
{
    std::string exe = Plat_ExecutablePath();
    // The file probed for appended data: a game file named on the command line, else the
    // program itself.
    CopyName(g_modulePath, sizeof g_modulePath, g_gameFile[0] ? std::string(g_gameFile) : exe);
    std::string folder = RealGameFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    CopyName(g_instanceName, sizeof g_instanceName, InstanceName(folder + FileNamePart(g_modulePath)));
    CopyName(g_folderInstanceName, sizeof g_folderInstanceName, InstanceName(folder));
    CopyName(g_appDataFolder, sizeof g_appDataFolder, EngineForm(Plat_AppDataFolder()));
    CopyName(g_documentsFolder, sizeof g_documentsFolder, EngineForm(Plat_DocumentsFolder()));
}

bool App_TakeMutex(int slot, const char* name)
{
    if (slot < 0 || slot >= APP_MUTEX_SLOTS) return false;
    return g_instanceMutexes[slot].Take(name);
}

void App_ReleaseMutex(int slot)
{
    if (slot >= 0 && slot < APP_MUTEX_SLOTS) g_instanceMutexes[slot].Release();
}

void App_ReleaseMutexes()
{
    for (int slot = 0; slot < APP_MUTEX_SLOTS; ++slot) App_ReleaseMutex(slot);
}

int App_ActivateRunningInstance(const char* className)
{
    Plat_ActivationSend(className);
    return 0;
}

int App_GuardExecutable()
{
    // Another engine holds "quorva1" only for the moment it takes its own guard; a copy that
    // gave up at once would end silently just for starting at the same time as another game.
    uint32_t waited = 0;
    while (!App_TakeMutex(0, kEngineMutexName)) {
        if (waited >= kEngineMutexWaitMs) return 1;
        Plat_SleepMs(10);
        waited += 10;
    }
    App_ResolvePaths();
    if (!App_TakeMutex(1, g_instanceName)) return Refuse();
    App_ReleaseMutex(0);
    return 0;
}

int App_GuardFolder()
{
    if (g_appendedMode) return 0;
    if (!App_TakeMutex(2, g_folderInstanceName)) return Refuse();
    App_ReleaseMutex(1);
    return 0;
}

int App_ServeActivation()
{
    return Plat_ActivationClaim(g_instanceName, BringMainWindowToFront);
}

int App_LaunchProcess(const std::vector<std::string>& argv)
{
    return Plat_StartProgram(argv) ? 0 : -1;
}

int App_Restart(bool gameNamed, int argc, char** argv)
{
    // The same program with the same arguments; the game goes as its real path, since the
    // current folder of this copy (the game folder) is not the one it was started from.
    // g_modulePath is the program itself unless a game file was probed instead.
    std::vector<std::string> args{g_gameFile[0] ? Plat_ExecutablePath() : std::string(g_modulePath)};
    if (gameNamed) args.push_back(g_gameFile[0] ? std::string(g_gameFile) : RealGameFolder());
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return App_LaunchProcess(args);
}

int App_StartSettingsTool()
{
    std::string real;
    std::string name = std::string(g_exeFolder) + kSettingsTool;
    if (Plat_ResolveGameName(name.c_str(), &real) && App_LaunchProcess({real, "/kvcfg"}) == 0) return 0;
    Msg_Box("エラー", "%s を起動できませんでした。", kSettingsTool);
    return -1;
}

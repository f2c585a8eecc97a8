// One running copy per game, the program's own paths, and the programs the engine starts.
//
// On Windows the engine is the game's executable; here the game folder given on the command
// line stands where that executable would stand, so "the executable" is the engine's file
// name inside the game folder (with data appended to the engine, the engine file itself).
// Three guards keep a second copy out:
//   slot 0 "quorva1": held only while a starting copy takes slot 1, so that two copies of
//          one game cannot both pass their checks at the same moment;
//   slot 1 the executable: one copy per executable (kept for the run with appended data);
//   slot 2 the game folder: with loose data one copy per folder, slot 1 then let go.
// A copy refused by slot 1 or 2 asks the running copy of the same executable to come to
// the front, and ends.
#pragma once
#include "platform/instance_guard.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int APP_MUTEX_SLOTS = 3;
inline constexpr size_t APP_INSTANCE_NAME_BYTES = 4352; // a longest path and a file name

extern PlatGuard g_instanceMutexes[APP_MUTEX_SLOTS];

// The executable's and the game folder's real paths, ASCII letters lower-cased, every "/"
// turned into ":" (":home:ann:games:demo:quorva", ":home:ann:games:demo:"). They name the
// guards and the activation request; the main window's class takes g_instanceName.
extern char g_instanceName[APP_INSTANCE_NAME_BYTES];
extern char g_folderInstanceName[APP_INSTANCE_NAME_BYTES];

// Fills g_modulePath (the engine's real path), the two instance names and the special
// folders. The game folder must be known (Foundation_Init).
void App_ResolvePaths();

// Takes guard `slot` under `name`: true when taken, false when another copy holds it or it
// cannot be made.
bool App_TakeMutex(int slot, const char* name);
void App_ReleaseMutex(int slot);
// Slots 0, 1, 2 in this order.
void App_ReleaseMutexes();

// Asks the copy whose main window has the class `className` to restore its main window when
// minimised and bring it to the front. Nothing happens when no such copy listens. Always 0.
int App_ActivateRunningInstance(const char* className);

// The guards of the program's start: takes "quorva1" (waiting up to two seconds while
// another engine is taking its own guards), resolves the paths, takes the executable's
// guard and lets "quorva1" go. 0: go on. 1: another copy of this executable runs (it was
// asked to the front) or "quorva1" stayed taken; the guards are released and the process
// ends with status 0.
int App_GuardExecutable();

// The folder guard of the start-up, after the packs are surveyed: without appended data,
// takes the game folder's guard and lets the executable's go. 0: go on. 1: another copy
// runs in this folder; as App_GuardExecutable.
int App_GuardFolder();

// Takes the requests of refused copies from now on: each restores the main window when
// minimised and brings it to the front (nothing while there is no main window). Requests
// are answered once Plat_ActivationServe runs (the main loop's first turn, when the window
// exists; a request that came earlier waits until then). Call it once the guards are passed;
// stop it (Plat_ActivationStop) before the video stops. 0, or -1 when it cannot listen (the
// copy then simply is not brought forward).
int App_ServeActivation();

// Starts `argv` (UTF-8; argv[0] a path, or a name looked up on PATH) and does not wait for
// it. 0, or -1 when it cannot be started.
int App_LaunchProcess(const std::vector<std::string>& argv);

// Starts the engine again on the same game with the same arguments (after a script's
// restart request, once the guards are released): `gameNamed` when the command line named
// the game, argv the scripts' arguments (argv[0] unused). 0 or -1.
int App_Restart(bool gameNamed, int argc, char** argv);

// Starts the settings tool "エンジン設定.exe" from the game folder with "/kvcfg". When it
// cannot be started (it is a Windows program, or absent), a box says so. 0 or -1.
int App_StartSettingsTool();

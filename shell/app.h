// The program's body: the guards and paths of the start, the start-up sequence that brings
// every subsystem up in its fixed order, the main loop that alternates the message pump with
// frame turns, and the shutdown that releases everything again. The frame itself is in
// shell/frame.h.
//
// A quit before the main loop still runs the shutdown for whatever was started. The process
// ends with 0 after a normal end (and when another copy of the game was asked to the front)
// and with 1 after a fatal report or a start-up that failed.
#pragma once
#include "include/engine_state.h" // g_lock

#include <atomic>
#include <cstdint>
#include <mutex>

// The main loop runs while this is set; the message loop's end clears it.
extern std::atomic<uint8_t> g_running;

// The program: argv[1] may name the game folder (it then stands where the executable
// stands on Windows and is not one of the scripts' arguments). Returns the process status.
int App_WinMain(int argc, char** argv);

// The start-up sequence: 0 run the main loop; 1 quit after a close request (the script data
// did not load); -1 quit. App_StartUpFailed tells a quit that is a failure from one that is
// not (a second copy, the settings tool started, the library notice asked for).
int8_t App_StartUp();
bool App_StartUpFailed();

// The one-time tables: random seeds, blend tables, the script machine's evaluator and
// opcodes, key handlers, the script-set engine switches, the message record and font list,
// the device version. 0, or -1 when the message record could not be made (reported); later
// calls return the first call's result at once.
int App_InitOnce();

// Tries to create a file in the project folder: g_folderReadOnly := 1 when that fails. The
// file is removed again. Always 0.
int App_ProbeProjectFolder();

// Ends the run: stop flag, close mode CLOSE_QUIT, and the main window is closed without
// asking (a close request posted to it); without a main window the message loop ends at
// once. Any thread.
void App_RequestClose();
// True once App_RequestClose ran in this run.
bool App_CloseRequested();

// The shutdown after the message loop: stop flag, wait for the sound and engine threads,
// join the workers, then release the motion players, the device, movies, menus, full
// screen, cursor, timer period, glyph surfaces, pending save records, the Flash host and
// the motion wrapper, each only when it was started.
void App_ShutdownSequence();

// Puts the start-up's and the loop's own state back to where a process starts (for tests
// that run several start-ups in one process); the one-time tables are made again by the
// next App_InitOnce.
void App_ResetRunState();

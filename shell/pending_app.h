// What the start-up, the frame step and the shutdown call in parts of the engine that are
// still being written: the compiler bridge, the appended data, display modes, menus, text,
// sound, the drawing device, motion players, movies, Flash and save data (the layers, the
// compositor and the frame output are included from their own headers). Each name is the one its owner will define; the bodies in
// shell/pending_*.cpp do only what the run needs today, and none of them claims work it did
// not do. Each owner replaces its file and moves the declarations into its own header.
#pragma once
#include "include/emote_wrapper.h"
#include "shell/pending.h"

#include <cstdint>

struct TreeNode;
struct WindowRecord;

// --- development-mode compiler bridge (shell/pending_compiler_bridge.cpp) ---
// 0 to go on with the start-up, nonzero to end it. A game folder without the compiler shows
// the library notice; the hand-shake with a compiler is not built yet.
int Dev_RunCompiler();

// --- appended data and the screen-saver build (shell/pending_package.cpp) ---
// 1 data appended to the executable, 0 not, -1 the build size cannot be found.
int App_ProbeAppendedPackage();
// Screen-saver builds only: 0 go on with the game, nonzero end the process.
int App_HandleScreenSaverSwitches(int argc, char** argv);

// --- display modes (shell/pending_display.cpp) ---
// Switches the desktop compositor off for the run where the settings ask for it.
void Disp_DisableComposition();
// Back from full screen to the window; 0 or -1.
int Disp_EnterWindowed(WindowRecord* record);

// --- menus (shell/pending_menu.cpp) ---
// The full-screen menu strip window.
void Menu_CreateMenuStrip();
// Opens the popup of menu slot `slot` at the desktop point and waits for a choice: the
// command id chosen, 0 for none.
uint64_t Menu_TrackPopup(int slot, ScreenPoint at);

// --- layers, compositor and frame output ---
#include "layers/compositor.h"
#include "layers/layer.h"
#include "render/output.h"

// --- text display (shell/pending_text.cpp) ---
inline constexpr size_t TEXT_SCRATCH_BYTES = 4096;
extern char g_scratchText[TEXT_SCRATCH_BYTES];
// Creates the message record g_message: 0, or 1 when it was not created.
int Text_CreateMessage();
// The font list and the eight style slots; 0.
int Font_BuildList();
// Gives back the eight style slots' fonts and glyph surfaces.
void App_ReleaseGlyphSurfaces();

// --- sound (shell/pending_sound.cpp) ---
// 0xFF not started, 0 running, 1 ended; written under g_lock.
extern uint8_t g_soundThreadState;
// Starts the sound thread; 0, or -1 when the start-up must end.
int Snd_Start();

// --- drawing device (shell/pending_renderer.cpp) ---
// 0 running, 1 unusable (drawing falls back to the CPU), -1 a failure that stops the run.
int D3d_Startup();
int D3d_ReleaseAll();

// --- motion players (shell/pending_motion.cpp) ---
inline constexpr int EMOTE_PLAYER_SLOTS = 128;
// Per player slot, the milliseconds that player still has to advance (pacing writes them).
extern float g_motionElapsed[EMOTE_PLAYER_SLOTS];
// The motion driver while the bridge runs, 0 otherwise.
extern EmoteHandle g_emoteDriver;
// The player of slot `slot`, 0 when the slot holds none.
EmoteHandle Emote_SlotPlayer(int slot);
// Advances slot `slot`'s player by `ms` milliseconds.
void Emote_Progress(int slot, float ms);
// Releases every slot's player and clears the slots (shutdown).
void Emote_ReleaseSlots();

// --- movies and Flash (shell/pending_media.cpp) ---
void App_StopMovieGraph();
void App_CloseMciMovie();
void App_ReleaseFlashControl();
// Destroys the Flash host window when one exists.
void Flash_DestroyHostWindow();

// --- save data (shell/pending_save.cpp) ---
// Drops pending record `index` (0..1023), or every one for -1.
void Sd_DropPending(int index);

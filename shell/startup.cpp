// The program's body and its start-up sequence (see app.h). The order of the start-up is the
// engine's contract with every subsystem: each step may rely on all the steps before it, and
// steps whose subsystem is still to come call it by name through that subsystem's header
// (its <name>_pending.cpp stands in until it lands).
//
// On Windows the engine is the game's executable; here the game folder named on the command
// line stands where that executable would stand (Foundation_Init), so the guards, the paths
// and the settings files all start from it.
#include "shell/app.h"

#include "foundation/compiler_bridge.h"
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/foundation.h"
#include "foundation/memory.h"
#include "foundation/pack.h"
#include "foundation/picture_buffer.h"
#include "foundation/rand.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "include/app_paths.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/input_codes.h"
#include "include/layer_record.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/report_hooks.h"
#include "include/script_timers.h"
#include "include/startup_state.h"
#include "include/system_info.h"
#include "layers/blend.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "media/emote_bridge.h"
#include "media/motion.h"
#include "platform/events.h"
#include "platform/game_names.h"
#include "platform/glyph_font.h"
#include "platform/instance_guard.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "render/device.h"
#include "shell/arguments.h"
#include "shell/cursor.h"
#include "shell/desktop_commands.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/instance.h"
#include "shell/menu.h"
#include "shell/package.h"
#include "shell/settings.h"
#include "shell/system_probe.h"
#include "shell/window.h"
#include "sound/sound.h"
#include "text/text.h"
#include "vm/compiled_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

std::mutex g_lock;
std::atomic<uint8_t> g_running{0};
PlatLocalTime g_startLocalTime = {};
char g_projectFolder[ENGINE_FOLDER_BYTES] = "";
uint8_t g_folderReadOnly = 0;
uint32_t g_timerBase[SCRIPT_TIMERS];

namespace {

// What the shared scratch text holds before its first use: "quorvaver" backwards, a marker
// that makes a scratch text nothing has written yet recognisable in a debugger. Nothing
// reads it.
constexpr char SCRATCH_TEXT_MARKER[] = "revavrouq";
constexpr uint8_t OS_CODE_REFUSED_BELOW = 20;
constexpr uint8_t OS_CODE_NEWER_SYSTEMS = 65;

int s_argc = 0;
char** s_argv = nullptr;
bool s_startUpFailed = false;
bool s_initOnceDone = false;
int s_initOnceResult = 0;
std::atomic<bool> s_closeRequested{false};

// A quit of the start-up after a failure (reported where it was found) ...
int8_t Fail()
{
    s_startUpFailed = true;
    return -1;
}
// ... and one that is not a failure.
int8_t Done()
{
    return -1;
}

bool ArgumentIs(const char* option)
{
    return Str_EqualNoCase(g_args[1], option);
}

// Step 19: the main window's sizes. A picture larger than the desktop is put out at half
// the desktop's size.
void SetSizes()
{
    WindowRecord* main = g_windows[0];
    main->logicalWidth = g_logicalWidth;
    main->logicalHeight = g_logicalHeight;
    main->show = g_showAtFirstFrame;
    g_clientWidth = main->logicalWidth;
    g_clientHeight = main->logicalHeight;
    if (g_screenSaverBuild) {
        main->logicalWidth = g_screenWidth;
        main->logicalHeight = g_screenHeight;
    }
    g_logicalWidth = main->logicalWidth;
    g_logicalHeight = main->logicalHeight;
    if (g_logicalWidth > g_screenWidth || g_logicalHeight > g_screenHeight) {
        g_outputWidth = g_screenWidth / 2;
        g_outputHeight = g_screenHeight / 2;
    } else {
        g_outputWidth = g_logicalWidth;
        g_outputHeight = g_logicalHeight;
    }
}

// Step 27: the motion bridge loads on newer systems, or where the game brings the device's
// helper library; a loaded bridge draws its layers on the device. A game that ships the
// bridge's libraries gets the device's scene even where they are libraries of another
// system that cannot load here: on the machine it was made for the scene runs, and its
// textured layers are scaled and turned only there. Its motion layers then stay empty.
void DecideGpuScene()
{
    std::string name = std::string(g_exeFolder) + "d3dx9_43.dll";
    Str_LowerPath(name.data());
    FileLocator loc;
    const bool found = File_LocateInOrder(&loc, name.c_str(), File_StandardOrder(), 0) > 0;
    if (g_osCode < OS_CODE_NEWER_SYSTEMS && !found) return;
    Emote_LoadBridge();
    if (g_emoteReady)
        Emote_InstallDeviceHooks();
    else if (!Emote_GameShipsBridge())
        return;
    g_gpuScene = 1;
    g_gpuPresent = 0;
    g_cpuScaling = std::min<uint8_t>(g_cpuScaling, 1);
    g_changeResolution = 0;
}

void CpuDrawing()
{
    g_gpuFilterLevel = 0;
    g_cpuScaling = 1;
    g_gpuScene = 0;
    g_gpuPresent = 0;
}

void RevealCursorForDialog()
{
    Cursor_Reveal();
    Cursor_ApplyPending();
}

// The main loop: the message pump, then frame turns between pumps until the message loop
// ends.
void RunMainLoop()
{
    if (Wnd_PumpMessages()) g_running = 0;
    for (bool first = true; g_running; first = false) {
        App_MainLoopTurn();
        // The font libraries load and fontconfig reads its configuration and caches beside
        // the game's first frames, once its scripts run, not during the engine's start: the
        // list is needed only when the game first asks for a face or draws text, and waits
        // for them then. A refused copy's request is answered from now on, with a window to
        // bring forward; one that came during the start has waited in the socket.
        if (first) {
            Plat_FontFacesPrefetch();
            Plat_ActivationServe();
        }
        if (Wnd_PumpMessages()) g_running = 0;
    }
}

int8_t StartUpSteps()
{
    s_startUpFailed = false;
    // 1-3. The scripts' arguments and the two settings files.
    Cfg_CopyArguments(s_argc, s_argv);
    Cfg_ReadSwitchFile();
    Cfg_ReadSaveFolderFile();
    // 4-6. The processor's kernels, the machine, and the systems the engine refuses.
    Px_InitKernels();
    Sys_ProbeCapabilities();
    if (g_osCode >= 1 && g_osCode < OS_CODE_REFUSED_BELOW) {
        Msg_Box("エラー", "Windows95/NT3.5/NT4 では起動できません。");
        return Fail();
    }
    // 7. The descrambling tables.
    if (File_InitScrambleTables() != 0) return Fail();
    // 8-9. The settings tool and the library notice, asked for on the command line.
    if (ArgumentIs("/kvcfg")) return App_StartSettingsTool() == 0 ? Done() : Fail();
    if (ArgumentIs("/info")) {
        g_errDialogTitle = "License Information";
        Err_Report(ERR_LIBRARY_NOTICE, 1);
        // Reported as a fatal report so that nothing runs after it, but the player asked for
        // it: nothing failed.
        g_errFatalReported = 0;
        return Done();
    }
    // 10-11. The packs, then one copy per game folder (per executable with appended data).
    if (Pack_Survey() != 0) return Fail();
    if (App_GuardFolder() != 0) return Done();
    App_ServeActivation();
    // 12. The project folder: the game folder when the data is packed, else the compiler's.
    if (g_dataInPacks) {
        std::snprintf(g_projectFolder, sizeof g_projectFolder, "%s", g_exeFolder);
    } else if (Dev_RunCompiler([] { App_InitOnce(); }) != 0) {
        return Fail();
    }
    // 13-15. One-time tables and the writable-folder probe; there are no common controls to
    // initialise here. Without its message record the engine cannot run a game's text.
    if (App_InitOnce() != 0) return Fail();
    App_ProbeProjectFolder();
    // 16-18. The window records, the project settings, the desktop compositor.
    if (Wnd_AllocRecords() != 0) return Fail();
    if (Script_LoadProjectSettings() != 0) return Fail();
    if (g_disableComposition && g_osCode >= OS_CODE_NEWER_SYSTEMS) Disp_DisableComposition();
    // 19-20. Sizes and the screen buffer.
    SetSizes();
    // Either failure (a size the rule refuses, or no memory) leaves the buffer null and the
    // run stopped; the main loop then closes it.
    Disp_AllocScreenBuffer(g_outputWidth, g_outputHeight);
    // 21. The main window, created hidden: the first frame shows it.
    WindowRecord* main = g_windows[0];
    Wnd_InitRecord(main, g_title);
    g_windowSlotState[0] = WND_SLOT_CREATED;
    if (Wnd_Create(main, g_title) != 1) {
        Msg_Box("エラー", "ウィンドウが生成できませんでした。");
        return Fail();
    }
    // What creating a window tells its procedure on Windows: where it is (the monitor) and
    // how far the player may size it.
    Wnd_OnMove(main, 0, 0);
    Wnd_OnGetMinMaxInfo(main);
    // 22. (Screen-saver builds take no input method; text input is off from the start here.)
    // 23-26. Timer period, full-screen depth, menu strip, the trees, joysticks, the clocks.
    App_BeginTimerPeriod();
    g_fullScreenBits = g_screenBits;
    Menu_CreateMenuStrip();
    Layer_RegisterTreeOwner();
    Snd_RegisterTreeOwner();
    Menu_RegisterTreeOwner();
    if (Tree_CreateRoots() != 0) return Fail();
    // Window 0 shows the layer set "W0".
    if (TreeNode* w0 = g_layerRoot->firstChild) {
        main->layerNode = w0;
        if (LayerRecord* r = Layer_Record(w0)) r->windowRoot = 1;
    }
    g_joystickPresent = static_cast<uint8_t>(Input_InitJoysticks());
    g_frameTime = 0;
    g_startLocalTime = Plat_LocalTime();
    // 27-28. Motion bridge and GPU scene; the system report in a GPU drawing mode.
    DecideGpuScene();
    if (g_gpuScene || g_gpuPresent) Sys_WriteSystemReport();
    // 29. The scripts: "SYSTEM_START" on the thread "SYSTEM".
    if (Vm_LoadScriptData() != 0) {
        s_startUpFailed = true;
        App_RequestClose();
        return 1;
    }
    // 30-32. Workers (started by the first frame that posts to them), sound, and the engine
    // thread (which waits until the start-up is done).
    App_DeferWorkerPool();
    if (Snd_Start() != 0) return Fail();
    App_StartEngineThread();
    // 33. The script timers start now; so does the frame schedule.
    const uint32_t now = Plat_TickMs();
    for (uint32_t& base : g_timerBase) base = now;
    g_frameClock = now;
    // 34. The drawing device.
    if (g_gpuScene || g_gpuPresent) {
        g_logAdapterModes = Sys_LogAdapterModes;
        const int result = D3d_Startup();
        if (result == 1) {
            CpuDrawing();
            Log_Debug(TEXT_GPU_FALLBACK);
            Msg_Box("", TEXT_GPU_FALLBACK);
        } else if (result == -1) {
            CpuDrawing();
            g_stopFlag = 1;
            return Fail();
        }
    }
    return 0;
}

} // namespace

int8_t App_StartUp()
{
    // The system report of a GPU drawing mode is composed at its step and completed by the
    // drawing device's bring-up; it is written once, when the start-up ends however it ends.
    Sys_HoldSystemReport();
    const int8_t result = StartUpSteps();
    Sys_ReleaseSystemReport();
    return result;
}

bool App_StartUpFailed()
{
    return s_startUpFailed;
}

int App_InitOnce()
{
    if (s_initOnceDone) return s_initOnceResult;
    s_initOnceDone = true;
    std::snprintf(g_scratchText, sizeof g_scratchText, "%s", SCRATCH_TEXT_MARKER);
    Rand_Seed(Plat_TickMs());
    Rand_SeedNoise(static_cast<uint32_t>(std::time(nullptr)));
    // The path walker's special characters (".", ":", "/") are a constant table.
    // The blend modes' tables are built when a layer first needs them.
    Blend_InitTablesOnDemand();
    // Evaluator entries and opcodes, the script-set engine switches, the machine's texts and
    // its thread records; the assignment operators are a constant table.
    Vm_InitOnce();
    Input_RegisterKeyHandlers();
    if (Text_CreateMessage() != 0) {
        s_initOnceResult = -1;
        return s_initOnceResult;
    }
    Font_BuildList();
    int major = 0;
    Sys_GetDirectXVersion(&major, nullptr, nullptr);
    g_directXVersion = major;
    g_errRevealCursor = RevealCursorForDialog;
    s_initOnceResult = 0;
    return s_initOnceResult;
}

int App_ProbeProjectFolder()
{
    std::string real;
    if (!Plat_ResolveGameName(g_projectFolder, &real) || !Plat_CanCreateFileIn(real, "ini"))
        g_folderReadOnly = 1;
    return 0;
}

void App_RequestClose()
{
    g_stopFlag = 1;
    s_closeRequested = true;
    WindowRecord* main = g_windows[0];
    if (!main || main->handle == WND_NO_HANDLE) {
        // No main window to close: the message loop ends at once.
        Wnd_PostQuit();
        return;
    }
    main->closeMode = CLOSE_QUIT;
    PlatEvent close;
    close.kind = PLAT_EV_CLOSE_REQUEST;
    close.slot = 0;
    Plat_PostEvent(close);
}

bool App_CloseRequested()
{
    return s_closeRequested.load();
}

void App_ResetRunState()
{
    s_startUpFailed = false;
    s_initOnceDone = false;
    s_initOnceResult = 0;
    s_closeRequested = false;
    g_running = 0;
    g_restartOnExit = 0;
    g_folderReadOnly = 0;
    App_ResetFrameState();
}

int App_WinMain(int argc, char** argv)
{
#if defined(__SSE__)
    // Flush-to-zero and denormals-are-zero: the pixel and motion arithmetic never slows down
    // on denormal values.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    // The game folder becomes the current folder and stands where the executable stands.
    // A copy of the program that carries its own game takes no game argument.
    const bool gameNamed = argc >= 2 && App_FileKind(Plat_ExecutablePath()) != APP_FILE_GAME;
    if (Foundation_Init(argc, argv, gameNamed) != 0) return 1;
    s_argc = argc;
    s_argv = argv;
    // One copy per executable: a refused copy asks the running one to the front and ends.
    if (App_GuardExecutable() != 0) return 0;
    if (App_ProbeAppendedPackage() < 0) {
        App_ReleaseMutexes();
        return 1;
    }
    if (g_screenSaverBuild && App_HandleScreenSaverSwitches(argc, argv) != 0) {
        App_ReleaseMutexes();
        return 0;
    }
    // The desktop connection (where Windows would set up COM). A failure shows at the window's
    // creation.
    Plat_VideoStart();
    g_running = 1;
    const int8_t started = App_StartUp();
    if (started == 0) {
        App_OpenEngineThread();
        RunMainLoop();
    }
    App_ShutdownSequence();
    Plat_ActivationStop();
    Wnd_DestroyAll();
    Plat_VideoStop();
    App_ReleaseMutexes();
    if (g_restartOnExit) App_Restart(gameNamed, argc, argv);
    return App_StartUpFailed() || g_errFatalReported ? 1 : 0;
}

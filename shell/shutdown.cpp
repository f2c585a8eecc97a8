// The shutdown sequence. It runs once on the main thread after the message loop, also after a
// start-up that quit early, so every step releases only what was started. The stop flag comes
// first: the sound and engine threads end on it, and only then are the workers joined, so no
// frame can post to a pool that is going away.
#include "include/display_sizes.h"
#include "include/emote_wrapper.h"
#include "include/engine_state.h"
#include "include/player_settings.h"
#include "layers/pool.h"
#include "media/emote_bridge.h"
#include "media/flash.h"
#include "media/motion.h"
#include "media/movie.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "render/device.h"
#include "savedata/savedata.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "sound/sound.h"
#include "text/text.h"

void App_ShutdownSequence()
{
    g_stopFlag = 1;
    Snd_Shutdown();
    App_JoinEngineThread();
    App_StopWorkerPool();
    if (g_emoteReady) {
        Emote_ReleaseSlots();
        if (g_emoteDriver) EmoteDll_ReleaseDriver(g_emoteDriver);
        g_emoteDriver = 0;
    }
    if (g_gpuScene || g_gpuPresent) D3d_ReleaseAll();
    App_StopMovieGraph();
    App_CloseMciMovie();
    for (int slot : {MENU_SLOT_BAR, MENU_SLOT_POPUP, MENU_SLOT_TRAY}) Menu_DestroySlot(slot);
    if (g_fullScreen && g_windows[0] && Disp_EnterWindowed(g_windows[0]) == 0) {
        g_fullScreen = 0;
        g_maximized = 0;
    }
    Plat_CursorShow(true);
    App_EndTimerPeriod();
    App_ReleaseGlyphSurfaces();
    Sd_DropPending(-1);
    App_ReleaseFlashControl();
    Flash_DestroyHostWindow();
    if (g_emoteReady) Emote_FreeBridge();
}

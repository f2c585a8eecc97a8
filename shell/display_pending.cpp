// Stand-in for the display code's sizing handlers and maximise bookkeeping. Until it lands
// the picture keeps its size whatever the window does; the style change and the frame
// measure are made on the window itself. The display modes replace this file.
#include "shell/display.h"

#include "platform/window.h"
#include "shell/window.h"

int32_t g_frameExtraWidth = 0;
int32_t g_frameExtraHeight = 0;
uint8_t g_frameExtraKept = 0;
int32_t g_savedClientWidth = 0;
int32_t g_savedClientHeight = 0;
int32_t g_savedOutputWidth = 0;
int32_t g_savedOutputHeight = 0;
uint8_t g_restoreFromMaximized = 0;

void Wnd_OnMove(WindowRecord*, int, int) {}
void Wnd_OnSize(WindowRecord*, int, int) {}
void Wnd_OnPosChanged(WindowRecord*) {}

void Wnd_GetFrameExtra(WindowRecord* record, int* width, int* height)
{
    PlatInsets in = Plat_WindowFrameInsets(record->handle);
    *width = in.left + in.right;
    *height = in.top + in.bottom;
}

void Wnd_SetStyle(WindowRecord* record, bool resizable)
{
    Plat_WindowSetResizable(record->handle, resizable);
}

void Disp_DisableComposition()
{
    // Nothing is switched off: the desktop compositor stays as the player has it.
}

int Disp_EnterWindowed(WindowRecord*)
{
    // Nothing ever enters full screen yet, so there is no way back to take.
    return -1;
}

// Display modes: windowed and full screen, the aspect modes, display resolutions and
// monitors. The window procedure hands the main window's moves and sizes here; the
// maximise bookkeeping keeps what the way back needs. The sizes themselves are the shared
// display sizes (include/display_sizes.h).
#pragma once
#include <cstdint>

struct WindowRecord;

// The window procedure's sizing handlers.
void Wnd_OnMove(WindowRecord* record, int x, int y);
void Wnd_OnSize(WindowRecord* record, int width, int height);
void Wnd_OnPosChanged(WindowRecord* record);
// The frame's extra width and height under the window's current style.
void Wnd_GetFrameExtra(WindowRecord* record, int* width, int* height);
// Gives the window a sizing frame or takes it away.
void Wnd_SetStyle(WindowRecord* record, bool resizable);

// Kept when a maximise is accepted, for the way back.
extern int32_t g_frameExtraWidth;
extern int32_t g_frameExtraHeight;
extern uint8_t g_frameExtraKept;
extern int32_t g_savedClientWidth;
extern int32_t g_savedClientHeight;
extern int32_t g_savedOutputWidth;
extern int32_t g_savedOutputHeight;
extern uint8_t g_restoreFromMaximized;

// Switches the desktop compositor off for the run where the settings ask for it.
void Disp_DisableComposition();
// Back from full screen to the window; 0 or -1.
int Disp_EnterWindowed(WindowRecord* record);

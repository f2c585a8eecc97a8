// The Flash host: a Flash movie plays in a child window of the main window and answers
// questions about its frames and variables (command slots 23 to 25). Here it behaves as on a
// machine without the Flash control.
#pragma once

#include <cstdint>

// The Flash window's rectangle in the picture's logical pixels: 0, or -1 when there is no
// Flash window.
int Flash_WindowRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Places the Flash window in the main window's client area (client pixels).
void Flash_PlaceWindow(int32_t x, int32_t y, int32_t width, int32_t height);
// Releases the Flash control, when one was created (shutdown).
void App_ReleaseFlashControl();
// Destroys the Flash host window, when one exists (shutdown).
void Flash_DestroyHostWindow();
// Back to the host as a run starts: no window, no file, no rectangle kept. A run never
// needs it (the rectangle is kept from one open to the next); a test that opens movies does.
void Flash_ResetHost();

// Slot 23: opens a Flash movie. Slot 24: closes it. Slot 25: stores its state into a script
// variable.
int Cmd_FlashOpen();
int Cmd_FlashClose();
int Cmd_FlashQuery();

// Stand-in for the Flash host: no Flash control or host window is ever created, so the
// shutdown finds nothing to release; the Flash commands stop the program as an unassigned
// command code does. The Flash host replaces this file.
#include "media/flash.h"

#include "vm/command_table.h"

int Flash_WindowRect(int32_t*, int32_t*, int32_t*, int32_t*)
{
    return -1;
}

void Flash_PlaceWindow(int32_t, int32_t, int32_t, int32_t)
{
    // No Flash window exists to place.
}

void App_ReleaseFlashControl()
{
    // No Flash control is ever created.
}

void Flash_DestroyHostWindow()
{
    // No Flash host window is ever created.
}

int Cmd_FlashOpen()
{
    return Cmd_Unknown();
}
int Cmd_FlashClose()
{
    return Cmd_Unknown();
}
int Cmd_FlashQuery()
{
    return Cmd_Unknown();
}

// Stand-in for what the windows need from the layers and the frame output: until the layer
// records exist no layer set can be marked or hit-tested (both say so), and a repaint shows
// the window's kept picture again. Replaced by the layers and the frame output.
#include "platform/surface.h"
#include "shell/pending.h"
#include "shell/window.h"

int Wnd_MarkLayerSetChanged(WindowRecord*)
{
    return -1;
}

int64_t Wnd_HitTestPixel(WindowRecord*)
{
    return -1;
}

int Out_PresentFrame(WindowRecord* record)
{
    int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE) return -1;
    return Plat_SurfacePresent(handle);
}

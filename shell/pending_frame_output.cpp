// Stand-in for what the frame step calls in the layers, the compositor and the frame output.
// No layer record exists yet: the layer tree's nodes carry zeroed blocks, nothing is deferred
// or dirty, so composing does nothing and reports nothing, and there are no change marks to
// empty. The output puts each window's kept picture on the screen the first time the window
// is output (an uncovered window shows it again through Wnd_Repaint); nothing changes that
// picture until layers are drawn into it. Replaced by the layers, the compositor and the
// frame output.
#include "include/engine_state.h"
#include "include/window_record.h"
#include "platform/surface.h"
#include "shell/pending_app.h"

uint8_t g_sceneDirty = 0;

void Layer_RegisterTreeOwner() {}

void Layer_ApplyPending(TreeNode*) {}

int Comp_DrawWindow(WindowRecord*)
{
    return g_stopFlag;
}

int Out_PaintWindow(WindowRecord* window)
{
    const int32_t handle = window->handle;
    if (handle != WND_NO_HANDLE && Plat_SurfacePresentCount(handle) == 0) Out_PresentFrame(window);
    return g_stopFlag;
}

void App_ClearLayerChanges(TreeNode*) {}

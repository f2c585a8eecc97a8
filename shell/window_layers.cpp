// What the windows ask of the layer set they show: a whole redraw after the desktop uncovered
// them, the pixel under the cursor for the drag hit test, and the kept frame shown again.
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "platform/surface.h"
#include "shell/window.h"

int Wnd_MarkLayerSetChanged(WindowRecord* record)
{
    TreeNode* node = record->layerNode;
    LayerRecord* r = node ? Layer_Record(node) : nullptr;
    if (!r) return -1;
    Layer_MarkWholePicture(r);
    Layer_MarkDirty(node);
    return 0;
}

int64_t Wnd_HitTestPixel(WindowRecord* record)
{
    const LayerRecord* layer = g_hitTestLayer;
    if (!layer || !layer->pixels || !g_hitTestNode) return -1;
    // The layer's place in the window: its position and every ancestor's, up to the tree's
    // unnamed root (low 32 bits each, as positions are kept for the picture).
    int64_t x = 0, y = 0;
    for (const TreeNode* n = g_hitTestNode; n && n->name; n = n->parent) {
        if (const LayerRecord* r = Layer_Record(n)) {
            x += static_cast<int32_t>(r->x);
            y += static_cast<int32_t>(r->y);
        }
    }
    const int64_t px = record->cursorX - x, py = record->cursorY - y;
    if (px < 0 || py < 0 || px >= layer->width || py >= layer->height) return -1;
    const uint8_t* p = layer->pixels + (py * layer->width + px) * 4;
    return (static_cast<int64_t>(p[2]) << 16) | (p[1] << 8) | p[0];
}

int Wnd_ShowKeptFrame(WindowRecord* record)
{
    const int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE) return -1;
    return Plat_SurfacePresent(handle);
}

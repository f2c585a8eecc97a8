// The layer tree's nodes: creating leaves and groups, the tree owner hooks that make the
// root and "W0" at start-up, deferred visibility and opacity, marking a group chain
// changed, and order keys.
#include "foundation/tree.h"
#include "include/project_settings.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_place.h"

#include <algorithm>

namespace {

// Attaches a record with a cleared width x height picture to a new group node and marks it
// wholly changed; a group with a side of 0 or less holds no picture and draws nothing. 0, or
// -1 after a report (the node keeps what it got; the caller frees it).
int SetUpGroup(TreeNode* node, int32_t width, int32_t height)
{
    LayerRecord* r = Tree_NewLayerRecord(node);
    if (!r) return -1;
    uint8_t* pixels = nullptr;
    if (width >= 1 && height >= 1) {
        pixels = Layer_NewPixelBuffer(width, height);
        if (!pixels) return -1;
    }
    r->width = width;
    r->height = height;
    r->pixels = pixels; // zeroed: the cleared picture
    Layer_MarkWholePicture(r);
    Layer_MarkDirtyChain(node);
    return 0;
}

int AttachMainGroup(TreeNode* node)
{
    return SetUpGroup(node, g_logicalWidth, g_logicalHeight) == 0 ? 0 : -1;
}

} // namespace

TreeNode* Layer_CreateNode(TreeNode* root, const char* path, uint8_t group, int64_t order)
{
    return Tree_CreateNode(root, path, group, order);
}

LayerRecord* Layer_Create(const char* path, int32_t width, int32_t height, int64_t order)
{
    TreeNode* node = Layer_CreateNode(g_layerRoot, path, 1, order);
    if (!node) return nullptr;
    if (SetUpGroup(node, width, height) != 0) {
        Layer_FreeNode(node);
        return nullptr;
    }
    return Layer_Record(node);
}

void Layer_ApplyPending(TreeNode* first)
{
    for (TreeNode* node = first; node; node = node->nextSibling) {
        if (LayerRecord* r = Layer_Record(node)) {
            bool changed = false;
            if (r->pendingVisibleSet) {
                r->pendingVisibleSet = 0;
                if (r->pendingVisible != r->visible) {
                    r->visible = r->pendingVisible;
                    changed = true;
                }
            }
            if (r->pendingOpacitySet) {
                r->pendingOpacitySet = 0;
                if (r->pendingOpacity != r->opacity) {
                    r->opacity = r->pendingOpacity;
                    changed = true;
                }
            }
            if (changed) {
                g_sceneDirty = 1;
                Layer_MarkDirty(node);
            }
        }
        if (node->group) Layer_ApplyPending(node->firstChild);
    }
}

void Layer_MarkDirtyChain(TreeNode* node)
{
    for (TreeNode* n = node; n; n = n->parent) {
        LayerRecord* r = Layer_Record(n);
        if (!r) break;
        r->dirty = 1;
        // The whole picture, at least: a rectangle in the parent's coordinates would leave
        // part of this picture stale once another mark had made the union start elsewhere.
        const LayerRect place = Layer_Place(*r);
        const LayerRect whole = {0, 0, std::max<int64_t>(r->width - 1, place.x2),
                                 std::max<int64_t>(r->height - 1, place.y2)};
        if (r->mergeCount == 0) {
            r->dirtyRect = whole;
        } else {
            LayerRect& d = r->dirtyRect;
            d = {std::min(d.x1, whole.x1), std::min(d.y1, whole.y1), std::max(d.x2, whole.x2),
                 std::max(d.y2, whole.y2)};
        }
        r->dirtyRectValid = 1;
        r->mergeCount += 1;
    }
}

void Layer_MarkWholePicture(LayerRecord* r)
{
    r->fullRedraw = 1;
    r->dirtyRectValid = 1;
    r->dirtyRect = {0, 0, int64_t{r->width} - 1, int64_t{r->height} - 1};
    r->dirty = 1;
}

void App_ClearLayerChanges(TreeNode* first)
{
    for (TreeNode* n = first; n; n = n->nextSibling) {
        if (LayerRecord* r = Layer_Record(n)) {
            r->mergeCount = 0;
            r->dirty = 0;
            r->dirtyRectValid = 0;
            r->updateRect = LAYER_RECT_EMPTY;
        }
        if (n->group) App_ClearLayerChanges(n->firstChild);
    }
}

int Layer_SetOrder(TreeNode* node, int64_t order)
{
    if (!node || !node->parent) return 0;
    Tree_UnlinkNode(node);
    Tree_InsertChild(node->parent, node, order);
    return 1;
}

int Layer_SwapOrder(TreeNode* a, TreeNode* b)
{
    if (!a || !b) return 0;
    const int64_t first = a->priority, second = b->priority;
    Layer_SetOrder(a, second);
    Layer_SetOrder(b, first);
    return 1;
}

void Layer_InitRootRecord(TreeNode* root)
{
    if (LayerRecord* r = Layer_Record(root)) {
        r->width = g_logicalWidth;
        r->height = g_logicalHeight;
    }
}

void Layer_RegisterTreeOwner()
{
    g_treeOwners[TREE_LAYERS] = {sizeof(LayerRecord), Layer_InitRootRecord, AttachMainGroup};
}

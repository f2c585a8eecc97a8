// The CPU compositor: dirty marks up the tree, and each frame the dirty rectangle of every
// window's root and of the groups below it composed again from the children.
#include "layers/compositor.h"
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/layer_gpu.h"
#include "include/player_settings.h"
#include "layers/blend.h"
#include "layers/blit.h"
#include "layers/layer.h"
#include "layers/layer_place.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"

#include <algorithm>

namespace {

// Marks the node's place in its parent, then the parent's in the grandparent, and so on.
void MarkUpward(TreeNode* node)
{
    for (TreeNode* n = node; n->parent; n = n->parent) {
        const LayerRecord* r = Layer_Record(n);
        LayerRecord* p = Layer_Record(n->parent);
        if (!r || !p) break;
        const LayerRect place = Layer_Place(*r);
        if (place.x1 >= p->width || place.y1 >= p->height || place.x2 < 0 || place.y2 < 0) continue;
        p->dirty = 1;
        LayerRect& d = p->dirtyRect;
        if (p->mergeCount == 0 || !p->dirtyRectValid) {
            d = place;
            p->dirtyRectValid = 1;
            p->mergeCount += 1;
        } else {
            d = {std::min(d.x1, place.x1), std::min(d.y1, place.y1), std::max(d.x2, place.x2),
                 std::max(d.y2, place.y2)};
        }
    }
}

// Every other node of the layer tree that carries `record`: a shared record's change shows
// in each place it is drawn.
void MarkSharers(TreeNode* node, const TreeNode* except, const LayerRecord* record)
{
    for (TreeNode* child = node->firstChild; child; child = child->nextSibling) {
        if (child != except && child->payload == record) MarkUpward(child);
        if (child->group) MarkSharers(child, except, record);
    }
}

// The dirty rectangle held inside the picture.
void ClampToPicture(LayerRecord& r)
{
    LayerRect& d = r.dirtyRect;
    const int64_t right = int64_t{r.width} - 1, bottom = int64_t{r.height} - 1;
    d.x1 = std::clamp<int64_t>(d.x1, 0, right);
    d.x2 = std::clamp<int64_t>(d.x2, 0, right);
    d.y1 = std::clamp<int64_t>(d.y1, 0, bottom);
    d.y2 = std::clamp<int64_t>(d.y2, 0, bottom);
}

// Mask threshold as drawing uses it: 0 hides the layer, 256 and above mean no mask.
int Threshold(const LayerRecord& k)
{
    return std::clamp<int>(k.maskThreshold, 0, 256);
}

// A child that alone decides every pixel of the rectangle: drawn on the CPU, opaque, copied
// as it is, and covering the rectangle. Only such a child lets the children below it go
// undrawn; one the CPU does not draw, or one without a picture, would leave stale pixels.
bool Covers(const TreeNode* child, const LayerRect& d)
{
    const LayerRecord* k = Layer_Record(child);
    if (!k || k->visible != 1 || k->blendMode != BLEND_NORMAL || k->opacity != 256 || k->hasAlpha ||
        (k->maskPath[0] && Threshold(*k) < 256) || k->gpuKind != LAYER_KIND_CPU || !k->pixels)
        return false;
    const LayerRect c = Layer_Place(*k);
    return c.x1 <= d.x1 && c.y1 <= d.y1 && c.x2 >= d.x2 && c.y2 >= d.y2;
}

// The mask layer a child names, or null (no mask, or no such layer). -1 after the path
// could not be normalised.
int FindMask(const LayerRecord& k, TreeNode** mask)
{
    *mask = nullptr;
    if (!k.maskPath[0]) return 0;
    char path[TREE_PATH_BYTES];
    if (Tree_NormalizePath(path, k.maskPath, g_layerPath, 0) < 0) return -1;
    if (g_layerRoot) *mask = Tree_FindPath(g_layerRoot, path, 0);
    return 0;
}

// The ramp of a masked layer: the rule ramp at the mask threshold, scaled by the opacity.
void BuildMaskRamp(int threshold, int vagueness, int opacity)
{
    Cg_BuildRuleRamp(threshold, vagueness);
    for (int32_t& w : g_ruleRamp) w = static_cast<int32_t>((int64_t{w} * opacity) >> 8);
}

// Draws child K into the target picture (node N, record R) over R's dirty rectangle d.
int DrawChild(LayerRecord& R, TreeNode* K)
{
    if (K->group && Comp_ComposeLayer(K, 1) != 0) return -1;
    LayerRecord* k = Layer_Record(K);
    if (!k) return 0;
    const LayerRect& d = R.dirtyRect;
    const LayerRect c = Layer_Place(*k);
    const int opacity = Blend_ClampOpacity(k->opacity);
    const int threshold = Threshold(*k);
    if (!k->visible || opacity == 0 || (k->maskPath[0] && threshold == 0) || c.x1 > d.x2 || c.y1 > d.y2 ||
        c.x2 < d.x1 || c.y2 < d.y1 || k->gpuKind != LAYER_KIND_CPU)
        return 0;

    const BlitRect blit = Comp_ClipBlit(&R, k);

    TreeNode* maskNode = nullptr;
    if (FindMask(*k, &maskNode) != 0) return -1;
    if (!k->pixels) {
        k->composed = 1;
        return 0;
    }
    // A mask layer without a picture masks nothing.
    const LayerRecord* m = Layer_Record(maskNode);
    const bool masked = m && m->pixels && threshold < 256;
    const int32_t code = k->hasAlpha ? (masked ? JOB_COMPOSE_MASKED_ALPHA : JOB_COMPOSE_ALPHA)
                                     : (masked ? JOB_COMPOSE_MASKED : JOB_COMPOSE_OPAQUE);
    if (masked) {
        if (m->width != k->width || m->height != k->height) {
            Err_ReportScriptf(ERR_LAYER_MASK_SIZE, 1, K->name, k->width, k->height, maskNode->name, m->width,
                              m->height);
            return -1;
        }
        BuildMaskRamp(threshold, k->maskVagueness, opacity);
    }

    ComposeJob job{};
    job.target = R.pixels;
    job.targetWidth = R.width;
    job.layer = k->pixels;
    job.layerWidth = k->width;
    job.mask = masked ? m->pixels : nullptr;
    job.maskWidth = masked ? m->width : 0;
    job.srcX = blit.srcX;
    job.srcY = blit.srcY;
    job.dstX = blit.dstX;
    job.dstY = blit.dstY;
    job.width = blit.width;
    job.height = blit.height;
    job.blendMode = k->blendMode;
    job.opacity = opacity;
    job.maskThreshold = threshold;
    job.maskVagueness = k->maskVagueness;
    Pool_Compose(code, job);
    k->composed = 1;
    return 0;
}

} // namespace

int Layer_MarkDirty(TreeNode* node)
{
    if (!node) return 0;
    MarkUpward(node);
    const LayerRecord* r = Layer_Record(node);
    if (r && r->refCount > 1 && g_layerRoot) MarkSharers(g_layerRoot, node, r);
    return 0;
}

void Comp_MergeUpdateRect(TreeNode* node)
{
    LayerRecord* r = Layer_Record(node);
    if (!r) return;
    LayerRect& u = r->updateRect;
    const LayerRect& d = r->dirtyRect;
    u = {std::min(u.x1, d.x1), std::min(u.y1, d.y1), std::max(u.x2, d.x2), std::max(u.y2, d.y2)};
    if (r->fullRedraw) {
        r->fullRedraw = 0;
        u = {0, 0, int64_t{r->width} - 1, int64_t{r->height} - 1};
    }
}

BlitRect Comp_ClipBlit(const LayerRecord* target, const LayerRecord* child)
{
    // The intersection, whatever side the child overflows on.
    const LayerRect& d = target->dirtyRect;
    const LayerRect c = Layer_Place(*child);
    const int64_t x0 = std::max(c.x1, d.x1), x1 = std::min(c.x2, d.x2);
    const int64_t y0 = std::max(c.y1, d.y1), y1 = std::min(c.y2, d.y2);
    if (x1 < x0 || y1 < y0) return {};
    return {static_cast<int32_t>(x0 - c.x1),   static_cast<int32_t>(y0 - c.y1),
            static_cast<int32_t>(x0),          static_cast<int32_t>(y0),
            static_cast<int32_t>(x1 - x0 + 1), static_cast<int32_t>(y1 - y0 + 1)};
}

int Comp_ComposeLayer(TreeNode* node, uint8_t groupCall)
{
    LayerRecord* R = Layer_Record(node);
    if (!R) return 0;
    // A group is drawn into its parent as an opaque picture, whatever its alpha bytes hold;
    // a window's root keeps them.
    R->hasAlpha = groupCall ? 0 : 1;
    if (!R->pixels || !R->dirtyRectValid) return 0;
    ClampToPicture(*R);
    Comp_MergeUpdateRect(node);
    const LayerRect d = R->dirtyRect;

    TreeNode* start = nullptr;
    for (TreeNode* k = node->lastChild; k && !start; k = k->prevSibling)
        if (Covers(k, d)) start = k;
    if (start) {
        // Groups under the covering child are not drawn, but their own pictures still
        // follow their changes, so they are right again the moment they are uncovered.
        for (TreeNode* k = node->firstChild; k != start; k = k->nextSibling)
            if (k->group && Comp_ComposeLayer(k, 1) != 0) return -1;
    } else {
        const int32_t bytes = static_cast<int32_t>(d.x2 - d.x1 + 1) * 4;
        for (int64_t y = d.y1; y <= d.y2; ++y) Px_Clear(R->pixels + (y * R->width + d.x1) * 4, bytes);
        start = node->firstChild;
    }
    for (TreeNode* k = start; k; k = k->nextSibling)
        if (DrawChild(*R, k) != 0) return -1;
    return 0;
}

int Comp_DrawWindow(WindowRecord* window)
{
    if (!window || !window->show || !window->layerNode) return g_stopFlag;
    LayerRecord* R = Layer_Record(window->layerNode);
    if (!R || !R->visible) return g_stopFlag;
    if (window->index == 0 && g_gpuScene && g_sceneDirty) {
        g_sceneDirty = 0;
        Layer_MarkWholePicture(R);
        Layer_ApplyPending(g_layerRoot ? g_layerRoot->firstChild : nullptr);
        Gpu_DrawFrame();
    }
    window->drawn = 1;
    if (R->dirty && Comp_ComposeLayer(window->layerNode, 0) != 0) return -1;
    return g_stopFlag;
}

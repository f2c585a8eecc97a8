// Layer records: their defaults, sharing between nodes, freeing once the last node lets
// go, the picture buffer rule and loading a picture into a record.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "foundation/tree.h"
#include "include/emote_wrapper.h"
#include "include/layer_gpu.h"
#include "include/picture_load.h"
#include "include/window_record.h"
#include "layers/layer.h"


uint8_t g_sceneDirty = 0;
TreeNode* g_readbackLayer = nullptr;
void (*g_messageLayerFreed)(TreeNode* node) = nullptr;
void (*g_layerFreeGifFrames)(LayerRecord* record) = nullptr;
void (*g_layerFreeFrameSet)(LayerRecord* record) = nullptr;

namespace {

void SetDefaults(LayerRecord* r)
{
    r->visible = 1;
    r->opacity = 256;
    r->width = 1;
    r->height = 1;
    r->maskThreshold = 256;
    r->scaleX = 10000;
    r->scaleY = 10000;
    r->saturation = 128;
    r->colour = 0x808080;
    r->motionRatio1 = r->motionRatio2 = r->motionRatio3 = 1.0f;
    r->motionPersistent = 1;
}

// The hit-test layer of the windows names both a node and a record; either going away must
// not leave the window procedure reading freed memory.
void ForgetHitTest()
{
    g_hitTestEnabled = 0;
    g_hitTestLayer = nullptr;
    g_hitTestNode = nullptr;
}

// Frees what the record owns, then the record.
void ReleaseRecord(LayerRecord* r)
{
    Tex_ReleaseLayer(r);
    Px_Free(r->pixels);
    r->pixels = nullptr;
    Layer_FreeFrameData(r);
    if (r->gifFrames && g_layerFreeGifFrames) g_layerFreeGifFrames(r);
    r->gifFrames = nullptr;
    if (g_emoteReady) {
        Gpu_ReleaseMotion(r);
        g_sceneDirty = 1;
    }
    // The motion players' saved state and timeline names go with the record.
    for (char** buffer : {&r->motionVariables, &r->motionMainTimeline, &r->motionSecondTimeline}) {
        Px_Free(*buffer);
        *buffer = nullptr;
    }
    r->gpuKind = LAYER_KIND_CPU;
    if (g_hitTestLayer == r) ForgetHitTest();
    Px_Free(r);
}

} // namespace

int Tree_AttachLayerRecord(TreeNode* node)
{
    if (!node) return 1;
    auto* r = static_cast<LayerRecord*>(Px_AllocZeroed(sizeof(LayerRecord)));
    if (!r) {
        Err_Report(ERR_NO_MEMORY, 1);
        return 1;
    }
    SetDefaults(r);
    node->payload = r;
    r->refCount += 1;
    return 0;
}

LayerRecord* Tree_NewLayerRecord(TreeNode* node)
{
    if (!node || Tree_AttachLayerRecord(node) != 0) return nullptr;
    return Layer_Record(node);
}

LayerRecord* Tree_ShareLayerRecord(TreeNode* node, LayerRecord* record)
{
    if (!node) return nullptr;
    Tree_AddLayerRef(node, record);
    return record;
}

int Tree_AddLayerRef(TreeNode* node, LayerRecord* record)
{
    if (node && record) {
        node->payload = record;
        record->refCount += 1;
    }
    return 0;
}

void Layer_FreeNode(TreeNode* node)
{
    if (!node) return;
    // A group freed on its own takes its children with it rather than leaving them
    // unreachable.
    while (node->firstChild) Layer_DeleteTree(node->firstChild);

    LayerRecord* r = Layer_Record(node);
    if (r) r->windowRoot = 0;
    // Checked whatever the flag says: a window must never keep a freed node.
    for (WindowRecord* w : g_windows)
        if (w && w->layerNode == node) w->layerNode = nullptr;
    if (r && r->messageLayer) {
        r->messageLayer = 0;
        if (g_messageLayerFreed) g_messageLayerFreed(node);
    }
    if (g_readbackLayer == node) g_readbackLayer = nullptr;
    if (g_hitTestNode == node) ForgetHitTest();

    Tree_UnlinkNode(node);
    if (r && r->refCount > 0 && --r->refCount == 0) ReleaseRecord(r);
    node->payload = nullptr;
    Tree_FreeNode(node);
}

void Layer_DeleteTree(TreeNode* node)
{
    if (!node) return;
    for (TreeNode* child = node->firstChild; child;) {
        TreeNode* next = child->nextSibling;
        if (child->group)
            Layer_DeleteTree(child);
        else
            Layer_FreeNode(child);
        child = next;
    }
    Layer_FreeNode(node);
}

void Layer_FreeFrameData(LayerRecord* record)
{
    if (!record || !record->frameSet) return;
    if (g_layerFreeFrameSet) g_layerFreeFrameSet(record);
    record->frameSet = nullptr;
}

int Layer_LoadPicture(LayerRecord* record, const char* name)
{
    record->pictureName[0] = '\0';
    if (!name || !*name) return Img_SetPlaceholder(record, "") == 0 ? 0 : -1;
    return Img_LoadIntoLayer(record, name) == 0 ? 0 : -1;
}

uint8_t* Layer_NewPixelBuffer(int32_t width, int32_t height)
{
    // The report of a failed allocation names no file: the buffer is the engine's own.
    return Px_AllocPicture(nullptr, width, height, "", PX_PICTURE_CLEAR);
}

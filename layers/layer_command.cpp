// Command slot 1, the layer command: finds the layer by path, creates it when the arguments
// allow, loads a picture into it and sets its size, position, order, deferred visibility
// and opacity, mask, blend mode, alpha taken from another layer, GPU drawing values and
// texture upload, and the values kept only for scripts. Steps run in a fixed order; a
// change collected on the way marks the layer dirty once at the end. Whatever ran before a
// failure stays done.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/str.h"
#include "include/engine_state.h"
#include "include/layer_gpu.h"
#include "include/player_settings.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "layers/layer_commands.h"
#include "layers/pixel_kernels.h"
#include "vm/arg.h"
#include "vm/command_table.h"
#include "vm/var.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace layer_args;

namespace {

// Parameters of the layer command.
enum : int {
    P_PATH = 0,
    P_NUMBER = 1,
    P_VISIBLE = 2,
    P_OPACITY = 3,
    P_X = 4,
    P_Y = 5,
    P_ORDER = 6,
    P_WIDTH = 7,
    P_HEIGHT = 8,
    P_TEX_OPTION = 11,
    P_TEXTURE = 12,
    P_READBACK = 13,
    P_GPU_DRAW = 14,
    P_X100 = 15,
    P_Y100 = 16,
    P_SCALE_X = 17,
    P_SCALE_Y = 18,
    P_ROTATION1 = 19,
    P_ORIGIN_X = 22,
    P_ORIGIN_Y = 23,
    P_MOTION_X = 24,
    P_MOTION_Y = 25,
    P_VALUE3 = 26,
    P_SATURATION = 27,
    P_COLOUR = 28,
    P_USER_BYTE = 29,
    P_PARTNER = 30,
    P_CROSS_FADE = 31,
    P_KEEP_BUFFER = 32,
    P_FILE = 33,
    P_SHARE = 34,
    P_ALPHA_SOURCE = 35,
    P_MASK_THRESHOLD = 37,
    P_MASK = 38,
    P_MASK_NUMBER = 39,
    P_MASK_VAGUENESS = 40,
    P_BLEND = 41,
    P_VALUE1 = 43,
    P_VALUE2 = 44,
};

constexpr int32_t TEX_TILE_WIDTH = 512, TEX_TILE_HEIGHT = 256;

// Stores v into a field of narrower type (its low part: 70000 in a 16-bit field is 4464);
// true when the field changed.
template <class T> bool Store(T& field, int64_t v)
{
    const T next = static_cast<T>(v);
    const bool changed = next != field;
    field = next;
    return changed;
}

// A size parameter as a picture side: values beyond 32 bits stay out of range.
int32_t Side(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Copies a text into one of the record's 261-byte buffers, cut on a character boundary.
void CopyPath(char* out, const std::string& text)
{
    size_t n = 0;
    for (const char* p = text.c_str(); *p;) {
        const size_t len = static_cast<size_t>(Str_CharLen(p));
        if (n + len >= LAYER_PATH_BYTES) break;
        std::memcpy(out + n, p, len);
        n += len;
        p += len;
    }
    out[n] = '\0';
}

// Creates the leaf at `path` with its record: a new one when a picture is given, else the
// record of the layer the share parameter names. Null after a report, with nothing left in
// the tree.
TreeNode* CreateLeaf(const char* path, int64_t order, const char* command)
{
    TreeNode* node = Layer_CreateNode(g_layerRoot, path, 0, order);
    if (!node) return nullptr;
    LayerRecord* record = nullptr;
    if (Has(P_FILE)) {
        record = Tree_NewLayerRecord(node);
    } else if (*Str(P_SHARE)) {
        // An empty share path names nothing to look up: the new node goes again, unreported.
        char share[TREE_PATH_BYTES];
        if (Tree_NormalizePath(share, Str(P_SHARE), g_layerPath, 0) >= 0) {
            LayerRecord* source = Layer_Record(FindLayer(share, false));
            if (source)
                record = Tree_ShareLayerRecord(node, source);
            else
                Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, command, share);
        }
    }
    if (!record) {
        Layer_FreeNode(node);
        return nullptr;
    }
    return node;
}

// The alpha bytes of the picture become the blue bytes of a source layer of the same size.
// 0 (also when there is no such source with a picture), or -1 after the size box.
int TakeAlpha(LayerRecord& r)
{
    char path[TREE_PATH_BYTES];
    if (Tree_NormalizePath(path, Str(P_ALPHA_SOURCE), g_layerPath, 0) < 0) return -1;
    const LayerRecord* source = Layer_Record(FindLayer(path, false));
    if (!source || !source->pixels) return 0;
    if (source->width != r.width || source->height != r.height) {
        Msg_Box("", "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
        g_stopFlag = 1;
        return -1;
    }
    if (!r.pixels) return 0;
    const size_t count = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    for (size_t i = 0; i < count; ++i) r.pixels[4 * i + 3] = source->pixels[4 * i];
    r.hasAlpha = 1;
    return 0;
}

// One side of a group's picture set anew: a cleared picture of the new size, composed at
// once. A size the buffer rule refuses (wider or taller than any picture) keeps the old size
// and picture together. A side of 0 or less is taken as it is: the group then holds no
// picture and draws nothing until both sides are positive again.
int ResizeGroup(TreeNode* node, LayerRecord& r, int32_t width, int32_t height)
{
    Layer_MarkDirtyChain(node);
    if (width < 1 || height < 1) {
        Px_Free(r.pixels);
        r.pixels = nullptr;
        r.width = width;
        r.height = height;
        return 0;
    }
    uint8_t* pixels = Layer_NewPixelBuffer(width, height);
    if (!pixels) return -1;
    Px_Free(r.pixels);
    r.pixels = pixels;
    r.width = width;
    r.height = height;
    Layer_MarkWholePicture(&r);
    Layer_MarkDirtyChain(node);
    Layer_ApplyPending(g_layerRoot ? g_layerRoot->firstChild : nullptr);
    // The group is brought up to date at once, not only at the next frame.
    return Comp_ComposeLayer(node, 1);
}

// A leaf's picture cut or extended to width x height: its top-left part kept, the rest
// opaque black.
int ResizeLeaf(TreeNode* node, LayerRecord& r, int32_t width, int32_t height)
{
    Layer_MarkDirty(node);
    uint8_t* pixels = Layer_NewPixelBuffer(width, height);
    if (!pixels) return -1;
    const int32_t row = width * 4;
    for (int32_t y = 0; y < height; ++y)
        Px_FillDwords(pixels + static_cast<size_t>(y) * row, row, 0xFF000000u);
    if (r.pixels) {
        const int32_t keep = std::min(r.width, width) * 4;
        for (int32_t y = 0; y < std::min(r.height, height); ++y)
            Px_Copy(pixels + static_cast<size_t>(y) * row, r.pixels + static_cast<size_t>(y) * r.width * 4,
                    keep);
    }
    Px_Free(r.pixels);
    r.pixels = pixels;
    r.width = width;
    r.height = height;
    Layer_MarkDirty(node);
    return 0;
}

void MarkOldPlace(TreeNode* node)
{
    if (node->group)
        Layer_MarkDirtyChain(node);
    else
        Layer_MarkDirty(node);
}

// A position and its twin in hundredths of a pixel. The old area is marked before a new
// value is stored.
bool MovePixels(TreeNode* node, int p, int64_t& pixels, int64_t& hundredths)
{
    const int64_t next = Layer_AssignOp(Op(p), pixels, Num(p));
    if (next == pixels) return false;
    MarkOldPlace(node);
    pixels = next;
    hundredths = static_cast<int64_t>(static_cast<uint64_t>(next) * 100u);
    return true;
}
bool MoveHundredths(TreeNode* node, int p, int64_t& pixels, int64_t& hundredths)
{
    const int64_t next = Layer_AssignOp(Op(p), hundredths, Num(p));
    if (next == hundredths) return false;
    MarkOldPlace(node);
    hundredths = next;
    pixels = next / 100;
    return true;
}

// A rotation angle: the operator works on the stored angle truncated to an integer.
bool Rotate(int p, float& angle)
{
    const int64_t old = Vm_TruncToInt(angle);
    const float next = static_cast<float>(Layer_AssignOp(Op(p), old, Num(p)));
    angle = next;
    return static_cast<double>(next) != static_cast<double>(old);
}

// The mask threshold and vagueness and the blend mode: each given one stored, true when any
// changed.
bool SetDrawingValues(LayerRecord& r)
{
    bool changed = false;
    if (Has(P_MASK_THRESHOLD))
        changed |= Store(r.maskThreshold, Layer_AssignOpClamp(Op(P_MASK_THRESHOLD), r.maskThreshold,
                                                              Num(P_MASK_THRESHOLD), 0, 256));
    if (Has(P_MASK_VAGUENESS)) changed |= Store(r.maskVagueness, Num(P_MASK_VAGUENESS));
    if (Has(P_BLEND)) changed |= Store(r.blendMode, Num(P_BLEND));
    return changed;
}

bool SetGpuValues(LayerRecord& r)
{
    bool changed = false;
    auto assign = [&changed](int p, int64_t& field) {
        if (Has(p)) changed |= Store(field, Layer_AssignOp(Op(p), field, Num(p)));
    };
    assign(P_SCALE_X, r.scaleX);
    assign(P_SCALE_Y, r.scaleY);
    float* angles[3] = {&r.rotation1, &r.rotation2, &r.rotation3};
    for (int i = 0; i < 3; ++i)
        if (Has(P_ROTATION1 + i)) changed |= Rotate(P_ROTATION1 + i, *angles[i]);
    assign(P_ORIGIN_X, r.originX);
    assign(P_ORIGIN_Y, r.originY);
    assign(P_MOTION_X, r.motionOffsetX);
    assign(P_MOTION_Y, r.motionOffsetY);
    assign(P_VALUE3, r.userValue3);
    // The colour's upper bound is 0x1000000, one above white.
    if (Has(P_COLOUR))
        changed |= Store(r.colour, Layer_AssignOpClamp(Op(P_COLOUR), r.colour, Num(P_COLOUR), 0, 0x1000000));
    if (Has(P_USER_BYTE)) changed |= Store(r.userByte, Num(P_USER_BYTE));
    if (Has(P_PARTNER)) {
        CopyPath(r.partnerPath, Str(P_PARTNER));
        changed = true;
    }
    if (Has(P_CROSS_FADE))
        changed |=
            Store(r.crossFade,
                  Layer_AssignOpClamp(Op(P_CROSS_FADE), r.crossFade, Num(P_CROSS_FADE), 0, 256));
    if (Has(P_KEEP_BUFFER))
        changed |= Store(r.keepBuffer,
                         Layer_AssignOpClamp(Op(P_KEEP_BUFFER), r.keepBuffer, Num(P_KEEP_BUFFER), 0, 1));
    return changed;
}

} // namespace

int Cmd_Layer()
{
    if (Arg_Bind(CMD_LAYER) != 0) return -1;
    const char* command = CommandName(CMD_LAYER);

    char path[TREE_PATH_BYTES];
    const int normalised = ResolvePath(path, P_PATH, P_NUMBER);
    if (normalised < 0) return -1;
    const bool groupPath = normalised == 1 && !Has(P_NUMBER); // a number always names a leaf
    TreeNode* node = FindLayer(path, groupPath);
    bool hasOrder = Has(P_NUMBER);
    int64_t order = hasOrder ? Num(P_NUMBER) : -1;
    const int64_t width = Has(P_WIDTH) ? Num(P_WIDTH) : -1, height = Has(P_HEIGHT) ? Num(P_HEIGHT) : -1;
    bool changed = false;

    if (Has(P_ORDER)) {
        order = Layer_AssignOpMin(Op(P_ORDER), node ? node->priority : 1, Num(P_ORDER), 1);
        hasOrder = true;
        if (node) {
            Layer_SetOrder(node, order);
            changed = true;
        }
    }

    if (!node && !groupPath) {
        if (!Has(P_FILE) && !Has(P_SHARE)) {
            if (!g_engineSwitches[ENGINE_SWITCH_REPORT_MISSING_LAYER]) return 0;
            Err_ReportScriptf(ERR_LAYER_MISSING, 1, command, path);
            return -1;
        }
        if (!hasOrder) {
            Err_ReportScriptf(ERR_LAYER_NO_ORDER, 1, command);
            return -1;
        }
        node = CreateLeaf(path, order, command);
        if (!node) return -1;
    } else if (!node) {
        if (Has(P_FILE) || Has(P_SHARE)) {
            Err_ReportScriptf(ERR_LAYER_GROUP_PICTURE, 1, command);
            return -1;
        }
        if (!Has(P_WIDTH) || !Has(P_HEIGHT) || !hasOrder) return 0;
        if (!Layer_Create(path, Side(width), Side(height), order)) return -1;
        node = FindLayer(path, true);
    }
    LayerRecord* r = Layer_Record(node);
    if (!r) return 0;

    if (Has(P_SATURATION))
        changed |= Store(r->saturation,
                         Layer_AssignOpClamp(Op(P_SATURATION), r->saturation, Num(P_SATURATION), 0, 256));

    if (Has(P_FILE)) {
        if (node->group) {
            Err_ReportScriptf(ERR_LAYER_GROUP_PICTURE, 1, command);
            return -1;
        }
        Layer_MarkDirty(node);
        if (Layer_LoadPicture(r, Str(P_FILE)) != 0) {
            // A picture that failed without stopping the game (a damaged kcg shows only its
            // box) still stops it, as a failure the player is told of: with the file's name,
            // and the exit status of a failed run.
            if (!g_stopFlag) Err_ReportScriptf(ERR_FILE_READ, 1, Str(P_FILE));
            return -1;
        }
        changed = true;
    }

    if (*Str(P_ALPHA_SOURCE) && TakeAlpha(*r) != 0) return -1;

    if (Has(P_MASK)) {
        std::string mask = Str(P_MASK);
        if (Has(P_MASK_NUMBER)) mask += "." + std::to_string(Num(P_MASK_NUMBER));
        CopyPath(r->maskPath, mask);
        changed = true;
    }

    if (Has(P_VISIBLE)) {
        r->pendingVisible = static_cast<uint8_t>(Num(P_VISIBLE));
        r->pendingVisibleSet = 1;
    }
    if (Has(P_OPACITY)) {
        // Like every 16-bit field, the opacity keeps the low 16 bits of what "=" stores
        // unclamped (70000 waits as 4464); drawing clamps it to 0..256.
        r->pendingOpacity =
            static_cast<int16_t>(Layer_AssignOpClamp(Op(P_OPACITY), r->opacity, Num(P_OPACITY), 0, 256));
        r->pendingOpacitySet = 1;
    }

    if (Has(P_X)) changed |= MovePixels(node, P_X, r->x, r->x100);
    if (Has(P_X100)) changed |= MoveHundredths(node, P_X100, r->x, r->x100);
    if (Has(P_Y)) changed |= MovePixels(node, P_Y, r->y, r->y100);
    if (Has(P_Y100)) changed |= MoveHundredths(node, P_Y100, r->y, r->y100);

    if (node->group) {
        // A group created above goes through this again with the same size.
        if (Has(P_WIDTH) && ResizeGroup(node, *r, Side(width), r->height) != 0) return -1;
        if (Has(P_HEIGHT) && ResizeGroup(node, *r, r->width, Side(height)) != 0) return -1;
    } else if (Has(P_WIDTH) || Has(P_HEIGHT)) {
        if (!Has(P_FILE)) {
            Err_ReportScriptf(ERR_LAYER_SIZE_NO_PICTURE, 1, command);
            return -1;
        }
        if (!Has(P_WIDTH) || !Has(P_HEIGHT)) {
            Err_ReportScriptf(ERR_LAYER_SIZE_HALF, 1, command);
            return -1;
        }
        if (ResizeLeaf(node, *r, Side(width), Side(height)) != 0) return -1;
    }

    changed |= SetDrawingValues(*r);

    if (Has(P_TEXTURE) && Num(P_TEXTURE) == 1 && g_gpuScene) {
        if (r->gpuKind == LAYER_KIND_CPU) r->gpuKind = LAYER_KIND_TEXTURED;
        const uint8_t option = Has(P_TEX_OPTION) ? static_cast<uint8_t>(Num(P_TEX_OPTION) - 1) : 0;
        if (Tex_UploadLayer(r, option, TEX_TILE_WIDTH, TEX_TILE_HEIGHT) != 0) return -1;
        changed = true;
    }
    if (Has(P_READBACK)) {
        if (Num(P_READBACK) == 1) g_readbackLayer = node;
        if (Num(P_READBACK) == 0) g_readbackLayer = nullptr;
    }

    changed |= SetGpuValues(*r);

    if (Has(P_GPU_DRAW) && g_gpuScene) {
        Layer_ApplyPending(g_layerRoot ? g_layerRoot->firstChild : nullptr);
        Gpu_DrawFrame();
        changed = true;
    }

    if (Has(P_VALUE1)) r->userValue1 = Layer_AssignOp(Op(P_VALUE1), r->userValue1, Num(P_VALUE1));
    if (Has(P_VALUE2)) r->userValue2 = Layer_AssignOp(Op(P_VALUE2), r->userValue2, Num(P_VALUE2));

    if (changed) {
        g_sceneDirty = 1;
        Layer_MarkDirty(node);
    }
    return 0;
}

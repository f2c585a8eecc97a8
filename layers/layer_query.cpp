// Command slots 3 and 4: deleting a layer (a group with everything under it) and storing
// one property of a layer into a script variable: whether it exists, its settings, the
// colour or alpha of one of its pixels (addressed in the layer or in a window), or a side
// of the box around its non-transparent pixels. Queries of a layer without a picture answer
// from its record and give -1 for its pixels.
#include "foundation/err.h"
#include "include/window_record.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "layers/layer_commands.h"
#include "layers/layer_place.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <algorithm>

using namespace layer_args;

namespace {

enum : int {
    P_PATH = 0,
    P_NUMBER = 1,
    P_WINDOW_COLOUR = 23,
    P_WINDOW_ALPHA = 24,
    P_WINDOW_PIXEL = 25,
    P_PICTURE_COLOUR = 26,
    P_BOUNDS = 27,
    P_TARGET = 30,
    P_POINT_X = 31,
    P_POINT_Y = 32,
};

// The query parameters in the order they are tested: the first given one decides.
constexpr int QUERY_ORDER[] = {2,  3,  4,  9,  10, 11, 5,  6,  7,  12, 13, 14, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// The variable element parameter 30 names, or none.
struct Target {
    bool given;
    int32_t var;
    int32_t element;
};

Target TargetOf()
{
    if (!Has(P_TARGET)) return {false, 0, 0};
    const int slot = g_paramSlot[P_TARGET];
    return {true, g_argVarId[slot], g_argVarElem[slot]};
}

// A missing layer clears the target by its variable's type.
void ClearTarget(const Target& t)
{
    if (t.given) Var_SetEmpty(t.var, t.element);
}

const uint8_t* PixelAt(const LayerRecord& r, int64_t x, int64_t y)
{
    return r.pixels + (static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)) * 4;
}

int64_t Colour(const uint8_t* p)
{
    return p[0] + 256 * p[1] + 65536 * p[2];
}

// Parameters 23 to 25: the pixel of the layer under a point of a window (the given point,
// else the window's cursor), or -1 outside the window or the layer.
int64_t WindowPoint(const TreeNode* node, const LayerRecord& r, int p)
{
    const WindowRecord* w = g_windows[std::clamp<int64_t>(Num(p), 0, WND_COUNT - 1)];
    if (!w) return -1;
    const int64_t px = Has(P_POINT_X) ? Num(P_POINT_X) : w->cursorX;
    const int64_t py = Has(P_POINT_Y) ? Num(P_POINT_Y) : w->cursorY;
    if (px < 0 || py < 0 || px >= w->logicalWidth || py >= w->logicalHeight) return -1;
    // The layer's place in the window: its position and that of every named group above it.
    int64_t ox = 0, oy = 0;
    for (const TreeNode* n = node; n && n->name; n = n->parent)
        if (const LayerRecord* a = Layer_Record(n)) {
            ox += Layer_Coord(a->x);
            oy += Layer_Coord(a->y);
        }
    if (!r.pixels || px < ox || py < oy || px > ox + r.width - 1 || py > oy + r.height - 1) return -1;
    const uint8_t* pixel = PixelAt(r, px - ox, py - oy);
    if (p == P_WINDOW_COLOUR) return Colour(pixel);
    if (p == P_WINDOW_ALPHA) return pixel[3];
    return static_cast<int32_t>(static_cast<uint32_t>(Colour(pixel)) | uint32_t{pixel[3]} << 24);
}

// Parameter 27: a side of the box around the pixels whose alpha is not 0, selected by
// parameter 31 (1 top, 2 bottom, 3 left, 4 right; anything else 0); -1 when there is none.
int64_t Bounds(const LayerRecord& r)
{
    const int64_t side = Has(P_POINT_X) ? Num(P_POINT_X) : 0;
    if (side < 1 || side > 4) return 0;
    int64_t left = INT64_MAX, right = -1, top = INT64_MAX, bottom = -1;
    if (r.pixels)
        for (int64_t y = 0; y < r.height; ++y)
            for (int64_t x = 0; x < r.width; ++x)
                if (PixelAt(r, x, y)[3]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
    if (right < 0) return -1;
    const int64_t sides[4] = {top, bottom, left, right};
    return sides[side - 1];
}

} // namespace

int Cmd_LayerDelete()
{
    if (Arg_Bind(CMD_LAYER_DELETE) != 0) return -1;
    char path[TREE_PATH_BYTES];
    const int normalised = ResolvePath(path, P_PATH, P_NUMBER);
    if (normalised < 0) return -1;
    const bool group = normalised == 1 && !Has(P_NUMBER);
    TreeNode* node = FindLayer(path, group);
    if (!Layer_Record(node)) return 0;
    Layer_MarkDirty(node);
    if (group)
        Layer_DeleteTree(node);
    else
        Layer_FreeNode(node);
    return 0;
}

int Cmd_LayerQuery()
{
    if (Arg_Bind(CMD_LAYER_QUERY) != 0) return -1;
    char path[TREE_PATH_BYTES];
    const int normalised = ResolvePath(path, P_PATH, P_NUMBER);
    if (normalised < 0) return -1;
    const TreeNode* node = FindLayer(path, normalised == 1 && !Has(P_NUMBER));
    const LayerRecord* r = Layer_Record(node);
    const Target target = TargetOf();
    if (!r) {
        ClearTarget(target);
        return 0;
    }

    int query = 0;
    for (int p : QUERY_ORDER)
        if (Has(p)) {
            query = p;
            break;
        }
    if (query == 10) {
        if (target.given) Var_SetString(target.var, target.element, r->maskPath);
        return 0;
    }
    int64_t value = 0;
    switch (query) {
    case 2: value = 1; break;
    case 3: value = static_cast<int8_t>(r->visible); break;
    case 4: value = r->opacity; break;
    case 9: value = r->maskThreshold; break;
    case 11: value = r->maskVagueness; break;
    case 5: value = r->x; break;
    case 6: value = r->y; break;
    case 7: value = node->priority; break;
    case 12: value = static_cast<int8_t>(r->blendMode); break;
    case 13: value = r->width; break;
    case 14: value = r->height; break;
    case 15: value = r->x100; break;
    case 16: value = r->y100; break;
    case 17: value = r->scaleX; break;
    case 18: value = r->scaleY; break;
    case 19: value = r->motionOffsetX; break;
    case 20: value = r->motionOffsetY; break;
    case 21: value = r->userValue3; break;
    case 22: value = static_cast<int8_t>(r->gpuKind); break;
    case P_WINDOW_COLOUR:
    case P_WINDOW_ALPHA:
    case P_WINDOW_PIXEL: value = WindowPoint(node, *r, query); break;
    case P_PICTURE_COLOUR: {
        if (!Has(P_POINT_X) || !Has(P_POINT_Y)) {
            Err_ReportScriptf(ERR_LAYER_POINT, 1, CommandName(CMD_LAYER_QUERY),
                              ParamName(CMD_LAYER_QUERY, P_PICTURE_COLOUR));
            return -1;
        }
        const int64_t x = Num(P_POINT_X), y = Num(P_POINT_Y);
        value =
            r->pixels && x >= 0 && y >= 0 && x < r->width && y < r->height ? Colour(PixelAt(*r, x, y)) : -1;
        break;
    }
    case P_BOUNDS: value = Bounds(*r); break;
    case 28: value = r->userValue1; break;
    case 29: value = r->userValue2; break;
    default: break;
    }
    if (target.given) Var_SetInt(target.var, target.element, value);
    return 0;
}

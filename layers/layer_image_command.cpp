// Command slot 2, the layer image command: one picture operation on a layer. The first
// layer (parameter 0) is the subject; up to three more (parameters 1 to 3, created as leaves
// when missing) take the result or part in it. Exactly one operation parameter is run: the
// first present in a fixed order, except that text drawing (and its style slot) goes on to
// the operations after it, so one command can draw text and then blit.
//
// The value (parameter 9) and the second value (10) are expressions the handler evaluates
// itself. The rectangle (12 to 15, in hundredths 18 to 21) defaults to the whole picture and
// is held inside it, except when a resize, blit, mask or canvas parameter is given: blit
// positions and canvas margins may lie outside the picture.
#include "foundation/err.h"
#include "include/engine_state.h"
#include "include/layer_gpu.h"
#include "include/layer_text.h"
#include "layers/blit.h"
#include "layers/canvas.h"
#include "layers/compositor.h"
#include "layers/effects.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "layers/layer_commands.h"
#include "layers/resize.h"
#include "vm/arg.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cstdint>

using namespace layer_args;

namespace {

enum : int {
    P_FIRST = 0, // 1..3: the second to fourth layers; 4..7 their numeric suffixes
    P_NUMBER = 4,
    P_VALUE = 9,
    P_VALUE2 = 10,
    P_TEXT = 11,
    P_X1 = 12,
    P_Y1 = 13,
    P_X2 = 14,
    P_Y2 = 15,
    P_WIDTH = 16,
    P_HEIGHT = 17,
    P_X1_100 = 18,
    P_Y1_100 = 19,
    P_X2_100 = 20,
    P_Y2_100 = 21,
    P_WIDTH_100 = 22,
    P_HEIGHT_100 = 23,
    P_NEAREST = 24, // 25..28: bilinear, bicubic, supersampled, Lanczos (kind 20.. + value)
    P_ROTATE = 29,
    P_BLIT = 34, // 35..39: scaled blit, mix, rule transition, mask differ, mask equal
    P_RULE = 37,
    P_TRIM = 40,
    P_CANVAS = 41,
    P_TEXT_SLOT = 62,
    P_DRAW_TEXT = 63,
    P_COPY = 64,
    P_COPY_RESET = 65,
    P_SWAP = 66,
    P_SWAP_ALL = 67,
    P_PASTE = 68,
    P_CAPTURE = 69,
};

// Reports of the layer image command.
enum : int {
    ERR_IMAGE_SWAP_RECT = 101281,   // command, parameter
    ERR_IMAGE_ROTATE_RECT = 101282, // command, parameter
    ERR_IMAGE_MOSAIC_RECT = 101283, // command, parameter
    ERR_IMAGE_NOISE_RECT = 101284,  // command, parameter
    ERR_IMAGE_EXTRA_GROUP = 101291, // command, normalised path
    ERR_IMAGE_COPY_SECOND = 101296, // command, parameter
    ERR_IMAGE_SWAP_SECOND = 101297, // command, parameter
    ERR_IMAGE_BLIT_SECOND = 101298, // command, parameter
};

const char* Command()
{
    return CommandName(CMD_LAYER_IMAGE);
}
const char* Param(int p)
{
    return ParamName(CMD_LAYER_IMAGE, p);
}

// An effect: its parameter, its code (0 for the fill kinds), the value's upper bound
// (-1 for none; the value's low 32 bits are compared unsigned), the report when a rectangle
// is given (0: allowed) and the fill kind.
struct EffectRow {
    int param;
    int32_t code;
    int64_t bound;
    int rectError;
    int32_t fillKind;
};

// Orders 7 to 29 of the selection, in order.
constexpr EffectRow EFFECTS[] = {
    {31, FX_SATURATION, 256, 0, 0},
    {32, FX_COLOR_BALANCE, 0xFFFFFF, 0, 0},
    {33, FX_SEPIA, 0xFFFFFF, 0, 0},
    {42, FX_BRIGHTNESS, 256, 0, 0},
    {43, FX_THRESHOLD, 256, 0, 0},
    {44, FX_FLIP_V, 1, 0, 0},
    {45, FX_MIRROR, 1, 0, 0},
    {46, FX_MOSAIC, 256, ERR_IMAGE_MOSAIC_RECT, 0},
    {47, FX_BLUR, 256, 0, 0},
    {48, FX_BLUR_H, 256, 0, 0},
    {49, FX_BLUR_V, 256, 0, 0},
    {51, FX_BLUR_ALPHA, 256, 0, 0},
    {52, FX_BLUR_ALPHA_HV, 256, 0, 0},
    {50, FX_BLUR_HV, 256, 0, 0},
    {53, FX_NOISE, 256, ERR_IMAGE_NOISE_RECT, 0},
    {54, FX_WAVE_H, -1, 0, 0},
    {55, FX_WAVE_V, -1, 0, 0},
    {56, FX_WAVE_HV, -1, 0, 0},
    {61, FX_SWIRL, -1, 0, 0},
    {57, FX_NEGATIVE, 1, 0, 0},
    {58, FX_FILL, -1, 0, FILL_RGB},
    {59, FX_FILL, -1, 0, FILL_ALPHA},
    {60, FX_FILL, -1, 0, FILL_ARGB},
};

// What the command works on: its layers, values, rectangle and target size.
struct Job {
    TreeNode* layers[4];
    int extra;    // extra layers named (0..3); 1 or more is the copy flag
    int64_t v, q; // the value and the second value
    int64_t x1, y1, x2, y2;
    int64_t x1h, y1h, x2h, y2h; // in hundredths
    int64_t width100, height100;
    uint8_t Copy() const { return extra > 0 ? 1 : 0; }
};

bool RectGiven()
{
    return Has(P_X1) || Has(P_Y1) || Has(P_X2) || Has(P_Y2);
}

// Evaluates a raw parameter by its argument's own evaluator; 0 when absent. -1 after the
// evaluator reported.
int EvalRaw(int p, int64_t* out)
{
    *out = 0;
    const int slot = g_paramSlot[p];
    if (!slot) return 0;
    const ArgRecord record = Arg_Record(slot - 1);
    const int type = Arg_EvalType(record);
    if (!type) return -1;
    return Arg_EvalInt(record, type, out);
}

// The value's bound check: its low 32 bits, unsigned, at most `bound`. -1 after the report.
int CheckValue(const Job& job, int64_t bound)
{
    if (bound < 0 || static_cast<uint32_t>(job.v) <= bound) return 0;
    Err_ReportScriptf(ERR_ARG_RANGE, 1, Command(), Param(P_VALUE), job.v, 0, static_cast<int32_t>(bound));
    return -1;
}

int Refuse(int code, int p)
{
    Err_ReportScriptf(code, 1, Command(), Param(p));
    return -1;
}

// The first layer: a group is composed first, so the operation sees its current picture.
// Null when there is none (nothing to do). *failed after a report.
TreeNode* FirstLayer(bool* failed)
{
    char path[TREE_PATH_BYTES];
    const int normalised = ResolvePath(path, P_FIRST, P_NUMBER);
    *failed = normalised < 0;
    if (*failed) return nullptr;
    const bool group = normalised == 1 && !Has(P_NUMBER);
    TreeNode* node = FindLayer(path, group);
    LayerRecord* r = Layer_Record(node);
    if (!r) return nullptr;
    if (group) {
        Layer_MarkWholePicture(r);
        Layer_ApplyPending(g_layerRoot ? g_layerRoot->firstChild : nullptr);
        if (Comp_ComposeLayer(node, 1) != 0) {
            *failed = true;
            return nullptr;
        }
    }
    return node;
}

// The extra layers, created as leaves (order 1) when missing and marked dirty. An unnamed
// one below a named one (parameter 3 without 2) names nothing: refused like a group path.
int ExtraLayers(Job& job)
{
    job.extra = Has(3) ? 3 : Has(2) ? 2 : Has(1) ? 1 : 0;
    for (int k = 1; k <= job.extra; ++k) {
        char path[TREE_PATH_BYTES];
        const int normalised = ResolvePath(path, k, P_NUMBER + k);
        if (normalised < 0) return -1;
        if (normalised == 1 || !Has(k)) {
            Err_ReportScriptf(ERR_IMAGE_EXTRA_GROUP, 1, Command(), Has(k) ? path : "");
            return -1;
        }
        TreeNode* node = FindLayer(path, false);
        if (!Layer_Record(node)) {
            if (!node) node = Layer_CreateNode(g_layerRoot, path, 0, 1);
            if (!node) return -1;
            if (!Tree_NewLayerRecord(node)) {
                Layer_FreeNode(node);
                return -1;
            }
        }
        Layer_MarkDirty(node);
        job.layers[k] = node;
    }
    return 0;
}

// The rectangle and the target size, from the first layer's size.
void Resolve(Job& job)
{
    const LayerRecord* r = Layer_Record(job.layers[0]);
    const int64_t w = r->width, h = r->height;
    bool clamp = !Has(P_CANVAS);
    for (int p = P_NEAREST; p <= P_NEAREST + 4; ++p) clamp = clamp && !Has(p);
    for (int p = P_BLIT; p <= P_BLIT + 5; ++p) clamp = clamp && !Has(p);
    auto value = [&](int p, int64_t fallback, int64_t hi) {
        const int64_t v = Has(p) ? Num(p) : fallback;
        return clamp ? std::clamp<int64_t>(v, 0, std::max<int64_t>(hi, 0)) : v;
    };
    // Hundredths of the clamped pixels: 100 x of a script value must not wrap.
    auto hundred = [](int64_t v) { return std::clamp<int64_t>(v, INT64_MIN / 100, INT64_MAX / 100) * 100; };
    job.x1 = value(P_X1, 0, w - 1);
    job.y1 = value(P_Y1, 0, h - 1);
    job.x2 = value(P_X2, w - 1, w - 1);
    job.y2 = value(P_Y2, h - 1, h - 1);
    job.x1h = value(P_X1_100, hundred(job.x1), (w - 1) * 100);
    job.y1h = value(P_Y1_100, hundred(job.y1), (h - 1) * 100);
    job.x2h = value(P_X2_100, hundred(job.x2), (w - 1) * 100);
    job.y2h = value(P_Y2_100, hundred(job.y2), (h - 1) * 100);
    job.width100 = Has(P_WIDTH_100) ? Num(P_WIDTH_100) : hundred(Has(P_WIDTH) ? Num(P_WIDTH) : 0);
    job.height100 = Has(P_HEIGHT_100) ? Num(P_HEIGHT_100) : hundred(Has(P_HEIGHT) ? Num(P_HEIGHT) : 0);
}

// Orders 1 to 5: the target size in whole pixels must be 1..8192 on both sides.
int Resize(const Job& job, int p)
{
    const int64_t sizes[2] = {job.width100 / 100, job.height100 / 100};
    for (int side = 0; side < 2; ++side)
        if (sizes[side] < 1 || sizes[side] > 8192) {
            const int given = P_WIDTH + side;
            Err_ReportScriptf(ERR_ARG_RANGE, 1, Command(), Param(given), Has(given) ? Num(given) : 0, 1,
                              8192);
            return -1;
        }
    // Parameters 25 to 28 name kind 10 k + their value; only value 1 names a sampler.
    const int32_t kind = p == P_NEAREST ? RESIZE_NEAREST : Num(p) == 1 ? 10 * (p - P_NEAREST + 1) + 1 : 0;
    return Cg_Resize(job.layers[0], job.layers[1], job.x1h, job.y1h, job.x2h, job.y2h, job.width100,
                     job.height100, job.Copy(), kind);
}

int Effect(const Job& job, const EffectRow& row)
{
    if (row.rectError && RectGiven()) return Refuse(row.rectError, row.param);
    if (CheckValue(job, row.bound) != 0) return -1;
    return Fx_Apply(row.code, job.layers[0], job.layers[1], job.x1, job.y1, job.x2, job.y2, job.v, job.q,
                    job.Copy(), row.fillKind);
}

// Orders 32 to 37: the blits, the mix, the rule transition and the masks. The mix reads a
// third layer and the transition a third and a fourth: they are needed as the second is.
int Blit(const Job& job, int p)
{
    const int needed = p == P_BLIT + 2 ? 2 : p == P_RULE ? 3 : 1;
    if (job.extra < needed) return Refuse(ERR_IMAGE_BLIT_SECOND, p);
    TreeNode* const* l = job.layers;
    const int64_t x = Has(P_X1) ? Num(P_X1) : 0, y = Has(P_Y1) ? Num(P_Y1) : 0;
    switch (p - P_BLIT) {
    case 0: return Cg_BlitOver(l[0], l[1], x, y);
    case 1: return Cg_BlitOverScaled(l[0], l[1], x, y);
    case 2: return Cg_BlitMix(l[0], l[1], l[2], x, y, job.v);
    case 3: return Cg_RuleTransition(l[0], l[1], l[2], l[3], x, y, job.v, job.q);
    case 4: return Cg_MaskDiffer(l[0], l[1], x, y);
    default: return Cg_MaskEqual(l[0], l[1], x, y);
    }
}

// Order 31: the text, pen at (x1, y1), glyph after glyph in the current style slot.
int DrawText(const Job& job)
{
    if (!Has(P_TEXT)) return -1;
    return Glyph_DrawText(job.layers[0], Str(P_TEXT), job.v, static_cast<int32_t>(job.x1),
                          static_cast<int32_t>(job.y1));
}

// Orders 32 to 46.
int AfterText(Job& job)
{
    for (int p = P_BLIT; p <= P_BLIT + 5; ++p)
        if (Has(p)) return Blit(job, p);
    if (Has(P_TRIM)) {
        if (CheckValue(job, 15) != 0) return -1;
        return Cg_Trim(job.layers[0], job.layers[1], job.Copy(), static_cast<int32_t>(job.v));
    }
    if (Has(P_CANVAS)) {
        const LayerRecord* r = Layer_Record(job.layers[0]);
        return Cg_ResizeCanvas(job.layers[0], job.layers[1], job.Copy(), Has(P_X1) ? Num(P_X1) : 0,
                               Has(P_X2) ? Num(P_X2) : r->width - 1, Has(P_Y1) ? Num(P_Y1) : 0,
                               Has(P_Y2) ? Num(P_Y2) : r->height - 1);
    }
    for (int p : {P_COPY, P_COPY_RESET})
        if (Has(p)) {
            if (job.extra < 1) return Refuse(ERR_IMAGE_COPY_SECOND, p);
            return Fx_Apply(p == P_COPY ? FX_COPY : FX_COPY_RESET, job.layers[0], job.layers[1], job.x1,
                            job.y1, job.x2, job.y2, job.v, job.q, job.Copy(), 0);
        }
    for (int p : {P_SWAP, P_SWAP_ALL})
        if (Has(p)) {
            if (RectGiven()) return Refuse(ERR_IMAGE_SWAP_RECT, p);
            if (job.extra < 1) return Refuse(ERR_IMAGE_SWAP_SECOND, p);
            return Layer_Swap(job.layers[0], job.layers[1], p == P_SWAP ? 1 : 2);
        }
    if (Has(P_PASTE)) {
        Cg_PasteTexture(job.layers[0], job.layers[1]);
        g_sceneDirty = 1;
        return 0;
    }
    if (Has(P_CAPTURE)) {
        Gpu_CaptureLayer(job.layers[0], job.layers[1]);
        return 0;
    }
    Font_SelectSlot(0);
    return 0;
}

int Select(Job& job)
{
    for (int p = P_NEAREST; p <= P_NEAREST + 4; ++p)
        if (Has(p)) return Resize(job, p);
    if (Has(P_ROTATE)) {
        if (RectGiven()) return Refuse(ERR_IMAGE_ROTATE_RECT, P_ROTATE);
        const int64_t kind = Num(P_ROTATE);
        return Cg_Rotate(job.layers[0], job.layers[1], job.v, job.Copy(),
                         kind == 1 || kind == 2 ? static_cast<int32_t>(10 + kind) : 0);
    }
    for (const EffectRow& row : EFFECTS)
        if (Has(row.param)) return Effect(job, row);
    if (Has(P_TEXT_SLOT)) Font_SelectSlot(Num(P_TEXT_SLOT));
    if (Has(P_DRAW_TEXT) && DrawText(job) != 0) return -1;
    return AfterText(job);
}

} // namespace

int Cmd_LayerImage()
{
    if (Arg_Bind(CMD_LAYER_IMAGE) != 0) return -1;
    Job job{};
    bool failed = false;
    job.layers[0] = FirstLayer(&failed);
    if (failed) return -1;
    if (!job.layers[0]) return 0;
    if (ExtraLayers(job) != 0) return -1;
    if (EvalRaw(P_VALUE, &job.v) != 0 || EvalRaw(P_VALUE2, &job.q) != 0) return -1;
    Resolve(job);
    return Select(job) != 0 ? -1 : 0;
}

// The GPU scene draw: the main window's textured and motion layers, in tree order, each tile
// one quad placed by the layer's position, scale, rotation origin and three angles, blended
// by the fixed-function states of its blend mode, or through the effect's rule pass (a mask)
// or cross-fade pass (a partner). States are set per tile and never reset between layers:
// a layer of a mode without states draws with those the layer before it left.
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/emote_wrapper.h"
#include "render/gpu.h"

#include <algorithm>
#include <cmath>

namespace {

// Blend modes with states of their own (the layers' numbering).
enum : int {
    MODE_NORMAL = 0,
    MODE_ADD = 1,
    MODE_SUBTRACT = 2,
    MODE_MULTIPLY = 3,
    MODE_SCREEN = 5,
    MODE_LIGHTEN = 6,
    MODE_DARKEN = 7,
    MODE_EXCLUSION = 9,
};

// Radians per degree, agreeing with pi / 180 to eight digits. The layer angles are stored in
// hundredths and reach this factor after their division by 100.
constexpr double kDegree = 0.01745329238474369;

// Tells whether the vertex colour carries the opacity in all four channels. For other modes
// Gpu_DrawLayer uses opaque black, 0xFF000000.
bool ColouredByOpacity(int mode)
{
    switch (mode) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 98: case 100: return true;
    default: return false;
    }
}

// The fraction of e, signed as e, in 1/65536 steps.
double EdgeFraction(double e)
{
    // The cast truncates toward zero and % keeps the sign: 9.5 gives 622592 % 65536 = 32768, so
    // 0.5, and -0.5 stays -0.5.
    const int64_t f = static_cast<int64_t>(e * 65536.0) % 65536;
    return static_cast<double>(f) / 65536.0;
}

// A stage's operations and arguments; KEEP leaves an argument as it is (a disabled
// operation's, or one its operation does not read).
constexpr uint32_t KEEP = 0xFFFFFFFFu;
// Naming only colorOp leaves the alpha operation disabled and all four arguments untouched, which
// is what {OFF} relies on.
struct StageOps {
    uint32_t colorOp, colorArg1 = KEEP, colorArg2 = KEEP, alphaOp = SDEV_TOP_DISABLE, alphaArg1 = KEEP,
                      alphaArg2 = KEEP;
};

// A state that fails is logged and the rest are still sent; the caller is not told, so the tile is
// drawn anyway.
void SetStage(SdevDevice* d, uint32_t stage, const StageOps& s)
{
    const struct {
        SdevStageState state;
        uint32_t value;
    } list[] = {{SDEV_TSS_COLOROP, s.colorOp},     {SDEV_TSS_COLORARG1, s.colorArg1}, {SDEV_TSS_COLORARG2, s.colorArg2},
                {SDEV_TSS_ALPHAOP, s.alphaOp},     {SDEV_TSS_ALPHAARG1, s.alphaArg1}, {SDEV_TSS_ALPHAARG2, s.alphaArg2}};
    for (const auto& e : list) {
        if (e.value == KEEP) continue;
        if (Sdev_SetTextureStageState(d, stage, e.state, e.value) != SDEV_OK) Log_Debug("SetTextureStageState Error.");
    }
}

constexpr uint32_t TEX = SDEV_TA_TEXTURE, DIF = SDEV_TA_DIFFUSE, CUR = SDEV_TA_CURRENT, TF = SDEV_TA_TFACTOR;
constexpr uint32_t SEL = SDEV_TOP_SELECTARG1, MOD = SDEV_TOP_MODULATE, BCA = SDEV_TOP_BLENDCURRENTALPHA,
                   OFF = SDEV_TOP_DISABLE;

// The fixed-function states of a blend mode; false when a render state failed.
bool SetModeStates(SdevDevice* d, int mode, uint32_t opacity)
{
    StageOps s0{OFF}, s1{OFF};
    // The operation starts as ADD and is sent for every mode with states, so a normal layer drawn
    // after a subtract, lighten or darken one does not inherit its operation.
    uint32_t src = 0, dst = 0, op = SDEV_BLENDOP_ADD, factor = 0;
    bool setFactor = false;
    SdevTexture* stage1 = nullptr;
    bool stage1Set = false;
    switch (mode) {
    case MODE_NORMAL:
        setFactor = true;
        // The opacity goes into the factor's alpha byte: 128 gives 0x80000000. It must already lie
        // in 0 .. 255, which Gpu_DrawLayer's clamp ensures.
        factor = opacity << 24;
        s0 = {SEL, TEX, KEEP, MOD, TEX, TF};
        // Colour is the texture's own and only alpha is multiplied by the factor, so the opacity
        // acts through the SRCALPHA blend below and not by darkening the picture.
        s1 = {SEL, TEX, KEEP, OFF, KEEP, KEEP};
        src = SDEV_BLEND_SRCALPHA, dst = SDEV_BLEND_INVSRCALPHA;
        break;
    case MODE_ADD:
        s0 = {SEL, TEX, KEEP, MOD, TEX, DIF};
        s1 = {OFF, KEEP, KEEP, OFF, KEEP, KEEP};
        src = SDEV_BLEND_SRCALPHA, dst = SDEV_BLEND_ONE;
        break;
    case MODE_SUBTRACT:
        s0 = {MOD, DIF, TEX, MOD, DIF, TEX};
        s1 = {OFF, KEEP, KEEP, OFF, KEEP, KEEP};
        // REVSUBTRACT takes the source from the destination; a plain subtract would have them the
        // other way round.
        src = SDEV_BLEND_SRCALPHA, dst = SDEV_BLEND_ONE, op = SDEV_BLENDOP_REVSUBTRACT;
        break;
    case MODE_MULTIPLY:
        stage1Set = true, stage1 = g_d3d.whiteTexture;
        setFactor = true, factor = 0xFFFFFFFFu;
        s0 = {MOD, DIF, TEX, MOD, DIF, TEX};
        // Blends the stage 0 colour toward the white texture by the current alpha. At alpha 0 the
        // source is pure white, and multiplying the destination by white leaves it unchanged;
        // without this step a faded layer would turn the ground black.
        s1 = {BCA, CUR, TEX, SEL, CUR, KEEP};
        src = SDEV_BLEND_ZERO, dst = SDEV_BLEND_SRCCOLOR;
        break;
    case MODE_SCREEN:
        stage1Set = true, stage1 = g_d3d.blackTexture;
        s0 = {MOD, TEX, DIF, MOD, TEX, DIF};
        // The same fade as for multiply, but toward black: with these blend factors the result is
        // s * (1 - d) + d, so a black source leaves the destination as it was.
        s1 = {BCA, CUR, TEX, SEL, CUR, KEEP};
        src = SDEV_BLEND_INVDESTCOLOR, dst = SDEV_BLEND_ONE;
        break;
    case MODE_LIGHTEN:
        s0 = {MOD, TEX, DIF, MOD, TEX, DIF};
        s1 = {OFF, KEEP, KEEP, OFF, KEEP, KEEP};
        // MAX compares the two colours, so fading the source to black through the diffuse colour
        // lets the destination win.
        src = SDEV_BLEND_ONE, dst = SDEV_BLEND_ONE, op = SDEV_BLENDOP_MAX;
        break;
    case MODE_DARKEN:
        setFactor = true, factor = 0xFFFFFFFFu;
        s0 = {MOD, TEX, DIF, MOD, TEX, DIF};
        // MIN needs the opposite neutral colour to MAX: the white texture factor takes over as the
        // alpha falls, and the destination is then the smaller value.
        s1 = {BCA, CUR, TF, SEL, CUR, KEEP};
        src = SDEV_BLEND_ONE, dst = SDEV_BLEND_ONE, op = SDEV_BLENDOP_MIN;
        break;
    case MODE_EXCLUSION:
        s0 = {MOD, TEX, DIF, MOD, TEX, DIF};
        s1 = {OFF, KEEP, KEEP, OFF, KEEP, KEEP};
        // Gives s + d - 2 * s * d: a black source keeps the destination, and white on white
        // becomes black.
        src = SDEV_BLEND_INVDESTCOLOR, dst = SDEV_BLEND_INVSRCCOLOR;
        break;
    default: return true; // no states of its own
    }
    // This replaces the partner tile that Gpu_DrawLayer has bound to stage 1, so it has to run
    // after that binding. A failure here is only logged, while a failed render state ends the
    // layer.
    if (stage1Set && Sdev_SetTexture(d, 1, stage1) != SDEV_OK) Log_Debug("SetTexture Error.");
    if (setFactor && Sdev_SetRenderState(d, SDEV_RS_TEXTUREFACTOR, factor) != SDEV_OK) return false;
    SetStage(d, 0, s0);
    SetStage(d, 1, s1);
    if (mode == MODE_NORMAL && Sdev_SetTextureStageState(d, 2, SDEV_TSS_COLOROP, OFF) != SDEV_OK)
        Log_Debug("SetTextureStageState Error.");
    return Sdev_SetRenderState(d, SDEV_RS_SRCBLEND, src) == SDEV_OK &&
           Sdev_SetRenderState(d, SDEV_RS_DESTBLEND, dst) == SDEV_OK &&
           Sdev_SetRenderState(d, SDEV_RS_BLENDOP, op) == SDEV_OK;
}

// The layer a mask or partner path names, from the layer root; -1 when the path cannot be
// normalised.
int FindPartner(const char* path, LayerRecord** out)
{
    *out = nullptr;
    // An empty path is no error: the output stays null and the layer is drawn without that
    // partner.
    if (!path[0]) return 0;
    char full[TREE_PATH_BYTES];
    if (Tree_NormalizePath(full, path, g_layerPath, 0) < 0) return -1;
    if (g_layerRoot) *out = Layer_Record(Tree_FindPath(g_layerRoot, full, 0));
    return 0;
}

// A motion layer's player drawn into its first texture, on a grey transparent ground.
void RenderMotion(LayerRecord* r)
{
    static bool s_targetFailureLogged = false;
    auto* texture = static_cast<SdevTexture*>(r->textures[0]);
    SdevSurface* level = nullptr;
    // A missing texture is treated like a failed target. The static flag keeps the log to one line
    // per run, since this could repeat with every frame.
    if (!texture || Sdev_GetSurfaceLevel(texture, 0, &level) != SDEV_OK ||
        Sdev_SetRenderTarget(g_d3d.device, 0, level) != SDEV_OK) {
        if (!s_targetFailureLogged) Log_Debug("SetRenderTarget Error.");
        s_targetFailureLogged = true;
        return;
    }
    if (Sdev_Clear(g_d3d.device, 0, nullptr, SDEV_CLEAR_TARGET, 0x00808080u, 1.0f, 0) != SDEV_OK)
        Log_Debug("D3D Clear Error.");
    if (g_motionRender) g_motionRender(r, texture);
    // Puts the back buffer back as the target; otherwise the layers that follow would be drawn
    // into this layer's texture.
    Sdev_SetRenderTarget(g_d3d.device, 0, g_d3d.backBuffer);
}

} // namespace

// Returns 0 when the layer was drawn or had nothing to draw, and -1 when binding a texture,
// setting a blend state or drawing a tile failed; the remaining tiles are then left out.
int Gpu_DrawLayer(LayerRecord* L, LayerRecord* M, LayerRecord* P, int drawFlag, int mode)
{
    if (!L || !L->textures[0] || !g_d3d.device) return 0;
    SdevDevice* d = g_d3d.device;
    // The record holds hundredths: x100 = 1050 is 10.5 pixels, and scaleX = 10000 becomes 100, a
    // percentage that the tile loop divides by 100 once more.
    double x = L->x100 / 100.0, y = L->y100 / 100.0, sx = L->scaleX / 100.0, sy = L->scaleY / 100.0;
    double yaw = L->rotation1 / 100.0, pitch = L->rotation2 / 100.0, roll = L->rotation3 / 100.0;
    const double ox = L->originX / 100.0, oy = L->originY / 100.0;
    if (g_emoteReady && L->gpuKind == LAYER_KIND_MOTION) {
        // The player places, scales and turns itself inside its texture.
        x = y = 0;
        sx = sy = 100;
        yaw = pitch = roll = 0;
    }
    const uint32_t o = drawFlag ? static_cast<uint32_t>(std::clamp<int>(L->opacity, 0, 255)) : 0;
    // One byte repeated in all channels lets a modulate by the diffuse colour fade colour and
    // alpha together: opacity 128 gives 0x80808080.
    const uint32_t colour = ColouredByOpacity(mode) ? (o << 24 | o << 16 | o << 8 | o) : 0xFF000000u;
    if (Sdev_SetPixelShader(d, nullptr) != SDEV_OK) Log_Debug("D3D SetPixelShader Error.");

    enum { PASS_NONE = -1, PASS_PARTNER = 0, PASS_MASK = 1 } pass = PASS_NONE;
    // The mask takes precedence over a partner. The lower limit of 1 also keeps the division by
    // maskVagueness in the tile loop away from zero.
    if (M && L->maskVagueness >= 1)
        pass = PASS_MASK;
    else if (P)
        pass = PASS_PARTNER;
    bool passOpen = false;
    if (pass != PASS_NONE) {
        // If the pass does not open, the tiles are still drawn, with the fixed-function states
        // alone.
        passOpen = Sdev_EffectBeginPass(g_lpEffect, static_cast<uint32_t>(pass)) == SDEV_OK;
        if (!passOpen) Log_Debug(pass == PASS_MASK ? "HLSL BeginPass1 Error." : "HLSL BeginPass0 Error.");
    }
    LayerRecord* second = pass == PASS_MASK ? M : pass == PASS_PARTNER ? P : nullptr;

    // The rotation, as a row vector times the yaw-pitch-roll matrix (roll about z first, then
    // pitch about x, then yaw about y); only x and y are kept.
    const bool rotated = yaw != 0 || pitch != 0 || roll != 0;
    const float cy = std::cos(static_cast<float>(yaw * kDegree)), syw = std::sin(static_cast<float>(yaw * kDegree));
    const float cp = std::cos(static_cast<float>(pitch * kDegree)), sp = std::sin(static_cast<float>(pitch * kDegree));
    const float cr = std::cos(static_cast<float>(roll * kDegree)), sr = std::sin(static_cast<float>(roll * kDegree));
    auto turn = [&](GpuVertex& v) {
        // Turns about the origin point, which is moved to zero and added back afterwards. With a
        // roll of 90 degrees about (0, 0), the point (10, 0) goes to (0, 10). Depth is dropped
        // without perspective, so a pitch of 60 degrees just halves the height.
        const float X = v.x - static_cast<float>(ox), Y = v.y - static_cast<float>(oy);
        const float a = X * cr - Y * sr, b = X * sr + Y * cr;
        v.x = a * cy + b * sp * syw + static_cast<float>(ox);
        v.y = b * cp + static_cast<float>(oy);
    };

    int result = 0;
    const int across = L->tilesAcross, down = L->tilesDown;
    // The half pixel puts texel centres on pixel centres under Direct3D 9's raster rules; without
    // it an unscaled picture would be blurred.
    double top = y - 0.5;
    for (int r = 0; r < down && result == 0; ++r) {
        // Each tile starts at the computed edge of the one before, so scaled tiles meet without
        // gaps: a 256-pixel tile at 50 percent ends 128 pixels further on.
        const double th = L->tileHeights[r], bottom = top + sy * th / 100.0;
        double left = x - 0.5;
        for (int c = 0; c < across && result == 0; ++c) {
            const int slot = r * across + c;
            const double tw = L->tileWidths[c], right = left + sx * tw / 100.0;
            // Keeps the index inside the texture array; tiles beyond its capacity are not drawn.
            if (slot >= LAYER_TEXTURES) break;
            // Shifts the texture by a quarter of the edge's fraction, in texels: left = 9.5 with a
            // 256-pixel tile gives 0.5 / 256 * 0.25, about 0.00049, an eighth of a texel.
            const float ul = static_cast<float>(EdgeFraction(left) / tw * 0.25);
            const float ur = static_cast<float>(1.0 + EdgeFraction(right) / tw * 0.25);
            const float vt = static_cast<float>(EdgeFraction(top) / th * 0.25);
            const float vb = static_cast<float>(1.0 + EdgeFraction(bottom) / th * 0.25);
            GpuVertex q[4];
            // The order bottom left, bottom right, top left, top right is what the two-triangle
            // strip needs to cover the quad.
            Gpu_SetVertex(&q[0], static_cast<float>(left), static_cast<float>(bottom), 0.0f, colour, ul, vb);
            Gpu_SetVertex(&q[1], static_cast<float>(right), static_cast<float>(bottom), 0.0f, colour, ur, vb);
            Gpu_SetVertex(&q[2], static_cast<float>(left), static_cast<float>(top), 0.0f, colour, ul, vt);
            Gpu_SetVertex(&q[3], static_cast<float>(right), static_cast<float>(top), 0.0f, colour, ur, vt);
            if (rotated)
                for (GpuVertex& v : q) turn(v);

            auto* tile = static_cast<SdevTexture*>(L->textures[slot]);
            // The second layer's tile is taken by the same slot number, so its tiles have to be
            // laid out like this layer's.
            auto* other = second ? static_cast<SdevTexture*>(second->textures[slot]) : nullptr;
            if (Sdev_SetTexture(d, 2, nullptr) != SDEV_OK || Sdev_SetTexture(d, 0, tile) != SDEV_OK ||
                Sdev_SetTexture(d, 1, other) != SDEV_OK) {
                Log_Debug("SetTexture Error.");
                result = -1;
                break;
            }
            if (!SetModeStates(d, mode, o)) {
                Log_Debug("SetRenderState Error.");
                result = -1;
                break;
            }
            if (passOpen) {
                bool ok = Sdev_EffectSetTexture(g_lpEffect, "KV_Texture1", tile) == SDEV_OK &&
                          Sdev_EffectSetTexture(g_lpEffect, "KV_Texture2", other) == SDEV_OK;
                if (!ok) Log_Debug("HLSL SetTexture Error.");
                float fade = 0, fade2 = 0;
                if (pass == PASS_MASK) {
                    // With threshold 256 and vagueness 64 this is 256 * (4 + 128) / 65536 =
                    // 0.515625; at vagueness 1 it reaches 1.5.
                    fade = static_cast<float>(L->maskThreshold * (256.0 / L->maskVagueness + 128.0) / 65536.0);
                    fade2 = static_cast<float>(L->maskVagueness);
                } else {
                    fade = static_cast<float>(L->crossFade / 256.0);
                }
                ok = Sdev_EffectSetFloat(g_lpEffect, "KV_AlphaVal", static_cast<float>(L->opacity / 256.0)) == SDEV_OK &&
                     Sdev_EffectSetFloat(g_lpEffect, "KV_FadeVal", fade) == SDEV_OK &&
                     (pass != PASS_MASK || Sdev_EffectSetFloat(g_lpEffect, "KV_FadeVal2", fade2) == SDEV_OK);
                if (!ok) Log_Debug("HLSL SetFloat Error.");
                // Parameters changed while a pass is open reach the device only through this call,
                // so it has to come after the setters and before the draw.
                if (Sdev_EffectCommitChanges(g_lpEffect) != SDEV_OK) Log_Debug("HLSL CommitChanges Error.");
            }
            if (Sdev_DrawPrimitiveUP(d, SDEV_PT_TRIANGLESTRIP, 2, q, sizeof(GpuVertex)) != SDEV_OK) {
                Log_Debug("DrawPrimitiveUP E2.");
                result = -1;
            }
            left = right;
        }
        top = bottom;
    }
    // The pass is closed on every way out: a pass left open would refuse the next layer's.
    if (passOpen && Sdev_EffectEndPass(g_lpEffect) != SDEV_OK) Log_Debug("HLSL g_lpEffect Error.");
    return result;
}

// Draws the node's children, not the node itself; a node whose record has no pixels ends its whole
// branch.
int Gpu_DrawTree(TreeNode* node)
{
    LayerRecord* record = Layer_Record(node);
    if (!record || !record->pixels) return 0;
    TreeNode* child = node->firstChild;
    for (int64_t i = 0; child && i < node->childCount; ++i, child = child->nextSibling) {
        // A group's children are drawn before its own picture and so lie beneath it. The group's
        // visible flag is not consulted for them.
        if (child->group) Gpu_DrawTree(child);
        LayerRecord* r = Layer_Record(child);
        if (!r || r->gpuKind == LAYER_KIND_CPU || !r->visible || !r->pixels) continue;
        // Has to come before Gpu_DrawLayer, which reads the texture filled here.
        if (g_emoteReady && r->gpuKind == LAYER_KIND_MOTION) RenderMotion(r);
        LayerRecord *mask = nullptr, *partner = nullptr;
        // A path that cannot be normalised ends the walk of this level, while a failed layer draw
        // below does not stop its later siblings.
        if (FindPartner(r->maskPath, &mask) != 0 || FindPartner(r->partnerPath, &partner) != 0) return -1;
        Gpu_DrawLayer(r, mask, partner, 1, r->blendMode);
    }
    return 0;
}

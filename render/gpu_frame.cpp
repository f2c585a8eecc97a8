// The GPU frame of the scene mode: the device checked (a pending display change or a device
// that asks for it re-creates every device object and uploads every GPU layer again), the
// GPU layers drawn into the back buffer and read back into the read-back layer, which the
// CPU compositor then composes like any other picture. Also the capture of one layer into
// another layer's picture, and the read-back itself.
#include "foundation/err.h"
#include "foundation/picture_buffer.h"
#include "include/emote_wrapper.h"
#include "include/engine_texts.h"
#include "include/picture_load.h"
#include "include/player_settings.h"
#include "include/window_record.h"
#include "layers/compositor.h"
#include "layers/pixel_kernels.h"
#include "render/gpu.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The sampler filters of the settings, as the device takes them.
void SetSceneSamplers()
{
    const struct {
        SdevSamplerState state;
        int8_t setting;
        const char* failure;
    } filters[] = {{SDEV_SAMP_MAGFILTER, g_gpuMagFilter, "D3DSAMP_MAGFILTER Error."},
                   {SDEV_SAMP_MINFILTER, g_gpuMinFilter, "D3DSAMP_MINFILTER Error."},
                   {SDEV_SAMP_MIPFILTER, g_gpuMipFilter, "D3DSAMP_MIPFILTER Error."}};
    for (uint32_t sampler : {0u, 1u})
        for (const auto& f : filters) {
            const uint32_t value = f.setting < 0 ? SDEV_TEXF_NONE : static_cast<uint32_t>(f.setting) + 1;
            if (Sdev_SetSamplerState(g_d3d.device, sampler, f.state, value) != SDEV_OK) Log_Debug(f.failure);
        }
}

void BeginDraw()
{
    D3d_Clear();
    if (Sdev_BeginScene(g_d3d.device) != SDEV_OK) Log_Debug("D3D BeginScene Error.");
    if (Sdev_EffectBegin(g_lpEffect, nullptr, 0) != SDEV_OK) Log_Debug("HLSL Begin Error.");
    SetSceneSamplers();
}

void EffectEnd()
{
    if (g_lpEffect && Sdev_EffectEnd(g_lpEffect) != SDEV_OK) Log_Debug("HLSL End Error.");
}

// The reload of one GPU layer after a re-creation: a motion layer loads its file again (and
// with it its player), then the picture goes up as textures with the limits of its last
// upload. False when the upload failed.
bool ReloadLayer(TreeNode* node, LayerRecord* r)
{
    if (r->pictureName[0]) {
        const std::string name = r->pictureName;
        r->pictureName[0] = '\0';
        Img_LoadIntoLayer(r, name.c_str());
        if (g_emoteReady && g_motionReload) g_motionReload(r);
    }
    if (Tex_UploadLayer(r, r->textureOption, r->reuploadTileWidth, r->reuploadTileHeight) != 0) {
        Log_Debug("[ID:%s] 読み込みエラー..", node->name ? node->name : "");
        return false;
    }
    return true;
}

// The read-back layer of a wrong size is reported when that mismatch is new, then skipped
// silently: a box every frame would stop the game.
struct Mismatch {
    int32_t layerW = -1, layerH = -1, windowW = -1, windowH = -1;
};
Mismatch g_reported;

} // namespace

void Gpu_ReadBack(SdevSurface* source, uint8_t* dst, int32_t width, int32_t height)
{
    if (!g_d3d.device) {
        Log_Debug("KV_D3DDevice Error.");
        return;
    }
    if (!source) {
        Log_Debug("KV_BACKBUFFER Error.");
        return;
    }
    SdevSurface* into = g_d3d.readbackSurface;
    if (!into) {
        Log_Debug("KV_OffSuf_LAYER Error.");
        return;
    }
    if (Sdev_GetRenderTargetData(g_d3d.device, source, into) != SDEV_OK) {
        Log_Debug("GetRenderTargetData Error.");
        return;
    }
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (Sdev_LockRect(into, &bits, &pitch, 0) != SDEV_OK) {
        Log_Debug("LockRect Error.");
        return;
    }
    // As far as both the surface and the picture reach.
    const int32_t rows = std::min(height, into->height), bytes = std::min(width, into->width) * 4;
    if (dst)
        for (int32_t y = 0; y < rows; ++y)
            Px_Copy(dst + static_cast<int64_t>(y) * width * 4, bits + static_cast<int64_t>(y) * pitch, bytes);
    if (Sdev_UnlockRect(into) != SDEV_OK) Log_Debug("UnlockRect Error.");
}

int D3d_WalkLayerTextures(TreeNode* node, int mode)
{
    LayerRecord* record = Layer_Record(node);
    if (!record || !record->pixels) return 0;
    TreeNode* child = node->firstChild;
    for (int64_t i = 0; child && i < node->childCount; ++i, child = child->nextSibling) {
        if (child->group && D3d_WalkLayerTextures(child, mode) != 0 && mode == GPU_WALK_RELOAD) return -1;
        LayerRecord* r = Layer_Record(child);
        if (!r || r->gpuKind == LAYER_KIND_CPU || !r->pixels) continue;
        if (mode == GPU_WALK_RELEASE)
            Tex_ReleaseLayer(r);
        else if (!ReloadLayer(child, r))
            return -1;
    }
    return 0;
}

int D3d_ResetDevice()
{
    D3d_ReleaseTargets();
    g_d3d.backBuffer = nullptr;
    D3d_ReleaseAll();
    if (D3d_Startup() != 0) {
        D3d_ReleaseAll();
        g_gpuFilterLevel = 0;
        g_cpuScaling = 1;
        g_gpuScene = 0;
        g_gpuPresent = 0;
        Msg_Box("", TEXT_GPU_FALLBACK);
        return -1;
    }
    Log_Debug("DeviceReset End.");
    TreeNode* root = g_windows[0] ? g_windows[0]->layerNode : nullptr;
    LayerRecord* record = Layer_Record(root);
    if (!record || !record->pixels) return 0;
    TreeNode* child = root->firstChild;
    for (int64_t i = 0; child && i < root->childCount; ++i, child = child->nextSibling) {
        if (child->group && D3d_WalkLayerTextures(child, GPU_WALK_RELOAD) != 0) break;
        LayerRecord* r = Layer_Record(child);
        if (!r || r->gpuKind == LAYER_KIND_CPU || !r->pixels) continue;
        if (!ReloadLayer(child, r)) break;
    }
    return 0;
}

int Gpu_DrawFrame()
{
    if (!g_readbackLayer) return 0;
    const int level = Sdev_TestCooperativeLevel(g_d3d.device);
    const bool due = level == SDEV_ERR_DEVICENOTRESET || g_deviceResetPending;
    g_deviceResetPending = 0;
    if (due) {
        if (!g_gpuScene) return 0;
        Log_Debug("-------------------- Direct3D 再初期化します.");
        if (g_emoteReady && g_motionDeviceStop) g_motionDeviceStop();
        if (D3d_ResetDevice() != 0) return 0;
        if (g_emoteReady) g_sceneDirty = 1;
        Log_Debug("-------------------- Direct3D 再初期化しました.");
        D3d_Clear();
    }
    if (!g_d3d.device) return 0;
    if (Sdev_SetRenderTarget(g_d3d.device, 0, g_d3d.backBuffer) != SDEV_OK) Log_Debug("SetRenderTarget Error.");
    BeginDraw();
    const WindowRecord* main = g_windows[0];
    Gpu_DrawTree(main ? main->layerNode : nullptr);
    EffectEnd();
    if (Sdev_EndScene(g_d3d.device) != SDEV_OK) Log_Debug("D3D EndScene Error.");

    LayerRecord* target = Layer_Record(g_readbackLayer);
    if (!target || !main) return 0;
    if (target->width == main->logicalWidth && target->height == main->logicalHeight) {
        g_reported = {};
        Gpu_ReadBack(g_d3d.backBuffer, target->pixels, target->width, target->height);
        return 0;
    }
    const Mismatch now{target->width, target->height, main->logicalWidth, main->logicalHeight};
    if (std::memcmp(&now, &g_reported, sizeof now) != 0) {
        g_reported = now;
        Msg_Box("", "転送先バッファとオフスクリーンバッファのサイズが異なります。\r\n(%d, %d) --- (%d, %d)", now.layerW,
                now.layerH, now.windowW, now.windowH);
    }
    return 0;
}

void Gpu_EndCapture()
{
    EffectEnd();
    if (Sdev_EndScene(g_d3d.device) != SDEV_OK) Log_Debug("D3D EndScene Error.");
}

int Gpu_CaptureLayer(TreeNode* first, TreeNode* second)
{
    if (!g_d3d.device) {
        Log_Debug("KV_D3DDevice Error.");
        return 0;
    }
    if (!g_d3d.backBuffer) {
        Log_Debug("KV_BACKBUFFER Error.");
        return 0;
    }
    LayerRecord* source = Layer_Record(first);
    LayerRecord* target = Layer_Record(second);
    SdevSurface* level = nullptr;
    if (Sdev_GetSurfaceLevel(g_d3d.captureTexture, 0, &level) != SDEV_OK ||
        Sdev_SetRenderTarget(g_d3d.device, 0, level) != SDEV_OK) {
        Log_Debug("GETSS SetRenderTarget Error 1.");
        return 0;
    }
    BeginDraw();
    if (source) Gpu_DrawLayer(source, nullptr, nullptr, 1, source->blendMode);
    Gpu_EndCapture();
    if (!target) return 0;
    const int32_t w = g_windows[0] ? g_windows[0]->logicalWidth : 0, h = g_windows[0] ? g_windows[0]->logicalHeight : 0;
    // A size the picture buffers refuse shows the picture-size box and reports 100010; no
    // memory reports 104030; either leaves the target as it was.
    uint8_t* pixels = Px_AllocPicture(target->pixels, w, h, "", PX_PICTURE_CLEAR);
    if (!pixels) {
        Log_Debug("メモリ確保エラーです。[%s](%d, %d)", second->name ? second->name : "", w, h);
        return -1;
    }
    target->pixels = pixels;
    target->width = w;
    target->height = h;
    Layer_MarkDirty(second);
    Gpu_ReadBack(level, target->pixels, w, h);
    return 0;
}

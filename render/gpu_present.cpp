// The main window's frame through the device: the composed picture uploaded into the frame
// texture, drawn as one quad through the sharp or the cubic output filter onto a back buffer
// of the client area's size, then presented unchanged. The quad covers the whole frame
// texture, so the picture in its top-left corner lands on the output rectangle; texture and
// upload surface follow the picture's size.
#include "foundation/err.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/player_settings.h"
#include "include/window_record.h"
#include "layers/pixel_kernels.h"
#include "render/gpu.h"
#include "render/output.h"

#include <algorithm>
#include <cstring>

namespace {

// The back buffer follows the client area, so that a full-screen or maximised frame is
// drawn at the size it is shown (never stretched or cut by the present).
bool FitBackBuffer()
{
    if (g_clientWidth < 1 || g_clientHeight < 1) return false;
    if (g_backBufferWidth == g_clientWidth && g_backBufferHeight == g_clientHeight && g_d3d.backBuffer) return true;
    if (Sdev_ResizeBackBuffer(g_d3d.device, g_clientWidth, g_clientHeight) != SDEV_OK) return false;
    Sdev_GetBackBuffer(g_d3d.device, &g_d3d.backBuffer);
    g_backBufferWidth = g_clientWidth;
    g_backBufferHeight = g_clientHeight;
    return true;
}

// Copies the picture (width x height, rows packed) into the upload surface and that into
// the frame texture. -1 when the texture could not take it.
int Upload(const uint8_t* pixels, int32_t width, int32_t height)
{
    SdevSurface* level = nullptr;
    if (Sdev_GetSurfaceLevel(g_d3d.frameTexture, 0, &level) != SDEV_OK) {
        Log_Debug("Err.%d テクスチャリソースレベル%d のサーフェスを取得できませんでした。", 1, 0);
        return -1;
    }
    SdevSurface* up = g_d3d.uploadSurface;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (Sdev_LockRect(up, &bits, &pitch, SDEV_LOCK_DISCARD) != SDEV_OK) {
        Msg_Box("", "CTG 転送できませんでした。");
        return 0; // the frame goes on with the texture's old contents
    }
    // The surface has the picture's size; neither is read or written past its own rows.
    const int32_t rows = std::min(up->height, height), bytes = std::min(up->width, width) * 4;
    for (int32_t y = 0; y < rows; ++y)
        Px_Copy(bits + static_cast<int64_t>(y) * pitch, pixels + static_cast<int64_t>(y) * width * 4, bytes);
    if (Sdev_UnlockRect(up) != SDEV_OK) {
        Msg_Box("", "CTG 転送できませんでした。");
        return 0;
    }
    if (Sdev_UpdateSurface(g_d3d.device, up, level) != SDEV_OK) {
        Msg_Box("", "サーフェイス転送できませんでした。");
        return -1;
    }
    return 0;
}

struct Quad {
    double left, top, width, height;
};

// Where the frame texture's quad lies on the back buffer.
Quad QuadPlace(double tw, double th, int32_t lw, int32_t lh)
{
    const double cw = g_clientWidth, ch = g_clientHeight;
    if (!g_fullScreen && !g_maximized)
        return {0, 0, lw ? g_outputWidth * tw / lw : tw, lh ? g_outputHeight * th / lh : th};
    if (lw == 0 || lh == 0) return {0, 0, tw, th};
    switch (g_outputMode) {
    case OUTPUT_FIT_WIDTH:
        return {0, (ch - static_cast<double>(static_cast<int64_t>(lh) * g_clientWidth / lw)) * 0.5, tw * cw / lw,
                th * cw / lw};
    case OUTPUT_FIT_HEIGHT:
        return {(cw - static_cast<double>(static_cast<int64_t>(lw) * g_clientHeight / lh)) * 0.5, 0, tw * ch / lh,
                th * ch / lh};
    case OUTPUT_STRETCH: return {0, 0, tw * cw / lw, th * ch / lh};
    default: return {(cw - lw) * 0.5, (ch - lh) * 0.5, tw, th};
    }
}

} // namespace

void Gpu_SetVertex(GpuVertex* vertex, float x, float y, float z, uint32_t colour, float u, float v)
{
    *vertex = {};
    vertex->x = x;
    vertex->y = y;
    vertex->z = z;
    vertex->rhw = 1.0f;
    vertex->diffuse = colour;
    vertex->tex[0][0] = u;
    vertex->tex[0][1] = v;
    if (g_gpuScene && !g_gpuPresent) return; // layers read one pair
    const float du = 1.0f / static_cast<float>(g_frameTexWidth), dv = 1.0f / static_cast<float>(g_frameTexHeight);
    if (g_gpuFilterLevel == OUT_FILTER_SHARP) {
        const float pairs[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
        for (int i = 0; i < 4; ++i) vertex->tex[i][0] = pairs[i][0], vertex->tex[i][1] = pairs[i][1];
    } else if (g_gpuFilterLevel == OUT_FILTER_BICUBIC) {
        // The two left columns of the 4 x 4 neighbourhood; the pass reaches the right ones.
        const float pairs[8][2] = {{u - du, v - dv}, {u - du, v}, {u - du, v + dv}, {u - du, v + 2 * dv},
                                   {u, v - dv},      {u, v},      {u, v + dv},      {u, v + 2 * dv}};
        for (int i = 0; i < 8; ++i) vertex->tex[i][0] = pairs[i][0], vertex->tex[i][1] = pairs[i][1];
    }
}

int Out_Present()
{
    if (g_fullScreen || g_maximized) {
        if (Sdev_Present(g_d3d.device, nullptr, nullptr) != SDEV_OK) Log_Debug("D3D Present Error.");
        return 0;
    }
    const SdevRect r{0, 0, g_outputWidth, g_outputHeight};
    if (Sdev_Present(g_d3d.device, &r, &r) != SDEV_OK) Log_Debug("D3D Present Error.");
    return 0;
}

int Out_PresentGpu(const uint8_t* pixels, int32_t width, int32_t height)
{
    const WindowRecord* main = g_windows[0];
    if (!g_d3d.device || !pixels || !main || width < 1 || height < 1) return 0;
    // The frame texture and its upload surface hold the whole picture: a picture of another
    // size than the last (the game changed it) gets them again at its own.
    const SdevSurface* up = g_d3d.uploadSurface;
    if (!g_frameTexFirstUse && (!up || up->width != width || up->height != height)) D3d_ReleaseFrameTexture();
    if (g_frameTexFirstUse) {
        g_frameTexFirstUse = 0;
        if (D3d_CreateFrameTexture(width, height) != 0) return -1;
    }
    if (!g_d3d.frameTexture || !g_d3d.uploadSurface) return -1;
    if (Upload(pixels, width, height) != 0) return -1;
    if (g_moviePlaying) return 0;
    if (!FitBackBuffer()) return 0; // no client area to draw on
    if (Sdev_SetRenderTarget(g_d3d.device, 0, g_d3d.backBuffer) != SDEV_OK) Log_Debug("SetRenderTarget Error.");
    D3d_Clear();
    if (Sdev_BeginScene(g_d3d.device) != SDEV_OK) Log_Debug("BeginScene Error.");
    if (Sdev_EffectBegin(g_lpEffect, nullptr, 0) != SDEV_OK) Log_Debug("HLSL Begin Error.");
    for (SdevSamplerState s : {SDEV_SAMP_MAGFILTER, SDEV_SAMP_MINFILTER, SDEV_SAMP_MIPFILTER})
        if (Sdev_SetSamplerState(g_d3d.device, 0, s, SDEV_TEXF_POINT) != SDEV_OK) Log_Debug("D3DSAMP_MAGFILTER Error.");
    if (Sdev_SetPixelShader(g_d3d.device, nullptr) != SDEV_OK) {
        Log_Debug("SetPixelShader Error.");
        return -1;
    }
    const bool sharp = g_gpuFilterLevel == OUT_FILTER_SHARP;
    if (Sdev_EffectBeginPass(g_lpEffect, sharp ? 2 : 3) != SDEV_OK)
        Log_Debug(sharp ? "HLSL BeginPass2 Error." : "HLSL BeginPass3 Error.");

    const double tw = g_frameTexWidth, th = g_frameTexHeight;
    const int32_t lw = main->logicalWidth, lh = main->logicalHeight;
    Quad q = QuadPlace(tw, th, lw, lh);
    // The output rectangle takes the picture whatever its size, as the CPU output scales it:
    // a picture that is not of the logical size (a game changed that size and kept its
    // picture) is drawn in the same place at the scale that fills it.
    if (lw > 0 && width != lw) q.width *= static_cast<double>(lw) / width;
    if (lh > 0 && height != lh) q.height *= static_cast<double>(lh) / height;
    const float l = static_cast<float>(q.left), t = static_cast<float>(q.top);
    const float r = static_cast<float>(q.left + q.width), b = static_cast<float>(q.top + q.height);
    constexpr float u0 = -0.00001f, u1 = 0.99999f;
    GpuVertex quad[4];
    Gpu_SetVertex(&quad[0], l, b, 0.0f, 0xFFFFFFFFu, u0, u1);
    Gpu_SetVertex(&quad[1], r, b, 0.0f, 0xFFFFFFFFu, u1, u1);
    Gpu_SetVertex(&quad[2], l, t, 0.0f, 0xFFFFFFFFu, u0, u0);
    Gpu_SetVertex(&quad[3], r, t, 0.0f, 0xFFFFFFFFu, u1, u0);

    if (Sdev_SetTexture(g_d3d.device, 0, g_d3d.frameTexture) != SDEV_OK) {
        Log_Debug("SetTexture Error.");
        return -1;
    }
    if (Sdev_SetRenderState(g_d3d.device, SDEV_RS_TEXTUREFACTOR, 0xFF000000u) != SDEV_OK) {
        Log_Debug("D3DRS_TEXTUREFACTOR Error.");
        return -1;
    }
    Sdev_SetTextureStageState(g_d3d.device, 0, SDEV_TSS_COLOROP, SDEV_TOP_SELECTARG1);
    Sdev_SetTextureStageState(g_d3d.device, 0, SDEV_TSS_COLORARG1, SDEV_TA_TEXTURE);
    Sdev_SetTextureStageState(g_d3d.device, 0, SDEV_TSS_ALPHAOP, SDEV_TOP_DISABLE);

    const float size[2] = {static_cast<float>(tw), static_cast<float>(th)};
    if (Sdev_EffectSetTexture(g_lpEffect, "KV_Texture3", g_d3d.frameTexture) != SDEV_OK ||
        Sdev_EffectSetValue(g_lpEffect, "KV_TexSize", size, sizeof size) != SDEV_OK)
        Log_Debug("HLSL SetValue Error.");
    if (g_gpuFilterLevel == OUT_FILTER_BICUBIC) {
        const float diff[2] = {2.0f / size[0], 0.0f};
        if (Sdev_EffectSetValue(g_lpEffect, "KV_TexDiffU", diff, sizeof diff) != SDEV_OK)
            Log_Debug("HLSL SetValue Error.");
    }
    if (Sdev_EffectCommitChanges(g_lpEffect) != SDEV_OK) Log_Debug("HLSL CommitChanges Error.");

    if (Sdev_DrawPrimitiveUP(g_d3d.device, SDEV_PT_TRIANGLESTRIP, 2, quad, sizeof(GpuVertex)) != SDEV_OK) {
        Log_Debug("DrawPrimitiveUP E1.");
        return -1;
    }
    if (Sdev_EffectEndPass(g_lpEffect) != SDEV_OK) Log_Debug("HLSL EndPass Error.");
    if (Sdev_EffectEnd(g_lpEffect) != SDEV_OK) Log_Debug("HLSL End Error.");
    if (Sdev_EndScene(g_d3d.device) != SDEV_OK) Log_Debug("HLSL EndScene Error.");
    Out_Present();
    return 0;
}

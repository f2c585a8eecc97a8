// Frame output of the four windows: which path each frame takes (GPU, unscaled, CPU scaled
// or stretched by the blit), the main window's centring offsets and black surround, and the
// black painting of hidden windows.
#include "render/output.h"

#include "foundation/err.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/picture_scalers.h"
#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "platform/surface.h"
#include "render/device.h"

#include <algorithm>

namespace {

// Positions reach the blit as ints; a layer placed beyond any window stays beyond it.
int ToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

void SetHeader(WindowRecord* w, int32_t width, int32_t height)
{
    w->bitmapHeader.width = width;
    w->bitmapHeader.height = height;
}

// The main window's surround in full screen or maximised: the client area outside the
// output rectangle, black. The window keeps whatever it showed there before (a smaller
// picture, a resize half done), so it is painted with every frame; it costs a fraction of
// the scaling.
void PaintSurround(int slot)
{
    const int x = g_outputOffsetX, y = g_outputOffsetY, right = x + g_outputWidth,
              bottom = y + g_outputHeight;
    Plat_SurfaceFill(slot, 0, 0, g_clientWidth, y, 0);
    Plat_SurfaceFill(slot, 0, bottom, g_clientWidth, g_clientHeight - bottom, 0);
    Plat_SurfaceFill(slot, 0, y, x, g_outputHeight, 0);
    Plat_SurfaceFill(slot, right, y, g_clientWidth - right, g_outputHeight, 0);
}

// A one-pixel black picture stretched over the window's picture area.
void PaintBlack(WindowRecord* w)
{
    const int slot = w->handle;
    if (slot == WND_NO_HANDLE) return;
    static const uint32_t black = 0;
    SetHeader(w, 1, 1);
    // The logical width rounded down to a multiple of 4, plus 4: never narrower than the
    // picture.
    int width = (w->logicalWidth & ~3) + 4, height = w->logicalHeight;
    if (w->index == 0) {
        // The main window's picture may fill a client area larger than its logical size
        // (enlarged, maximised, full screen): all of it goes black.
        width = std::max(width, g_clientWidth);
        height = std::max(height, g_clientHeight);
    }
    Plat_SurfaceBlit(slot, 0, 0, width, height, &black, 1, 1, 0, 0, 1, 1);
    Plat_SurfacePresent(slot);
}

// The root's picture scaled into the screen buffer at the output size.
void ScaleIntoScreenBuffer(const LayerRecord* root, bool smooth)
{
    const int32_t w = root->width, h = root->height;
    if (smooth) {
        const bool parallel = g_cpuSse && g_allowSse;
        (parallel ? Out_ScaleSmoothParallel : Out_ScaleSmooth)(g_screenBuffer, root->pixels, 0, 0,
                                                               (w - 1) * 100, (h - 1) * 100, w, h,
                                                               g_outputWidth * 100, g_outputHeight * 100);
    } else {
        Out_ScaleNearest(g_screenBuffer, root->pixels, 0, 0, w - 1, h - 1, w, h, g_outputWidth,
                         g_outputHeight);
    }
}

// Scales into the screen buffer, then blits that at the offsets.
void OutputScaled(WindowRecord* w, const LayerRecord* root, int slot, bool smooth)
{
    if (!g_screenBuffer) return; // its allocation failed and was reported
    ScaleIntoScreenBuffer(root, smooth);
    SetHeader(w, g_outputWidth, -g_outputHeight);
    Plat_SurfaceBlit(slot, g_outputOffsetX, g_outputOffsetY, g_outputWidth, g_outputHeight, g_screenBuffer,
                     g_outputWidth, g_outputHeight, 0, 0, g_outputWidth, g_outputHeight);
}

// The main window, full screen or maximised: centred, by the first matching rule.
void OutputCentred(WindowRecord* w, const LayerRecord* root, int slot)
{
    if (g_aspectMode != ASPECT_NONE && g_cpuScaling == 1)
        OutputScaled(w, root, slot, true);
    else if (!g_fullScreen) // maximised: always smooth
        OutputScaled(w, root, slot, true);
    else if (g_aspectMode != ASPECT_NONE)
        OutputScaled(w, root, slot, false);
    else // full screen without an aspect mode: the blit stretches, nearest pixel
        Plat_SurfaceBlit(slot, g_outputOffsetX, g_outputOffsetY, g_outputWidth, g_outputHeight, root->pixels,
                         root->width, root->height, 0, 0, root->width, root->height);
    PaintSurround(slot);
}

// The main window, windowed: at the client's top-left corner.
void OutputWindowed(WindowRecord* w, const LayerRecord* root, int slot, int64_t updateWidth,
                    int64_t updateHeight)
{
    const bool pictureFits = root->width == g_outputWidth && root->height == g_outputHeight;
    if (pictureFits && updateWidth == g_outputWidth && updateHeight == g_outputHeight) {
        // A whole update of an unscaled picture: one blit, no copy. Only when the picture
        // has the output size: a picture larger than the output (reduced to half the
        // screen) would otherwise show an unscaled part of itself.
        Plat_SurfaceBlit(slot, g_outputOffsetX + ToInt(root->x), g_outputOffsetY + ToInt(root->y),
                         g_outputWidth, g_outputHeight, root->pixels, root->width, root->height, 0, 0,
                         g_outputWidth, g_outputHeight);
    } else if (pictureFits) {
        // Either scaler copies a picture of the output size unchanged: blit it as it is.
        Plat_SurfaceBlit(slot, g_outputOffsetX, g_outputOffsetY, g_outputWidth, g_outputHeight, root->pixels,
                         root->width, root->height, 0, 0, g_outputWidth, g_outputHeight);
    } else {
        OutputScaled(w, root, slot, g_cpuScaling == 1);
    }
}

} // namespace

int Out_PaintWindow(WindowRecord* window)
{
    if (!window) return g_stopFlag;
    LayerRecord* root = Layer_Record(window->layerNode);
    if (!window->show || !root || !root->visible) {
        if (window->drawn) {
            window->drawn = 0;
            PaintBlack(window);
        }
    } else if (root->dirty) {
        window->drawn = 1;
        Out_PresentFrame(window, root);
    }
    return g_stopFlag;
}

void Out_PresentFrame(WindowRecord* window, LayerRecord* root)
{
    if (g_stopFlag || !window || !root) return;
    const LayerRect& u = root->updateRect;
    const int64_t updateWidth = u.x2 - u.x1 + 1, updateHeight = u.y2 - u.y1 + 1;
    if (updateWidth <= 0 || updateHeight <= 0 || g_outputWidth <= 0 || g_outputHeight <= 0) return;
    if (!root->pixels || root->width <= 0 || root->height <= 0) return;
    const bool main = window->index == 0;
    const bool centred = g_fullScreen || g_maximized;

    if (main && g_gpuPresent) {
        g_outputOffsetX = centred ? (g_clientWidth - g_outputWidth) / 2 : 0;
        g_outputOffsetY = centred ? (g_clientHeight - g_outputHeight) / 2 : 0;
        if (Out_PresentGpu(root->pixels, root->width, root->height) == 0) return;
        Msg_Box("", TEXT_GPU_FALLBACK);
        g_gpuFilterLevel = 0;
        g_cpuScaling = 1;
        g_gpuPresent = 0;
        // The device has no more use in this run; the shutdown releases only a device a GPU
        // mode still uses.
        D3d_ReleaseAll();
        // This frame goes out through the CPU at once: a picture that does not change
        // again would otherwise never be shown.
    }

    const int slot = window->handle;
    SetHeader(window, root->width, -root->height);
    if (!main) {
        if (slot == WND_NO_HANDLE) return;
        Plat_SurfaceBlit(slot, ToInt(root->x), ToInt(root->y), root->width, root->height, root->pixels,
                         root->width, root->height, 0, 0, root->width, root->height);
        Plat_SurfacePresent(slot);
        return;
    }
    g_outputOffsetX = centred ? (g_clientWidth - g_outputWidth) / 2 : 0;
    g_outputOffsetY = centred ? (g_clientHeight - g_outputHeight) / 2 : 0;
    if (slot == WND_NO_HANDLE) return;
    if (centred)
        OutputCentred(window, root, slot);
    else
        OutputWindowed(window, root, slot, updateWidth, updateHeight);
    Plat_SurfacePresent(slot);
}

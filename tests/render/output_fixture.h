// Shared by the frame output tests: a started video (the dummy driver) with the four window
// records, every presented frame captured, the drawing switches at their start values;
// root layers as the compositor leaves them; and the expected window pictures, built pixel
// by pixel.
#pragma once
#include "foundation/memory.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/layer_record.h"
#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "include/window_record.h"
#include "layers/pixel_kernels.h"
#include "platform/surface.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/output.h"
#include "shell/window.h"
#include "tests/render/scale_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rendertest {

// A window's picture as B, G, R, A bytes (alpha always 255), for comparisons.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> bgra;
    Canvas(int width, int height, uint32_t rgb = 0) : w(width), h(height), bgra(size_t(width) * height * 4)
    {
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = uint8_t(rgb);
            bgra[i + 1] = uint8_t(rgb >> 8);
            bgra[i + 2] = uint8_t(rgb >> 16);
            bgra[i + 3] = 255;
        }
    }
    // Draws a picture of pw x ph pixels (rows pw * 4 bytes) with its top-left corner at
    // (x, y), cut by the canvas, opaque.
    void Place(const uint8_t* picture, int pw, int ph, int x, int y)
    {
        for (int py = 0; py < ph; ++py)
            for (int px = 0; px < pw; ++px) {
                const int cx = x + px, cy = y + py;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                uint8_t* d = &bgra[(size_t(cy) * w + cx) * 4];
                std::memcpy(d, picture + (size_t(py) * pw + px) * 4, 3);
                d[3] = 255;
            }
    }
    void Place(const std::vector<uint8_t>& picture, int pw, int ph, int x, int y)
    {
        Place(picture.data(), pw, ph, x, y);
    }
};

inline bool operator==(const PlatFrame& f, const Canvas& c)
{
    return f.width == c.w && f.height == c.h && f.bgra == c.bgra;
}

// What the blit makes of a picture stretched to dw x dh: destination pixel d takes source
// pixel d * source size / destination size, each way.
inline std::vector<uint8_t> BlitStretch(const uint8_t* picture, int pw, int ph, int dw, int dh)
{
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            std::memcpy(&out[(size_t(y) * dw + x) * 4],
                        picture + (size_t(int64_t(y) * ph / dh) * pw + size_t(int64_t(x) * pw / dw)) * 4, 4);
    return out;
}

// A root layer as the compositor leaves it: a seeded picture, visible, dirty, its whole
// picture the update rectangle.
struct Root {
    TreeNode node{};
    LayerRecord record{};
    Picture picture;
    Root(int w, int h, uint32_t seed) : picture(Picture::Random(w, h, seed))
    {
        node.payload = &record;
        record.width = w;
        record.height = h;
        record.pixels = picture.data();
        record.visible = 1;
        record.dirty = 1;
        record.updateRect = {0, 0, w - 1, h - 1};
    }
};

// Exactly one frame was presented to the window since the last look, and it shows `want`.
inline ::testing::AssertionResult OneFrameShowing(int index, const Canvas& want)
{
    const std::vector<PlatFrame> frames = Plat_CaptureTake(index);
    if (frames.size() != 1) return ::testing::AssertionFailure() << frames.size() << " frames presented";
    if (!(frames[0] == want))
        return ::testing::AssertionFailure()
               << "the " << frames[0].width << "x" << frames[0].height << " frame differs from the expected "
               << want.w << "x" << want.h;
    return ::testing::AssertionSuccess();
}

class OutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Px_InitKernels(); }

    void SetUp() override
    {
        saved_ = {g_aspectMode, g_cpuScaling, g_gpuPresent, g_gpuFilterLevel, g_cpuSse, g_allowSse};
        ASSERT_EQ(Plat_VideoStart(), 0);
        ASSERT_EQ(Wnd_AllocRecords(), 0);
        g_stopFlag = 0;
        g_fullScreen = g_maximized = 0;
        g_aspectMode = ASPECT_FIT;
        g_cpuScaling = 1;
        g_gpuPresent = 0;
        g_gpuFilterLevel = 0;
        g_cpuSse = g_allowSse = 1;
        g_outputOffsetX = g_outputOffsetY = 0;
        Plat_CaptureStart();
    }

    void TearDown() override
    {
        Plat_CaptureStop();
        Wnd_DestroyAll();
        for (WindowRecord* w : g_windows) w->layerNode = nullptr;
        Plat_VideoStop();
        Px_Free(g_screenBuffer);
        g_screenBuffer = nullptr;
        g_stopFlag = 0;
        g_fullScreen = g_maximized = 0;
        g_outputWidth = g_outputHeight = g_clientWidth = g_clientHeight = 0;
        g_outputOffsetX = g_outputOffsetY = 0;
        g_aspectMode = saved_[0];
        g_cpuScaling = saved_[1];
        g_gpuPresent = saved_[2];
        g_gpuFilterLevel = saved_[3];
        g_cpuSse = saved_[4];
        g_allowSse = saved_[5];
    }

    // Window `index` created through its record with a picture of the logical size, its
    // client area then given the client size; it shows `root`.
    static WindowRecord* Open(int index, int logicalW, int logicalH, int clientW, int clientH, Root* root)
    {
        WindowRecord* r = g_windows[index];
        r->logicalWidth = logicalW;
        r->logicalHeight = logicalH;
        Wnd_InitRecord(r, "output");
        EXPECT_EQ(Wnd_Create(r, "output"), 1);
        if (clientW != logicalW || clientH != logicalH) Plat_WindowSetClientSize(index, clientW, clientH);
        r->show = 1;
        r->layerNode = root ? &root->node : nullptr;
        if (root) root->record.windowRoot = 1;
        return r;
    }

    // The main window's sizes as the display code leaves them, with a screen buffer of the
    // output size.
    static void Display(int outW, int outH, int clientW, int clientH)
    {
        g_outputWidth = outW;
        g_outputHeight = outH;
        g_clientWidth = clientW;
        g_clientHeight = clientH;
        Px_Free(g_screenBuffer);
        g_screenBuffer = static_cast<uint8_t*>(Px_AllocZeroed(size_t(outW) * 4 * (outH + 1) + 4));
    }

    // The frames presented to the window since the last take.
    static std::vector<PlatFrame> Frames(int index) { return Plat_CaptureTake(index); }

private:
    std::vector<uint8_t> saved_;
};

} // namespace rendertest

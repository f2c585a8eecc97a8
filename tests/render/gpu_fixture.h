// Shared by the device tests: the frame output fixture with the software device brought up
// for the main window in a GPU drawing mode, and everything the device and the bring-up
// keep put back afterwards (no device object may outlive a test); smooth pictures for the
// comparisons that allow a tolerance.
#pragma once
#include "foundation/err.h"
#include "include/project_settings.h"
#include "render/gpu.h"
#include "render/sdev.h"
#include "tests/render/output_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace rendertest {

// A picture whose neighbours differ little: slow gradients and waves in every channel,
// opaque, never darker than 16 (so its place in a black window can be found).
inline Picture SmoothPicture(int w, int h, uint32_t seed)
{
    Picture p(w, h);
    const double phase = seed * 0.7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.data() + (size_t(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const double v = 0.5 + 0.22 * std::sin(x * (0.05 + 0.02 * c) + phase) +
                                 0.22 * std::cos(y * (0.04 + 0.015 * c) - phase * c);
                q[c] = static_cast<uint8_t>(16 + v * 230);
            }
            q[3] = 255;
        }
    return p;
}

// The largest difference of any byte of two pictures of the same size (255 when they differ
// in size).
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size()) return 255;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// The smallest power of two from 256 not below `size`, as the project loader picks the
// frame texture.
inline int32_t FrameTextureSide(int32_t size)
{
    int32_t s = 256;
    while (s < size && s < 4096) s *= 2;
    return s;
}

class GpuOutputTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        keepTexW_ = g_frameTexWidth;
        keepTexH_ = g_frameTexHeight;
        keepScene_ = g_gpuScene;
    }

    void TearDown() override
    {
        D3d_ReleaseAll();
        EXPECT_EQ(Sdev_LiveDevices(), 0);
        EXPECT_EQ(Sdev_LiveResources(), 0);
        Sdev_ClearFailures();
        g_sdevCaps = Sdev_DefaultCaps();
        g_capsChecked = 0;
        g_frameTexWidth = keepTexW_;
        g_frameTexHeight = keepTexH_;
        g_gpuScene = keepScene_;
        g_sdevNoRectPath = g_sdevNoSeparablePrograms = false;
        OutputTest::TearDown();
    }

    // The device for the main window (open it first) in the GPU output mode with `filter`.
    static void BringUp(uint8_t filter)
    {
        g_gpuPresent = 1;
        g_gpuScene = 0;
        g_gpuFilterLevel = filter;
        g_frameTexWidth = FrameTextureSide(g_windows[0]->logicalWidth);
        g_frameTexHeight = FrameTextureSide(g_windows[0]->logicalHeight);
        ASSERT_EQ(D3d_Startup(), 0);
    }

private:
    int32_t keepTexW_ = 0, keepTexH_ = 0;
    uint8_t keepScene_ = 0;
};

} // namespace rendertest

// The device's bring-up and release: every object made in its order and the capabilities
// taken; a card without pixel programs 2.0 refused with its box, and the check made once a
// run; the device creation's attempts; each failing step's box and result, with nothing
// left behind; the scene mode's white and black textures; the solid BMP image.
#include "foundation/memory.h"
#include "tests/render/gpu_fixture.h"
#include "tests/support/testing.h"

#include <cstring>

using namespace rendertest;

namespace {

// Drives the device's start and release on the software device and checks the globals they leave
// behind. Each test sets capabilities, modes or an armed failure first, calls D3d_Startup,
// compares its result, the g_d3d objects and the captured message boxes, then expects
// D3d_ReleaseAll to bring the live counts back to zero. That state is global, so the fixture puts
// it back between tests, and the loops release the device and clear armed failures after each
// case. The BMP test stands apart and needs no device.
const char* U8(const char8_t* text)
{
    // char8_t is a type of its own in C++20, so the UTF-8 literals need this cast to be compared
    // with char strings.
    return reinterpret_cast<const char*>(text);
}

class GpuDevice : public GpuOutputTest {
protected:
    void SetUp() override
    {
        // The base saves the frame texture size, so it has to run before the 256 is written below.
        GpuOutputTest::SetUp();
        keepSoftware_ = g_softwareVertexOnly;
        root_ = std::make_unique<Root>(40, 30, 1);
        Open(0, 40, 30, 40, 30, root_.get());
        Display(40, 30, 40, 30);
        g_gpuPresent = 1;
        g_gpuFilterLevel = OUT_FILTER_BICUBIC;
        g_frameTexWidth = g_frameTexHeight = 256;
    }
    void TearDown() override
    {
        g_softwareVertexOnly = keepSoftware_;
        GpuOutputTest::TearDown();
    }

    // Nothing of the device exists.
    static void NothingLeft()
    {
        EXPECT_EQ(Sdev_LiveDevices(), 0);
        EXPECT_EQ(Sdev_LiveResources(), 0);
        EXPECT_EQ(g_d3d.device, nullptr);
        EXPECT_EQ(g_d3d.d3d, nullptr);
        EXPECT_EQ(g_lpEffect, nullptr);
    }

    // Open gets only the raw pointer; as a member, the root outlives the base TearDown.
    std::unique_ptr<Root> root_;
    uint8_t keepSoftware_ = 0;
};

TEST_F(GpuDevice, BringUpMakesEveryObjectAndTakesTheCapabilities)
{
    // Both limits start at a wrong 256 and only the width capability is changed, so 4096 and 8192
    // below show that start-up overwrites each limit separately.
    g_maxTextureWidth = g_maxTextureHeight = 256;
    g_sdevCaps.maxTextureWidth = 4096;
    ASSERT_EQ(D3d_Startup(), 0);
    EXPECT_EQ(g_maxTextureWidth, 4096);
    EXPECT_EQ(g_maxTextureHeight, 8192);
    EXPECT_EQ(g_backBufferWidth, 40);
    EXPECT_EQ(g_backBufferHeight, 30);
    ASSERT_NE(g_d3d.backBuffer, nullptr);
    EXPECT_EQ(g_d3d.backBuffer->width, 40);
    ASSERT_NE(g_d3d.readbackSurface, nullptr);
    EXPECT_EQ(g_d3d.readbackSurface->height, 30);
    ASSERT_NE(g_d3d.renderTexture, nullptr);
    ASSERT_NE(g_d3d.captureTexture, nullptr);
    EXPECT_EQ(g_d3d.captureTexture->level.width, 40);
    EXPECT_NE(g_d3d.vertexDecl, nullptr);
    EXPECT_NE(g_lpEffect, nullptr);
    EXPECT_NE(g_technique, 0u);
    // Only the scene mode has the white and black textures; the frame texture waits for the
    // first output.
    EXPECT_EQ(g_d3d.whiteTexture, nullptr);
    EXPECT_EQ(g_d3d.frameTexture, nullptr);
    D3d_ReleaseAll();
    NothingLeft();

    g_gpuPresent = 0;
    g_gpuScene = 1;
    ASSERT_EQ(D3d_Startup(), 0);
    ASSERT_NE(g_d3d.whiteTexture, nullptr);
    ASSERT_NE(g_d3d.blackTexture, nullptr);
    const SdevSurface& white = g_d3d.whiteTexture->level;
    const SdevSurface& black = g_d3d.blackTexture->level;
    EXPECT_EQ(white.width, 40);
    EXPECT_EQ(white.height, 30);
    const uint8_t w[4] = {255, 255, 255, 255}, b[4] = {0, 0, 0, 255};
    // The last pixel, column 39 of row 29, is reached through the pitch; a fill that stopped short
    // would show here.
    EXPECT_EQ(std::memcmp(white.bits + 29 * white.pitch + 39 * 4, w, 4), 0);
    EXPECT_EQ(std::memcmp(black.bits + 7 * black.pitch + 5 * 4, b, 4), 0);
    D3d_ReleaseAll();
    NothingLeft();
}

TEST_F(GpuDevice, ACardWithoutPixelPrograms2IsRefusedOnceARun)
{
    qvtest::ReportCapture capture;
    // Version 1.4, major number in the high byte, so just below the 2.0 that is asked for
    // (0x0200).
    g_sdevCaps.pixelShaderVersion = 0x0104;
    EXPECT_EQ(D3d_Startup(), 1);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].caption, U8(u8"環境チェック"));
    // rfind from position 0 tests for a prefix only; whatever follows this sentence in the box is
    // left open.
    EXPECT_EQ(capture.boxes()[0].text.rfind(U8(u8"ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。"), 0), 0u);
    NothingLeft();
    // A later bring-up in the same run (a re-creation) does not check again.
    EXPECT_EQ(D3d_Startup(), 0);
    // The card still reports 1.4, so the success above comes from the skipped check. TearDown
    // zeroes g_capsChecked, which lets other tests start with a fresh one.
    EXPECT_EQ(capture.boxes().size(), 1u);
}

TEST_F(GpuDevice, TheDeviceIsTriedWithHardwareThenMixedVertexWork)
{
    struct Case {
        uint8_t softwareOnly;
        int failures; // device creations refused in a row
        // One refusal is survived by the second attempt and two are not; with softwareOnly set
        // there is a single attempt, so one refusal already fails.
        int result;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {1, 1, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.softwareOnly) << " " << c.failures);
        qvtest::ReportCapture capture;
        g_softwareVertexOnly = c.softwareOnly;
        if (c.failures > 0) Sdev_FailCall(SDEV_CALL_CREATE_DEVICE, 0, c.failures);
        const int result = D3d_Startup();
        EXPECT_EQ(result, c.result);
        if (c.result != 0) {
            ASSERT_EQ(capture.boxes().size(), 1u);
            EXPECT_EQ(capture.boxes()[0].caption, U8(u8"エラー"));
            EXPECT_EQ(capture.boxes()[0].text, U8(u8"[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。"));
        } else {
            EXPECT_TRUE(capture.boxes().empty());
        }
        D3d_ReleaseAll();
        NothingLeft();
        Sdev_ClearFailures();
    }
}

TEST_F(GpuDevice, EachFailingStepShowsItsBoxAndLeavesNothing)
{
    struct Case {
        const char* what;
        SdevCall call;
        // Calls of this kind let through before the one that fails. Textures are made in the order
        // render, capture, white, so 0, 1 and 2 pick them out.
        int passes;
        uint8_t scene;
        int result;
        const char8_t* caption;
        const char8_t* text;
    };
    // clang-format off
    const Case cases[] = {
        {"the creator", SDEV_CALL_CREATE, 0, 0, 1, u8"エラー", u8"[DX]オブジェクトを生成できませんでした。"},
        {"the back buffer", SDEV_CALL_GET_BACK_BUFFER, 0, 0, 1, u8"エラー", u8"バックバッファサーフェス取得に失敗しました。"},
        {"the read-back surface", SDEV_CALL_CREATE_SURFACE, 0, 0, 1, u8"エラー", u8"オフスクリーンサーフェスを生成できませんでした。"},
        {"the render texture stops the run", SDEV_CALL_CREATE_TEXTURE, 0, 0, -1, u8"エラー", u8"Render テクスチャを生成できませんでした。"},
        {"the capture texture stops the run", SDEV_CALL_CREATE_TEXTURE, 1, 0, -1, u8"エラー", u8"GetSS テクスチャを生成できませんでした。"},
        {"the effect", SDEV_CALL_CREATE_EFFECT, 0, 0, 1, u8"", u8"[エラー] Shader Init Error."},
        {"the vertex declaration does not stop it", SDEV_CALL_CREATE_DECL, 0, 0, 0, u8"", u8"CreateVertexDeclaration エラー."},
        {"nor the white texture", SDEV_CALL_CREATE_TEXTURE, 2, 1, 0, u8"", u8"WHITETEXBUF ERROR."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ReportCapture capture;
        g_gpuScene = c.scene;
        // The white texture is made only in the scene mode, so its case has to switch the output
        // mode off and the scene on.
        g_gpuPresent = c.scene ? 0 : 1;
        Sdev_FailCall(c.call, c.passes);
        EXPECT_EQ(D3d_Startup(), c.result);
        ASSERT_EQ(capture.boxes().size(), 1u);
        EXPECT_EQ(capture.boxes()[0].caption, U8(c.caption));
        EXPECT_EQ(capture.boxes()[0].text, U8(c.text));
        // Checked before the release below, so a failed start-up must have cleaned up by itself.
        // With result 0 the device is still up here.
        if (c.result != 0) NothingLeft();
        D3d_ReleaseAll();
        NothingLeft();
        Sdev_ClearFailures();
    }
}

TEST_F(GpuDevice, TheSolidBmpImage)
{
    size_t size = 0;
    uint8_t* bmp = D3d_BuildSolidBmp(3, 2, 0xFF112233, &size);
    ASSERT_NE(bmp, nullptr);
    // 14 bytes of file header and 40 of info header, then 3 x 2 pixels of 4 bytes; such rows need
    // no padding.
    ASSERT_EQ(size, 54u + 24u);
    // Little-endian fields: file size 78 (54 + 24), pixel offset 54, info header size 40, width 3,
    // height 2, one plane, 32 bits a pixel.
    const uint8_t header[30] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0};
    EXPECT_EQ(std::memcmp(bmp, header, 30), 0);
    for (int i = 30; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;
    for (size_t i = 54; i < size; i += 4) {
        // The colour is given as 0xAARRGGBB and stored as B, G, R, A, so 0xFF112233 becomes 33 22
        // 11 FF.
        const uint8_t pixel[4] = {0x33, 0x22, 0x11, 0xFF};
        EXPECT_EQ(std::memcmp(bmp + i, pixel, 4), 0);
    }
    Px_Free(bmp);
    bmp = D3d_BuildSolidBmp(2, 2, 0, &size);
    for (size_t i = 54; i < size; ++i) EXPECT_EQ(bmp[i], 0);
    Px_Free(bmp);
}

} // namespace

// Device bring-up, capability check and release: the creator object, the device with its
// present parameters, the fixed state, the render-target textures, the scene mode's white
// and black textures, the vertex declaration and the effect, in a fixed order; and their
// release, every member cleared as it goes, so nothing is released twice.
#include "render/device.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/emote_wrapper.h"
#include "include/engine_texts.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "include/window_record.h"
#include "platform/window.h"
#include "render/gpu.h"

#include <cstdio>
#include <cstring>
#include <string>

// The calls below share one context, g_d3d, which D3d_Startup fills step by step and
// D3d_ReleaseAll empties again. The back buffer takes its size from the main window while the
// present parameters are filled, and the readback surface, the render texture and the capture
// texture then take theirs from it, so the device must be created before them. The frame texture
// and its upload surface follow the picture's own size and are made by a separate call. A failed
// step reports itself and returns non-zero, leaving what was already made in g_d3d; D3d_Startup
// then releases it all in one place.
D3dContext g_d3d = {};
// Set by D3d_SetPresentParams from the main window's logical size. D3d_CreateDeviceObjects and
// CreateTarget read them later, so they hold nothing useful until a device creation has been
// tried.
int32_t g_backBufferWidth = 0;
int32_t g_backBufferHeight = 0;
// The format of the back buffer and of the readback and upload surfaces. Textures use
// g_textureFormat instead.
int32_t g_surfaceFormat = SDEV_FMT_A8R8G8B8;
// 256 is only the starting value; D3d_CheckCaps replaces both limits with what the device reports.
int32_t g_maxTextureWidth = 256;
int32_t g_maxTextureHeight = 256;
uint8_t g_frameTexFirstUse = 1;
uint8_t g_deviceResetPending = 0;
uint8_t g_capsChecked = 0;
uint8_t g_adapterModesLogged = 0;
// Optional hooks, null at the start. The two called in this code, the mode logger and the motion
// start, are tested before the call, so they may stay unset.
void (*g_logAdapterModes)(uint32_t adapter) = nullptr;
void (*g_motionDeviceStart)(SdevDevice* device) = nullptr;
void (*g_motionDeviceStop)() = nullptr;
void (*g_motionRender)(LayerRecord* layer, SdevTexture* texture) = nullptr;
void (*g_motionReload)(LayerRecord* layer) = nullptr;

namespace {

// Takes the pointer by reference, so the caller's own member becomes null and a second release
// can't reach the old texture.
void ReleaseTexture(SdevTexture*& t)
{
    Sdev_ReleaseTexture(t);
    t = nullptr;
}

void ReleaseSurface(SdevSurface*& s)
{
    Sdev_ReleaseSurface(s);
    s = nullptr;
}

// The device and the creator, as a failed step leaves them.
void ReleaseDevice()
{
    // The device goes before the object that created it. The back buffer pointer came from the
    // device and would dangle after it, so it is cleared without a release of its own.
    Sdev_ReleaseDevice(g_d3d.device);
    g_d3d.device = nullptr;
    g_d3d.backBuffer = nullptr;
    Sdev_ReleaseObject(g_d3d.d3d);
    g_d3d.d3d = nullptr;
}

// A render-target texture of the back buffer's size in the texture format.
int CreateTarget(SdevTexture** texture)
{
    return Sdev_CreateTexture(g_d3d.device, g_backBufferWidth, g_backBufferHeight, 1, SDEV_USAGE_RENDERTARGET,
                              static_cast<SdevFormat>(g_textureFormat), SDEV_POOL_DEFAULT, texture);
}

// A texture from a 32-bit BMP file image (bottom-up or top-down), in the texture format;
// null when the image is not one.
SdevTexture* TextureFromBmp(const uint8_t* bmp, size_t size)
{
    // Reads a little-endian field at any byte offset, aligned or not. The top byte is widened to
    // unsigned first, because a byte of 128 or more shifted left by 24 would not fit a signed int.
    auto le32 = [bmp](size_t at) {
        return static_cast<int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t{bmp[at + 3]} << 24);
    };
    // 54 bytes are the two BMP headers, 14 and 40; testing the size first keeps the header reads
    // below inside the image. Bytes 28 and 29 hold the bits per pixel.
    if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M' || (bmp[28] | bmp[29] << 8) != 32) return nullptr;
    const int32_t offset = le32(10), width = le32(18), rawHeight = le32(22);
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    // The pixel data must start after the headers and fit whole in the image. The product is taken
    // in size_t: 40000 by 40000 pixels at 4 bytes is 6.4 billion, too much for a 32-bit int.
    if (width < 1 || height < 1 || offset < 54 ||
        static_cast<size_t>(offset) + static_cast<size_t>(width) * height * 4 > size)
        return nullptr;
    SdevSurface* staging = nullptr;
    SdevTexture* texture = nullptr;
    // The pixels are written to a system memory surface first and handed to the default-pool
    // texture from there, as the texture itself is not written directly.
    if (Sdev_CreateOffscreenPlainSurface(g_d3d.device, width, height, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM,
                                         &staging) != SDEV_OK)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        // A positive height means the last row is stored first: with height 3, row 0 comes from
        // stored row 2 and row 2 from stored row 0. A negative height keeps the order.
        const int32_t from = rawHeight < 0 ? y : height - 1 - y;
        // Rows are copied one at a time because the surface's pitch may be larger than width * 4.
        // The image has no padding, since 4-byte pixels already end each row on a 4-byte boundary.
        std::memcpy(staging->bits + static_cast<int64_t>(y) * staging->pitch,
                    bmp + offset + static_cast<size_t>(from) * width * 4, static_cast<size_t>(width) * 4);
    }
    if (Sdev_CreateTexture(g_d3d.device, width, height, 1, 0, static_cast<SdevFormat>(g_textureFormat),
                           SDEV_POOL_DEFAULT, &texture) == SDEV_OK)
        Sdev_UpdateSurface(g_d3d.device, staging, &texture->level);
    // Reached whether or not the texture was created, so the staging surface is released on both
    // paths.
    Sdev_ReleaseSurface(staging);
    return texture;
}

// A texture of one colour at the main window's logical size, so g_windows[0] must exist. If the
// image can't be built, bmp is null and size stays 0, which TextureFromBmp answers with null.
SdevTexture* SolidTexture(uint32_t colour)
{
    size_t size = 0;
    uint8_t* bmp = D3d_BuildSolidBmp(g_windows[0]->logicalWidth, g_windows[0]->logicalHeight, colour, &size);
    SdevTexture* t = TextureFromBmp(bmp, size);
    Px_Free(bmp);
    return t;
}

// Covers the formats D3d_AdapterModeLines asks for; a format added there needs a case here, or its
// lines end without a name.
const char* FormatName(SdevFormat f)
{
    switch (f) {
    case SDEV_FMT_X8R8G8B8: return "X8R8G8B8";
    case SDEV_FMT_A8R8G8B8: return "A8R8G8B8";
    case SDEV_FMT_A2B10G10R10: return "A2B10G10R10";
    case SDEV_FMT_X1R5G5B5: return "X1R5G5B5";
    case SDEV_FMT_A1R5G5B5: return "A1R5G5B5";
    case SDEV_FMT_R5G6B5: return "R5G6B5";
    default: return "";
    }
}

} // namespace

// Returns 0 or a non-zero code, which may be 1 or -1, so callers should test against 0. The motion
// start hook runs as soon as the device exists, before the capability check, and therefore also
// when that check then ends the start-up.
int D3d_Startup()
{
    Log_Debug("Direct3D初期化開始");
    int result = 0;
    if (D3d_CreateDeviceObjects() != 0) {
        result = 1;
    } else {
        Log_Debug("Direct3D初期化完了");
        if (g_emoteReady) {
            if (g_motionDeviceStart) g_motionDeviceStart(g_d3d.device);
            Log_Debug("E-mote初期化完了");
        }
        if (D3d_CheckCaps() != 0) {
            result = 1;
        } else {
            Log_Debug("VGA情報取得完了");
            result = D3d_SetupDevice();
            if (result == 0) {
                Log_Debug("Direct3D設定初期化完了");
                D3d_CreateVertexDecl();
                if (D3d_CreateEffect() != 0) result = 1;
            }
        }
    }
    if (result != 0) {
        // Nothing of a failed bring-up stays: the caller draws on the CPU from now on.
        D3d_ReleaseAll();
        return result;
    }
    Log_Debug("PixelShader初期化完了");
    return 0;
}

int D3d_CreateDeviceObjects()
{
    WindowRecord* main = g_windows[0];
    PlatRect monitor{};
    // The screen size is replaced only by usable bounds; with no main window or a failed query the
    // earlier values stay.
    if (main && Plat_DisplayBounds(main->handle, &monitor) == 0 && monitor.width > 0 && monitor.height > 0) {
        g_screenWidth = monitor.width;
        g_screenHeight = monitor.height;
    }
    Log_Debug("KV_3D_INIT. KV_DISPNO = %d, Now_Width = %d, Now_Height = %d", 0, g_screenWidth, g_screenHeight);
    g_d3d.d3d = Sdev_Create(SDEV_SDK_VERSION);
    if (!g_d3d.d3d) {
        Msg_Box(GPU_DEFAULT_CAPTION, "[DX]オブジェクトを生成できませんでした。");
        return -1;
    }
    Log_Debug("[DX]オブジェクトを生成しました。");
    if (!g_adapterModesLogged) {
        // Set before the call, so the modes are logged at most once however often the device is
        // created.
        g_adapterModesLogged = 1;
        if (g_logAdapterModes) g_logAdapterModes(0);
    }
    if (const int r = D3d_CreateDevice(0); r != 0) return r;
    if (Sdev_GetBackBuffer(g_d3d.device, &g_d3d.backBuffer) != SDEV_OK) {
        Msg_Box("エラー", "バックバッファサーフェス取得に失敗しました。");
        return -1;
    }
    // Must follow D3d_CreateDevice, which sets the back buffer's size. The surface matches the
    // back buffer in size and format.
    if (Sdev_CreateOffscreenPlainSurface(g_d3d.device, g_backBufferWidth, g_backBufferHeight,
                                         static_cast<SdevFormat>(g_surfaceFormat), SDEV_POOL_SYSTEMMEM,
                                         &g_d3d.readbackSurface) != SDEV_OK) {
        Msg_Box("エラー", "オフスクリーンサーフェスを生成できませんでした。");
        return -1;
    }
    Log_Debug("オフスクリーンサーフェス(L) %dx%d 生成しました。", g_backBufferWidth, g_backBufferHeight);
    return 0;
}

// Resets the whole structure before filling it, so nothing of an earlier device carries over.
// Without a main window the size becomes 0 by 0.
int D3d_SetPresentParams()
{
    const WindowRecord* main = g_windows[0];
    SdevPresentParams& p = g_d3d.present;
    p = {};
    p.backBufferWidth = main ? main->logicalWidth : 0;
    p.backBufferHeight = main ? main->logicalHeight : 0;
    p.backBufferFormat = static_cast<SdevFormat>(g_surfaceFormat);
    p.swapEffect = SDEV_SWAPEFFECT_COPY;
    p.deviceWindow = -1;
    p.windowed = 1;
    p.presentationInterval = SDEV_PRESENT_INTERVAL_IMMEDIATE;
    g_backBufferWidth = p.backBufferWidth;
    g_backBufferHeight = p.backBufferHeight;
    return 0;
}

// Tries hardware vertex processing first and mixed second; g_softwareVertexOnly skips the first
// try. Both tries use the same present parameters.
int D3d_CreateDevice(uint32_t adapter)
{
    D3d_SetPresentParams();
    const int32_t focus = g_windows[0] ? g_windows[0]->handle.load() : WND_NO_HANDLE;
    constexpr uint32_t kThreads = SDEV_CREATE_MULTITHREADED | SDEV_CREATE_FPU_PRESERVE;
    if (!g_softwareVertexOnly) {
        if (Sdev_CreateDevice(g_d3d.d3d, adapter, focus, SDEV_CREATE_HARDWARE_VERTEXPROCESSING | kThreads,
                              &g_d3d.present, &g_d3d.device) == SDEV_OK) {
            Log_Debug("[DX]ハードウェアの理想の状態で初期化成功しました。");
            return 0;
        }
        Log_Debug("[DX]ハードウェアの理想の状態で初期化できませんでした。");
    }
    if (Sdev_CreateDevice(g_d3d.d3d, adapter, focus, SDEV_CREATE_MIXED_VERTEXPROCESSING | kThreads, &g_d3d.present,
                          &g_d3d.device) == SDEV_OK) {
        Log_Debug("[DX]ハードウェアの２番目に理想の状態で初期化成功しました。");
        return 0;
    }
    Log_Debug("[DX]ハードウェアの２番目に理想の状態で初期化できませんでした。");
    Msg_Box(GPU_DEFAULT_CAPTION, "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。");
    // When neither try worked the creator is released here as well, so another attempt has to
    // begin again at Sdev_Create.
    Sdev_ReleaseObject(g_d3d.d3d);
    g_d3d.d3d = nullptr;
    return -1;
}

int D3d_CheckCaps()
{
    // The check runs once; later calls return 0 and keep the texture limits read the first time.
    if (g_capsChecked) return 0;
    g_capsChecked = 1;
    // Shifting right by 20 turns bytes into megabytes: 536870912 becomes 512.
    Log_Debug("VRAM = %u MB", Sdev_GetAvailableTextureMem(g_d3d.device) >> 20);
    SdevCaps caps{};
    Sdev_GetDeviceCaps(g_d3d.device, &caps);
    const uint32_t ps = caps.pixelShaderVersion;
    // Folds the version, major in the high byte and minor in the low one, into major * 10 + minor:
    // 0x0104 gives 14 and is logged as 1.4. Versions are tested from the highest down, so a
    // version between two steps takes the lower one.
    const int level = ps >= 0x0300   ? 30
                      : ps >= 0x0200 ? 20
                      : ps >= 0x0104 ? 14
                      : ps >= 0x0103 ? 13
                      : ps >= 0x0102 ? 12
                      : ps >= 0x0101 ? 11
                      : ps >= 0x0100 ? 10
                                     : 0;
    Log_Debug("PixelShader = %d.%d, VertexShader = %d.%d", level / 10, level % 10, caps.vertexShaderVersion >> 8,
              caps.vertexShaderVersion & 255);
    Log_Debug("MaxTextureWidth = %d, MaxTextureHeight = %d", caps.maxTextureWidth, caps.maxTextureHeight);
    g_maxTextureWidth = caps.maxTextureWidth;
    g_maxTextureHeight = caps.maxTextureHeight;
    // Pixel shader 2.0 gives exactly 20 and passes; 14 and below refuse the device, and
    // D3d_Startup then releases everything.
    if (level < 20) {
        Msg_Box("環境チェック",
                "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※"
                "DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性が"
                "あります。\r\n\r\n[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア)"
                " 】にセットして\r\n起動し直していただければ動作いたします。");
        return 1;
    }
    return 0;
}

int D3d_SetupDevice()
{
    SdevDevice* d = g_d3d.device;
    if (g_gpuScene || g_gpuPresent) {
        // The number of texture coordinate sets in a vertex depends on the filter: 8 for bicubic,
        // 4 for sharp, 1 otherwise.
        const uint32_t sets = g_gpuFilterLevel == OUT_FILTER_BICUBIC ? 8 : g_gpuFilterLevel == OUT_FILTER_SHARP ? 4 : 1;
        if (Sdev_SetFVF(d, SDEV_FVF_XYZRHW | SDEV_FVF_DIFFUSE | sets << SDEV_FVF_TEXCOUNT_SHIFT) != SDEV_OK)
            Log_Debug("D3D SetFVF Error.");
    }
    // Flat, ordered drawing: no culling, depth or lighting, with alpha blending on. A state that
    // can't be set is only logged, while a missing texture further down ends the set-up.
    const struct {
        SdevRenderState state;
        uint32_t value;
        const char* failure;
    } states[] = {
        {SDEV_RS_CULLMODE, SDEV_CULL_NONE, "D3DRS_CULLMODE Error."},
        {SDEV_RS_ZENABLE, 0, "D3DRS_ZENABLE Error."},
        {SDEV_RS_ZWRITEENABLE, 0, "D3DRS_ZWRITEENABLE Error."},
        {SDEV_RS_ZFUNC, SDEV_CMP_NEVER, "D3DRS_ZFUNC Error."},
        {SDEV_RS_LIGHTING, 0, "D3DRS_LIGHTING Error."},
        {SDEV_RS_ALPHABLENDENABLE, 1, "D3DRS_ALPHABLENDENABLE Error."},
        {SDEV_RS_DITHERENABLE, 0, "D3DRS_DITHERENABLE Error."},
    };
    for (const auto& s : states)
        if (Sdev_SetRenderState(d, s.state, s.value) != SDEV_OK) Log_Debug(s.failure);
    // The render texture's level surface is kept with it; the capture texture needs none here.
    if (CreateTarget(&g_d3d.renderTexture) != SDEV_OK ||
        Sdev_GetSurfaceLevel(g_d3d.renderTexture, 0, &g_d3d.renderLevel) != SDEV_OK) {
        Msg_Box(GPU_DEFAULT_CAPTION, "Render テクスチャを生成できませんでした。");
        return -1;
    }
    if (CreateTarget(&g_d3d.captureTexture) != SDEV_OK) {
        Msg_Box(GPU_DEFAULT_CAPTION, "GetSS テクスチャを生成できませんでした。");
        return -1;
    }
    // Clamping makes coordinates past an edge repeat the edge texel instead of wrapping round to
    // the opposite side.
    for (uint32_t sampler : {0u, 1u}) {
        if (Sdev_SetSamplerState(d, sampler, SDEV_SAMP_ADDRESSU, SDEV_TADDRESS_CLAMP) != SDEV_OK)
            Log_Debug("D3DSAMP_ADDRESSU Error.");
        if (Sdev_SetSamplerState(d, sampler, SDEV_SAMP_ADDRESSV, SDEV_TADDRESS_CLAMP) != SDEV_OK)
            Log_Debug("D3DSAMP_ADDRESSV Error.");
    }
    Log_Debug("デバイス設定完了");
    if (g_gpuScene) {
        // Made only in scene mode, which is also the condition D3d_ReleaseAll uses to release
        // them. A failure here shows a message but doesn't fail the set-up.
        g_d3d.whiteTexture = SolidTexture(0xFFFFFFFFu);
        if (!g_d3d.whiteTexture) Msg_Box("", "WHITETEXBUF ERROR.");
        g_d3d.blackTexture = SolidTexture(0xFF000000u);
        if (!g_d3d.blackTexture) Msg_Box("", "BLACKTEXBUF ERROR.");
    }
    return 0;
}

int D3d_CreateVertexDecl()
{
    // Each offset is the sum of the sizes before it: 16 bytes of position, 4 of colour, then eight
    // coordinate pairs of 8 bytes, the last at 76. A vertex is thus 84 bytes, and its layout in
    // memory must match these offsets.
    static const SdevVertexElement elements[] = {
        {0, 0, SDEV_DECLTYPE_FLOAT4, 0, SDEV_DECLUSAGE_POSITIONT, 0},
        {0, 16, SDEV_DECLTYPE_D3DCOLOR, 0, SDEV_DECLUSAGE_COLOR, 0},
        {0, 20, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 0},
        {0, 28, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 1},
        {0, 36, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 2},
        {0, 44, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 3},
        {0, 52, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 4},
        {0, 60, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 5},
        {0, 68, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 6},
        {0, 76, SDEV_DECLTYPE_FLOAT2, 0, SDEV_DECLUSAGE_TEXCOORD, 7},
        SDEV_DECL_END,
    };
    if (Sdev_CreateVertexDeclaration(g_d3d.device, elements, &g_d3d.vertexDecl) != SDEV_OK) {
        Log_Debug("CreateVertexDeclaration Error.");
        Msg_Box("", "CreateVertexDeclaration エラー.");
        return 1;
    }
    if (Sdev_SetVertexDeclaration(g_d3d.device, g_d3d.vertexDecl) != SDEV_OK) Log_Debug("SetVertexDeclaration Error.");
    return 0;
}

// Returns a block the caller frees with Px_Free, or null for an empty size or when memory runs
// out; *size is written only on success. A 4 by 2 picture takes 54 + 32 = 86 bytes.
uint8_t* D3d_BuildSolidBmp(int32_t width, int32_t height, uint32_t colour, size_t* size)
{
    if (width < 1 || height < 1) return nullptr;
    const size_t pixels = static_cast<size_t>(width) * height;
    const size_t bytes = 54 + pixels * 4;
    auto* bmp = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
    if (!bmp) return nullptr;
    auto put32 = [bmp](size_t at, uint32_t v) {
        // Lowest byte first, as BMP stores numbers: 0xFF000000 is written as 00 00 00 FF, which
        // leaves the alpha in the last byte of the pixel.
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height)); // positive: bottom-up
    bmp[26] = 1;
    bmp[28] = 32;
    // The block comes zeroed, so colour 0 needs no fill; the header fields not set above rely on
    // the same zeroes.
    if (colour != 0)
        for (size_t i = 0; i < pixels; ++i) put32(54 + i * 4, colour);
    if (size) *size = bytes;
    return bmp;
}

int D3d_CreateFrameTexture(int32_t lw, int32_t lh)
{
    // The frame texture holds the whole picture at its size now (a game may have changed it
    // since the project settings were read): the least power of two from 256 that holds it,
    // up to the 8192 the device takes.
    auto fit = [](int32_t want) {
        // 1280 by 720 gives 2048 by 1024, 256 stays 256, and anything above 8192 stops at 8192.
        int32_t size = 256;
        while (size < want && size < 8192) size *= 2;
        return size;
    };
    g_frameTexWidth = fit(lw);
    g_frameTexHeight = fit(lh);
    // The pointers in g_d3d are overwritten, so an earlier frame texture has to go through
    // D3d_ReleaseFrameTexture first.
    if (Sdev_CreateTexture(g_d3d.device, g_frameTexWidth, g_frameTexHeight, 1, SDEV_USAGE_RENDERTARGET,
                           static_cast<SdevFormat>(g_textureFormat), SDEV_POOL_DEFAULT,
                           &g_d3d.frameTexture) != SDEV_OK) {
        Msg_Box(GPU_DEFAULT_CAPTION, "テクスチャを生成できませんでした。");
        return -1;
    }
    Sdev_GetSurfaceLevel(g_d3d.frameTexture, 0, &g_d3d.frameLevel);
    // Unlike the texture, the upload surface has the exact picture size.
    if (Sdev_CreateOffscreenPlainSurface(g_d3d.device, lw, lh, static_cast<SdevFormat>(g_surfaceFormat),
                                         SDEV_POOL_SYSTEMMEM, &g_d3d.uploadSurface) != SDEV_OK) {
        Msg_Box("エラー", "オフスクリーンサーフェスを生成できませんでした。");
        return -1;
    }
    Log_Debug("オフスクリーンサーフェス(D) %dx%d 生成しました.", lw, lh);
    return 0;
}

int D3d_Clear()
{
    // With no rectangles given the whole target is cleared, to transparent black. Only the target
    // flag is set, so the depth and stencil values play no part.
    if (Sdev_Clear(g_d3d.device, 0, nullptr, SDEV_CLEAR_TARGET, 0x00000000u, 1.0f, 0) != SDEV_OK)
        Log_Debug("D3D Clear Error.");
    return 0;
}

void D3d_ReleaseFrameTexture()
{
    ReleaseTexture(g_d3d.frameTexture);
    // The level belongs to the texture just released, so it is cleared and not released itself.
    g_d3d.frameLevel = nullptr;
    ReleaseSurface(g_d3d.uploadSurface);
    // Back to the starting value, so the next frame texture counts as unused again.
    g_frameTexFirstUse = 1;
}

void D3d_ReleaseTargets()
{
    D3d_ReleaseFrameTexture();
    ReleaseTexture(g_d3d.captureTexture);
    ReleaseTexture(g_d3d.renderTexture);
    g_d3d.renderLevel = nullptr;
    g_frameTexFirstUse = 1;
}

int D3d_ReleaseLayerTextures()
{
    ReleaseTexture(g_d3d.whiteTexture);
    ReleaseTexture(g_d3d.blackTexture);
    // Without a main window the walk is given a null root.
    TreeNode* root = g_windows[0] ? g_windows[0]->layerNode : nullptr;
    D3d_WalkLayerTextures(root, GPU_WALK_RELEASE);
    return 0;
}

int D3d_ReleaseEffect()
{
    Sdev_ReleaseEffect(g_lpEffect);
    g_lpEffect = nullptr;
    // Reset together with the effect, so no technique chosen from it stays behind.
    g_technique = 0;
    Sdev_ReleaseVertexDecl(g_d3d.vertexDecl);
    g_d3d.vertexDecl = nullptr;
    return 0;
}

// Also runs after a start-up that stopped halfway, when some members are still null. The textures,
// surfaces, effect and declaration were made from the device, so the device and its creator go
// last.
int D3d_ReleaseAll()
{
    D3d_ReleaseTargets();
    if (g_gpuScene) D3d_ReleaseLayerTextures();
    D3d_ReleaseEffect();
    g_d3d.backBuffer = nullptr; // the device's own
    ReleaseSurface(g_d3d.uploadSurface);
    ReleaseSurface(g_d3d.readbackSurface);
    ReleaseDevice();
    return 0;
}

// ---- The adapter modes, as the system report lists them.

std::string D3d_AdapterModeLines(uint32_t adapter)
{
    std::string out;
    static constexpr SdevFormat kFormats[] = {SDEV_FMT_X8R8G8B8, SDEV_FMT_A8R8G8B8, SDEV_FMT_A2B10G10R10,
                                              SDEV_FMT_X1R5G5B5, SDEV_FMT_A1R5G5B5, SDEV_FMT_R5G6B5};
    for (SdevFormat f : kFormats) {
        // Asks the creator object, not the device, so g_d3d.d3d must exist; the mode logger is
        // called at such a point, before the device is made.
        const uint32_t count = Sdev_AdapterModeCount(g_d3d.d3d, adapter, f);
        for (uint32_t i = 0; i < count; ++i) {
            SdevDisplayMode m{};
            // A mode that can't be read is left out, and the numbers of the others don't move up
            // to fill the gap.
            if (Sdev_EnumAdapterModes(g_d3d.d3d, adapter, f, i, &m) != SDEV_OK) continue;
            char line[96];
            // The number starts again at 0 for each format. A line reads like "[  0] 640x 480
            // (60Hz) X8R8G8B8".
            std::snprintf(line, sizeof line, "[%3d]%4dx%4d (%dHz) %s\n", static_cast<int>(i), m.width, m.height,
                          m.refreshRate, FormatName(f));
            out += line;
        }
    }
    return out;
}

// Layer pictures as device textures: a picture up to 8192 pixels a side is cut into a grid of
// power-of-two tiles within the device's and the settings' limits, each tile its own
// render-target texture; the texture paste refills an existing grid from another layer of
// the same size; a motion layer gets one tile of the back buffer's size that its player
// draws into. A grid never holds more tiles than a layer has slots.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/emote_wrapper.h"
#include "include/player_settings.h"
#include "render/gpu.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTileSizes[] = {8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16};
constexpr size_t kFirstScratch = 4194304;

// One tile's pixels, reused by every run and never shrunk.
uint8_t* g_tileScratch = nullptr;
size_t g_tileScratchSize = 0;

int32_t TileSize(int32_t rest, int32_t deviceCap, int32_t settingsCap, int32_t callCap)
{
    int32_t size = kTileSizes[0];
    if (rest <= 4096)
        for (int32_t s : kTileSizes)
            if (s >= rest) size = s;
    for (int32_t cap : {deviceCap, settingsCap, callCap})
        if (cap > 0) size = std::min(size, cap);
    return size;
}

bool Motion(const LayerRecord* r)
{
    return g_emoteReady && r->gpuKind == LAYER_KIND_MOTION;
}

bool EnsureScratch(size_t bytes)
{
    if (bytes <= g_tileScratchSize && g_tileScratch) return true;
    const size_t want = g_tileScratch ? bytes : std::max(bytes, kFirstScratch);
    auto* grown = static_cast<uint8_t*>(Px_Alloc(want));
    if (!grown) {
        Msg_Box("", "メモリ不足エラー.");
        return false;
    }
    Px_Free(g_tileScratch);
    g_tileScratch = grown;
    g_tileScratchSize = want;
    return true;
}

// Copies the picture's part under the tile into the scratch, rows tw * 4 bytes apart; what
// lies right of or below the picture is transparent black.
void CopyTile(const D3dUpload& up, int32_t x0, int32_t y0, int32_t tw, int32_t th)
{
    const uint8_t* pixels = up.source ? up.source->pixels : nullptr;
    const int32_t w = up.width, h = up.height;
    const int32_t cols = std::clamp(w - x0, 0, tw);
    for (int32_t y = 0; y < th; ++y) {
        uint8_t* row = g_tileScratch + static_cast<size_t>(y) * tw * 4;
        const bool inside = pixels && y0 + y < h;
        if (inside) std::memcpy(row, pixels + (static_cast<size_t>(y0 + y) * w + x0) * 4, static_cast<size_t>(cols) * 4);
        std::memset(row + (inside ? cols * 4 : 0), 0, static_cast<size_t>(tw - (inside ? cols : 0)) * 4);
    }
}

// Fills a tile's texture from the scratch through a system-memory surface. False when the
// run must stop (no system surface); every other failure only leaves the tile unfilled.
bool FillTile(SdevTexture* texture, int32_t tw, int32_t th)
{
    SdevSurface* level = nullptr;
    if (Sdev_GetSurfaceLevel(texture, 0, &level) != SDEV_OK) {
        Log_Debug("Err.%d テクスチャリソースレベル%d のサーフェスを取得できませんでした。", 2, 0);
        return true;
    }
    SdevSurface* staging = nullptr;
    if (Sdev_CreateOffscreenPlainSurface(g_d3d.device, tw, th, static_cast<SdevFormat>(g_surfaceFormat),
                                         SDEV_POOL_SYSTEMMEM, &staging) != SDEV_OK) {
        Log_Debug("SYSTEMMEM 確保に失敗.");
        return false;
    }
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (Sdev_LockRect(staging, &bits, &pitch, SDEV_LOCK_DISCARD) != SDEV_OK) {
        Log_Debug("CTG LockRect Error.");
        Msg_Box("エラー", "サーフェス転送失敗。");
        Sdev_ReleaseSurface(staging);
        return true;
    }
    for (int32_t y = 0; y < th; ++y)
        std::memcpy(bits + static_cast<int64_t>(y) * pitch, g_tileScratch + static_cast<size_t>(y) * tw * 4,
                    static_cast<size_t>(tw) * 4);
    if (Sdev_UnlockRect(staging) != SDEV_OK) {
        Log_Debug("CTG UnlockRect Error.");
        Msg_Box("エラー", "サーフェス転送失敗。");
        Sdev_ReleaseSurface(staging);
        return true;
    }
    if (!g_texture16) {
        if (Sdev_UpdateSurface(g_d3d.device, staging, level) != SDEV_OK) Log_Debug("サーフェイス転送できませんでした。");
    } else {
        const uint32_t filter = SDEV_FILTER_BOX | (g_ditherTextures ? SDEV_FILTER_DITHER_DIFFUSION : 0);
        if (Sdev_LoadSurfaceFromSurface(level, staging, filter) != SDEV_OK) Log_Debug("サーフェイス転送できませんでした。");
    }
    Sdev_ReleaseSurface(staging);
    return true;
}

void ClearUpload()
{
    g_d3d.upload = {};
}

} // namespace

void Tex_ReleaseLayer(LayerRecord* record)
{
    if (!record) return;
    for (void*& slot : record->textures) {
        Sdev_ReleaseTexture(static_cast<SdevTexture*>(slot));
        slot = nullptr;
    }
}

int Tex_BuildTiles(int mode)
{
    D3dUpload& up = g_d3d.upload;
    LayerRecord* target = up.target;
    if (!target || !g_d3d.device) {
        ClearUpload();
        return -1;
    }
    if (mode == TEX_TILES_NEW) Tex_ReleaseLayer(target);
    // The grid: columns, then rows, each the smallest tile size covering what is left.
    for (int axis = 0; axis < 2; ++axis) {
        const bool across = axis == 0;
        int32_t rest = across ? up.width : up.height, count = 0;
        int32_t* sizes = across ? target->tileWidths : target->tileHeights;
        uint8_t& stored = across ? target->tilesAcross : target->tilesDown;
        stored = 0;
        while (rest > 0) {
            const int32_t size = across ? TileSize(rest, g_maxTextureWidth, g_textureTileMaxWidth, up.tileWidthLimit)
                                        : TileSize(rest, g_maxTextureHeight, g_textureTileMaxHeight, up.tileHeightLimit);
            sizes[count] = size;
            stored = static_cast<uint8_t>(++count);
            if (count == LAYER_TILE_LINES) {
                if (across)
                    Msg_Box(GPU_DEFAULT_CAPTION, "TXNUM Overflow Error.");
                else
                    Msg_Box("", "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", up.width, up.height, rest);
                ClearUpload();
                return -1;
            }
            rest -= size;
        }
    }
    const bool motion = Motion(target);
    if (motion) {
        target->tilesAcross = target->tilesDown = 1;
        target->tileWidths[0] = g_backBufferWidth;
        target->tileHeights[0] = g_backBufferHeight;
    }
    const int across = target->tilesAcross, down = target->tilesDown;
    // A grid beyond the layer's texture slots is refused before any texture is made.
    if (across * down > LAYER_TEXTURES) {
        Msg_Box("", "TNUM Overflow Error. SX = %d, SY = %d, TX = %d, TY = %d", up.width, up.height, across, down);
        ClearUpload();
        return -1;
    }
    // A paste refills existing tiles only: every one the grid names must be there.
    if (mode == TEX_TILES_PASTE)
        for (int i = 0; i < across * down; ++i)
            if (!target->textures[i]) {
                ClearUpload();
                return -1;
            }
    if (!EnsureScratch(kFirstScratch)) {
        ClearUpload();
        return -1;
    }
    int32_t y0 = 0;
    for (int r = 0; r < down; ++r) {
        const int32_t th = target->tileHeights[r];
        int32_t x0 = 0;
        for (int c = 0; c < across; ++c) {
            const int32_t tw = target->tileWidths[c];
            void*& slot = target->textures[r * across + c];
            if (!EnsureScratch(static_cast<size_t>(tw) * 4 * th)) {
                ClearUpload();
                return -1;
            }
            if (!motion) CopyTile(up, x0, y0, tw, th);
            if (mode == TEX_TILES_NEW) {
                SdevTexture* t = nullptr;
                if (Sdev_CreateTexture(g_d3d.device, tw, th, 1, SDEV_USAGE_RENDERTARGET,
                                       static_cast<SdevFormat>(g_textureFormat), SDEV_POOL_DEFAULT, &t) != SDEV_OK) {
                    Msg_Box("", "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n"
                                "一度ゲームを終了してから[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 "
                                "CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。");
                    Log_Debug("[DX]テクスチャを生成できませんでした。");
                    ClearUpload();
                    return -1;
                }
                slot = t;
            }
            if (!motion && !FillTile(static_cast<SdevTexture*>(slot), tw, th)) {
                ClearUpload();
                return -1;
            }
            x0 += tw;
        }
        y0 += th;
    }
    target->originX = static_cast<int64_t>(up.centreX);
    target->originY = static_cast<int64_t>(up.centreY);
    target->width = up.width;
    target->height = up.height;
    target->textureOption = 0;
    target->reuploadTileWidth = up.tileWidthLimit;
    target->reuploadTileHeight = up.tileHeightLimit;
    ClearUpload();
    return 0;
}

int Tex_UploadLayer(LayerRecord* record, uint8_t option, int32_t tileWidthLimit, int32_t tileHeightLimit)
{
    if (!record) return -1;
    D3dUpload& up = g_d3d.upload;
    up.centreX = static_cast<float>(record->width * 0.5);
    up.centreY = static_cast<float>(record->height * 0.5);
    up.width = record->width;
    up.height = record->height;
    up.option = option;
    up.tileWidthLimit = tileWidthLimit;
    up.tileHeightLimit = tileHeightLimit;
    up.source = up.target = record;
    if (Tex_BuildTiles(TEX_TILES_NEW) != 0) {
        Log_Debug("KV_PASTESPRITE Error.");
        return -1;
    }
    return 0;
}

int Cg_PasteTexture(TreeNode* first, TreeNode* second)
{
    LayerRecord* source = Layer_Record(first);
    LayerRecord* target = Layer_Record(second);
    // The pasted picture must have the target's size: the tiles are cut by the target's size
    // and read the source's rows by it.
    if (!source || !target || !source->pixels || source->width != target->width ||
        source->height != target->height) {
        Log_Debug("KV_PASTESPRITE Error.");
        return -1;
    }
    D3dUpload& up = g_d3d.upload;
    up.width = target->width;
    up.height = target->height;
    up.centreX = static_cast<float>(target->originX);
    up.centreY = static_cast<float>(target->originY);
    up.option = target->textureOption;
    up.tileWidthLimit = target->reuploadTileWidth;
    up.tileHeightLimit = target->reuploadTileHeight;
    up.source = source;
    up.target = target;
    if (Tex_BuildTiles(TEX_TILES_PASTE) != 0) {
        Log_Debug("KV_PASTESPRITE Error.");
        return -1;
    }
    return 0;
}

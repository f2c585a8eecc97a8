// The software device's objects and state: the creator with its adapter modes, the device,
// textures and surfaces, state setting, clears, surface copies and conversions, the scene
// brackets, present, and the failures tests plan. Drawing is in sdev_draw.cpp, effects in
// sdev_effect.cpp.
#include "render/sdev_internal.h"

#include "foundation/memory.h"
#include "include/system_info.h"
#include "platform/surface.h"
#include "platform/system_info.h"
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// Creates the device and the pixel memory behind it, records the state set on it and moves pixels
// between surfaces. Setters check a value and store it on the device, which a draw hands on to
// DrawStrip; pixels then reach a window through Present. Draws need an open scene and Present a
// closed one. Calls that tests can make fail ask Failing once their opening checks have passed.
// The capabilities, the failure plans and the live counts are globals shared by all devices.
SdevCaps Sdev_DefaultCaps()
{
    return {0x0200, 0x0200, 8192, 8192, 256u << 20};
}

// Read afresh at each use, so a change also affects devices that already exist: the next texture
// is checked against the new limits.
SdevCaps g_sdevCaps = Sdev_DefaultCaps();
bool g_sdevNoRectPath = false;
bool g_sdevNoSeparablePrograms = false;

namespace sdev {

namespace {

// -1 means no failure is planned. A new SdevCall value needs its own -1 here, because an element
// left out would be 0, and that makes the first such call fail.
int g_failAfter[SDEV_CALL_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Read only when the matching g_failAfter has come down to 0.
int g_failTimes[SDEV_CALL_COUNT] = {};
int g_liveDevices = 0;
// Textures and plain surfaces are counted; a device's back buffer is not, since it is freed with
// the device.
std::atomic<int> g_liveResources{0};

} // namespace

// Each call counts the plan down by one. With 2 passes and 1 time planned, left goes 2, 1, 0 over
// two calls that succeed; the third call fails and sets it back to -1.
bool Failing(SdevCall call)
{
    int& left = g_failAfter[call];
    if (left < 0) return false;
    if (left == 0) {
        // left stays at 0 while failures remain, so planned failures come one after another: 3
        // times means three failing calls in a row.
        if (--g_failTimes[call] <= 0) left = -1;
        return true;
    }
    --left;
    return false;
}

void CountResource(int delta)
{
    g_liveResources += delta;
}

} // namespace sdev

using namespace sdev;

void Sdev_FailCall(SdevCall call, int passes, int times)
{
    if (call >= SDEV_CALL_COUNT) return;
    // A new plan replaces the one before it. Negative passes, or fewer than one time, cancel the
    // plan.
    g_failAfter[call] = passes < 0 || times < 1 ? -1 : passes;
    g_failTimes[call] = times;
}

void Sdev_ClearFailures()
{
    // g_failTimes can keep its old values, as it is not read while the plan is -1 and
    // Sdev_FailCall sets both.
    std::fill(std::begin(g_failAfter), std::end(g_failAfter), -1);
}

void Sdev_SimulateLoss(SdevDevice* device, int result)
{
    // Sdev_TestCooperativeLevel returns this value as it is, while Sdev_Present answers
    // SDEV_ERR_DEVICELOST for anything but SDEV_OK. Passing SDEV_OK ends the loss.
    if (device) device->lostResult = result;
}

int Sdev_LiveDevices()
{
    return g_liveDevices;
}

int Sdev_LiveResources()
{
    return g_liveResources.load();
}

// ---- Surfaces.

namespace {

// Rows are padded to 64 bytes, as a card's would be: whoever copies rows must go by the
// pitch.
bool AllocSurface(SdevSurface* s, int32_t width, int32_t height, SdevFormat format, SdevPool pool, bool target)
{
    const int bpp = BytesPerPixel(format);
    if (bpp == 0 || width < 1 || height < 1) return false;
    // Rounds up to the next multiple of 64: 100 pixels of 4 bytes are 400, and (400 + 63) & ~63
    // gives 448. The sum is done in 64 bits so that a large width cannot overflow it.
    const int64_t pitch = (static_cast<int64_t>(width) * bpp + 63) & ~int64_t{63};
    // Zeroed, so a new surface reads as black with zero alpha. Whoever owns the surface frees
    // these bits with Px_Free.
    s->bits = static_cast<uint8_t*>(Px_AllocZeroed(static_cast<size_t>(pitch * height)));
    if (!s->bits) return false;
    s->width = width;
    s->height = height;
    s->pitch = static_cast<int32_t>(pitch);
    s->format = format;
    s->pool = pool;
    s->renderTarget = target;
    s->locked = false;
    return true;
}

bool TextureFormat(SdevFormat f)
{
    // Narrower than BytesPerPixel, which also knows X8R8G8B8: textures and plain surfaces are kept
    // only in the two formats with alpha.
    return f == SDEV_FMT_A8R8G8B8 || f == SDEV_FMT_A4R4G4B4;
}

// One pixel converted between the two kept formats, through floats B, G, R, A.
void CopyPixel(const SdevSurface& from, int32_t x, int32_t y, const SdevSurface& to, int32_t tx, int32_t ty)
{
    float c[4];
    // Going to 4 bits loses precision: 128 is 128 / 255 * 15 = 7.53, stored as 8, and 8 / 15 * 255
    // comes back as 136.
    FetchTexel(from, x, y, c);
    StoreTexel(to, tx, ty, c);
}

// Copies `width` x `height` pixels from (0, 0) of `from` to (0, 0) of `to`.
void CopyPixels(const SdevSurface& from, const SdevSurface& to, int32_t width, int32_t height)
{
    // Equal formats need no conversion, but the pitches may differ, so rows are copied one by one
    // and the padding is left alone. The caller has checked that both surfaces hold the size.
    if (from.format == to.format) {
        const int64_t bytes = static_cast<int64_t>(width) * BytesPerPixel(from.format);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(to.bits + static_cast<int64_t>(y) * to.pitch, from.bits + static_cast<int64_t>(y) * from.pitch,
                        static_cast<size_t>(bytes));
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) CopyPixel(from, x, y, to, x, y);
}

} // namespace

// ---- The creator.

SdevObject* Sdev_Create(uint32_t sdkVersion)
{
    // A wrong version and a planned failure look the same to the caller: both give null.
    if (sdkVersion != SDEV_SDK_VERSION || Failing(SDEV_CALL_CREATE)) return nullptr;
    return new SdevObject{};
}

void Sdev_ReleaseObject(SdevObject* object)
{
    delete object;
}

namespace {

// The desktop's modes in one format, sorted, the current one included.
std::vector<SdevDisplayMode> ModesOf(SdevFormat format)
{
    // R5G6B5 modes can be listed although the device keeps no surface in that format. Other
    // formats give an empty list.
    int bits = format == SDEV_FMT_X8R8G8B8 ? 32 : format == SDEV_FMT_R5G6B5 ? 16 : 0;
    std::vector<SdevDisplayMode> out;
    if (bits == 0) return out;
    for (const PlatScreenMode& m : Plat_ScreenModes())
        if (m.bits == bits) out.push_back({m.width, m.height, m.refresh, format});
    PlatScreenMode desk;
    if (!Plat_DesktopMode(&desk)) {
        // No desktop to ask: the one the start-up assumed.
        desk.width = g_screenWidth;
        desk.height = g_screenHeight;
        desk.bits = g_screenBits;
        // A negative refresh rate is taken as 0.
        desk.refresh = std::max(g_screenRefresh, 0);
    }
    if (desk.bits == bits && desk.width > 0 && desk.height > 0) {
        const SdevDisplayMode current{desk.width, desk.height, desk.refresh, format};
        // The current mode is added only when the platform's list lacks it, and only for a format
        // of the desktop's own depth.
        const bool listed = std::any_of(out.begin(), out.end(), [&](const SdevDisplayMode& m) {
            return m.width == current.width && m.height == current.height && m.refreshRate == current.refreshRate;
        });
        if (!listed) out.push_back(current);
    }
    // Sorting has to come before std::unique, which removes only neighbours. Both compare the same
    // three fields, so equal modes end up side by side.
    std::sort(out.begin(), out.end(), [](const SdevDisplayMode& a, const SdevDisplayMode& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const SdevDisplayMode& a, const SdevDisplayMode& b) {
                              return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate;
                          }),
              out.end());
    return out;
}

} // namespace

uint32_t Sdev_AdapterModeCount(SdevObject* object, uint32_t adapter, SdevFormat format)
{
    if (!object || adapter != 0) return 0;
    return static_cast<uint32_t>(ModesOf(format).size());
}

int Sdev_EnumAdapterModes(SdevObject* object, uint32_t adapter, SdevFormat format, uint32_t mode,
                          SdevDisplayMode* out)
{
    if (!object || adapter != 0 || !out) return SDEV_ERR_INVALIDCALL;
    // The list is built again for each call, so an index fits the count from Sdev_AdapterModeCount
    // only while the platform reports the same modes.
    const std::vector<SdevDisplayMode> modes = ModesOf(format);
    if (mode >= modes.size()) return SDEV_ERR_INVALIDCALL;
    *out = modes[mode];
    return SDEV_OK;
}

int Sdev_CreateDevice(SdevObject* object, uint32_t adapter, int32_t focusWindow, uint32_t,
                      const SdevPresentParams* params, SdevDevice** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = nullptr;
    if (!object || adapter != 0 || !params || params->backBufferWidth < 1 || params->backBufferHeight < 1 ||
        (params->backBufferFormat != SDEV_FMT_A8R8G8B8 && params->backBufferFormat != SDEV_FMT_X8R8G8B8))
        return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_CREATE_DEVICE)) return SDEV_ERR_NOTAVAILABLE;
    auto* d = new SdevDevice{};
    // The buffer is kept as A8R8G8B8 even when X8R8G8B8 was asked for, so its alpha is stored as
    // well.
    if (!AllocSurface(&d->backBuffer, params->backBufferWidth, params->backBufferHeight, SDEV_FMT_A8R8G8B8,
                      SDEV_POOL_DEFAULT, true)) {
        // The device has not been counted yet, so g_liveDevices needs no correction here.
        delete d;
        return SDEV_ERR_OUTOFMEMORY;
    }
    // A negative deviceWindow means none was given, and presents go to the focus window.
    d->window = params->deviceWindow >= 0 ? params->deviceWindow : focusWindow;
    d->target = &d->backBuffer;
    // The device type gives stages and samplers no defaults, so they are set here. Stage 0
    // multiplies the texture by the current colour and takes alpha from the texture; later stages
    // start disabled.
    for (int s = 0; s < SDEV_STAGES; ++s) {
        if (s == 0)
            d->stage[s] = {SDEV_TOP_MODULATE, SDEV_TA_TEXTURE, SDEV_TA_CURRENT, SDEV_TOP_SELECTARG1, SDEV_TA_TEXTURE,
                           SDEV_TA_CURRENT};
        else
            d->stage[s] = {SDEV_TOP_DISABLE, SDEV_TA_TEXTURE, SDEV_TA_CURRENT, SDEV_TOP_DISABLE, SDEV_TA_TEXTURE,
                           SDEV_TA_CURRENT};
    }
    for (SamplerState& s : d->sampler)
        s = {SDEV_TADDRESS_WRAP, SDEV_TADDRESS_WRAP, SDEV_TEXF_POINT, SDEV_TEXF_POINT, SDEV_TEXF_NONE};
    ++g_liveDevices;
    *out = d;
    return SDEV_OK;
}

void Sdev_ReleaseDevice(SdevDevice* device)
{
    if (!device) return;
    // Only the back buffer belongs to the device. Textures, surfaces, declarations and effects
    // have their own release calls.
    Px_Free(device->backBuffer.bits);
    delete device;
    --g_liveDevices;
}

int Sdev_GetDeviceCaps(SdevDevice* device, SdevCaps* out)
{
    if (!device || !out) return SDEV_ERR_INVALIDCALL;
    *out = g_sdevCaps;
    return SDEV_OK;
}

uint32_t Sdev_GetAvailableTextureMem(SdevDevice* device)
{
    // The whole configured amount, not what is left: creating textures does not lower it.
    return device ? g_sdevCaps.textureMemoryBytes : 0;
}

int Sdev_TestCooperativeLevel(SdevDevice* device)
{
    return device ? device->lostResult : SDEV_ERR_INVALIDCALL;
}

// Hands out the device's own member, not a new surface. It must not go to Sdev_ReleaseSurface,
// which would delete part of the device.
int Sdev_GetBackBuffer(SdevDevice* device, SdevSurface** out)
{
    if (!device || !out) return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_GET_BACK_BUFFER)) {
        *out = nullptr;
        return SDEV_ERR_INVALIDCALL;
    }
    *out = &device->backBuffer;
    return SDEV_OK;
}

int Sdev_ResizeBackBuffer(SdevDevice* device, int32_t width, int32_t height)
{
    if (!device || width < 1 || height < 1) return SDEV_ERR_INVALIDCALL;
    SdevSurface fresh;
    // The new memory is taken before the old is freed, so a failure leaves the back buffer as it
    // was.
    if (!AllocSurface(&fresh, width, height, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, true))
        return SDEV_ERR_OUTOFMEMORY;
    Px_Free(device->backBuffer.bits);
    // Assigned in place, so the device's target and pointers already handed out stay valid. Their
    // bits and pitch change, and the old picture is not carried over.
    device->backBuffer = fresh;
    return SDEV_OK;
}

// ---- Textures and surfaces.

int Sdev_CreateTexture(SdevDevice* device, int32_t width, int32_t height, uint32_t levels, uint32_t usage,
                       SdevFormat format, SdevPool pool, SdevTexture** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = nullptr;
    // There is a single level and only the default pool, so pixels reach a texture through
    // Sdev_UpdateSurface, a load from another surface or drawing, not through a lock.
    if (!device || levels != 1 || !TextureFormat(format) || pool != SDEV_POOL_DEFAULT || width < 1 || height < 1 ||
        width > g_sdevCaps.maxTextureWidth || height > g_sdevCaps.maxTextureHeight)
        return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_CREATE_TEXTURE)) return SDEV_ERR_OUTOFMEMORY;
    auto* t = new SdevTexture{};
    // The usage flag is remembered as renderTarget, which Sdev_SetRenderTarget and
    // Sdev_GetRenderTargetData insist on.
    if (!AllocSurface(&t->level, width, height, format, pool, (usage & SDEV_USAGE_RENDERTARGET) != 0)) {
        delete t;
        return SDEV_ERR_OUTOFMEMORY;
    }
    CountResource(1);
    *out = t;
    return SDEV_OK;
}

void Sdev_ReleaseTexture(SdevTexture* texture)
{
    // Device stages, the render target and effects hold plain pointers that are not cleared here,
    // so a texture has to be unset from them before its release.
    if (!texture) return;
    Px_Free(texture->level.bits);
    delete texture;
    CountResource(-1);
}

// The surface is part of the texture: it lives as long as the texture, is not counted on its own
// and must not be released separately.
int Sdev_GetSurfaceLevel(SdevTexture* texture, uint32_t level, SdevSurface** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = texture && level == 0 ? &texture->level : nullptr;
    return *out ? SDEV_OK : SDEV_ERR_INVALIDCALL;
}

int Sdev_CreateOffscreenPlainSurface(SdevDevice* device, int32_t width, int32_t height, SdevFormat format,
                                     SdevPool pool, SdevSurface** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = nullptr;
    // The size is not checked here but in AllocSurface, so a width of 0 is answered with
    // SDEV_ERR_OUTOFMEMORY.
    if (!device || pool != SDEV_POOL_SYSTEMMEM || !TextureFormat(format)) return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_CREATE_SURFACE)) return SDEV_ERR_OUTOFMEMORY;
    auto* s = new SdevSurface{};
    if (!AllocSurface(s, width, height, format, pool, false)) {
        delete s;
        return SDEV_ERR_OUTOFMEMORY;
    }
    CountResource(1);
    *out = s;
    return SDEV_OK;
}

void Sdev_ReleaseSurface(SdevSurface* surface)
{
    if (!surface) return;
    Px_Free(surface->bits);
    delete surface;
    CountResource(-1);
}

int Sdev_LockRect(SdevSurface* surface, uint8_t** bits, int32_t* pitch, uint32_t)
{
    // Only system memory surfaces can be locked, and one lock at a time. Until the unlock, the
    // surface is refused as source of an update and as destination of a read-back.
    if (!surface || !bits || !pitch || surface->pool != SDEV_POOL_SYSTEMMEM || surface->locked)
        return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_LOCK)) return SDEV_ERR_INVALIDCALL;
    surface->locked = true;
    *bits = surface->bits;
    *pitch = surface->pitch;
    return SDEV_OK;
}

int Sdev_UnlockRect(SdevSurface* surface)
{
    if (!surface || !surface->locked) return SDEV_ERR_INVALIDCALL;
    surface->locked = false;
    return SDEV_OK;
}

int Sdev_UpdateSurface(SdevDevice* device, SdevSurface* source, SdevSurface* destination)
{
    // The destination may be larger than the source: the copy goes to its top left corner and the
    // remaining pixels stay as they were.
    if (!device || !source || !destination || source->pool != SDEV_POOL_SYSTEMMEM ||
        destination->pool != SDEV_POOL_DEFAULT || source->locked || source->width > destination->width ||
        source->height > destination->height)
        return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_UPDATE_SURFACE)) return SDEV_ERR_INVALIDCALL;
    CopyPixels(*source, *destination, source->width, source->height);
    return SDEV_OK;
}

int Sdev_LoadSurfaceFromSurface(SdevSurface* destination, const SdevSurface* source, uint32_t filter)
{
    if (!destination || !source || source->width != destination->width || source->height != destination->height)
        return SDEV_ERR_INVALIDCALL;
    // Diffusion is done only from A8R8G8B8 to A4R4G4B4. Other pairs ignore the flag and are copied
    // or rounded pixel by pixel.
    if (!(filter & SDEV_FILTER_DITHER_DIFFUSION) || destination->format != SDEV_FMT_A4R4G4B4 ||
        source->format != SDEV_FMT_A8R8G8B8) {
        CopyPixels(*source, *destination, source->width, source->height);
        return SDEV_OK;
    }
    // Error diffusion: each channel's rounding error goes 7/16 right, 3/16 down-left, 5/16
    // down and 1/16 down-right (Floyd and Steinberg), in plain row order.
    const int32_t w = source->width;
    // Errors for this row and the next, four floats a pixel. Pixel x is kept at x + 1, so the
    // spare places at both ends take what falls off the edges and no bounds test is needed.
    std::vector<float> here(static_cast<size_t>(w + 2) * 4, 0.0f), below(here.size(), 0.0f);
    for (int32_t y = 0; y < source->height; ++y) {
        // After the swap this holds the errors of the row just finished, which must not be added a
        // second time.
        std::fill(below.begin(), below.end(), 0.0f);
        for (int32_t x = 0; x < w; ++x) {
            float c[4], q[4];
            FetchTexel(*source, x, y, c);
            for (int i = 0; i < 4; ++i) {
                // For 128, want is 0.502 and n is 8; 8 / 15 is 0.533, so err is -0.031 and the
                // right neighbour gets -0.014. If it is 128 too, its want is 0.488 and it becomes
                // 7.
                const float want = c[i] + here[(x + 1) * 4 + i];
                const int n = StoreChannel(want, 15.0f);
                q[i] = kUnorm4[n];
                // want can lie outside 0..1, where StoreChannel clamps it; the part cut off then
                // travels on as error.
                const float err = want - q[i];
                here[(x + 2) * 4 + i] += err * (7.0f / 16);
                below[x * 4 + i] += err * (3.0f / 16);
                below[(x + 1) * 4 + i] += err * (5.0f / 16);
                below[(x + 2) * 4 + i] += err * (1.0f / 16);
            }
            // q holds exact steps of 1/15, so storing rounds back to the same n.
            StoreTexel(*destination, x, y, q);
        }
        here.swap(below);
    }
    return SDEV_OK;
}

int Sdev_GetRenderTargetData(SdevDevice* device, SdevSurface* renderTarget, SdevSurface* destination)
{
    // The opposite way of Sdev_UpdateSurface, but the sizes must be equal. The formats may differ,
    // as CopyPixels converts.
    if (!device || !renderTarget || !destination || !renderTarget->renderTarget ||
        destination->pool != SDEV_POOL_SYSTEMMEM || destination->locked || renderTarget->width != destination->width ||
        renderTarget->height != destination->height)
        return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_READ_BACK)) return SDEV_ERR_INVALIDCALL;
    CopyPixels(*renderTarget, *destination, destination->width, destination->height);
    return SDEV_OK;
}

// ---- State.

int Sdev_SetRenderState(SdevDevice* device, SdevRenderState state, uint32_t value)
{
    if (!device) return SDEV_ERR_INVALIDCALL;
    // Other blend factors are refused when they are set, and the earlier one stays in force.
    auto blend = [](uint32_t v) {
        return v == SDEV_BLEND_ZERO || v == SDEV_BLEND_ONE || v == SDEV_BLEND_SRCCOLOR || v == SDEV_BLEND_INVSRCCOLOR ||
               v == SDEV_BLEND_SRCALPHA || v == SDEV_BLEND_INVSRCALPHA || v == SDEV_BLEND_INVDESTCOLOR;
    };
    switch (state) {
    case SDEV_RS_ZENABLE: device->zEnable = value; return SDEV_OK; // there is no depth buffer to test
    case SDEV_RS_ZWRITEENABLE: device->zWriteEnable = value; return SDEV_OK;
    case SDEV_RS_ZFUNC: device->zFunc = value; return SDEV_OK;
    case SDEV_RS_LIGHTING: device->lighting = value; return SDEV_OK; // pre-transformed vertices are not lit
    case SDEV_RS_DITHERENABLE:
        if (value != 0) return SDEV_ERR_INVALIDCALL; // colours are stored rounded, never dithered
        device->ditherEnable = value;
        return SDEV_OK;
    case SDEV_RS_CULLMODE:
        if (value < SDEV_CULL_NONE || value > SDEV_CULL_CCW) return SDEV_ERR_INVALIDCALL;
        device->cullMode = value;
        return SDEV_OK;
    case SDEV_RS_ALPHABLENDENABLE: device->alphaBlendEnable = value; return SDEV_OK;
    case SDEV_RS_SRCBLEND:
    case SDEV_RS_DESTBLEND:
        if (!blend(value)) return SDEV_ERR_INVALIDCALL;
        (state == SDEV_RS_SRCBLEND ? device->srcBlend : device->destBlend) = value;
        return SDEV_OK;
    case SDEV_RS_BLENDOP:
        if (value != SDEV_BLENDOP_ADD && value != SDEV_BLENDOP_REVSUBTRACT && value != SDEV_BLENDOP_MIN &&
            value != SDEV_BLENDOP_MAX)
            return SDEV_ERR_INVALIDCALL;
        device->blendOp = value;
        return SDEV_OK;
    case SDEV_RS_TEXTUREFACTOR: device->textureFactor = value; return SDEV_OK;
    }
    return SDEV_ERR_INVALIDCALL;
}

int Sdev_SetTextureStageState(SdevDevice* device, uint32_t stage, SdevStageState state, uint32_t value)
{
    if (!device || stage >= SDEV_STAGES) return SDEV_ERR_INVALIDCALL;
    StageState& s = device->stage[stage];
    const bool op = value == SDEV_TOP_DISABLE || value == SDEV_TOP_SELECTARG1 || value == SDEV_TOP_SELECTARG2 ||
                    value == SDEV_TOP_MODULATE || value == SDEV_TOP_BLENDCURRENTALPHA;
    // Relies on SDEV_TA_TFACTOR being the highest argument accepted.
    const bool arg = value <= SDEV_TA_TFACTOR;
    switch (state) {
    case SDEV_TSS_COLOROP:
        if (!op) return SDEV_ERR_INVALIDCALL;
        s.colorOp = value;
        return SDEV_OK;
    case SDEV_TSS_ALPHAOP:
        if (!op) return SDEV_ERR_INVALIDCALL;
        s.alphaOp = value;
        return SDEV_OK;
    case SDEV_TSS_COLORARG1:
    case SDEV_TSS_COLORARG2:
    case SDEV_TSS_ALPHAARG1:
    case SDEV_TSS_ALPHAARG2: {
        if (!arg) return SDEV_ERR_INVALIDCALL;
        uint32_t* field = state == SDEV_TSS_COLORARG1   ? &s.colorArg1
                          : state == SDEV_TSS_COLORARG2 ? &s.colorArg2
                          : state == SDEV_TSS_ALPHAARG1 ? &s.alphaArg1
                                                        : &s.alphaArg2;
        *field = value;
        return SDEV_OK;
    }
    }
    return SDEV_ERR_INVALIDCALL;
}

int Sdev_SetSamplerState(SdevDevice* device, uint32_t sampler, SdevSamplerState state, uint32_t value)
{
    if (!device || sampler >= SDEV_SAMPLERS) return SDEV_ERR_INVALIDCALL;
    SamplerState& s = device->sampler[sampler];
    switch (state) {
    case SDEV_SAMP_ADDRESSU:
    case SDEV_SAMP_ADDRESSV:
        if (value != SDEV_TADDRESS_WRAP && value != SDEV_TADDRESS_CLAMP) return SDEV_ERR_INVALIDCALL;
        (state == SDEV_SAMP_ADDRESSU ? s.addressU : s.addressV) = value;
        return SDEV_OK;
    case SDEV_SAMP_MAGFILTER:
    case SDEV_SAMP_MINFILTER:
        if (value < SDEV_TEXF_POINT || value > SDEV_TEXF_ANISOTROPIC) return SDEV_ERR_INVALIDCALL;
        (state == SDEV_SAMP_MAGFILTER ? s.magFilter : s.minFilter) = value;
        return SDEV_OK;
    case SDEV_SAMP_MIPFILTER:
        // One level: the mip filter chooses nothing.
        if (value > SDEV_TEXF_ANISOTROPIC) return SDEV_ERR_INVALIDCALL;
        s.mipFilter = value;
        return SDEV_OK;
    }
    return SDEV_ERR_INVALIDCALL;
}

int Sdev_SetTexture(SdevDevice* device, uint32_t stage, SdevTexture* texture)
{
    // Failing stands last so that a call with a bad stage does not use up a planned failure. A
    // null texture is accepted and empties the stage.
    if (!device || stage >= SDEV_STAGES || Failing(SDEV_CALL_SET_TEXTURE)) return SDEV_ERR_INVALIDCALL;
    device->texture[stage] = texture;
    return SDEV_OK;
}

int Sdev_SetRenderTarget(SdevDevice* device, uint32_t index, SdevSurface* surface)
{
    // Null is refused, so the target cannot be emptied; to leave a texture, set the back buffer
    // again.
    if (!device || index != 0 || !surface || !surface->renderTarget) return SDEV_ERR_INVALIDCALL;
    device->target = surface;
    return SDEV_OK;
}

int Sdev_GetRenderTarget(SdevDevice* device, uint32_t index, SdevSurface** out)
{
    if (!device || index != 0 || !out) return SDEV_ERR_INVALIDCALL;
    *out = device->target;
    return SDEV_OK;
}

namespace {

// Gives null for a null device or an unknown state, so both callers need only the one check.
SdevMatrix* TransformSlot(SdevDevice* device, SdevTransformState state)
{
    if (!device) return nullptr;
    switch (state) {
    case SDEV_TS_WORLD: return &device->transforms[0];
    case SDEV_TS_VIEW: return &device->transforms[1];
    case SDEV_TS_PROJECTION: return &device->transforms[2];
    default: return nullptr;
    }
}

} // namespace

int Sdev_SetTransform(SdevDevice* device, SdevTransformState state, const SdevMatrix* matrix)
{
    SdevMatrix* slot = TransformSlot(device, state);
    if (!slot || !matrix) return SDEV_ERR_INVALIDCALL;
    *slot = *matrix;
    return SDEV_OK;
}

int Sdev_GetTransform(SdevDevice* device, SdevTransformState state, SdevMatrix* out)
{
    SdevMatrix* slot = TransformSlot(device, state);
    if (!slot || !out) return SDEV_ERR_INVALIDCALL;
    *out = *slot;
    return SDEV_OK;
}

int Sdev_SetPixelShader(SdevDevice* device, const void* shader)
{
    // Only null is accepted, meaning no shader; pixel programs come from effect passes.
    return device && !shader ? SDEV_OK : SDEV_ERR_INVALIDCALL;
}

// ---- Vertex formats.

int Sdev_SetFVF(SdevDevice* device, uint32_t fvf)
{
    const uint32_t sets = (fvf >> SDEV_FVF_TEXCOUNT_SHIFT) & 15;
    // The whole count field is let through here, so that a count above SDEV_TEXCOORD_SETS is
    // caught by its own test.
    const uint32_t known = SDEV_FVF_XYZRHW | SDEV_FVF_DIFFUSE | (15u << SDEV_FVF_TEXCOUNT_SHIFT);
    if (!device || (fvf & ~known) || !(fvf & SDEV_FVF_XYZRHW) || sets > SDEV_TEXCOORD_SETS)
        return SDEV_ERR_INVALIDCALL;
    VertexLayout l;
    l.position = 0;
    // Attributes follow one another without gaps. With a colour and two texture sets, the position
    // takes bytes 0 to 15, the colour starts at 16, the sets at 20 and 28, and a vertex is 36
    // bytes.
    int32_t at = 16;
    if (fvf & SDEV_FVF_DIFFUSE) {
        l.diffuse = at;
        at += 4;
    }
    for (uint32_t i = 0; i < sets; ++i, at += 8) l.tex[i] = at;
    l.valid = true;
    // Built in a local first, so a refused call leaves the earlier layout in force.
    device->layout = l;
    return SDEV_OK;
}

int Sdev_CreateVertexDeclaration(SdevDevice* device, const SdevVertexElement* elements, SdevVertexDecl** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !elements) return SDEV_ERR_INVALIDCALL;
    VertexLayout l;
    // The array has to end with an element whose stream is 0xFF, as no length is passed. One
    // unknown element refuses the whole declaration, and a repeated usage takes the last offset.
    for (const SdevVertexElement* e = elements; e->stream != 0xFF; ++e) {
        if (e->stream != 0 || e->method != 0) return SDEV_ERR_INVALIDCALL;
        if (e->usage == SDEV_DECLUSAGE_POSITIONT && e->type == SDEV_DECLTYPE_FLOAT4 && e->usageIndex == 0)
            l.position = e->offset;
        else if (e->usage == SDEV_DECLUSAGE_COLOR && e->type == SDEV_DECLTYPE_D3DCOLOR && e->usageIndex == 0)
            l.diffuse = e->offset;
        else if (e->usage == SDEV_DECLUSAGE_TEXCOORD && e->type == SDEV_DECLTYPE_FLOAT2 &&
                 e->usageIndex < SDEV_TEXCOORD_SETS)
            l.tex[e->usageIndex] = e->offset;
        else
            return SDEV_ERR_INVALIDCALL;
    }
    if (l.position < 0) return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_CREATE_DECL)) return SDEV_ERR_OUTOFMEMORY;
    l.valid = true;
    *out = new SdevVertexDecl{l};
    return SDEV_OK;
}

int Sdev_SetVertexDeclaration(SdevDevice* device, SdevVertexDecl* decl)
{
    if (!device || !decl) return SDEV_ERR_INVALIDCALL;
    // The layout is copied, so the declaration may be released afterwards. It replaces one set by
    // Sdev_SetFVF, and the other way round.
    device->layout = decl->layout;
    return SDEV_OK;
}

void Sdev_ReleaseVertexDecl(SdevVertexDecl* decl)
{
    delete decl;
}

// ---- Clears, scenes, draws, present.

int Sdev_Clear(SdevDevice* device, uint32_t rectCount, const SdevRect* rects, uint32_t flags, uint32_t argb, float,
               uint32_t)
{
    if (!device || !device->target || (rectCount && !rects)) return SDEV_ERR_INVALIDCALL;
    if (!(flags & SDEV_CLEAR_TARGET)) return SDEV_OK; // no depth or stencil buffer to clear
    const SdevSurface& t = *device->target;
    float c[4];
    ArgbToFloats(argb, c);
    // The first pixel converted once, then copied.
    std::vector<uint8_t> pixel(4);
    // A surface of one pixel over the local vector, so StoreTexel does the conversion to the
    // target's format. A pitch of 4 is enough for either pixel size.
    SdevSurface one{1, 1, 4, t.format, t.pool, false, false, pixel.data()};
    StoreTexel(one, 0, 0, c);
    const int bpp = BytesPerPixel(t.format);
    const SdevRect whole{0, 0, t.width, t.height};
    const uint32_t count = rectCount ? rectCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const SdevRect r = rectCount ? rects[i] : whole;
        // Cut to the target: left -5 and right 10 on a target 8 wide give x0 = 0 and x1 = 8.
        const int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, t.width);
        const int32_t y0 = std::max(r.top, 0), y1 = std::min(r.bottom, t.height);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* row = t.bits + static_cast<int64_t>(y) * t.pitch;
            if (bpp == 4) {
                uint32_t word;
                std::memcpy(&word, pixel.data(), 4);
                auto* words = reinterpret_cast<uint32_t*>(row); // rows are 64-byte aligned
                // A rectangle wholly to the right of the target has x1 below x0; the maximum turns
                // it into an empty fill rather than a reversed range.
                std::fill(words + x0, words + std::max(x0, x1), word);
            } else {
                for (int32_t x = x0; x < x1; ++x) std::memcpy(row + x * bpp, pixel.data(), static_cast<size_t>(bpp));
            }
        }
    }
    return SDEV_OK;
}

int Sdev_BeginScene(SdevDevice* device)
{
    // Scenes do not nest: a second begin is refused until the first has ended.
    if (!device || device->inScene) return SDEV_ERR_INVALIDCALL;
    device->inScene = true;
    return SDEV_OK;
}

int Sdev_EndScene(SdevDevice* device)
{
    if (!device || !device->inScene) return SDEV_ERR_INVALIDCALL;
    device->inScene = false;
    return SDEV_OK;
}

int Sdev_DrawPrimitiveUP(SdevDevice* device, uint32_t type, uint32_t primitives, const void* vertices,
                         uint32_t stride)
{
    if (!device || !device->inScene || type != SDEV_PT_TRIANGLESTRIP || !vertices || !device->layout.valid ||
        !device->target || stride == 0 || primitives == 0)
        return SDEV_ERR_INVALIDCALL;
    const VertexLayout& l = device->layout;
    // The stride has to cover the attribute that ends last, which in a declaration can be any of
    // them. Position at 0, colour at 16 and one set at 20 need 28 bytes, so a stride of 24 is
    // refused.
    int32_t need = l.position + 16;
    if (l.diffuse >= 0) need = std::max(need, l.diffuse + 4);
    for (int32_t t : l.tex)
        if (t >= 0) need = std::max(need, t + 8);
    if (static_cast<int32_t>(stride) < need) return SDEV_ERR_INVALIDCALL;
    if (Failing(SDEV_CALL_DRAW)) return SDEV_ERR_INVALIDCALL;
    // The number of vertices cannot be checked here: a strip of n triangles takes n + 2, and the
    // caller has to supply them.
    return DrawStrip(device, static_cast<const uint8_t*>(vertices), stride, primitives);
}

int Sdev_Present(SdevDevice* device, const SdevRect* source, const SdevRect* destination)
{
    if (!device || device->inScene) return SDEV_ERR_INVALIDCALL;
    if (device->lostResult != SDEV_OK) return SDEV_ERR_DEVICELOST;
    // The back buffer is shown whatever the current render target is.
    const SdevSurface& b = device->backBuffer;
    const SdevRect src = source ? *source : SdevRect{0, 0, b.width, b.height};
    SdevRect dst;
    if (destination) {
        dst = *destination;
    } else {
        // Without a destination the picture is stretched over the window's client area.
        int32_t w = 0, h = 0;
        Plat_WindowGetClientSize(device->window, &w, &h);
        dst = {0, 0, w, h};
    }
    // Keeps the blit from reading outside the back buffer; the destination is not limited here.
    if (src.left < 0 || src.top < 0 || src.right > b.width || src.bottom > b.height) return SDEV_ERR_INVALIDCALL;
    // The back buffer's rows are padded: the blit reads whole rows of pitch / 4 pixels.
    Plat_SurfaceBlit(device->window, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, b.bits,
                     b.pitch / 4, b.height, src.left, src.top, src.right - src.left, src.bottom - src.top);
    return Plat_SurfacePresent(device->window) == 0 ? SDEV_OK : SDEV_ERR_INVALIDCALL;
}

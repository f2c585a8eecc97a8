// Motion players: loading a motion file into a layer, the player slots, the per-player
// settings the engine keeps, the timelines, the drawing into the layer's texture and the
// save and replay around a device re-creation. Every wrapper call goes through a layer's
// player; a layer without one (handle 0) never reaches the wrapper.
#include "media/motion.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/memory.h"
#include "imagefiles/picture.h"
#include "include/layer_gpu.h"
#include "include/picture_load.h"
#include "layers/pixel_kernels.h"
#include "platform/text_codec.h"
#include "render/device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

LayerRecord* g_emotePlayers[EMOTE_SLOTS] = {};
float g_motionElapsed[EMOTE_SLOTS] = {};
EmoteHandle g_emoteDriver = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t NEUTRAL_COLOUR = 0x808080;

EmoteHandle PlayerOf(const LayerRecord* layer)
{
    return g_emoteReady && layer ? layer->motionPlayer : 0;
}

// A timeline or label name as the wrapper takes it; false (and no call) for a name the
// engine's name buffers cannot hold.
bool WrapperName(const char* name, std::string* out)
{
    const size_t length = std::strlen(name);
    if (length >= EMOTE_NAME_BYTES) return false;
    *out = Emote_ToUtf8(name, length);
    return true;
}

bool HasName(const char* buffer)
{
    return buffer && buffer[0];
}

// Keeps a name (shorter than EMOTE_NAME_BYTES) in the layer's buffer, made on first use.
bool KeepName(char** buffer, const char* name)
{
    if (!*buffer) {
        *buffer = static_cast<char*>(Px_AllocZeroed(EMOTE_NAME_BYTES));
        if (!*buffer) {
            Err_Report(ERR_NO_MEMORY, 1);
            return false;
        }
    }
    std::memmove(*buffer, name, std::strlen(name) + 1);
    return true;
}

void ForgetName(char* buffer)
{
    if (buffer) buffer[0] = '\0';
}

void FreeBuffer(char*& buffer)
{
    Px_Free(buffer);
    buffer = nullptr;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Calls `set` for every slot holding the layer (or every slot, for null).
template <class F> void ForSlots(const LayerRecord* layer, F set)
{
    for (LayerRecord* held : g_emotePlayers)
        if (held && (!layer || held == layer)) set(held);
}

int SlotOf(const LayerRecord* layer)
{
    for (int slot = 0; slot < EMOTE_SLOTS; ++slot)
        if (g_emotePlayers[slot] == layer) return slot;
    return -1;
}

void SaturationFilter(uint8_t* pixels, uint32_t bytes)
{
    Fx_SaturationCallback(pixels, static_cast<int32_t>(std::min<uint32_t>(bytes, INT32_MAX) & ~3u));
}

// D3DX's left-handed look-at view matrix.
SdevMatrix LookAtLH(const float eye[3], const float at[3], const float up[3])
{
    auto normal = [](float v[3]) {
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (n > 0)
            for (int i = 0; i < 3; ++i) v[i] /= n;
    };
    auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normal(z);
    float x[3], y[3];
    cross(up, z, x);
    normal(x);
    cross(z, x, y);
    SdevMatrix m{};
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = x[i];
        m.m[i][1] = y[i];
        m.m[i][2] = z[i];
    }
    m.m[3][0] = -dot(x, eye);
    m.m[3][1] = -dot(y, eye);
    m.m[3][2] = -dot(z, eye);
    m.m[3][3] = 1;
    return m;
}

// ---- The device hooks.

void DeviceStart(SdevDevice* device)
{
    Emote_InitTransforms();
    Emote_CreateDriver(device);
}

void DeviceStop()
{
    Emote_SnapshotPlayers();
    for (LayerRecord*& held : g_emotePlayers) {
        if (held) Gpu_ReleaseMotion(held);
        held = nullptr;
    }
    if (g_emoteDriver) EmoteDll_ReleaseDriver(g_emoteDriver);
    g_emoteDriver = 0;
}

void RenderLayer(LayerRecord* r, SdevTexture* texture)
{
    const EmoteHandle player = PlayerOf(r);
    if (!player || !texture) return;
    if (r->colour != NEUTRAL_COLOUR) g_emote.setColour(player, static_cast<uint32_t>(r->colour) << 8 | 0xFF, 0, 0);
    const float bw = static_cast<float>(g_backBufferWidth), bh = static_cast<float>(g_backBufferHeight);
    const float ox = static_cast<float>(r->motionOffsetX) / 200.0f, oy = static_cast<float>(r->motionOffsetY) / 200.0f;
    Emote_SetOffset(r, -ox, oy);
    Emote_SetScale(r, static_cast<float>(r->scaleX) / 10000.0f);
    Emote_SetRotation(r, -r->rotation3 / 100.0f * kPi / 180.0f);
    Emote_SetTransforms(static_cast<float>(r->x100) / 100.0f - ox - bw / 2,
                        static_cast<float>(r->y100) / 100.0f - oy - bh / 2, 0.0f, bw, bh);
    if (const int slot = SlotOf(r); slot >= 0 && g_motionElapsed[slot] != 0.0f) {
        Emote_Progress(r, g_motionElapsed[slot]);
        g_motionElapsed[slot] = 0.0f;
    }
    // The record lives until the next draw replaces it; the wrapper may keep the pointer.
    static EmoteTexture target;
    const SdevSurface& level = texture->level;
    target = EmoteTexture{level.bits, level.width, level.height, level.pitch};
    Emote_SetDriverTarget(&target);
    Emote_DrawPlayer(r);
}

void ReloadLayer(LayerRecord* r)
{
    Emote_LayerSetRatioFirst(r, r->motionRatio1);
    Emote_LayerSetRatioSecond(r, r->motionRatio2);
    Emote_LayerSetRatioThird(r, r->motionRatio3);
    Emote_LayerSetPersistentFlag(r, r->motionPersistent);
    Emote_ReapplyAll();
}

} // namespace

void Emote_InstallDeviceHooks()
{
    g_motionDeviceStart = DeviceStart;
    g_motionDeviceStop = DeviceStop;
    g_motionRender = RenderLayer;
    g_motionReload = ReloadLayer;
}

// ---- Driver and transforms.

int Emote_CreateDriver(void* device)
{
    if (g_emoteDriver) return 0;
    if (!g_emoteReady) return 1;
    const EmoteDriverDesc desc{device, {0, 0}};
    g_emoteDriver = g_emote.createDriver(&desc);
    return g_emoteDriver ? 0 : 1;
}

void Emote_InitTransforms()
{
    if (g_emoteReady) Emote_SetTransforms(0, 0, 0, 1, 1);
}

void Emote_SetTransforms(float x, float y, float degrees, float width, float height)
{
    SdevDevice* device = g_d3d.device;
    if (!device) return;
    if (height == 0) width = height = 1;
    const float angle = -2 * kPi * degrees / 360;
    SdevMatrix world{};
    world.m[0][0] = std::cos(angle);
    world.m[0][1] = std::sin(angle);
    world.m[1][0] = -std::sin(angle);
    world.m[1][1] = std::cos(angle);
    world.m[2][2] = world.m[3][3] = 1;
    const float eye[3] = {-0.5f - x, 0.5f - y, height / 2};
    const float at[3] = {-0.5f - x, 0.5f - y, height / 2 - 1};
    const float up[3] = {0, -1, 0};
    SdevMatrix view = LookAtLH(eye, at, up);
    view.m[0][0] = -view.m[0][0];
    SdevMatrix projection{};
    projection.m[0][0] = width / height == 0 ? 1 : height / width;
    projection.m[1][1] = projection.m[2][2] = projection.m[2][3] = 1;
    if (Sdev_SetTransform(device, SDEV_TS_WORLD, &world) != SDEV_OK ||
        Sdev_SetTransform(device, SDEV_TS_VIEW, &view) != SDEV_OK ||
        Sdev_SetTransform(device, SDEV_TS_PROJECTION, &projection) != SDEV_OK)
        Log_Debug("SetTransform Error.");
}

// ---- Loading and releasing players.

int Load_PSB(FileLocator* loc, LayerRecord* layer, const char* name)
{
    // Whatever happens, the located image does not outlive the load.
    ImgFileImage image(loc);
    uint8_t* pixels = Img_AllocPixels(layer->pixels, 2, 2, name);
    if (!pixels) return -1;
    layer->pixels = pixels;
    layer->width = layer->height = 2;
    std::memset(pixels, 0, 2 * 2 * 4); // transparent until the player draws
    layer->hasAlpha = 1;
    if (!g_emoteReady) return 0;

    Gpu_ReleaseMotion(layer);
    if (File_ReadFound(loc, name) != 0) {
        Msg_Box("", "[Load_PSB] Load Error.");
        return 1;
    }
    layer->gpuKind = LAYER_KIND_MOTION;
    // A name the buffer cannot hold whole is not kept: a re-creation would load another file.
    const size_t length = std::strlen(name);
    if (length < sizeof layer->pictureName)
        std::memcpy(layer->pictureName, name, length + 1);
    else
        layer->pictureName[0] = '\0';
    g_emoteSaturation = layer->saturation;
    const size_t size = static_cast<size_t>(std::max(loc->size, 0));
    g_emote.filterPixels(loc->data, size, SaturationFilter);
    if (Emote_LoadPlayer(layer, loc->data, size) != 0) {
        Msg_Box("", "E-mote 読込に失敗しました. = %s", name);
        return -1;
    }
    Emote_StartPlayer(layer);
    return 0;
}

int Emote_LoadPlayer(LayerRecord* layer, const uint8_t* image, size_t size)
{
    if (layer->motionPlayer) {
        Msg_Box("", "EmotePlayerがすでに読み込まれています.");
        return 1;
    }
    EmoteHandle player = 0;
    g_emote.loadPlayer(g_emoteDriver, image, size, &player);
    if (!player) {
        Msg_Box("", "EmotePlayer読み込みに失敗しました.");
        return 1;
    }
    const int slot = SlotOf(nullptr);
    if (slot < 0) {
        // A player no slot holds would never advance nor be released: it goes at once.
        g_emote.deletePlayer(player);
        Msg_Box("", "EmotePlayer最大読込数をオーバーしました.");
        return 1;
    }
    layer->motionPlayer = player;
    g_emotePlayers[slot] = layer;
    g_motionElapsed[slot] = 0.0f;
    return 0;
}

void Emote_StartPlayer(LayerRecord* layer)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.startPlayer(player);
}

void Gpu_ReleaseMotion(LayerRecord* layer)
{
    if (!layer || !layer->motionPlayer) return;
    for (LayerRecord*& held : g_emotePlayers)
        if (held == layer) held = nullptr;
    if (g_emoteReady) g_emote.deletePlayer(layer->motionPlayer);
    layer->motionPlayer = 0;
    layer->gpuKind = LAYER_KIND_TEXTURED;
}

void Emote_ReleaseSlots()
{
    for (LayerRecord*& held : g_emotePlayers) {
        if (!held) continue;
        FreeBuffer(held->motionVariables);
        FreeBuffer(held->motionMainTimeline);
        FreeBuffer(held->motionSecondTimeline);
        Gpu_ReleaseMotion(held);
        held = nullptr;
    }
}

// ---- Ratios and the persistent flag.

void Emote_SetRatioFirst(LayerRecord* layer, float value)
{
    if (const EmoteHandle player = PlayerOf(layer)) {
        layer->motionRatio1 = value;
        g_emote.setRatioFirst(player, value);
    }
}
void Emote_SetRatioSecond(LayerRecord* layer, float value)
{
    if (const EmoteHandle player = PlayerOf(layer)) {
        layer->motionRatio2 = value;
        g_emote.setRatioSecond(player, value);
    }
}
void Emote_SetRatioThird(LayerRecord* layer, float value)
{
    if (const EmoteHandle player = PlayerOf(layer)) {
        layer->motionRatio3 = value;
        g_emote.setRatioThird(player, value);
    }
}

void Emote_LayerSetRatioFirst(LayerRecord* layer, float value)
{
    if (layer) ForSlots(layer, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioFirst(r, v); });
}
void Emote_LayerSetRatioSecond(LayerRecord* layer, float value)
{
    if (layer) ForSlots(layer, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioSecond(r, v); });
}
void Emote_LayerSetRatioThird(LayerRecord* layer, float value)
{
    if (layer) ForSlots(layer, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioThird(r, v); });
}
void Emote_AllSetRatioFirst(float value)
{
    ForSlots(nullptr, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioFirst(r, v); });
}
void Emote_AllSetRatioSecond(float value)
{
    ForSlots(nullptr, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioSecond(r, v); });
}
void Emote_AllSetRatioThird(float value)
{
    ForSlots(nullptr, [v = Clamp01(value)](LayerRecord* r) { Emote_SetRatioThird(r, v); });
}

void Emote_SetPersistentFlag(LayerRecord* layer, uint8_t on)
{
    if (const EmoteHandle player = PlayerOf(layer)) {
        layer->motionPersistent = on;
        g_emote.setPersistent(player, on);
    }
}
void Emote_LayerSetPersistentFlag(LayerRecord* layer, uint8_t on)
{
    if (layer) ForSlots(layer, [on](LayerRecord* r) { Emote_SetPersistentFlag(r, on); });
}
void Emote_AllSetPersistentFlag(uint8_t on)
{
    ForSlots(nullptr, [on](LayerRecord* r) { Emote_SetPersistentFlag(r, on); });
}

// ---- Timelines, labels, effects.

void Emote_PlayMainTimeline(LayerRecord* layer, const char* name)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name, &utf8)) return;
    if (HasName(layer->motionMainTimeline)) {
        const std::string old = layer->motionMainTimeline;
        Emote_StopMainTimeline(layer, old.c_str());
    }
    if (!KeepName(&layer->motionMainTimeline, name)) return;
    g_emote.playTimeline(player, utf8.c_str(), EMOTE_MODE_MAIN);
}

void Emote_StopMainTimeline(LayerRecord* layer, const char* name)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name, &utf8)) return;
    g_emote.stopTimeline(player, utf8.c_str());
    ForgetName(layer->motionMainTimeline);
}

void Emote_PlaySecondTimeline(LayerRecord* layer, const char* name, float ms, float ratio)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name, &utf8)) return;
    if (HasName(layer->motionSecondTimeline)) {
        const std::string old = layer->motionSecondTimeline;
        Emote_FadeOutSecondTimeline(layer, old.c_str(), 0.0f);
    }
    if (!KeepName(&layer->motionSecondTimeline, name)) return;
    layer->motionSecondRatio = ratio;
    const float frames = ms * EMOTE_FRAMES_PER_MS;
    g_emote.playTimeline(player, utf8.c_str(), EMOTE_MODE_SECOND);
    g_emote.setTimelineRatio(player, utf8.c_str(), 0.0f, frames, 0.0f, 0);
    g_emote.setTimelineRatio(player, utf8.c_str(), ratio, frames, 0.0f, 0);
}

void Emote_FadeOutSecondTimeline(LayerRecord* layer, const char* name, float ms)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name, &utf8)) return;
    g_emote.fadeOutTimeline(player, utf8.c_str(), ms * EMOTE_FRAMES_PER_MS, 0.0f);
    ForgetName(layer->motionSecondTimeline);
}

int Emote_IsTimelinePlaying(LayerRecord* layer, const char* name)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name ? name : "", &utf8)) return 0;
    return g_emote.isTimelinePlaying(player, utf8.c_str()) == 1 ? 1 : 0;
}

int Emote_TestLabel(LayerRecord* layer, const char* name)
{
    const EmoteHandle player = PlayerOf(layer);
    std::string utf8;
    if (!player || !WrapperName(name, &utf8)) return 0;
    return g_emote.hasLabel(player, utf8.c_str()) == 1 ? 1 : 0;
}

void Emote_Trigger(LayerRecord* layer)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.trigger(player);
}

void Emote_StartEffect(LayerRecord* layer, const float v[5])
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.startEffect(player, v[0], v[1], v[2], v[3], v[4]);
}

void Emote_StopEffect(LayerRecord* layer)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.stopEffect(player);
}

// ---- Variables.

int Emote_SetVariablesFromText(LayerRecord* layer, const char* text)
{
    const EmoteHandle player = PlayerOf(layer);
    if (!player || !text) return 0;
    Emote_ParseVariableText(
        text,
        [](void* context, const char* name, float value) {
            g_emote.setVariable(*static_cast<const EmoteHandle*>(context), name, value, 0.0f, 0.0f);
        },
        const_cast<EmoteHandle*>(&player));
    return 0;
}

int Emote_ListVariables(LayerRecord* layer, char* buffer, size_t bytes)
{
    if (bytes == 0) return 0;
    buffer[0] = '\0';
    const EmoteHandle player = PlayerOf(layer);
    if (!player) return 0;
    const uint32_t count = g_emote.variableCount(player);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = g_emote.variableName(player, i);
        if (!name) continue;
        if (!Emote_AppendVariable(buffer, bytes, name, g_emote.variableValue(player, name))) break;
    }
    return 0;
}

// ---- Device re-creation.

void Emote_SnapshotPlayers()
{
    for (LayerRecord* r : g_emotePlayers) {
        if (!PlayerOf(r)) continue;
        FreeBuffer(r->motionVariables);
        r->motionVariables = static_cast<char*>(Px_AllocZeroed(EMOTE_VARIABLE_TEXT_BYTES));
        if (r->motionVariables) Emote_ListVariables(r, r->motionVariables, EMOTE_VARIABLE_TEXT_BYTES);
        if (HasName(r->motionMainTimeline) && !Emote_IsTimelinePlaying(r, r->motionMainTimeline))
            ForgetName(r->motionMainTimeline);
        if (HasName(r->motionSecondTimeline) && !Emote_IsTimelinePlaying(r, r->motionSecondTimeline))
            ForgetName(r->motionSecondTimeline);
    }
}

void Emote_ReapplyAll()
{
    for (LayerRecord* r : g_emotePlayers) {
        const EmoteHandle player = PlayerOf(r);
        if (!player || !r->motionVariables) continue;
        Emote_SetVariablesFromText(r, r->motionVariables);
        FreeBuffer(r->motionVariables);
        // The new player plays nothing yet, so the names are played again without first
        // stopping what the old one played.
        std::string utf8;
        if (HasName(r->motionMainTimeline) && WrapperName(r->motionMainTimeline, &utf8))
            g_emote.playTimeline(player, utf8.c_str(), EMOTE_MODE_MAIN);
        if (HasName(r->motionSecondTimeline) && WrapperName(r->motionSecondTimeline, &utf8)) {
            g_emote.playTimeline(player, utf8.c_str(), EMOTE_MODE_SECOND);
            g_emote.setTimelineRatio(player, utf8.c_str(), 0.0f, 0.0f, 0.0f, 0);
            g_emote.setTimelineRatio(player, utf8.c_str(), r->motionSecondRatio, 0.0f, 0.0f, 0);
        }
    }
}

// ---- Drawing.

void Emote_Progress(LayerRecord* layer, float ms)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.progress(player, ms * EMOTE_FRAMES_PER_MS);
}

void Emote_SetOffset(LayerRecord* layer, float x, float y)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.setOffset(player, x, y, 0.0f, 0.0f);
}

void Emote_SetScale(LayerRecord* layer, float scale)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.setScale(player, scale, 0.0f, 0.0f);
}

void Emote_SetRotation(LayerRecord* layer, float radians)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.setRotation(player, radians, 0.0f, 0.0f);
}

void Emote_SetDriverTarget(EmoteTexture* texture)
{
    if (g_emoteReady && g_emoteDriver) g_emote.setDriverTarget(g_emoteDriver, texture);
}

void Emote_DrawPlayer(LayerRecord* layer)
{
    if (const EmoteHandle player = PlayerOf(layer)) g_emote.draw(player);
}

std::string Emote_ToUtf8(const char* text, size_t length)
{
    return Plat_Cp932ToUtf8(std::string_view(text, length));
}

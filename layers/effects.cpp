// Fx_Apply: where an effect's result goes (in place, cropping the picture to the rectangle,
// or into the second layer), the two layer copies with the motion player move and the
// property copy, and the effects that change each pixel by itself (brightness, colour
// balance, threshold, fills, negative, saturation, sepia).
#include "layers/effects.h"

#include "foundation/memory.h"
#include "include/layer_gpu.h"
#include "include/layer_record.h"
#include "include/motion_slots.h"
#include "layers/canvas.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <cstring>

namespace {

// The source pixel (x, y) of the area and the result pixel it gives.
struct Walk {
    const FxArea& a;
    uint8_t* out;
    template <class F> void Pixels(F f) const
    {
        for (int32_t y = a.y1; y <= a.y2; ++y) {
            const uint8_t* s = a.source + (static_cast<size_t>(y) * a.w + a.x1) * 4;
            uint8_t* d = out + static_cast<size_t>(y - a.y1) * a.W() * 4;
            for (int32_t i = 0; i < a.W() * 4; i += 4) f(d + i, s + i);
        }
    }
};

// Every colour byte through a table per channel (B, G, R); the alpha byte kept.
void ThroughTables(uint8_t* out, const FxArea& a, const uint8_t (&tables)[3][256])
{
    Walk{a, out}.Pixels([&](uint8_t* d, const uint8_t* s) {
        for (int c = 0; c < 3; ++c) d[c] = tables[c][s[c]];
        d[3] = s[3];
    });
}

bool IsCopy(int32_t code)
{
    return code == FX_COPY || code == FX_COPY_RESET;
}

bool Known(int32_t code)
{
    switch (code) {
    case FX_BRIGHTNESS:
    case FX_BLUR:
    case FX_BLUR_H:
    case FX_BLUR_V:
    case FX_BLUR_HV:
    case FX_BLUR_ALPHA:
    case FX_BLUR_ALPHA_HV:
    case FX_COPY:
    case FX_COPY_RESET:
    case FX_NOISE:
    case FX_MIRROR:
    case FX_COLOR_BALANCE:
    case FX_THRESHOLD:
    case FX_MOSAIC:
    case FX_WAVE_H:
    case FX_WAVE_V:
    case FX_WAVE_HV:
    case FX_FILL:
    case FX_NEGATIVE:
    case FX_SATURATION:
    case FX_FLIP_V:
    case FX_SEPIA:
    case FX_SWIRL: return true;
    default: return false;
    }
}

// The effects that make a result of the rectangle's size. False when a scratch buffer could
// not be had.
bool RunInto(uint8_t* out, int32_t code, const FxArea& a, int64_t v, int64_t q, bool hasAlpha)
{
    switch (code) {
    case FX_BRIGHTNESS: Fx_Brightness(out, a, v); return true;
    case FX_BLUR: return Fx_Blur(out, a, v, hasAlpha);
    case FX_BLUR_H: Fx_BlurH(out, a, v, hasAlpha); return true;
    case FX_BLUR_V: return Fx_BlurV(out, a, v, hasAlpha);
    case FX_BLUR_HV: return Fx_BlurHV(out, a, v, hasAlpha);
    case FX_BLUR_ALPHA: return Fx_BlurAlpha(out, a, v);
    case FX_BLUR_ALPHA_HV: return Fx_BlurAlphaHV(out, a, v);
    case FX_NOISE: Fx_Noise(out, a, v); return true;
    case FX_MIRROR: Fx_Mirror(out, a); return true;
    case FX_COLOR_BALANCE: Fx_ColorBalance(out, a, v); return true;
    case FX_MOSAIC: Fx_Mosaic(out, a, v); return true;
    case FX_WAVE_H: Fx_Wave(out, a, v, q, 1); return true;
    case FX_WAVE_V: Fx_Wave(out, a, v, q, 2); return true;
    case FX_WAVE_HV: Fx_Wave(out, a, v, q, 3); return true;
    case FX_NEGATIVE: Fx_Negative(out, a); return true;
    case FX_SATURATION: Fx_Saturation(out, a, v); return true;
    case FX_FLIP_V: Fx_FlipV(out, a); return true;
    case FX_SEPIA: Fx_Sepia(out, a); return true;
    case FX_SWIRL: return Fx_Swirl(out, a, v);
    default: // the copies
        Cg_CopyRect(out, a.source, a.x1, a.y1, a.x2, a.y2, a.w, a.W());
        return true;
    }
}

// Threshold and fills, on a whole picture of w pixels a row, over the area's rectangle.
void Threshold(uint8_t* pixels, const FxArea& a, int64_t v)
{
    const int64_t limit = 3 * std::clamp<int64_t>(v, -1, 1000);
    for (int32_t y = a.y1; y <= a.y2; ++y)
        for (int32_t x = a.x1; x <= a.x2; ++x) {
            uint8_t* p = pixels + (static_cast<size_t>(y) * a.w + x) * 4;
            const uint8_t c = p[0] + p[1] + p[2] >= limit ? 255 : 0;
            p[0] = p[1] = p[2] = c;
        }
}

// The fill, and the first layer's alpha flag it decides.
void Fill(uint8_t* pixels, const FxArea& a, int64_t v, int32_t kind, LayerRecord* first)
{
    const auto value = static_cast<uint32_t>(v);
    const bool partial = a.x1 > 0 || a.y1 > 0 || a.x2 < a.w - 1 || a.y2 < a.h - 1;
    for (int32_t y = a.y1; y <= a.y2; ++y) {
        uint8_t* row = pixels + (static_cast<size_t>(y) * a.w + a.x1) * 4;
        if (kind == FILL_ALPHA)
            for (int32_t i = 0; i < a.W(); ++i) row[4 * i + 3] = static_cast<uint8_t>(value);
        else
            Px_FillDwords(row, a.W() * 4, kind == FILL_RGB ? (value & 0xFFFFFFu) | 0xFF000000u : value);
    }
    if (kind == FILL_ALPHA) first->hasAlpha = (value & 0xFF) != 0xFF || partial ? 1 : 0;
    if (kind == FILL_ARGB) first->hasAlpha = value <= 0xFEFFFFFFu || partial ? 1 : 0;
}

// A motion layer copied hands its player to the copy: the first keeps its textures only.
void MoveMotionPlayer(LayerRecord* from, LayerRecord* to, int32_t code)
{
    if (from == to || from->gpuKind != LAYER_KIND_MOTION || !from->motionPlayer) return;
    if (to->gpuKind == LAYER_KIND_MOTION) Gpu_ReleaseMotion(to);
    to->gpuKind = LAYER_KIND_MOTION;
    to->motionPlayer = from->motionPlayer;
    std::memcpy(to->pictureName, from->pictureName, sizeof to->pictureName);
    for (LayerRecord*& slot : g_emotePlayers)
        if (slot == from) slot = to;
    from->gpuKind = LAYER_KIND_TEXTURED;
    from->motionPlayer = 0;
    from->pictureName[0] = '\0';
    if (code == FX_COPY_RESET) {
        to->motionRatio1 = to->motionRatio2 = to->motionRatio3 = 1.0f;
        to->motionPersistent = 1;
    }
}

// FX_COPY: the copy takes the first's drawing properties as well as its picture.
void CopyProperties(const LayerRecord* from, LayerRecord* to)
{
    if (from == to) return;
    // The copy's own frames belonged to the picture it had.
    if (to->gifFrames && g_layerFreeGifFrames) g_layerFreeGifFrames(to);
    to->gifFrames = nullptr;
    to->visible = from->visible;
    to->opacity = from->opacity;
    to->userValue1 = from->userValue1;
    to->userValue2 = from->userValue2;
    to->x = from->x;
    to->y = from->y;
    to->maskThreshold = from->maskThreshold;
    to->maskVagueness = from->maskVagueness;
    to->blendMode = from->blendMode;
    to->hasAlpha = from->hasAlpha;
    std::memcpy(to->maskPath, from->maskPath, sizeof to->maskPath);
    std::memcpy(to->partnerPath, from->partnerPath, sizeof to->partnerPath);
    to->x100 = from->x100;
    to->y100 = from->y100;
    to->scaleX = from->scaleX;
    to->scaleY = from->scaleY;
    to->originX = from->originX;
    to->originY = from->originY;
    to->motionOffsetX = from->motionOffsetX;
    to->motionOffsetY = from->motionOffsetY;
    to->userValue3 = from->userValue3;
    to->rotation1 = from->rotation1;
    to->rotation2 = from->rotation2;
    to->rotation3 = from->rotation3;
    to->saturation = from->saturation;
    to->colour = from->colour;
    to->userByte = from->userByte;
    to->crossFade = from->crossFade;
}

void Install(TreeNode* node, LayerRecord* r, uint8_t* pixels, int32_t width, int32_t height)
{
    Px_Free(r->pixels);
    r->pixels = pixels;
    r->width = width;
    r->height = height;
    Layer_MarkDirty(node);
}

// Threshold and fills: on the first's own picture in place, or on a copy of all of it that
// the second then holds.
int ApplyWhole(int32_t code, TreeNode* first, TreeNode* second, LayerRecord* a, FxArea area, int64_t v,
               uint8_t copy, int32_t fillKind)
{
    uint8_t* pixels = a->pixels;
    if (copy) {
        pixels = Layer_NewPixelBuffer(a->width, a->height);
        if (!pixels) return -1;
        std::memcpy(pixels, a->pixels, static_cast<size_t>(a->width) * a->height * 4);
    }
    area.source = pixels;
    if (code == FX_THRESHOLD)
        Threshold(pixels, area, v);
    else
        Fill(pixels, area, v, fillKind, a);
    if (!copy) {
        Layer_MarkDirty(first);
        return 0;
    }
    LayerRecord* b = Layer_Record(second);
    Install(second, b, pixels, a->width, a->height);
    b->hasAlpha = a->hasAlpha;
    return 0;
}

} // namespace

const uint8_t g_noisePermutations[24][4] = {
    {12, 8, 4, 0}, {8, 12, 4, 0}, {12, 4, 8, 0}, {4, 12, 8, 0}, {8, 4, 12, 0}, {4, 8, 12, 0},
    {12, 8, 0, 4}, {8, 12, 0, 4}, {12, 0, 8, 4}, {0, 12, 8, 4}, {8, 0, 12, 4}, {0, 8, 12, 4},
    {12, 4, 0, 8}, {4, 12, 0, 8}, {12, 0, 4, 8}, {0, 12, 4, 8}, {4, 0, 12, 8}, {0, 4, 12, 8},
    {8, 4, 0, 12}, {4, 8, 0, 12}, {8, 0, 4, 12}, {0, 8, 4, 12}, {4, 0, 8, 12}, {0, 4, 8, 12},
};

int Fx_Apply(int32_t code, TreeNode* first, TreeNode* second, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
             int64_t v, int64_t q, uint8_t copy, int32_t fillKind)
{
    LayerRecord* a = Layer_Record(first);
    if (!a || !a->pixels) return 0;
    if (code == 25 || code == 26) code = FX_FILL;
    LayerRecord* b = copy ? Layer_Record(second) : nullptr;
    if (!Known(code) || (copy && !b)) return 0;
    // A rectangle reaching outside the picture (scripts may combine parameters so that the
    // command does not clamp it) is cut to the picture.
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, a->width - 1);
    y2 = std::min<int64_t>(y2, a->height - 1);
    if (x2 < x1 || y2 < y1) return 0;
    const FxArea area{a->pixels,
                      a->width,
                      a->height,
                      static_cast<int32_t>(x1),
                      static_cast<int32_t>(y1),
                      static_cast<int32_t>(x2),
                      static_cast<int32_t>(y2)};
    if (code == FX_THRESHOLD || code == FX_FILL)
        return ApplyWhole(code, first, second, a, area, v, copy, fillKind);

    const int32_t W = area.W(), H = area.H();
    uint8_t* out = Layer_NewPixelBuffer(W, H);
    if (!out) return -1;
    if (!RunInto(out, code, area, v, q, a->hasAlpha != 0)) {
        Px_Free(out);
        return -1;
    }
    if (!copy) {
        Layer_MarkDirty(first);
        Install(first, a, out, W, H);
        return 0;
    }
    if (IsCopy(code)) MoveMotionPlayer(a, b, code);
    Install(second, b, out, W, H);
    if (code == FX_COPY) {
        CopyProperties(a, b);
        Layer_MarkDirty(second); // where the copy now stands
    }
    b->hasAlpha = a->hasAlpha;
    return 0;
}

void Fx_Brightness(uint8_t* out, const FxArea& a, int64_t v)
{
    // Below 128 darker by 128 - v, above brighter by v - 128, held to 0..255.
    const int64_t shift = std::clamp<int64_t>(v, -256, 512) - 128;
    uint8_t tables[3][256];
    for (int i = 0; i < 256; ++i)
        tables[0][i] = tables[1][i] = tables[2][i] =
            static_cast<uint8_t>(std::clamp<int64_t>(i + shift, 0, 255));
    ThroughTables(out, a, tables);
}

void Fx_ColorBalance(uint8_t* out, const FxArea& a, int64_t v)
{
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        const int k = static_cast<int>((static_cast<uint64_t>(v) >> (8 * c)) & 0xFF);
        const int lo = k <= 128 ? 128 - k : 0, hi = k >= 128 ? k - 128 : 0;
        for (int i = 0; i < 256; ++i)
            tables[c][i] = static_cast<uint8_t>(i + ((((255 - i) * hi) >> 7) - ((i * lo) >> 7)));
    }
    ThroughTables(out, a, tables);
}

void Fx_Negative(uint8_t* out, const FxArea& a)
{
    Walk{a, out}.Pixels([](uint8_t* d, const uint8_t* s) {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(255 - s[c]);
        d[3] = s[3];
    });
}

void Fx_Saturation(uint8_t* out, const FxArea& a, int64_t v)
{
    const auto level = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 256));
    for (int32_t y = a.y1; y <= a.y2; ++y) {
        uint8_t* row = out + static_cast<size_t>(y - a.y1) * a.W() * 4;
        std::memcpy(row, a.source + (static_cast<size_t>(y) * a.w + a.x1) * 4,
                    static_cast<size_t>(a.W()) * 4);
        Fx_SaturatePixels(row, a.W() * 4, level);
    }
}

void Fx_Sepia(uint8_t* out, const FxArea& a)
{
    Walk{a, out}.Pixels([](uint8_t* d, const uint8_t* s) {
        const int32_t L = (117 * s[0] + 601 * s[1] + 306 * s[2]) * 1024;
        d[0] = static_cast<uint8_t>(std::max(0, (L - 46347025) / 1048576));
        d[1] = static_cast<uint8_t>(std::max(0, (L - 287585) / 1048576));
        d[2] = static_cast<uint8_t>(std::min(255, (L + 18748416) >> 20));
        d[3] = s[3];
    });
}

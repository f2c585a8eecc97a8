// Rotation of a whole picture about its centre in 16.16 fixed point. Each destination row
// walks the source along a line; the columns whose samples fall inside the picture form one
// span, found exactly, and everything outside it is 0.
#include "layers/resize.h"

#include "foundation/memory.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// Narrows [first, last] to the x with lo <= base + step * x <= hi.
void Limit(int64_t base, int64_t step, int64_t lo, int64_t hi, int64_t& first, int64_t& last)
{
    if (step == 0) {
        if (base < lo || base > hi) last = first - 1;
        return;
    }
    if (step > 0) {
        first = std::max(first, CeilDiv(lo - base, step));
        last = std::min(last, FloorDiv(hi - base, step));
    } else {
        first = std::max(first, CeilDiv(hi - base, step));
        last = std::min(last, FloorDiv(lo - base, step));
    }
}

// One rotation, angle 1..359 other than 180: destination (x, y) takes source
// (X >> 16, Y >> 16) with X = 65536 cx + kc (x - cx) - ks (y - cy) and
// Y = 65536 cy + ks (x - cx) + kc (y - cy).
void Rotate(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle, bool check)
{
    const double theta = angle * 3.1415926535 / 180;
    const auto kc = static_cast<int64_t>(std::cos(theta) * 65536),
               ks = static_cast<int64_t>(std::sin(theta) * 65536);
    const int64_t cx = width / 2, cy = height / 2;
    const int64_t xMax = int64_t{width} * 65536 - 1, yMax = int64_t{height} * 65536 - 1;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = dst + static_cast<size_t>(y) * width * 4;
        const int64_t X0 = 65536 * cx - kc * cx - ks * (y - cy);
        const int64_t Y0 = 65536 * cy - ks * cx + kc * (y - cy);
        int64_t first = 0, last = width - 1;
        Limit(X0, kc, 0, xMax, first, last);
        Limit(Y0, ks, 0, yMax, first, last);
        if (last < first) {
            Px_Clear(row, width * 4);
            continue;
        }
        Px_Clear(row, static_cast<int32_t>(first) * 4);
        Px_Clear(row + (last + 1) * 4, static_cast<int32_t>(width - 1 - last) * 4);
        auto inside = [&](int64_t X, int64_t Y) { return X >= 0 && X <= xMax && Y >= 0 && Y <= yMax; };
        // The samples of a row lie on a line: both ends of the span inside puts every sample
        // between them inside, which is the checked kind's test for each sample.
        const bool sure =
            !check || (inside(X0 + kc * first, Y0 + ks * first) && inside(X0 + kc * last, Y0 + ks * last));
        int64_t X = X0 + kc * first, Y = Y0 + ks * first;
        for (int64_t x = first; x <= last; ++x, X += kc, Y += ks) {
            uint8_t* d = row + x * 4;
            if (!sure && !inside(X, Y)) {
                std::memset(d, 0, 4);
                continue;
            }
            std::memcpy(d, src + ((Y >> 16) * width + (X >> 16)) * 4, 4);
        }
    }
}

// Angles 0 and 180 need no arithmetic: a copy, and the pixels in reverse order.
bool Straight(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle)
{
    const size_t count = static_cast<size_t>(width) * height;
    if (angle == 0) {
        for (int32_t y = 0; y < height; ++y)
            Px_Copy(dst + static_cast<size_t>(y) * width * 4, src + static_cast<size_t>(y) * width * 4,
                    width * 4);
        return true;
    }
    if (angle == 180) {
        for (size_t i = 0; i < count; ++i) std::memcpy(dst + i * 4, src + (count - 1 - i) * 4, 4);
        return true;
    }
    return false;
}

} // namespace

void Cg_RotateChecked(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle)
{
    if (!Straight(dst, src, width, height, angle)) Rotate(dst, src, width, height, angle, true);
}

void Cg_RotateSpans(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle)
{
    if (!Straight(dst, src, width, height, angle))
        Rotate(dst, src, width, height, angle, angle == 90 || angle == 270);
}

int Cg_Rotate(TreeNode* first, TreeNode* second, int64_t angle, uint8_t copy, int32_t kind)
{
    const LayerRecord* a = Layer_Record(first);
    TreeNode* node = copy ? second : first;
    LayerRecord* out = Layer_Record(node);
    if (!a || !a->pixels || !out || (kind != ROTATE_CHECKED && kind != ROTATE_SPANS)) return 0;
    // Negative angles turn the other way round: -90 is 270.
    const auto degrees = static_cast<int32_t>(((angle % 360) + 360) % 360);
    const int32_t w = a->width, h = a->height;
    const bool inPlace = copy && out->pixels && out->pixels != a->pixels &&
                         int64_t{out->width} * out->height == int64_t{w} * h;
    uint8_t* dst = inPlace ? out->pixels : Layer_NewPixelBuffer(w, h);
    if (!dst) return -1;
    (kind == ROTATE_CHECKED ? Cg_RotateChecked : Cg_RotateSpans)(dst, a->pixels, w, h, degrees);
    const uint8_t alpha = degrees % 180 != 0 ? 1 : a->hasAlpha;
    if (!inPlace) {
        Px_Free(out->pixels);
        out->pixels = dst;
        out->width = w;
        out->height = h;
    }
    Layer_MarkDirty(node);
    out->hasAlpha = alpha;
    return 0;
}

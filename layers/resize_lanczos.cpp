// Lanczos resampling (two lobes): the weights of one axis, then every row across into an
// intermediate picture and every column down from it. Reducing widens the window to the
// source pixels that fall into one output pixel (radius 2 / scale, weights scaled to
// match); enlarging, equal sizes and a one-pixel target sample the source with the plain
// two-pixel window. Every output byte is its weighted sum divided by the sum of the weights
// it used, so a flat picture stays flat, its edges are not darkened, and no output falls
// between weights of 0.
#include "layers/resize.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "layers/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t* g_lanczosWeights = nullptr;
double g_lanczosScale = 0, g_lanczosRadius = 0, g_lanczosInvScale = 0;
int32_t g_lanczosTaps = 0;

namespace {

size_t g_lanczosCapacity = 0; // entries of g_lanczosWeights

constexpr double SINGLE_PI = 3.1415927410125732; // pi in single precision

void FreeWeights()
{
    Px_Free(g_lanczosWeights);
    g_lanczosWeights = nullptr;
    g_lanczosCapacity = 0;
}

// The taps of one output: source pixels first .. first + count - 1, all inside the picture,
// their weights, and the sum of those weights as the divisor (1 when not positive, which no
// window over a picture gives).
struct Taps {
    int32_t first, count;
    int32_t* weights;
    int64_t divisor;
};

// The weight table of one axis in the form the passes walk: per output, only the taps that
// lie inside the picture. Built from g_lanczosWeights right after Cg_BuildResampleWeights.
class AxisTaps {
public:
    AxisTaps() = default;
    AxisTaps(const AxisTaps&) = delete;
    AxisTaps& operator=(const AxisTaps&) = delete;
    ~AxisTaps()
    {
        Px_Free(taps_);
        Px_Free(weights_);
    }

    bool Build(int32_t S, int32_t D)
    {
        if (!g_lanczosWeights) return false;
        const int32_t stride = D + 1, room = g_lanczosTaps + 3;
        taps_ = static_cast<Taps*>(Px_Alloc(sizeof(Taps) * static_cast<size_t>(D)));
        weights_ = static_cast<int32_t*>(Px_Alloc(sizeof(int32_t) * static_cast<size_t>(D) * room));
        if (!taps_ || !weights_) {
            Err_Report(ERR_NO_MEMORY, 1);
            return false;
        }
        for (int32_t i = 0; i < D; ++i) {
            const double t = i / g_lanczosScale;
            const auto first = static_cast<int64_t>(std::floor(t - g_lanczosRadius));
            const auto last = static_cast<int64_t>(std::ceil(t + g_lanczosRadius));
            Taps& out = taps_[i];
            out = {0, 0, weights_ + static_cast<size_t>(i) * room, 0};
            for (int64_t j = 0; j <= last - first && j < room; ++j) {
                const int64_t k = first + j;
                if (k < 0 || k >= S) continue;
                const int32_t w = g_lanczosWeights[i + j * stride];
                if (out.count == 0) out.first = static_cast<int32_t>(k);
                out.weights[out.count++] = w;
                out.divisor += w;
            }
            if (out.divisor <= 0) out.divisor = 1;
        }
        return true;
    }
    const Taps& operator[](int32_t i) const { return taps_[i]; }

private:
    Taps* taps_ = nullptr;
    int32_t* weights_ = nullptr;
};

uint8_t ToByte(int64_t sum, int64_t divisor)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(sum / divisor, 0, 255));
}

// Across: every source row's outputs from the taps along the row.
void Across(uint8_t* out, const uint8_t* src, int32_t srcWidth, int32_t rows, int32_t dstWidth,
            const AxisTaps& taps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* line = src + static_cast<size_t>(y) * srcWidth * 4;
        uint8_t* row = out + static_cast<size_t>(y) * dstWidth * 4;
        for (int32_t i = 0; i < dstWidth; ++i) {
            const Taps& t = taps[i];
            const uint8_t* p = line + static_cast<size_t>(t.first) * 4;
            int64_t sum[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j < t.count; ++j, p += 4)
                for (int c = 0; c < 4; ++c) sum[c] += int64_t{t.weights[j]} * p[c];
            for (int c = 0; c < 4; ++c) row[i * 4 + c] = ToByte(sum[c], t.divisor);
        }
    }
}

// Down: every output row from the taps down the columns, row by row of the source.
bool Down(uint8_t* out, const uint8_t* src, int32_t width, int32_t dstHeight, const AxisTaps& taps)
{
    const size_t bytes = static_cast<size_t>(width) * 4;
    auto* sums = static_cast<int64_t*>(Px_Alloc(bytes * sizeof(int64_t)));
    if (!sums) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    for (int32_t i = 0; i < dstHeight; ++i) {
        const Taps& t = taps[i];
        std::fill(sums, sums + bytes, 0);
        for (int32_t j = 0; j < t.count; ++j) {
            const uint8_t* line = src + static_cast<size_t>(t.first + j) * bytes;
            const int64_t w = t.weights[j];
            for (size_t b = 0; b < bytes; ++b) sums[b] += w * line[b];
        }
        uint8_t* row = out + static_cast<size_t>(i) * bytes;
        for (size_t b = 0; b < bytes; ++b) row[b] = ToByte(sums[b], t.divisor);
    }
    Px_Free(sums);
    return true;
}

} // namespace

double Cg_Sinc(double x)
{
    if (x == 0) return 1.0;
    return std::sin(SINGLE_PI * x) / (SINGLE_PI * x);
}

double Cg_LanczosWindow(double x)
{
    x = std::fabs(x);
    return x >= 2 ? 0.0 : Cg_Sinc(x) * Cg_Sinc(x * 0.5);
}

void Cg_BuildResampleWeights(uint8_t axis, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                             int32_t dstHeight)
{
    const int32_t S = axis ? srcWidth : srcHeight, D = axis ? dstWidth : dstHeight;
    if (S <= 0 || D <= 0) return;
    // A one-pixel target has no spacing of its own: it samples the source at its first pixel.
    const double s = S == 1   ? static_cast<double>(D) / S
                     : D == 1 ? 1.0
                              : static_cast<double>(D - 1) / (S - 1);
    const bool reducing = s < 1.0;
    g_lanczosScale = s;
    g_lanczosInvScale = 1.0 / s;
    g_lanczosRadius = reducing ? 2.0 / s : 2.0;
    g_lanczosTaps = static_cast<int32_t>(1 + 2 * g_lanczosRadius);

    const size_t stride = static_cast<size_t>(D) + 1,
                 entries = stride * (static_cast<size_t>(g_lanczosTaps) + 3);
    if (entries > g_lanczosCapacity) {
        auto* grown = static_cast<int32_t*>(Px_Alloc(entries * sizeof(int32_t)));
        if (!grown) {
            Err_Report(ERR_NO_MEMORY, 1);
            FreeWeights();
            return;
        }
        Px_Free(g_lanczosWeights);
        g_lanczosWeights = grown;
        g_lanczosCapacity = entries;
    }
    std::fill(g_lanczosWeights, g_lanczosWeights + entries, 0);
    for (size_t i = 0; i < stride; ++i) {
        const double t = static_cast<double>(i) / s;
        const double first = std::floor(t - g_lanczosRadius), last = std::ceil(t + g_lanczosRadius);
        for (size_t j = 0;
             j <= static_cast<size_t>(last - first) && j < static_cast<size_t>(g_lanczosTaps) + 3; ++j) {
            const double at = t - first - static_cast<double>(j);
            const double w = reducing ? Cg_LanczosWindow(at * s) * s : Cg_LanczosWindow(at);
            g_lanczosWeights[i + j * stride] = static_cast<int32_t>(w * 65536);
        }
    }
}

bool Cg_ResizeLanczos(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                      int32_t dstHeight)
{
    if (!dst || !src || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return false;
    uint8_t* between = Layer_NewPixelBuffer(dstWidth, srcHeight);
    if (!between) return false;
    bool done = false;
    {
        AxisTaps across, down;
        Cg_BuildResampleWeights(1, srcWidth, srcHeight, dstWidth, dstHeight);
        if (across.Build(srcWidth, dstWidth)) {
            Across(between, src, srcWidth, srcHeight, dstWidth, across);
            Cg_BuildResampleWeights(0, srcWidth, srcHeight, dstWidth, dstHeight);
            done = down.Build(srcHeight, dstHeight) && Down(dst, between, dstWidth, dstHeight, down);
        }
    }
    Px_Free(between);
    FreeWeights();
    return done;
}

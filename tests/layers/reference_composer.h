// An independent composer for the tests: plain loops over the formulas of the blend modes
// and the pixel kernels as the engine's documentation gives them, sharing no code with the
// engine. It reads the scene (positions, sizes, settings, leaf pictures) from the layer
// tree and composes a group's picture over a rectangle: cleared, then every child from the
// first to the last drawn where it meets the rectangle. Rows are cut where the rectangle
// cuts them, and the kernels' head, pair and tail rule is followed from each row's first
// pixel, so a rectangle composed here equals the same rectangle composed by the engine.
#pragma once
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace refcomp {

enum KernelSet { PLAIN = 1, SSE = 2 };

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px; // B, G, R, A
    uint8_t* At(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * 4; }
};

struct Rect {
    int64_t x1, y1, x2, y2;
};

inline int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// T(s, d) of each mode, s the layer byte and d the byte below; integer division truncates.
inline int Mode(int mode, int s, int d)
{
    switch (mode) {
    case 0: return s;
    case 1: return std::min(s + d, 255);
    case 2: return std::max(s - d, 0);
    case 3: return s * d / 255;
    case 4: return d == 0 ? std::min(255, s * 255) : std::min(255, s * 255 / d);
    case 5: return s + d - d * s / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    case 10: return d < 128 ? s * 2 * d / 255 : d == 128 ? s : (s * (512 - 2 * d) / 255 + 2 * d - 257) & 255;
    case 11: return std::min(255, d * 256 / (256 - s));
    case 12: return std::max(0, 255 - (255 - d) * 256 / (s + 1));
    case 13: return Clamp(s + d - 255, 0, 255);
    case 14: return s < 128 ? d * 2 * s / 255 : s == 128 ? d : (d * (512 - 2 * s) / 255 + 2 * s - 257) & 255;
    case 16:
        if (s == 0) return 0;
        if (s == 255) return 255;
        if (s < 128) return std::max(0, 255 * (2 * s + d - 255) / (2 * s));
        return std::min(255, 255 * d / (510 - 2 * s));
    case 17: return Clamp(d + 2 * s - 256, 0, 255);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return -1; // soft light is left to the blend tests
    }
}

// One row segment to draw: n pixels of the layer (and the mask) onto the target, the first
// at target pixel index `first` (which decides the head of the aligned kernels).
struct Row {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    int n;
    int64_t first;
};

// Keeps a picture of its own for every group, as the engine keeps one in every group
// record, and composes rectangles of them again when told to.
class Composer {
public:
    // `root` is the layer tree's root (mask paths are found from it), `layerPath` the path
    // they are relative to.
    Composer(KernelSet set, const TreeNode* root, const char* layerPath)
        : set_(set), layerPath_(layerPath), root_(root)
    {
    }

    // The group's own picture: cleared when it is first asked for or its size changed.
    Picture& PictureOf(const TreeNode* group)
    {
        const LayerRecord* g = Layer_Record(group);
        Picture& p = pictures_[group];
        if (p.w != g->width || p.h != g->height) {
            p.w = g->width;
            p.h = g->height;
            p.px.assign(static_cast<size_t>(p.w) * p.h * 4, 0);
        }
        return p;
    }

    // Composes `rect` (inclusive, inside the picture) of the group's picture again from its
    // children, as they are now; child groups are drawn from their own pictures.
    Picture& Compose(const TreeNode* group, const Rect& rect)
    {
        Picture& out = PictureOf(group);
        for (int64_t y = rect.y1; y <= rect.y2; ++y)
            std::memset(out.At(static_cast<int>(rect.x1), static_cast<int>(y)), 0,
                        static_cast<size_t>(rect.x2 - rect.x1 + 1) * 4);
        for (const TreeNode* k = group->firstChild; k; k = k->nextSibling) Draw(out, rect, k);
        return out;
    }

    // The whole group composed, its child groups first.
    Picture& ComposeWhole(const TreeNode* group)
    {
        for (const TreeNode* k = group->firstChild; k; k = k->nextSibling)
            if (k->group) ComposeWhole(k);
        const LayerRecord* g = Layer_Record(group);
        return Compose(group, {0, 0, g->width - 1, g->height - 1});
    }

private:
    bool Sse() const { return set_ == SSE; }

    // Pixels of a segment done by a kernel's single formula: the head (when the kernel
    // aligns and the first pixel's address is not a multiple of 8) and an odd last pixel.
    bool Single(const Row& r, int j, bool aligned) const
    {
        const int head = aligned && Sse() && (r.first & 1) ? 1 : 0;
        return j < head || j >= head + 2 * ((r.n - head) / 2);
    }

    const TreeNode* Find(const std::string& path) const
    {
        // Relative to the layer path; ":" makes it absolute.
        std::string full = path[0] == ':' ? path.substr(1) : layerPath_ + "/" + path;
        const TreeNode* node = root_;
        size_t at = 0;
        while (node) {
            const size_t slash = full.find('/', at);
            const std::string name =
                full.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            const TreeNode* next = nullptr;
            for (const TreeNode* c = node->firstChild; c && !next; c = c->nextSibling)
                if (c->name && name == c->name && (slash != std::string::npos ? c->group : !c->group))
                    next = c;
            node = next;
            if (slash == std::string::npos) return node;
            at = slash + 1;
        }
        return nullptr;
    }

    void Draw(Picture& out, const Rect& rect, const TreeNode* node)
    {
        const LayerRecord* k = Layer_Record(node);
        if (!k) return;
        const uint8_t* pixels = k->pixels;
        bool alpha = k->hasAlpha != 0;
        if (node->group) {
            pixels = PictureOf(node).px.data();
            alpha = false; // a group is drawn as an opaque picture
        }
        const int opacity = Clamp(k->opacity, 0, 256);
        const int threshold = Clamp(k->maskThreshold, 0, 256);
        const int mode = k->blendMode <= 18 ? k->blendMode : 0;
        if (!k->visible || opacity == 0 || (k->maskPath[0] && threshold == 0) || k->gpuKind != 0 || !pixels)
            return;
        const LayerRecord* mask = k->maskPath[0] ? Layer_Record(Find(k->maskPath)) : nullptr;
        const bool masked = mask && mask->pixels && threshold < 256;
        if (masked) BuildRamp(threshold, k->maskVagueness, opacity);

        const int64_t x0 = std::max<int64_t>(k->x, rect.x1),
                      x1 = std::min<int64_t>(k->x + k->width - 1, rect.x2);
        const int64_t y0 = std::max<int64_t>(k->y, rect.y1),
                      y1 = std::min<int64_t>(k->y + k->height - 1, rect.y2);
        for (int64_t y = y0; y <= y1 && x0 <= x1; ++y) {
            const size_t at = (static_cast<size_t>(y - k->y) * k->width + static_cast<size_t>(x0 - k->x)) * 4;
            Row r{out.At(static_cast<int>(x0), static_cast<int>(y)), pixels + at,
                  masked ? mask->pixels + at : nullptr, static_cast<int>(x1 - x0 + 1), y * out.w + x0};
            if (alpha) {
                if (masked)
                    MaskedAlpha(r, mode);
                else if (opacity == 256)
                    AlphaFull(r, mode);
                else
                    AlphaPartial(r, mode, opacity);
            } else if (masked) {
                if (mode == 0 && opacity == 256)
                    RuleBlend(r, threshold, k->maskVagueness);
                else
                    Masked(r, mode);
            } else if (opacity == 256) {
                OpaqueFull(r, mode);
            } else {
                OpaquePartial(r, mode, opacity);
            }
        }
    }

    // The mask ramp: the rule ramp at the threshold, scaled by the opacity.
    void BuildRamp(int t, int v, int opacity)
    {
        for (int i = 0; i < 256; ++i) {
            int w;
            if (v == 256)
                w = i <= 255 - t ? 0 : 256;
            else
                w = std::min(255, ((i * v) >> 1) + t * (v >> 1) - 128 * v + t) + 1;
            ramp_[i] = (w * opacity) >> 8;
        }
    }

    static uint8_t B(int v) { return static_cast<uint8_t>(v); }

    void OpaqueFull(Row& r, int mode)
    {
        for (int i = 0; i < r.n * 4; ++i) {
            const int s = r.s[i], d = r.d[i];
            switch (mode) {
            case 3: r.d[i] = B((d * (s + 1)) >> 8); break;
            case 5: // pixel pairs by the pair formula, an odd last pixel exactly
                r.d[i] = B(i < 8 * (r.n / 2) ? d + s - ((d * (s + 1)) >> 8) : s + d - s * d / 255);
                break;
            default: r.d[i] = B(Mode(mode, s, d));
            }
        }
    }

    void OpaquePartial(Row& r, int mode, int o)
    {
        for (int j = 0; j < r.n; ++j) {
            const bool single = Single(r, j, mode == 0);
            for (int c = 4 * j; c < 4 * j + 4; ++c) {
                const int s = r.s[c], d = r.d[c];
                int out;
                if (mode == 0 && !single && o == 128)
                    out = Sse() ? (d + s + 1) >> 1 : (d >> 1) + (s >> 1);
                else if (mode == 0)
                    out = d + (((s - d) * o) >> 8);
                else if (mode == 1)
                    out = single ? d + (((std::min(d + s, 255) - d) * o) >> 8)
                                 : std::min(255, d + ((s * o) >> 8));
                else if (mode == 5)
                    out = d + (((s + d - s * d / 255 - d) * o) >> 8);
                else if (mode == 8)
                    out = d + (Mode(8, s, d) - d) * o / 256;
                else
                    out = d + (((Mode(mode, s, d) - d) * o) >> 8);
                r.d[c] = B(out);
            }
        }
    }

    // Colour bytes toward T by weight w out of 256 (or 65536).
    static void Toward(uint8_t* d, const uint8_t* s, int mode, int w, int shift)
    {
        for (int c = 0; c < 3; ++c) d[c] = B(d[c] + (((Mode(mode, s[c], d[c]) - d[c]) * w) >> shift));
    }

    void AlphaFull(Row& r, int mode)
    {
        for (int j = 0; j < r.n; ++j) {
            uint8_t* d = r.d + 4 * j;
            const uint8_t* s = r.s + 4 * j;
            const int a = s[3];
            if (mode == 0 && !Single(r, j, true)) {
                for (int c = 0; c < 4; ++c)
                    d[c] = Sse() ? B(std::min(255, ((s[c] * (a + 1)) >> 8) + ((d[c] * (256 - a)) >> 8)))
                                 : B((s[c] * (a + 1) + d[c] * (256 - a)) >> 8);
            } else if (mode == 1) {
                Toward(d, s, 1, Sse() ? std::min(a + 1, 255) : a + 1, 8);
            } else {
                Toward(d, s, mode, a + 1, 8);
            }
        }
    }

    void AlphaPartial(Row& r, int mode, int o)
    {
        for (int j = 0; j < r.n; ++j) {
            uint8_t* d = r.d + 4 * j;
            const uint8_t* s = r.s + 4 * j;
            const int a = s[3];
            if (mode == 0) {
                const int w = (a * o) >> 8;
                const bool single = Single(r, j, true);
                for (int c = 0; c < (single ? 3 : 4); ++c) {
                    const int dd = d[c], ss = s[c];
                    if (!single)
                        d[c] = Sse() ? B(std::min(255, ((dd * (256 - w)) >> 8) + ((ss * (w + 1)) >> 8)))
                                     : B((dd * (256 - w) + ss * (w + 1)) >> 8);
                    else
                        d[c] = Sse() ? B(dd + (((ss - dd) * (w + 1)) >> 8))
                                     : B(((dd * (256 - w)) >> 8) + ((ss * (w + 1)) >> 8));
                }
            } else if (mode == 1) {
                Toward(d, s, 1, Sse() ? (std::min(a + 1, 255) * o) >> 8 : (a * o + o) >> 8, 8);
            } else {
                Toward(d, s, mode, (a * o + o) >> 8, 8);
            }
        }
    }

    void Masked(Row& r, int mode)
    {
        for (int j = 0; j < r.n; ++j) {
            const int w = ramp_[r.m[4 * j]];
            if (w > 1) Toward(r.d + 4 * j, r.s + 4 * j, mode, w, 8);
        }
    }

    void MaskedAlpha(Row& r, int mode)
    {
        for (int j = 0; j < r.n; ++j) {
            const int w = ramp_[r.m[4 * j]];
            const int a = r.s[4 * j + 3];
            if (w > 1) Toward(r.d + 4 * j, r.s + 4 * j, mode, w * (mode == 0 ? a : a + 1), 16);
        }
    }

    // The rule kernel (an opaque mode-0 layer through a mask at full opacity).
    void RuleBlend(Row& r, int p, int vagueness)
    {
        auto step = [](uint8_t& d, int s, int w) {
            if (w > 1) d = B(d - (((d - s) * w) >> 8));
        };
        const int v = Clamp(vagueness, 0, 256);
        for (int j = 0; j < r.n; ++j) {
            uint8_t* d = r.d + 4 * j;
            const uint8_t* s = r.s + 4 * j;
            const uint8_t* m = r.m + 4 * j;
            if (!Sse() || v == 256) {
                for (int c = 0; c < 3; ++c) step(d[c], s[c], ramp_[m[0]]);
            } else if (Single(r, j, false)) {
                for (int c = 0; c < 4; ++c) step(d[c], s[c], ramp_[m[c]]);
            } else {
                for (int c = 0; c < 4; ++c) {
                    const int w = Clamp(m[c] * (v >> 1) + p * (v >> 1) + p - 128 * v, 0, 255) + 1;
                    d[c] = B(Clamp(d[c] + ((s[c] * w) >> 8) - ((d[c] * w) >> 8), 0, 255));
                }
            }
        }
    }

    KernelSet set_;
    std::string layerPath_;
    const TreeNode* root_;
    std::map<const TreeNode*, Picture> pictures_;
    int ramp_[256] = {};
};

} // namespace refcomp

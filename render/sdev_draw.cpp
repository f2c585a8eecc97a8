// The software device's rasteriser: vertices read by the current layout, positions snapped to
// 1/256 pixel, coverage by edge functions with the top-left rule, attributes interpolated in
// double precision, then per pixel the fixed-function texture stages (or the pass's program),
// the blend and the store. An upright rectangle with attributes varying along one axis each
// is interpolated per axis; the output filters take their separable path from there. Rows
// run on the worker pool.
#include "render/sdev_pixel.h"

#include "layers/pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdev {

namespace {

constexpr int64_t SUBPIXEL = 256;
// Vertex positions beyond this many pixels from the origin are held there; nothing of a
// window lies so far out, and the edge products stay inside 64 bits.
constexpr double POSITION_LIMIT = 1 << 20;

struct Vertex {
    int64_t fx, fy; // snapped position, 1/256 pixel
    double x, y;    // the same in pixels
    float attr[ATTRS];
};

float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

Vertex ReadVertex(const VertexLayout& l, const uint8_t* v)
{
    Vertex out{};
    for (int i = 0; i < 2; ++i) {
        double p = ReadFloat(v + l.position + 4 * i);
        if (!(p > -POSITION_LIMIT)) p = -POSITION_LIMIT; // NaN too
        if (p > POSITION_LIMIT) p = POSITION_LIMIT;
        const int64_t f = std::llround(p * SUBPIXEL);
        (i == 0 ? out.fx : out.fy) = f;
        (i == 0 ? out.x : out.y) = static_cast<double>(f) / SUBPIXEL;
    }
    uint32_t diffuse = 0xFFFFFFFFu; // a vertex without a colour is white
    if (l.diffuse >= 0) std::memcpy(&diffuse, v + l.diffuse, 4);
    ArgbToFloats(diffuse, out.attr + ATTR_DIFFUSE);
    for (int s = 0; s < SDEV_TEXCOORD_SETS; ++s) {
        out.attr[AttrU(s)] = l.tex[s] >= 0 ? ReadFloat(v + l.tex[s]) : 0.0f;
        out.attr[AttrV(s)] = l.tex[s] >= 0 ? ReadFloat(v + l.tex[s] + 4) : 0.0f;
    }
    return out;
}

// ---- What every pixel of a draw shares.

struct StageSetup {
    StageState state;
    SamplerSetup sampler;
    int set; // the texture coordinate set it reads (its own index)
};

struct DrawSetup {
    const SdevSurface* target;
    BlendSetup blend;
    // Fixed function: the stages that take part (the cascade ends at the first disabled one
    // or the first that reads a texture it does not have).
    int stages = 0;
    StageSetup stage[SDEV_STAGES];
    float factor[4];
    // Program, when a pass is open.
    bool useProgram = false;
    ProgramSetup program;
};

bool ReadsTexture(uint32_t op, uint32_t a1, uint32_t a2)
{
    switch (op) {
    case SDEV_TOP_SELECTARG1: return a1 == SDEV_TA_TEXTURE;
    case SDEV_TOP_SELECTARG2: return a2 == SDEV_TA_TEXTURE;
    case SDEV_TOP_MODULATE:
    case SDEV_TOP_BLENDCURRENTALPHA: return a1 == SDEV_TA_TEXTURE || a2 == SDEV_TA_TEXTURE;
    default: return false;
    }
}

// Texels per pixel along the steeper screen axis: above 1 the texture is minified.
double Footprint(const SdevSurface* s, const double du[2], const double dv[2])
{
    if (!s) return 0;
    const double w = s->width, h = s->height;
    return std::max(std::hypot(du[0] * w, dv[0] * h), std::hypot(du[1] * w, dv[1] * h));
}

SdevFilter Choose(double footprint, uint32_t minFilter, uint32_t magFilter)
{
    const uint32_t f = footprint > 1.0 ? minFilter : magFilter;
    return f == SDEV_TEXF_POINT ? SDEV_TEXF_POINT : SDEV_TEXF_LINEAR; // anisotropic samples as linear
}

// `du[axis]`, `dv[axis]` per texture set: how the set's coordinates change per pixel across
// (axis 0) and down (axis 1).
struct Gradients {
    double du[SDEV_TEXCOORD_SETS][2], dv[SDEV_TEXCOORD_SETS][2];
};

DrawSetup Setup(const SdevDevice& d, const Gradients& g)
{
    DrawSetup s;
    s.target = d.target;
    s.blend.enabled = d.alphaBlendEnable != 0;
    s.blend.src = d.srcBlend;
    s.blend.dst = d.destBlend;
    s.blend.op = d.blendOp;
    ArgbToFloats(d.textureFactor, s.factor);
    if (d.program) {
        s.useProgram = true;
        s.program.binding = d.program;
        for (int i = 0; i < 2; ++i) {
            SamplerSetup& ss = s.program.sampler[i];
            ss.surface = d.program->texture[i] ? &d.program->texture[i]->level : nullptr;
            ss.addressU = ss.addressV = d.program->address[i];
            // The programs read their coordinates from set 0.
            ss.filter = Choose(Footprint(ss.surface, g.du[0], g.dv[0]), d.program->minFilter[i],
                               d.program->magFilter[i]);
        }
        return s;
    }
    for (int i = 0; i < SDEV_STAGES; ++i) {
        const StageState& st = d.stage[i];
        if (st.colorOp == SDEV_TOP_DISABLE) break;
        const SdevSurface* tex = d.texture[i] ? &d.texture[i]->level : nullptr;
        const bool alphaOn = st.alphaOp != SDEV_TOP_DISABLE;
        if (!tex && (ReadsTexture(st.colorOp, st.colorArg1, st.colorArg2) ||
                     (alphaOn && ReadsTexture(st.alphaOp, st.alphaArg1, st.alphaArg2))))
            break;
        StageSetup& out = s.stage[s.stages++];
        out.state = st;
        out.set = i;
        out.sampler.surface = tex;
        out.sampler.addressU = static_cast<SdevAddress>(d.sampler[i].addressU);
        out.sampler.addressV = static_cast<SdevAddress>(d.sampler[i].addressV);
        out.sampler.filter =
            Choose(Footprint(tex, g.du[i], g.dv[i]), d.sampler[i].minFilter, d.sampler[i].magFilter);
    }
    return s;
}

const float* Argument(uint32_t arg, const float* diffuse, const float* current, const float* texel,
                      const float* factor)
{
    switch (arg) {
    case SDEV_TA_DIFFUSE: return diffuse;
    case SDEV_TA_TEXTURE: return texel;
    case SDEV_TA_TFACTOR: return factor;
    default: return current;
    }
}

// One channel of a texture operation; `alpha` is the current alpha BLENDCURRENTALPHA
// weighs by.
float Operate(uint32_t op, float a1, float a2, float alpha)
{
    switch (op) {
    case SDEV_TOP_SELECTARG1: return a1;
    case SDEV_TOP_SELECTARG2: return a2;
    case SDEV_TOP_MODULATE: return a1 * a2;
    case SDEV_TOP_BLENDCURRENTALPHA: return a1 * alpha + a2 * (1.0f - alpha);
    default: return a1;
    }
}

void FixedFunction(const DrawSetup& s, const float attr[ATTRS], float out[4])
{
    const float* diffuse = attr + ATTR_DIFFUSE;
    float current[4] = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    for (int i = 0; i < s.stages; ++i) {
        const StageSetup& st = s.stage[i];
        float texel[4] = {0, 0, 0, 1};
        if (st.sampler.surface) Sample(st.sampler, attr[AttrU(st.set)], attr[AttrV(st.set)], texel);
        const StageState& ss = st.state;
        const float* c1 = Argument(ss.colorArg1, diffuse, current, texel, s.factor);
        const float* c2 = Argument(ss.colorArg2, diffuse, current, texel, s.factor);
        float next[4];
        for (int c = 0; c < 3; ++c) next[c] = Operate(ss.colorOp, c1[c], c2[c], current[3]);
        if (ss.alphaOp == SDEV_TOP_DISABLE) {
            next[3] = current[3];
        } else {
            const float* a1 = Argument(ss.alphaArg1, diffuse, current, texel, s.factor);
            const float* a2 = Argument(ss.alphaArg2, diffuse, current, texel, s.factor);
            next[3] = Operate(ss.alphaOp, a1[3], a2[3], current[3]);
        }
        for (int c = 0; c < 4; ++c) current[c] = std::clamp(next[c], 0.0f, 1.0f);
    }
    std::memcpy(out, current, sizeof current);
}

void ShadeAndStore(const DrawSetup& s, const float attr[ATTRS], int32_t x, int32_t y)
{
    float colour[4];
    if (s.useProgram)
        RunProgram(s.program, attr, colour);
    else
        FixedFunction(s, attr, colour);
    BlendStore(s.blend, *s.target, x, y, colour);
}

// ---- Upright rectangles, per axis.

struct RectJob {
    const DrawSetup* setup;
    const RectSpan* rect;
};

void RectRows(const void* context, int32_t first, int32_t end, int32_t)
{
    const RectJob& job = *static_cast<const RectJob*>(context);
    const RectSpan& r = *job.rect;
    const int32_t width = r.Width(), height = r.Height();
    float attr[ATTRS];
    int xs[ATTRS], nx = 0;
    for (int k = 0; k < ATTRS; ++k)
        if (r.axis[k] == AXIS_X) xs[nx++] = k;
    for (int32_t y = first; y < end; ++y) {
        const int32_t j = y - r.y0;
        for (int k = 0; k < ATTRS; ++k)
            attr[k] = r.axis[k] == AXIS_Y ? r.rows[static_cast<size_t>(k) * height + j] : r.constant[k];
        for (int32_t i = 0; i < width; ++i) {
            for (int n = 0; n < nx; ++n) attr[xs[n]] = r.columns[static_cast<size_t>(xs[n]) * width + i];
            ShadeAndStore(*job.setup, attr, r.x0 + i, y);
        }
    }
}

// The strip's four vertices form an upright rectangle (v0, v1 one edge, v2, v3 the opposite
// one) and each attribute varies along one axis only.
bool RectShape(const Vertex v[4], RectSpan* rect)
{
    if (v[0].fy != v[1].fy || v[2].fy != v[3].fy || v[0].fx != v[2].fx || v[1].fx != v[3].fx ||
        v[0].fx == v[1].fx || v[0].fy == v[2].fy)
        return false;
    for (int k = 0; k < ATTRS; ++k) {
        const float a = v[0].attr[k], b = v[1].attr[k], c = v[2].attr[k], d = v[3].attr[k];
        if (a == b && c == d && a == c)
            rect->axis[k] = AXIS_CONSTANT;
        else if (a == c && b == d)
            rect->axis[k] = AXIS_X;
        else if (a == b && c == d)
            rect->axis[k] = AXIS_Y;
        else
            return false;
    }
    return true;
}

// The first pixel whose point lies at or past a snapped position, held to 0..limit.
int32_t FirstPixelFrom(int64_t position, int32_t limit)
{
    const int64_t p = position >= 0 ? (position + SUBPIXEL - 1) / SUBPIXEL : -((-position) / SUBPIXEL);
    return static_cast<int32_t>(std::clamp<int64_t>(p, 0, limit));
}

// Pixel p (its point at p) lies in [lo, hi) of a snapped edge pair: the left and top edges
// belong to the shape, the right and bottom ones do not.
void CoveredRange(int64_t a, int64_t b, int32_t limit, int32_t* first, int32_t* end)
{
    *first = FirstPixelFrom(std::min(a, b), limit);
    *end = FirstPixelFrom(std::max(a, b), limit);
}

int DrawRect(const SdevDevice& d, const Vertex v[4], RectSpan& r)
{
    const SdevSurface& t = *d.target;
    CoveredRange(v[0].fx, v[1].fx, t.width, &r.x0, &r.x1);
    CoveredRange(v[0].fy, v[2].fy, t.height, &r.y0, &r.y1);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return SDEV_OK;
    const int32_t width = r.Width(), height = r.Height();
    r.columns.assign(static_cast<size_t>(ATTRS) * width, 0.0f);
    r.rows.assign(static_cast<size_t>(ATTRS) * height, 0.0f);
    const double xl = v[0].x, xr = v[1].x, yt = v[0].y, yb = v[2].y;
    Gradients g{};
    // A texture coordinate's change per pixel across (axis 0) or down (axis 1).
    auto gradient = [&g](int k, int axis, double slope) {
        if (k < ATTR_TEX) return;
        const int set = (k - ATTR_TEX) / 2;
        if ((k - ATTR_TEX) % 2 == 0)
            g.du[set][axis] = slope;
        else
            g.dv[set][axis] = slope;
    };
    for (int k = 0; k < ATTRS; ++k) {
        const double a0 = v[0].attr[k];
        r.constant[k] = v[0].attr[k];
        if (r.axis[k] == AXIS_X) {
            const double slope = (static_cast<double>(v[1].attr[k]) - a0) / (xr - xl);
            for (int32_t i = 0; i < width; ++i)
                r.columns[static_cast<size_t>(k) * width + i] = static_cast<float>(a0 + (r.x0 + i - xl) * slope);
            gradient(k, 0, slope);
        } else if (r.axis[k] == AXIS_Y) {
            const double slope = (static_cast<double>(v[2].attr[k]) - a0) / (yb - yt);
            for (int32_t j = 0; j < height; ++j)
                r.rows[static_cast<size_t>(k) * height + j] = static_cast<float>(a0 + (r.y0 + j - yt) * slope);
            gradient(k, 1, slope);
        }
    }
    const DrawSetup setup = Setup(d, g);
    if (setup.useProgram && !g_sdevNoSeparablePrograms &&
        DrawSeparableFilter(*setup.target, r, setup.program, setup.blend))
        return SDEV_OK;
    const RectJob job{&setup, &r};
    Pool_DeviceRows({RectRows, &job}, r.y0, r.y1);
    return SDEV_OK;
}

// ---- Triangles, by plane equations.

struct Triangle {
    int64_t fx[3], fy[3];
    int64_t dx[3], dy[3];   // edge i runs from vertex i to vertex i + 1
    bool inclusive[3];      // a point on edge i belongs to the triangle (top or left edge)
    double ox, oy;          // vertex 0 in pixels: the planes' origin
    double base[ATTRS], ddx[ATTRS], ddy[ATTRS];
    int32_t x0, x1, y0, y1; // pixel bounds, cut to the target
};

struct TriangleJob {
    const DrawSetup* setup;
    const Triangle* tri;
};

void TriangleRows(const void* context, int32_t first, int32_t end, int32_t)
{
    const TriangleJob& job = *static_cast<const TriangleJob*>(context);
    const Triangle& t = *job.tri;
    float attr[ATTRS];
    for (int32_t y = first; y < end; ++y) {
        const int64_t py = static_cast<int64_t>(y) * SUBPIXEL;
        for (int32_t x = t.x0; x < t.x1; ++x) {
            const int64_t px = static_cast<int64_t>(x) * SUBPIXEL;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const int64_t w = t.dx[e] * (py - t.fy[e]) - t.dy[e] * (px - t.fx[e]);
                inside = w > 0 || (w == 0 && t.inclusive[e]);
            }
            if (!inside) continue;
            const double ex = x - t.ox, ey = y - t.oy;
            for (int k = 0; k < ATTRS; ++k) attr[k] = static_cast<float>(t.base[k] + t.ddx[k] * ex + t.ddy[k] * ey);
            ShadeAndStore(*job.setup, attr, x, y);
        }
    }
}

// Culls by the device's cull mode: `clockwise` as the triangle appears on the screen.
bool Culled(uint32_t mode, bool clockwise)
{
    return (mode == SDEV_CULL_CW && clockwise) || (mode == SDEV_CULL_CCW && !clockwise);
}

int DrawTriangle(const SdevDevice& d, const Vertex& a, const Vertex& b, const Vertex& c, bool flip)
{
    const int64_t cross = (b.fx - a.fx) * (c.fy - a.fy) - (b.fy - a.fy) * (c.fx - a.fx);
    if (cross == 0) return SDEV_OK;
    // Odd triangles of a strip are seen with their order reversed.
    if (Culled(d.cullMode, (cross > 0) != flip)) return SDEV_OK;
    const Vertex* v[3] = {&a, &b, &c};
    if (cross < 0) std::swap(v[1], v[2]); // clockwise on the screen from here on
    Triangle t{};
    for (int i = 0; i < 3; ++i) {
        t.fx[i] = v[i]->fx;
        t.fy[i] = v[i]->fy;
    }
    for (int i = 0; i < 3; ++i) {
        const int n = (i + 1) % 3;
        t.dx[i] = t.fx[n] - t.fx[i];
        t.dy[i] = t.fy[n] - t.fy[i];
        // With y growing downwards and the vertices clockwise, a top edge runs right along a
        // row and a left edge runs upwards.
        t.inclusive[i] = t.dy[i] < 0 || (t.dy[i] == 0 && t.dx[i] > 0);
    }
    const double x1 = v[1]->x - v[0]->x, y1 = v[1]->y - v[0]->y, x2 = v[2]->x - v[0]->x, y2 = v[2]->y - v[0]->y;
    const double det = x1 * y2 - x2 * y1;
    t.ox = v[0]->x;
    t.oy = v[0]->y;
    Gradients g{};
    for (int k = 0; k < ATTRS; ++k) {
        const double a0 = v[0]->attr[k], d1 = v[1]->attr[k] - a0, d2 = v[2]->attr[k] - a0;
        t.base[k] = a0;
        t.ddx[k] = (d1 * y2 - d2 * y1) / det;
        t.ddy[k] = (d2 * x1 - d1 * x2) / det;
        if (k >= ATTR_TEX) {
            const int set = (k - ATTR_TEX) / 2;
            double* grad = (k - ATTR_TEX) % 2 == 0 ? g.du[set] : g.dv[set];
            grad[0] = t.ddx[k];
            grad[1] = t.ddy[k];
        }
    }
    const SdevSurface& target = *d.target;
    // Every pixel whose point may lie inside: from the first at or past the least position up
    // to the last at or before the greatest (the edge tests decide each).
    auto pixelBounds = [](int64_t lo, int64_t hi, int32_t limit, int32_t* first, int32_t* end) {
        *first = FirstPixelFrom(lo, limit);
        *end = FirstPixelFrom(hi + 1, limit);
    };
    pixelBounds(std::min({t.fx[0], t.fx[1], t.fx[2]}), std::max({t.fx[0], t.fx[1], t.fx[2]}), target.width, &t.x0,
                &t.x1);
    pixelBounds(std::min({t.fy[0], t.fy[1], t.fy[2]}), std::max({t.fy[0], t.fy[1], t.fy[2]}), target.height, &t.y0,
                &t.y1);
    if (t.x0 >= t.x1 || t.y0 >= t.y1) return SDEV_OK;
    const DrawSetup setup = Setup(d, g);
    const TriangleJob job{&setup, &t};
    Pool_DeviceRows({TriangleRows, &job}, t.y0, t.y1);
    return SDEV_OK;
}

} // namespace

int DrawStrip(SdevDevice* device, const uint8_t* vertices, uint32_t stride, uint32_t primitives)
{
    const uint32_t count = primitives + 2;
    std::vector<Vertex> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = ReadVertex(device->layout, vertices + static_cast<size_t>(i) * stride);
    if (primitives == 2 && !g_sdevNoRectPath) {
        // Kept between draws (one thread draws): a frame-sized quad's tables would otherwise
        // be fresh pages every frame.
        static RectSpan rect;
        if (RectShape(v.data(), &rect)) {
            // Both halves face the same way; the first decides the culling.
            const int64_t cross = (v[1].fx - v[0].fx) * (v[2].fy - v[0].fy) - (v[1].fy - v[0].fy) * (v[2].fx - v[0].fx);
            if (Culled(device->cullMode, cross > 0)) return SDEV_OK;
            return DrawRect(*device, v.data(), rect);
        }
    }
    for (uint32_t i = 0; i < primitives; ++i) DrawTriangle(*device, v[i], v[i + 1], v[i + 2], i % 2 == 1);
    return SDEV_OK;
}

// ---- Sampling and blending.

int32_t TexelIndex(float t, int32_t size, SdevAddress address)
{
    float p = t * static_cast<float>(size);
    // Far outside any texture (or not a number): the nearest edge, before the conversion.
    if (!(p > -1.0e9f)) p = -1.0e9f;
    if (p > 1.0e9f) p = 1.0e9f;
    const int64_t i = static_cast<int64_t>(std::floor(p));
    if (address == SDEV_TADDRESS_WRAP) return static_cast<int32_t>(((i % size) + size) % size);
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1));
}

namespace {

int32_t Address(int64_t i, int32_t size, SdevAddress address)
{
    if (address == SDEV_TADDRESS_WRAP) return static_cast<int32_t>(((i % size) + size) % size);
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1));
}

} // namespace

void Sample(const SamplerSetup& s, float u, float v, float out[4])
{
    if (!s.surface) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    const SdevSurface& t = *s.surface;
    if (s.filter == SDEV_TEXF_POINT) {
        FetchTexel(t, TexelIndex(u, t.width, s.addressU), TexelIndex(v, t.height, s.addressV), out);
        return;
    }
    // Linear: the four texels around the point, texel centres at (i + 0.5) / size.
    float px = u * static_cast<float>(t.width) - 0.5f, py = v * static_cast<float>(t.height) - 0.5f;
    px = std::clamp(px == px ? px : 0.0f, -1.0e9f, 1.0e9f);
    py = std::clamp(py == py ? py : 0.0f, -1.0e9f, 1.0e9f);
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    const float fx = px - fx0, fy = py - fy0;
    const int64_t ix = static_cast<int64_t>(fx0), iy = static_cast<int64_t>(fy0);
    const int32_t x0 = Address(ix, t.width, s.addressU), x1 = Address(ix + 1, t.width, s.addressU);
    const int32_t y0 = Address(iy, t.height, s.addressV), y1 = Address(iy + 1, t.height, s.addressV);
    float c00[4], c10[4], c01[4], c11[4];
    FetchTexel(t, x0, y0, c00);
    FetchTexel(t, x1, y0, c10);
    FetchTexel(t, x0, y1, c01);
    FetchTexel(t, x1, y1, c11);
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    for (int c = 0; c < 4; ++c) {
        const float top = c00[c] * gx + c10[c] * fx;
        const float bottom = c01[c] * gx + c11[c] * fx;
        out[c] = top * gy + bottom * fy;
    }
}

void BlendStore(const BlendSetup& b, const SdevSurface& target, int32_t x, int32_t y, const float colour[4])
{
    float s[4];
    for (int c = 0; c < 4; ++c) s[c] = colour[c] > 0.0f ? (colour[c] < 1.0f ? colour[c] : 1.0f) : 0.0f;
    if (b.Replaces()) {
        StoreTexel(target, x, y, s);
        return;
    }
    float d[4], out[4];
    FetchTexel(target, x, y, d);
    auto factor = [&](uint32_t f, int c) {
        switch (f) {
        case SDEV_BLEND_ZERO: return 0.0f;
        case SDEV_BLEND_SRCCOLOR: return s[c];
        case SDEV_BLEND_INVSRCCOLOR: return 1.0f - s[c];
        case SDEV_BLEND_SRCALPHA: return s[3];
        case SDEV_BLEND_INVSRCALPHA: return 1.0f - s[3];
        case SDEV_BLEND_INVDESTCOLOR: return 1.0f - d[c];
        default: return 1.0f;
        }
    };
    for (int c = 0; c < 4; ++c) {
        switch (b.op) {
        case SDEV_BLENDOP_MIN: out[c] = std::min(s[c], d[c]); break;
        case SDEV_BLENDOP_MAX: out[c] = std::max(s[c], d[c]); break;
        case SDEV_BLENDOP_REVSUBTRACT: out[c] = d[c] * factor(b.dst, c) - s[c] * factor(b.src, c); break;
        default: out[c] = s[c] * factor(b.src, c) + d[c] * factor(b.dst, c); break;
        }
    }
    StoreTexel(target, x, y, out);
}

} // namespace sdev

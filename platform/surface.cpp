// The kept window pictures. Blits and fills only touch memory (any thread, under the
// slot's lock); presenting copies the picture into SDL's window surface on the main thread.
#include "platform/surface.h"

#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixels are B, G, R, A bytes read as one word");

namespace {

constexpr uint32_t OPAQUE = 0xFF000000u;
std::atomic<bool> s_capturing{false};

PlatWindowState* Slot(int slot)
{
    if (slot < 0 || slot >= PLAT_WINDOW_SLOTS) return nullptr;
    return &g_platWindows[slot];
}

void CopyOut(const PlatWindowState& st, PlatFrame* out)
{
    out->width = st.width;
    out->height = st.height;
    out->bgra.resize(st.pixels.size() * 4);
    if (!st.pixels.empty()) std::memcpy(out->bgra.data(), st.pixels.data(), out->bgra.size());
}

} // namespace

void PlatSurfaceResize(int slot, int width, int height)
{
    PlatWindowState* st = Slot(slot);
    if (!st || width <= 0 || height <= 0) return;
    std::lock_guard<std::mutex> g(st->lock);
    if (width == st->width && height == st->height) return;
    std::vector<uint32_t> grown(static_cast<size_t>(width) * height, OPAQUE);
    int keepW = std::min(width, st->width), keepH = std::min(height, st->height);
    for (int y = 0; y < keepH; ++y)
        std::memcpy(&grown[static_cast<size_t>(y) * width], &st->pixels[static_cast<size_t>(y) * st->width],
                    static_cast<size_t>(keepW) * 4);
    st->pixels.swap(grown);
    st->width = width;
    st->height = height;
}

void PlatSurfaceRelease(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return;
    std::lock_guard<std::mutex> g(st->lock);
    st->pixels.clear();
    st->pixels.shrink_to_fit();
    st->width = st->height = 0;
    st->presentCount = 0;
    st->captures.clear();
}

void PlatSurfaceShow(int slot)
{
    PlatWindowState* st = Slot(slot);
    // Headless nobody sees the window: the kept picture (and the capture) is all there is.
    if (!st || !st->window || Plat_IsHeadless()) return;
    SDL_Surface* screen = SDL_GetWindowSurface(st->window);
    if (!screen) {
        SDL_ClearError();
        return;
    }
    std::lock_guard<std::mutex> g(st->lock);
    if (st->pixels.empty()) return;
    const Uint32 format = screen->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // The desktop's usual 32-bit layout is ours: rows copy as they are. The window
        // surface may still have the old size while a resize is on its way.
        int w = std::min(screen->w, st->width), h = std::min(screen->h, st->height);
        if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch,
                        &st->pixels[static_cast<size_t>(y) * st->width], static_cast<size_t>(w) * 4);
        if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    } else {
        SDL_Surface* kept = SDL_CreateRGBSurfaceWithFormatFrom(st->pixels.data(), st->width, st->height, 32,
                                                               st->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!kept) {
            SDL_ClearError();
            return;
        }
        SDL_SetSurfaceBlendMode(kept, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(kept, nullptr, screen, nullptr);
        SDL_FreeSurface(kept);
    }
    SDL_UpdateWindowSurface(st->window);
}

void Plat_SurfaceBlit(int slot, int dstX, int dstY, int dstWidth, int dstHeight, const void* picture,
                      int pictureWidth, int pictureHeight, int srcX, int srcY, int srcWidth, int srcHeight)
{
    PlatWindowState* st = Slot(slot);
    if (!st || !picture || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 ||
        pictureWidth <= 0 || pictureHeight <= 0)
        return;
    const auto* src = static_cast<const uint32_t*>(picture);
    std::lock_guard<std::mutex> g(st->lock);
    // Destination span inside the surface, as offsets into the destination rectangle.
    int d0x = std::max(0, -dstX), d1x = std::min(dstWidth, st->width - dstX);
    int d0y = std::max(0, -dstY), d1y = std::min(dstHeight, st->height - dstY);
    if (d0x >= d1x || d0y >= d1y) return;
    const bool sameWidth = srcWidth == dstWidth;
    for (int dy = d0y; dy < d1y; ++dy) {
        int64_t sy = srcY + static_cast<int64_t>(dy) * srcHeight / dstHeight;
        if (sy < 0 || sy >= pictureHeight) continue;
        const uint32_t* srow = src + static_cast<size_t>(sy) * pictureWidth;
        uint32_t* drow = &st->pixels[static_cast<size_t>(dstY + dy) * st->width + dstX];
        if (sameWidth) {
            // Clip the copied columns against the picture as well.
            int c0 = std::max(d0x, -srcX), c1 = std::min(d1x, pictureWidth - srcX);
            for (int dx = c0; dx < c1; ++dx) drow[dx] = srow[srcX + dx] | OPAQUE;
            continue;
        }
        for (int dx = d0x; dx < d1x; ++dx) {
            int64_t sx = srcX + static_cast<int64_t>(dx) * srcWidth / dstWidth;
            if (sx >= 0 && sx < pictureWidth) drow[dx] = srow[sx] | OPAQUE;
        }
    }
}

void Plat_SurfaceFill(int slot, int x, int y, int width, int height, uint32_t rgb)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return;
    std::lock_guard<std::mutex> g(st->lock);
    int x0 = std::max(0, x), x1 = std::min(st->width, x + std::max(0, width));
    int y0 = std::max(0, y), y1 = std::min(st->height, y + std::max(0, height));
    const uint32_t value = (rgb & 0xFFFFFFu) | OPAQUE;
    for (int row = y0; row < y1; ++row)
        std::fill_n(&st->pixels[static_cast<size_t>(row) * st->width + x0], std::max(0, x1 - x0), value);
}

int Plat_SurfacePresent(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return -1;
    int result = -1;
    Plat_RunOnMain([&] {
        if (!st->window) return;
        PlatSurfaceShow(slot);
        std::lock_guard<std::mutex> g(st->lock);
        ++st->presentCount;
        if (s_capturing.load()) {
            st->captures.emplace_back();
            CopyOut(*st, &st->captures.back());
        }
        result = 0;
    });
    return result;
}

int Plat_SurfaceRead(int slot, PlatFrame* out)
{
    PlatWindowState* st = Slot(slot);
    if (!st || !out) return -1;
    std::lock_guard<std::mutex> g(st->lock);
    if (st->pixels.empty()) return -1;
    CopyOut(*st, out);
    return 0;
}

unsigned Plat_SurfacePresentCount(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return 0;
    std::lock_guard<std::mutex> g(st->lock);
    return st->presentCount;
}

void Plat_CaptureStart()
{
    s_capturing.store(true);
}

void Plat_CaptureStop()
{
    s_capturing.store(false);
}

std::vector<PlatFrame> Plat_CaptureTake(int slot)
{
    std::vector<PlatFrame> out;
    PlatWindowState* st = Slot(slot);
    if (!st) return out;
    std::lock_guard<std::mutex> g(st->lock);
    out.swap(st->captures);
    return out;
}

// The kept window pictures. Blits and fills only touch memory (any thread, under the
// slot's lock); presenting puts the picture on the screen on the main thread: its bytes go
// up unconverted into a streaming texture of the same layout (ARGB8888 words are B, G, R, A
// bytes), drawn 1:1 at the client's top-left corner, below a menu bar's rows, with a child
// window's cover over it and the bar (or the full-screen strip while it shows) drawn over
// the top. Without a renderer the
// picture is copied into SDL's window surface instead.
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

// The kept picture's words, filled with opaque black when this is their first use: a window
// that is made and sized but not yet drawn costs no memory to write. Under the slot's lock.
uint32_t* Filled(PlatWindowState& st)
{
    if (st.pixels.empty()) st.pixels.assign(static_cast<size_t>(st.width) * st.height, OPAQUE);
    return st.pixels.data();
}

// The child's cover clipped to the kept picture: false when there is none to show. Under
// the slot's lock.
bool CoverOnPicture(const PlatWindowState& st, PlatRect* out)
{
    if (!st.covered) return false;
    const int x0 = std::max(0, st.cover.x), y0 = std::max(0, st.cover.y);
    const int x1 = std::min(st.width, st.cover.x + std::max(0, st.cover.width));
    const int y1 = std::min(st.height, st.cover.y + std::max(0, st.cover.height));
    if (x0 >= x1 || y0 >= y1) return false;
    *out = PlatRect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

// The picture as the window shows it: the kept one with the child's cover over it.
void CopyOut(const PlatWindowState& st, PlatFrame* out)
{
    out->width = st.width;
    out->height = st.height;
    const size_t words = static_cast<size_t>(st.width) * st.height;
    out->bgra.resize(words * 4);
    if (st.pixels.empty()) {
        for (size_t i = 0; i < words; ++i) std::memcpy(&out->bgra[i * 4], &OPAQUE, 4);
    } else {
        std::memcpy(out->bgra.data(), st.pixels.data(), out->bgra.size());
    }
    PlatRect c;
    if (!CoverOnPicture(st, &c)) return;
    const uint32_t value = (st.coverRgb & 0xFFFFFFu) | OPAQUE;
    for (int row = c.y; row < c.y + c.height; ++row)
        for (int col = c.x; col < c.x + c.width; ++col)
            std::memcpy(&out->bgra[(static_cast<size_t>(row) * st.width + col) * 4], &value, 4);
}

} // namespace

void PlatSurfaceResize(int slot, int width, int height)
{
    PlatWindowState* st = Slot(slot);
    if (!st || width <= 0 || height <= 0) return;
    std::lock_guard<std::mutex> g(st->lock);
    if (width == st->width && height == st->height) return;
    if (st->pixels.empty()) { // still all black: so is the new size
        st->width = width;
        st->height = height;
        return;
    }
    std::vector<uint32_t> grown(static_cast<size_t>(width) * height, OPAQUE);
    int keepW = std::min(width, st->width), keepH = std::min(height, st->height);
    for (int y = 0; y < keepH; ++y)
        std::memcpy(&grown[static_cast<size_t>(y) * width], &st->pixels[static_cast<size_t>(y) * st->width],
                    static_cast<size_t>(keepW) * 4);
    st->pixels.swap(grown);
    st->width = width;
    st->height = height;
}

void PlatSurfaceFollowWindow(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st || !st->window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(st->window, &w, &h);
    PlatSurfaceResize(slot, w, h - st->barRows);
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
    st->covered = false; // a child goes with its window
}

void PlatSurfaceAttachRenderer(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st || !st->window || st->renderer) return;
    // Frames are composed and scaled by the engine and shown 1:1, so the software renderer
    // (the window surface) has nothing left to do but copy; a GPU renderer would only add
    // its upload, and on a machine without a GPU a software OpenGL, to start-up and to
    // every frame. SDL_RENDER_DRIVER still picks another. Frames are paced by the engine, so
    // presents never wait for the display's refresh.
    st->renderer = SDL_CreateRenderer(st->window, -1, SDL_RENDERER_SOFTWARE);
    if (!st->renderer) st->renderer = SDL_CreateRenderer(st->window, -1, 0);
    if (!st->renderer) SDL_ClearError();
}

void PlatSurfaceDetachRenderer(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return;
    if (st->texture) SDL_DestroyTexture(st->texture);
    if (st->barTexture) SDL_DestroyTexture(st->barTexture);
    if (st->renderer) SDL_DestroyRenderer(st->renderer);
    st->texture = nullptr;
    st->barTexture = nullptr;
    st->renderer = nullptr;
    st->textureWidth = st->textureHeight = 0;
}

namespace {

// Draws the window's menu bar (or its shown strip) over its top rows through its own
// texture, made anew with each new picture of the bar. Main thread.
void DrawBarThroughTexture(int slot, PlatWindowState& st)
{
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(st.renderer, &width, &height) != 0) {
        SDL_ClearError();
        return;
    }
    SDL_Surface* bar = PlatMenuBarPicture(slot, width);
    if (!bar) return;
    if (!st.barTexture || st.barTextureVersion != st.barVersion) {
        if (st.barTexture) SDL_DestroyTexture(st.barTexture);
        st.barTexture = SDL_CreateTextureFromSurface(st.renderer, bar);
        st.barTextureVersion = st.barVersion;
        if (!st.barTexture) {
            SDL_ClearError();
            return;
        }
    }
    const SDL_Rect place{0, 0, bar->w, bar->h};
    SDL_RenderCopy(st.renderer, st.barTexture, nullptr, &place);
}

// Uploads the kept picture into the slot's texture (made anew when the size changed) and
// draws it below the menu bar's rows, then the bar. Main thread.
void ShowThroughTexture(int slot, PlatWindowState& st)
{
    int width = 0, height = 0;
    bool covered = false;
    PlatRect cover;
    uint32_t coverRgb = 0;
    {
        std::lock_guard<std::mutex> g(st.lock);
        if (st.width <= 0) return;
        width = st.width;
        height = st.height;
        if (!st.texture || st.textureWidth != width || st.textureHeight != height) {
            if (st.texture) SDL_DestroyTexture(st.texture);
            st.texture = SDL_CreateTexture(st.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           width, height);
            st.textureWidth = st.texture ? width : 0;
            st.textureHeight = st.texture ? height : 0;
            if (!st.texture) {
                SDL_ClearError();
                return;
            }
            SDL_SetTextureBlendMode(st.texture, SDL_BLENDMODE_NONE);
        }
        SDL_UpdateTexture(st.texture, nullptr, Filled(st), width * 4);
        covered = CoverOnPicture(st, &cover);
        coverRgb = st.coverRgb;
    }
    // The window may be larger for a moment while a resize is on its way: black there.
    SDL_SetRenderDrawColor(st.renderer, 0, 0, 0, 255);
    SDL_RenderClear(st.renderer);
    const SDL_Rect place{0, st.barRows, width, height};
    SDL_RenderCopy(st.renderer, st.texture, nullptr, &place);
    if (covered) {
        const SDL_Rect area{cover.x, st.barRows + cover.y, cover.width, cover.height};
        SDL_SetRenderDrawColor(st.renderer, static_cast<Uint8>(coverRgb >> 16), static_cast<Uint8>(coverRgb >> 8),
                               static_cast<Uint8>(coverRgb), 255);
        SDL_RenderFillRect(st.renderer, &area);
    }
    DrawBarThroughTexture(slot, st);
    SDL_RenderPresent(st.renderer);
}

} // namespace

void PlatSurfaceShow(int slot)
{
    PlatWindowState* st = Slot(slot);
    // Headless nobody sees the window: the kept picture (and the capture) is all there is.
    if (!st || !st->window || Plat_IsHeadless()) return;
    if (st->renderer) {
        ShowThroughTexture(slot, *st);
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(st->window);
    if (!screen) {
        SDL_ClearError();
        return;
    }
    std::unique_lock<std::mutex> g(st->lock);
    if (st->width <= 0) return;
    uint32_t* pixels = Filled(*st);
    const Uint32 format = screen->format->format;
    const int rows = st->barRows;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // The desktop's usual 32-bit layout is ours: rows copy as they are. The window
        // surface may still have the old size while a resize is on its way.
        int w = std::min(screen->w, st->width), h = std::min(screen->h - rows, st->height);
        if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(y + rows) * screen->pitch,
                        &pixels[static_cast<size_t>(y) * st->width], static_cast<size_t>(w) * 4);
        if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    } else {
        SDL_Surface* kept = SDL_CreateRGBSurfaceWithFormatFrom(pixels, st->width, st->height, 32,
                                                               st->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!kept) {
            SDL_ClearError();
            return;
        }
        SDL_SetSurfaceBlendMode(kept, SDL_BLENDMODE_NONE);
        SDL_Rect place{0, rows, st->width, st->height};
        SDL_BlitSurface(kept, nullptr, screen, &place);
        SDL_FreeSurface(kept);
    }
    if (PlatRect c; CoverOnPicture(*st, &c)) {
        SDL_Rect area{c.x, rows + c.y, c.width, c.height};
        SDL_FillRect(screen, &area,
                     SDL_MapRGB(screen->format, static_cast<Uint8>(st->coverRgb >> 16),
                                static_cast<Uint8>(st->coverRgb >> 8), static_cast<Uint8>(st->coverRgb)));
    }
    g.unlock();
    if (SDL_Surface* bar = PlatMenuBarPicture(slot, screen->w)) {
        SDL_SetSurfaceBlendMode(bar, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(bar, nullptr, screen, nullptr);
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
    uint32_t* const pixels = Filled(*st);
    const bool sameWidth = srcWidth == dstWidth;
    // A stretched row walks its source columns by a whole and a fractional step instead of
    // dividing per pixel: destination offset d takes source offset d * srcWidth / dstWidth.
    const int64_t stepWhole = srcWidth / dstWidth, stepPart = srcWidth % dstWidth;
    const int64_t firstWhole = static_cast<int64_t>(d0x) * srcWidth / dstWidth;
    const int64_t firstPart = static_cast<int64_t>(d0x) * srcWidth % dstWidth;
    for (int dy = d0y; dy < d1y; ++dy) {
        int64_t sy = srcY + static_cast<int64_t>(dy) * srcHeight / dstHeight;
        if (sy < 0 || sy >= pictureHeight) continue;
        const uint32_t* srow = src + static_cast<size_t>(sy) * pictureWidth;
        // The destination rectangle's row; its columns d0x .. d1x - 1 lie on the surface.
        uint32_t* drow = pixels + static_cast<size_t>(dstY + dy) * st->width;
        if (sameWidth) {
            // Clip the copied columns against the picture as well.
            int c0 = std::max(d0x, -srcX), c1 = std::min(d1x, pictureWidth - srcX);
            for (int dx = c0; dx < c1; ++dx) drow[dstX + dx] = srow[srcX + dx] | OPAQUE;
            continue;
        }
        int64_t whole = firstWhole, part = firstPart;
        for (int dx = d0x; dx < d1x; ++dx) {
            const int64_t sx = srcX + whole;
            if (sx >= 0 && sx < pictureWidth) drow[dstX + dx] = srow[sx] | OPAQUE;
            whole += stepWhole;
            part += stepPart;
            if (part >= dstWidth) {
                part -= dstWidth;
                ++whole;
            }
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
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t value = (rgb & 0xFFFFFFu) | OPAQUE;
    uint32_t* const pixels = Filled(*st);
    for (int row = y0; row < y1; ++row) std::fill_n(pixels + static_cast<size_t>(row) * st->width + x0, x1 - x0, value);
}

void Plat_SurfaceCover(int slot, int x, int y, int width, int height, uint32_t rgb)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return;
    std::lock_guard<std::mutex> g(st->lock);
    if (st->width <= 0) return; // no window: no child either
    st->covered = true;
    st->cover = PlatRect{x, y, width, height};
    st->coverRgb = rgb & 0xFFFFFFu;
}

void Plat_SurfaceUncover(int slot)
{
    PlatWindowState* st = Slot(slot);
    if (!st) return;
    std::lock_guard<std::mutex> g(st->lock);
    st->covered = false;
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
    if (st->width <= 0) return -1;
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

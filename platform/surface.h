// The picture each window keeps, as GDI keeps what was drawn into a window: blits and fills
// change it, presenting puts it on the screen, and it stays until drawn over (a new client
// size keeps the top-left part and adds black). Headless runs can capture every presented
// frame for tests to compare byte for byte.
#pragma once
#include <cstdint>
#include <vector>

// A window's picture: rows top first, 4 bytes a pixel in the order B, G, R, A; A is always
// 255, because a window has no transparency.
struct PlatFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// Draws the source rectangle of a top-down picture (B, G, R, A rows of pictureWidth × 4
// bytes; alpha ignored) onto the destination rectangle of the slot's surface, as
// StretchDIBits with COLORONCOLOR does: equal sizes copy, different sizes pick the nearest
// source pixel (destination column d takes source column srcX + d × srcWidth / dstWidth,
// rows alike). Parts outside the surface or outside the picture are left alone; a rectangle
// with no area draws nothing. Any thread.
void Plat_SurfaceBlit(int slot, int dstX, int dstY, int dstWidth, int dstHeight, const void* picture,
                      int pictureWidth, int pictureHeight, int srcX, int srcY, int srcWidth, int srcHeight);
// Fills a rectangle (clipped to the surface) with 0xRRGGBB. Any thread.
void Plat_SurfaceFill(int slot, int x, int y, int width, int height, uint32_t rgb);
// Shows the surface in the window (handed to the main thread when called elsewhere) and,
// while capturing, records a copy. 0, or -1 without a window.
int Plat_SurfacePresent(int slot);
// A child window over part of the client area that draws nothing of its own shows the
// background colour of its class there (0xRRGGBB) over the window's picture; the picture
// stays kept beneath it, so it is all there again once the child goes. One such child per
// window; a new one replaces the old. Shown from the next present; read back and captured
// with the picture, as a screenshot of the window would show it. Any thread.
void Plat_SurfaceCover(int slot, int x, int y, int width, int height, uint32_t rgb);
void Plat_SurfaceUncover(int slot);
// Copies the surface as it is now (with a child's cover over it). 0, or -1 without a window.
int Plat_SurfaceRead(int slot, PlatFrame* out);
// How many times the slot was presented since its window was created.
unsigned Plat_SurfacePresentCount(int slot);

// Capture of presented frames (for tests): while on, every present appends a copy.
void Plat_CaptureStart();
void Plat_CaptureStop();
// The frames presented to the slot since the last take, oldest first; the list is emptied.
std::vector<PlatFrame> Plat_CaptureTake(int slot);

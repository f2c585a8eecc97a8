// The mouse cursor's shape and position over the engine's windows: the desktop's own shapes
// and shapes made from pictures. Any thread (the work runs on the main thread).
#pragma once
#include <cstdint>

// The desktop's shapes, numbered as the cursor command numbers them.
enum PlatCursorShape {
    PLAT_CURSOR_ARROW = 0,
    PLAT_CURSOR_IBEAM = 1,
    PLAT_CURSOR_WAIT = 2,
    PLAT_CURSOR_CROSS = 3,
    PLAT_CURSOR_UPARROW = 4,
    PLAT_CURSOR_SIZENWSE = 5,
    PLAT_CURSOR_SIZENESW = 6,
    PLAT_CURSOR_SIZEWE = 7,
    PLAT_CURSOR_SIZENS = 8,
    PLAT_CURSOR_SIZEALL = 9,
    PLAT_CURSOR_NO = 10,
    PLAT_CURSOR_HAND = 11,
    PLAT_CURSOR_APPSTARTING = 12,
    PLAT_CURSOR_HELP = 13,
    PLAT_CURSOR_PICTURE = 100, // made from a picture
};

// Makes the shape the cursor over the engine's windows. Headless, only remembered.
void Plat_CursorSetShape(int shape);
// A cursor from width x height pixels of B, G, R, A rows (top row first) whose hot spot is
// (hotX, hotY); it becomes the cursor. False when it cannot be made (the cursor stays).
bool Plat_CursorSetPicture(const uint8_t* bgra, int width, int height, int hotX, int hotY);
// The shape last set (PLAT_CURSOR_PICTURE for a picture).
int Plat_CursorCurrentShape();

// Moves the cursor to the client point (x, y) of the slot's window.
void Plat_CursorMoveInWindow(int slot, int x, int y);
// Headless: the client point the cursor was last moved to in a window (for tests).
void Plat_CursorLastMove(int* slot, int* x, int* y);

// libpng's error and warning functions for the engine's PNG reader and writer: errors jump
// back to the caller's recovery point (png_jmpbuf) without printing, warnings are dropped.
#pragma once
#include <png.h>

[[noreturn]] inline void Img_PngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void Img_PngIgnoreWarning(png_structp, png_const_charp) {}

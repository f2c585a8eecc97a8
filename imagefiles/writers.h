// The picture writers that export a picture as BMP, PNG or JPEG. They read the picture and
// never change it; each file is written under a temporary name and renamed into place when
// complete. File names are code page 932 game names ("\" or "/").
#pragma once
#include "imagefiles/picture.h"

// 24-bit uncompressed, bottom-up; alpha dropped. 0, or -1 after the box "File Create
// Error." (also for a picture without pixels).
int Img_WriteBmp(const ImgPicture* picture, const char* fileName);

// 8-bit RGBA with every row filter, zlib level 0..9 (clamped) and gAMA 1/2.2; a picture
// whose hasAlpha is 0 is written with alpha 255. 0; -1 after the box "File Create Error."
// (the file could not be created or written); -2 when libpng failed.
int Img_WritePng(const ImgPicture* picture, const char* fileName, int level);

// Baseline RGB at quality 1..100 (clamped). 0; -1 after the box "File Create Error.";
// -2 when libjpeg failed.
int Img_WriteJpeg(const ImgPicture* picture, const char* fileName, int quality);

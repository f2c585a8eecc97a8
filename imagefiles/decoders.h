// The picture decoders behind Img_DecodePicture, one per file type. Each follows the
// decoder contract of picture.h: it reads the located file itself, frees the file image on
// every exit and replaces the picture only when the whole file decoded.
#pragma once
#include "imagefiles/picture.h"

// kcg, the engine's own container (kcg.h): 0, or -1.
int Img_DecodeKcg(FileLocator* loc, ImgPicture* picture, const char* name);

// PNG through libpng: 0, or 1. hasAlpha is 1 for grey or RGB with alpha; palette and tRNS
// transparency reach the alpha bytes but leave hasAlpha 0.
int Img_DecodePng(FileLocator* loc, ImgPicture* picture, const char* name);

// JPEG through libjpeg: 0; -1 the file could not be read; -2 a library error, a damaged or
// cut-short stream, or a colour space other than grey and RGB; -3 a side above 8192 or no
// pixel buffer. The caller adds ERR_JPEG_DECODE after any failure.
int Img_DecodeJpeg(FileLocator* loc, ImgPicture* picture, const char* name);

// Uncompressed BMP, bottom-up, 1, 4, 8, 16, 24 or 32 bits per pixel (bmp.cpp): 0, or -1
// after its report. hasAlpha is 1 for 32-bit pictures.
int Img_DecodeBmp(FileLocator* loc, ImgPicture* picture, const char* name);

// GIF (gif.h): the first image on the logical screen; 0, or -1 (the caller adds
// ERR_GIF_DECODE). hasAlpha is the first image's transparency flag.
int Img_DecodeGif(FileLocator* loc, ImgPicture* picture, const char* name);

// PSD files are recognised and refused: always -1 after reporting ERR_PSD_REFUSED (or the
// reader's report when the file cannot be read).
int Img_RefusePsd(FileLocator* loc, ImgPicture* picture, const char* name);

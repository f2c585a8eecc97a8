// What every JPEG decode of the engine shares: the in-memory source (a data pointer and a
// byte count handed to libjpeg at once), its source manager entries, and the error exit
// that long-jumps back to the decoder. A stream that asks for more than the image holds
// gets an end-of-image marker; when the library then finds image data missing, the error
// manager records it, so a cut-short or damaged stream can fail instead of showing padding.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/jpeg_library.h"

// libjpeg's table, set by the first Img_JpegLoad that finds the library: every JPEG user
// calls that before anything else here.
extern const PlatJpeg* g_jpeg;
// True when the library is loaded; false (after its reason in the debug log, once) where it
// cannot be, and the picture then fails as one the library refuses.
bool Img_JpegLoad();

struct ImgJpegSource {
    const uint8_t* data;
    size_t size;
    uint8_t handedOver; // the whole image went to the library
};

// Set before each decode; serves one decode at a time.
extern ImgJpegSource g_jpegSource;

// The error manager of every JPEG user: the recovery point follows the library's record.
struct ImgJpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    uint8_t dataMissing; // the library met the end of the data inside image data
};

// Makes `err` the library's standard manager with Img_JpegErrorExit and silent messages
// that note missing image data, and returns its library record for cinfo->err.
jpeg_error_mgr* Img_JpegErrorManager(ImgJpegError* err);
// Long-jumps with 1 to the recovery point of the structure's ImgJpegError.
void Img_JpegErrorExit(j_common_ptr cinfo);

// The source manager entries over g_jpegSource.
void Img_JpegSourceInit(j_decompress_ptr cinfo);
boolean Img_JpegFillInput(j_decompress_ptr cinfo);
void Img_JpegSkipInput(j_decompress_ptr cinfo, long n);
// Fills `src` with the entries above and makes it the decoder's source.
void Img_JpegUseSource(j_decompress_ptr cinfo, jpeg_source_mgr* src);
// Reads every output row of a started decompression into `pixels`, rows `stride` bytes
// apart, whole row groups at a time so that the library converts straight into them. With
// `rowsRead`, `pixels` holds one group of rows only: each group is read to its top and
// handed to `rowsRead` (output rows first .. first + count - 1) while still in the cache.
// False when the library gives no rows or image data was missing.
using ImgJpegRowsRead = void (*)(void* context, const uint8_t* group, JDIMENSION first, JDIMENSION count);
inline constexpr JDIMENSION IMG_JPEG_GROUP_ROWS = 32;
bool Img_JpegReadRows(j_decompress_ptr cinfo, uint8_t* pixels, size_t stride, ImgJpegRowsRead rowsRead = nullptr,
                      void* context = nullptr);
// Points g_jpegSource at an image for the next decode.
void Img_JpegSetSource(const uint8_t* data, size_t size);

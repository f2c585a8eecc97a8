// libjpeg (libjpeg-turbo's), loaded when the first JPEG picture is read or written, so that
// a game without one never pays for its loading. The engine includes its header for the
// types and calls every function through the one table below; nothing links the library.
#pragma once
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <string>

#define PLAT_JPEG_FUNCTIONS(X)                                                                               \
    X(jpeg_std_error)                                                                                        \
    X(jpeg_resync_to_restart)                                                                                \
    X(jpeg_CreateDecompress)                                                                                 \
    X(jpeg_destroy_decompress)                                                                               \
    X(jpeg_read_header)                                                                                      \
    X(jpeg_start_decompress)                                                                                 \
    X(jpeg_read_scanlines)                                                                                   \
    X(jpeg_finish_decompress)                                                                                \
    X(jpeg_abort_decompress)                                                                                 \
    X(jpeg_CreateCompress)                                                                                   \
    X(jpeg_destroy_compress)                                                                                 \
    X(jpeg_set_defaults)                                                                                     \
    X(jpeg_set_quality)                                                                                      \
    X(jpeg_start_compress)                                                                                   \
    X(jpeg_write_scanlines)                                                                                  \
    X(jpeg_finish_compress)

struct PlatJpeg {
#define PLAT_JPEG_MEMBER(name) decltype(&::name) name;
    PLAT_JPEG_FUNCTIONS(PLAT_JPEG_MEMBER)
#undef PLAT_JPEG_MEMBER
};

// The table, the library loaded by the first call from any thread (another thread asking
// meanwhile waits for that load). Null when it cannot be loaded, then and at every later call
// without trying again; the caller that meets the failure first gets its reason in
// `firstFailure` (left alone otherwise), so it is told once.
const PlatJpeg* Plat_Jpeg(std::string* firstFailure);

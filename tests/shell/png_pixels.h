// Reading back exported PNG files with libpng's own simplified interface, independent of the
// engine's decoder.
#pragma once
#include <png.h>

#include <string>

namespace shelltest {

// The file's pixels as B, G, R, A bytes, rows top-down; empty when libpng cannot read it.
inline std::string PngBgra(const std::string& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::string bgra(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) return {};
    return bgra;
}

} // namespace shelltest

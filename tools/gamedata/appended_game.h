// Games shipped as one executable: the trailer and packs appended behind an executable, a
// minimal Windows executable that carries its build size as the "KV_RES" 201 resource (for
// games built as Windows executables), a Windows library with a version resource, and the
// screen-saver build's preview picture.
#pragma once
#include <cstdint>
#include <string>

namespace gamedata {

struct AppendOptions {
    std::string preview;       // BMP bytes; non-empty makes a screen-saver build
    uint32_t packageGap = 0;   // bytes left between the preview and the pack
    bool magic = true;         // false writes "XXXX" where "KVER" belongs
    int64_t packageValue = -1; // >= 0 writes this instead of the pack's real offset
    int64_t previewSize = -1;  // >= 0 writes this instead of the preview's real size
};

// `executable` (its size is its build size) with the trailer, the preview and the pack
// appended.
std::string AppendGame(const std::string& executable, const std::string& pack, const AppendOptions& options = {});

// A Windows executable of one resource section holding "KV_RES" 201 (language 1041) with
// `buildSize` as its value; 0 writes the file's own size. Without `withResource` the section
// holds another resource type instead.
std::string WindowsExecutable(uint32_t buildSize = 0, bool withResource = true);

// A Windows library whose version resource gives the file version `versionHigh`:`versionLow`
// (the two 32-bit halves); without `withSignature` the fixed part lacks its signature.
std::string WindowsVersionedFile(uint32_t versionHigh, uint32_t versionLow, bool withSignature = true);

// A bottom-up 24-bit BMP of width × height from top-down RGB rows (width × 3 a multiple of 4).
std::string PreviewBmp(int width, int height, const std::string& rgb);

} // namespace gamedata

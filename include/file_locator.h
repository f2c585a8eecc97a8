// Where a game file was found and, after a read, its whole image. Filled by the probes of
// the four file sources and read by their whole-file readers.
#pragma once
#include <cstdint>

enum FileSource : int { SRC_PRELOAD = 0, SRC_COMPILED = 1, SRC_PACK = 2, SRC_LOOSE = 3 };

enum FoundState : int8_t {
    FOUND_NONE = 0,
    FOUND_LOOSE = 1,
    FOUND_PACK = 2,
    FOUND_COMPILED = 3,
    FOUND_PRELOAD = 4,
};

enum FileType : uint8_t {
    FTYPE_NONE = 0,
    FTYPE_BMP = 1,
    FTYPE_PNG = 2,
    FTYPE_JPG = 3,
    FTYPE_GIF = 4,
    FTYPE_WAV = 5,
    FTYPE_OGG = 6,
    FTYPE_PSD = 7,
    FTYPE_KCG = 8,
    FTYPE_PSB = 9,
};

enum MediaKind : int { MEDIA_PICTURE = 0, MEDIA_SOUND = 1, MEDIA_MOTION = 9 };

struct FileLocator {
    int32_t size = 0;
    uint8_t* data = nullptr; // after a successful read the caller owns it (free with std::free)
    int8_t found = FOUND_NONE;
    uint8_t type = FTYPE_NONE;
    int32_t packRow = 0;
    int32_t packNumber = 0;
    int64_t entryPosition = 0; // inside the pack, relative to its base, just after the type byte
    int32_t compiledIndex = 0;
    int32_t preloadGroup = 0;
    int32_t preloadRow = 0;
};

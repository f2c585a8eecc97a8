// kcg, the engine's own picture container: a 56-byte little-endian header, then the
// picture as raw B, G, R, A pixels (rows top-down), stored as they are or split in two zlib
// streams that inflate to the first and the second part of the picture's bytes; the worker
// pool inflates the two parts at once. A kcg picture always carries alpha. The engine only reads kcg files
// (tools/gamedata writes them for tests).
#pragma once
#include "imagefiles/picture.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t KCG_HEADER_BYTES = 56;
inline constexpr uint32_t KCG_MAGIC = 0x0047434Bu; // the bytes "KCG" and 0x00

// Header field offsets; the bytes at 12..15, 20..31 and 40..47 are not read.
inline constexpr size_t KCG_OFFSET_MAGIC = 0;
inline constexpr size_t KCG_OFFSET_WIDTH = 4;
inline constexpr size_t KCG_OFFSET_HEIGHT = 8;
inline constexpr size_t KCG_OFFSET_COMPRESSION = 16;
inline constexpr size_t KCG_OFFSET_PART1_UNPACKED = 32;
inline constexpr size_t KCG_OFFSET_PART1_PACKED = 36;
inline constexpr size_t KCG_OFFSET_PART2_UNPACKED = 48;
inline constexpr size_t KCG_OFFSET_PART2_PACKED = 52;

enum KcgCompression : uint32_t { KCG_STORED = 0, KCG_ZLIB = 1 };

struct KcgHeader {
    uint32_t magic;
    int32_t width;
    int32_t height;
    uint32_t compression;
    uint32_t part1Unpacked;
    uint32_t part1Packed;
    uint32_t part2Unpacked;
    uint32_t part2Packed;
};

// The header of a file image of at least KCG_HEADER_BYTES bytes.
KcgHeader Img_ReadKcgHeader(const uint8_t* image);

// The pack archive (.kpf) format as stored on disk: limits and field values shared by the
// engine's reader and the tools that write packs. All numbers are little-endian; positions
// are relative to the pack's base (0 for a pack file, the appended-data start for a bundle).
//
//   header   32 bytes: "KPF\0", version, entry count, entry table size, 16 unread bytes
//   table    per entry: name hash (MurmurHash2 of the lower-case "\" name), length code,
//            the name bitwise inverted, type, method, unpacked size, packed size,
//            64-bit data position, MurmurHash2 of the stored bytes (27 + name length bytes)
//   data     per entry: the stored bytes, then the recovery record: parity length (0 or
//            1024), block count, a 16-bit CRC per 1024-byte block, the XOR parity block
#pragma once
#include <cstdint>

inline constexpr char PACK_MAGIC[4] = {'K', 'P', 'F', '\0'};
inline constexpr uint32_t PACK_VERSION = 486;     // what our tools write
inline constexpr uint32_t PACK_MIN_VERSION = 234; // oldest layout the reader accepts
inline constexpr int PACK_HEADER_SIZE = 32;
inline constexpr int PACK_ENTRY_FIXED_SIZE = 27; // an entry's bytes besides its name
inline constexpr int PACK_BLOCK_SIZE = 1024;     // repair block and parity length

inline constexpr int PACK_MAX_PACKS = 100;
inline constexpr int PACK_MAX_ENTRIES = 100000; // over all packs together
inline constexpr int PACK_MAX_FOLDERS = 1000;
inline constexpr int PACK_MAX_DEPTH = 32;
inline constexpr int PACK_UPDATE_SLOTS = 9; // update1.kpf .. update9.kpf

enum PackMethod : uint8_t { PACK_STORED = 0, PACK_ZLIB = 1 };

// A deflate stream never expands its input more than 1032-fold, so an entry claiming more
// is damaged; checking it first keeps a forged size from allocating gigabytes.
inline constexpr uint64_t PACK_MAX_INFLATE_RATIO = 1032;

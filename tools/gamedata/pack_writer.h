// The pack writer: lays files out as a pack archive (.kpf) exactly as the engine reads it:
// header, entry table (hashed, inverted names with scrambled length codes), each entry's
// stored or zlib bytes and its recovery record (per-block CRC-16s and one XOR parity block,
// or the empty record).
#pragma once
#include "foundation/pack_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

enum class PackStore {
    Stored,
    Zlib,
    Smaller, // zlib when that is smaller than the file
};

struct PackFile {
    std::string name; // as the game names it: code page 932, "\" or "/", any letter case
    std::string bytes;
    PackStore store = PackStore::Zlib;
    int type = -1; // the entry's type byte (FTYPE_*); -1 takes it from the name's extension
};

struct PackOptions {
    uint32_t version = PACK_VERSION;
    bool recovery = true; // false writes the empty recovery record for every entry
    int zlibLevel = 9;
};

// Where one entry landed in the image, for tools and tests that inspect or damage it.
struct PackEntryLayout {
    std::string name;   // as stored: "\" separators, letter case kept
    size_t tableOffset; // the entry's name hash
    size_t nameLength;
    size_t typeOffset; // type byte; method, unpacked and packed size, position, hash follow
    size_t dataOffset; // the stored bytes
    size_t storedSize;
    size_t recoveryOffset; // the recovery record, right behind the stored bytes
    uint8_t method;        // PACK_STORED or PACK_ZLIB

    size_t UnpackedSizeOffset() const { return typeOffset + 2; }
};

struct PackImage {
    std::string bytes;
    std::vector<PackEntryLayout> entries;
};

// Empty when every file can go into a pack, else what is wrong (a name over 255 bytes, a
// file of 2 GiB or more).
std::string CheckPackFiles(const std::vector<PackFile>& files);

// The pack image of `files`, in the order given. The files must pass CheckPackFiles.
PackImage BuildPack(const std::vector<PackFile>& files, const PackOptions& options = {});

// Builds and writes a pack; false when the files do not pass or the file cannot be written.
bool WritePack(const std::string& path, const std::vector<PackFile>& files, const PackOptions& options = {});

// Every file below `root` (real path), named relative to it with "\" separators, in name
// order. `gameName` turns a name as the file system spells it into the game's code page
// 932 name; without it the bytes are taken as they are.
std::vector<PackFile> FilesFromFolder(const std::string& root, PackStore store,
                                      std::string (*gameName)(const std::string& diskName) = nullptr);

} // namespace gamedata

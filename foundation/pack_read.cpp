// The pack probe and reader: finds a name through the index, reads the entry whole
// (stored or zlib), checks every entry's stored bytes against their hash and repairs one
// damaged 1024-byte block from the entry's recovery record before anything is inflated. A
// size, position or record that does not fit the file, a short read, or an inflate that
// yields another size than the entry's is damage: nothing partly read is ever handed on.
#include "foundation/err.h"
#include "foundation/pack_internal.h"
#include "foundation/str.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeDeleter>;

Bytes Allocate(uint64_t n)
{
    return Bytes(static_cast<uint8_t*>(std::malloc(std::max<uint64_t>(n, 1))));
}

int Damaged(int pack, const char* name)
{
    Err_Reportf(ERR_PACK_DAMAGED, 1, g_packNames[pack].c_str(), name);
    return -2;
}

// The entry's fields after its type byte.
struct EntryFields {
    uint8_t method;
    uint32_t unpacked;
    uint32_t packed;
    uint64_t dataPosition;
    uint32_t hash;
};

// The fields in one read: method (1 byte), unpacked and packed sizes (4 each), data position
// (8) and hash (4), little-endian.
constexpr size_t ENTRY_FIELD_BYTES = 21;

bool ReadFields(PackHandle* h, EntryFields* f)
{
    uint8_t b[ENTRY_FIELD_BYTES];
    if (!Pack_Read(h, b, sizeof b)) return false;
    const auto u32 = [&](int at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    f->method = b[0];
    f->unpacked = u32(1);
    f->packed = u32(5);
    f->dataPosition = u32(9) | static_cast<uint64_t>(u32(13)) << 32;
    f->hash = u32(17);
    return true;
}

// Inflates sound stored bytes into exactly `size` bytes at `out`; 0, or -2 after a report.
// The bytes passed their hash (or were rebuilt to it), so a failure here is the entry as it
// was packed: a size its stream does not have, or a stream broken from the start.
int Inflate(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t size, int pack, const char* name)
{
    uLongf produced = size;
    const int z = uncompress(out, &produced, packed, packedSize);
    if (z == Z_OK && produced == size) return 0;
    if (z == Z_BUF_ERROR) {
        Err_Reportf(ERR_INFLATE_BUFFER, 1, name);
        return -2;
    }
    if (z == Z_OK || z == Z_DATA_ERROR) return Damaged(pack, name);
    Err_Reportf(ERR_INFLATE_MEMORY, 1, name);
    return -2;
}

} // namespace

int Pack_FindEntry(FileLocator* loc, const char* name)
{
    size_t length = std::strlen(name);
    uint32_t hash = Str_MurmurHash2(name, length);
    auto first = std::lower_bound(g_packHashes.begin(), g_packHashes.end(), hash);
    for (auto it = first; it != g_packHashes.end() && *it == hash; ++it) {
        auto row = static_cast<int32_t>(it - g_packHashes.begin());
        int pack = g_packOfEntry[row];
        loc->packNumber = pack;
        PackHandle h;
        if (Pack_Open(&h, g_packFiles[pack].c_str()) != 0) return -2;
        char stored[PACK_NAME_MAX + 1];
        uint8_t type;
        int storedLength = Pack_ReadEntryName(&h, g_packEntryPos[row], stored, &type);
        if (storedLength < 0 || !Pack_NamesEqual(name, length, stored, static_cast<size_t>(storedLength)))
            continue;
        loc->type = type;
        loc->entryPosition = Pack_Tell(&h);
        loc->packRow = row;
        loc->found = FOUND_PACK;
        return FOUND_PACK;
    }
    return 0;
}

int Pack_ReadEntry(FileLocator* loc, const char* name)
{
    int pack = loc->packNumber;
    if (pack < 0 || pack >= g_packCount) {
        Err_Reportf(ERR_PACK_OPEN, 1, name);
        return -3;
    }
    PackHandle h;
    if (Pack_Open(&h, g_packFiles[pack].c_str()) != 0) {
        Err_Reportf(ERR_PACK_OPEN, 1, g_packNames[pack].c_str());
        return -3;
    }
    EntryFields f;
    Pack_Seek(&h, loc->entryPosition);
    if (!ReadFields(&h, &f)) return Damaged(pack, name);
    if (f.method != PACK_STORED && f.method != PACK_ZLIB) {
        Err_Reportf(ERR_PACK_OPEN, 1, g_packNames[pack].c_str());
        return -3;
    }
    uint32_t stored = f.method == PACK_STORED ? f.unpacked : f.packed;
    if (f.unpacked > INT32_MAX || f.dataPosition > static_cast<uint64_t>(h.length) ||
        stored > static_cast<uint64_t>(h.length) - f.dataPosition ||
        (f.method == PACK_ZLIB && f.unpacked > static_cast<uint64_t>(f.packed) * PACK_MAX_INFLATE_RATIO))
        return Damaged(pack, name);

    Bytes data = Allocate(f.unpacked);
    if (!data) {
        Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        return -3;
    }
    Pack_Seek(&h, static_cast<int64_t>(f.dataPosition));
    if (f.method == PACK_STORED) {
        if (!Pack_Read(&h, data.get(), stored)) return Damaged(pack, name);
        if (Pack_CheckRepair(&h, data.get(), stored, f.hash, name) < 0) return Damaged(pack, name);
    } else {
        Bytes packed = Allocate(stored);
        if (!packed) {
            Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
            return -3;
        }
        // The stored bytes are checked (and repaired) before they are inflated, as stored
        // entries are: damage can leave a stream that inflates cleanly to the right size,
        // its own checksum fooled, and such bytes must never reach the game.
        if (!Pack_Read(&h, packed.get(), stored) ||
            Pack_CheckRepair(&h, packed.get(), stored, f.hash, name) < 0)
            return Damaged(pack, name);
        int result = Inflate(packed.get(), stored, data.get(), f.unpacked, pack, name);
        if (result != 0) return result;
    }
    loc->size = static_cast<int32_t>(f.unpacked);
    loc->data = data.release();
    return 0;
}

int Pack_CheckRepair(PackHandle* h, uint8_t* bytes, uint32_t length, uint32_t storedHash,
                     const char* fileName)
{
    if (Str_MurmurHash2(bytes, length) == storedHash) return 0;
    uint32_t parityLength, blocks;
    if (!Pack_ReadU32(h, &parityLength) || parityLength == 0) return -1;
    Log_Debug("[%s] ファイルに破損が見つかりました。修復を試みます。", fileName);
    // One parity block covers blocks of exactly its size; any other record cannot belong to
    // these bytes.
    uint32_t expectedBlocks =
        static_cast<uint32_t>((static_cast<uint64_t>(length) + PACK_BLOCK_SIZE - 1) / PACK_BLOCK_SIZE);
    if (parityLength != PACK_BLOCK_SIZE || !Pack_ReadU32(h, &blocks) || blocks != expectedBlocks) return -1;
    auto sums = std::make_unique<uint8_t[]>(static_cast<size_t>(blocks) * 2 + 1);
    uint8_t parity[PACK_BLOCK_SIZE];
    if (!Pack_Read(h, sums.get(), static_cast<size_t>(blocks) * 2) || !Pack_Read(h, parity, sizeof parity))
        return -1;

    uint8_t acc[PACK_BLOCK_SIZE] = {};
    for (uint32_t at = 0; at < length; at += PACK_BLOCK_SIZE) {
        uint32_t n = std::min<uint32_t>(PACK_BLOCK_SIZE, length - at);
        for (uint32_t k = 0; k < n; ++k) acc[k] ^= bytes[at + k];
    }
    for (uint32_t j = 0; j < blocks; ++j) {
        uint8_t* block = bytes + static_cast<size_t>(j) * PACK_BLOCK_SIZE;
        uint32_t n = std::min<uint32_t>(PACK_BLOCK_SIZE, length - j * PACK_BLOCK_SIZE);
        uint16_t sum = static_cast<uint16_t>(sums[2 * j] | sums[2 * j + 1] << 8);
        if (static_cast<uint16_t>(Str_Crc32(block, n)) == sum) continue;
        // The parity less every other block's byte is this block's byte.
        for (uint32_t k = 0; k < n; ++k) block[k] ^= static_cast<uint8_t>(parity[k] ^ acc[k]);
    }
    if (Str_MurmurHash2(bytes, length) != storedHash) return -1;
    Log_Debug("[%s] ファイルの修復に成功しました。", fileName);
    return 1;
}

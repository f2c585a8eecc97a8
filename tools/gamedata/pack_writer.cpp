// Writes pack archives. Layout: header, then the whole entry table, then each entry's data
// followed by its recovery record, in the order the files were given.
#include "tools/gamedata/pack_writer.h"

#include "foundation/str.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/names.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

namespace gamedata {

namespace {

// Per-block CRC-16s and the XOR of every block, which rebuilds any one damaged block.
void WriteRecovery(ByteWriter& w, const std::string& stored, bool recovery)
{
    // The empty record is just a zero block size and a zero block count, with no CRCs or parity
    // behind them. Empty data gets it even when recovery is on.
    if (!recovery || stored.empty()) {
        w.U32(0);
        w.U32(0);
        return;
    }
    // Rounds up, so one byte more than a full block makes two blocks.
    size_t blocks = (stored.size() + PACK_BLOCK_SIZE - 1) / PACK_BLOCK_SIZE;
    uint8_t parity[PACK_BLOCK_SIZE] = {};
    w.U32(PACK_BLOCK_SIZE);
    w.U32(static_cast<uint32_t>(blocks));
    for (size_t j = 0; j < blocks; ++j) {
        size_t at = j * PACK_BLOCK_SIZE, n = std::min<size_t>(PACK_BLOCK_SIZE, stored.size() - at);
        w.U16(static_cast<uint16_t>(Str_Crc32(stored.data() + at, n)));
        // A short last block leaves the rest of the parity untouched, which equals padding that
        // block with zeros.
        for (size_t k = 0; k < n; ++k) parity[k] ^= static_cast<uint8_t>(stored[at + k]);
    }
    w.Bytes(parity, sizeof parity);
}

} // namespace

std::string CheckPackFiles(const std::vector<PackFile>& files)
{
    for (const PackFile& f : files) {
        // The table keeps the name length in a single byte, so 255 is the longest that fits.
        if (f.name.size() > 255) return "name longer than 255 bytes: " + f.name;
        if (f.bytes.size() > static_cast<size_t>(INT32_MAX)) return "file of 2 GiB or more: " + f.name;
    }
    return {};
}

// Compresses everything first, since the table in front of the data needs each packed size and
// hash. Positions are still unknown while the table is written, so they go in as zeros and are
// patched once each entry's data is placed.
PackImage BuildPack(const std::vector<PackFile>& files, const PackOptions& options)
{
    PackImage image;
    std::vector<std::string> stored(files.size());
    std::vector<uint8_t> methods(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const PackFile& f = files[i];
        methods[i] = PACK_STORED;
        stored[i] = f.bytes;
        if (f.store != PackStore::Stored) {
            std::string packed = Deflate(f.bytes, options.zlibLevel);
            // Smaller keeps the plain bytes on a tie, while Zlib takes the stream even when it has
            // grown.
            if (f.store == PackStore::Zlib || packed.size() < f.bytes.size()) {
                methods[i] = PACK_ZLIB;
                stored[i] = std::move(packed);
            }
        }
    }

    ByteWriter w;
    w.Bytes(PACK_MAGIC, sizeof PACK_MAGIC);
    w.U32(options.version);
    w.U32(static_cast<uint32_t>(files.size()));
    size_t tableSizeAt = w.Size();
    w.U32(0);
    // The subtraction is unsigned, so the fields written above must fit within PACK_HEADER_SIZE.
    w.Zeros(PACK_HEADER_SIZE - w.Size());

    std::vector<size_t> positionAt(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const PackFile& f = files[i];
        PackEntryLayout e{};
        e.name = EngineName(f.name);
        e.tableOffset = w.Size();
        e.nameLength = e.name.size();
        e.method = methods[i];
        e.storedSize = stored[i].size();
        // The hash is taken from the lower-cased form, while the name stored behind it keeps its
        // letter case.
        w.U32(NameHash(f.name));
        w.U8(NameLengthCode(e.nameLength));
        w.Bytes(Inverted(e.name));
        e.typeOffset = w.Size();
        w.U8(static_cast<uint8_t>(f.type >= 0 ? f.type : TypeFromName(e.name)));
        w.U8(e.method);
        w.U32(static_cast<uint32_t>(f.bytes.size()));
        w.U32(static_cast<uint32_t>(stored[i].size()));
        positionAt[i] = w.Size();
        w.U64(0);
        // Covers the bytes as stored, so for a zlib entry this is the hash of the compressed
        // stream.
        w.U32(Str_MurmurHash2(stored[i].data(), stored[i].size()));
        image.entries.push_back(std::move(e));
    }
    // Counts the table alone: the header is taken off, and no entry data has been written yet.
    w.PatchU32(tableSizeAt, static_cast<uint32_t>(w.Size() - PACK_HEADER_SIZE));

    for (size_t i = 0; i < files.size(); ++i) {
        PackEntryLayout& e = image.entries[i];
        e.dataOffset = w.Size();
        // Positions count from the start of the pack, not from the end of the table.
        w.PatchU64(positionAt[i], e.dataOffset);
        w.Bytes(stored[i]);
        e.recoveryOffset = w.Size();
        WriteRecovery(w, stored[i], options.recovery);
    }
    image.bytes = w.Take();
    return image;
}

bool WritePack(const std::string& path, const std::vector<PackFile>& files, const PackOptions& options)
{
    // The check comes before any building or writing, so a refused list leaves a file already at
    // the path as it was.
    if (!CheckPackFiles(files).empty()) return false;
    return WriteWholeFile(path, BuildPack(files, options).bytes);
}

std::vector<PackFile> FilesFromFolder(const std::string& root, PackStore store,
                                      std::string (*gameName)(const std::string& diskName))
{
    std::vector<PackFile> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        PackFile f;
        // Joined part by part: a converted part may hold bytes that look like "/".
        for (const auto& part : std::filesystem::relative(it->path(), root, ec)) {
            if (!f.name.empty()) f.name += '\\';
            f.name += gameName ? gameName(part.string()) : part.string();
        }
        f.store = store;
        // A file that cannot be read is left out of the list and the walk goes on.
        if (!ReadWholeFile(it->path().string(), &f.bytes)) continue;
        files.push_back(std::move(f));
    }
    // Directory order is unspecified, so sorting makes the same folder give the same pack. The
    // comparison is by bytes: "B" comes before "a".
    std::sort(files.begin(), files.end(),
              [](const PackFile& a, const PackFile& b) { return a.name < b.name; });
    return files;
}

} // namespace gamedata

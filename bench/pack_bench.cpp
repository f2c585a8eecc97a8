// Reading pack entries against reading the same bytes from loose files: every entry of a
// pack of 2,000 small files, and one 50 MB entry, stored and zlib. The reference beside
// each is the whole-file read of one loose file holding the same bytes (what the loose
// source does); the small files are also read as 2,000 loose files for comparison. Last, the
// block checksum of the pack repair (zlib's CRC-32) beside the byte-table way of computing it.
#include "foundation/pack.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "platform/file_io.h"
#include "tests/foundation/crc_reference.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/pack_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes the same generated bytes into packs and loose files in a fresh temporary folder, then
// times reading them back. The Fixture does all the writing once, makes that folder the working
// directory and surveys the packs, so entry names and relative paths resolve afterwards. The
// reading cases call Data() ahead of their loops, which keeps this setup out of the timing. They
// report content bytes per second, so stored, zlib and loose figures compare directly. A failed
// lookup or read aborts the program instead of yielding a false figure. The checksum cases need no
// files.
constexpr int SMALL_COUNT = 2000;
// 50 * 1,048,576 = 52,428,800 bytes.
constexpr size_t BIG_SIZE = 50u << 20;

// Text-like bytes: zlib gets them to about a third, as with script and table data.
std::string Bytes(size_t n, std::mt19937& rng)
{
    std::string s(n, '\0');
    // Only the letters a to l occur. The generator is the caller's, so successive calls give
    // different text while a fixed seed repeats the whole series.
    for (char& c : s) c = static_cast<char>('a' + rng() % 12);
    return s;
}

struct Fixture {
    std::filesystem::path folder;
    std::vector<std::string> stored, zlib; // lookup names
    // Unpacked size of all the small files together. The zlib case counts with it too, not with
    // the compressed size.
    int64_t smallBytes = 0;

    Fixture()
    {
        // The random suffix keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("qvbench-pack-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder / "loose");
        // From here on names are relative to the new folder; the loose reads depend on this as
        // well.
        std::filesystem::current_path(folder);
        File_InitScrambleTables();
        std::mt19937 rng(1);
        std::vector<gamedata::PackFile> small, smallZ;
        std::string all;
        for (int i = 0; i < SMALL_COUNT; ++i) {
            // Between 512 and 512 + 7679 = 8191 bytes, so the 2000 files come to roughly 8.7 MB.
            std::string bytes = Bytes(512 + rng() % 7680, rng);
            // Ids run from 10000 to 11999. Small2000_LooseFiles builds its paths by the same rule,
            // so the two must change together.
            std::string id = std::to_string(10000 + i);
            // All the packs are surveyed together, so the s and z prefixes keep the stored and the
            // zlib entry of one file apart.
            small.push_back({"s\\" + id + ".bin", bytes, gamedata::PackStore::Stored, -1});
            smallZ.push_back({"z\\" + id + ".bin", bytes, gamedata::PackStore::Zlib, -1});
            stored.push_back("s\\" + id + ".bin");
            zlib.push_back("z\\" + id + ".bin");
            gamedata::WriteWholeFile("loose/" + id + ".bin", bytes);
            all += bytes;
        }
        smallBytes = static_cast<int64_t>(all.size());
        gamedata::WriteWholeFile("small.bin", all);
        gamedata::WritePack("small.kpf", small);
        gamedata::WritePack("smallz.kpf", smallZ);
        std::string big = Bytes(BIG_SIZE, rng);
        gamedata::WriteWholeFile("big.bin", big);
        gamedata::WritePack("big.kpf", {{"big.bin", big, gamedata::PackStore::Stored, -1}});
        gamedata::WritePack("bigz.kpf", {{"bigz.bin", big, gamedata::PackStore::Zlib, -1}});
        // Must follow the last WritePack, so that the survey finds every pack complete.
        if (Pack_Survey() != 0) std::abort();
    }
    ~Fixture()
    {
        std::error_code ec;
        // Steps out of the folder first, since some systems refuse to remove the working
        // directory. The error code overloads keep a failed cleanup from throwing out of the
        // destructor.
        std::filesystem::current_path(folder.parent_path(), ec);
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Data()
{
    // Built by the first call and destroyed at normal program exit, which removes the folder.
    static Fixture f;
    return f;
}

int64_t ReadPacked(const std::string& name)
{
    FileLocator loc;
    // big.bin is both a loose file and a pack entry. Only FOUND_PACK is accepted, so a loose file
    // cannot be measured by mistake.
    if (Pack_FindEntry(&loc, name.c_str()) != FOUND_PACK || Pack_ReadEntry(&loc, name.c_str()) != 0)
        std::abort();
    benchmark::DoNotOptimize(loc.data);
    // The entry's buffer belongs to the caller, so it is freed for each read; the big entries
    // would otherwise pile up 50 MB at a time.
    std::free(loc.data);
    return loc.size;
}

// The loose source's whole-file read: open, size, allocate, read, close.
int64_t ReadLoose(const std::string& path)
{
    PlatFile f;
    if (!f.Open(path)) std::abort();
    int64_t size = f.Size();
    // The extra byte means that even an empty file asks for a block of nonzero size.
    auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (f.ReadAt(0, data, static_cast<size_t>(size)) != size) std::abort();
    benchmark::DoNotOptimize(data);
    std::free(data);
    return size;
}

void Small2000_PackStored(benchmark::State& state)
{
    Data();
    for (auto _ : state)
        for (const auto& name : Data().stored) ReadPacked(name);
    state.SetBytesProcessed(state.iterations() * Data().smallBytes);
}

void Small2000_PackZlib(benchmark::State& state)
{
    Data();
    for (auto _ : state)
        for (const auto& name : Data().zlib) ReadPacked(name);
    state.SetBytesProcessed(state.iterations() * Data().smallBytes);
}

void Small2000_Reference_LooseWholeFile(benchmark::State& state)
{
    Data();
    // One open and one read for the content of all 2000 files, so the gap to the pack cases is the
    // cost of handling entries singly.
    for (auto _ : state) ReadLoose("small.bin");
    state.SetBytesProcessed(state.iterations() * Data().smallBytes);
}

void Small2000_LooseFiles(benchmark::State& state)
{
    Data();
    std::vector<std::string> paths;
    // The paths are made ahead of the loop, so building strings is not timed.
    for (int i = 0; i < SMALL_COUNT; ++i) paths.push_back("loose/" + std::to_string(10000 + i) + ".bin");
    for (auto _ : state)
        for (const auto& p : paths) ReadLoose(p);
    state.SetBytesProcessed(state.iterations() * Data().smallBytes);
}

void Big50MB_PackStored(benchmark::State& state)
{
    Data();
    for (auto _ : state) ReadPacked("big.bin");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BIG_SIZE));
}

void Big50MB_PackZlib(benchmark::State& state)
{
    Data();
    for (auto _ : state) ReadPacked("bigz.bin");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BIG_SIZE));
}

void Big50MB_Reference_LooseWholeFile(benchmark::State& state)
{
    Data();
    for (auto _ : state) ReadLoose("big.bin");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BIG_SIZE));
}

// 4 MB checked in repair blocks, as the pack repair checks an entry.
constexpr size_t CRC_BYTES = 4u << 20;

// The checksum is a template argument, so both ways run the same loop over the same seeded bytes.
template <uint32_t (*Crc)(const void*, size_t)> void Crc32Blocks(benchmark::State& state)
{
    std::mt19937 rng(3);
    const std::string bytes = Bytes(CRC_BYTES, rng);
    for (auto _ : state) {
        uint32_t sum = 0;
        // Each step takes a full block, so CRC_BYTES has to stay a multiple of PACK_BLOCK_SIZE or
        // the last one would read past the string. XOR folds every result into sum, so no call can
        // be optimized away.
        for (size_t at = 0; at < CRC_BYTES; at += PACK_BLOCK_SIZE)
            sum ^= Crc(bytes.data() + at, PACK_BLOCK_SIZE);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(CRC_BYTES));
}

void Crc32_4MB_Blocks(benchmark::State& state)
{
    Crc32Blocks<Str_Crc32>(state);
}

void Crc32_4MB_Blocks_Reference_ByteTable(benchmark::State& state)
{
    Crc32Blocks<qvtest::ReferenceCrc32>(state);
}

} // namespace

BENCHMARK(Small2000_PackStored)->Unit(benchmark::kMillisecond);
BENCHMARK(Small2000_PackZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(Small2000_Reference_LooseWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Small2000_LooseFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(Big50MB_PackStored)->Unit(benchmark::kMillisecond);
BENCHMARK(Big50MB_PackZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(Big50MB_Reference_LooseWholeFile)->Unit(benchmark::kMillisecond);
// Shown in microseconds, as these cases handle only 4 MB in memory.
BENCHMARK(Crc32_4MB_Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(Crc32_4MB_Blocks_Reference_ByteTable)->Unit(benchmark::kMicrosecond);

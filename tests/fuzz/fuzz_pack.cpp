// Fuzzes the pack survey and the entry reader: the input becomes a pack in a private game
// folder (on odd sizes also its own update pack, so the duplicate check and hiding run),
// the survey indexes it, and every indexed entry is looked up by its stored name and read.
// Seeds are the writer's own packs.
#include "tests/fuzz/fuzz.h"

#include "foundation/err.h"
#include "foundation/pack_internal.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "tools/gamedata/pack_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

constexpr int MAX_ROWS_READ = 64;

// A folder of our own, removed at exit.
struct FuzzFolder {
    std::filesystem::path path;
    FuzzFolder()
    {
        // Every input is written as a file: memory-backed storage keeps the run short.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
        path = base / ("qvfuzz-pack-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        File_InitScrambleTables();
        // Reports compose but show nothing; boxes take their default answer unseen.
        g_errDialogShown = 1;
        g_errShowBox = [](const PlatBox& box) { return box.defaultId; };
    }
    ~FuzzFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Our folder is current while one input runs (the survey scans "."), and the caller's again
// afterwards, so that the fuzzer's own relative paths (corpus, findings) keep their meaning.
struct InFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~InFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
};

void WriteFile(const char* name, const uint8_t* data, size_t size)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadRow(int row)
{
    PackHandle h;
    if (Pack_Open(&h, g_packFiles[g_packOfEntry[row]].c_str()) != 0) return;
    char name[PACK_NAME_MAX + 1];
    uint8_t type;
    if (Pack_ReadEntryName(&h, g_packEntryPos[row], name, &type) < 0) return;
    Pack_Close(&h);
    Str_LowerPath(name);
    FileLocator loc;
    if (Pack_FindEntry(&loc, name) != FOUND_PACK) return;
    if (Pack_ReadEntry(&loc, name) == 0) std::free(loc.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    InFolder here(folder.path);
    WriteFile("data.kpf", data, size);
    std::error_code ec;
    if (size % 2)
        WriteFile("update1.kpf", data, size);
    else
        std::filesystem::remove("update1.kpf", ec);

    if (Pack_Survey() == 0) {
        for (int row = 0; row < g_packEntryCount && row < MAX_ROWS_READ; ++row) ReadRow(row);
        // A locator pointing anywhere in the pack must not read outside it either.
        if (g_packCount > 0 && size >= 8) {
            FileLocator loc;
            loc.packNumber = 0;
            loc.entryPosition =
                static_cast<int64_t>(data[size - 1] | data[size - 2] << 8 | data[size - 3] << 16);
            if (Pack_ReadEntry(&loc, "anywhere") == 0) std::free(loc.data);
        }
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using gamedata::PackFile;
    using gamedata::PackStore;
    std::string text, noise;
    std::mt19937 rng(7);
    for (int i = 0; i < 2600; ++i) {
        text += static_cast<char>('a' + rng() % 6);
        noise += static_cast<char>(rng());
    }
    std::vector<PackFile> files = {
        {"kvbin\\kvcfg.kbn", text.substr(0, 300), PackStore::Zlib, -1},
        {"Graphics/Sky.PNG", noise, PackStore::Stored, -1},
        {"画像\\立ち絵.bmp", text, PackStore::Zlib, -1},
        {"empty", "", PackStore::Stored, -1},
    };
    seeds.push_back(gamedata::BuildPack(files).bytes);
    gamedata::PackOptions bare;
    bare.recovery = false;
    seeds.push_back(gamedata::BuildPack(files, bare).bytes);
    seeds.push_back(gamedata::BuildPack({}).bytes);

    // One damaged block in each entry with data, so the repair runs from the start.
    gamedata::PackImage damaged = gamedata::BuildPack(files);
    for (const auto& e : damaged.entries)
        if (e.storedSize > 1100) damaged.bytes[e.dataOffset + 1100] ^= 0x20;
    seeds.push_back(damaged.bytes);
}

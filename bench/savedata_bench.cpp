// Saving and loading a game's state: 1,000 variables (integers, reals and strings, as three
// group records) and 4 or 16 1280x720 layers, written into an existing save file (the rewrite
// a game's save slot sees) and read back record by record. Beside each, in the same run, what
// its bytes cost at the bottom: zlib's compress2 (level 1) and uncompress of the same bodies,
// and a plain write of the file's size followed by fsync. The table at the end gives the
// save's overhead over compress2 alone, in elapsed time and in the process's CPU time (the
// difference is mostly the wait for the disk in fsync, which a busy disk stretches).
//
// On a busy machine --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// gives steadier figures (the table then shows the medians).
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "layers/blend.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "platform/file_io.h"
#include "savedata/save_reader.h"
#include "savedata/save_writer.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/save_file.h"
#include "vm/var.h"

#include "bench/table_reporter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// MOST_LAYERS must be at least the largest entry of LAYER_COUNTS, since Fixture looks up layers 0
// to layers - 1 and MakeState creates only this many.
constexpr int32_t LAYER_W = 1280, LAYER_H = 720, MOST_LAYERS = 16;
// The variables take numbers 1000 to 1999: 500 + 250 + 250 from FIRST_VAR, which ends just below
// the 2000 given to Var_AllocTable. Raising a count means raising that size too.
constexpr int32_t FIRST_VAR = 1000, INTS = 500, REALS = 250, TEXTS = 250;
// Data knows only these two counts; a new entry here needs a fixture of its own there, or it would
// be measured on the 16-layer one.
const int LAYER_COUNTS[] = {4, 16};

std::string LayerPath(int k)
{
    // MakeState creates the layers by these paths, and Save and Load find them again by the same
    // paths.
    return "W0/cg" + std::to_string(k);
}

void MakeVariable(int32_t v, uint8_t type, int32_t elements, std::mt19937& rng)
{
    // The shape goes into the record before the Var_Create call. One element makes a plain
    // variable with no dimensions; 100 elements make dimCount 1 and dims[0] 100.
    VarRecord* rec = g_varTable[v];
    rec->dimCount = elements > 1 ? 1 : 0;
    rec->dims[0] = elements > 1 ? elements : 0;
    rec->group = 1;
    if (type == VAR_INT) Var_CreateInt(v, 0);
    if (type == VAR_REAL) Var_CreateReal(v, 0);
    if (type == VAR_STRING) Var_CreateString(v, "", 0);
    for (int32_t k = 0; k < elements; ++k) {
        if (type == VAR_INT) Var_SetInt(v, k, static_cast<int64_t>(rng() % 100000));
        if (type == VAR_REAL) Var_SetReal(v, k, rng() / 7.0);
        if (type == VAR_STRING) Var_SetString(v, k, ("フラグ" + std::to_string(rng() % 1000) + "番目の選択").c_str());
    }
}

// A picture as games' event pictures are: smooth shading with grain, and a transparent margin.
void PaintLayer(LayerRecord* r, uint32_t seed)
{
    // A fixed seed gives the same picture in each run, so the compressed sizes stay comparable
    // between runs.
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < r->height; ++y)
        for (int32_t x = 0; x < r->width; ++x) {
            uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
            // The cast keeps the low eight bits, so the shade wraps for later layers: seed 15 adds
            // 600, which is 88 modulo 256. The grain of 0 to 5 keeps neighbouring pixels from
            // being an exact gradient.
            p[0] = static_cast<uint8_t>((x * 200 / r->width + seed * 40) + rng() % 6);
            p[1] = static_cast<uint8_t>((y * 180 / r->height) + rng() % 6);
            p[2] = static_cast<uint8_t>(((x + y) * 90 / (r->width + r->height)) + 60 + rng() % 6);
            // At 1280 wide, columns 0 to 63 and 1216 to 1279 are transparent and the 1152 between
            // them opaque. The colour bytes are still written in the margin, so it does not
            // compress as a run of zeros.
            p[3] = x < 64 || x >= r->width - 64 ? 0 : 255;
        }
}

// The engine's state, made once: the variables and the most layers any case saves.
void MakeState()
{
    Var_AllocTable(2000);
    std::mt19937 rng(1);
    int32_t v = FIRST_VAR;
    // Every 25th variable is an array: 20 arrays of 100 integers and 480 single ones, 2,480 values
    // in all. The reals come to 440 values and the strings to 340 in the same way.
    for (int32_t k = 0; k < INTS; ++k) MakeVariable(v++, VAR_INT, k % 25 == 0 ? 100 : 1, rng);
    for (int32_t k = 0; k < REALS; ++k) MakeVariable(v++, VAR_REAL, k % 25 == 0 ? 20 : 1, rng);
    for (int32_t k = 0; k < TEXTS; ++k) MakeVariable(v++, VAR_STRING, k % 25 == 0 ? 10 : 1, rng);

    Px_InitKernels();
    Blend_InitTables();
    g_logicalWidth = LAYER_W;
    g_logicalHeight = LAYER_H;
    auto* root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
    root->payload = Px_AllocZeroed(sizeof(LayerRecord));
    Layer_InitRootRecord(root);
    // The root has to be in place before the loop below, which hangs the layer nodes under
    // g_layerRoot.
    g_layerRoot = root;
    std::strcpy(g_layerPath, "W0");
    Layer_Create("W0", LAYER_W, LAYER_H, 1);
    for (int k = 0; k < MOST_LAYERS; ++k) {
        TreeNode* node = Layer_CreateNode(g_layerRoot, LayerPath(k).c_str(), 0, k + 1);
        LayerRecord* r = Tree_NewLayerRecord(node);
        r->width = LAYER_W;
        r->height = LAYER_H;
        r->pixels = Layer_NewPixelBuffer(LAYER_W, LAYER_H);
        PaintLayer(r, static_cast<uint32_t>(k));
    }
}

// A save slot of `layers` layers beside the variables, written once, and the bodies it holds.
struct Fixture {
    int layers;
    std::filesystem::path folder;
    std::string name;
    std::string file;
    // Entry k here and entry k of stored are the same body in its two forms; Uncompress relies on
    // that to size its output.
    std::vector<std::string> bodies; // every body as saved, uncompressed
    std::vector<std::string> stored; // and compressed
    size_t fileBytes = 0;

    explicit Fixture(int layerCount) : layers(layerCount)
    {
        // The random number keeps the folders of the two fixtures, and of benchmarks running side
        // by side, apart.
        folder = std::filesystem::temp_directory_path() / ("qvbench-save-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        // This is a global, so after both fixtures are made it names the folder of the later one.
        // Save passes the full path of its own file as well.
        std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s/", folder.string().c_str());
        name = "slot" + std::to_string(layers) + ".sd";
        file = (folder / name).string();
        // This first save creates the file, so the timed ones rewrite an existing slot. Failure
        // aborts, as there is no benchmark state yet to report it to.
        if (Save() != 0) std::abort();

        // The bodies the file holds, for the references.
        std::string bytes;
        gamedata::ReadWholeFile(file, &bytes);
        fileBytes = bytes.size();
        gamedata::SaveFileView view;
        if (!gamedata::ParseSaveFile(bytes, &view)) std::abort();
        for (const gamedata::SaveRecord& r : view.records) {
            if (r.kind == gamedata::SAVE_GROUP) {
                // A group record is a chain of blocks, each with a 12-byte header: the stored size
                // at offset 4, the original size at offset 8, then the compressed bytes. With a
                // stored size of 100, the first body fills bytes 12 to 111 and the next block
                // starts at 112.
                for (size_t at = 0; at < r.stored.size();) {
                    const uint32_t storedSize = gamedata::LoadU32(r.stored, at + 4);
                    const uint32_t original = gamedata::LoadU32(r.stored, at + 8);
                    AddBody(r.stored.substr(at + 12, storedSize), original);
                    at += 12 + storedSize;
                }
            } else {
                // A record of another kind holds a single compressed body, with its original size
                // kept in the record itself.
                AddBody(r.stored, r.originalSize);
            }
        }
    }
    // The error_code form does not throw for a failed removal, which would be fatal in a
    // destructor. A copied Fixture would delete the folder when it died, so callers take Data's
    // result by reference.
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void AddBody(const std::string& compressed, uint32_t original)
    {
        std::string body;
        // Inflating here also checks the parsing above: a wrong offset or size stops the program
        // before anything is timed.
        if (!gamedata::InflateSaved(compressed, original, &body)) std::abort();
        bodies.push_back(body);
        stored.push_back(compressed);
    }

    // One save of everything into the slot: three group records and the layers.
    int Save() const
    {
        // Pending slots count from 0 and the records Load asks for count from 1. Groups fill slots
        // 0 to 2 and are read as records 1 to 3; layer k goes to slot 3 + k and is read as record
        // 4 + k. Both methods must change together.
        for (int t = 1; t <= 3; ++t)
            if (Sd_BuildPending(t - 1, {nullptr, 0, true, 0}, 1, t) != 0) return -1;
        for (int k = 0; k < layers; ++k) {
            const LayerRecord* r = Layer_Record(Tree_FindPath(g_layerRoot, LayerPath(k).c_str(), 0));
            if (Sd_BuildPending(3 + k, {r, 0, true, 0}, 0, 0) != 0) return -1;
        }
        return Sd_WritePending(CMD_SAVE_RECORDS, {name, folder.string() + "/" + name});
    }

    // Every record read back: the groups into their variables, the layers into theirs.
    int Load() const
    {
        // The source keeps a bare pointer to this file, so it must stay open until the last record
        // is read. Opening it is part of the measured load.
        PlatFile in;
        if (!in.Open(file)) return -1;
        const SdSource source{&in, static_cast<uint64_t>(in.Size()),
                              [](const void* c, uint64_t at, void* out, size_t n) {
                                  // The lambda captures nothing and gets the file through its
                                  // first argument. A short read counts as failure, because ReadAt
                                  // must return exactly n.
                                  return static_cast<const PlatFile*>(c)->ReadAt(static_cast<int64_t>(at), out, n) ==
                                         static_cast<int64_t>(n);
                              }};
        const SdFileName shown{name, name};
        for (int n = 1; n <= 3; ++n)
            if (Sd_LoadRecord(CMD_LOAD_SAVE_RECORD, source, n, {nullptr, nullptr, false, 0, false, 0}, shown) != 0)
                return -1;
        for (int k = 0; k < layers; ++k) {
            // The target takes a raw pointer into this string, so it is held in a local that
            // outlives the Sd_LoadRecord call.
            const std::string path = LayerPath(k);
            const SdLoadTarget target{Tree_FindPath(g_layerRoot, path.c_str(), 0), path.c_str(), false, 0, false, 0};
            if (Sd_LoadRecord(CMD_LOAD_SAVE_RECORD, source, 4 + k, target, shown) != 0) return -1;
        }
        return 0;
    }
};

Fixture& Data(int layers)
{
    // The first call builds both fixtures, whichever count it asks for, and needs the variables
    // and layers of MakeState. Being static, they are destroyed at normal exit, which removes
    // their folders.
    static Fixture four(4), sixteen(16);
    return layers == 4 ? four : sixteen;
}

std::string Case(const char* what, int layers)
{
    // Registration and the table both build names here, for example "Save/quorva/layers:4", so
    // that the lookups match.
    return std::string(what) + "/layers:" + std::to_string(layers);
}

void SaveQuorva(benchmark::State& state, int layers)
{
    const Fixture& f = Data(layers);
    for (auto _ : state)
        if (f.Save() != 0) state.SkipWithError("the save failed");
}

void LoadQuorva(benchmark::State& state, int layers)
{
    const Fixture& f = Data(layers);
    for (auto _ : state)
        if (f.Load() != 0) state.SkipWithError("the load failed");
}

void Compress2(benchmark::State& state, int layers)
{
    const Fixture& f = Data(layers);
    std::vector<std::string> out;
    // compressBound gives the worst-case size, so compress2 cannot run out of room. Allocating
    // before the loop keeps that cost out of the reference.
    for (const std::string& b : f.bodies) out.emplace_back(compressBound(b.size()), '\0');
    for (auto _ : state)
        for (size_t k = 0; k < f.bodies.size(); ++k) {
            const std::string& b = f.bodies[k];
            // n goes in as the room available and comes back as the bytes written, so it is set
            // afresh for each call.
            uLongf n = out[k].size();
            compress2(reinterpret_cast<Bytef*>(out[k].data()), &n, reinterpret_cast<const Bytef*>(b.data()), b.size(), 1);
            benchmark::DoNotOptimize(n);
        }
}

void Uncompress(benchmark::State& state, int layers)
{
    const Fixture& f = Data(layers);
    std::vector<std::string> out;
    // The exact original sizes are known from the fixture, so each buffer is just large enough.
    for (const std::string& b : f.bodies) out.emplace_back(b.size(), '\0');
    for (auto _ : state)
        for (size_t k = 0; k < f.stored.size(); ++k) {
            const std::string& s = f.stored[k];
            uLongf n = out[k].size();
            uncompress(reinterpret_cast<Bytef*>(out[k].data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
            benchmark::DoNotOptimize(n);
        }
}

// The file's size written to a file of its own and synced.
void WriteFsync(benchmark::State& state, int layers)
{
    const Fixture& f = Data(layers);
    const std::string bytes(f.fileBytes, 'x');
    // The file sits in the save's own folder, so both writes reach the same file system, and the
    // fixture's destructor removes it.
    const std::string path = (f.folder / "plain.bin").string();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The tests run in order: a short write counts as failure, and fsync is reached only after
        // a full write. It lies inside the loop so that the wait for the disk is timed.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0)
            state.SkipWithError("the plain write failed");
        ::close(fd);
    }
}

void PrintTable(const TableReporter& rep)
{
    for (int layers : LAYER_COUNTS) {
        const Fixture& f = Data(layers);
        // The pixels alone are 3,686,400 bytes a layer, so about 14.7 MB of this sum for 4 layers
        // and 59.0 MB for 16.
        size_t raw = 0;
        for (const std::string& b : f.bodies) raw += b.size();
        const std::string save = Case("Save/quorva", layers), load = Case("Load/quorva", layers);
        const std::string deflate = Case("Save/zlib_compress2_level1", layers);
        const std::string inflate = Case("Load/zlib_uncompress", layers);
        const double plain = rep.Get(Case("Save/write_fsync", layers));
        std::printf("\n1,000 variables and %d %dx%d layers: %.1f MB of bodies, a %.1f MB save file\n", layers, LAYER_W,
                    LAYER_H, raw / 1e6, f.fileBytes / 1e6);
        std::printf("%-34s %9s %16s %14s %9s %14s %18s\n", "", "ms", "vs zlib alone", "overhead", "CPU ms",
                    "CPU overhead", "vs write+fsync");
        // One line of ours beside its reference: elapsed and CPU time, and their ratios.
        const auto line = [&rep, plain](const char* what, const std::string& ours, const std::string& ref,
                                        bool againstPlain) {
            // With ours at 150 ms and the reference at 100 ms, the ratio is 1.50 and the overhead
            // 50.0%. The tests for zero below print 0 where a reference has no time.
            const double ms = rep.Get(ours), refMs = rep.Get(ref), cpu = rep.GetCpu(ours),
                         refCpu = rep.GetCpu(ref);
            // Formatted as text so that the column can stay blank for the load, which has no plain
            // write to compare with.
            char vsPlain[32] = "";
            if (againstPlain) std::snprintf(vsPlain, sizeof vsPlain, "%.2f", plain > 0 ? ms / plain : 0);
            std::printf("%-34s %9.2f %16.2f %13.1f%% %9.2f %13.1f%% %18s\n", what, ms,
                        refMs > 0 ? ms / refMs : 0, refMs > 0 ? 100 * (ms / refMs - 1) : 0, cpu,
                        refCpu > 0 ? 100 * (cpu / refCpu - 1) : 0, vsPlain);
        };
        const auto reference = [&rep](const char* what, const std::string& ref) {
            std::printf("%-34s %9.2f %16s %14s %9.2f %14s %18s\n", what, rep.Get(ref), "1.00", "",
                        rep.GetCpu(ref), "", "");
        };
        line("save (rewrite of the slot)", save, deflate, true);
        reference("zlib compress2, level 1", deflate);
        std::printf("%-34s %9.2f %16s %14s %9s %14s %18s\n", "write + fsync of the file's size", plain, "",
                    "", "", "", "1.00");
        line("load (every record)", load, inflate, false);
        reference("zlib uncompress", inflate);
    }
}

void Register(const std::string& name, void (*fn)(benchmark::State&, int), int layers)
{
    // The lambda runs long after Register has returned, so it copies fn and layers. UseRealTime
    // makes elapsed time decide the number of iterations, as a save waiting in fsync uses little
    // CPU time.
    benchmark::RegisterBenchmark(Case(name.c_str(), layers).c_str(), [fn, layers](benchmark::State& s) { fn(s, layers); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    // The state must exist before the first Data call, whose fixtures save it at once.
    MakeState();
    for (int layers : LAYER_COUNTS) {
        // Building the fixtures here keeps their first save and parsing out of the timed
        // functions.
        Data(layers);
        Register("Save/quorva", SaveQuorva, layers);
        Register("Save/zlib_compress2_level1", Compress2, layers);
        Register("Save/write_fsync", WriteFsync, layers);
        Register("Load/quorva", LoadQuorva, layers);
        Register("Load/zlib_uncompress", Uncompress, layers);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}

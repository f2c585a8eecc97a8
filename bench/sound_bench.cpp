// The cost of sound: 32 Ogg Vorbis streams playing at once through the whole engine path
// (the sound thread's ticks with their refills, which reopen and seek each stream, and the
// mixer putting them out at 44,100 Hz), beside the same 32 streams decoded by libvorbisfile
// alone, each kept open and read straight through. One iteration is one second of sound, so
// its time is the fraction of one core the work takes.
//
// Also how long a sound waits for the output after a quiet stretch, when the device was
// closed for the quiet and opens again, beside the wait for the next pull of a device that
// runs (SDL_AUDIODRIVER picks the driver, dummy unless set).
//
// Usage: build/bench/sound_bench   (prints the figures and their ratios at the end)
#define OV_EXCLUDE_STATIC_CALLBACKS
#include "bench/table_reporter.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "layers/layer.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_record.h"
#include "tools/gamedata/sound_files.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int STREAMS = 32;
constexpr uint32_t TICK_MS = 10, TICK_FRAMES = 441;

// Ten seconds of music-like sound: two tones and some noise, stereo 44.1 kHz.
const std::string& OggImage()
{
    static const std::string image = [] {
        gamedata::Pcm pcm = gamedata::SineTone(2, 44100, 220, 6000, 10.0);
        const gamedata::Pcm upper = gamedata::SineTone(2, 44100, 1375, 3000, 10.0);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-800, 800);
        for (size_t k = 0; k < pcm.samples.size(); ++k)
            pcm.samples[k] = static_cast<int16_t>(pcm.samples[k] + upper.samples[k] + noise(rng));
        return gamedata::OggFile(pcm, 0.4f);
    }();
    return image;
}

void Engine(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "qv-sound-bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "music.ogg", std::ios::binary) << OggImage();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Plat_FakeClockStart(1000);
    if (!g_soundRoot) {
        Layer_RegisterTreeOwner();
        Snd_RegisterTreeOwner();
        g_logicalWidth = g_logicalHeight = 1; // the layer root's picture
        Tree_CreateRoots();
    }
    Snd_StartManual();
    std::vector<TreeNode*> nodes;
    for (int k = 0; k < STREAMS; ++k) {
        TreeNode* node;
        {
            std::lock_guard<std::mutex> g(g_lock);
            node = Tree_CreateNode(g_soundRoot, ("S0/m" + std::to_string(k)).c_str(), 0, 1);
            Tree_AttachSoundRecord(node);
            Snd_Record(node)->kind = SND_KIND_OGG;
        }
        Snd_WaitDone(Snd_Post(node, SND_CMD_LOAD, 0, "music.ogg"));
        Snd_WaitDone(Snd_Post(node, SND_CMD_START_MS, k * 250));
        Snd_WaitDone(Snd_Post(node, SND_CMD_VOLUME, 40));
        Snd_WaitDone(Snd_Post(node, SND_CMD_PLAY, 0));
        nodes.push_back(node);
    }
    int16_t out[TICK_FRAMES * 2];
    for (auto _ : state) {
        for (uint32_t t = 0; t < 1000; t += TICK_MS) {
            Plat_AudioRender(out, TICK_FRAMES);
            Plat_FakeClockAdvance(TICK_MS);
            Snd_ServiceTick();
        }
        benchmark::DoNotOptimize(out[0]);
    }
    int playing = 0;
    for (TreeNode* node : nodes) playing += Snd_Record(node)->state.load() >= SND_STATE_FADING;
    if (playing != STREAMS) state.SkipWithError("a stream stopped");
    Snd_StopManual();
    Plat_FakeClockStop();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

struct Memory {
    const std::string* image;
    size_t pos;
};
size_t Read(void* dst, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->image->size() - m->pos);
    std::memcpy(dst, m->image->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}
int Seek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(m->pos) : m->image->size();
    if (base + offset < 0 || base + offset > static_cast<int64_t>(m->image->size())) return -1;
    m->pos = static_cast<size_t>(base + offset);
    return 0;
}
long Tell(void* source)
{
    return static_cast<long>(static_cast<Memory*>(source)->pos);
}

void VorbisfileAlone(benchmark::State& state)
{
    const std::string& image = OggImage();
    std::vector<Memory> sources(STREAMS, Memory{&image, 0});
    std::vector<OggVorbis_File> files(STREAMS);
    const ov_callbacks callbacks = {Read, Seek, nullptr, Tell};
    for (int k = 0; k < STREAMS; ++k) {
        ov_open_callbacks(&sources[k], &files[k], nullptr, 0, callbacks);
        ov_pcm_seek(&files[k], static_cast<ogg_int64_t>(k) * 11025);
    }
    std::vector<char> pcm(4096);
    for (auto _ : state) {
        for (OggVorbis_File& f : files) {
            for (long left = 44100 * 4; left > 0;) {
                int bitstream = 0;
                const long n = ov_read(&f, pcm.data(), static_cast<int>(std::min<long>(left, 4096)), 0, 2, 1, &bitstream);
                if (n <= 0) {
                    ov_pcm_seek(&f, 0);
                    continue;
                }
                left -= n;
            }
        }
        benchmark::DoNotOptimize(pcm[0]);
    }
    for (OggVorbis_File& f : files) ov_clear(&f);
}

// Waits until the device has pulled the mix once more; false after two seconds without.
bool WaitForPull()
{
    const uint64_t before = Plat_AudioMixedFrames();
    for (const uint32_t start = Plat_TickMs(); Plat_AudioMixedFrames() == before;) {
        if (Plat_TickMs() - start > 2000) return false;
        std::this_thread::yield();
    }
    return true;
}

// A sound starting after a quiet stretch: the device opens again and pulls its first period.
void OutputReopen(benchmark::State& state)
{
    if (Plat_AudioOpen() != 0) return state.SkipWithError("no audio device");
    for (auto _ : state) {
        state.PauseTiming();
        Plat_AudioQuiet(1);
        const bool closed = Plat_AudioPaused() == 1;
        state.ResumeTiming();
        Plat_AudioQuiet(0);
        if (!closed || !WaitForPull()) {
            state.SkipWithError("the device did not close or open again");
            break;
        }
    }
    Plat_AudioClose();
}

// The same start on a device that runs: it waits for the device's next period.
void OutputRunning(benchmark::State& state)
{
    if (Plat_AudioOpen() != 0) return state.SkipWithError("no audio device");
    for (auto _ : state) {
        state.PauseTiming();
        WaitForPull();
        // Somewhere inside the period, as a command finds the device.
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
        state.ResumeTiming();
        if (!WaitForPull()) {
            state.SkipWithError("the device stopped pulling");
            break;
        }
    }
    Plat_AudioClose();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Sound/32_ogg_streams/engine", Engine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("Sound/32_ogg_streams/vorbisfile_alone", VorbisfileAlone)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::RegisterBenchmark("Sound/start_after_quiet/reopen", OutputReopen)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Sound/start_after_quiet/running_device", OutputRunning)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time: the share of one core, whatever else the machine runs meanwhile.
    const double engine = reporter.GetCpu("Sound/32_ogg_streams/engine") / 1000.0;
    const double alone = reporter.GetCpu("Sound/32_ogg_streams/vorbisfile_alone") / 1000.0;
    std::printf("\n32 Ogg Vorbis streams, 44.1 kHz stereo, one second of sound per iteration (CPU time):\n");
    std::printf("  %-46s %6.1f %% of one core\n", "engine (sound ticks, refills, mixer)", engine * 100.0);
    std::printf("  %-46s %6.1f %% of one core\n", "libvorbisfile alone (decode only)", alone * 100.0);
    if (alone > 0) std::printf("  engine / libvorbisfile alone: %.2f\n", engine / alone);
    const double reopen = reporter.Get("Sound/start_after_quiet/reopen");
    const double running = reporter.Get("Sound/start_after_quiet/running_device");
    std::printf("\nA sound's wait for the output after a quiet stretch (driver %s, wall time):\n",
                std::getenv("SDL_AUDIODRIVER"));
    std::printf("  %-46s %6.2f ms\n", "device closed for quiet, opened again", reopen);
    std::printf("  %-46s %6.2f ms\n", "device running, its next pull", running);
    benchmark::Shutdown();
    return 0;
}

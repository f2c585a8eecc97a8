// Movies played by the quorva program, headless, with SDL's disk audio driver: for each kind
// of movie a game may ship, how long the play command takes (it opens the movie; the first
// movie of a run also loads FFmpeg's libraries), when the tone comes out after it, the longest
// silence inside the tone (the movies' tones have none), how long the device took to put the
// tone out (the disk driver keeps its own pace), and when the script's movie query
// first says the movie no longer plays, each beside the movie's own length (and the longest
// gap its file has). The movies are four seconds long. Each kind is played QV_MOVIE_RUNS times
// (default 3), the kinds interleaved; the medians are printed, and the worst of the runs
// beside them.
//
//   build/bench/movie_bench
#include "tests/app/movie_runs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int FRAMES_PER_SHOT = 10; // ten shots: four seconds

int Runs()
{
    const char* v = std::getenv("QV_MOVIE_RUNS");
    const int n = v ? std::atoi(v) : 3;
    return n > 0 ? n : 3;
}

std::map<std::string, std::vector<movierun::Figures>> g_figures;

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PlayKind(benchmark::State& state, const movierun::Kind& kind)
{
    for (auto _ : state) {
        movierun::Figures f = movierun::Play(kind);
        if (!f.ran) {
            state.SkipWithError(f.failure.c_str());
            return;
        }
        state.counters["play_command_ms"] = f.openMs;
        state.counters["tone_start_ms"] = f.toneStartMs;
        state.counters["longest_gap_ms"] = f.longestGapMs;
        state.counters["tone_ms"] = f.toneMs;
        state.counters["tone_out_ms"] = f.toneOutMs;
        state.counters["end_after_length_ms"] = f.endMs - f.lengthMs;
        g_figures[kind.name].push_back(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = Runs();
    // Interleaved: each round plays every kind once, so a busy spell of the machine falls on
    // all kinds alike.
    for (int round = 0; round < runs; ++round)
        for (const movierun::Kind& kind : movierun::Kinds(FRAMES_PER_SHOT))
            benchmark::RegisterBenchmark(("Movie/" + std::string(kind.name)).c_str(), PlayKind, kind)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nMovies in the quorva program, disk audio driver, median of %d runs (worst in brackets);\n"
                "times after the play command returned, which is when the movie starts:\n",
                runs);
    std::printf("  %-32s %9s | %15s | %15s | %15s | %15s | %9s | %15s | %s\n", "kind", "length ms",
                "command 71 ms", "tone out ms", "tone in wall ms", "longest gap ms", "file's gap",
                "end seen ms", "end - length");
    for (const movierun::Kind& kind : movierun::Kinds(FRAMES_PER_SHOT)) {
        const std::vector<movierun::Figures>& all = g_figures[kind.name];
        if (all.empty()) continue;
        std::vector<double> open, start, pace, gap, end;
        for (const movierun::Figures& f : all) {
            open.push_back(f.openMs);
            if (f.toneStartMs >= 0) start.push_back(f.toneStartMs);
            if (f.toneStartMs >= 0) pace.push_back(f.toneOutMs);
            gap.push_back(f.longestGapMs);
            end.push_back(f.endMs);
        }
        auto cell = [](const std::vector<double>& v, const char* format) {
            char text[40] = "-";
            if (!v.empty())
                std::snprintf(text, sizeof text, format, Median(v), *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        const bool sound = kind.spec.toneHz > 0;
        const double length = all[0].lengthMs;
        std::vector<double> tone;
        for (const movierun::Figures& f : all)
            if (f.toneStartMs >= 0) tone.push_back(f.toneMs);
        char put[40] = "-";
        if (sound && !tone.empty())
            std::snprintf(put, sizeof put, "%5.0f in %5.0f", Median(tone), Median(pace));
        std::printf("  %-32s %9.0f | %15s | %15s | %15s | %15s | %9s | %15s | %+5.0f\n", kind.name, length,
                    cell(open, "%6.0f (%6.0f)").c_str(),
                    cell(sound ? start : std::vector<double>{}, "%6.0f (%6.0f)").c_str(), put,
                    cell(sound ? gap : std::vector<double>{}, "%6.1f (%6.1f)").c_str(), sound ? "0" : "-",
                    cell(end, "%6.0f (%6.0f)").c_str(), Median(end) - length);
    }
    benchmark::Shutdown();
    return 0;
}

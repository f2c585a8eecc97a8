// The quorva program as a player runs it, measured from outside.
//
// Start-up: from the moment the process is spawned to the first script instruction, which
// is a message box written to standard error (headless). Beside it, as
// the reference, Lua 5.4 started the same way to its first statement, which writes a line.
//
// Frame pacing: a game at 60 frames a second whose script measures every frame's period on
// the engine clock for QV_PACING_SECONDS seconds (default 2; 10 for the figures) and reports
// the count, the mean and the worst period; then a second run whose script only waits as
// long, for the processor time an idle game takes.
//
// Idle: an idle game's processor share in steady state, from two runs waiting 3 s and 13 s
// (the difference cancels start-up and shutdown), beside a plain 60 Hz sleep loop measured
// the same way. Headless (dummy driver) and, when Xvfb is
// installed, in a real window on an X server of its own; each on the main thread and on the
// engine thread. The references: the ideal period (1000/60 ms), and a plain loop sleeping to
// a 60 Hz schedule on this machine, which shows how late the machine itself wakes sleepers.
//
// The children run as the program tests run them (tests/support/process.h): standard error
// goes to a file that is watched for the expected text every millisecond, the same way for
// the engine and for its reference.
#include "tests/support/process.h"
#include "tests/support/testing.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/system_vars.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int Seconds()
{
    const char* v = std::getenv("QV_PACING_SECONDS");
    const int s = v ? std::atoi(v) : 2;
    return s > 0 ? s : 2;
}

fs::path FreshFolder(const char* stem)
{
    fs::path dir = fs::temp_directory_path() / (std::string(stem) + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    return dir;
}

// ---- Start-up ------------------------------------------------------------------------

struct StartGame {
    fs::path folder = FreshFolder("qvbench-start-");
    StartGame()
    {
        gamedata::CompiledGame game;
        game.variables = gamedata::SystemVarDefinitions();
        gamedata::ScriptWriter w(0);
        w.Label("SYSTEM_START");
        w.Command(CMD_MESSAGE_BOX,
                  {{0, "\"S\"", gamedata::EVAL_STRING}, {1, "\"first\"", gamedata::EVAL_STRING}});
        w.Command(CMD_END_PROGRAM);
        w.AddTo(game);
        if (!game.WritePacked(folder.string())) std::abort();
    }
    ~StartGame()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Starts argv with the environment changes `env` and waits until its standard error holds
// `text`: the milliseconds that took, or a negative value when it never came.
double MsUntilText(qvtest::ChildProcess& child, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, const fs::path& errFile, const std::string& text)
{
    const double t0 = NowMs();
    if (!child.Start(argv, env, errFile) || !child.WaitForText(text, 20000)) return -1;
    return NowMs() - t0;
}

void Engine_StartUpToFirstInstruction(benchmark::State& state)
{
    static StartGame game;
    for (auto _ : state) {
        qvtest::TempDir scratch;
        qvtest::ChildProcess child;
        const double ms = MsUntilText(child, {qvtest::QuorvaPath().string(), game.folder.string()},
                                      {"SDL_VIDEODRIVER=dummy"}, scratch.path() / "stderr.txt", "S: first\n");
        if (ms < 0) {
            state.SkipWithError("quorva did not reach its first instruction");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        if (child.Wait(20000) != 0) state.SkipWithError("quorva did not end with 0");
    }
}

void Reference_Lua54StartUpToFirstStatement(benchmark::State& state)
{
    for (auto _ : state) {
        qvtest::TempDir scratch;
        qvtest::ChildProcess child;
        const double ms = MsUntilText(child, {"lua5.4", "-e", "io.stderr:write('first\\n')"}, {},
                                      scratch.path() / "stderr.txt", "first\n");
        if (ms < 0) {
            state.SkipWithError("lua5.4 did not start (install the lua5.4 package)");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        child.Wait(20000);
    }
}

// ---- Frame pacing ----------------------------------------------------------------------

// The measuring game: P: frames N ms T worst W best B.
fs::path PacingGame(bool threaded, bool idle, int seconds)
{
    enum : uint16_t { V_T = 1000, V_START, V_WORST, V_BEST, V_FRAMES, V_D };
    gamedata::CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    for (uint16_t v = V_T; v <= V_D; ++v) game.variables.push_back({v, gamedata::TYPE_INT});
    game.settings.threadedMode = threaded ? 1 : 0;
    game.settings.title = "qvbench";
    gamedata::ScriptWriter w(0, {{"t", {V_T, gamedata::TYPE_INT}},
                                 {"start", {V_START, gamedata::TYPE_INT}},
                                 {"worst", {V_WORST, gamedata::TYPE_INT}},
                                 {"best", {V_BEST, gamedata::TYPE_INT}},
                                 {"frames", {V_FRAMES, gamedata::TYPE_INT}},
                                 {"d", {V_D, gamedata::TYPE_INT}}});
    const std::string ms = std::to_string(seconds * 1000);
    w.Label("SYSTEM_START").WaitFrames("30"); // past the window's first frames
    if (idle) {
        w.Set("start", "=", "$1[0]").WaitMs(ms).Set("t", "=", "$1[0]");
    } else {
        w.Set("t", "=", "$1[0]").Set("start", "=", "t").Set("best", "=", "1000000");
        w.Loop("-1").WaitFrames("1");
        w.Set("d", "=", "$1[0] - t").Set("t", "=", "$1[0]").Set("frames", "+=", "1");
        w.If("d > worst").Set("worst", "=", "d").EndIf();
        w.If("d < best").Set("best", "=", "d").EndIf();
        w.If("t - start >= " + ms).Break().EndIf();
        w.EndLoop();
    }
    w.Command(
        10,
        {{0, "\"P\"", gamedata::EVAL_STRING},
         {1,
          "\"frames \" + str(frames) + \" ms \" + str(t - start) + \" worst \" + str(worst) + \" best \" + "
          "str(best)",
          gamedata::EVAL_STRING}});
    w.Command(CMD_END_PROGRAM);
    w.AddTo(game);
    fs::path folder = FreshFolder("qvbench-pace-");
    if (!game.WritePacked(folder.string())) std::abort();
    return folder;
}

// An X server of the benchmark's own, so that its processor time is not the game's.
struct XServer {
    pid_t pid = -1;
    std::string display;
    XServer()
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
        for (int n = 150; n < 200 && display.empty(); ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            const std::string d = ":" + std::to_string(n);
            std::vector<std::string> argv = {"Xvfb", d, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) return;
            for (int waited = 0; waited < 5000; waited += 10) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    display = d;
                    break;
                }
                usleep(10000);
            }
        }
    }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void Pacing(benchmark::State& state, bool realWindow, bool threaded)
{
    static XServer x;
    if (realWindow && x.display.empty()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    const int seconds = Seconds();
    std::vector<std::string> env = {"QUORVA_BOXES=stderr"};
    env.push_back(realWindow ? "DISPLAY=" + x.display : "SDL_VIDEODRIVER=dummy");
    if (realWindow) env.push_back("SDL_VIDEODRIVER=x11");
    for (auto _ : state) {
        double results[2][4] = {};
        double cpu[2] = {};
        for (int idle = 0; idle < 2; ++idle) {
            const fs::path game = PacingGame(threaded, idle, seconds);
            qvtest::TempDir scratch;
            qvtest::ChildProcess child;
            const bool ran = child.Start({qvtest::QuorvaPath().string(), game.string()}, env,
                                         scratch.path() / "stderr.txt") &&
                             child.Wait(seconds * 1000 + 30000) == 0;
            const std::string text = child.Err();
            if (!ran || text.find("P: frames") == std::string::npos) {
                state.SkipWithError(("quorva did not run the pacing game: " + text).c_str());
                return;
            }
            long long frames = 0, ms = 0, worst = 0, best = 0;
            std::sscanf(text.c_str() + text.find("P: frames"), "P: frames %lld ms %lld worst %lld best %lld",
                        &frames, &ms, &worst, &best);
            results[idle][0] = static_cast<double>(frames);
            results[idle][1] = static_cast<double>(ms);
            results[idle][2] = static_cast<double>(worst);
            results[idle][3] = static_cast<double>(best);
            cpu[idle] = child.CpuMs();
            std::error_code ec;
            fs::remove_all(game, ec);
        }
        state.SetIterationTime(results[0][1] / 1000.0);
        state.counters["frames"] = results[0][0];
        state.counters["mean_ms"] = results[0][0] > 0 ? results[0][1] / results[0][0] : 0;
        state.counters["ideal_ms"] = 1000.0 / 60.0;
        state.counters["worst_ms"] = results[0][2];
        state.counters["best_ms"] = results[0][3];
        // Processor time of the whole run (start-up included) against the seconds measured.
        state.counters["cpu_%_frames"] = 100.0 * cpu[0] / (results[0][1] + 500.0);
        state.counters["cpu_%_idle"] = 100.0 * cpu[1] / (results[1][1] + 500.0);
        state.counters["cpu_ms_idle"] = cpu[1];
    }
}

// ---- Idle processor time ---------------------------------------------------------------

// A game whose script only waits `ms` milliseconds and ends.
fs::path IdleGame(bool threaded, int ms)
{
    gamedata::CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    game.settings.threadedMode = threaded ? 1 : 0;
    game.settings.title = "qvidle";
    gamedata::ScriptWriter w(0);
    w.Label("SYSTEM_START").WaitMs(std::to_string(ms));
    w.Command(CMD_END_PROGRAM);
    w.AddTo(game);
    fs::path folder = FreshFolder("qvbench-idle-");
    if (!game.WritePacked(folder.string())) std::abort();
    return folder;
}

// The processor share of a steady idle second: two runs that differ only in how long they
// wait (3 s and 13 s), their processor times and wall times subtracted, so that start-up and
// shutdown cancel out.
constexpr int IDLE_SHORT_MS = 3000, IDLE_LONG_MS = 13000;

void Idle(benchmark::State& state, bool realWindow, bool threaded)
{
    static XServer x;
    if (realWindow && x.display.empty()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    std::vector<std::string> env = {"QUORVA_BOXES=stderr"};
    env.push_back(realWindow ? "DISPLAY=" + x.display : "SDL_VIDEODRIVER=dummy");
    if (realWindow) env.push_back("SDL_VIDEODRIVER=x11");
    for (auto _ : state) {
        double cpu[2] = {}, wall[2] = {};
        int k = 0;
        for (int ms : {IDLE_SHORT_MS, IDLE_LONG_MS}) {
            const fs::path game = IdleGame(threaded, ms);
            qvtest::TempDir scratch;
            qvtest::ChildProcess child;
            const double t0 = NowMs();
            const bool ran = child.Start({qvtest::QuorvaPath().string(), game.string()}, env,
                                         scratch.path() / "stderr.txt") &&
                             child.Wait(ms + 30000) == 0;
            wall[k] = NowMs() - t0;
            cpu[k++] = child.CpuMs();
            std::error_code ec;
            fs::remove_all(game, ec);
            if (!ran) {
                state.SkipWithError(("quorva did not run the idle game: " + child.Err()).c_str());
                return;
            }
        }
        state.SetIterationTime((wall[1] - wall[0]) / 1000.0);
        state.counters["cpu_%_idle"] = 100.0 * (cpu[1] - cpu[0]) / (wall[1] - wall[0]);
        state.counters["cpu_ms_3s"] = cpu[0];
        state.counters["cpu_ms_13s"] = cpu[1];
    }
}

void Engine_IdleRealWindow(benchmark::State& state)
{
    Idle(state, true, false);
}
void Engine_IdleRealWindowThreaded(benchmark::State& state)
{
    Idle(state, true, true);
}
void Engine_IdleHeadless(benchmark::State& state)
{
    Idle(state, false, false);
}

// The processor time of a plain loop sleeping to a 60 Hz schedule for `ms`, and the wall
// time it took.
void SleepLoop60(int ms, double* cpuMs, double* wallMs)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double start = NowMs();
    while (NowMs() - start < ms) {
        const long long ns = static_cast<long long>(next.tv_nsec) + 16666667LL;
        next = {next.tv_sec + static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    getrusage(RUSAGE_SELF, &after);
    *wallMs = NowMs() - start;
    *cpuMs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000.0 +
             (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1000.0 +
             (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000.0 +
             (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1000.0;
}

// The machine's floor for an idle 60 Hz loop, measured as the idle game is.
void Reference_SleepLoop60Idle(benchmark::State& state)
{
    for (auto _ : state) {
        double cpu[2] = {}, wall[2] = {};
        SleepLoop60(IDLE_SHORT_MS, &cpu[0], &wall[0]);
        SleepLoop60(IDLE_LONG_MS, &cpu[1], &wall[1]);
        state.SetIterationTime((wall[1] - wall[0]) / 1000.0);
        state.counters["cpu_%_idle"] = 100.0 * (cpu[1] - cpu[0]) / (wall[1] - wall[0]);
    }
}

void Engine_PacingHeadless(benchmark::State& state)
{
    Pacing(state, false, false);
}
void Engine_PacingHeadlessThreaded(benchmark::State& state)
{
    Pacing(state, false, true);
}
void Engine_PacingRealWindow(benchmark::State& state)
{
    Pacing(state, true, false);
}
void Engine_PacingRealWindowThreaded(benchmark::State& state)
{
    Pacing(state, true, true);
}

// The machine's own floor: a plain loop that sleeps to a 60 Hz schedule of absolute
// deadlines, measured the same way (whole milliseconds of a monotonic clock).
void Reference_SleepLoop60(benchmark::State& state)
{
    const int seconds = Seconds();
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long long start = static_cast<long long>(NowMs());
        long long t = start, worst = 0, best = 1000000, frames = 0;
        for (int k = 1; t - start < seconds * 1000LL; ++k) {
            const long long ns = static_cast<long long>(next.tv_nsec) + 16666667LL;
            timespec due{next.tv_sec + static_cast<time_t>(ns / 1000000000LL),
                         static_cast<long>(ns % 1000000000LL)};
            next = due;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            const long long now = static_cast<long long>(NowMs());
            worst = std::max(worst, now - t);
            best = std::min(best, now - t);
            t = now;
            frames = k;
        }
        getrusage(RUSAGE_SELF, &after);
        const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000.0 +
                           (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1000.0 +
                           (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000.0 +
                           (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1000.0;
        state.SetIterationTime(static_cast<double>(t - start) / 1000.0);
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["mean_ms"] = static_cast<double>(t - start) / static_cast<double>(frames);
        state.counters["ideal_ms"] = 1000.0 / 60.0;
        state.counters["worst_ms"] = static_cast<double>(worst);
        state.counters["best_ms"] = static_cast<double>(best);
        state.counters["cpu_%_frames"] = 100.0 * cpu / static_cast<double>(t - start);
    }
}

} // namespace

BENCHMARK(Engine_StartUpToFirstInstruction)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);
BENCHMARK(Reference_Lua54StartUpToFirstStatement)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);
BENCHMARK(Reference_SleepLoop60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_PacingHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_PacingHeadlessThreaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_PacingRealWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_PacingRealWindowThreaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Reference_SleepLoop60Idle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_IdleRealWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_IdleRealWindowThreaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Engine_IdleHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A movie played by the quorva program itself, headless, with SDL's disk audio driver writing
// what the device plays to a file, measured from outside: how long the play command took
// (it opens the movie, and the first movie of a run loads FFmpeg's libraries), how long after
// it the movie's tone comes out, the longest silence inside the tone, and when the script's
// movie query first says the movie no longer plays, against the movie's length. The program
// tests assert bounds on these figures and the movie benchmark prints them.
//
// The time a sample came out is when the driver wrote it: the file's size is watched every
// millisecond while the program runs. The script reads the engine clock (CLOCK_MONOTONIC, as
// here) before and after the play command and at the end.
#pragma once
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tools/gamedata/movie_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace movierun {

struct Kind {
    const char* name;
    gamedata::MovieSpec spec;
    const char* file; // its game name
};

// The movie kinds a game may ship, each ten shots of `framesPerShot` frames at 25 frames a
// second long (two seconds by default).
inline std::vector<Kind> Kinds(int framesPerShot = 5)
{
    const double seconds = 10.0 * framesPerShot / 25.0;
    auto spec = [&](gamedata::MovieKind kind, int toneHz = 1000, double toneSeconds = 0, int shots = 10) {
        gamedata::MovieSpec s;
        s.kind = kind;
        s.width = 160;
        s.height = 120;
        s.toneHz = toneHz;
        s.toneSeconds = toneSeconds;
        s.shots = shots;
        s.framesPerShot = framesPerShot;
        return s;
    };
    using gamedata::MovieKind;
    return {
        {"MPEG-1 program stream", spec(MovieKind::Mpeg1), "movie\\clip.mpg"},
        {"MPEG-2 program stream", spec(MovieKind::Mpeg2), "movie\\clip.vob"},
        {"MP4 (H.264, AAC)", spec(MovieKind::Mp4), "movie\\clip.mp4"},
        {"Matroska (MPEG-4, Opus)", spec(MovieKind::Mkv), "movie\\clip.mkv"},
        {"no sound", spec(MovieKind::Mpeg1, 0), "movie\\clip.mpg"},
        {"sound longer than the pictures", spec(MovieKind::Mpeg1, 1000, seconds, 6), "movie\\clip.mpg"},
    };
}

// Kind `index`'s name as a test's name.
inline std::string KindTestName(size_t index)
{
    std::string name;
    for (char c : std::string(Kinds()[index].name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

struct Figures {
    bool ran = false;
    std::string failure;     // what went wrong when it did not run
    double lengthMs = 0;     // the movie's length: the longer of its pictures and its sound
    double openMs = 0;       // how long the play command took
    double toneStartMs = -1; // when the tone came out, after the play command returned (-1: none)
    double toneMs = 0;       // how long the tone lasted in the output
    double toneOutMs = 0;    // how long the device took to put it out (its own pace)
    double longestGapMs = 0; // the longest silence inside the tone
    double endMs = 0;        // when the query first said it no longer plays, after the command returned
};

// Where a tone lies in interleaved stereo output: its first and last frames that are not
// quiet, and the longest run of quiet frames between them.
struct ToneSpan {
    bool heard = false;
    size_t first = 0, last = 0;
    size_t longestGap = 0;
};

inline ToneSpan FindTone(const std::vector<int16_t>& stereo)
{
    constexpr int QUIET = 64; // far below the tone at any volume the tests play it
    const size_t frames = stereo.size() / 2;
    auto loud = [&](size_t n) {
        return std::abs(stereo[2 * n]) > QUIET || std::abs(stereo[2 * n + 1]) > QUIET;
    };
    ToneSpan t;
    while (t.first < frames && !loud(t.first)) ++t.first;
    if (t.first == frames) return t;
    t.heard = true;
    t.last = frames - 1;
    while (!loud(t.last)) --t.last;
    for (size_t n = t.first, run = 0; n <= t.last; ++n) {
        run = loud(n) ? 0 : run + 1;
        t.longestGap = std::max(t.longestGap, run);
    }
    return t;
}

inline double FramesToMs(size_t frames)
{
    return static_cast<double>(frames) * 1000.0 / 44100.0;
}

inline uint32_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

// A game file's name as a script's string literal.
inline std::string Literal(std::string name)
{
    for (size_t at = 0; (at = name.find('\\', at)) != std::string::npos; at += 2) name.insert(at, 1, '\\');
    return "\"" + name + "\"";
}

// Writes the movie where the game names it (below the game folder, a plain file as movies are).
inline bool PutMovie(const apptest::GameFolder& folder, const std::string& name,
                     const gamedata::MovieSpec& spec)
{
    std::string file = name;
    std::replace(file.begin(), file.end(), '\\', '/');
    const std::filesystem::path path = folder.Dir().path() / file;
    std::filesystem::create_directories(path.parent_path());
    return gamedata::WriteMovie(path.string(), spec);
}

// The game: waits a moment for the output to settle, notes the clock before and after the
// play command, asks every frame whether the movie still plays, and says the three times.
// Null when ffmpeg did not make the movie.
inline std::unique_ptr<apptest::GameFolder> MovieGame(const Kind& kind)
{
    using namespace apptest;
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").WaitMs("300");
    w.Set("c", "=", "$1[0]");
    w.Command(CMD_MOVIE, {{0, Literal(kind.file), EVAL_STRING}, {1, "1"}});
    w.Set("a", "=", "$1[0]");
    w.Loop("-1").Command(CMD_MOVIE_QUERY, {{0, "1"}, {7, "n"}});
    w.If("n == 0").Break().EndIf().WaitFrames("1").EndLoop();
    w.Set("b", "=", "$1[0]");
    Box(w, "M", "str(c) + \" \" + str(a) + \" \" + str(b)");
    w.WaitMs("200");
    End(w);
    CompiledGame game = Game();
    game.settings.soundMode = 1;
    w.AddTo(game);
    auto folder = std::make_unique<GameFolder>(game);
    if (!PutMovie(*folder, kind.file, kind.spec)) return nullptr;
    return folder;
}

inline Figures Play(const Kind& kind)
{
    Figures f;
    const std::unique_ptr<apptest::GameFolder> folder = MovieGame(kind);
    if (!folder) {
        f.failure = "ffmpeg did not make the movie";
        return f;
    }
    const std::string out = folder->Path() + "/out.raw";
    qvtest::ChildProcess quorva;
    const std::vector<std::string> argv = {qvtest::QuorvaPath().string(), folder->Path()};
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                                          "SDL_DISKAUDIOFILE=" + out};
    if (!quorva.Start(argv, env, folder->Dir().path() / "err.txt")) {
        f.failure = "quorva did not start";
        return f;
    }
    // Each change of the file's size seen: the look before, the look that saw it, the size.
    struct Seen {
        uint32_t before, at;
        uintmax_t size;
    };
    std::vector<Seen> writes;
    const uint32_t started = NowMs();
    uint32_t looked = started;
    uintmax_t known = 0;
    while (quorva.Running() && NowMs() - started < 60000) {
        std::error_code e;
        const uintmax_t size = std::filesystem::file_size(out, e);
        const uint32_t now = NowMs();
        if (!e && size != known) writes.push_back({looked, now, known = size});
        looked = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int status = quorva.Wait(5000);
    const std::string err = quorva.Err();
    unsigned long c = 0, a = 0, b = 0;
    const size_t at = err.find("M: ");
    if (status != 0 || at == std::string::npos ||
        std::sscanf(err.c_str() + at, "M: %lu %lu %lu", &c, &a, &b) != 3) {
        f.failure = "quorva ended with " + std::to_string(status) + ": " + err;
        return f;
    }
    f.ran = true;
    f.lengthMs = 1000.0 * std::max(kind.spec.Seconds(), kind.spec.toneHz > 0 ? kind.spec.ToneSeconds() : 0.0);
    f.openMs = static_cast<double>(static_cast<uint32_t>(a - c));
    f.endMs = static_cast<double>(static_cast<uint32_t>(b - a));

    std::ifstream in(out, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    const ToneSpan tone = FindTone(samples);
    if (!tone.heard) return f;
    f.longestGapMs = FramesToMs(tone.longestGap);
    f.toneMs = FramesToMs(tone.last - tone.first + 1);
    // A sample came out between the last look that did not see it and the first that did.
    const auto outAt = [&](size_t frame) {
        const uintmax_t byte = (frame + 1) * 4;
        for (const Seen& w : writes) {
            if (w.size < byte) continue;
            const auto since = [&](uint32_t t) {
                return static_cast<double>(static_cast<int32_t>(t - uint32_t(a)));
            };
            return (since(w.before) + since(w.at)) / 2.0;
        }
        return -1.0;
    };
    f.toneStartMs = outAt(tone.first);
    f.toneOutMs = outAt(tone.last) - f.toneStartMs;
    return f;
}

} // namespace movierun

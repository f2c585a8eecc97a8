// The quorva program and FFmpeg: its libraries are mapped into the process only once a movie
// plays or a sound needs converting, so a game with neither never loads them; and where they
// cannot be loaded the movie and the sound fail as files FFmpeg cannot open do, and the game
// goes on. Every kind of movie plays its sound from its start, without gaps, and ends on time.
#include "tests/app/app_games.h"
#include "tests/app/movie_runs.h"
#include "tests/support/process.h"
#include "tools/gamedata/movie_files.h"
#include "tools/gamedata/sound_files.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/version.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Which of FFmpeg's libraries the process `pid` has mapped, by name.
std::string FfmpegMapped(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string found;
    for (const char* name : {"libavutil", "libavcodec", "libavformat", "libswscale", "libswresample"})
        if (maps.find(name) != std::string::npos) found += std::string(found.empty() ? "" : " ") + name;
    return found;
}

// Plays the movie `file` (when given) to its end and tells what the movie query saw
// meanwhile; loads the sound `sound` (when given) and tells its length (0: it did not load).
// Then it says "ready", waits so the test can look at the process, and ends.
std::unique_ptr<GameFolder> ProbeGame(const std::string& movie, const std::string& sound,
                                      const std::string& soundBytes)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    if (!sound.empty()) {
        w.Command(CMD_SOUND, {{0, "\"s\"", EVAL_STRING}, {2, movierun::Literal(sound), EVAL_STRING}});
        w.Command(CMD_SOUND_QUERY, {{0, "\"s\"", EVAL_STRING}, {16, "1"}, {23, "b"}});
        Box(w, "S", "\"length \" + str(b)");
    }
    if (!movie.empty()) {
        w.Command(CMD_MOVIE, {{0, movierun::Literal(movie), EVAL_STRING}, {1, "1"}});
        w.Command(CMD_MOVIE_QUERY, {{0, "1"}, {7, "a"}});
        Box(w, "M", "\"playing \" + str(a)");
        w.Loop("-1").Command(CMD_MOVIE_QUERY, {{0, "1"}, {7, "a"}});
        w.If("a == 0").Break().EndIf().WaitFrames("1").EndLoop();
        Box(w, "M", "\"ended\"");
    }
    Box(w, "G", "\"ready\"");
    w.WaitMs("1500");
    End(w);
    CompiledGame game = Game();
    game.settings.soundMode = 1;
    game.errorTexts.push_back({101520, "no graph for the movie"});
    if (!sound.empty()) game.dataFiles.push_back({sound, soundBytes});
    w.AddTo(game);
    auto folder = std::make_unique<GameFolder>(game);
    if (!movie.empty()) {
        gamedata::MovieSpec spec;
        spec.shots = 4;
        EXPECT_TRUE(movierun::PutMovie(*folder, movie, spec));
    }
    return folder;
}

struct Probe {
    std::string err;    // standard error, the boxes
    std::string mapped; // FFmpeg's libraries mapped once the game said "ready"
    int status = -1;
};

Probe RunProbe(const GameFolder& folder, const std::vector<std::string>& env = {})
{
    qvtest::TempDir scratch;
    qvtest::ChildProcess quorva;
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    Probe probe;
    const std::vector<std::string> argv = {qvtest::QuorvaPath().string(), folder.Path()};
    if (!quorva.Start(argv, environment, scratch.path() / "err.txt")) return probe;
    if (quorva.WaitForText("G: ready\n", 30000)) probe.mapped = FfmpegMapped(quorva.Pid());
    probe.status = quorva.Wait(30000);
    probe.err = quorva.Err();
    return probe;
}

const std::string MULAW =
    gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 8000, 0.5), {.coding = gamedata::WavCoding::MuLaw});
const std::string PCM = gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 8000, 0.5));

TEST(QuorvaFfmpeg, ItsLibrariesLoadOnlyForAMovieOrAConvertedSound)
{
    const std::string all = "libavutil libavcodec libavformat libswscale libswresample";
    struct Case {
        const char* what;
        std::string movie, sound, soundBytes;
        std::string boxes;
        std::string mapped;
    } cases[] = {
        {"nothing", "", "", "", "G: ready\n", ""},
        {"a PCM sound", "", "sound\\pcm.wav", PCM, "S: length 500\nG: ready\n", ""},
        {"a mu-law sound", "", "sound\\mulaw.wav", MULAW, "S: length 500\nG: ready\n", all},
        {"a movie", "movie\\clip.mpg", "", "", "M: playing 1\nM: ended\nG: ready\n", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Probe probe = RunProbe(*ProbeGame(c.movie, c.sound, c.soundBytes));
        EXPECT_EQ(probe.status, 0) << probe.err;
        EXPECT_EQ(probe.err, c.boxes);
        EXPECT_EQ(probe.mapped, c.mapped);
    }
}

TEST(QuorvaFfmpeg, WithoutItsLibrariesTheMovieAndTheConvertedSoundFailAndTheGameGoesOn)
{
    // A file by the decoders' name that is no library comes first on the library path.
    qvtest::TempDir libraries;
    const std::string name = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    std::ofstream(libraries.path() / name) << "not a library\n";
    const Probe probe = RunProbe(*ProbeGame("movie\\clip.mpg", "sound\\mulaw.wav", MULAW),
                                 {"LD_LIBRARY_PATH=" + libraries.path().string()});
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.mapped, "") << "what did load went again";
    // The sound does not load; the movie is refused as the graph back end refuses a file it
    // cannot build a graph for (not fatal), and the game runs on.
    EXPECT_NE(probe.err.find("S: length 0\n"), std::string::npos) << probe.err;
    EXPECT_NE(probe.err.find("no graph for the movie\nM: playing 0\nM: ended\nG: ready\n"), std::string::npos)
        << probe.err;
}

} // namespace

namespace {

// Every kind of movie a game may ship, played by the program with the disk audio driver, one
// after the other: the tone comes out with the movie's start (when the play command returns),
// without a gap, and the script sees the end once the movie's length has passed. The player's
// bounds are 100 ms, 20 ms and 150 ms (on a quiet machine it keeps them with room, see
// bench/movie_bench.cpp); a program starved of the processor on a machine running eight times
// as many threads as it has cores meets its frames and audio callbacks hundreds of
// milliseconds late, so these bounds have margins: 400 ms more for the start, 450 ms more for
// the end, 80 ms more for a gap, and the tone's length within 300 ms of the file's (sound the
// mixer fell behind on is dropped). The faults they catch were a gap of 0.8 s and an end a
// second late. A sanitizer slows the program several times over, so that it cannot keep real
// time: there the movies must still play to their ends with their tones, and the engine's own
// movie tests keep the times on a clock of their own.
//
// What a play's timing misses of those bounds, empty when it keeps them all.
std::string TimingMisses(const movierun::Kind& kind, const movierun::Figures& f)
{
    std::string misses;
    const auto check = [&](bool kept, const char* what) {
        if (!kept) misses += std::string(misses.empty() ? "" : ", ") + what;
    };
    check(f.endMs <= f.lengthMs + 600.0, "the end came late");
    if (kind.spec.toneHz > 0) {
        check(f.toneStartMs >= -50.0, "the tone came early");
        check(f.toneStartMs <= 500.0, "the tone came late");
        check(f.longestGapMs <= 100.0, "the tone had a gap");
        check(std::abs(f.toneMs - 1000.0 * kind.spec.ToneSeconds()) <= 300.0, "the tone lost or gained sound");
    }
    return misses;
}

// A machine that keeps the program off its processor for longer still delays its sound and its
// end however right the engine is, so the timing must hold in one of up to three plays (each
// play's figures are printed when it took more than one); what was played must hold in every
// play.
TEST(QuorvaMovie, EveryKindPlaysItsToneFromItsStartWithoutGapsAndEndsOnTime)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr bool realTime = false;
#else
    constexpr bool realTime = true;
#endif
    constexpr int PLAYS = 3;
    for (const movierun::Kind& kind : movierun::Kinds()) {
        SCOPED_TRACE(kind.name);
        const bool sound = kind.spec.toneHz > 0;
        std::string runs;
        bool timely = !realTime;
        int play = 0;
        while (play < PLAYS && !(timely && play > 0)) {
            ++play;
            const movierun::Figures f = movierun::Play(kind);
            ASSERT_TRUE(f.ran) << f.failure;
            EXPECT_EQ(f.toneStartMs >= 0, sound) << "a tone where the movie has one, silence elsewhere";
            EXPECT_GE(f.endMs, f.lengthMs - 50.0) << "played to its end";
            const std::string misses = TimingMisses(kind, f);
            timely = timely || misses.empty();
            char line[200];
            std::snprintf(line, sizeof line,
                          "play %d: tone from %.0f ms for %.0f ms, longest gap %.0f ms, end %.0f ms of %.0f: %s\n",
                          play, f.toneStartMs, f.toneMs, f.longestGapMs, f.endMs, f.lengthMs,
                          misses.empty() ? "on time" : misses.c_str());
            runs += line;
        }
        EXPECT_TRUE(timely) << "no play kept its timing:\n" << runs;
        if (timely && play > 1) std::printf("%s: on time after a retry\n%s", kind.name, runs.c_str());
    }
}

} // namespace

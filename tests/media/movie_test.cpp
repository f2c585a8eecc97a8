// Movies: a movie made by ffmpeg plays in the main window with its shots at their times and
// its tone in the mix, from its first picture and without gaps, and its end reaches the
// script once its length has passed, whatever its container and whichever of pictures and
// sound is longer; command 72 ends it early; a movie cut short ends too; each back end plays
// the sound at its own volume law. The commands keep their rectangle, volume and file, probe
// MPEG kinds, and refuse what cannot play as the graph back end does.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/player_settings.h"
#include "media/movie.h"
#include "media/movie_player.h"
#include "platform/audio.h"
#include "platform/surface.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "sound/sound.h"
#include "tests/app/movie_runs.h"
#include "tests/layers/layer_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/testing.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/movie_files.h"
#include "tools/gamedata/script_body.h"
#include "vm/var.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using gamedata::EVAL_STRING;
using layertest::N;
using layertest::S;
using layertest::V;

namespace {

constexpr uint16_t V_PLAYING = 1000, V_ENDED = 1001, V_VOLUME = 1002;
constexpr uint32_t T0 = 50000;
constexpr int SHOTS = 10;
constexpr int SHOT_MS = 200;

// A game that plays `file` at `volume` and notes when the movie query says it no longer
// plays; with `stopAfter` frames it releases the movie itself first.
gamedata::CompiledGame MovieGame(const std::string& file, int stopAfter = 0, int volume = 100)
{
    gamedata::CompiledGame game;
    game.variables = {
        {V_PLAYING, gamedata::TYPE_INT}, {V_ENDED, gamedata::TYPE_INT}, {V_VOLUME, gamedata::TYPE_INT}};
    gamedata::ScriptWriter w(0, {{"p", {V_PLAYING, gamedata::TYPE_INT}},
                                 {"ended", {V_ENDED, gamedata::TYPE_INT}},
                                 {"v", {V_VOLUME, gamedata::TYPE_INT}}});
    w.Label("SYSTEM_START");
    w.Command(CMD_MOVIE, {{0, "\"" + file + "\"", EVAL_STRING}, {1, "1"}, {6, std::to_string(volume)}});
    if (stopAfter > 0) w.WaitFrames(std::to_string(stopAfter)).Command(CMD_MOVIE_STOP);
    w.Command(CMD_MOVIE_QUERY, {{5, "1"}, {7, "v"}});
    w.Loop("-1");
    w.Command(CMD_MOVIE_QUERY, {{0, "1"}, {7, "p"}});
    w.If("p == 0").Set("ended", "=", "1").EndIf();
    w.WaitFrames("1").EndLoop();
    w.AddTo(game);
    return game;
}

struct Shown {
    uint32_t ms;
    int shot; // -1: not a picture of the movie
};

class MoviePlayTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        App_ResetRunState();
        g_movieDirectShow = 1;
    }
    void TearDown() override
    {
        App_StopMovieGraph();
        g_moviePlaying = 0;
        g_movieMciOpen = 0;
        Plat_CaptureStop();
        Plat_AudioClose();
        runner_.reset();
        App_ResetRunState();
        ShellTest::TearDown();
    }

    void Start(const gamedata::CompiledGame& game, const std::function<void(const fs::path&)>& files)
    {
        runner_ = std::make_unique<qvtest::GameRunner>(game, T0);
        files(runner_->folder());
        ASSERT_EQ(runner_->Load(), 0);
        Open(0, 64, 48);
        g_frameClock = Plat_TickMs();
        ASSERT_EQ(Plat_AudioOpenCapture(), 0);
        Plat_CaptureStart();
        start_ = Plat_TickMs();
    }

    // Frames until the script saw the end (or `limit` frames), the mix rendered as time
    // passes (output frame k at start_ + k / 44.1 ms), each picture presented noted with the
    // time it went out. The real pause lets the decoding thread keep ahead of the fake
    // clock, as it does of the real one.
    void Play(int limit, bool untilEnd = true)
    {
        for (int i = 0; i < limit && (!untilEnd || qvtest::GameRunner::Int(V_ENDED) == 0); ++i) {
            ASSERT_EQ(App_FrameStep(), 0);
            Wnd_PumpMessages();
            const size_t due = static_cast<size_t>(Plat_TickMs() - start_) * 441 / 10;
            std::vector<int16_t> mix((due - sound_.size() / 2) * 2);
            Plat_AudioRender(mix.data(), static_cast<uint32_t>(mix.size() / 2));
            sound_.insert(sound_.end(), mix.begin(), mix.end());
            for (PlatFrame& f : Plat_CaptureTake(0)) {
                shown_.push_back({Plat_TickMs(), ShotOf(f)});
                last_ = std::move(f);
            }
            if (endedAt_ == 0 && qvtest::GameRunner::Int(V_ENDED) != 0) endedAt_ = Plat_TickMs();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }

    // When the first picture of the movie went out, or 0.
    uint32_t FirstPictureAt() const
    {
        for (const Shown& s : shown_)
            if (s.shot >= 0) return s.ms;
        return 0;
    }
    // When the output's sample `frame` played, on the clock.
    double SoundAt(size_t frame) const { return start_ + frame * 10.0 / 441.0; }

    static int ShotOf(const PlatFrame& f) { return ShotAt(f, f.width / 2, f.height / 2); }
    static int ShotAt(const PlatFrame& f, int x, int y)
    {
        if (x < 0 || y < 0 || x >= f.width || y >= f.height) return -1;
        const uint8_t* p = f.bgra.data() + (static_cast<size_t>(y) * f.width + x) * 4;
        const int n = static_cast<int>(std::lround(p[2] / 25.0));
        const bool movie = n <= SHOTS && std::abs(p[2] - gamedata::MovieFrameRed(n)) <= 12 &&
                           std::abs(p[0] - gamedata::MovieFrameBlue(n)) <= 12 && std::abs(p[1] - 128) <= 12;
        return movie ? n : -1;
    }

    std::unique_ptr<qvtest::GameRunner> runner_;
    uint32_t start_ = 0;
    uint32_t endedAt_ = 0; // when the script saw the end
    std::vector<Shown> shown_;
    std::vector<int16_t> sound_; // stereo
    PlatFrame last_;             // the last picture presented
};

TEST_F(MoviePlayTest, ShotsShowAtTheirTimesWithTheToneAndTheEndReachesTheScript)
{
    Start(MovieGame("Movie/Clip.mpg"), [](const fs::path& folder) {
        fs::create_directories(folder / "movie");
        ASSERT_TRUE(gamedata::WriteMovie((folder / "movie" / "clip.mpg").string()));
    });
    Play(600);
    EXPECT_EQ(qvtest::GameRunner::Int(V_ENDED), 1) << "the end reached the script";
    EXPECT_EQ(qvtest::GameRunner::Int(V_VOLUME), 100);
    EXPECT_EQ(g_moviePlaying.load(), 0);

    // Every shot shows, in order, each first seen a shot's time after the one before (within
    // two frames of the engine): the spacing the movie gives its shots, however late the
    // machine was with the first.
    std::vector<uint32_t> first(SHOTS, 0);
    int last = -1;
    for (const Shown& s : shown_) {
        if (s.shot < 0) continue;
        EXPECT_GE(s.shot, last) << "shots in order";
        if (s.shot != last) first[static_cast<size_t>(s.shot)] = s.ms;
        last = s.shot;
    }
    ASSERT_EQ(last, SHOTS - 1);
    for (size_t n = 1; n < SHOTS; ++n) {
        const int64_t spacing = static_cast<int64_t>(first[n]) - first[n - 1];
        EXPECT_GE(spacing, SHOT_MS - 34) << "shot " << n;
        EXPECT_LE(spacing, SHOT_MS + 34) << "shot " << n;
    }

    // The tone at volume 100: 440 Hz by its zero crossings, at the level the volume law gives.
    int crossings = 0, loud = 0, peak = 0;
    for (size_t k = 2; k < sound_.size(); k += 2) {
        const int a = sound_[k - 2], b = sound_[k];
        peak = std::max(peak, std::abs(b));
        if (std::abs(b) > 0) ++loud;
        if ((a < 0) != (b < 0)) ++crossings;
    }
    ASSERT_GT(loud, 44100);
    const double hz = crossings / 2.0 / (loud / 44100.0);
    EXPECT_NEAR(hz, 440.0, 25.0);
    const double gain = std::pow(10.0, Snd_VolumeLaw(100) / 2000.0);
    EXPECT_NEAR(peak, gamedata::MOVIE_TONE_AMPLITUDE * gain, 0.05 * gamedata::MOVIE_TONE_AMPLITUDE * gain);
}

// Each kind of movie a game may ship (each container and coding, without sound, with sound
// longer than its pictures): every shot shows in order, the tone starts with the first
// picture and has no gap, and the script sees the end once the movie's length has passed.
class MovieKindTest : public MoviePlayTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(MovieKindTest, TheToneStartsWithTheFirstPictureWithoutGapsAndTheEndComesOnTime)
{
    const movierun::Kind kind = movierun::Kinds()[GetParam()];
    std::string file = kind.file;
    std::replace(file.begin(), file.end(), '\\', '/');
    Start(MovieGame(file), [&](const fs::path& folder) {
        fs::create_directories((folder / file).parent_path());
        ASSERT_TRUE(gamedata::WriteMovie((folder / file).string(), kind.spec));
    });
    Play(900);
    ASSERT_NE(endedAt_, 0u) << "the end reached the script";
    const uint32_t firstPicture = FirstPictureAt();
    ASSERT_NE(firstPicture, 0u);
    int last = -1;
    for (const Shown& s : shown_) {
        if (s.shot < 0) continue;
        EXPECT_GE(s.shot, last) << "shots in order";
        last = s.shot;
    }
    EXPECT_EQ(last, kind.spec.shots - 1);

    const bool sound = kind.spec.toneHz > 0;
    const double length = 1000.0 * std::max(kind.spec.Seconds(), sound ? kind.spec.ToneSeconds() : 0.0);
    EXPECT_GE(endedAt_ - firstPicture, length);
    EXPECT_LE(endedAt_ - firstPicture, length + 150.0);

    const movierun::ToneSpan tone = movierun::FindTone(sound_);
    ASSERT_EQ(tone.heard, sound);
    if (!sound) return;
    EXPECT_NEAR(SoundAt(tone.first), firstPicture, 100.0);
    EXPECT_LE(movierun::FramesToMs(tone.longestGap), 20.0);
    EXPECT_NEAR(movierun::FramesToMs(tone.last - tone.first + 1), 1000.0 * kind.spec.ToneSeconds(), 40.0)
        << "nothing lost, nothing added";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MovieKindTest, ::testing::Range(size_t{0}, movierun::Kinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return movierun::KindTestName(info.param);
                         });

// The movie's volume: the graph back end follows the sound's decibel law, the MCI back end
// its own linear scale (volume x 1000 / 256 of 1000). Above 256 both play at full volume: the
// law keeps to 0 dB, and the device's scale ends at 1000.
struct VolumeCase {
    uint8_t directShow;
    int volume;
    double db; // the tone's level against full volume
};

class MovieVolumeTest : public MoviePlayTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(MovieVolumeTest, EachBackEndPlaysTheToneAtItsOwnLaw)
{
    const VolumeCase c = GetParam();
    g_movieDirectShow = c.directShow;
    Start(MovieGame("movie/clip.mpg", 0, c.volume), [](const fs::path& folder) {
        fs::create_directories(folder / "movie");
        ASSERT_TRUE(gamedata::WriteMovie((folder / "movie" / "clip.mpg").string()));
    });
    Play(40, false);
    const movierun::ToneSpan tone = movierun::FindTone(sound_);
    ASSERT_TRUE(tone.heard);
    ASSERT_GT(tone.last, tone.first + 8820);
    // 200 ms from 50 ms into the tone; a sine's RMS is its amplitude / sqrt(2).
    double sum = 0;
    for (size_t n = tone.first + 2205; n < tone.first + 11025; ++n)
        sum += double(sound_[2 * n]) * sound_[2 * n];
    const double rms = std::sqrt(sum / 8820.0);
    EXPECT_NEAR(20.0 * std::log10(rms / (gamedata::MOVIE_TONE_AMPLITUDE / std::sqrt(2.0))), c.db, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Laws, MovieVolumeTest,
                         ::testing::Values(VolumeCase{1, 256, 0.0}, VolumeCase{1, 128, -12.04},
                                           VolumeCase{1, 64, -24.08}, VolumeCase{1, 300, 0.0},
                                           VolumeCase{0, 256, 0.0}, VolumeCase{0, 128, -6.02},
                                           VolumeCase{0, 64, -12.04}, VolumeCase{0, 300, 0.0}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) {
                             return std::string(info.param.directShow ? "Graph" : "Mci") +
                                    std::to_string(info.param.volume);
                         });

TEST_F(MoviePlayTest, ReleasingStopsItEarly)
{
    Start(MovieGame("movie/clip.mpg", 30), [](const fs::path& folder) {
        fs::create_directories(folder / "movie");
        ASSERT_TRUE(gamedata::WriteMovie((folder / "movie" / "clip.mpg").string()));
    });
    Play(60);
    EXPECT_EQ(qvtest::GameRunner::Int(V_ENDED), 1);
    EXPECT_EQ(qvtest::GameRunner::Int(V_VOLUME), 256) << "the release resets the volume";
    int lastShot = -1;
    for (const Shown& s : shown_) lastShot = std::max(lastShot, s.shot);
    EXPECT_GE(lastShot, 0);
    EXPECT_LT(lastShot, 4) << "released after half a second";
    const size_t presented = shown_.size();
    Play(30, false);
    for (size_t k = presented; k < shown_.size(); ++k) EXPECT_EQ(shown_[k].shot, -1) << "no picture after";
}

TEST_F(MoviePlayTest, AWindowResizedDuringAMovieShowsItAtItsNewPlace)
{
    Start(MovieGame("movie/clip.mpg"), [](const fs::path& folder) {
        fs::create_directories(folder / "movie");
        ASSERT_TRUE(gamedata::WriteMovie((folder / "movie" / "clip.mpg").string()));
    });
    Play(20, false);
    int32_t x = -1, y = -1, w = 0, h = 0;
    ASSERT_EQ(Movie_Rect(&x, &y, &w, &h), 0) << "a playing movie tells its rectangle";
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    const int before = ShotAt(last_, last_.width - 2, last_.height - 2);
    ASSERT_GE(before, 0);
    // What the display work does when the window changes size: the movie goes to a new place,
    // here the window's top-left quarter.
    Movie_PlaceVideo(0, 0, last_.width / 2, last_.height / 2);
    Play(90, false);
    EXPECT_GT(ShotAt(last_, last_.width / 4, last_.height / 4), before + 1) << "later shots at the new place";
    EXPECT_LE(ShotAt(last_, last_.width - 2, last_.height - 2), before + 1)
        << "nothing newer at the old place";
    Play(600);
    EXPECT_EQ(qvtest::GameRunner::Int(V_ENDED), 1);
    EXPECT_EQ(Movie_Rect(&x, &y, &w, &h), -1) << "no rectangle once it ended";
}

// The player itself, told of a new size as the window's resize tells it: the pictures waiting
// keep theirs, the next are made at the new size (scaled once, from the movie).
TEST(MoviePlayerTest, PicturesDecodedAfterANewSizeAreMadeAtIt)
{
    qvtest::TempDir dir;
    const std::string file = (dir.path() / "clip.mpg").string();
    gamedata::MovieSpec spec;
    spec.toneHz = 0;
    ASSERT_TRUE(gamedata::WriteMovie(file, spec));
    std::string why;
    std::unique_ptr<MoviePlayer, void (*)(MoviePlayer*)> player(MoviePlayer_Open(file, 64, 48, 0, &why),
                                                                MoviePlayer_Close);
    ASSERT_TRUE(player) << why;
    // The picture due at `now`, waited for while the thread decodes it.
    auto take = [&](uint32_t now, MoviePicture* out) {
        for (int waited = 0; waited < 10000; ++waited) {
            if (MoviePlayer_TakePicture(player.get(), now, out)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    MoviePicture picture;
    ASSERT_TRUE(take(1000, &picture));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    MoviePlayer_SetSize(player.get(), 32, 24);
    uint32_t now = 1000;
    for (int frame = 0; frame < SHOTS * 5 && picture.width == 64; ++frame)
        ASSERT_TRUE(take(now += 40, &picture));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 24);
    EXPECT_EQ(picture.bgra.size(), size_t{32} * 24 * 4);
    EXPECT_LE(picture.ms, 5 * 40) << "no more than the pictures already waiting kept the old size";
}

TEST_F(MoviePlayTest, AMovieCutShortEndsAsAFinishedOneDoes)
{
    Start(MovieGame("movie/cut.mpg"), [](const fs::path& folder) {
        fs::create_directories(folder / "movie");
        const fs::path whole = folder / "whole.mpg";
        ASSERT_TRUE(gamedata::WriteMovie(whole.string()));
        fs::resize_file(whole, fs::file_size(whole) / 3);
        fs::rename(whole, folder / "movie" / "cut.mpg");
    });
    Play(300);
    EXPECT_EQ(qvtest::GameRunner::Int(V_ENDED), 1) << "ended within five seconds";
}

// The commands themselves, without a window.
class MovieCommandTest : public layertest::LayerTest {
protected:
    MovieCommandTest() : here_(dir_.path())
    {
        g_movieDirectShow = 1;
        MakeInt(INT);
        Run(CMD_MOVIE_STOP, {});
    }
    ~MovieCommandTest() override { Run(CMD_MOVIE_STOP, {}); }
    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((dir_.path() / name).parent_path());
        std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
    }
    int64_t Query(int p)
    {
        EXPECT_EQ(Run(CMD_MOVIE_QUERY, {N(static_cast<uint8_t>(p), 1), V(7, INT)}), 0);
        return Var_GetInt(INT, 0);
    }
    int64_t Kind(const std::string& name)
    {
        EXPECT_EQ(Run(CMD_MOVIE_QUERY, {S(6, name), V(7, INT)}), 0);
        return Var_GetInt(INT, 0);
    }
    static constexpr uint16_t INT = 1000;
    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_;
};

TEST_F(MovieCommandTest, KeepsItsRectangleVolumeAndFileAndProbesMpegKinds)
{
    using namespace std::string_literals;
    Write("mv/one.mpg", "\x00\x00\x01\xBA\x21rest"s);
    Write("mv/two.mpg", "\x00\x00\x01\xBA\x44rest"s);
    Write("mv/four.mpg", "\x00\x00\x01\xBA"s);
    Write("mv/other.mpg", "RIFF....AVI "s);
    EXPECT_EQ(Kind("MV/One.mpg"), 1);
    EXPECT_EQ(Kind("mv/two.mpg"), 2);
    EXPECT_EQ(Kind("mv/four.mpg"), 255) << "shorter than the five bytes read";
    EXPECT_EQ(Kind("mv/other.mpg"), 255);
    EXPECT_EQ(Kind("mv/none.mpg"), 0);

    // A file without a rectangle: the whole logical screen; x += 10 moves the kept one.
    ASSERT_EQ(Run(CMD_MOVIE, {S(0, "mv/one.mpg"), N(6, 128)}), 0);
    EXPECT_EQ(Query(1), 0);
    EXPECT_EQ(Query(3), W);
    EXPECT_EQ(Query(4), H);
    EXPECT_EQ(Query(5), 128);
    ASSERT_EQ(Run(CMD_MOVIE, {N(2, 10, ARG_OP_ADD), N(3, 7)}), 0);
    EXPECT_EQ(Query(1), 10);
    EXPECT_EQ(Query(2), 7);
    EXPECT_EQ(Query(0), 0);

    // Not a movie: refused, not fatal, nothing plays. Released: no file, volume 256.
    EXPECT_EQ(Run(CMD_MOVIE, {N(1, 1)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101520});
    EXPECT_EQ(LastReport().fatal, 0);
    EXPECT_EQ(Query(0), 0);
    ASSERT_EQ(Run(CMD_MOVIE_STOP, {}), 0);
    EXPECT_EQ(Query(5), 256);
    capture_.clear();
    EXPECT_EQ(Run(CMD_MOVIE, {N(1, 1)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101510}) << "no file kept";
    EXPECT_EQ(LastReport().fatal, 0);

    // A missing file or a name too long to keep stops the program.
    for (const std::string& name : {"mv/none.mpg"s, "mv/"s + std::string(300, 'a') + ".mpg"}) {
        capture_.clear();
        EXPECT_EQ(Run(CMD_MOVIE, {S(0, name), N(1, 1)}), -1);
        ASSERT_EQ(Codes(), std::vector<int>{ERR_FILE_MISSING});
        EXPECT_EQ(LastReport().fatal, 1);
    }
}

} // namespace

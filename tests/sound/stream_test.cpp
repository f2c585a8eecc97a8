// Streams heard through the capture: a numbered sound (every frame holds its own number)
// shows exactly which frames played, so starts, end points, loops, pauses and focus mutes are
// checked frame for frame; tones show the volume, pan and speed laws and the fades; damaged
// WAV and Ogg files end their nodes without harm.
#include "tests/sound/sound_fixture.h"

#include "vm/thread.h"

#include <algorithm>

using namespace sndtest;
using gamedata::NumberedSound;
using gamedata::OggFile;
using gamedata::SineTone;
using gamedata::WavCoding;
using gamedata::WavFile;
using gamedata::WavOptions;

namespace {

// In frames, not milliseconds: the numbered sounds and the mixer both run at 44.1 kHz, so a frame
// number is also an index into the output.
constexpr size_t SECOND = 44100;

// The state is atomic and is read without g_lock, unlike the plain fields that the tests write
// under it.
uint8_t State(TreeNode* node)
{
    return Snd_Record(node)->state.load();
}

// The first index from `from` whose number is not silence.
size_t FirstSound(const std::vector<int64_t>& numbers, size_t from = 0)
{
    while (from < numbers.size() && numbers[from] < 0) ++from;
    // With nothing but silence this returns the size of the list, which is no valid index.
    return from;
}

// Checks that numbers[at..] count up from `first` for `count` frames.
::testing::AssertionResult CountsUp(const std::vector<int64_t>& numbers, size_t at, int64_t first, size_t count)
{
    // Stops at the first frame that differs and names it. Output that ends too early is a failure,
    // so a render that is too short cannot pass unnoticed.
    for (size_t k = 0; k < count; ++k) {
        if (at + k >= numbers.size()) return ::testing::AssertionFailure() << "output ends at " << at + k;
        if (numbers[at + k] != first + static_cast<int64_t>(k))
            return ::testing::AssertionFailure()
                   << "frame " << at + k << " holds " << numbers[at + k] << ", not " << first + int64_t(k);
    }
    return ::testing::AssertionSuccess();
}

// Each test gets its own fixture object and with it a new rig, so no nodes, files or commands
// carry over from one test to the next.
class Stream : public ::testing::Test {
protected:
    SoundRig rig;
    // A numbered 44.1 kHz 16-bit stereo WAV of `seconds`, loaded into a fresh node.
    TreeNode* Numbered(double seconds, const std::string& name = "n.wav")
    {
        rig.Write(name, WavFile(NumberedSound(2, 44100, static_cast<size_t>(seconds * SECOND))));
        // The path is "n" in each call, whatever the file is called; the name only keeps the files
        // on disk apart.
        TreeNode* node = rig.Node("n");
        rig.Load(node, name);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(State(node), SND_STATE_LOADED);
        return node;
    }
};

// No pass count is set, so the sound is endless. The 3500 ms played hold two whole passes of 1500
// ms and the start of a third, which is why two passes count as ended.
TEST_F(Stream, EveryFramePlaysOnceInOrderAndAnEndlessSoundStartsAgain)
{
    TreeNode* node = Numbered(1.5);
    rig.Post(node, SND_CMD_PLAY, 0);
    const std::vector<int64_t> numbers = Numbers(rig.Play(3500));
    const size_t length = static_cast<size_t>(1.5 * SECOND);
    // The count starts at index 0: Post returns only once the play command is done, so the first
    // slice rendered already holds frame 0.
    ASSERT_TRUE(CountsUp(numbers, 0, 0, length));
    ASSERT_TRUE(CountsUp(numbers, length, 0, length));
    EXPECT_EQ(Snd_Record(node)->lengthMs, 1500);
    EXPECT_EQ(Snd_Record(node)->loopsPlayed, 2) << "two passes ended";
}

TEST_F(Stream, LoopsRestartAtTheLoopStartAndStopAfterTheirCount)
{
    TreeNode* node = Numbered(1.5);
    rig.Post(node, SND_CMD_LOOP_START_MS, 500);
    // The count is the number of passes in all, the first one included, and not the number of
    // repeats.
    rig.SetLoops(node, 3);
    rig.Post(node, SND_CMD_PLAY, 0);
    const std::vector<int64_t> numbers = Numbers(rig.Play(4500));
    // In frames the length is 66150 and the loop start 22050. The first pass plays everything and
    // each later one only the 44100 frames from the loop start.
    const size_t length = static_cast<size_t>(1.5 * SECOND), loopStart = SECOND / 2;
    ASSERT_TRUE(CountsUp(numbers, 0, 0, length));
    ASSERT_TRUE(CountsUp(numbers, length, loopStart, length - loopStart));
    ASSERT_TRUE(CountsUp(numbers, 2 * length - loopStart, loopStart, length - loopStart));
    // The passes take 1.5 + 1 + 1 = 3.5 s, so the sound ends at index 154350 and a full second of
    // silence is left to check.
    const size_t end = 3 * length - 2 * loopStart;
    EXPECT_TRUE(std::all_of(numbers.begin() + end, numbers.end(), [](int64_t n) { return n < 0; }))
        << "silence after the last pass";
    EXPECT_EQ(State(node), SND_STATE_EMPTY) << "the node stopped after its passes";
}

TEST_F(Stream, APlayAfterAStopPartWayPlaysAllItsPassesAgain)
{
    TreeNode* node = Numbered(0.5);
    rig.SetLoops(node, 3);
    rig.Post(node, SND_CMD_PLAY, 0);
    // The passes end at 500, 1000 and 1500 ms, so at 1200 ms two have been counted. A count kept
    // over the stop would leave only one pass for the replay.
    rig.Play(1200); // into the third pass
    rig.Post(node, SND_CMD_STOP_FADE, 0);
    // The stop has no fade, but the node is given two ticks to become empty.
    rig.Play(20);
    ASSERT_EQ(State(node), SND_STATE_EMPTY);
    // Nothing is loaded again: the node still has its sound although its state is EMPTY.
    rig.Post(node, SND_CMD_PLAY, 0);
    const std::vector<int64_t> numbers = Numbers(rig.Play(2000));
    const size_t length = SECOND / 2;
    for (size_t pass = 0; pass < 3; ++pass) ASSERT_TRUE(CountsUp(numbers, pass * length, 0, length)) << pass;
    EXPECT_TRUE(std::all_of(numbers.begin() + 3 * length, numbers.end(), [](int64_t n) { return n < 0; }))
        << "silence after the third pass";
    EXPECT_EQ(State(node), SND_STATE_EMPTY);
}

TEST_F(Stream, StartsAndEndPointsTable)
{
    struct Case {
        const char* name;
        int32_t start, end; // end < 0: not given
        size_t silence;     // frames of silence first
        int64_t first;      // first frame number
        size_t until;       // frames counted up before a wrap (to the end point)
    } cases[] = {
        {"from the start", 0, -1, 0, 0, SECOND},
        {"from 250 ms", 250, -1, 0, SECOND / 4, SECOND * 3 / 4},
        {"500 ms of silence first", -500, -1, SECOND / 2, 0, SECOND},
        {"a start past the length counts as 0", 5000, -1, 0, 0, SECOND},
        {"an end point at 600 ms", 0, 600, 0, 0, SECOND * 6 / 10},
    };
    // Lengths are in frames. A start at 250 ms skips 11025 frames and leaves 33075 before the
    // wrap, a start at -500 ms puts 22050 silent frames in front, and an end point at 600 ms wraps
    // after 26460.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeNode* node = Numbered(1.0, std::string("t") + std::to_string(&c - cases) + ".wav");
        rig.Post(node, SND_CMD_START_MS, c.start);
        if (c.end >= 0) rig.Post(node, SND_CMD_END_MS, c.end);
        rig.SetLoops(node, 2);
        rig.Post(node, SND_CMD_PLAY, 0);
        // The longest case needs all of this: 500 ms of silence and two passes of 1000 ms.
        const std::vector<int64_t> numbers = Numbers(rig.Play(2500));
        // A case that never sounds fails here too, as the index is then the size of the list.
        EXPECT_EQ(FirstSound(numbers), c.silence);
        EXPECT_TRUE(CountsUp(numbers, c.silence, c.first, c.until));
        // The second pass starts at the loop start (0).
        EXPECT_TRUE(CountsUp(numbers, c.silence + c.until, 0, 100));
        // The next case loads its file into the same path, so this one is unloaded first.
        rig.Post(node, SND_CMD_UNLOAD, 0);
    }
}

// Pausing (by script or by focus) and resuming loses no frame and repeats at most the
// millisecond the position is kept in.
void ExpectNothingLost(const std::vector<int64_t>& numbers, size_t total)
{
    // Silence is dropped first, so how long a pause lasted does not matter, only which frames
    // sounded and in what order.
    std::vector<int64_t> heard;
    for (int64_t n : numbers)
        if (n >= 0) heard.push_back(n);
    // The frame expected next. It moves on only when that very frame is heard.
    int64_t next = 0;
    size_t repeated = 0;
    for (size_t k = 0; k < heard.size() && next < static_cast<int64_t>(total); ++k) {
        if (heard[k] == next) {
            ++next;
        } else if (heard[k] < next && next - heard[k] <= 44) {
            // Example: a pause at frame 1000 is at 22.7 ms and is kept as 22 ms, so playing goes
            // on at frame 970. Frames 970 to 999 come a second time, none more than 44 behind, and
            // then 1000 is the one awaited.
            ++repeated; // a repeat inside the millisecond
        } else {
            // Either frames were skipped or the sound jumped back by more than a millisecond. One
            // report is enough, since all that follows would be out of step too.
            ADD_FAILURE() << "after frame " << next - 1 << " came " << heard[k];
            return;
        }
    }
    EXPECT_EQ(next, static_cast<int64_t>(total)) << "every frame was heard";
    // Room for four resumes of up to 44 repeated frames each.
    EXPECT_LE(repeated, 44u * 4);
}

// One pass of 2000 ms is heard in three pieces, and the 430 + 777 + 1500 ms played outside the
// pause are more than it needs, so the node must also end.
TEST_F(Stream, PauseAndResumeLoseNothing)
{
    TreeNode* node = Numbered(2.0);
    rig.SetLoops(node, 1);
    rig.Post(node, SND_CMD_PLAY, 0);
    std::vector<int16_t> out = rig.Play(430);
    rig.Post(node, SND_CMD_PAUSE, 1);
    std::vector<int16_t> paused = rig.Play(300);
    // Silence is expected from the first frame on, because the pause command is done before Post
    // returns. For that reason this stretch can be left out of the joined output.
    EXPECT_DOUBLE_EQ(Rms(paused, 0), 0.0) << "silent while paused";
    rig.Post(node, SND_CMD_PAUSE, 0);
    std::vector<int16_t> more = rig.Play(777);
    // Pause and resume with no tick in between: the position has to survive even when the mixer
    // played nothing meanwhile.
    rig.Post(node, SND_CMD_PAUSE, 1);
    rig.Post(node, SND_CMD_PAUSE, 0);
    std::vector<int16_t> rest = rig.Play(1500);
    out.insert(out.end(), more.begin(), more.end());
    out.insert(out.end(), rest.begin(), rest.end());
    ExpectNothingLost(Numbers(out), 2 * SECOND);
    EXPECT_EQ(State(node), SND_STATE_EMPTY);
}

TEST_F(Stream, FocusMuteAndAPlayWhileMutedLoseNothing)
{
    g_runInBackground = 1;
    TreeNode* node = Numbered(1.5);
    rig.SetLoops(node, 1);
    rig.Post(node, SND_CMD_PLAY, 0);
    std::vector<int16_t> out = rig.Play(620);
    // No command is posted for this: the flag is noticed by the service tick, which runs after the
    // mixer has played its slice.
    g_vmPaused = 1;
    const std::vector<int16_t> muted = rig.Play(400);
    // The tick that mutes comes after the slice the mixer played meanwhile.
    EXPECT_DOUBLE_EQ(Rms(muted, 0, TICK_FRAMES), 0.0) << "muted while the run is paused";
    g_vmPaused = 0;
    std::vector<int16_t> rest = rig.Play(1200);
    // The muted stretch belongs to the output: its first slice was still heard, and without it
    // those frames would seem lost.
    out.insert(out.end(), muted.begin(), muted.end());
    out.insert(out.end(), rest.begin(), rest.end());
    ExpectNothingLost(Numbers(out), static_cast<size_t>(1.5 * SECOND));

    // A sound started while the tree is muted waits for the unmute, from its start.
    TreeNode* second = Numbered(0.5, "m.wav");
    g_vmPaused = 1;
    // Three ticks put the mute into force before the sound is started.
    rig.Play(30);
    rig.SetLoops(second, 1);
    rig.Post(second, SND_CMD_PLAY, 0);
    EXPECT_DOUBLE_EQ(Rms(rig.Play(300), 0), 0.0);
    g_vmPaused = 0;
    // The 300 ms spent muted must not count as played, so frame 0 has to be heard now; 800 ms
    // leave room for the whole half second.
    ExpectNothingLost(Numbers(rig.Play(800)), SECOND / 2);
}

TEST_F(Stream, ConvertedWavPlaysExactlyAndResumesAfterAPause)
{
    // IEEE float data: converted at load to the same 16-bit numbers.
    rig.Write("f.wav", WavFile(NumberedSound(2, 44100, SECOND), {.coding = WavCoding::Float32}));
    TreeNode* node = rig.Node("f");
    rig.Load(node, "f.wav");
    ASSERT_EQ(State(node), SND_STATE_LOADED);
    // Shows that the sound took the converting path; the numbers alone would come out the same for
    // plain 16-bit data.
    EXPECT_EQ(Snd_Record(node)->form, SND_FORM_ACM);
    rig.SetLoops(node, 1);
    rig.Post(node, SND_CMD_PLAY, 0);
    std::vector<int16_t> out = rig.Play(300);
    rig.Post(node, SND_CMD_PAUSE, 1);
    rig.Play(100);
    rig.Post(node, SND_CMD_PAUSE, 0);
    const std::vector<int16_t> rest = rig.Play(1000);
    out.insert(out.end(), rest.begin(), rest.end());
    ExpectNothingLost(Numbers(out), SECOND);
}

// The resume is split in two: first the new voice is heard before any fade step can correct it,
// then the rest of the fade is timed on the fake clock.
TEST_F(Stream, AResumeComesBackAtTheLevelItsFadeStoodAtAndTheFadeGoesOn)
{
    rig.Write("tone.wav", WavFile(SineTone(2, 44100, 441, 16000, 5)));
    // The root mean square of a sine with a peak of 16000, about 11314.
    const double full = 16000 / std::sqrt(2.0);
    struct Case {
        const char* name;
        bool fadeOut;     // a stop fading out from full volume, else a fade in from silence
        int32_t fadeMs;   // the fade's length
        uint32_t playMs;  // how long it ran before the pause
        // The fade in stands at 256 * 500 / 2000 = 64, the fade out at 256 - 256 * 500 / 1000 =
        // 128.
        int32_t level;    // the volume it stood at then
    } cases[] = {{"a fade in a quarter of the way up", false, 2000, 500, 64},
                 {"a fade out half of the way down", true, 1000, 500, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeNode* node = rig.Node(c.fadeOut ? "out" : "in");
        SoundRecord* r = Snd_Record(node);
        rig.Load(node, "tone.wav");
        if (c.fadeOut) {
            rig.Post(node, SND_CMD_PLAY, 0);
            rig.Post(node, SND_CMD_STOP_FADE, c.fadeMs);
        } else {
            // The target is set first, as the play command carries only the length of the fade.
            rig.Post(node, SND_CMD_FADE_TARGET, 256);
            rig.Post(node, SND_CMD_PLAY, c.fadeMs);
        }
        rig.Play(c.playMs);
        rig.Post(node, SND_CMD_PAUSE, 1);
        // The volume in the record is the level the fade has reached, not its target. It moves in
        // steps, about 1.3 or 2.6 per tick here, hence the tolerance.
        EXPECT_NEAR(r->volume, c.level, 2);
        rig.Play(300);

        // The voice the resume makes, before any fade step: at the level the fade stood at,
        // not at the fade's target (full volume, or silence).
        {
            // The resume is done by hand under the lock and not by posting a command, so that the
            // test has control between the new voice and the first fade step.
            std::lock_guard<std::mutex> g(g_lock);
            r->paused = 0;
            ASSERT_EQ(Snd_ResumeNode(node), 0);
        }
        std::vector<int16_t> first(TICK_FRAMES * 2);
        // The mixer is called directly because rig.Tick() would also move the clock and run the
        // service tick, and with it the fade.
        Plat_AudioRender(first.data(), TICK_FRAMES);
        // A volume v is heard at 40 * log10(v / 256) dB: 64 gives -24.08 and 128 gives -12.04.
        EXPECT_NEAR(Db(Rms(first, 0) / full), 40.0 * std::log10(r->volume / 256.0), 0.3);

        // The fade goes on from there, its clock having stood still while paused.
        const uint32_t resumed = Plat_TickMs();
        // Stays 0 if the fade never ends, which the lower limit below then reports.
        uint32_t ended = 0;
        int32_t previous = r->volume;
        while (Plat_TickMs() - resumed < 2000) {
            rig.Tick();
            const uint8_t state = State(node);
            // PLAYING is the end of a fade in, EMPTY the end of a fade out.
            if (state == SND_STATE_EMPTY || state == SND_STATE_PLAYING) {
                ended = Plat_TickMs() - resumed;
                break;
            }
            EXPECT_TRUE(c.fadeOut ? r->volume <= previous : r->volume >= previous);
            // A tick moves the level by less than 3, so 8 leaves room for rounding but catches a
            // jump to the target.
            EXPECT_LE(std::abs(r->volume - previous), 8) << "no jump";
            previous = r->volume;
        }
        // The parts left are 1500 and 500 ms. If the 300 ms of pause counted as fade time, the
        // ends would come 300 ms early, far outside the one tick allowed.
        const uint32_t rest = static_cast<uint32_t>(c.fadeMs) - c.playMs;
        EXPECT_GE(ended, rest - TICK_MS);
        EXPECT_LE(ended, rest + TICK_MS);
        rig.Post(node, SND_CMD_UNLOAD, 0);
    }
}

// The level of a steady tone at a volume, against full volume, over the second 100 ms.
double LevelDb(SoundRig& rig, TreeNode* node, int32_t volume, int channel = 0)
{
    // The first 100 ms after each change are thrown away so that the new level has reached the
    // output. Comparing the tone with itself at 256 cancels what its format does to the level. The
    // node is left at full volume for the next call.
    rig.Post(node, SND_CMD_VOLUME, volume);
    rig.Play(100);
    const double at = Rms(rig.Play(100), channel);
    rig.Post(node, SND_CMD_VOLUME, 256);
    rig.Play(100);
    const double full = Rms(rig.Play(100), channel);
    return Db(at / full);
}

TEST_F(Stream, TonesPlayAtTheDecibelLawForEveryFormat)
{
    struct Format {
        const char* file;
        std::string bytes;
    } formats[] = {
        {"s16.wav", WavFile(SineTone(2, 44100, 441, 16000, 1))},
        {"m16.wav", WavFile(SineTone(1, 22050, 441, 16000, 1))},
        {"s8.wav", WavFile(SineTone(2, 44100, 441, 16000, 1), {.coding = WavCoding::Pcm8})},
        {"m8.wav", WavFile(SineTone(1, 11025, 441, 16000, 1), {.coding = WavCoding::Pcm8})},
        {"mulaw.wav", WavFile(SineTone(2, 44100, 441, 16000, 1), {.coding = WavCoding::MuLaw})},
        {"s.ogg", OggFile(SineTone(2, 44100, 441, 16000, 1))},
        {"m.ogg", OggFile(SineTone(1, 32000, 441, 16000, 1))},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        rig.Write(f.file, f.bytes);
        // The name takes the first three characters of the file, such as "vs16" or "vm.o". They
        // differ for all entries now, and a new format has to keep it so.
        TreeNode* node = rig.Node(std::string("v") + f.file[0] + f.file[1] + f.file[2]);
        rig.Load(node, f.file);
        ASSERT_EQ(State(node), SND_STATE_LOADED);
        rig.Post(node, SND_CMD_PLAY, 0);
        rig.Play(50);
        // A full tone measures about 11314. Making sure that it sounds comes first, because the
        // ratios below mean nothing for a silent node.
        EXPECT_GT(Rms(rig.Play(100), 0), 10000.0);
        for (int32_t v : {200, 128, 64, 16}) {
            SCOPED_TRACE(v);
            // The expected level for 200 is -4.29 dB and for 16 it is -48.16 dB. At 16 the peak is
            // only about 62, so rounding to whole samples matters and the limit is half a decibel.
            EXPECT_NEAR(LevelDb(rig, node, v), 40.0 * std::log10(v / 256.0), 0.5);
            EXPECT_NEAR(LevelDb(rig, node, v, 1), 40.0 * std::log10(v / 256.0), 0.5);
        }
        rig.Post(node, SND_CMD_UNLOAD, 0);
    }
}

TEST_F(Stream, PanMovesTheLevelBetweenTheChannels)
{
    rig.Write("tone.wav", WavFile(SineTone(2, 44100, 441, 16000, 2)));
    TreeNode* node = rig.Node("tone");
    rig.Load(node, "tone.wav");
    rig.Post(node, SND_CMD_PLAY, 0);
    rig.Play(100);
    // The reference is measured for each channel before any pan is set.
    const std::vector<int16_t> centre = rig.Play(100);
    struct Case {
        int32_t pan;
        // Pan runs from 0 to 512 with 256 in the middle. The nearer channel keeps its level and
        // the other follows the volume law: at 64 the right one is at 40 * log10(64 / 256) =
        // -24.08 dB. Values outside the range, here 600 and -1, must sound like the centre.
        double left, right; // dB against centre; -999 silent
    } cases[] = {{128, 0, -12.04}, {384, -12.04, 0}, {64, 0, -24.08}, {0, 0, -999},
                 {512, -999, 0},   {600, 0, 0},      {-1, 0, 0},      {256, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        rig.Post(node, SND_CMD_PAN, c.pan);
        rig.Play(50);
        const std::vector<int16_t> out = rig.Play(100);
        for (int ch : {0, 1}) {
            const double want = ch == 0 ? c.left : c.right;
            const double rms = Rms(out, ch);
            // Silence is checked as exactly 0, since a ratio of 0 has no finite value in decibels.
            if (want < -900)
                EXPECT_EQ(rms, 0.0);
            else
                EXPECT_NEAR(Db(rms / Rms(centre, ch)), want, 0.05);
        }
    }
}

TEST_F(Stream, SpeedChangesThePitchByItsRatioAndHoldsForAReplay)
{
    rig.Write("tone.wav", WavFile(SineTone(2, 44100, 1000, 12000, 1)));
    rig.Write("tone.ogg", OggFile(SineTone(2, 48000, 1000, 12000, 1)));
    for (const char* file : {"tone.wav", "tone.ogg"}) {
        SCOPED_TRACE(file);
        // Character 5 is the first one after the dot, so the two files get nodes of their own.
        TreeNode* node = rig.Node(file[5] == 'w' ? "w" : "o");
        rig.Load(node, file);
        rig.Post(node, SND_CMD_PLAY, 0);
        for (int32_t speed : {256, 384, 128, 512, 0}) {
            SCOPED_TRACE(speed);
            rig.Post(node, SND_CMD_SPEED, speed);
            rig.Play(50);
            const std::vector<int16_t> out = rig.Play(400);
            // Half the distance from 256 counts: 384 gives (256 + 64) / 256 = 1.25 and so 1250 Hz,
            // 512 gives 1500, 128 gives 750 and 0 gives 500. One crossing in 400 ms is 2.5 Hz, so
            // the limit allows about three.
            EXPECT_NEAR(Frequency(out, 0, 0, out.size() / 2), 1000.0 * (256 + (speed - 256) / 2.0) / 256, 8.0);
        }
        // Set while stopped, it holds for the next play.
        rig.Post(node, SND_CMD_STOP_FADE, 0);
        rig.Play(20);
        ASSERT_EQ(State(node), SND_STATE_EMPTY);
        // The last speed of the loop was 0, so 1250 Hz below can come neither from that one nor
        // from the normal speed.
        rig.Post(node, SND_CMD_SPEED, 384);
        rig.Post(node, SND_CMD_PLAY, 0);
        rig.Play(50);
        const std::vector<int16_t> out = rig.Play(400);
        EXPECT_NEAR(Frequency(out, 0, 0, out.size() / 2), 1250.0, 8.0);
        rig.Post(node, SND_CMD_UNLOAD, 0);
    }
}

TEST_F(Stream, FadesReachTheirTargetsAtTheirTimes)
{
    rig.Write("tone.wav", WavFile(SineTone(2, 44100, 441, 16000, 1)));
    // One node serves all the cases, so each also starts from what the one before left behind.
    TreeNode* node = rig.Node("tone");
    SoundRecord* r = Snd_Record(node);
    rig.Load(node, "tone.wav");
    struct Case {
        const char* name;
        // The start level is posted only for the stop; the fades in are given just a target and a
        // time. The fade to 10 in 20000 ms moves 0.005 per tick, so adding up rounded steps would
        // never get there.
        int32_t from, target, ms;
        bool stop;
    } cases[] = {
        {"fade in over a second", 0, 256, 1000, false},
        {"fade in whose step rounds to nothing", 0, 10, 20000, false},
        {"slow fade in", 0, 256, 60000, false},
        {"fade out over half a second", 200, 0, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case finds the node loaded already; after a stop it is empty and gets its file
        // again.
        if (State(node) == SND_STATE_EMPTY) rig.Load(node, "tone.wav");
        if (c.stop) {
            rig.Post(node, SND_CMD_PLAY, 0);
            rig.Post(node, SND_CMD_VOLUME, c.from);
            rig.Play(30);
            rig.Post(node, SND_CMD_STOP_FADE, c.ms);
        } else {
            rig.Post(node, SND_CMD_FADE_TARGET, c.target);
            rig.Post(node, SND_CMD_PLAY, c.ms);
        }
        const uint32_t start = Plat_TickMs();
        uint32_t reached = 0;
        int32_t previous = r->volume;
        // Goes on for 200 ms after the fade should be over, so a level that moves past its target
        // would also be caught.
        while (Plat_TickMs() - start < static_cast<uint32_t>(c.ms) + 200) {
            rig.Tick();
            if (!c.stop) {
                EXPECT_GE(r->volume, previous);
            }
            previous = r->volume;
            const bool done = c.stop ? State(node) == SND_STATE_EMPTY : State(node) == SND_STATE_PLAYING;
            // Only the first tick that shows the end state is noted.
            if (done && !reached) reached = Plat_TickMs() - start;
        }
        // Not early at all and at most one tick late. A fade that never ends leaves 0 and fails
        // here.
        EXPECT_GE(reached, static_cast<uint32_t>(c.ms));
        EXPECT_LE(reached, static_cast<uint32_t>(c.ms) + TICK_MS) << "within one mixer period";
        if (c.stop) {
            EXPECT_EQ(r->volume, 256) << "a stopped node is back at full volume";
        } else {
            EXPECT_EQ(r->volume, c.target);
            rig.Post(node, SND_CMD_STOP_FADE, 0);
            rig.Play(20);
        }
    }
    // The output follows the fade: a second fade in is quiet early, at full level at its end.
    rig.Load(node, "tone.wav");
    rig.Post(node, SND_CMD_FADE_TARGET, 256);
    rig.Post(node, SND_CMD_PLAY, 1000);
    const std::vector<int16_t> out = rig.Play(1300);
    // After 100 ms the volume is about 26 of 256, near -40 dB, so the first 100 ms lie well below
    // -30. The second window starts 100 ms after the fade has ended.
    const double early = Rms(out, 0, 0, 4410), late = Rms(out, 0, SECOND * 11 / 10, SECOND * 12 / 10);
    EXPECT_LT(Db(early / late), -30.0);
    EXPECT_NEAR(late, 16000 / std::sqrt(2.0), 100.0);
}

TEST_F(Stream, GroupsScaleAndSilenceWhatIsBelowThem)
{
    rig.Write("tone.wav", WavFile(SineTone(2, 44100, 441, 16000, 2)));
    TreeNode* group = rig.Node("g", true);
    // The group must exist before this path can lie in it.
    TreeNode* node = rig.Node("g/tone");
    rig.Load(node, "tone.wav");
    rig.Post(node, SND_CMD_PLAY, 0);
    rig.Play(50);
    const double full = Rms(rig.Play(100), 0);
    rig.Post(group, SND_CMD_VOLUME, 128);
    rig.Play(30);
    // The tone itself is at full volume, so its level under the group is 256 * 128 >> 8 = 128, or
    // -12.04 dB.
    EXPECT_NEAR(Db(Rms(rig.Play(100), 0) / full), -12.04, 0.05);
    {
        std::lock_guard<std::mutex> g(g_lock);
        Snd_Record(group)->enabled = 0;
    }
    // The volume is the same as before: enabled was written straight into the record, so a command
    // to the group follows before the output is measured.
    rig.Post(group, SND_CMD_VOLUME, 128);
    rig.Play(30);
    EXPECT_EQ(Rms(rig.Play(100), 0), 0.0);
}

TEST_F(Stream, LoopsOverNothingEndTheirNodes)
{
    // An end point of 0 with endless passes, an end point moved below the play position, and
    // a WAV without sample frames: each ends its node (a spin would never return here).
    TreeNode* zero = Numbered(1.0, "z.wav");
    rig.Post(zero, SND_CMD_END_MS, 0);
    // No pass count is set, so this is an endless loop over a stretch of length 0.
    rig.Post(zero, SND_CMD_PLAY, 0);
    rig.Play(200);
    EXPECT_EQ(State(zero), SND_STATE_EMPTY);

    TreeNode* moved = Numbered(2.0, "b.wav");
    rig.Post(moved, SND_CMD_PLAY, 0);
    rig.Play(1200);
    // The sound stands at 1200 ms when its end moves to 300 ms, so it is already past an end it
    // can no longer reach by playing on.
    rig.Post(moved, SND_CMD_END_MS, 300);
    rig.SetLoops(moved, 1);
    rig.Play(1500);
    EXPECT_EQ(State(moved), SND_STATE_EMPTY);

    // A header and a data chunk without a single sample.
    rig.Write("e.wav", WavFile(gamedata::Pcm{2, 44100, {}}));
    TreeNode* empty = rig.Node("e");
    // The state after this load is left open; what counts is that a play on the node returns and
    // leaves it empty.
    rig.Load(empty, "e.wav");
    rig.Post(empty, SND_CMD_PLAY, 0);
    rig.Play(200);
    EXPECT_EQ(State(empty), SND_STATE_EMPTY);
}

TEST_F(Stream, AFailedLoadLeavesTheNodeReadyForTheNext)
{
    rig.Write("bad.wav", "RIFF\x04\0\0\0WAVEjunk");
    rig.Write("n.wav", WavFile(NumberedSound(2, 44100, SECOND)));
    TreeNode* node = rig.Node("x");
    // The order matters: two loads fail on the same node before the good one, which must find
    // nothing left over from them.
    for (const char* file : {"missing.wav", "bad.wav", "n.wav"}) {
        rig.Load(node, file);
        if (std::string(file) != "n.wav") {
            EXPECT_EQ(State(node), SND_STATE_EMPTY) << file;
        }
    }
    ASSERT_EQ(State(node), SND_STATE_LOADED);
    rig.Post(node, SND_CMD_PLAY, 0);
    // 14700 frames are 333 ms, well within the 500 ms rendered.
    EXPECT_TRUE(CountsUp(Numbers(rig.Play(500)), 0, 0, SECOND / 3));
}

TEST_F(Stream, DamagedWavFilesLoadWhatTheyHoldOrNothing)
{
    const gamedata::Pcm pcm = NumberedSound(2, 44100, 4410);
    const std::string good = WavFile(pcm);
    // The cut file keeps 1000 whole frames and 3 bytes of another. 1000 frames are 22.7 ms, kept
    // as 22, and 22 ms are 970 frames, which is the count expected for it.
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        size_t frames; // frames that play, when it loads
    } cases[] = {
        {"a data size beyond the file", WavFile(pcm, {.dataSize = 0x7FFFFFF0}), true, 4410},
        {"a RIFF size beyond the file", WavFile(pcm, {.riffSize = 0xFFFFFFF0}), true, 4410},
        {"a RIFF size that ends in the format", WavFile(pcm, {.riffSize = 20}), false, 0},
        {"a format of 12 bytes", WavFile(pcm, {.formatBytes = 12}), false, 0},
        {"a block alignment of 0", WavFile(pcm, {.blockAlign = 0xFFFF}), false, 0},
        {"a rate of 0", WavFile(pcm, {.rateField = 0xFFFFFFFF}), false, 0},
        {"data before the format", WavFile(pcm, {.dataBeforeFormat = true}), true, 4410},
        {"an odd chunk first", WavFile(pcm, {.extraChunkFirst = true}), true, 4410},
        // 1000 frames: 22 ms, and the end point is kept in whole milliseconds.
        {"cut inside the data", good.substr(0, 44 + 4 * 1000 + 3), true, 970},
        {"cut inside the header", good.substr(0, 30), false, 0},
        {"nothing but RIFF", "RIFF", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "d" + std::to_string(&c - cases) + ".wav";
        rig.Write(file, c.bytes);
        // A node for each case, so a refused file cannot pass or fail by what an earlier one left.
        TreeNode* node = rig.Node("d" + std::to_string(&c - cases));
        rig.Load(node, file);
        EXPECT_EQ(State(node), c.loads ? SND_STATE_LOADED : SND_STATE_EMPTY);
        if (!c.loads) continue;
        rig.SetLoops(node, 1);
        rig.Post(node, SND_CMD_PLAY, 0);
        // The whole sound lasts 100 ms, so 400 ms show the silence after it and give the node time
        // to end.
        const std::vector<int64_t> numbers = Numbers(rig.Play(400));
        EXPECT_TRUE(CountsUp(numbers, 0, 0, c.frames));
        // Reading this index is fine because CountsUp does not need it: 17640 frames were rendered
        // and the largest count is 4410.
        EXPECT_LT(numbers[c.frames], 0) << "nothing past what the file holds";
        EXPECT_EQ(State(node), SND_STATE_EMPTY);
    }
}

TEST_F(Stream, TruncatedAndDamagedOggFilesEndTheirNodes)
{
    const std::string ogg = OggFile(SineTone(2, 44100, 441, 12000, 1.0));
    std::string garbled = ogg;
    // The 500 bytes follow a fixed pattern from a third of the way in, so each run damages the
    // file in the same way.
    for (size_t k = ogg.size() / 3; k < ogg.size() / 3 + 500; ++k) garbled[k] = static_cast<char>(k * 31);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"cut at a quarter", ogg.substr(0, ogg.size() / 4)},
                 {"cut at a half", ogg.substr(0, ogg.size() / 2)},
                 {"cut near the end", ogg.substr(0, ogg.size() - 100)},
                 {"garbled in the middle", garbled},
                 {"cut in the headers", ogg.substr(0, 200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "t" + std::to_string(&c - cases) + ".ogg";
        rig.Write(file, c.bytes);
        TreeNode* node = rig.Node("t" + std::to_string(&c - cases));
        rig.Load(node, file);
        // Refusing the file at load is as good an outcome as playing part of it, so only files
        // that did load are played.
        if (State(node) == SND_STATE_EMPTY) continue;
        // One pass only: an endless sound would start again and never leave the node empty.
        rig.SetLoops(node, 1);
        rig.Post(node, SND_CMD_PLAY, 0);
        // Twice the length of the undamaged sound. What is heard is not checked, only that the
        // node ends.
        rig.Play(2000);
        EXPECT_EQ(State(node), SND_STATE_EMPTY);
    }
}

} // namespace

// The sound thread for real, on SDL's dummy audio device: the mixer goes on while a test
// holds g_lock for two seconds, 2,000 posts in one frame all arrive, the shutdown ends at
// once and waits end with the thread; the start-up's watchdog and the device failures; the
// output pauses while nothing can be heard and runs again for the next sound.
#include "tests/sound/sound_fixture.h"

#include "include/project_settings.h"

#include <atomic>
#include <thread>

using namespace sndtest;

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class SoundThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat_FakeClockStop(); // the thread sleeps for real
        FreshSoundTree();
        g_stopFlag = 0;
        g_soundMode = 1;
    }
    void TearDown() override
    {
        g_stopFlag = 1;
        Snd_Shutdown();
        g_stopFlag = 0;
        FreshSoundTree();
        g_sndOpenDevice = savedOpen_;
    }
    TreeNode* PlayingTone()
    {
        runner_.folder();
        std::ofstream(runner_.folder() / "tone.ogg", std::ios::binary)
            << gamedata::OggFile(gamedata::SineTone(2, 44100, 441, 12000, 2.0));
        TreeNode* node = nullptr;
        {
            std::lock_guard<std::mutex> g(g_lock);
            node = Tree_CreateNode(g_soundRoot, "S0/tone", 0, 1);
            Tree_AttachSoundRecord(node);
            Snd_Record(node)->kind = SND_KIND_OGG;
        }
        EXPECT_TRUE(Snd_WaitDone(Snd_Post(node, SND_CMD_LOAD, 0, "tone.ogg")));
        EXPECT_TRUE(Snd_WaitDone(Snd_Post(node, SND_CMD_PLAY, 0)));
        return node;
    }
    qvtest::GameRunner runner_{IdleGame()};
    int (*savedOpen_)() = g_sndOpenDevice;
};

TEST_F(SoundThread, TheMixerGoesOnWhileTheEngineLockIsHeld)
{
    ASSERT_EQ(Snd_Start(), 0);
    ASSERT_EQ(g_soundMode, 1);
    TreeNode* node = PlayingTone();
    EXPECT_GE(Snd_Record(node)->state.load(), SND_STATE_FADING);
    uint64_t before, after;
    {
        std::lock_guard<std::mutex> g(g_lock);
        before = Plat_AudioMixedFrames();
        Plat_SleepMs(2000);
        after = Plat_AudioMixedFrames();
    }
    EXPECT_GE(after - before, uint64_t{PLAT_AUDIO_RATE} * 3 / 2) << "the device kept being fed";
}

// Waits up to `ms` for `done`, polling.
template <class F> bool WaitFor(F&& done, uint32_t ms)
{
    for (const uint32_t start = Plat_TickMs(); !done();) {
        if (Plat_TickMs() - start >= ms) return false;
        Plat_SleepMs(5);
    }
    return true;
}

TEST_F(SoundThread, TheOutputPausesWhileNothingCanBeHeardAndRunsForTheNextSound)
{
    ASSERT_EQ(Snd_Start(), 0);
    ASSERT_TRUE(WaitFor([] { return Plat_AudioPaused() == 1; }, 5000)) << "only ROOT's silence plays";
    const uint64_t still = Plat_AudioMixedFrames();
    // Once the output has closed the thread sleeps until a command comes, however long the
    // quiet lasts (longer than its waits before the close).
    const uint64_t wakeups = g_sndWakeups.load();
    Plat_SleepMs(1200);
    EXPECT_EQ(g_sndWakeups.load(), wakeups) << "a quiet game's sound thread sleeps";
    EXPECT_EQ(Plat_AudioMixedFrames(), still) << "a closed device mixes nothing";
    // The tone's play is done once its tick ran, and that tick comes after the device runs.
    TreeNode* node = PlayingTone();
    EXPECT_EQ(Plat_AudioPaused(), 0);
    EXPECT_TRUE(WaitFor([&] { return Plat_AudioMixedFrames() - still >= PLAT_AUDIO_RATE / 2; }, 5000));
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_GE(Snd_Record(node)->state.load(), SND_STATE_FADING) << "the tone still plays";
    }
    ASSERT_TRUE(Snd_WaitDone(Snd_Post(node, SND_CMD_STOP_FADE, 0)));
    EXPECT_TRUE(Snd_WaitEmpty(Snd_Record(node)));
    ASSERT_TRUE(WaitFor([] { return Plat_AudioPaused() == 1; }, 5000)) << "quiet again once the tone stopped";
    // A movie's sound goes past the sound thread: its push voice runs the device itself and
    // keeps it running while the tree stays quiet.
    PlatVoice* movie = Plat_VoiceCreateStream({2, 44100, 16, 4}, 4096);
    ASSERT_NE(movie, nullptr);
    Plat_VoicePlay(movie, true);
    EXPECT_EQ(Plat_AudioPaused(), 0);
    Plat_AudioQuiet(1);
    EXPECT_EQ(Plat_AudioPaused(), 0);
    Plat_VoiceRelease(movie);
    EXPECT_TRUE(WaitFor([] { return Plat_AudioPaused() == 1; }, 5000)) << "paused again once the movie's sound went";
}

TEST_F(SoundThread, TwoThousandPostsInOneFrameAllArrive)
{
    ASSERT_EQ(Snd_Start(), 0);
    TreeNode* node = PlayingTone();
    const uint64_t handled = g_sndHandled.load();
    int last = -1;
    for (int32_t v = 1; v <= 2000; ++v) last = Snd_Post(node, SND_CMD_VOLUME, v);
    ASSERT_TRUE(Snd_WaitDone(last));
    EXPECT_EQ(g_sndHandled.load() - handled, 2000u);
    std::lock_guard<std::mutex> g(g_lock);
    EXPECT_EQ(Snd_Record(node)->volume, 2000);
}

TEST_F(SoundThread, TheShutdownEndsAtOnceAndWaitsEndWithTheThread)
{
    ASSERT_EQ(Snd_Start(), 0);
    TreeNode* node = PlayingTone();
    const uint32_t start = Plat_TickMs();
    g_stopFlag = 1;
    Snd_Shutdown();
    EXPECT_LT(Plat_TickMs() - start, 500u);
    EXPECT_EQ(g_soundThreadState.load(), 1);
    EXPECT_EQ(Snd_Record(node)->buffer, nullptr) << "streams freed";
    g_stopFlag = 0;
    const uint32_t waited = Plat_TickMs();
    EXPECT_FALSE(Snd_WaitDone(Snd_Post(node, SND_CMD_PLAY, 0)));
    EXPECT_LT(Plat_TickMs() - waited, 100u);
}

std::atomic<bool> s_release{false};
int HangingOpen()
{
    // Not Plat_SleepMs: under the fake clock that would move the clock the watchdog reads.
    while (!s_release) std::this_thread::yield();
    return SND_OPEN_OK;
}

TEST_F(SoundThread, ADeviceSetUpThatHangsEndsTheStartUpAfterThreeSeconds)
{
    qvtest::ReportCapture capture;
    g_sndOpenDevice = HangingOpen;
    s_release = false;
    Plat_FakeClockStart(5000);
    const int result = Snd_Start();
    const uint32_t waited = Plat_TickMs() - 5000;
    Plat_FakeClockStop();
    EXPECT_EQ(result, -1);
    EXPECT_GE(waited, 3000u);
    EXPECT_LE(waited, 3010u);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].text, U8(u8"DirectSoundの初期化でフリーズを検出しました。\r\n強制的に終了します。"));
    s_release = true;
    Snd_Shutdown();
    Plat_SleepMs(100); // the thread it gave up ends
}

int NoDriver()
{
    return SND_OPEN_NO_DRIVER;
}
int Allocated()
{
    return SND_OPEN_ALLOCATED;
}
int Cooperative()
{
    return SND_OPEN_COOPERATIVE;
}

TEST_F(SoundThread, ADeviceThatFailsLeavesSoundOffWithItsMessage)
{
    struct Case {
        int (*open)();
        uint8_t mode;
        const char8_t* text; // null: no box
        int code;         // a report instead, or 0
    } cases[] = {
        {NoDriver, 1, u8"サウンド機能が無効になっています。アプリケーション終了までサウンドは出力されません。", 0},
        {NoDriver, 2,
         u8"利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。", 0},
        {Allocated, 1,
         u8"サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。", 0},
        {Cooperative, 1, nullptr, 110010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qvtest::ReportCapture capture;
        g_sndOpenDevice = c.open;
        g_soundMode = c.mode;
        EXPECT_EQ(Snd_Start(), 0) << "no start-up failure";
        EXPECT_EQ(g_soundMode, 0);
        EXPECT_EQ(Tree_FindPath(g_soundRoot, "ROOT", 0), nullptr) << "no ROOT sound";
        if (c.text) {
            ASSERT_EQ(capture.boxes().size(), 1u);
            EXPECT_EQ(capture.boxes()[0].caption, U8(u8"サウンド初期化エラー"));
            EXPECT_EQ(capture.boxes()[0].text, U8(c.text));
        } else {
            EXPECT_TRUE(capture.boxes().empty());
            EXPECT_EQ(capture.codes(), std::vector<int>{c.code});
        }
        g_stopFlag = 1;
        Snd_Shutdown();
        g_stopFlag = 0;
    }
}

} // namespace

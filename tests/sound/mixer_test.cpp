// The platform mixer on its own, pulled through the capture: what a voice in the device
// format puts out unchanged, how 8-bit and mono sources are widened, the gain and pan laws in
// hundredths of a decibel, the frequency as a step through the source, the ring's lock and
// the push voice that never plays old data again.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each test opens the capture device and closes it again. Voices are noted in voices_ so that
// TearDown also releases them when a test stops at a failed ASSERT; one made without Voice() has
// to be added by hand.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Plat_AudioOpenCapture(), 0); }
    void TearDown() override
    {
        // The voices go before the device they belong to is closed.
        for (PlatVoice* v : voices_) Plat_VoiceRelease(v);
        Plat_AudioClose();
    }
    // The ring is exactly as large as the data, so a looping voice repeats the data without a gap.
    // The format reads as channels, rate, bits and bytes per frame.
    PlatVoice* Voice(PlatAudioFormat f, const std::vector<uint8_t>& bytes)
    {
        PlatVoice* v = Plat_VoiceCreate(f, static_cast<uint32_t>(bytes.size()));
        EXPECT_NE(v, nullptr);
        // A failed ASSERT in Fill returns from Fill only, so the voice is still noted below and
        // gets released.
        Fill(v, 0, bytes);
        voices_.push_back(v);
        return v;
    }
    static void Fill(PlatVoice* v, uint32_t offset, const std::vector<uint8_t>& bytes)
    {
        void *p1, *p2;
        uint32_t n1, n2;
        ASSERT_EQ(Plat_VoiceLock(v, offset, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2), 0);
        std::memcpy(p1, bytes.data(), n1);
        // The second part exists only when the locked range runs over the end of the ring; it then
        // takes the bytes after the first n1.
        if (p2) std::memcpy(p2, bytes.data() + n1, n2);
        ASSERT_EQ(Plat_VoiceUnlock(v), 0);
    }
    static std::vector<int16_t> Render(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        Plat_AudioRender(out.data(), frames);
        return out;
    }
    std::vector<PlatVoice*> voices_;
};

// Copies the samples as they lie in memory and arranges no channels, so the tests use it for mono
// data too.
std::vector<uint8_t> Stereo16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

TEST_F(Mixer, ADeviceFormatVoiceComesOutSampleForSampleAndLoops)
{
    std::vector<int16_t> src;
    for (int n = 0; n < 300; ++n) {
        // Both ramps stay inside 16 bits (left up to 14003, right down to -8249) and run in
        // opposite directions, so swapped channels or a skipped frame would show.
        src.push_back(static_cast<int16_t>(n * 97 - 15000));
        src.push_back(static_cast<int16_t>(-n * 51 + 7000));
    }
    PlatVoice* v = Voice({2, 44100, 16, 4}, Stereo16(src));
    ASSERT_EQ(Plat_VoicePlay(v, true), 0);
    const std::vector<int16_t> out = Render(750); // two and a half laps
    for (size_t n = 0; n < 750; ++n) {
        ASSERT_EQ(out[2 * n], src[2 * (n % 300)]) << n;
        ASSERT_EQ(out[2 * n + 1], src[2 * (n % 300) + 1]) << n;
    }
    uint32_t play = 0;
    Plat_VoiceGetPosition(v, &play, nullptr);
    // The play position wraps with the ring, 750 - 2 * 300 = 150 frames, while the consumed bytes
    // go on counting over all laps.
    EXPECT_EQ(play, 150u * 4);
    EXPECT_EQ(Plat_VoiceConsumedBytes(v), 750u * 4);
}

TEST_F(Mixer, EightBitAndMonoSourcesWidenToBothChannels)
{
    PlatVoice* v = Voice({1, 44100, 8, 1}, {0, 64, 128, 200, 255});
    Plat_VoicePlay(v, false);
    const std::vector<int16_t> out = Render(8);
    // An 8-bit sample has its zero at 128 and is scaled by 256: 200 gives 72 * 256 = 18432. The
    // three zeros at the end are the silence after a voice of five frames that does not loop.
    const int16_t expect[] = {-32768, -16384, 0, 18432, 32512, 0, 0, 0};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(out[2 * n], expect[n]) << n;
        EXPECT_EQ(out[2 * n + 1], expect[n]) << n;
    }
}

TEST_F(Mixer, VolumeAndPanFollowTheirDecibelLaws)
{
    // The gain is 10^(hundredths / 2000), so -600 gives 0.501 and 20000 becomes 10024. A negative
    // pan lowers only the right channel and a positive one only the left; 10000 silences that
    // side.
    struct Case {
        int32_t volume, pan;
        double left, right; // gains
    } cases[] = {
        {0, 0, 1, 1},
        {-600, 0, std::pow(10, -0.3), std::pow(10, -0.3)},
        {-1204, 0, std::pow(10, -0.602), std::pow(10, -0.602)},
        {-10000, 0, 0, 0},
        {0, -1204, 1, std::pow(10, -0.602)},
        {0, 2408, std::pow(10, -1.204), 1},
        {0, 10000, 0, 1},
        {-600, -10000, std::pow(10, -0.3), 0},
    };
    // A constant source, so the output depends on the gains alone and not on where the voice
    // stands.
    std::vector<int16_t> src(200, 20000);
    PlatVoice* v = Voice({2, 44100, 16, 4}, Stereo16(src));
    Plat_VoicePlay(v, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        // Both settings stay on the voice from case to case, so each case sets both. The first
        // frame rendered afterwards must already have the new gains.
        Plat_VoiceSetVolume(v, c.volume);
        Plat_VoiceSetPan(v, c.pan);
        const std::vector<int16_t> out = Render(4);
        EXPECT_EQ(out[0], std::lrint(20000 * c.left));
        EXPECT_EQ(out[1], std::lrint(20000 * c.right));
    }
}

TEST_F(Mixer, TheFrequencyIsTheStepThroughTheSource)
{
    // 100 frames counting up: at 66150 Hz every output frame moves one and a half frames on.
    std::vector<int16_t> src;
    for (int n = 0; n < 100; ++n) src.insert(src.end(), {static_cast<int16_t>(n * 100), 0});
    PlatVoice* v = Voice({2, 44100, 16, 4}, Stereo16(src));
    Plat_VoiceSetFrequency(v, 66150);
    Plat_VoicePlay(v, true);
    // Output frame 1 falls on source position 1.5, halfway between 100 and 200, which gives 150.
    // Forty frames use 60 of the 100 in the ring, so no wrap disturbs the ramp.
    const std::vector<int16_t> out = Render(40);
    for (int n = 0; n < 40; ++n) EXPECT_EQ(out[2 * n], n * 150) << n; // interpolated halves
    EXPECT_EQ(Plat_VoiceConsumedBytes(v), 60u * 4);
    // A source at another rate plays at its own rate: 22050 Hz takes half a frame per frame.
    PlatVoice* slow = Voice({1, 22050, 16, 2}, Stereo16({0, 1000, 2000, 3000}));
    // The first voice loops and would otherwise be added to the output of the second.
    Plat_VoiceStop(v);
    Plat_VoicePlay(slow, false);
    const std::vector<int16_t> half = Render(6);
    const int16_t expect[] = {0, 500, 1000, 1500, 2000, 2500};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(half[2 * n], expect[n]) << n;
}

TEST_F(Mixer, VoicesSumAndClip)
{
    PlatVoice* a = Voice({1, 44100, 16, 2}, Stereo16({30000, -30000, 1000}));
    PlatVoice* b = Voice({1, 44100, 16, 2}, Stereo16({30000, -30000, -3000}));
    Plat_VoicePlay(a, false);
    Plat_VoicePlay(b, false);
    const std::vector<int16_t> out = Render(3);
    // The sum is clipped, not wrapped: 60000 becomes 32767 and -60000 becomes -32768, while 1000 -
    // 3000 passes unchanged.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[4], -2000);
}

TEST_F(Mixer, ALockAcrossTheEndHandsOutTwoPartsAndRefusesMisuse)
{
    PlatVoice* v = Voice({1, 44100, 16, 2}, std::vector<uint8_t>(20, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    // The ring has 20 bytes: 8 bytes from offset 16 are 4 up to the end and 4 from the start.
    ASSERT_EQ(Plat_VoiceLock(v, 16, 8, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_NE(p2, nullptr);
    EXPECT_EQ(Plat_VoiceLock(v, 0, 2, &p1, &n1, &p2, &n2), -1) << "locked twice";
    Plat_VoiceUnlock(v);
    // Asked only after the unlock, so the refusal comes from the size of 22 and not from a lock
    // still held.
    EXPECT_EQ(Plat_VoiceLock(v, 0, 22, &p1, &n1, &p2, &n2), -1) << "larger than the ring";
    // Each call has one value out of range: three channels, 24 bits, no bytes, a rate of 0. The
    // bytes per frame fit the other values, so they are not the cause.
    EXPECT_EQ(Plat_VoiceCreate({3, 44100, 16, 6}, 600), nullptr);
    EXPECT_EQ(Plat_VoiceCreate({2, 44100, 24, 6}, 600), nullptr);
    EXPECT_EQ(Plat_VoiceCreate({2, 44100, 16, 4}, 0), nullptr);
    EXPECT_EQ(Plat_VoiceCreate({2, 0, 16, 4}, 400), nullptr);
}

TEST_F(Mixer, APushVoicePlaysWhatWasQueuedOnceThenIsSilent)
{
    PlatVoice* v = Plat_VoiceCreateStream({1, 44100, 16, 2}, 8);
    voices_.push_back(v);
    const int16_t first[] = {100, 200, 300, 400, 500, 600};
    // Twelve bytes are offered to a ring of eight. The return value says how many were taken; the
    // last two samples are not kept and are never heard.
    EXPECT_EQ(Plat_VoiceQueue(v, first, sizeof first), 8u) << "four frames of room";
    Plat_VoicePlay(v, true);
    std::vector<int16_t> out = Render(6);
    const int16_t expect[] = {100, 200, 300, 400, 0, 0};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(out[2 * n], expect[n]) << n;
    // Six frames were rendered but only the four queued ones count; silence adds nothing.
    EXPECT_EQ(Plat_VoiceConsumedBytes(v), 8u);
    EXPECT_EQ(Plat_VoiceQueuedBytes(v), 0u);
    const int16_t second[] = {700, 800};
    // The voice is still playing after running dry, so new data is heard without another play
    // call.
    EXPECT_EQ(Plat_VoiceQueue(v, second, sizeof second), 4u);
    out = Render(3);
    EXPECT_EQ(out[0], 700);
    EXPECT_EQ(out[2], 800);
    EXPECT_EQ(out[4], 0);
}

} // namespace

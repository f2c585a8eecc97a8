// The quorva program playing a game's sound through SDL's disk audio driver, which writes
// the device's output (44,100 Hz signed 16-bit stereo) to a file: a numbered sound (every
// frame holds its own number) must come out whole and in order, once, in both the
// unthreaded and the threaded mode, and the program must end promptly after it.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tools/gamedata/sound_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace apptest;
using qvtest::RunQuorva;
using qvtest::RunResult;

namespace {

constexpr size_t FRAMES = 44100 * 3 / 4; // 750 ms

TEST(QuorvaSound, TheDiskDriverGetsEveryFrameOfTheGamesSoundOnce)
{
    for (uint32_t threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START")
            .Command(CMD_SOUND, {{0, "\"bgm\"", EVAL_STRING}, {2, "\"Sound\\\\Numbered\"", EVAL_STRING},
                                 {9, "1"}, {3, "1"}})
            .WaitMs("1500");
        End(w);
        CompiledGame game = Game();
        game.settings.soundMode = 1;
        game.settings.threadedMode = threaded;
        game.dataFiles.push_back({"sound\\numbered.wav", gamedata::WavFile(gamedata::NumberedSound(2, 44100, FRAMES))});
        GameFolder folder = Folder(game, w);
        const std::string out = folder.Path() + "/out.raw";
        RunResult run = RunQuorva({folder.Path()}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + out}, 10000);
        EXPECT_EQ(run.status, 0) << run.err;
        // SDL's own notice of the disk driver is all standard error holds.
        std::string boxes;
        for (size_t at = 0, end; at < run.err.size(); at = end + 1) {
            end = std::min(run.err.find('\n', at), run.err.size());
            if (run.err.compare(at, 9, "CRITICAL:") != 0) boxes += run.err.substr(at, end - at + 1);
        }
        EXPECT_EQ(boxes, "");

        std::ifstream in(out, std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        ASSERT_GT(samples.size() / 2, FRAMES);
        size_t at = 0;
        while (at < samples.size() / 2 && samples[2 * at] == 0 && samples[2 * at + 1] == 0) ++at;
        for (size_t k = 0; k < FRAMES; ++k) {
            ASSERT_LT(at + k, samples.size() / 2);
            ASSERT_EQ(gamedata::NumberOfFrame(samples[2 * (at + k)], samples[2 * (at + k) + 1]), int64_t(k))
                << "output frame " << at + k;
        }
        for (size_t n = at + FRAMES; n < samples.size() / 2; ++n)
            ASSERT_TRUE(samples[2 * n] == 0 && samples[2 * n + 1] == 0) << "only silence after it, frame " << n;
        EXPECT_LT(run.cpuMs, 5000.0);
    }
}

} // namespace

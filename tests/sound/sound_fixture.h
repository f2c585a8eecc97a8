// What the sound tests share: a game folder with sound files, the sound system run without
// its thread on the capture mixer (so the fake clock and the test decide when ticks happen
// and how much is mixed), nodes made and commands posted as the sound command does, and
// measures of the captured output.
#pragma once
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_record.h"
#include "tests/vm/script_game.h"
#include "tools/gamedata/sound_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace sndtest {

// Every node below the sound root goes (streams, records, names); "S0" stays, fresh.
inline void FreshSoundTree()
{
    if (!g_soundRoot) return;
    std::lock_guard<std::mutex> g(g_lock);
    auto freeSubtree = [](auto&& self, TreeNode* node) -> void {
        while (TreeNode* child = node->firstChild) self(self, child);
        Tree_UnlinkNode(node);
        if (SoundRecord* r = Snd_Record(node)) {
            Snd_FreeStream(r);
            Snd_FreeRecord(r);
        }
        Tree_FreeNode(node);
    };
    for (TreeNode* child = g_soundRoot->firstChild; child;) {
        TreeNode* next = child->nextSibling;
        if (child->name && std::strcmp(child->name, "S0") == 0) {
            while (TreeNode* c = child->firstChild) freeSubtree(freeSubtree, c);
            Snd_Record(child)->~SoundRecord();
            new (child->payload) SoundRecord{};
        } else {
            freeSubtree(freeSubtree, child);
        }
        child = next;
    }
    std::strcpy(g_soundPath, "S0");
}

inline constexpr uint32_t TICK_MS = 10;
inline constexpr uint32_t TICK_FRAMES = 441;

// A game whose script only waits.
inline gamedata::CompiledGame IdleGame()
{
    gamedata::CompiledGame game = vmtest::BaseGame();
    gamedata::ScriptWriter w = vmtest::Writer();
    vmtest::Idle(w);
    w.AddTo(game, "start.txt");
    return game;
}

// A game on the fake clock with the sound system started by hand.
class SoundRig {
public:
    explicit SoundRig(const gamedata::CompiledGame& game = IdleGame()) : runner_(game)
    {
        EXPECT_EQ(runner_.Load(), 0);
        FreshSoundTree();
        g_stopFlag = 0;
        EXPECT_EQ(Snd_StartManual(), 0);
        Tick(); // ROOT loads and starts
    }
    ~SoundRig()
    {
        Snd_StopManual();
        FreshSoundTree();
        g_stopFlag = 0;
    }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    qvtest::GameRunner& runner() { return runner_; }

    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(runner_.folder() / name, std::ios::binary) << bytes;
    }

    // A node below "S0" (made as the sound command makes it).
    TreeNode* Node(const std::string& path, bool group = false)
    {
        std::lock_guard<std::mutex> g(g_lock);
        TreeNode* node = Tree_CreateNode(g_soundRoot, ("S0/" + path).c_str(), group ? 1 : 0, 1);
        if (node) Tree_AttachSoundRecord(node);
        return node;
    }
    // Loads `file` (its kind from the extension) into the node and waits.
    void Load(TreeNode* node, const std::string& file)
    {
        {
            std::lock_guard<std::mutex> g(g_lock);
            Snd_Record(node)->kind = file.ends_with(".ogg") ? SND_KIND_OGG : SND_KIND_WAV;
        }
        Post(node, SND_CMD_LOAD, 0, file.c_str());
    }
    void Post(TreeNode* node, uint8_t cmd, int32_t value, const char* name = nullptr)
    {
        ASSERT_TRUE(Snd_WaitDone(Snd_Post(node, cmd, value, name)));
    }
    void SetLoops(TreeNode* node, int32_t loops)
    {
        {
            std::lock_guard<std::mutex> g(g_lock);
            Snd_Record(node)->loopCount = loops;
        }
        Post(node, SND_CMD_LOOP_COUNT, loops);
    }
    // One tick: the clock moves on, the mixer plays what a tick plays, the thread's tick.
    void Tick(std::vector<int16_t>* out = nullptr)
    {
        int16_t buffer[TICK_FRAMES * 2];
        Plat_AudioRender(buffer, TICK_FRAMES);
        if (out) out->insert(out->end(), buffer, buffer + TICK_FRAMES * 2);
        Plat_FakeClockAdvance(TICK_MS);
        Snd_ServiceTick();
    }
    std::vector<int16_t> Play(uint32_t ms)
    {
        std::vector<int16_t> out;
        for (uint32_t t = 0; t < ms; t += TICK_MS) Tick(&out);
        return out;
    }

private:
    qvtest::GameRunner runner_;
};

// Root mean square of one channel of interleaved stereo, over frames [from, to).
inline double Rms(const std::vector<int16_t>& s, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, s.size() / 2);
    double sum = 0;
    for (size_t n = from; n < to; ++n) sum += double(s[2 * n + channel]) * s[2 * n + channel];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Upward zero crossings of one channel per second of output.
inline double Frequency(const std::vector<int16_t>& s, int channel, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t n = from + 1; n < to; ++n)
        if (s[2 * (n - 1) + channel] < 0 && s[2 * n + channel] >= 0) ++crossings;
    return crossings * double(PLAT_AUDIO_RATE) / double(to - from);
}

// The frame numbers a numbered stereo sound left in the output (-1 for silence).
inline std::vector<int64_t> Numbers(const std::vector<int16_t>& s)
{
    std::vector<int64_t> out(s.size() / 2);
    for (size_t n = 0; n < out.size(); ++n) out[n] = gamedata::NumberOfFrame(s[2 * n], s[2 * n + 1]);
    return out;
}

} // namespace sndtest

// Motion players through the test-double wrapper and the software device: a motion file
// loaded into a layer by the layer command gets a player in a slot; commands 12 and 13 play,
// stop and query timelines, set ratios, flags and variables (bounded tables and texts); the
// player's picture reaches the read-back layer as the double draws it; a device
// re-creation gives the new players the old state; paced frames hand the players the real
// time that passed, on an idle machine and on a busy core; loads that fail show their boxes
// and leave no player behind; shutdown releases every slot. Without the wrapper a motion file
// is a 2 x 2 transparent picture and the commands do nothing.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "media/emote_bridge.h"
#include "media/motion.h"
#include "platform/library.h"
#include "platform/platform.h"
#include "render/gpu.h"
#include "render/sdev.h"
#include "shell/frame.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

using namespace layertest;

namespace {

namespace fs = std::filesystem;

enum : uint16_t { INT = 1000, REAL = 1001, STR = 1002, NAMES = 1003, VALUES = 1004, INTS = 1005 };

constexpr int BLOCK_W = 24, BLOCK_H = 16; // what the double draws
const std::string SEP = "\x81\x92";      // "￡" in code page 932

class MotionTest : public LayerTest {
protected:
    void SetUp() override
    {
        game_.write("motion/chara.psb", std::string(64, '\x7f'));
        game_.write("motion/empty.psb", "");
        for (const char* name : {"RIVevid.dll", "emotedriver.dll"})
            fs::copy_file(qvtest::BinaryDir() / "tests" / "libqv_emote_double.so", game_.path() / name);
        ASSERT_EQ(Emote_LoadBridge(), 0);
        ASSERT_EQ(g_emoteReady, 1);
        ASSERT_TRUE(same_.Open((game_.path() / "RIVevid.dll").string()));
        log_ = reinterpret_cast<const char* (*)()>(same_.Symbol("emote_double_log"));
        clear_ = reinterpret_cast<void (*)()>(same_.Symbol("emote_double_clear"));
        ASSERT_TRUE(log_ && clear_);
        clear_();
        Emote_InstallDeviceHooks();
        g_gpuScene = 1;
        g_gpuPresent = 0;
        keep_ = {g_gpuMagFilter, g_gpuMinFilter, g_gpuMipFilter};
        g_gpuMagFilter = g_gpuMinFilter = 0;
        g_gpuMipFilter = -1;
        ASSERT_EQ(D3d_Startup(), 0);
        ASSERT_NE(g_emoteDriver, 0u);
        MakeLeaf("rb", W, H, 0, 0, 1000);
        ASSERT_EQ(Run(CMD_LAYER, {S(0, "rb"), N(13, 1)}), 0);
        MakeInt(INT);
        MakeReal(REAL);
        MakeString(STR);
        EXPECT_EQ(Calls(), "2 1\n") << "the driver made on the device";
    }

    void TearDown() override
    {
        // As the shutdown does it: players, then the driver, the device and the wrapper.
        Emote_ReleaseSlots();
        for (const LayerRecord* held : g_emotePlayers) EXPECT_EQ(held, nullptr);
        if (g_emoteDriver) EmoteDll_ReleaseDriver(g_emoteDriver);
        g_emoteDriver = 0;
        D3d_ReleaseAll();
        EXPECT_EQ(Sdev_LiveDevices(), 0);
        EXPECT_EQ(Sdev_LiveResources(), 0);
        Emote_FreeBridge();
        g_motionDeviceStart = nullptr;
        g_motionDeviceStop = nullptr;
        g_motionRender = nullptr;
        g_motionReload = nullptr;
        for (float& e : g_motionElapsed) e = 0;
        g_capsChecked = 0;
        g_deviceResetPending = 0;
        g_gpuMagFilter = keep_[0];
        g_gpuMinFilter = keep_[1];
        g_gpuMipFilter = keep_[2];
    }

    // A leaf showing the motion file, uploaded as the scene's texture.
    LayerRecord* Motion(const std::string& name, const std::string& file = "motion/chara.psb",
                        std::vector<vmtest::Arg> more = {})
    {
        more.insert(more.begin(), {S(0, name), N(6, 1), S(33, file), N(12, 1)});
        EXPECT_EQ(Run(CMD_LAYER, more), 0);
        return Rec(("W0/" + name).c_str());
    }

    int Cmd(const std::vector<vmtest::Arg>& args) { return Run(CMD_MOTION, args); }
    int Query(const std::vector<vmtest::Arg>& args) { return Run(CMD_MOTION_QUERY, args); }
    int64_t Ask(const std::string& layer, vmtest::Arg selector, const std::vector<vmtest::Arg>& more = {})
    {
        std::vector<vmtest::Arg> args = {S(0, layer), selector, V(3, INT)};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(Query(args), 0);
        return Var_GetInt(INT, 0);
    }

    // The wrapper calls since the last look, one a line, without the drawing calls a frame
    // makes (220 to 226, 121, 254, 256) unless asked for.
    std::string Calls(bool drawing = false)
    {
        const std::string all(log_());
        std::istringstream in(all.substr(std::min(seen_, all.size())));
        seen_ = all.size();
        std::string line, out;
        while (std::getline(in, line)) {
            const int ordinal = std::atoi(line.c_str());
            const bool frame = (ordinal >= 220 && ordinal <= 226) || ordinal == 121 || ordinal == 254 || ordinal == 256;
            if (frame && !drawing) continue;
            out += line + "\n";
        }
        return out;
    }

    const LayerRecord* DrawFrame()
    {
        Layer_ApplyPending(g_layerRoot->firstChild);
        Gpu_DrawFrame();
        return Rec("W0/rb");
    }

    int Players() const
    {
        int n = 0;
        for (const LayerRecord* held : g_emotePlayers) n += held != nullptr;
        return n;
    }

    qvtest::TempDir game_;
    qvtest::UseGameFolder use_{game_.path()};
    qvtest::CurrentFolder here_{game_.path()};
    PlatLibrary same_;
    const char* (*log_)() = nullptr;
    void (*clear_)() = nullptr;
    size_t seen_ = 0;
    std::array<int8_t, 3> keep_{};
};

TEST_F(MotionTest, AMotionFileGetsAPlayerInASlotAndTimelinesPlayAndStop)
{
    LayerRecord* r = Motion("chara");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Calls(), "3 64\n119 64\n205\n");
    EXPECT_EQ(r->gpuKind, LAYER_KIND_MOTION);
    EXPECT_NE(r->motionPlayer, 0u);
    EXPECT_EQ(g_emotePlayers[0], r);
    EXPECT_EQ(Players(), 1);
    EXPECT_STREQ(r->pictureName, "motion\\chara.psb") << "the name found, in the engine's spelling";
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->hasAlpha, 1);
    EXPECT_EQ(PixelOf(r, 1, 1), 0x00808080u);

    // The main timeline: a new one stops the one before.
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "idle"), N(16, 1)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "walk"), N(16, 1)}), 0);
    EXPECT_EQ(Calls(), "245 idle 1\n247 idle\n245 walk 1\n");
    EXPECT_STREQ(r->motionMainTimeline, "walk");
    EXPECT_EQ(Ask("chara", N(5, 1), {S(2, "walk")}), 1);
    EXPECT_EQ(Ask("chara", N(5, 1), {S(2, "idle")}), 0);

    // The second timeline: 1000 ms are 60 frames, the ratio 100 % when not given; a new one
    // fades the one before out at once; 17 = 2 fades it out over parameter 18.
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "wave"), N(16, 2), N(18, 1000)}), 0);
    EXPECT_EQ(Calls(), "245 wave 3\n248 wave 0.00 60.00 0.00 0\n248 wave 1.00 60.00 0.00 0\n");
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "nod"), N(16, 2), N(19, 50)}), 0);
    EXPECT_EQ(Calls(), "251 wave 0.00\n245 nod 3\n248 nod 0.00 0.00 0.00 0\n248 nod 0.50 0.00 0.00 0\n");
    EXPECT_FLOAT_EQ(r->motionSecondRatio, 0.5f);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "nod"), N(17, 2), N(18, 500)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "walk"), N(17, 1)}), 0);
    EXPECT_EQ(Calls(), "251 nod 30.00\n247 walk\n");
    EXPECT_STREQ(r->motionMainTimeline, "");
    EXPECT_STREQ(r->motionSecondTimeline, "");
    EXPECT_EQ(Ask("chara", N(5, 1)), 0) << "nothing plays any more";

    // Names go to the wrapper in UTF-8; labels; the trigger and the state it sets; effects.
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "\x95\x5C\x8F\xEE"), N(16, 1)}), 0); // 表情
    EXPECT_EQ(Calls(), "245 " + std::string(U8(u8"表情")) + " 1\n");
    EXPECT_EQ(Ask("chara", N(6, 1), {S(2, "start")}), 1);
    EXPECT_EQ(Ask("chara", N(6, 1), {S(2, "none")}), 0);
    EXPECT_EQ(Ask("chara", N(6, 1)), 0) << "no label named";
    EXPECT_EQ(Ask("chara", N(4, 1)), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), N(14, 1)}), 0);
    EXPECT_EQ(Ask("chara", N(4, 1)), 1);
    ASSERT_EQ(Cmd({S(0, "chara"), N(8, 1), N(9, 3), N(12, 2)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), N(8, 0), N(4, 7)}), 0);
    EXPECT_EQ(Calls(), "253\n235 3.0 1.0 1.0 2.0 1.0\n212 1\n236\n");

    // A second load into the layer replaces the player; the slot is used again.
    const EmoteHandle first = r->motionPlayer;
    Motion("chara");
    EXPECT_EQ(Calls(), "202\n3 64\n119 64\n205\n");
    EXPECT_NE(r->motionPlayer, first);
    EXPECT_EQ(g_emotePlayers[0], r);
    EXPECT_EQ(Players(), 1);

    // Shutdown: every player goes with its buffers.
    Emote_ReleaseSlots();
    EXPECT_EQ(Calls(), "202\n");
    EXPECT_EQ(Players(), 0);
    EXPECT_EQ(r->motionPlayer, 0u);
    EXPECT_EQ(r->gpuKind, LAYER_KIND_TEXTURED);
    EXPECT_EQ(r->motionMainTimeline, nullptr);
    EXPECT_EQ(r->motionSecondTimeline, nullptr);
    EXPECT_TRUE(capture_.boxes().empty());
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(MotionTest, RatiosAndTheFlagGoToTheLayersPlayerOrToEveryPlayer)
{
    LayerRecord* a = Motion("a");
    LayerRecord* b = Motion("b");
    Calls();
    const struct {
        int param;
        int64_t value;
        const char* call;
        float want;
    } cases[] = {{5, 128, "214 0.50", 0.5f}, {5, 512, "214 1.00", 1.0f}, {5, -5, "214 0.00", 0.0f},
                 {6, 64, "218 0.25", 0.25f}, {7, 192, "216 0.75", 0.75f}};
    for (const auto& c : cases) {
        ASSERT_EQ(Cmd({S(0, "a"), N(static_cast<uint8_t>(c.param), c.value)}), 0);
        EXPECT_EQ(Calls(), std::string(c.call) + "\n") << c.param << " " << c.value;
        const float kept = c.param == 5 ? a->motionRatio1 : c.param == 6 ? a->motionRatio2 : a->motionRatio3;
        EXPECT_FLOAT_EQ(kept, c.want);
    }
    EXPECT_FLOAT_EQ(b->motionRatio1, 1.0f) << "the other layer's player is left alone";

    // Without a layer: every player.
    ASSERT_EQ(Cmd({N(5, 32), N(2, 0)}), 0);
    EXPECT_EQ(Calls(), "208 0\n208 0\n214 0.12\n214 0.12\n");
    EXPECT_EQ(a->motionPersistent, 0);
    EXPECT_EQ(b->motionPersistent, 0);
    ASSERT_EQ(Cmd({S(0, "b"), N(2, 5)}), 0);
    EXPECT_EQ(Calls(), "208 1\n");
    EXPECT_EQ(b->motionPersistent, 1);

    // A layer deleted takes its player and the names it played with it.
    ASSERT_EQ(Cmd({S(0, "b"), S(15, "idle"), N(16, 1)}), 0);
    ASSERT_EQ(Cmd({S(0, "b"), S(15, "wave"), N(16, 2)}), 0);
    ASSERT_NE(b->motionSecondTimeline, nullptr);
    Calls();
    ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "b")}), 0);
    EXPECT_EQ(Calls(), "202\n");
    EXPECT_EQ(Players(), 1);

    // Per-layer parameters without a layer have no player to act on.
    ASSERT_EQ(Cmd({S(15, "idle"), N(16, 1), N(14, 1), N(4, 1), N(8, 1), S(23, "x" + SEP + "1" + SEP)}), 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(MotionTest, VariablesFromTextsAndArraysAndListedBack)
{
    Motion("chara");
    Calls();
    ASSERT_EQ(Cmd({S(0, "chara"), S(23, "x" + SEP + "1500" + SEP + "y" + SEP + "-250" + SEP + "z" + SEP + "junk" +
                                          SEP + "tail" + SEP)}),
              0);
    EXPECT_EQ(Calls(), "233 x 1.500 0.00\n233 y -0.250 0.00\n233 z 0.000 0.00\n");

    // Names from a string array, values from a real array, as many as the count and both
    // arrays allow, moving over parameter 18's time.
    MakeString(NAMES, {3});
    MakeReal(VALUES, {5});
    for (int i = 0; i < 3; ++i) Var_SetString(NAMES, i, std::string(1, char('a' + i)).c_str());
    for (int i = 0; i < 5; ++i) Var_SetReal(VALUES, i, 0.5 * (i + 1));
    ASSERT_EQ(Cmd({S(0, "chara"), V(20, NAMES), V(21, VALUES), N(22, 10), N(18, 1000)}), 0);
    EXPECT_EQ(Calls(), "233 a 0.500 60.00\n233 b 1.000 60.00\n233 c 1.500 60.00\n");
    ASSERT_EQ(Cmd({S(0, "chara"), V(20, NAMES), V(21, VALUES), N(22, 2)}), 0);
    EXPECT_EQ(Calls(), "233 a 0.500 0.00\n233 b 1.000 0.00\n");

    // The list: every variable as name, value x 1000, each followed by the separator.
    ASSERT_EQ(Query({S(0, "chara"), N(7, 1), V(3, STR)}), 0);
    EXPECT_EQ(std::string(Var_GetString(STR, 0)),
              "a" + SEP + "500" + SEP + "b" + SEP + "1000" + SEP + "c" + SEP + "1500" + SEP + "x" + SEP + "1500" + SEP +
                  "y" + SEP + "-250" + SEP + "z" + SEP + "0" + SEP);
}

TEST_F(MotionTest, VariableArraysSetAsManyPairsAsTheCountGives)
{
    Motion("chara");
    MakeString(NAMES, {3});
    MakeReal(VALUES, {5});
    MakeInt(INTS, {4});
    for (int i = 0; i < 3; ++i) Var_SetString(NAMES, i, std::string(1, char('a' + i)).c_str());
    for (int i = 0; i < 5; ++i) Var_SetReal(VALUES, i, 0.5 * (i + 1));
    for (int i = 0; i < 4; ++i) Var_SetInt(INTS, i, 10 * (i + 1));
    const std::string a = "233 a 0.500 0.00\n", b = "233 b 1.000 0.00\n", c = "233 c 1.500 0.00\n";
    struct Case {
        const char* name;
        std::vector<vmtest::Arg> args;
        std::string calls;
    } cases[] = {
        {"names and values without a count", {V(20, NAMES), V(21, VALUES)}, ""},
        {"a count of 2", {V(20, NAMES), V(21, VALUES), N(22, 2)}, a + b},
        {"a count beyond the names", {V(20, NAMES), V(21, VALUES), N(22, 4)}, a + b + c},
        {"a count of 0", {V(20, NAMES), V(21, VALUES), N(22, 0)}, ""},
        {"a negative count", {V(20, NAMES), V(21, VALUES), N(22, -4)}, ""},
        {"a count without arrays", {N(22, 2)}, ""},
        {"names and a count without values", {V(20, NAMES), N(22, 2)}, ""},
        {"values from an integer array", {V(20, NAMES), V(21, INTS), N(22, 2)},
         "233 a 10.000 0.00\n233 b 20.000 0.00\n"},
    };
    Calls();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<vmtest::Arg> args = {S(0, "chara")};
        args.insert(args.end(), k.args.begin(), k.args.end());
        ASSERT_EQ(Cmd(args), 0);
        EXPECT_EQ(Calls(), k.calls);
    }
}

TEST_F(MotionTest, LargeTablesListsAndNamesStayInBounds)
{
    LayerRecord* r = Motion("chara");
    Calls();
    // 300 names and values: the table holds 256.
    MakeString(NAMES, {300});
    MakeReal(VALUES, {300});
    for (int i = 0; i < 300; ++i) {
        Var_SetString(NAMES, i, ("v" + std::to_string(i)).c_str());
        Var_SetReal(VALUES, i, i);
    }
    ASSERT_EQ(Cmd({S(0, "chara"), V(20, NAMES), V(21, VALUES), N(22, 300)}), 0);
    const std::string calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), EMOTE_VARIABLE_TABLE);
    EXPECT_NE(calls.find("233 v255 255.000"), std::string::npos);
    EXPECT_EQ(calls.find("233 v256 "), std::string::npos);

    // 1,000 variables: the list keeps the whole entries that fit its 4096 bytes.
    LayerRecord* many = Motion("many");
    for (int chunk = 0; chunk < 10; ++chunk) {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "variable" + std::to_string(1000 + 100 * chunk + i) + SEP + "1000" + SEP;
        ASSERT_EQ(Cmd({S(0, "many"), S(23, text)}), 0);
    }
    char list[EMOTE_VARIABLE_TEXT_BYTES];
    std::memset(list, 0x55, sizeof list);
    Emote_ListVariables(many, list, sizeof list);
    const std::string listed(list, strnlen(list, sizeof list));
    const size_t entry = std::string("variable1000" + SEP + "1000" + SEP).size();
    ASSERT_LT(listed.size(), sizeof list) << "terminated inside the buffer";
    EXPECT_EQ(listed.size(), (sizeof list - 1) / entry * entry) << "as many whole entries as fit";
    EXPECT_EQ(listed.substr(0, entry), "variable1000" + SEP + "1000" + SEP);

    // A name the name buffers cannot hold names no timeline and no label.
    const std::string longName(600, 'n');
    Calls();
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, longName), N(16, 1)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, longName), N(16, 2)}), 0);
    EXPECT_EQ(Ask("chara", N(6, 1), {S(2, longName)}), 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(r->motionMainTimeline, nullptr);
}

TEST_F(MotionTest, ThePlayersPictureIsReadBackAsTheWrapperDrewIt)
{
    // The layer's motion offset (hundredths, halved) places the player: (4, 3).
    LayerRecord* r = Motion("chara", "motion/chara.psb", {N(24, -800), N(25, 600)});
    ASSERT_EQ(r->textures[0] != nullptr, true);
    Calls();
    g_motionElapsed[0] = 100.0f; // the pacing's time: 6 frames
    const LayerRecord* rb = DrawFrame();
    EXPECT_EQ(Calls(true), "220 4.00 3.00 0.00 0.00\n222 1.00 0.00 0.00\n224 -0.00 0.00 0.00\n254 6.00\n121 1\n256\n");
    EXPECT_EQ(g_motionElapsed[0], 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int bx = x - 4, by = y - 3;
            const bool block = bx >= 0 && by >= 0 && bx < BLOCK_W && by < BLOCK_H;
            const uint32_t want = block ? 0xFF000000u | 6u << 16 | uint32_t(15 * by) << 8 | uint32_t(10 * bx) : 0;
            ASSERT_EQ(PixelOf(rb, x, y), want) << x << "," << y;
        }

    // The device transforms for the layer's place: the view looks at the target's centre.
    SdevMatrix view{};
    ASSERT_EQ(Sdev_GetTransform(g_d3d.device, SDEV_TS_VIEW, &view), SDEV_OK);
    EXPECT_FLOAT_EQ(view.m[0][0], -1.0f);
    EXPECT_FLOAT_EQ(view.m[1][1], -1.0f);
    EXPECT_FLOAT_EQ(view.m[2][2], -1.0f);
    EXPECT_FLOAT_EQ(view.m[3][0], 0.5f + 4.0f - W / 2.0f) << "0.5 + x, x = position - offset - width / 2";
    SdevMatrix projection{};
    ASSERT_EQ(Sdev_GetTransform(g_d3d.device, SDEV_TS_PROJECTION, &projection), SDEV_OK);
    EXPECT_FLOAT_EQ(projection.m[0][0], float(H) / W);
    EXPECT_FLOAT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][3], 0.0f);

    // A tint other than neutral reaches the player as RRGGBBFF.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "chara"), N(28, 0x102030)}), 0);
    DrawFrame();
    EXPECT_NE(Calls(true).find("226 102030ff"), std::string::npos);
}

// Keeps the calling thread on one processor while it lives, then gives the old set back.
class OnOneCore {
public:
    explicit OnOneCore(int cpu)
    {
        CPU_ZERO(&old_);
        kept_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneCore()
    {
        if (kept_) sched_setaffinity(0, sizeof old_, &old_);
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t old_;
    bool kept_ = false;
};

TEST_F(MotionTest, PlayersAdvanceByTheRealTimeThatPassed)
{
    // Two seconds of frames on the real clock, each drawing the scene and paced: the time
    // handed to the player adds up to those two seconds, alone on the machine and with a
    // thread spinning on the same core as the frames.
    Motion("chara");
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "a thread spinning on the frames' core" : "idle");
        std::optional<OnOneCore> pinned;
        std::atomic<bool> spin{busy};
        std::thread spinner;
        if (busy) {
            const int cpu = std::max(sched_getcpu(), 0);
            pinned.emplace(cpu);
            spinner = std::thread([&spin, cpu] {
                OnOneCore same(cpu);
                while (spin.load(std::memory_order_relaxed)) {
                }
            });
        }
        App_ResetFrameState();
        const uint32_t start = Plat_TickMs();
        g_frameClock = start;
        double handed = 0;
        int frames = 0;
        while (Plat_TickMs() - start < 2000) {
            DrawFrame();
            App_PaceFrame();
            handed += g_motionElapsed[0];
            ++frames;
        }
        const uint32_t passed = Plat_TickMs() - start;
        spin = false;
        if (spinner.joinable()) spinner.join();
        pinned.reset();
        std::printf("motion time %s: %.1f ms handed to the player over %u ms of %d frames\n",
                    busy ? "with a busy core" : "idle", handed, passed, frames);
        EXPECT_NEAR(handed, 2000.0, 50.0) << frames << " frames in " << passed << " ms";
    }
    App_ResetFrameState();
}

TEST_F(MotionTest, ADeviceRecreationGivesTheNewPlayerTheOldState)
{
    LayerRecord* r = Motion("chara");
    ASSERT_EQ(Cmd({S(0, "chara"), S(23, "a" + SEP + "500" + SEP + "b" + SEP + "2000" + SEP), N(5, 64), N(2, 0)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "idle"), N(16, 1)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "wave"), N(16, 2), N(19, 40)}), 0);
    ASSERT_EQ(Cmd({S(0, "chara"), S(15, "blink"), N(16, 1)}), 0);
    // "blink" ends by itself: the wrapper stops it, the engine still names it.
    g_emote.stopTimeline(r->motionPlayer, "blink");
    const EmoteHandle old = r->motionPlayer;
    Calls();

    g_deviceResetPending = 1;
    DrawFrame();
    EXPECT_NE(r->motionPlayer, old);
    EXPECT_EQ(g_emotePlayers[0], r);
    EXPECT_EQ(r->gpuKind, LAYER_KIND_MOTION);
    EXPECT_EQ(Calls(), "202\n102 0xd0\n2 1\n3 64\n119 64\n205\n214 0.25\n218 1.00\n216 1.00\n208 0\n"
                       "233 a 0.500 0.00\n233 b 2.000 0.00\n245 wave 3\n248 wave 0.00 0.00 0.00 0\n"
                       "248 wave 0.40 0.00 0.00 0\n");
    EXPECT_EQ(r->motionVariables, nullptr) << "applied once";
    EXPECT_STREQ(r->motionMainTimeline, "");
    EXPECT_STREQ(r->motionSecondTimeline, "wave");
    ASSERT_EQ(Query({S(0, "chara"), N(7, 1), V(3, STR)}), 0);
    EXPECT_EQ(std::string(Var_GetString(STR, 0)), "a" + SEP + "500" + SEP + "b" + SEP + "2000" + SEP);
}

TEST_F(MotionTest, LoadsThatFailShowTheirBoxesAndLeaveNoPlayer)
{
    // A file the wrapper cannot read.
    EXPECT_EQ(Run(CMD_LAYER, {S(0, "bad"), N(6, 1), S(33, "motion/empty.psb")}), -1);
    ASSERT_EQ(capture_.boxes().size(), 2u);
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"EmotePlayer読み込みに失敗しました."));
    EXPECT_EQ(capture_.boxes()[1].text, U8(u8"E-mote 読込に失敗しました. = motion\\empty.psb"));
    EXPECT_EQ(capture_.boxes()[1].caption, "");
    EXPECT_EQ(Rec("W0/bad")->motionPlayer, 0u);
    EXPECT_EQ(Players(), 0);
    g_stopFlag = 0;
    capture_.clear();

    // 128 players fill the slots; the 129th is refused and deleted at once.
    for (int i = 0; i < EMOTE_SLOTS; ++i) Motion("m" + std::to_string(i));
    EXPECT_EQ(Players(), EMOTE_SLOTS);
    Calls();
    EXPECT_EQ(Run(CMD_LAYER, {S(0, "over"), N(6, 1), S(33, "motion/chara.psb")}), -1);
    EXPECT_EQ(Calls(), "3 64\n119 64\n202\n");
    ASSERT_EQ(capture_.boxes().size(), 2u);
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"EmotePlayer最大読込数をオーバーしました."));
    EXPECT_EQ(Rec("W0/over")->motionPlayer, 0u);
    g_stopFlag = 0;

    // Deleting a layer frees its slot for the next load.
    ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "m5")}), 0);
    EXPECT_EQ(g_emotePlayers[5], nullptr);
    EXPECT_EQ(Calls(), "202\n");
    LayerRecord* again = Motion("over");
    EXPECT_EQ(g_emotePlayers[5], again);
}

TEST_F(MotionTest, CommandsAnswerErrorsAndMissingLayersAsTheyShould)
{
    Motion("chara");
    Calls();
    // A layer that does not exist: nothing, silently; the target is left alone.
    Var_SetInt(INT, 0, 7);
    EXPECT_EQ(Cmd({S(0, "none"), N(5, 10), N(14, 1)}), 0);
    EXPECT_EQ(Query({S(0, "none"), N(5, 1), V(3, INT)}), 0);
    EXPECT_EQ(Var_GetInt(INT, 0), 7);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(capture_.reports().empty());

    // A layer without a player: nothing reaches the wrapper, the answers are 0.
    EXPECT_EQ(Cmd({S(0, "rb"), S(15, "idle"), N(16, 1), N(14, 1), N(4, 1), N(5, 10), N(8, 1), V(20, STR),
                   V(21, REAL), S(23, "x" + SEP + "1" + SEP)}),
              0);
    EXPECT_EQ(Ask("rb", N(5, 1)), 0);
    EXPECT_EQ(Ask("rb", N(4, 1)), 0);
    EXPECT_EQ(Ask("rb", N(6, 1), {S(2, "start")}), 0);
    ASSERT_EQ(Query({S(0, "rb"), N(7, 1), V(3, STR)}), 0);
    EXPECT_STREQ(Var_GetString(STR, 0), "");
    EXPECT_EQ(Calls(), "");

    // A number with the path names the layer "path.number".
    Motion("chara.2");
    Calls();
    EXPECT_EQ(Cmd({S(0, "chara"), N(1, 2), N(14, 1)}), 0);
    EXPECT_EQ(Calls(), "253\n");

    // A path that does not normalise ends the turn with its report.
    const std::string tooLong(300, 'p');
    EXPECT_EQ(Cmd({S(0, tooLong), N(14, 1)}), -1);
    EXPECT_EQ(Query({S(0, tooLong), N(4, 1), V(3, INT)}), -1);
    EXPECT_EQ(Codes().size(), 2u);
    capture_.clear();
    g_stopFlag = 0;

    // An answer into a variable of the wrong type.
    EXPECT_EQ(Query({S(0, "chara"), N(5, 1), V(3, STR)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101140});
    capture_.clear();
    g_stopFlag = 0;
    EXPECT_EQ(Query({S(0, "chara"), N(7, 1), V(3, INT)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101140});
    capture_.clear();
    g_stopFlag = 0;
}

// Without the wrapper: a motion file is a 2 x 2 transparent picture; the commands do nothing.
class MotionWithoutWrapper : public LayerTest {
protected:
    qvtest::TempDir game_;
    qvtest::UseGameFolder use_{game_.path()};
    qvtest::CurrentFolder here_{game_.path()};
};

TEST_F(MotionWithoutWrapper, AMotionFileIsATransparentPictureAndCommandsDoNothing)
{
    game_.write("chara.psb", "anything");
    MakeInt(INT);
    ASSERT_EQ(g_emoteReady, 0);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "chara"), N(6, 1), S(33, "chara.psb")}), 0);
    const LayerRecord* r = Rec("W0/chara");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->hasAlpha, 1);
    EXPECT_EQ(r->gpuKind, LAYER_KIND_CPU);
    EXPECT_EQ(r->motionPlayer, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelOf(r, i % 2, i / 2), 0x00808080u);
    EXPECT_EQ(Run(CMD_MOTION, {S(0, "chara"), N(5, 10), N(14, 1)}), 0);
    EXPECT_EQ(Run(CMD_MOTION_QUERY, {S(0, std::string(300, 'p')), N(4, 1), V(3, INT)}), 0)
        << "not even the path is looked at";
    EXPECT_TRUE(capture_.reports().empty());
    EXPECT_TRUE(capture_.boxes().empty());
}

} // namespace

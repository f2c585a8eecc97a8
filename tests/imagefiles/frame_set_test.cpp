// Multi-frame picture containers through commands 107, 108 and 109: containers the writer
// makes show every frame as TurboJPEG decodes its two streams, clamp the frame number,
// resize the layer, report their header values signed; containers that lie about their
// tables are refused and leave the layer's container alone; frames that do not decode leave
// the last one shown and the decoder ready for the next.
#include "foundation/pack.h"
#include "imagefiles/frame_set.h"
#include "imagefiles/picture_kernels.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/layer_tree.h"
#include "tests/vm/script_game.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/frame_set_writer.h"

#include <cstring>

using namespace layertest;
using gamedata::FrameSetOptions;
using gamedata::FrameStreams;

namespace {

// FW and FH are the default frame size in this file. The test layer starts at 4 x 4, so a width of
// 4 later means that no frame has been shown yet.
constexpr uint16_t INT_VAR = 1000, REAL_VAR = 1001, STRING_VAR = 1002;
constexpr int32_t FW = 48, FH = 32;

// Frames of a walk: each a different seeded picture with soft and hard alpha.
std::vector<std::string> Pictures(int count, int32_t w = FW, int32_t h = FH)
{
    std::vector<std::string> out;
    // Frame i takes seed 60 + i, so a command that shows the wrong frame of a container is caught
    // as a pixel difference.
    for (int i = 0; i < count; ++i) out.push_back(imgtest::SeededBgra(w, h, 60 + i));
    return out;
}

// Keeps the order of the pictures, so index k here is frame k of the container. The pixel strings
// carry no size of their own: w and h must be the ones the pictures were made with.
std::vector<FrameStreams> Encode(const std::vector<std::string>& pictures, bool alpha, int32_t w = FW,
                                 int32_t h = FH)
{
    std::vector<FrameStreams> frames;
    for (const std::string& p : pictures) frames.push_back(gamedata::EncodeFrame(w, h, p, alpha));
    return frames;
}

// What a frame shows: the colour stream as TurboJPEG decodes it, and, with alpha, the grey
// alpha stream's bytes as far as both pictures reach.
std::string Expected(const FrameStreams& f, bool alpha)
{
    // The reference is built from the encoded stream, not from the source picture, because JPEG
    // loses detail and the source would never match. A failed reference decode marks the test as
    // failed but does not stop it.
    imgtest::Reference colour = imgtest::ReferenceJpeg(f.colour);
    EXPECT_TRUE(colour.ok);
    std::string bgra = colour.bgra;
    if (alpha && !f.alpha.empty()) {
        imgtest::Reference a = imgtest::ReferenceJpeg(f.alpha);
        EXPECT_TRUE(a.ok);
        // Each picture is indexed by its own width. For a 10 x 5 alpha stream in a 48-wide frame,
        // pixel (0, 1) is read at byte 1 * 10 * 4 = 40 and written at (1 * 48 + 0) * 4 + 3 = 195.
        // Pixels outside the overlap keep the alpha of the colour decode.
        for (int32_t y = 0; y < std::min(a.height, colour.height); ++y)
            for (int32_t x = 0; x < std::min(a.width, colour.width); ++x)
                bgra[(static_cast<size_t>(y) * colour.width + x) * 4 + 3] =
                    a.bgra[(static_cast<size_t>(y) * a.width + x) * 4];
    }
    return bgra;
}

// Copies the pixels, so the result stays valid after a later command swaps the layer's buffers. A
// missing record or a layer without pixels gives an empty string, which fails a comparison instead
// of crashing the test.
std::string Shown(const LayerRecord* r)
{
    return r && r->pixels ? std::string(reinterpret_cast<const char*>(r->pixels),
                                        static_cast<size_t>(r->width) * r->height * 4)
                          : std::string();
}

class FrameSetTest : public LayerTest {
protected:
    FrameSetTest()
    {
        // Reset here and again in the destructor, so that no index built in one test's folder
        // reaches the next test. The variables start at 77, 2.5 and "old", none of them 0, so a 0
        // stored by the info command can be told from a value left alone.
        Pack_ResetIndex();
        MakeInt(INT_VAR, {}, 77);
        MakeReal(REAL_VAR, {}, 2.5);
        MakeString(STRING_VAR, {}, "old");
        MakeLeaf("anim", 4, 4, 5, 6, 2);
    }
    ~FrameSetTest() override { Pack_ResetIndex(); }

    // Writes a container under a game name ("anim/walk.dat").
    void Put(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
    // Parameter 0 names the layer, 2 the container file and 3 the frame. Without 2 the layer's
    // present container is used; without 3 a container is loaded but nothing is shown. The tests
    // combine these freely.
    int Set(std::vector<Arg> args) { return Run(CMD_FRAME_SET, args); }
    int64_t Info(int p)
    {
        // Passing parameter p with the value 1 selects the header value to report; the answer goes
        // through INT_VAR. If the command fails, the check is recorded and the variable's earlier
        // value is returned.
        EXPECT_EQ(Run(CMD_FRAME_SET_INFO, {S(0, "anim"), V(2, INT_VAR), N(static_cast<uint8_t>(p), 1)}), 0);
        return Var_GetInt(INT_VAR, 0);
    }
    // Looked up by path at each call, so it follows the layer through size changes and gives null
    // once the layer is deleted.
    LayerRecord* Anim() { return Rec("W0/anim"); }
    // The codes reported after the first `mark` ones.
    std::vector<int> CodesSince(size_t mark) const
    {
        const std::vector<int> all = Codes();
        // Codes pile up over a whole test, so a loop takes the count first and compares only what
        // came after it. With a mark of 2 and three codes, the result is the third alone. The min
        // keeps the iterator inside the list if it is shorter than the mark.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }

    // The order of these two matters: members are built in declaration order and destroyed in
    // reverse, so the folder exists before here_ takes its path and outlives it.
    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
};

TEST_F(FrameSetTest, EveryFrameShowsAsItsStreamsDecode)
{
    const std::vector<FrameStreams> frames = Encode(Pictures(3), true);
    FrameSetOptions o;
    o.fillUnread = true;
    Put("Anim/Walk.dat", gamedata::BuildFrameSet(frames, o).bytes);
    // The body is a lambda, so a failed ASSERT inside it leaves only the current level; the
    // remaining checks of the test still run.
    imgtest::WithEachKernelSet([&](int level) {
        // The name as scripts write it: any case, "/" separators.
        ASSERT_EQ(Set({S(0, "anim"), S(2, "Anim/Walk.dat"), N(3, 0)}), 0);
        ASSERT_EQ(Anim()->width, FW);
        ASSERT_EQ(Anim()->height, FH);
        EXPECT_EQ(Anim()->hasAlpha, 1);
        EXPECT_EQ(imgtest::FirstDifference(Shown(Anim()), Expected(frames[0], true)), -1) << level;
        struct Step {
            int64_t asked;
            // With three frames, -3 is raised to frame 0 and 999 is lowered to frame 2. The last
            // step goes back to frame 1, which shows that frames can be taken in any order.
            size_t shown;
        } steps[] = {{1, 1}, {2, 2}, {-3, 0}, {999, 2}, {1, 1}};
        for (const Step& s : steps) {
            // No file is named here: each step relies on the container that the first command left
            // on the layer.
            ASSERT_EQ(Set({S(0, "anim"), N(3, s.asked)}), 0);
            EXPECT_EQ(imgtest::FirstDifference(Shown(Anim()), Expected(frames[s.shown], true)), -1)
                << "frame " << s.asked << " level " << level;
        }
    });
    EXPECT_TRUE(capture_.reports().empty());
    // Fully transparent pixels keep their colour: frames take no transparent-colour pass.
    const std::string shown = Shown(Anim());
    // Looks at frame 1, the last one shown. One pixel with alpha 0 and a colour other than black
    // is enough, since a transparent-colour pass would have given all clear pixels the same value.
    bool clearWithColour = false;
    for (size_t i = 0; i < shown.size(); i += 4)
        if (shown[i + 3] == 0 && (shown[i] || shown[i + 1] || shown[i + 2])) clearWithColour = true;
    EXPECT_TRUE(clearWithColour);
}

TEST_F(FrameSetTest, TheAlphaFlagDecidesWhatTheLayerHonours)
{
    // Two separate results hang on the flag. The layer is marked as having alpha only for flag 1,
    // even when no alpha streams exist. The streams are decoded for flags 1 and 2, so flag 2 fills
    // the alpha bytes without the layer honouring them. Flag 0 ignores streams that are present.
    struct Case {
        int32_t flag;
        bool alphaStreams;
        uint8_t hasAlpha;
        bool alphaDecoded;
    } cases[] = {{1, true, 1, true}, {2, true, 0, true}, {0, false, 0, false}, {0, true, 0, false},
                 {1, false, 1, false}};
    for (const Case& c : cases) {
        const std::vector<FrameStreams> frames = Encode(Pictures(2), c.alphaStreams);
        FrameSetOptions o;
        o.alphaFlag = c.flag;
        // Every case reuses the same file name, so each command has to load the new bytes rather
        // than go on with the container of the case before.
        Put("walk.dat", gamedata::BuildFrameSet(frames, o).bytes);
        ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat"), N(3, 1)}), 0);
        EXPECT_EQ(Anim()->hasAlpha, c.hasAlpha) << c.flag;
        EXPECT_EQ(Shown(Anim()), Expected(frames[1], c.alphaDecoded)) << c.flag;
    }
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FrameSetTest, AFrameOfAnotherSizeResizesTheLayerAndMarksBothAreas)
{
    std::vector<FrameStreams> frames = Encode(Pictures(1), true);
    const std::vector<FrameStreams> small = Encode(Pictures(1, 20, 10), true, 20, 10);
    frames.push_back(small[0]);
    Put("walk.dat", gamedata::BuildFrameSet(frames).bytes);
    ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat"), N(3, 0)}), 0);
    ASSERT_EQ(Frame(), 0);
    ASSERT_EQ(Set({S(0, "anim"), N(3, 1)}), 0);
    EXPECT_EQ(Anim()->width, 20);
    EXPECT_EQ(Anim()->height, 10);
    EXPECT_EQ(Shown(Anim()), Expected(small[0], true));
    // The old 48 x 32 area at (5, 6) and the new one inside it.
    const LayerRect d = W0()->dirtyRect;
    // The rectangle's ends are inclusive: the old area reaches x = 5 + 48 - 1 = 52 and y = 6 + 32
    // - 1 = 37. The new 20 x 10 area ends at 24 and 15, inside it. The comparisons allow a larger
    // rectangle but not one that leaves out part of the old frame.
    EXPECT_LE(d.x1, 5);
    EXPECT_LE(d.y1, 6);
    EXPECT_GE(d.x2, 5 + FW - 1);
    EXPECT_GE(d.y2, 6 + FH - 1);
    // The same size again: the buffers only change places.
    ASSERT_EQ(Set({S(0, "anim"), N(3, 0)}), 0);
    // Taken only after the layer is back at 48 x 32, since a change of size may bring a new
    // buffer. From there each command swaps two buffers, so after one the pointer would differ and
    // after two it is the first again.
    const uint8_t* before = Anim()->pixels;
    ASSERT_EQ(Set({S(0, "anim"), N(3, 0)}), 0);
    ASSERT_EQ(Set({S(0, "anim"), N(3, 0)}), 0);
    EXPECT_EQ(Anim()->pixels, before);
}

TEST_F(FrameSetTest, InfoReportsTheHeaderSigned)
{
    FrameSetOptions o;
    // values[0], [1] and [2] are what parameters 4, 5 and 6 report; parameter 3 reports the frame
    // count. The negative entries catch an unsigned read: -7 would come back as 4294967289 in the
    // 64-bit result.
    o.values[0] = 12;
    o.values[1] = -7;
    o.values[2] = INT32_MIN;
    Put("walk.dat", gamedata::BuildFrameSet(Encode(Pictures(3), false), o).bytes);
    // Without a container the target reads 0, whatever is asked.
    EXPECT_EQ(Info(3), 0);
    // No selector is given, yet 2.5 is overwritten with 0.0: a missing container decides before
    // the selectors are looked at. With a container, the same call leaves its target alone, as the
    // 55 further down shows.
    ASSERT_EQ(Run(CMD_FRAME_SET_INFO, {S(0, "anim"), V(2, REAL_VAR)}), 0);
    EXPECT_EQ(Var_GetReal(REAL_VAR, 0), 0.0);

    ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat")}), 0);
    EXPECT_EQ(Info(3), 3);
    EXPECT_EQ(Info(4), 12);
    EXPECT_EQ(Info(5), -7);
    EXPECT_EQ(Info(6), INT32_MIN);
    // The first given decides; none given stores nothing.
    ASSERT_EQ(Run(CMD_FRAME_SET_INFO, {S(0, "anim"), V(2, INT_VAR), N(5, 1), N(3, 1)}), 0);
    // First means the lowest parameter number, not the order in the list: 5 is passed before 3,
    // and the result is the frame count 3 instead of -7.
    EXPECT_EQ(Var_GetInt(INT_VAR, 0), 3);
    Var_SetInt(INT_VAR, 0, 55);
    ASSERT_EQ(Run(CMD_FRAME_SET_INFO, {S(0, "anim"), V(2, INT_VAR)}), 0);
    EXPECT_EQ(Var_GetInt(INT_VAR, 0), 55);
    // Loading shows nothing by itself.
    EXPECT_EQ(Anim()->width, 4);

    // Released, the layer has no container again; releasing twice is nothing.
    ASSERT_EQ(Run(CMD_FRAME_SET_RELEASE, {S(0, "anim")}), 0);
    EXPECT_EQ(Info(3), 0);
    ASSERT_EQ(Run(CMD_FRAME_SET_RELEASE, {S(0, "anim")}), 0);
    EXPECT_TRUE(capture_.reports().empty());

    // A string target is the wrong type for the 0 of a missing container.
    ASSERT_EQ(Run(CMD_FRAME_SET_INFO, {S(0, "anim"), V(2, STRING_VAR), N(3, 1)}), 0);
    // The command still returns 0 although the type error is reported. The comparison covers all
    // codes since the start of the test, so it also proves that nothing was reported before.
    EXPECT_EQ(Codes(), std::vector<int>{101140});
}

TEST_F(FrameSetTest, LayersThatAreNotThereAndCommandsWithoutALayer)
{
    Put("walk.dat", gamedata::BuildFrameSet(Encode(Pictures(1), false)).bytes);
    // Without parameter 0 there is no layer to act on: nothing happens.
    EXPECT_EQ(Set({S(2, "walk.dat"), N(3, 0)}), 0);
    EXPECT_EQ(Run(CMD_FRAME_SET_RELEASE, {N(1, 3)}), 0);
    EXPECT_TRUE(capture_.reports().empty());
    struct Case {
        int code;
        std::vector<Arg> args;
        const char* text;
    } cases[] = {
        {CMD_FRAME_SET, {S(0, "ghost"), S(2, "walk.dat")}, "E101250 [FrameSet] レイヤ[W0/ghost]がありません。"},
        {CMD_FRAME_SET, {S(0, "anim"), N(1, 4), N(3, 0)}, "E101250 [FrameSet] レイヤ[W0/anim.4]がありません。"},
        {CMD_FRAME_SET_RELEASE, {S(0, "ghost")}, "E101250 [FrameSetRelease] レイヤ[W0/ghost]がありません。"},
        {CMD_FRAME_SET_INFO, {S(0, "ghost"), V(2, INT_VAR), N(3, 1)},
         "E101250 [FrameSetInfo] レイヤ[W0/ghost]がありません。"},
        // A group is no leaf.
        {CMD_FRAME_SET, {S(0, "/"), N(3, 0)}, "E101250 [FrameSet] レイヤ[W0]がありません。"},
    };
    for (const Case& c : cases) {
        // The reports of earlier cases stay in the list, so the mark is taken anew each time. In
        // the expected texts, parameter 1 appears as the number after the layer's name: "anim"
        // with 4 becomes W0/anim.4.
        const size_t mark = Codes().size();
        EXPECT_EQ(Run(c.code, c.args), -1) << c.text;
        ASSERT_EQ(CodesSince(mark), std::vector<int>{101250}) << c.text;
        EXPECT_EQ(LastReport().text, c.text);
        EXPECT_EQ(LastReport().fatal, 1);
    }
}

TEST_F(FrameSetTest, ContainersThatLieAreRefusedAndTheOldOneStays)
{
    const gamedata::FrameSetImage good = gamedata::BuildFrameSet(Encode(Pictures(2), true));
    const size_t tables = good.tablesOffset;
    // Each call patches a fresh copy of the good container, low byte first, so a case carries one
    // lie only and everything else in it is valid.
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good.bytes;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    const auto size = static_cast<uint32_t>(good.bytes.size());
    // With two frames the tables hold offsets at +0 and +4, colour lengths at +8 and +12, and
    // alpha lengths at +16 and +20. A frame costs 12 table bytes, so (size - 32) / 12 + 1 is the
    // smallest count that cannot fit. The count 0x40000000 times 12 is exactly 3 * 2^32, which is
    // 0 in 32 bits and would pass a check done in that width.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than the header", good.bytes.substr(0, 31)},
        {"a negative count", patched(FRAMESET_AT_COUNT, 0xFFFFFFFFu)},
        {"more frames than the file has tables for", patched(FRAMESET_AT_COUNT, (size - 32) / 12 + 1)},
        {"a count whose tables wrap", patched(FRAMESET_AT_COUNT, 0x40000000u)},
        {"a stream inside the tables", patched(tables, 40)},
        {"a stream past the end", patched(tables + 4, size)},
        {"an offset that would wrap", patched(tables + 4, 0xFFFFFFF0u)},
        {"a colour length past the end", patched(tables + 8, size)},
        {"an alpha length that would wrap", patched(tables + 20, 0xFFFFFFFFu)},
        {"the file cut short", good.bytes.substr(0, good.bytes.size() - 1)},
    };
    Put("good.dat", good.bytes);
    for (const Case& c : cases) {
        // Reloading the good container gives every case the same one to fall back on. The refusal
        // still returns 0, so only the report and the frame shown afterwards tell what happened.
        ASSERT_EQ(Set({S(0, "anim"), S(2, "good.dat")}), 0);
        Put("bad.dat", c.bytes);
        const size_t mark = Codes().size();
        ASSERT_EQ(Set({S(0, "anim"), S(2, "bad.dat"), N(3, 1)}), 0) << c.what;
        EXPECT_EQ(CodesSince(mark), std::vector<int>{104010}) << c.what;
        // The frame asked for comes from the container the layer kept.
        EXPECT_EQ(Anim()->width, FW) << c.what;
        EXPECT_EQ(Info(3), 2) << c.what;
        // Cleared by hand so that a stop raised by this refusal cannot affect the next case.
        g_stopFlag = 0;
    }
    const size_t mark = Codes().size();
    ASSERT_EQ(Set({S(0, "anim"), S(2, "missing.dat")}), 0);
    EXPECT_EQ(CodesSince(mark), std::vector<int>{104060});
}

TEST_F(FrameSetTest, EmptyContainersLoadAndShowNothing)
{
    // Two different kinds of empty: the first file has two frames with no stream in them, the
    // second has no frames at all. Asking for frame 0 must be harmless in both, including the
    // clamp when there is no last frame.
    FrameStreams empty;
    Put("empty.dat", gamedata::BuildFrameSet({empty, empty}).bytes);
    Put("none.dat", gamedata::BuildFrameSet({}).bytes);
    for (const char* name : {"empty.dat", "none.dat"}) {
        ASSERT_EQ(Set({S(0, "anim"), S(2, name), N(3, 0)}), 0) << name;
        EXPECT_EQ(Anim()->width, 4) << name;
    }
    // The loop ended with none.dat, so the count is a true 0. The two streamless frames of
    // empty.dat still count as 2.
    EXPECT_EQ(Info(3), 0);
    ASSERT_EQ(Set({S(0, "anim"), S(2, "empty.dat")}), 0);
    EXPECT_EQ(Info(3), 2);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FrameSetTest, AFrameThatFailsLeavesTheLastOneAndTheDecoderReady)
{
    std::vector<FrameStreams> frames = Encode(Pictures(2), true);
    // One bad frame for each stage: a colour stream cut in half, bytes that are no JPEG, a good
    // colour stream with a broken alpha stream, and a picture 8193 wide. They sit at 1 to 4
    // between two good frames, 0 and 5.
    FrameStreams cut = frames[1];
    cut.colour.resize(cut.colour.size() / 2);
    FrameStreams garbage;
    garbage.colour = "not a JPEG stream at all";
    FrameStreams badAlpha = frames[1];
    badAlpha.alpha = badAlpha.alpha.substr(0, 40);
    FrameStreams tooWide;
    tooWide.colour = gamedata::EncodeJpeg(8193, 1, std::string(8193 * 4, '\x40'), 3, 80);
    const std::vector<FrameStreams> all = {frames[0], cut, garbage, badAlpha, tooWide, frames[1]};
    Put("walk.dat", gamedata::BuildFrameSet(all).bytes);
    ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat"), N(3, 0)}), 0);
    const std::string first = Expected(frames[0], true);
    // These failures are silent: the command returns 0 and reports nothing. Frame 3 matters most,
    // because its colour decodes and only its alpha fails; the layer must not be left with half of
    // the new frame.
    for (int64_t k : {1, 2, 3}) {
        ASSERT_EQ(Set({S(0, "anim"), N(3, k)}), 0);
        EXPECT_EQ(Shown(Anim()), first) << k;
    }
    EXPECT_TRUE(capture_.reports().empty());
    ASSERT_EQ(Set({S(0, "anim"), N(3, 4)}), 0);
    EXPECT_EQ(Codes(), std::vector<int>{100010});
    EXPECT_EQ(imgtest::BoxTexts(capture_),
              std::vector<std::string>{U8(u8"ＣＧサイズが大きすぎます。X=8193, Y=1")});
    EXPECT_EQ(Shown(Anim()), first);
    g_stopFlag = 0;
    // Frame 5 comes after four failures in a row, so a decoder left in a bad state by any of them
    // would show here.
    ASSERT_EQ(Set({S(0, "anim"), N(3, 5)}), 0);
    EXPECT_EQ(Shown(Anim()), Expected(frames[1], true));
}

TEST_F(FrameSetTest, AlphaStreamsOfAnotherSizeStayInsideTheFrame)
{
    const std::vector<std::string> pictures = Pictures(1);
    FrameStreams larger = gamedata::EncodeFrame(FW, FH, pictures[0], false);
    const std::string big = imgtest::SeededBgra(FW + 30, FH + 20, 5);
    std::string greyBig;
    // Takes byte 3, the alpha, of each BGRA pixel, which gives the one-component encoder one byte
    // a pixel: 78 * 52 = 4056 bytes.
    for (size_t i = 0; i < big.size(); i += 4) greyBig += big[i + 3];
    larger.alpha = gamedata::EncodeJpeg(FW + 30, FH + 20, greyBig, 1, 90);
    FrameStreams smaller = larger;
    // The first 50 bytes are simply read as 10 x 5 pixels. They need not match any part of the
    // larger picture, since the expected frame is worked out from the encoded stream.
    smaller.alpha = gamedata::EncodeJpeg(10, 5, greyBig.substr(0, 50), 1, 90);
    FrameStreams colourAlpha = larger;
    colourAlpha.alpha = gamedata::EncodeJpeg(FW, FH, big, 3, 90);
    Put("walk.dat", gamedata::BuildFrameSet({larger, smaller, colourAlpha}).bytes);
    ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat"), N(3, 0)}), 0);
    EXPECT_EQ(Shown(Anim()), Expected(larger, true));
    ASSERT_EQ(Set({S(0, "anim"), N(3, 1)}), 0);
    EXPECT_EQ(Shown(Anim()), Expected(smaller, true));
    // A three-component alpha stream writes nothing: the frame stays opaque.
    ASSERT_EQ(Set({S(0, "anim"), N(3, 2)}), 0);
    EXPECT_EQ(Shown(Anim()), Expected(colourAlpha, false));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FrameSetTest, DeletingTheLayerFreesItsContainer)
{
    Put("walk.dat", gamedata::BuildFrameSet(Encode(Pictures(2), true)).bytes);
    ASSERT_EQ(Set({S(0, "anim"), S(2, "walk.dat"), N(3, 1)}), 0);
    // Makes sure there is a container to free; without it the deletion below would prove nothing.
    ASSERT_NE(Anim()->frameSet, nullptr);
    // The sanitizer build finds what the release would leave behind.
    ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "anim")}), 0);
    EXPECT_EQ(Anim(), nullptr);
}

// A game plays a container frame by frame, one frame a frame step, and reads its header.
TEST(FrameSetGame, AGamePlaysAContainerFrameByFrame)
{
    using gamedata::EVAL_STRING;
    const std::vector<std::string> pictures = Pictures(4);
    const std::vector<FrameStreams> frames = Encode(pictures, true);
    FrameSetOptions o;
    o.values[0] = 30;
    o.values[2] = -2;
    gamedata::ScriptWriter w = vmtest::Writer();
    const gamedata::Param walk{0, "\"walk\"", EVAL_STRING};
    // Frame 0 is shown at once and the count 4 goes to i. The loop then runs i - 1 = 3 times,
    // waiting a frame before it shows a[1] = 1, 2 and 3, so a[1] ends at 4. a[2] is set to 9
    // before the release, so that the 0 read afterwards must come from the command.
    w.Command(CMD_LAYER, {walk, {6, "1"}, {33, "\"\"", EVAL_STRING}})
        .Command(CMD_FRAME_SET, {walk, {2, "\"Anim\\\\Walk.dat\"", EVAL_STRING}, {3, "0"}})
        .Command(CMD_FRAME_SET_INFO, {walk, {2, "&i"}, {3, "1"}})
        .Command(CMD_FRAME_SET_INFO, {walk, {2, "&j"}, {4, "1"}})
        .Command(CMD_FRAME_SET_INFO, {walk, {2, "&k"}, {6, "1"}})
        .Set("a[1]", "=", "1")
        .Loop("i - 1")
        .WaitFrames("1")
        .Command(CMD_FRAME_SET, {walk, {3, "a[1]"}})
        .Set("a[1]", "+=", "1")
        .EndLoop()
        .Set("a[2]", "=", "9")
        .Command(CMD_FRAME_SET_RELEASE, {walk})
        .Command(CMD_FRAME_SET_INFO, {walk, {2, "a[2]"}, {3, "1"}});
    vmtest::Idle(w);
    gamedata::CompiledGame game = vmtest::BaseGame();
    // Stored in lower case, while the script asks for "Anim\Walk.dat": the lookup has to ignore
    // case for packed files too.
    game.dataFiles.push_back({"anim\\walk.dat", gamedata::BuildFrameSet(frames, o).bytes,
                              gamedata::PackStore::Zlib, 0});
    w.AddTo(game, "start.txt");

    qvtest::GameRunner runner(game);
    qvtest::LayerTree layers(64, 48);
    ASSERT_EQ(runner.Load(), 0);
    // Frame step k has to show container frame k: step 0 runs up to the first wait, and each later
    // step goes through the loop once.
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_TRUE(runner.Frame()) << runner.FirstText();
        const LayerRecord* r = Layer_Record(Tree_FindPath(g_layerRoot, "W0/walk", 0));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->hasAlpha, 1);
        EXPECT_EQ(imgtest::FirstDifference(Shown(r), Expected(frames[k], true)), -1) << "frame " << k;
    }
    runner.Run(2);
    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();
    EXPECT_EQ(runner.Int(vmtest::V_I), 4);
    EXPECT_EQ(runner.Int(vmtest::V_J), 30);
    EXPECT_EQ(runner.Int(vmtest::V_K), -2);
    EXPECT_EQ(runner.Int(vmtest::V_A, 1), 4);
    EXPECT_EQ(runner.Int(vmtest::V_A, 2), 0);
}

} // namespace

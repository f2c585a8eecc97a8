// Frame output on the headless capture, byte for byte: the main window windowed 1:1, a
// logical picture larger than the screen scaled down, every aspect mode's offsets and
// sizes in full screen and maximised with its scaler or the blit's own stretch, windows 1
// to 3 unscaled at their layer's place, hidden windows painted black once, and frames that do
// not go out.
#include "tests/render/output_fixture.h"
#include "tests/support/testing.h"

using namespace rendertest;

namespace {

using Output = OutputTest;

TEST_F(Output, WindowedOneToOneShowsThePictureAsItIs)
{
    Root root(64, 48, 1);
    WindowRecord* w = Open(0, 64, 48, 64, 48, &root);
    Display(64, 48, 64, 48);
    g_outputOffsetX = g_outputOffsetY = 9; // left from an earlier mode
    Canvas want(64, 48);
    want.Place(root.picture.data(), 64, 48, 0, 0);

    EXPECT_EQ(Out_PaintWindow(w), 0);
    EXPECT_TRUE(OneFrameShowing(0, want));
    EXPECT_EQ(w->drawn, 1);
    EXPECT_EQ(g_outputOffsetX, 0);
    EXPECT_EQ(g_outputOffsetY, 0);
    EXPECT_EQ(w->bitmapHeader.width, 64);
    EXPECT_EQ(w->bitmapHeader.height, -48);

    // A part of the picture changed: the window still shows all of it, current.
    root.record.updateRect = {10, 5, 20, 9};
    root.picture.data()[(7 * 64 + 12) * 4] ^= 0xFF;
    want.Place(root.picture.data(), 64, 48, 0, 0);
    Out_PaintWindow(w);
    EXPECT_TRUE(OneFrameShowing(0, want));
}

TEST_F(Output, FramesThatDoNotGoOut)
{
    Root root(32, 24, 2);
    WindowRecord* w = Open(0, 32, 24, 32, 24, &root);
    struct Case {
        const char* what;
        void (*set)(Root&);
    };
    const Case cases[] = {
        {"stop flag set", [](Root&) { g_stopFlag = 1; }},
        {"update emptied by the frame step", [](Root& r) { r.record.updateRect = LAYER_RECT_EMPTY; }},
        {"update one column of no width",
         [](Root& r) {
             r.record.updateRect = {5, 0, 4, 23};
         }},
        {"no output size", [](Root&) { g_outputHeight = 0; }},
        {"root not dirty", [](Root& r) { r.record.dirty = 0; }},
        {"root without a picture", [](Root& r) { r.record.pixels = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display(32, 24, 32, 24);
        root.record = {};
        root.record.width = 32;
        root.record.height = 24;
        root.record.pixels = root.picture.data();
        root.record.visible = root.record.dirty = 1;
        root.record.updateRect = {0, 0, 31, 23};
        c.set(root);
        Out_PaintWindow(w);
        EXPECT_TRUE(Frames(0).empty());
        g_stopFlag = 0;
    }
}

// The output picture the path of `kind` makes from the root.
enum class Path { Smooth, SmoothSingle, Nearest, Blit };

std::vector<uint8_t> Scaled(const Root& root, Path kind, int outW, int outH)
{
    const Picture& p = root.picture;
    switch (kind) {
    case Path::Smooth:
    case Path::SmoothSingle:
        return SmoothReference(p, 0, 0, (p.w - 1) * 100, (p.h - 1) * 100, outW * 100, outH * 100,
                               kind == Path::Smooth, true);
    case Path::Nearest: return NearestReference(p, 0, 0, p.w - 1, p.h - 1, outW, outH);
    case Path::Blit: return BlitStretch(p.data(), p.w, p.h, outW, outH);
    }
    return {};
}

TEST_F(Output, LogicalPictureLargerThanTheScreenIsScaledDown)
{
    // The display code halved the output: 200x150 into a 100x75 window.
    struct Case {
        const char* what;
        uint8_t cpuScaling, allowSse;
        Path path;
    };
    const Case cases[] = {
        {"smooth on the pool", 1, 1, Path::Smooth},
        {"smooth without SSE", 1, 0, Path::SmoothSingle},
        {"nearest", 0, 1, Path::Nearest},
    };
    Root root(200, 150, 3);
    WindowRecord* w = Open(0, 200, 150, 100, 75, &root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display(100, 75, 100, 75);
        g_cpuScaling = c.cpuScaling;
        g_allowSse = c.allowSse;
        Canvas want(100, 75);
        want.Place(Scaled(root, c.path, 100, 75), 100, 75, 0, 0);
        // A whole update, and a part that happens to have the output's size: both show the
        // whole picture scaled, never an unscaled corner of it.
        for (LayerRect update : {LayerRect{0, 0, 199, 149}, LayerRect{50, 40, 149, 114}}) {
            root.record.updateRect = update;
            Out_PaintWindow(w);
            EXPECT_TRUE(OneFrameShowing(0, want));
        }
        EXPECT_EQ(w->bitmapHeader.width, 100);
        EXPECT_EQ(w->bitmapHeader.height, -75);
    }
}

TEST_F(Output, AspectModesCentreThePictureAtTheirSizes)
{
    // An 80x60 picture on a 192x108 client, with the output sizes the display code gives.
    struct Case {
        const char* what;
        uint8_t fullScreen, aspect, cpuScaling;
        int outW, outH;
        int offX, offY;
        Path path;
    };
    // clang-format off
    const Case cases[] = {
        {"full screen, fit, smooth",         1, ASPECT_FIT,     1, 144, 108, 24,   0, Path::Smooth},
        {"full screen, fit, nearest",        1, ASPECT_FIT,     0, 144, 108, 24,   0, Path::Nearest},
        {"full screen, fill",                1, ASPECT_FILL,    1, 192, 144,  0, -18, Path::Smooth},
        {"full screen, stretch, nearest",    1, ASPECT_STRETCH, 0, 192, 108,  0,   0, Path::Nearest},
        {"full screen, none",                1, ASPECT_NONE,    1,  80,  60, 56,  24, Path::Blit},
        {"full screen, none, output halved", 1, ASPECT_NONE,    0,  50,  40, 71,  34, Path::Blit},
        {"maximised, fit, nearest asked",    0, ASPECT_FIT,     0, 144, 108, 24,   0, Path::Smooth},
        {"maximised, none",                  0, ASPECT_NONE,    0,  80,  60, 56,  24, Path::Smooth},
    };
    // clang-format on
    Root root(80, 60, 4);
    WindowRecord* w = Open(0, 80, 60, 192, 108, &root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fullScreen = c.fullScreen;
        g_maximized = c.fullScreen ? 0 : 1;
        g_aspectMode = c.aspect;
        g_cpuScaling = c.cpuScaling;
        Display(c.outW, c.outH, 192, 108);
        // What an earlier, smaller picture left in the window must not show around this one.
        Plat_SurfaceFill(0, 0, 0, 192, 108, 0x3366CC);
        Out_PaintWindow(w);
        EXPECT_EQ(g_outputOffsetX, c.offX);
        EXPECT_EQ(g_outputOffsetY, c.offY);
        Canvas want(192, 108);
        want.Place(Scaled(root, c.path, c.outW, c.outH), c.outW, c.outH, c.offX, c.offY);
        EXPECT_TRUE(OneFrameShowing(0, want));
    }
    // The blit's stretch is not the nearest scaler's: the halved case tells them apart.
    EXPECT_NE(Scaled(root, Path::Blit, 50, 40), Scaled(root, Path::Nearest, 50, 40));
}

TEST_F(Output, SubWindowsGoOutUnscaledAtTheirLayerPlace)
{
    Root main(64, 48, 5), sub(30, 20, 6);
    Open(0, 64, 48, 192, 108, &main);
    WindowRecord* w = Open(2, 40, 30, 40, 30, &sub);
    // The main window's scaling has nothing to do with them.
    g_fullScreen = 1;
    g_aspectMode = ASPECT_STRETCH;
    Display(192, 108, 192, 108);
    sub.record.x = 5;
    sub.record.y = 3;
    sub.record.updateRect = {2, 2, 3, 3};
    Out_PaintWindow(w);
    Canvas want(40, 30);
    want.Place(sub.picture.data(), 30, 20, 5, 3);
    EXPECT_TRUE(OneFrameShowing(2, want));
    EXPECT_EQ(g_outputOffsetX, 0); // only the main window's output writes the offsets
    EXPECT_TRUE(Frames(0).empty());

    // A layer placed partly outside the window is cut by it.
    sub.record.x = -10;
    sub.record.y = 25;
    Out_PaintWindow(w);
    want.Place(sub.picture.data(), 30, 20, -10, 25);
    EXPECT_TRUE(OneFrameShowing(2, want));
}

TEST_F(Output, HiddenWindowsArePaintedBlackOnce)
{
    Root root(30, 20, 7);
    WindowRecord* w = Open(1, 30, 20, 30, 20, &root);
    Display(64, 48, 64, 48);
    Canvas picture(30, 20), black(30, 20);
    picture.Place(root.picture.data(), 30, 20, 0, 0);
    struct Case {
        const char* what;
        void (*hide)(WindowRecord*, Root&);
        void (*show)(WindowRecord*, Root&);
    };
    const Case cases[] = {
        {"show byte", [](WindowRecord* r, Root&) { r->show = 0; },
         [](WindowRecord* r, Root&) { r->show = 1; }},
        {"root invisible", [](WindowRecord*, Root& l) { l.record.visible = 0; },
         [](WindowRecord*, Root& l) { l.record.visible = 1; }},
        {"no layer", [](WindowRecord* r, Root&) { r->layerNode = nullptr; },
         [](WindowRecord* r, Root& l) { r->layerNode = &l.node; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Out_PaintWindow(w);
        ASSERT_EQ(Frames(1).size(), 1u);
        ASSERT_EQ(w->drawn, 1);
        c.hide(w, root);
        Out_PaintWindow(w);
        EXPECT_TRUE(OneFrameShowing(1, black));
        EXPECT_EQ(w->drawn, 0);
        Out_PaintWindow(w); // already black: left alone
        EXPECT_TRUE(Frames(1).empty());
        c.show(w, root);
        Out_PaintWindow(w);
        EXPECT_TRUE(OneFrameShowing(1, picture));
    }
}

TEST_F(Output, HidingTheMainWindowBlacksItsWholeEnlargedPicture)
{
    // The player enlarged the window: 64x48 shown at 128x96. The black covers all of it, not
    // just the logical size.
    Root root(64, 48, 8);
    WindowRecord* w = Open(0, 64, 48, 128, 96, &root);
    Display(128, 96, 128, 96);
    Out_PaintWindow(w);
    ASSERT_EQ(Frames(0).size(), 1u);
    w->show = 0;
    Out_PaintWindow(w);
    EXPECT_TRUE(OneFrameShowing(0, Canvas(128, 96)));
}

} // namespace

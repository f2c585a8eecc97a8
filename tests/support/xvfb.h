// Real-window tests under Xvfb: a test runs its own program again inside xvfb-run (a 320x240
// screen, 24 bits) with a filter naming its inner half, which opens windows on the X11
// driver and reads them back from screenshots of the root window.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace qvtest {

// True when every program named (separated by spaces) is on the PATH.
bool HavePrograms(const std::string& names);

// Why a real-window test cannot run here, "" when it can: one of `programs` (separated by
// spaces) is missing, or this is a ThreadSanitizer build (the X and GL libraries a real
// window loads are not built for it, so it reports their own locking as ours).
std::string RealWindowSkipReason(const std::string& programs);

// Runs this test program inside xvfb-run with --gtest_filter=`filter`, the environment
// QV_XVFB_INNER=1 and QV_XVFB_DIR=`dir` (where the inner test may leave its screenshots),
// within `seconds`. The exit status; `output` receives what the run printed.
// `screen` is the X screen's size and depth.
int RunInsideXvfb(const std::string& filter, const std::filesystem::path& dir, int seconds,
                  std::string* output, const std::string& screen = "320x240x24");

// True inside that run.
bool InsideXvfb();

// Runs a shell command and returns its standard output, the trailing newlines dropped.
std::string CommandOutput(const std::string& command);

// The id of the first window whose name matches the regular expression `name` (visible ones
// only when `onlyVisible`), polled until one appears or `seconds` pass; "" then. xdotool's own
// --sync dies with BadWindow when another window goes away during its search, so each try is
// a fresh search that may fail.
std::string WaitForWindow(const std::string& name, int seconds, bool onlyVisible = true);

// The file's bytes ("" when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& path);

// One window manager (openbox) for a whole suite of inner tests, as a second one started
// while the first goes may find the screen still taken: Start from SetUpTestSuite (it waits
// until openbox manages the screen, which on a loaded machine may take many seconds; its
// output goes to QV_XVFB_DIR), Stop from TearDownTestSuite. Why() is "" while it is up.
struct SuiteWindowManager {
    static void Start();
    static void Stop();
    static const std::string& Why();
};

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
    bool Parse(const std::string& bytes);
    // The pixel as 0xRRGGBB.
    uint32_t At(int x, int y) const;
};

// A screenshot of the whole X screen taken with ImageMagick's import, saved in `dir`; an
// empty picture when it failed.
Ppm ScreenshotRoot(const std::filesystem::path& dir);

// A loaded machine may paint a window well after it maps: screenshots until `drawn` holds
// of one, for at most five seconds; the last taken (for the checks to name what is missing).
Ppm ScreenshotOnce(const std::filesystem::path& dir, const std::function<bool(const Ppm&)>& drawn);

// What xwininfo says of a window (by its id): the client area's corner on the screen, its
// size, and whether it is mapped.
struct XWindowInfo {
    int x = -1, y = -1, w = -1, h = -1;
    bool viewable = false;
    bool operator==(const XWindowInfo& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
XWindowInfo WindowInfo(const std::string& id);
std::ostream& operator<<(std::ostream& os, const XWindowInfo& info);

// True when a pixel of the rectangle (x, y, width, height) of `shot` is `rgb`.
bool AnyPixel(const Ppm& shot, int x, int y, int width, int height, uint32_t rgb);

// Keys xdotool sends go to the window that has the keyboard, which a window gets some time
// after it maps: waits until the X server gives it to `window` (an id as xdotool prints
// it), for at most ten seconds; false when it never does.
bool WaitForFocus(const std::string& window);

} // namespace qvtest

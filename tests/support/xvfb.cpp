// Helpers of the real-window tests: the run inside xvfb-run, screenshots and PPM reading.
#include "tests/support/xvfb.h"

#include "platform/platform.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace qvtest {

// Runs tests against real windows by calling X command-line tools through the shell. A test
// outside calls RunInsideXvfb, which starts the same executable again under a virtual screen; the
// inner run knows itself by an environment variable and may then start the window manager, look
// for windows and take screenshots. Most helpers poll with a limit, because windows appear and
// draw in their own time. HavePrograms asks the shell for each name in a space-separated list and
// stops at the first one absent; an empty list counts as present.
bool HavePrograms(const std::string& names)
{
    std::istringstream in(names);
    std::string name;
    while (in >> name)
        if (std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) != 0) return false;
    return true;
}

std::string RealWindowSkipReason(const std::string& programs)
{
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer this reason is given whatever is installed. An empty result means the
    // test can run.
    return "the X libraries are not built for ThreadSanitizer";
#endif
    return HavePrograms(programs) ? "" : "one of " + programs + " is not installed";
}

int RunInsideXvfb(const std::string& filter, const std::filesystem::path& dir, int seconds,
                  std::string* output, const std::string& screen)
{
    const auto log = dir / "inner.log";
    // The link names the running test binary, so the inner run uses the same program whatever the
    // current folder is.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Leak checking is off inside: the X libraries keep allocations for the process life.
    // The display number is a random start: xvfb-run -a looks on from it for a free one.
    const std::string cmd = "env -u SDL_VIDEODRIVER QV_XVFB_INNER=1 QV_XVFB_DIR='" + dir.string() +
                            "' ASAN_OPTIONS=detect_leaks=0 timeout " + std::to_string(seconds) +
                            " xvfb-run -a -n " + std::to_string(100 + std::random_device()() % 400) +
                            " -s '-screen 0 " + screen + "' '" + exe + "' --gtest_filter='" + filter +
                            "' > '" + log.string() + "' 2>&1";
    // This is a wait status, not a plain exit code: when timeout ends the run with 124, the value
    // is 124 * 256 = 31744. Zero still means success.
    const int status = std::system(cmd.c_str());
    if (output) *output = ReadFileBytes(log);
    return status;
}

bool InsideXvfb()
{
    const char* inner = std::getenv("QV_XVFB_INNER");
    return inner && inner[0] == '1';
}

std::string CommandOutput(const std::string& command)
{
    // Stays empty when the pipe cannot be opened. Trailing newlines are dropped below so that
    // WaitForFocus can compare a window id directly.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string WaitForWindow(const std::string& name, int seconds, bool onlyVisible)
{
    // xdotool treats the name as a pattern, and head keeps the first of several matches.
    const std::string command = std::string("LC_ALL=C.UTF-8 xdotool search ") +
                                (onlyVisible ? "--onlyvisible " : "") + "--name '" + name +
                                "' 2>/dev/null | head -1";
    const uint32_t start = Plat_TickMs();
    for (;;) {
        std::string id = CommandOutput(command);
        // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 10
        // is 16 ms. The test follows the search, so even 0 seconds gives one look.
        if (!id.empty() || Plat_TickMs() - start >= uint32_t(seconds) * 1000) return id;
        Plat_SleepMs(100);
    }
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

ChildProcess* s_wm = nullptr;
// Empty once the window manager is up; otherwise the reason it is not.
std::string s_wmWhy = "not started";

} // namespace

void SuiteWindowManager::Start()
{
    if (!InsideXvfb() || s_wm) return;
    const std::filesystem::path log = std::filesystem::path(std::getenv("QV_XVFB_DIR")) / "openbox.txt";
    s_wm = new ChildProcess;
    if (!s_wm->Start({"openbox"}, {}, log)) {
        // s_wm stays set after a failure, so further Start calls do nothing and keep this reason
        // until Stop clears both.
        s_wmWhy = "openbox did not start";
        return;
    }
    const uint32_t start = Plat_TickMs();
    while (Plat_TickMs() - start < 60000 && s_wm->Running()) {
        // A window manager sets this root property when it has taken over, and xprop prints
        // "window id" only when it is there.
        if (CommandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos) {
            s_wmWhy = "";
            return;
        }
        Plat_SleepMs(50);
    }
    // If openbox has ended, Running already reaped it, so Wait(0) just returns the stored status
    // without killing anything.
    const int status = s_wm->Running() ? -1 : s_wm->Wait(0);
    s_wmWhy = "openbox did not come up (exit status " + std::to_string(status) + "): " + ReadFileBytes(log);
}

void SuiteWindowManager::Stop()
{
    if (!s_wm) return;
    // Signal 15 is SIGTERM; Wait kills the process if it has not ended within its budget.
    s_wm->Signal(15);
    s_wm->Wait(5000);
    delete s_wm;
    s_wm = nullptr;
    s_wmWhy = "not started";
}

const std::string& SuiteWindowManager::Why()
{
    return s_wmWhy;
}

bool Ppm::Parse(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like spaces.
    in.get();
    if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return false;
    rgb = bytes.substr(static_cast<size_t>(in.tellg()));
    // Extra bytes at the end are accepted, missing ones are not: a 2 by 2 image needs at least 12.
    return rgb.size() >= static_cast<size_t>(width) * height * 3;
}

uint32_t Ppm::At(int x, int y) const
{
    // Rows are stored without padding, three bytes a pixel: with width 10, the pixel (3, 2) starts
    // at (2 * 10 + 3) * 3 = 69. The caller must keep x and y inside the image.
    const auto* p = reinterpret_cast<const uint8_t*>(&rgb[(static_cast<size_t>(y) * width + x) * 3]);
    // Red ends up in the high byte, so 255, 128, 0 gives 0xFF8000.
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

Ppm ScreenshotRoot(const std::filesystem::path& dir)
{
    const auto shot = dir / "shot.ppm";
    Ppm ppm;
    if (std::system(("import -window root -depth 8 ppm:'" + shot.string() + "'").c_str()) == 0)
        ppm.Parse(ReadFileBytes(shot));
    return ppm;
}

Ppm ScreenshotOnce(const std::filesystem::path& dir, const std::function<bool(const Ppm&)>& drawn)
{
    Ppm last;
    // The 50 tries pause about 5 seconds in all. The last screenshot is returned even when `drawn`
    // never agreed, so the caller must check it.
    for (int i = 0; i < 50; ++i) {
        last = ScreenshotRoot(dir);
        if (last.width > 0 && drawn(last)) break;
        ::usleep(100 * 1000);
    }
    return last;
}

XWindowInfo WindowInfo(const std::string& id)
{
    XWindowInfo info;
    std::istringstream in(CommandOutput("xwininfo -id " + id + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        // sscanf stores a number only when the text before it matches, so each line can be tried
        // against all four patterns and changes just its own field.
        std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &info.x);
        std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &info.y);
        std::sscanf(line.c_str(), "  Width: %d", &info.w);
        std::sscanf(line.c_str(), "  Height: %d", &info.h);
        if (line.find("Map State: IsViewable") != std::string::npos) info.viewable = true;
    }
    return info;
}

std::ostream& operator<<(std::ostream& os, const XWindowInfo& i)
{
    return os << i.w << "x" << i.h << "+" << i.x << "+" << i.y << (i.viewable ? " viewable" : " not viewable");
}

bool AnyPixel(const Ppm& shot, int x, int y, int width, int height, uint32_t rgb)
{
    // The rectangle is clipped to the image, which keeps At in range: x = -5 with width 10 looks
    // at columns 0 to 4.
    for (int py = std::max(y, 0); py < std::min(y + height, shot.height); ++py)
        for (int px = std::max(x, 0); px < std::min(x + width, shot.width); ++px)
            if (shot.At(px, py) == rgb) return true;
    return false;
}

bool WaitForFocus(const std::string& window)
{
    // An empty id would equal the empty output of a failed xdotool call and pass for focus.
    if (window.empty()) return false;
    // 500 rounds of 20 ms make about 10 seconds, plus the time the commands take.
    for (int i = 0; i < 500; ++i) {
        if (CommandOutput("xdotool getwindowfocus 2>/dev/null") == window) return true;
        ::usleep(20 * 1000);
    }
    return false;
}

} // namespace qvtest

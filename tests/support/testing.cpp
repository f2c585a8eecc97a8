// Shared test helpers.
#include "tests/support/testing.h"

#include "foundation/err.h"
#include "include/engine_paths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace qvtest {

namespace {

// CTest sets only the video driver (see tests/CMakeLists.txt); no test plays sound on the
// machine's device unless it asks for one.
const bool g_silent = [] {
    // The final 0 keeps a value that is already set, so a driver chosen from outside wins.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace

std::filesystem::path SourceDir()
{
    return QV_SOURCE_DIR_PATH;
}
std::filesystem::path BinaryDir()
{
    return QV_BINARY_DIR_PATH;
}

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so a collision just moves on to
    // another random number. Other failures throw from the call itself.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("qvtest-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const
{
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// The old folder is read in the initializer list, before the body changes it.
CurrentFolder::CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

CurrentFolder::~CurrentFolder()
{
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

UseGameFolder::UseGameFolder(const std::filesystem::path& folder) : previous_(g_exeFolder)
{
    // The folder "/tmp/game" becomes "\tmp\game\" in g_exeFolder.
    std::string form = folder.string();
    for (char& c : form)
        if (c == '/') c = '\\';
    std::snprintf(g_exeFolder, sizeof g_exeFolder, "%s\\", form.c_str());
}

UseGameFolder::~UseGameFolder()
{
    std::snprintf(g_exeFolder, sizeof g_exeFolder, "%s", previous_.c_str());
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    // The old value is copied, since the pointer from getenv may not survive the setenv below.
    // had_ tells a variable that was set but empty from one that was not set at all.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        previous_ = old;
    }
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

namespace {
// The innermost living capture. The hooks are plain function pointers that carry no object, so
// OnReport and OnBox find their capture here.
ReportCapture* g_capture = nullptr;
}

ReportCapture::ReportCapture()
    : outer_(g_capture), outerReportHook_(g_errReportHook), outerShowBox_(g_errShowBox),
      outerDialogShown_(g_errDialogShown.load())
{
    // A capture within another (a test's own inside a fixture's) is part of the same run.
    if (!outer_) g_errDialogShown = 0;
    // outer_ links the captures into a chain, so they must end in the reverse order of their
    // creation; otherwise a destructor would put back hooks and a pointer that are out of date.
    g_capture = this;
    g_errReportHook = OnReport;
    g_errShowBox = OnBox;
}

ReportCapture::~ReportCapture()
{
    g_errReportHook = outerReportHook_;
    g_errShowBox = outerShowBox_;
    g_errDialogShown = outerDialogShown_;
    g_capture = outer_;
}

std::vector<int> ReportCapture::codes() const
{
    std::vector<int> out;
    for (const auto& r : reports_) out.push_back(r.code);
    return out;
}

void ReportCapture::OnReport(int code, char fatal, const char* text)
{
    // Only the innermost capture records; an outer one gets nothing while an inner one lives.
    if (g_capture) g_capture->reports_.push_back({code, fatal, text});
}

int ReportCapture::OnBox(const PlatBox& box)
{
    if (!g_capture) return box.defaultId;
    // The values follow the field order of Box. The two empty lists are buttons and disabled,
    // which the loop fills.
    Box seen{box.caption, box.text, {}, box.defaultId, box.icon, box.cancelId, {}, box.report};
    for (int i = 0; i < box.buttonCount; ++i) {
        seen.buttons.push_back(box.buttons[i].id);
        if (box.buttons[i].disabled) seen.disabled.push_back(box.buttons[i].id);
    }
    g_capture->boxes_.push_back(seen);
    // Each box uses up one answer: after answer({1, 2}) the first box returns 1, the second 2, and
    // a third falls through to its last button.
    if (!g_capture->answers_.empty()) {
        int id = g_capture->answers_.front();
        g_capture->answers_.erase(g_capture->answers_.begin());
        return id;
    }
    return box.buttonCount > 0 ? box.buttons[box.buttonCount - 1].id : box.defaultId;
}

std::string CaptureStderr(const std::function<void()>& body)
{
    // Text buffered before the capture must leave now, or it would land in the sink.
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(sink), STDERR_FILENO);
    body();
    // Flushed while the descriptor still points at the sink, so the body's last text is captured
    // and does not leak to the real standard error.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string out;
    // The duplicated descriptor shares its file offset with the sink, which therefore stands at
    // the end of what was written.
    std::rewind(sink);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, sink)) > 0) out.append(buf, n);
    std::fclose(sink);
    return out;
}

void WithFileSizeLimit(uint64_t bytes, const std::function<void()>& body)
{
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit drops. The hard limit stays, so the old value can be restored without
    // privileges.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
}

namespace {

bool WriteSmallFile(const char* path, const std::string& text)
{
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// In the child: a mount namespace of its own (as root; otherwise inside a user namespace
// where the child is root), private, so the mount cannot reach the parent, and the tmpfs.
bool MountSmallFileSystem(const std::filesystem::path& folder, uint64_t bytes)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // The ids are read before entering the user namespace, where they would show as unmapped
        // until the maps are written.
        const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // The kernel refuses an unprivileged gid_map write until setgroups is denied. A failure
        // here is not checked, as it would show in that write.
        WriteSmallFile("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, for a range
        // of one id.
        if (!WriteSmallFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteSmallFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

} // namespace

std::optional<std::string> InSmallFileSystem(uint64_t bytes,
                                             const std::function<std::string(const std::filesystem::path&)>& body)
{
    // The child leaves through _exit, which runs no destructors, so only the parent removes this
    // folder.
    TempDir mountPoint;
    int channel[2];
    // Failures of the helper itself come back as text, not as nullopt, so the caller does not take
    // them for a reason to skip.
    if (::pipe2(channel, O_CLOEXEC) != 0) return "no pipe to the child";
    // Unwritten stdio text would be copied by fork and could appear twice if the body flushes in
    // the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The first byte tells whether the file system was there.
        std::string report = MountSmallFileSystem(mountPoint.path(), bytes) ? "+" + body(mountPoint.path()) : "-";
        // A pipe may accept only part of the report, so each round goes on from the bytes already
        // sent.
        for (size_t done = 0; done < report.size();) {
            ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return "no child process";
    }
    std::string report;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid: a child with a report larger than the pipe would block until
    // someone reads. The end is seen only because the parent closed its own write end.
    while ((n = ::read(channel[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) report.append(buf, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return "the child did not finish";
    // "-" becomes nullopt, a lone "+" becomes the empty string for success, and "+disk full"
    // becomes "disk full".
    if (report[0] == '-') return std::nullopt;
    return report.substr(1);
}

} // namespace qvtest

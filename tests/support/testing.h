// Shared test helpers: temporary folders that clean up after themselves, the current
// folder and engine globals kept across a test, error reports and message boxes recorded,
// standard error read back.
#pragma once
#include "platform/message_box.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// The source and build folders of this build (the quorva program lies in BinaryDir()).
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A fresh folder under the system temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file below the folder, creating the folders on the way.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Makes a folder the current one for the object's life.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Makes `folder` the engine's game folder (g_exeFolder, in the engine's spelling: "\"
// separators and a final "\"; ASCII paths only) for the object's life. The current folder
// is left as it is.
class UseGameFolder {
public:
    explicit UseGameFolder(const std::filesystem::path& folder);
    ~UseGameFolder();
    UseGameFolder(const UseGameFolder&) = delete;
    UseGameFolder& operator=(const UseGameFolder&) = delete;

private:
    std::string previous_;
};

// Puts variables back to the values they had when the object was made: a test that sets
// engine globals (the run's once-flags and settings) leaves them as it found them, so tests
// run one after another in one process do not see each other's settings.
class Keep {
public:
    template <class... T>
    explicit Keep(T&... vars)
    {
        (Save(vars), ...);
    }
    ~Keep()
    {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;

private:
    template <class V>
    void Save(V& var)
    {
        restore_.push_back([&var, value = V(var)] { var = value; });
    }
    template <class V>
    void Save(std::atomic<V>& var)
    {
        restore_.push_back([&var, value = var.load()] { var.store(value); });
    }
    // A fixed array: a folder name, a table.
    template <class V, size_t N>
    void Save(V (&var)[N])
    {
        restore_.push_back([&var, value = std::to_array(var)] { std::copy(value.begin(), value.end(), var); });
    }

    std::vector<std::function<void()>> restore_;
};

// Sets an environment variable for the object's life (empty `value`: unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_ = false;
};

// Records every error report and every box the foundation shows while it lives. Boxes take
// the queued answers first, then their last button (Exit, OK), so no test waits on a box.
// A capture starts as a fresh run would: the error dialog has not shown yet, and shows once
// within the capture's life (a test that wants another clears g_errDialogShown); a capture
// made while another lives goes on with the outer one's run. The hooks and the once-flag
// come back as they were when the capture ends.
class ReportCapture {
public:
    struct Report {
        int code;
        char fatal;
        std::string text; // code page 932
    };
    struct Box {
        std::string caption; // UTF-8
        std::string text;    // UTF-8
        std::vector<int> buttons;
        int defaultId;
        int icon = 0;
        int cancelId = -1;         // what Escape answers
        std::vector<int> disabled; // the ids of greyed buttons
        bool report = false;       // a report box (a fixed size, the text scrolls)
    };

    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<Report>& reports() const { return reports_; }
    const std::vector<Box>& boxes() const { return boxes_; }
    // Codes of the reports so far, in order.
    std::vector<int> codes() const;
    void answer(std::vector<int> ids) { answers_ = std::move(ids); }
    // Forgets what was recorded so far (a test that checks many cases in turn).
    void clear()
    {
        reports_.clear();
        boxes_.clear();
    }

private:
    static void OnReport(int code, char fatal, const char* text);
    static int OnBox(const PlatBox& box);

    std::vector<Report> reports_;
    std::vector<Box> boxes_;
    std::vector<int> answers_;
    ReportCapture* outer_;
    void (*outerReportHook_)(int, char, const char*);
    int (*outerShowBox_)(const PlatBox&);
    uint8_t outerDialogShown_;
};

// What `body` writes to standard error (file descriptor 2).
std::string CaptureStderr(const std::function<void()>& body);

// Runs `body` while no file may grow past `bytes` (writes beyond fail instead of raising
// SIGXFSZ): a disk that refuses a write part-way.
void WithFileSizeLimit(uint64_t bytes, const std::function<void()>& body);

// Runs `body` in a child process on a fresh tmpfs of `bytes` bytes, mounted in the child's
// own mount namespace so that nothing outside sees it: a disk that fills up. `body` gets the
// mounted folder and returns what went wrong ("" when everything held), which comes back
// here. Nothing when no tmpfs can be mounted on this machine (no right to a mount
// namespace, as root or in a user namespace): the caller then skips.
std::optional<std::string>
InSmallFileSystem(uint64_t bytes, const std::function<std::string(const std::filesystem::path&)>& body);

} // namespace qvtest

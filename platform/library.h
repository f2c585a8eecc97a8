// Shared libraries loaded at run time (dlopen): the motion wrapper and its presence test, and
// FFmpeg's libraries (platform/ffmpeg.h).
#pragma once
#include <string>

class PlatLibrary {
public:
    PlatLibrary() = default;
    ~PlatLibrary();
    PlatLibrary(PlatLibrary&& other) noexcept;
    PlatLibrary& operator=(PlatLibrary&& other) noexcept;
    PlatLibrary(const PlatLibrary&) = delete;
    PlatLibrary& operator=(const PlatLibrary&) = delete;

    // Loads the library at the real path `path` with every symbol bound at once and none
    // shared with later libraries. False when it cannot be loaded (not a library of this
    // machine, a dependency missing, ...); Error() then says why. A library open already is
    // closed first.
    bool Open(const std::string& path);
    // The same for a library installed on this machine, found by its file name `soname`
    // along the system's library path.
    bool OpenInstalled(const std::string& soname);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // The address of the exported symbol `name`, or null.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    bool Load(const char* name);
    void* handle_ = nullptr;
    std::string error_;
};

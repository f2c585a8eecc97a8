// Shared libraries loaded at run time (dlopen), for the motion wrapper and its presence test.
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
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // The address of the exported symbol `name`, or null.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

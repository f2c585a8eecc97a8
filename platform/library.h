// Shared libraries loaded at run time (dlopen): the motion wrapper and its presence test,
// FFmpeg's libraries (platform/ffmpeg.h) and the other decoders' (vorbisfile, libjpeg), and
// FreeType with fontconfig (platform/glyph_font.cpp).
#pragma once
#include <atomic>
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

// Sets `slot` to the function `name` of `library`; where it is not there, `missing` names
// the first function a loader's table did not find. The loaders call it for each entry of
// their lists of functions.
template <class Function>
void Plat_ResolveFunction(const PlatLibrary& library, const char* name, Function*& slot, const char*& missing)
{
    slot = reinterpret_cast<Function*>(library.Symbol(name));
    if (!slot && !missing) missing = name;
}

// An installed library loaded for good by the first use of its table of functions (the
// decoders' libraries): `resolve` fills the table from the library and answers the first
// name it did not find, or null. A library that cannot be loaded, or lacks a function, is
// not tried again; its reason goes once to the first caller of Get that asks for it.
template <class Table> class PlatLibraryTable {
public:
    using Resolve = const char* (*)(const PlatLibrary& library, Table* table);
    PlatLibraryTable(const char* soname, Resolve resolve) : soname_(soname)
    {
        if (!library_.OpenInstalled(soname)) {
            failure_ = library_.Error();
        } else if (const char* missing = resolve(library_, &table_)) {
            failure_ = std::string(missing) + " is missing";
            library_.Close();
        } else {
            ok_ = true;
        }
    }
    // The table, or null; `firstFailure` (when given) gets the reason the first time only.
    const Table* Get(std::string* firstFailure)
    {
        if (ok_) return &table_;
        if (firstFailure && !told_.exchange(true)) *firstFailure = soname_ + ": " + failure_;
        return nullptr;
    }

private:
    PlatLibrary library_;
    Table table_ = {};
    bool ok_ = false;
    std::string soname_, failure_;
    std::atomic<bool> told_{false};
};

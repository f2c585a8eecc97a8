// Shared by the pack tests: a temporary game folder that is the current folder while a test
// runs, packs written into it by the game-data writer, reads through the pack source, and
// the patterns of the reports a pack failure prints.
#pragma once
#include "foundation/pack.h"
#include "foundation/scramble.h"
#include "include/app_paths.h"
#include "tests/support/testing.h"
#include "tools/gamedata/pack_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace packtest {

// The current folder is `folder` for the object's life.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedChdir() { std::filesystem::current_path(previous_); }
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::filesystem::path previous_;
};

// A game folder with no packs yet; the process state the survey reads starts clean.
struct GameFolder {
    qvtest::TempDir dir;
    ScopedChdir cd{dir.path()};

    GameFolder()
    {
        File_InitScrambleTables();
        g_appendedMode = 0;
        g_dataInPacks = 0;
        Pack_ResetIndex();
    }
    ~GameFolder() { Pack_ResetIndex(); }

    // Writes a pack at `relative` (real path, "/" separators) and returns its image.
    gamedata::PackImage Pack(const std::string& relative, const std::vector<gamedata::PackFile>& files,
                             const gamedata::PackOptions& options = {}) const
    {
        gamedata::PackImage image = gamedata::BuildPack(files, options);
        dir.write(relative, image.bytes);
        return image;
    }
};

inline gamedata::PackFile File(const std::string& name, const std::string& bytes,
                               gamedata::PackStore store = gamedata::PackStore::Stored)
{
    gamedata::PackFile f;
    f.name = name;
    f.bytes = bytes;
    f.store = store;
    return f;
}

// Bytes of a seeded generator: text-like so zlib has something to do, or noise.
inline std::string SeededBytes(size_t n, uint32_t seed, bool compressible = true)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = compressible ? static_cast<char>('a' + (x >> 24) % 8) : static_cast<char>(x >> 24);
    }
    return s;
}

// Finds and reads `name` through the pack source: 0 with the bytes in `out`, or the probe's
// or reader's result (a probe miss gives 1).
inline int ReadPacked(const char* name, std::string* out, FileLocator* where = nullptr)
{
    FileLocator loc;
    int found = Pack_FindEntry(&loc, name);
    if (found != FOUND_PACK) return found == 0 ? 1 : found;
    int read = Pack_ReadEntry(&loc, name);
    if (read != 0) return read;
    out->assign(reinterpret_cast<const char*>(loc.data), static_cast<size_t>(loc.size));
    std::free(loc.data);
    if (where) *where = loc;
    return 0;
}

inline std::string EscapeRegex(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A death-test pattern for what a report prints on standard error: the report's text in
// UTF-8, or the code alone as the first-cut reporter prints it.
inline std::string ReportPattern(int code, const char8_t* utf8Text)
{
    return "(error " + std::to_string(code) + "|" + EscapeRegex(reinterpret_cast<const char*>(utf8Text)) + ")";
}

// The same for a message box's text, shown as "caption: text"; `engineText` is the
// engine's own code page 932 literal, which a box that cannot convert prints as it is.
inline std::string BoxPattern(const char8_t* utf8Text, const char* engineText)
{
    return "(" + EscapeRegex(reinterpret_cast<const char*>(utf8Text)) + "|" + EscapeRegex(engineText) + ")";
}

// Each report case runs in a freshly started child process: the error dialog shows once
// per process, and the child must reach the report first.
inline void UseFreshChildren() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

} // namespace packtest

// Shared by the pack tests: a temporary game folder that is the current folder while a test
// runs, packs written into it by the game-data writer, and reads through the pack source.
#pragma once
#include "foundation/err.h"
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

// A game folder with no packs yet, current while the object lives; the process state the
// survey reads starts clean, and every report and box is recorded.
struct GameFolder {
    qvtest::TempDir dir;
    qvtest::CurrentFolder cd{dir.path()};
    qvtest::ReportCapture reports;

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

// Files covering both methods, block boundaries, "/" and "\" names in mixed case, and code
// page 932 names (one whose trail bytes are letters, one of half-width katakana).
inline std::vector<gamedata::PackFile> MixedFiles()
{
    using gamedata::PackStore;
    return {
        File("kvbin\\kvcfg.kbn", SeededBytes(700, 1), PackStore::Zlib),
        File("Graphics/BG/Sky.PNG", SeededBytes(3000, 2, false)),
        File("graphics\\Chara\\Face01.bmp", SeededBytes(200000, 3), PackStore::Zlib),
        File("アイコン\\立ち絵Ａ.PNG", SeededBytes(1024, 4, false)),
        File("ｻｳﾝﾄﾞ\\bgm01.ogg", SeededBytes(1025, 5), PackStore::Zlib),
        File("empty.txt", ""),
        File("one.txt", "x", PackStore::Zlib),
        File("zeros.bin", std::string(10 << 20, '\0'), PackStore::Zlib),
    };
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

} // namespace packtest

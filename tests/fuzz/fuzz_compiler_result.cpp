// Fuzzes what a development compiler hands back: the input's first four bytes are the file
// count it announces, the rest its result page, and the same bytes laid over a hand-shake
// page give the project folder. Every file handed out must lie within the page with its
// name ending at a NUL inside it, and exactly the count must come out or none; the folder
// must end before the page does. Seeds are the writer's result pages of a whole game.
#include "tests/fuzz/fuzz.h"

#include "foundation/compiler_bridge.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/compiler_result.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    int32_t count = 0;
    std::memcpy(&count, data, 4);
    // A page of exactly the input's size, so any read past it is caught.
    const size_t pageBytes = size - 4;
    std::unique_ptr<uint8_t[]> page(new uint8_t[pageBytes ? pageBytes : 1]);
    std::memcpy(page.get(), data + 4, pageBytes);
    std::vector<CompiledFile> files;
    const bool ok = Dev_ParseCompiledFiles(page.get(), pageBytes, count, &files);
    if (ok != (count <= 0 || files.size() == static_cast<size_t>(count))) __builtin_trap();
    if (!ok && !files.empty()) __builtin_trap();
    const uint8_t* end = page.get() + pageBytes;
    for (const CompiledFile& file : files) {
        const auto* name = reinterpret_cast<const uint8_t*>(file.name);
        if (name < page.get() || name >= end || !std::memchr(name, '\0', end - name)) __builtin_trap();
        if (file.size < 0 || file.data < name || file.data + file.size > end) __builtin_trap();
    }

    uint8_t shake[DEV_HANDSHAKE_BYTES] = {};
    std::memcpy(shake, data, size < sizeof shake ? size : sizeof shake);
    std::string folder;
    if (Dev_TakeFolder(shake, &folder) &&
        (folder.size() >= DEV_FOLDER_BYTES || folder.find('\0') != std::string::npos))
        __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    const auto files = gamedata::CompiledGame().Files();
    const std::string image = gamedata::CompilerResultImage(files);
    for (uint32_t count : {static_cast<uint32_t>(files.size()), 2u, 0u, 0xFFFFFFFFu}) {
        std::string input(reinterpret_cast<const char*>(&count), 4);
        seeds.push_back(input + image);
    }
    seeds.push_back(std::string("\x01\0\0\0", 4) +
                    gamedata::CompilerResultImage({{"kvbin\\kvt00000.kbn", std::string(40, '\x5c')}}));
}

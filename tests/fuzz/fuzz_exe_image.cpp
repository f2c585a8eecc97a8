// Fuzz target: the build size read from an executable's headers (Windows resources and ELF
// section tables) over arbitrary bytes; seeds are a Windows executable from the writer, with
// and without its resource, and with data appended.
#include "shell/exe_image.h"
#include "tests/fuzz/fuzz.h"
#include "tools/gamedata/appended_game.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t built = Exe_BuildSize(Exe_MemoryImage(data, size));
    if (built < 0) __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds = {gamedata::WindowsExecutable(), gamedata::WindowsExecutable(0, false),
             gamedata::AppendGame(gamedata::WindowsExecutable(), "pack")};
}

// Fuzz target: the build size and the file version read from an executable's headers
// (Windows resources and ELF section tables) over arbitrary bytes; seeds are a Windows
// executable from the writer, with and without its resource, with data appended, and a
// Windows library with a version resource.
#include "shell/exe_image.h"
#include "tests/fuzz/fuzz.h"
#include "tools/gamedata/appended_game.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ExeImage image = Exe_MemoryImage(data, size);
    const int64_t built = Exe_BuildSize(image);
    if (built < 0) __builtin_trap();
    uint32_t high = 0, low = 0;
    if (Exe_PeFileVersion(image, &high, &low) && Exe_Kind(image) != EXE_WINDOWS) __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds = {gamedata::WindowsExecutable(), gamedata::WindowsExecutable(0, false),
             gamedata::AppendGame(gamedata::WindowsExecutable(), "pack"),
             gamedata::WindowsVersionedFile(0x00090000, 0x00001234)};
}

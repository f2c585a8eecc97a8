// Fuzz target: the build size and the file version read from an executable's headers
// (Windows resources and ELF section tables) over arbitrary bytes; seeds are a Windows
// executable from the writer, with and without its resource, with data appended, and a
// Windows library with a version resource. The walks through a window of the image give the
// same answers as over the bytes themselves.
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
    const bool version = Exe_PeFileVersion(image, &high, &low);
    if (version && Exe_Kind(image) != EXE_WINDOWS) __builtin_trap();
    // Read through a window the walks must answer alike.
    static ExeWindow window;
    const ExeImage windowed = Exe_WindowedImage(&window, image);
    uint32_t windowedHigh = 0, windowedLow = 0;
    if (Exe_BuildSize(windowed) != built || Exe_Kind(windowed) != Exe_Kind(image) ||
        Exe_PeFileVersion(windowed, &windowedHigh, &windowedLow) != version || windowedHigh != high ||
        windowedLow != low)
        __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds = {gamedata::WindowsExecutable(), gamedata::WindowsExecutable(0, false),
             gamedata::AppendGame(gamedata::WindowsExecutable(), "pack"),
             gamedata::WindowsVersionedFile(0x00090000, 0x00001234)};
}

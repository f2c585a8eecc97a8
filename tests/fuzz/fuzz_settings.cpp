// Fuzz target: the settings files' images. Whatever the bytes, every switch stays inside
// the values the engine's readers of it know.
#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "shell/settings.h"
#include "tests/fuzz/fuzz.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    // abort() stays in builds with NDEBUG, where assert() would vanish.
    if (!ok) std::abort();
}

bool Bit(int v)
{
    return v == 0 || v == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The switches are globals that outlive one input; without the reset a result could depend on
    // earlier inputs.
    Cfg_ResetSwitches();
    Cfg_ApplySwitchImage(data, size);
    Cfg_ApplySaveFolderImage(data, size);
    Check(Bit(g_movieDirectShow) && Bit(g_allowSse) && Bit(g_allowSse2) && Bit(g_changeResolution));
    Check(g_maxWorkers == 1 || g_maxWorkers == 4);
    Check(g_aspectMode <= ASPECT_STRETCH && g_gpuFilterLevel <= 3);
    Check(Bit(g_cpuScaling) && Bit(g_gpuPresent) && g_gpuScene == 0);
    Check(Bit(g_captionClickToScript) && Bit(g_userSwitch) && Bit(g_softwareVertexOnly) && Bit(g_texture16));
    // Both values must follow g_texture16: 1 requires 16 and 26, 0 requires 32 and 21.
    Check(g_textureBits == (g_texture16 ? 16 : 32) && g_textureFormat == (g_texture16 ? 26 : 21));
    Check(Bit(g_ditherTextures) && Bit(g_disableComposition));
    Check(g_saveFolderMode <= 3);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(std::string(128, '\0'));
    std::string ones(128, '\0');
    // Sets the low byte of each little-endian 32-bit group, giving 32 numbers equal to 1.
    for (size_t i = 0; i < ones.size(); i += 4) ones[i] = 1;
    seeds.push_back(ones);
    // Read as 32-bit numbers, these bytes give 0x01010101, which is neither 0 nor 1.
    seeds.push_back(std::string(16, '\x01'));
}

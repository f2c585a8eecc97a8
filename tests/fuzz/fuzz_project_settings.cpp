// Fuzz target: the project settings kvbin\kvcfg.kbn. Seeds are the writer's settings.
#include "include/project_settings.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    // These globals outlive an input, so zeroing them keeps one parse's texture size from showing
    // in the next.
    g_frameTexWidth = g_frameTexHeight = 0;
    // Only a parse that returns 0 has its title measured; a refused input may leave anything in
    // g_title.
    if (Script_ParseProjectSettings(data, size) == 0 && std::strlen(g_title) > PROJECT_TITLE_MAX)
        __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    gamedata::ProjectSettings settings;
    seeds.push_back(gamedata::ProjectSettingsFile(settings));
    settings.width = settings.height = 0;
    settings.title = std::string(128, 'T');
    seeds.push_back(gamedata::ProjectSettingsFile(settings));
    // The object is reused, so this third seed still has the zero width and height set above.
    settings.title = "";
    settings.threadedMode = 1;
    seeds.push_back(gamedata::ProjectSettingsFile(settings));
}

// Reading kvcfg.dat and kvsfs.dat into the player settings, and the save folder.
#include "shell/settings.h"

#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "include/user_folders.h"
#include "platform/file_io.h"
#include "platform/game_names.h"

#include <cstdio>
#include <cstring>
#include <string>

uint8_t g_movieDirectShow = 1;
uint8_t g_changeResolution = 0;
uint8_t g_aspectMode = ASPECT_FIT;
uint8_t g_gpuFilterLevel = 0;
uint8_t g_cpuScaling = 1;
uint8_t g_gpuPresent = 0;
uint8_t g_gpuScene = 0;
uint8_t g_captionClickToScript = 0;
uint8_t g_userSwitch = 0;
uint8_t g_softwareVertexOnly = 0;
uint8_t g_texture16 = 0;
int32_t g_textureBits = 32;
int32_t g_textureFormat = 21;
uint8_t g_ditherTextures = 1;
uint8_t g_disableComposition = 0;
int32_t g_textureTileMaxWidth = 0;
int32_t g_textureTileMaxHeight = 0;
int8_t g_gpuMagFilter = 1;
int8_t g_gpuMinFilter = 1;
int8_t g_gpuMipFilter = 0;
uint8_t g_saveFolderMode = 0;
char g_saveFolder[ENGINE_FOLDER_BYTES] = "save\\";

namespace {

constexpr int SAVE_FOLDER_MODE_FIELD = 21;

// The fields of a file image; whole fields only, the rest 0.
struct Fields {
    int32_t v[CFG_FIELD_COUNT] = {};
};

Fields Decode(const uint8_t* bytes, size_t size)
{
    Fields f;
    size_t whole = (size < CFG_FILE_BYTES ? size : CFG_FILE_BYTES) / 4;
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* p = bytes + i * 4;
        f.v[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    return f;
}

// The image of a settings file in the game folder; false when it is absent or unreadable.
bool ReadImage(const char* fileName, uint8_t (&image)[CFG_FILE_BYTES], size_t* size)
{
    std::string name = std::string(g_exeFolder) + fileName;
    std::string real;
    PlatFile file;
    if (!Plat_ResolveGameName(name.c_str(), &real) || !file.Open(real)) return false;
    int64_t n = file.ReadAt(0, image, sizeof image);
    if (n < 0) return false;
    *size = static_cast<size_t>(n);
    return true;
}

bool IsBit(int32_t v)
{
    return v == 0 || v == 1;
}

void SetTextureFormat()
{
    g_textureBits = g_texture16 ? 16 : 32;
    g_textureFormat = g_texture16 ? 26 : 21; // A4R4G4B4 : A8R8G8B8
}

// Field 8: how frames reach the screen.
void ApplyDrawingMode(int32_t mode)
{
    struct Mode {
        uint8_t filterLevel, cpuScaling, gpuPresent;
        int8_t gpuScene; // -1: unchanged (only the motion bridge switches the scene on)
    };
    static constexpr Mode kModes[4] = {{3, 1, 1, -1}, {2, 1, 1, -1}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    if (mode < 0 || mode > 3) return;
    const Mode& m = kModes[mode];
    g_gpuFilterLevel = m.filterLevel;
    g_cpuScaling = m.cpuScaling;
    g_gpuPresent = m.gpuPresent;
    if (m.gpuScene >= 0) g_gpuScene = static_cast<uint8_t>(m.gpuScene);
}

} // namespace

void Cfg_ApplySwitchImage(const uint8_t* bytes, size_t size)
{
    const Fields fields = Decode(bytes, size);
    const int32_t* f = fields.v;
    // The settings tool's order. Fields 1, 5 and 15 are written by the tool and change
    // nothing here; fields 11, 16 to 21 and 23 to 31 are not read.
    if (IsBit(f[0])) g_movieDirectShow = static_cast<uint8_t>(f[0]);
    if (IsBit(f[22])) g_disableComposition = static_cast<uint8_t>(f[22]);
    if (IsBit(f[2])) g_allowSse = static_cast<uint8_t>(f[2]);
    if (IsBit(f[3])) g_allowSse2 = static_cast<uint8_t>(f[3]);
    if (f[4] == 0) g_maxWorkers = 1;
    // Inverted: 0 in the file asks for resolution changes.
    if (IsBit(f[6])) g_changeResolution = f[6] == 0 ? 1 : 0;
    static constexpr uint8_t kAspect[4] = {ASPECT_FIT, ASPECT_FILL, ASPECT_STRETCH, ASPECT_NONE};
    if (f[7] >= 0 && f[7] <= 3) g_aspectMode = kAspect[f[7]];
    ApplyDrawingMode(f[8]);
    if (IsBit(f[9])) g_captionClickToScript = static_cast<uint8_t>(f[9]);
    if (IsBit(f[10])) g_userSwitch = static_cast<uint8_t>(f[10]);
    if (IsBit(f[12])) g_softwareVertexOnly = static_cast<uint8_t>(f[12]);
    if (IsBit(f[13])) g_texture16 = static_cast<uint8_t>(f[13]);
    SetTextureFormat();
    if (IsBit(f[14])) g_ditherTextures = static_cast<uint8_t>(f[14]);
    // Only a file from the settings tool brings tiled uploads and its sampler choice.
    g_textureTileMaxWidth = 512;
    g_textureTileMaxHeight = 256;
    g_gpuMagFilter = 1;
    g_gpuMinFilter = 1;
    g_gpuMipFilter = 0;
}

void Cfg_ApplySaveFolderImage(const uint8_t* bytes, size_t size)
{
    int32_t mode = Decode(bytes, size).v[SAVE_FOLDER_MODE_FIELD];
    if (mode >= 0 && mode <= 3) g_saveFolderMode = static_cast<uint8_t>(mode);
}

int Cfg_ReadSwitchFile()
{
    uint8_t image[CFG_FILE_BYTES] = {};
    size_t size = 0;
    if (ReadImage("kvcfg.dat", image, &size)) {
        Cfg_ApplySwitchImage(image, size);
    } else {
        SetTextureFormat();
    }
    return 0;
}

int Cfg_ReadSaveFolderFile()
{
    uint8_t image[CFG_FILE_BYTES] = {};
    size_t size = 0;
    if (ReadImage("kvsfs.dat", image, &size)) Cfg_ApplySaveFolderImage(image, size);
    Cfg_BuildSaveFolder();
    return 0;
}

void Cfg_BuildSaveFolder()
{
    const char* base = nullptr;
    const char* between = "";
    switch (g_saveFolderMode) {
    case 1: base = g_appDataFolder; break;
    case 2: base = g_documentsFolder; break;
    case 3:
        base = g_documentsFolder;
        between = "\\My Games";
        break;
    default: break;
    }
    // Mode 0, and a user whose special folder is unknown (no home folder): below the game.
    if (base && base[0]) {
        int n = std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s%s\\%s_SaveData\\%s\\save\\", base,
                              between, "MySoftware", "MyGame");
        if (n > 0 && static_cast<size_t>(n) < sizeof g_saveFolder) return;
    }
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", "save\\");
}

void Cfg_ResetSwitches()
{
    g_movieDirectShow = 1;
    g_allowSse = 1;
    g_allowSse2 = 1;
    g_maxWorkers = 4;
    g_changeResolution = 0;
    g_aspectMode = ASPECT_FIT;
    g_gpuFilterLevel = 0;
    g_cpuScaling = 1;
    g_gpuPresent = 0;
    g_gpuScene = 0;
    g_captionClickToScript = 0;
    g_userSwitch = 0;
    g_softwareVertexOnly = 0;
    g_texture16 = 0;
    SetTextureFormat();
    g_ditherTextures = 1;
    g_disableComposition = 0;
    g_textureTileMaxWidth = 0;
    g_textureTileMaxHeight = 0;
    g_gpuMagFilter = 1;
    g_gpuMinFilter = 1;
    g_gpuMipFilter = 0;
    g_saveFolderMode = 0;
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", "save\\");
}

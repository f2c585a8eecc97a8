// The project settings kvbin\kvcfg.kbn: logical screen size, title, extension orders and the
// project's switches.
#include "include/project_settings.h"
#include "include/system_info.h"

#include "foundation/err.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/image_reader.h"
#include "vm/vm_errors.h"

#include <cstring>

// Reads the settings image in one pass, front to back, into globals, some defined here and some
// elsewhere. The loader hands the parser to the shared compiled-file routine, and the parser
// returns 0 once everything is stored. Values are stored as their checks pass, so a refusal
// further on leaves the earlier ones already set.
uint8_t g_threadedMode = 0;
uint8_t g_soundMode = 0;
uint8_t g_resizable = 0;
uint8_t g_mainWindowFramed = 0;
char g_title[PROJECT_TITLE_MAX + 1] = "";
int32_t g_logicalWidth = 0;
int32_t g_logicalHeight = 0;
uint8_t g_showAtFirstFrame = 0;
int32_t g_frameTexWidth = 0;
int32_t g_frameTexHeight = 0;
void (*g_mainLogicalSize)(int32_t* width, int32_t* height) = nullptr;

namespace {

constexpr const char* KVCFG_NAME = "kvbin\\kvcfg.kbn";

// Picks the smallest listed size that holds the logical one: 800 gives 1024, 1024 stays 1024, and
// anything above 2048 gives 4096.
int32_t FrameTextureSize(int32_t logical)
{
    for (int32_t size : {256, 512, 1024, 2048})
        if (size >= logical) return size;
    return 4096;
}

int Refused(int code)
{
    Err_Report(code, 1);
    return 1;
}

} // namespace

int Script_ParseProjectSettings(const uint8_t* image, size_t size)
{
    ImageReader in(image, size, 16);
    int32_t width = static_cast<int32_t>(in.U32());
    int32_t height = static_cast<int32_t>(in.U32());
    uint32_t show = in.U32();
    // These two pointers lead into the image and are null when it is too short, so they are copied
    // from only after the check below.
    const uint8_t* pictureOrder = in.Bytes(8);
    const uint8_t* soundOrder = in.Bytes(4);
    uint32_t threaded = in.U32();
    uint32_t debug = in.U32();
    uint32_t sound = in.U32();
    uint32_t resizable = in.U32();
    uint32_t framed = in.U32();
    in.Bytes(16); // three values the engine does not use, and four bytes not read
    uint16_t titleLength = in.U16();
    if (!in.ok()) return compiled::Damaged(KVCFG_NAME);

    // Only 0 for both takes the screen size, which must be known by now and skips the range check;
    // 0 x 600 is refused.
    if (width == 0 && height == 0) {
        width = g_screenWidth;
        height = g_screenHeight;
    } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
        return Refused(ERR_SETTINGS_VALUE);
    }
    g_logicalWidth = width;
    g_logicalHeight = height;
    g_showAtFirstFrame = static_cast<uint8_t>(show);
    std::memcpy(g_pictureExtOrder, pictureOrder, sizeof g_pictureExtOrder);
    std::memcpy(g_soundExtOrder, soundOrder, sizeof g_soundExtOrder);
    if (threaded > 1) return Refused(ERR_SETTINGS_VALUE);
    g_threadedMode = static_cast<uint8_t>(threaded);
    g_debugMode = static_cast<uint8_t>(debug);
    g_soundMode = static_cast<uint8_t>(sound);
    g_resizable = static_cast<uint8_t>(resizable);
    g_mainWindowFramed = static_cast<uint8_t>(framed);

    // The buffer has one byte more than this limit, so the longest title still leaves room for its
    // NUL.
    if (titleLength > PROJECT_TITLE_MAX) return Refused(ERR_SETTINGS_TITLE);
    const uint8_t* title = in.Bytes(titleLength);
    // The length comes from the image itself, so the title's bytes need their own end check.
    if (!in.ok()) return compiled::Damaged(KVCFG_NAME);
    std::memcpy(g_title, title, titleLength);
    g_title[titleLength] = '\0';
    if (titleLength == 0) std::strcpy(g_title, " ");

    // A texture size that is already set is kept, on a repeated parse too.
    if (g_frameTexWidth == 0) g_frameTexWidth = FrameTextureSize(width);
    if (g_frameTexHeight == 0) g_frameTexHeight = FrameTextureSize(height);
    return 0;
}

int Script_LoadProjectSettings()
{
    return compiled::Load(KVCFG_NAME, compiled::Order::ProjectSettings, Script_ParseProjectSettings);
}

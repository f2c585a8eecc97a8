// Pictures into layers: every picture a layer shows comes through here. The file is found in
// the four sources (the extension may be left out), decoded whole into a picture of its own
// and only then committed to the layer, so a damaged file leaves the layer as it was. A name
// that matches no file is no error: the layer gets a 1 x 1 transparent placeholder. A motion
// file goes to the motion players' loader, which fills the layer itself.
#include "include/picture_load.h"

#include "foundation/file_source.h"
#include "foundation/memory.h"
#include "imagefiles/picture.h"
#include "include/command_codes.h"
#include "include/frame_counters.h"
#include "include/transparent_color.h"
#include "platform/platform.h"
#include "vm/compiled_data.h"

#include <cstring>

namespace {

// Hands a decoded picture to the layer, whose old buffer goes.
void Commit(LayerRecord* record, ImgPicture* picture)
{
    Px_Free(record->pixels);
    record->pixels = picture->pixels;
    record->width = picture->width;
    record->height = picture->height;
    record->hasAlpha = picture->hasAlpha;
    *picture = ImgPicture{};
}

// The layer command's name, for the report of a file that is no picture.
const char* LayerCommandName()
{
    return g_cmdNames[CMD_LAYER] ? g_cmdNames[CMD_LAYER] : "";
}

} // namespace

void Img_RestartFrameClock()
{
    // The time a load took is not the frame's lateness.
    g_frameClock = Plat_TickMs();
}

int Img_LoadIntoLayer(LayerRecord* record, const char* name)
{
    FileLocator loc;
    char found[FILE_FOUND_NAME_BYTES] = "";
    // The locator rewrites the name in place ("\" to "/", lower case). A name longer than
    // any source takes names no file; cutting it could name another one.
    char work[FILE_NAME_BYTES] = "";
    if (name && std::strlen(name) >= sizeof work) return Img_SetPlaceholder(record, name);
    if (name) std::strcpy(work, name);
    const int located = File_LocateMedia(&loc, found, work, MEDIA_PICTURE);
    if (located < 0) return -1;
    if (located == 1) return Img_SetPlaceholder(record, name);

    if (loc.type == FTYPE_PSB) {
        // A motion file is no picture: its player fills the layer itself.
        record->hasAlpha = 0;
        if (Load_PSB(&loc, record, found) != 0) return -1;
        Img_FixTransparentPixels(record->pixels, record->width, record->height);
        Img_RestartFrameClock();
        return 0;
    }
    ImgPicture picture;
    if (Img_DecodePicture(&loc, &picture, found, LayerCommandName()) != 0) return -1;
    Commit(record, &picture);
    Img_RestartFrameClock();
    return 0;
}

int Img_SetPlaceholder(LayerRecord* record, const char* name)
{
    uint8_t* pixels = Img_AllocPixels(nullptr, 1, 1, name);
    if (!pixels) return -1;
    ImgPicture picture;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = pixels;
    std::memset(pixels, 0, 4);
    Img_FixTransparentColor(&picture);
    Commit(record, &picture);
    Img_RestartFrameClock();
    return 0;
}

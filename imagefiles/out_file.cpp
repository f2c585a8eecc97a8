// Picture files opened by game name and finished with the writers' one box.
#include "imagefiles/out_file.h"

#include "foundation/err.h"
#include "platform/game_names.h"

#include <string>

int Img_FileCreateError()
{
    Msg_Box(nullptr, "File Create Error.");
    return -1;
}

bool Img_OpenOutFile(PlatFileWriter* out, const char* gameName)
{
    // An unresolved name still gives the path to create: the existing folders as spelled on
    // disk and the rest as written.
    std::string real;
    Plat_ResolveGameName(gameName, &real);
    if (!out->Begin(real)) {
        Img_FileCreateError();
        return false;
    }
    return true;
}

int Img_FinishOutFile(PlatFileWriter* out, int result)
{
    if (result == 0) return out->Commit() ? 0 : Img_FileCreateError();
    const bool fileFailed = out->Failed();
    out->Discard();
    return fileFailed ? Img_FileCreateError() : result;
}

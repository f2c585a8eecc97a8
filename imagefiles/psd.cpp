// PSD files are recognised by their type and refused: the engine shows no layered
// documents. The file is still read first, so a missing or unreadable one reports that.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"

int Img_RefusePsd(FileLocator* loc, ImgPicture*, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return -1;
    ImgFileImage guard(loc);
    Err_ReportScriptf(ERR_PSD_REFUSED, 1, name);
    return -1;
}

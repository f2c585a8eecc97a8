// Rectangles and file names of the movie player and the Flash host (media/media_place.h).
#include "media/media_place.h"

#include "foundation/str.h"
#include "include/arg_slots.h"
#include "include/display_sizes.h"
#include "include/engine_paths.h"
#include "layers/layer.h"
#include "platform/file_io.h"
#include "platform/game_names.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <cstring>

namespace {

// Applies script parameters to a rectangle, maps it to the output area, and turns script file
// names into a stored form and a path on disk. Slots come from the tables that argument binding
// fills, with 0 meaning not given, so binding must run first. The index k, 0 to 3, follows the
// parameter order x, y, width, height, which lets assigning and defaulting share one loop shape.
int32_t* Field(MediaRect* rect, int k)
{
    int32_t* fields[] = {&rect->x, &rect->y, &rect->width, &rect->height};
    return fields[k];
}

// Multiplies in 64 bits before dividing, so the product cannot overflow and the fraction is
// dropped only at the end: 101 at output 1080 over logical 720 gives 151.
int32_t Scale(int32_t value, int32_t output, int32_t logical)
{
    if (logical == 0) return value;
    return static_cast<int32_t>(static_cast<int64_t>(value) * output / logical);
}

} // namespace

void Media_AssignRect(MediaRect* rect, int first)
{
    for (int k = 0; k < 4; ++k) {
        const int slot = g_paramSlot[first + k];
        if (!slot) continue;
        int32_t* field = Field(rect, k);
        *field = static_cast<int32_t>(Layer_AssignOp(g_argOperator[slot], *field, g_argValue[slot]));
    }
}

// Given fields are left alone, so this can run after Media_AssignRect without undoing it.
void Media_DefaultRect(MediaRect* rect, int first)
{
    int32_t width = 0, height = 0;
    Arg_LogicalSize(&width, &height);
    const int32_t fresh[] = {0, 0, width, height};
    for (int k = 0; k < 4; ++k)
        if (!g_paramSlot[first + k]) *Field(rect, k) = fresh[k];
}

MediaRect Media_OutputRect(const MediaRect& rect)
{
    int32_t logicalWidth = 0, logicalHeight = 0;
    Arg_LogicalSize(&logicalWidth, &logicalHeight);
    MediaRect out;
    out.x = g_outputOffsetX + rect.x;
    out.y = g_outputOffsetY + rect.y;
    out.width = Scale(rect.width, g_outputWidth, logicalWidth);
    out.height = Scale(rect.height, g_outputHeight, logicalHeight);
    return out;
}

// When several are given, the lowest index wins.
int Media_FirstGiven(int first, int last)
{
    for (int p = first; p <= last; ++p)
        if (g_paramSlot[p]) return p;
    return -1;
}

int Media_StoreAnswer(int slot, int64_t value)
{
    const int32_t v = g_argVarId[slot];
    const int64_t e = g_argVarElem[slot];
    if (Var_SetInt(v, e, value) == 0) return 0;
    // The store failed. A missing variable or an element outside it still counts as success: with
    // a count of 4, element 4 returns 0, while a failure on element 3 returns -1.
    const VarRecord* rec = Var_Record(v);
    return !rec || e < 0 || e >= rec->count ? 0 : -1;
}

bool Media_KeepName(const char* name, char* out, size_t outBytes)
{
    const size_t length = std::strlen(name);
    // The terminating NUL needs a byte too: a 261-byte buffer takes at most 260 characters.
    if (length >= outBytes) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, name, length + 1);
    Str_LowerPath(out);
    Str_ReplaceChar(out, '/', '\\');
    return true;
}

bool Media_FindFile(const char* name, std::string* real)
{
    const bool absolute = name[0] == '\\' || name[0] == '/';
    const std::string full = absolute ? std::string(name) : std::string(g_exeFolder) + name;
    if (!Plat_ResolveGameName(full.c_str(), real)) return false;
    // Opened only as a test; the local goes away on return and the caller gets just the path.
    PlatFile file;
    return file.Open(*real);
}

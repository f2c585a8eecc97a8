// The one allocator of picture buffers.
#include "foundation/picture_buffer.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/engine_texts.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

size_t Px_PictureBytes(int32_t width, int32_t height)
{
    size_t row = static_cast<size_t>(width) * 4;
    return row * static_cast<size_t>(height) + row + 4;
}

uint8_t* Px_AllocPicture(uint8_t* old, int32_t width, int32_t height, const char* name, PxPictureFill fill)
{
    // Both sides are checked: a negative or oversized height would make the size wrap, and
    // every reader of the buffer trusts width × height.
    if (width < 1 || width > PX_MAX_SIDE || height < 1 || height > PX_MAX_SIDE) {
        Msg_Box("", TEXT_PICTURE_TOO_LARGE, width, height);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    const size_t bytes = Px_PictureBytes(width, height);
    auto* block = static_cast<uint8_t*>(Px_Alloc(bytes));
    if (!block) {
        Log_Debug("メモリ確保エラーです。[%s](%d, %d)", name ? name : "", width, height);
        if (name)
            Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        else
            Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    size_t kept = 0;
    if (old) {
        // Blocks are aligned, so there is no realloc; the content moves over as a realloc
        // would keep it.
        kept = std::min(bytes, malloc_usable_size(old));
        std::memcpy(block, old, kept);
        Px_Free(old);
    }
    // The block's alignment tail is cleared with the spare bytes: nothing in it is undefined.
    const size_t blockBytes = (bytes + 63) & ~size_t{63};
    const size_t pictureBytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    const size_t clearFrom = fill == PX_PICTURE_CLEAR ? kept : std::max(kept, pictureBytes);
    Px_Clear(block + clearFrom, blockBytes - clearFrom);
    return block;
}

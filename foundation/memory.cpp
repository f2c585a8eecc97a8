// Zero-filled, 64-byte aligned allocation.
#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

void* Px_Alloc(size_t bytes)
{
    size_t rounded = (bytes + 63) & ~size_t{63};
    if (rounded < bytes) return nullptr;
    if (rounded == 0) rounded = 64;
    return std::aligned_alloc(64, rounded);
}

void* Px_AllocZeroed(size_t bytes)
{
    void* p = Px_Alloc(bytes);
    if (p) std::memset(p, 0, (bytes + 63) & ~size_t{63});
    return p;
}

void Px_Free(void* block)
{
    std::free(block);
}

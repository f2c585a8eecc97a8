// Zero-filled, 64-byte aligned allocation.
#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Allocations left before the one a test makes fail; -1 for none. Per thread, so the
// workers' and other threads' allocations never take the failure meant for the test's own.
thread_local int t_failIn = -1;

} // namespace

void Px_FailAllocationAfter(int after)
{
    t_failIn = after < 0 ? -1 : after;
}

void* Px_Alloc(size_t bytes)
{
    if (t_failIn >= 0 && t_failIn-- == 0) return nullptr;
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

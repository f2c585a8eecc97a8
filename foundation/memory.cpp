// Zero-filled, 64-byte aligned allocation.
#include "foundation/memory.h"

#include "platform/memory_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Allocations left before the one a test makes fail; -1 for none. Per thread, so the
// workers' and other threads' allocations never take the failure meant for the test's own.
thread_local int t_failIn = -1;

// Below this a clear is written: a system call and the later page faults would cost more.
constexpr size_t PAGE_CLEAR_FROM = 256 * 1024;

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
    if (p) Px_Clear(p, (bytes + 63) & ~size_t{63});
    return p;
}

void Px_Clear(void* at, size_t bytes)
{
    auto* begin = static_cast<uint8_t*>(at);
    if (bytes >= PAGE_CLEAR_FROM) {
        const size_t page = Plat_PageSize();
        const uintptr_t a = reinterpret_cast<uintptr_t>(begin);
        const uintptr_t first = (a + page - 1) & ~(page - 1);
        const uintptr_t last = (a + bytes) & ~(page - 1);
        if (last > first && Plat_ZeroPages(reinterpret_cast<void*>(first), last - first)) {
            std::memset(begin, 0, first - a);
            std::memset(reinterpret_cast<void*>(last), 0, a + bytes - last);
            return;
        }
    }
    std::memset(begin, 0, bytes);
}

void Px_Free(void* block)
{
    std::free(block);
}

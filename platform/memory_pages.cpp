// Zeroing pages through the kernel (see platform/memory_pages.h). MADV_DONTNEED on private
// anonymous memory, which every block of the C heap is, drops the pages: the next read maps
// the shared zero page, the next write a fresh zeroed page. A page never touched since the
// heap mapped it is simply passed over, which is what makes large clears at start-up free.
#include "platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

size_t Plat_PageSize()
{
    static const size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<size_t>(s) : size_t{4096};
    }();
    return size;
}

bool Plat_ZeroPages(void* begin, size_t bytes)
{
    return bytes == 0 || madvise(begin, bytes, MADV_DONTNEED) == 0;
}

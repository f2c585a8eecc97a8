// XINUSE through XGETBV; the test program itself is built without AVX, so the vzeroupper is
// written out.
#include "tests/support/ymm_state.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qvtest {

bool CanReadYmmState()
{
#if defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 0xD) return false;
    __cpuid(1, a, b, c, d);
    if (!((c >> 27) & 1) || !((c >> 28) & 1)) return false; // OSXSAVE, AVX
    __cpuid_count(0xD, 1, a, b, c, d);
    return (a >> 2) & 1; // XGETBV with ECX = 1
#else
    return false;
#endif
}

bool YmmUpperDirty()
{
#if defined(__x86_64__)
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
#else
    return false;
#endif
}

void ClearYmmUpper()
{
#if defined(__x86_64__)
    __asm__ volatile("vzeroupper");
#endif
}

} // namespace qvtest

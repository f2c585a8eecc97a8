// Processor features and the choice of kernels: which set (the results games see, from the
// CPU bytes and the player's SIMD settings) and which implementation level (speed only: the fastest
// this processor runs).
#include "include/pixel_settings.h"
#include "layers/px_row.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

uint8_t g_cpuMmx = 0;
uint8_t g_cpuSse = 0;
uint8_t g_cpuSse2 = 0;
uint8_t g_allowSse = 1;
uint8_t g_allowSse2 = 1;

namespace {

#if defined(__x86_64__) || defined(__i386__)
// AVX2 needs the instructions (CPUID leaf 7) and an OS that saves the YMM registers: OSXSAVE
// set and XCR0 enabling the SSE and AVX state.
bool DetectAvx2()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!osxsave || !avx) return false;
    unsigned xlo, xhi;
    __asm__ volatile("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0));
    if ((xlo & 6) != 6) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b >> 5) & 1;
}
#else
bool DetectAvx2()
{
    return false;
}
#endif

bool CpuAvx2()
{
    static const bool avx2 = DetectAvx2();
    return avx2;
}

const PxKernels* LevelTables(PxImpl impl)
{
    switch (impl) {
    case PX_IMPL_SCALAR: return px::ScalarTables();
    case PX_IMPL_SSE2: return px::Sse2Tables();
    case PX_IMPL_AVX2: return CpuAvx2() ? px::Avx2Tables() : nullptr;
    default: return nullptr;
    }
}

} // namespace

uint8_t Px_HasCpuid()
{
#if defined(__x86_64__) || defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0 ? 1 : 0; // tests the EFLAGS ID bit where that can fail
#else
    return 0;
#endif
}

void Px_DetectCpu()
{
    g_cpuMmx = g_cpuSse = g_cpuSse2 = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (!Px_HasCpuid() || __get_cpuid_max(0, nullptr) < 1) return;
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    g_cpuMmx = (d >> 23) & 1;
    g_cpuSse = (d >> 25) & 1;
    g_cpuSse2 = (d >> 26) & 1;
#endif
}

int Px_ChooseLevel()
{
    int level = (g_cpuSse && g_allowSse) ? 2 : 1;
    if (g_cpuSse2 && g_allowSse2) level = 3;
    return level;
}

bool Px_ImplAvailable(PxImpl impl)
{
    return LevelTables(impl) != nullptr;
}

PxImpl Px_BestImpl()
{
    if (Px_ImplAvailable(PX_IMPL_AVX2)) return PX_IMPL_AVX2;
    if (Px_ImplAvailable(PX_IMPL_SSE2)) return PX_IMPL_SSE2;
    return PX_IMPL_SCALAR;
}

const PxKernels* Px_KernelTable(PxSet set, PxImpl impl)
{
    const PxKernels* tables = LevelTables(impl);
    if (!tables || (set != PX_SET_PLAIN && set != PX_SET_SSE)) return nullptr;
    return &tables[set == PX_SET_SSE ? 1 : 0];
}

int Px_UseKernels(PxSet set, PxImpl impl)
{
    const PxKernels* table = Px_KernelTable(set, impl);
    if (!table) return -1;
    g_pxKernels = *table;
    g_pxSet = set;
    g_pxImpl = impl;
    return 0;
}

void Px_InitKernels()
{
    Px_DetectCpu();
    Px_UseKernels(Px_ChooseLevel() == 1 ? PX_SET_PLAIN : PX_SET_SSE, Px_BestImpl());
}

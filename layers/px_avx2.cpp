// The AVX2 level of both kernel sets: the vector bodies of px_simd_body.h over 32-byte
// vectors. Only these functions are compiled for AVX2 (a target attribute each, no
// file-wide switch), so nothing shared with the rest of the program can pick up AVX2 code;
// the level is offered only where CPUID and the OS (XGETBV) both allow it.
#include "layers/px_row.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

#include "layers/px_ops_avx2.h"

#include "layers/px_simd_body.h"
#undef QV_VEC
#undef QV_BODY

} // namespace

const PxKernels* px::Avx2Tables()
{
    return kSimdTables;
}

#else

const PxKernels* px::Avx2Tables()
{
    return nullptr;
}

#endif

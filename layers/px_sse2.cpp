// The SSE2 level of both kernel sets: the vector bodies of px_simd_body.h over 16-byte
// vectors. x86-64 only (SSE2 is part of its base instruction set); elsewhere this level does
// not exist.
#include "layers/px_row.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace {

#include "layers/px_ops_sse2.h"

#include "layers/px_simd_body.h"
#undef QV_VEC
#undef QV_BODY

} // namespace

const PxKernels* px::Sse2Tables()
{
    return kSimdTables;
}

#else

const PxKernels* px::Sse2Tables()
{
    return nullptr;
}

#endif

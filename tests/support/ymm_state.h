// Whether the YMM upper halves are dirty on the calling thread, read from the processor's
// state-in-use bits (XGETBV with ECX = 1, bit 2), for tests that AVX code leaves them clear.
#pragma once

namespace qvtest {

// True where the processor has AVX and tells which state is in use.
bool CanReadYmmState();
// Only where CanReadYmmState().
bool YmmUpperDirty();
void ClearYmmUpper();

} // namespace qvtest

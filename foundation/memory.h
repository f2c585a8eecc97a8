// Zero-filled allocation used for every engine record and pixel buffer.
// Blocks are 64-byte aligned: pixel kernels pick their head/group/tail split from the
// destination address, so "address mod 8" must equal "pixel index parity" for every row
// of a buffer whose width is even, and SIMD bodies like aligned rows.
#pragma once
#include <cstddef>

// Returns a zeroed block of `bytes` bytes (a zero size gives a valid unique block), or
// null when memory is short. Free it with Px_Free.
void* Px_AllocZeroed(size_t bytes);
// The same block without the clearing, for buffers their maker fills whole at once (a
// decoded picture): the clearing would be one more pass over memory.
void* Px_Alloc(size_t bytes);
void Px_Free(void* block);

// Zeroes `bytes` bytes from `at`, inside a block the caller owns (from here or from malloc:
// only pages wholly inside the range are handed back). A large run's whole pages go back
// to the kernel instead of being written, so a large clear buffer takes no time and no memory
// until it is used.
void Px_Clear(void* at, size_t bytes);

// For tests of what a failed allocation does: the allocation `after` calls from now on, on
// this thread, gives null once (0: the next one); -1 turns the failure off again.
void Px_FailAllocationAfter(int after);

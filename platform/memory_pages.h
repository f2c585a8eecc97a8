// Handing whole pages of a block back to the kernel, so a large buffer that must read as zero
// costs nothing until it is written: a fresh anonymous page is zero and is only taken when
// first touched. Limits: whole pages only; the caller clears any partial page itself.
#pragma once
#include <cstddef>

// The kernel's page size in bytes.
size_t Plat_PageSize();

// The `bytes` bytes at `begin` (both multiples of the page size, inside one block of the C
// heap) read as zero from now on. False when the kernel refused; the bytes are then unchanged.
bool Plat_ZeroPages(void* begin, size_t bytes);

// The platform layer: everything the engine asks of the operating system, the desktop and
// the libraries that stand in for Windows. Engine code includes this folder's headers and
// nothing of SDL or the OS.
#pragma once
#include <cstdint>

// The millisecond clock that scripts and pacing read; 32 bits that wrap like the Windows
// tick count, so compare with Plat_TickReached.
uint32_t Plat_TickMs();

// True once `now` has reached `deadline`, across the 32-bit wrap.
inline bool Plat_TickReached(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Process-wide state bytes that every subsystem reads.
#pragma once
#include <atomic>
#include <cstdint>

// Set by fatal reports and the close request; every loop ends when it is nonzero.
// Atomic because workers, the sound thread and the engine thread read it.
extern std::atomic<uint8_t> g_stopFlag;

// A movie plays through the graph back end (media/movie.h): no frame is drawn over it, and
// the GPU output only keeps its frame texture current.
extern std::atomic<uint8_t> g_moviePlaying;

// Process-wide state bytes that every subsystem reads.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// Set by fatal reports and the close request; every loop ends when it is nonzero.
// Atomic because workers, the sound thread and the engine thread read it.
extern std::atomic<uint8_t> g_stopFlag;

// The one lock several threads share: the dropped-file list, the thread state bytes, the
// sound ring, the sound tree and its records. Not re-entrant: no code path takes it twice.
extern std::mutex g_lock;

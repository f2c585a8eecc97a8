// One running copy per game: named guards that one process at a time holds, and the request
// a refused copy passes to the running one to bring it to the front. Both are names in the
// abstract Unix socket namespace, made from the user id and a hash of the name: the kernel
// frees them when their holder ends, so a crash leaves nothing stale behind, and nothing
// touches the file system. Neither is inherited by programs the engine starts.
#pragma once
#include <functional>

class PlatGuard {
public:
    PlatGuard() = default;
    ~PlatGuard();
    PlatGuard(PlatGuard&& other) noexcept;
    PlatGuard& operator=(PlatGuard&& other) noexcept;
    PlatGuard(const PlatGuard&) = delete;
    PlatGuard& operator=(const PlatGuard&) = delete;

    // Takes the guard called `name` (any bytes). True when this object now holds it; false
    // when some holder has it already (another object of this process too) or the system
    // refuses. An object holding a guard releases it first.
    bool Take(const char* name);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Listens for requests under `name` on a thread of its own, which calls `onRequest` for each
// request a process of the same user sends. One listener per process: listening again
// stops the earlier one first. 0, or -1 when the name is taken or the listener cannot start.
int Plat_ActivationListen(const char* name, std::function<void()> onRequest);
// The two halves of listening: the name is taken at once, so a second copy finds it, and
// its requests wait in the socket until Plat_ActivationServe starts the thread that answers
// them (the start-up leaves that to its first main-loop turn, when there is a window to
// bring forward). Serving again, or without a claim, does nothing.
int Plat_ActivationClaim(const char* name, std::function<void()> onRequest);
void Plat_ActivationServe();

// Stops the listener and returns once its thread has ended. Called on the main thread, it
// runs the calls other threads hand over meanwhile, so a request that waits for the main
// thread (a window call) cannot hold the stop up.
void Plat_ActivationStop();

// Sends the request to the process listening under `name`. True when one was listening.
bool Plat_ActivationSend(const char* name);

// Guards and the activation request over abstract Unix datagram sockets. A guard is a bound
// socket that is never read; the listener receives one datagram per request and checks the
// sender's user through the credentials the kernel attaches.
#include "platform/instance_guard.h"

#include "platform/video.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "activate";

// FNV-1a, 64 bits: stable across builds, so every engine binary makes the same names.
uint64_t Hash64(const char* bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
        h ^= *p;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The abstract address of `name` in the namespace `kind` ("guard" or "activate").
socklen_t AddressOf(const char* kind, const char* name, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    int n = std::snprintf(addr->sun_path + 1, sizeof addr->sun_path - 1, "quorva/%s/%u/%016llx", kind,
                          static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(Hash64(name)));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// A datagram socket bound to the name, or -1 (errno EADDRINUSE when another holds it).
int BindName(const char* kind, const char* name)
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr;
    socklen_t length = AddressOf(kind, name, &addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

struct Listener {
    int socket = -1;
    int wake = -1;
    std::function<void()> onRequest;
    std::atomic<bool> finished{false};
    std::thread thread;
};

std::mutex g_listenerLock;
// Heap-held and never destroyed at exit: a listener still running then simply ends with the
// process.
Listener* g_listener = nullptr;

// True when the waiting datagram is a request from this user; the datagram is consumed.
bool ReceiveRequest(int fd)
{
    char message[sizeof kRequest + 8];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{message, sizeof message};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n != static_cast<ssize_t>(sizeof kRequest - 1) ||
        std::memcmp(message, kRequest, sizeof kRequest - 1) != 0)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred cred;
            std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
            return cred.uid == ::getuid();
        }
    }
    return false;
}

void Listen(Listener* l)
{
    pollfd fds[2] = {{l->socket, POLLIN, 0}, {l->wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            if (ReceiveRequest(l->socket)) l->onRequest();
        } else if (fds[0].revents) {
            break;
        }
    }
    l->finished.store(true);
}

} // namespace

PlatGuard::~PlatGuard()
{
    Release();
}

PlatGuard::PlatGuard(PlatGuard&& other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

PlatGuard& PlatGuard::operator=(PlatGuard&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool PlatGuard::Take(const char* name)
{
    Release();
    fd_ = BindName("guard", name ? name : "");
    return fd_ >= 0;
}

void PlatGuard::Release()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int Plat_ActivationListen(const char* name, std::function<void()> onRequest)
{
    const int taken = Plat_ActivationClaim(name, std::move(onRequest));
    if (taken == 0) Plat_ActivationServe();
    return taken;
}

int Plat_ActivationClaim(const char* name, std::function<void()> onRequest)
{
    Plat_ActivationStop();
    int fd = BindName("activate", name ? name : "");
    if (fd < 0) return -1;
    int on = 1;
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        if (wake >= 0) ::close(wake);
        ::close(fd);
        return -1;
    }
    auto* l = new Listener;
    l->socket = fd;
    l->wake = wake;
    l->onRequest = std::move(onRequest);
    std::lock_guard<std::mutex> g(g_listenerLock);
    g_listener = l;
    return 0;
}

void Plat_ActivationServe()
{
    std::lock_guard<std::mutex> g(g_listenerLock);
    Listener* l = g_listener;
    if (!l || l->thread.joinable()) return;
    try {
        l->thread = std::thread(Listen, l);
    } catch (const std::system_error&) {
        // Without the thread the name stays taken and requests wait unanswered, as they
        // would for a busy copy.
    }
}

void Plat_ActivationStop()
{
    Listener* l;
    {
        std::lock_guard<std::mutex> g(g_listenerLock);
        l = g_listener;
        g_listener = nullptr;
    }
    if (!l) return;
    if (l->thread.joinable()) {
        uint64_t one = 1;
        while (::write(l->wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        while (!l->finished.load()) Plat_WaitMainCalls(2);
        l->thread.join();
    }
    ::close(l->socket);
    ::close(l->wake);
    delete l;
}

bool Plat_ActivationSend(const char* name)
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    socklen_t length = AddressOf("activate", name ? name : "", &addr);
    ssize_t n = ::sendto(fd, kRequest, sizeof kRequest - 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&addr), length);
    // A full queue means the running copy has requests waiting already.
    bool delivered = n >= 0 || errno == EAGAIN;
    ::close(fd);
    return delivered;
}

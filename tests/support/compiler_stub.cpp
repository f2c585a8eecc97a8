// Project folders with the stand-in compiler, and the machine-wide lock of the bridge tests.
#include "tests/support/compiler_stub.h"

#include "tests/support/testing.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qvtest {

CompilerBridgeLock::CompilerBridgeLock()
{
    const auto path = std::filesystem::temp_directory_path() / "qvtest-compiler-bridge.lock";
    // O_CLOEXEC keeps a compiler started by a test from inheriting the descriptor, which would
    // hold the lock after this object is gone.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
    // Blocks until the current holder lets go; a signal can interrupt the wait, so EINTR tries
    // again.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) throw std::runtime_error("cannot lock " + path.string());
}

// Closing drops the flock. The file stays, since unlinking it would let two tests lock different
// inodes under one path.
CompilerBridgeLock::~CompilerBridgeLock()
{
    ::close(fd_);
}

void InstallStubCompiler(const std::filesystem::path& game)
{
    std::filesystem::create_directories(game / "System" / "VIZur");
    // Throws if the link already exists, so call it once per game folder.
    std::filesystem::create_symlink(BinaryDir() / "tests" / "qv_stub_compiler", game / "System" / "VIZur" / "vizur.EXE");
}

bool SharedObjectExists(const char* name)
{
    // Without O_CREAT the probe cannot create the object it looks for.
    int fd = ::shm_open(name, O_RDONLY, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace qvtest

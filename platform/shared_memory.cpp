// POSIX shared-memory objects: shm_open, ftruncate, mmap; shm_unlink on release.
#include "platform/shared_memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool PlatSharedMemory::Create(const char* name, size_t bytes)
{
    Release();
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 2 || length >= sizeof name_ || name[0] != '/' || bytes == 0) return false;
    // A leftover is removed rather than reused; O_EXCL makes sure the object opened is the
    // one made here, even when another leftover appears in between.
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        ::shm_unlink(name);
        fd = ::shm_open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    std::memcpy(name_, name, length + 1);
    fd_ = fd;
    // A fresh object is sized with zeros, so there is nothing to clear.
    if (bytes > static_cast<size_t>(INT64_MAX) || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        Release();
        return false;
    }
    void* view = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        Release();
        return false;
    }
    data_ = static_cast<uint8_t*>(view);
    size_ = bytes;
    return true;
}

void PlatSharedMemory::Release()
{
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        ::shm_unlink(name_);
    }
    fd_ = -1;
    name_[0] = '\0';
}

bool PlatSharedMemory::Whole() const
{
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) >= size_;
}

void PlatSharedMemory::Remove(const char* name)
{
    if (name && name[0] == '/') ::shm_unlink(name);
}

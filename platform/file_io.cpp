// Read-only files over POSIX descriptors, and folder listings.
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Holds a file as a single descriptor in which -1 means closed, and moves, Open and Close all keep
// to that rule. Open admits a file, after which Size and ReadAt ask the kernel through the
// descriptor and keep no position or size of their own. The stamp functions and the folder listing
// work from paths and share no state with PlatFile.
PlatFile::~PlatFile() { Close(); }

// The source is set to -1 so that its destructor cannot close the descriptor now owned here.
PlatFile::PlatFile(PlatFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

PlatFile& PlatFile::operator=(PlatFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool PlatFile::Open(const std::string& realPath, int64_t* size)
{
    // Closing first means a failed open leaves the object closed, not still on its former file.
    Close();
    // Non-blocking, so that a pipe or device named like a game file cannot stall the open;
    // only regular files are kept.
    int fd = ::open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    if (size) *size = st.st_size;
    return true;
}

void PlatFile::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t PlatFile::Size() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

int64_t PlatFile::ReadAt(int64_t position, void* buffer, size_t length) const
{
    if (fd_ < 0 || position < 0) return -1;
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < length) {
        // pread leaves the descriptor's own offset alone. A short read continues where it stopped:
        // if 100 bytes at 500 first yield 60, the next call asks for 40 at 560.
        ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool Plat_FileStamp(const std::string& real, PlatFileStamp* out)
{
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->size = st.st_size;
    out->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out->changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return true;
}

bool Plat_StampSettled(const PlatFileStamp& stamp)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    // The later of the two times counts: 3 s old is settled, 1.5 s is not, and a time ahead of the
    // clock gives a negative age, so it is not settled either.
    return nowNs - std::max(stamp.modifiedNs, stamp.changedNs) > PLAT_TIME_GRANULE_NS;
}

std::vector<PlatFolderEntry> Plat_ListFolder(const std::string& real)
{
    std::vector<PlatFolderEntry> entries;
    DIR* d = ::opendir(real.c_str());
    if (!d) return entries;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool folder = e->d_type == DT_DIR;
        // A link, or a file system that does not tell the kind: ask the entry itself.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            // Flags of 0 follow a link to its target; a dangling link fails here and is listed as
            // no folder.
            folder = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, folder});
    }
    ::closedir(d);
    return entries;
}

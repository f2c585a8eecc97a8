// Folders, copies and deletions over POSIX calls.
#include "platform/file_changes.h"

#include "platform/game_names.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor closed when the object goes away.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    // Closes now and tells whether the close succeeded: a delayed write error shows here.
    bool Close()
    {
        int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }
};

bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyBytes(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
    }
}

// A new file beside `target` that no one else has opened: its name is the target's with a
// mark and a random number.
int CreateTemporary(const std::string& target, std::string* name)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".qvtmp%016llx", static_cast<unsigned long long>(generator()));
        *name = target + suffix;
        int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool Plat_MakeFolders(const std::string& real)
{
    if (real.empty()) return false;
    // Each folder on the way, then the last; failures on the way (a folder that is there,
    // one we may not write) show in the final test.
    for (size_t slash = real.find('/', 1); slash != std::string::npos; slash = real.find('/', slash + 1))
        ::mkdir(real.substr(0, slash).c_str(), 0777);
    ::mkdir(real.c_str(), 0777);
    return Plat_PathKind(real) == PLAT_PATH_FOLDER;
}

bool Plat_CopyFile(const std::string& from, const std::string& to)
{
    Descriptor source;
    // Non-blocking, so that a pipe named like a file cannot stall the copy; only regular
    // files are copied.
    source.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ::fcntl(source.fd, F_SETFL, 0);

    std::string temporary;
    Descriptor copy;
    copy.fd = CreateTemporary(to, &temporary);
    if (copy.fd < 0) return false;
    bool done = CopyBytes(source.fd, copy.fd) && ::fchmod(copy.fd, st.st_mode & 07777) == 0;
    done = copy.Close() && done;
    if (done && ::rename(temporary.c_str(), to.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

bool Plat_DeleteFile(const std::string& real)
{
    struct stat st;
    if (::lstat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(real.c_str()) == 0;
}

bool Plat_RemoveFolder(const std::string& real)
{
    return ::rmdir(real.c_str()) == 0;
}

int64_t Plat_FileSize(const std::string& real)
{
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

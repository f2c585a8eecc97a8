// Folders, copies and deletions over POSIX calls.
#include "platform/file_changes.h"

#include "platform/file_writer.h"
#include "platform/game_names.h"

#include <cerrno>
#include <fcntl.h>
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
};

bool CopyBytes(int from, PlatFileWriter* to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!to->Write(buffer, static_cast<size_t>(n))) return false;
    }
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

    PlatFileWriter copy;
    return copy.Begin(to) && CopyBytes(source.fd, &copy) && copy.SetPermissions(st.st_mode) && copy.Commit();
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

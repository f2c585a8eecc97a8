// Whole-file replacement over POSIX descriptors: an exclusive temporary file, fsync, rename,
// and an fsync of the folder.
#include "platform/file_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t BUFFER_BYTES = 64 * 1024;
constexpr int NAME_ATTEMPTS = 8;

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

size_t NameStart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The target's own name with a mark and a random number, so a file left by a crash tells
// what it was; a name near the file system's limit has no room for the mark and gets a short
// hidden one in the same folder instead.
std::string TemporaryName(const std::string& target)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char mark[32];
    std::snprintf(mark, sizeof mark, ".qvtmp%016llx", static_cast<unsigned long long>(generator()));
    const size_t start = NameStart(target);
    if (target.size() - start + std::strlen(mark) <= NAME_MAX) return target + mark;
    return target.substr(0, start) + mark;
}

// The new name is only durable once the folder that holds it is synced. The file itself is
// already in place by then, so a folder the file system cannot sync changes nothing.
void SyncFolderOf(const std::string& target)
{
    const size_t start = NameStart(target);
    const std::string folder = start == 0 ? "." : start == 1 ? "/" : target.substr(0, start - 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

PlatFileWriter::~PlatFileWriter()
{
    Discard();
}

bool PlatFileWriter::Begin(const std::string& target)
{
    Discard();
    if (target.empty() || target.back() == '/') return false;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string temporary = TemporaryName(target);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            failed_ = false;
            target_ = target;
            temporary_ = std::move(temporary);
            if (!buffer_) buffer_ = std::make_unique<char[]>(BUFFER_BYTES);
            buffered_ = 0;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

bool PlatFileWriter::Flush()
{
    if (!failed_ && buffered_ > 0 && !WriteAll(fd_, buffer_.get(), buffered_)) failed_ = true;
    buffered_ = 0;
    return !failed_;
}

bool PlatFileWriter::Write(const void* bytes, size_t length)
{
    if (fd_ < 0) failed_ = true;
    if (failed_) return false;
    const char* p = static_cast<const char*>(bytes);
    if (buffered_ + length <= BUFFER_BYTES) {
        std::memcpy(buffer_.get() + buffered_, p, length);
        buffered_ += length;
        return true;
    }
    if (!Flush()) return false;
    if (length >= BUFFER_BYTES) {
        if (!WriteAll(fd_, p, length)) failed_ = true;
        return !failed_;
    }
    std::memcpy(buffer_.get(), p, length);
    buffered_ = length;
    return true;
}

bool PlatFileWriter::SetPermissions(uint32_t mode)
{
    if (fd_ < 0 || ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) failed_ = true;
    return !failed_;
}

bool PlatFileWriter::Commit()
{
    if (fd_ < 0) return false;
    // A full disk may show only at the sync, and a delayed write error only at the close.
    bool written = Flush() && ::fsync(fd_) == 0;
    written = ::close(fd_) == 0 && written;
    fd_ = -1;
    if (!written || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        Discard();
        return false;
    }
    temporary_.clear();
    SyncFolderOf(target_);
    return true;
}

void PlatFileWriter::Discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffered_ = 0;
}

bool Plat_WriteFileAtomic(const std::string& target, const void* bytes, size_t length)
{
    PlatFileWriter file;
    return file.Begin(target) && file.Write(bytes, length) && file.Commit();
}

// Whole-file replacement over POSIX descriptors: an exclusive temporary file, fsync, rename,
// and an fsync of the folder. A writer holds an flock lock on its temporary file from its
// creation until it has its new name (or is gone): the lock dies with the process that held
// it, so a temporary file nobody holds is the leftover of a writer that was killed, wherever
// that writer ran (another copy of the game, another machine sharing the folder).
#include "platform/file_writer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BUFFER_BYTES = 64 * 1024;
constexpr int NAME_ATTEMPTS = 8;
constexpr char MARK[] = ".qvtmp";
constexpr size_t MARK_DIGITS = 16;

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
    std::snprintf(mark, sizeof mark, "%s%016llx", MARK, static_cast<unsigned long long>(generator()));
    const size_t start = NameStart(target);
    if (target.size() - start + std::strlen(mark) <= NAME_MAX) return target + mark;
    return target.substr(0, start) + mark;
}

std::string FolderOf(const std::string& target)
{
    const size_t start = NameStart(target);
    return start == 0 ? "." : start == 1 ? "/" : target.substr(0, start - 1);
}

// The new name is only durable once the folder that holds it is synced. The file itself is
// already in place by then, so a folder the file system cannot sync changes nothing.
void SyncFolderOf(const std::string& target)
{
    int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The target's own name, the mark and its random digits.
bool IsTemporaryOf(const std::string& entry, const std::string& name)
{
    const size_t prefix = name.size() + std::strlen(MARK);
    if (entry.size() != prefix + MARK_DIGITS || entry.compare(0, name.size(), name) != 0 ||
        entry.compare(name.size(), std::strlen(MARK), MARK) != 0)
        return false;
    for (size_t k = prefix; k < entry.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(entry[k]))) return false;
    return true;
}

// Takes the lock of a temporary file just created. False when a cleaner took the file for a
// leftover in the moment between its creation and the lock (it then holds the lock or has
// removed the name); the writer tries another name. A file system without locks leaves
// nothing to tell a writer from a leftover by, and no cleaner removes anything there.
bool ClaimTemporary(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

PlatFileWriter::~PlatFileWriter()
{
    Discard();
}

void PlatFileWriter::Fail(int error)
{
    if (!failed_ || error_ == 0) error_ = error != 0 ? error : EIO;
    failed_ = true;
}

bool PlatFileWriter::Begin(const std::string& target)
{
    Discard();
    failed_ = false;
    error_ = 0;
    if (target.empty() || target.back() == '/') {
        Fail(EISDIR);
        return false;
    }
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string temporary = TemporaryName(target);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 && !ClaimTemporary(fd)) {
            ::close(fd);
            continue;
        }
        if (fd >= 0) {
            fd_ = fd;
            target_ = target;
            temporary_ = std::move(temporary);
            if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES); // only written bytes are read
            buffered_ = 0;
            return true;
        }
        if (errno != EEXIST) break;
    }
    Fail(errno);
    return false;
}

bool PlatFileWriter::Flush()
{
    if (!failed_ && buffered_ > 0 && !WriteAll(fd_, buffer_.get(), buffered_)) Fail(errno);
    buffered_ = 0;
    return !failed_;
}

bool PlatFileWriter::Write(const void* bytes, size_t length)
{
    if (fd_ < 0 && !failed_) Fail(EBADF);
    if (failed_) return false;
    const char* p = static_cast<const char*>(bytes);
    if (buffered_ + length <= BUFFER_BYTES) {
        std::memcpy(buffer_.get() + buffered_, p, length);
        buffered_ += length;
        return true;
    }
    if (!Flush()) return false;
    if (length >= BUFFER_BYTES) {
        if (!WriteAll(fd_, p, length)) Fail(errno);
        return !failed_;
    }
    std::memcpy(buffer_.get(), p, length);
    buffered_ = length;
    return true;
}

bool PlatFileWriter::SetPermissions(uint32_t mode)
{
    if (fd_ < 0)
        Fail(EBADF);
    else if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0)
        Fail(errno);
    return !failed_;
}

bool PlatFileWriter::Commit()
{
    return Finish(true);
}

bool PlatFileWriter::CommitUnsynced()
{
    return Finish(false);
}

bool PlatFileWriter::Finish(bool sync)
{
    if (fd_ < 0) {
        if (!failed_) Fail(EBADF);
        return false;
    }
    // A full disk may show only at the sync, which leaves no write for the close to fail.
    bool written = Flush();
    if (written && sync && ::fsync(fd_) != 0) {
        Fail(errno);
        written = false;
    }
    if (written && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
        written = false;
    }
    if (!written) {
        Discard();
        return false;
    }
    // The descriptor holds the lock that tells a cleaner this writer still runs, so it is
    // closed only now that the file has its new name.
    ::close(fd_);
    fd_ = -1;
    temporary_.clear();
    if (sync) SyncFolderOf(target_);
    return true;
}

void PlatFileWriter::Discard()
{
    // The name goes while the lock is still held, so no cleaner can meet it unlocked.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffered_ = 0;
}

void Plat_RemoveLeftTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(NameStart(target));
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> left;
    while (dirent* e = ::readdir(d))
        if (IsTemporaryOf(e->d_name, name)) left.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& entry : left) {
        const std::string path = folder + "/" + entry;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue; // gone already, or nothing this process may open
        // Only a file nobody holds is a leftover, and it goes only while its name still
        // names it: a writer that committed meanwhile has renamed it away.
        struct stat held, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

bool Plat_WriteFileAtomic(const std::string& target, const void* bytes, size_t length)
{
    PlatFileWriter file;
    return file.Begin(target) && file.Write(bytes, length) && file.Commit();
}

bool Plat_WriteFileUnsynced(const std::string& target, const void* bytes, size_t length)
{
    PlatFileWriter file;
    return file.Begin(target) && file.Write(bytes, length) && file.CommitUnsynced();
}

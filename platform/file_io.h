// Read-only files and folder listings for the engine's file sources. Game names are mapped
// onto real paths by platform/game_names.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file opened for reading; closed when the object goes away.
class PlatFile {
public:
    PlatFile() = default;
    ~PlatFile();
    PlatFile(PlatFile&& other) noexcept;
    PlatFile& operator=(PlatFile&& other) noexcept;
    PlatFile(const PlatFile&) = delete;
    PlatFile& operator=(const PlatFile&) = delete;

    // Opens a real path (UTF-8, as the file system spells it). False when it cannot be
    // opened or is not a regular file. `size`, when given, receives its size at the open.
    bool Open(const std::string& realPath, int64_t* size = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // The file's size in bytes, or -1.
    int64_t Size() const;
    // Reads up to `length` bytes at `position`; the count read (short only at the end of
    // the file), or -1 on an error.
    int64_t ReadAt(int64_t position, void* buffer, size_t length) const;

private:
    int fd_ = -1;
};

// Which file a path names and which version of it: equal stamps mean the same file,
// unchanged as far as the file system tells.
struct PlatFileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const PlatFileStamp&) const = default;
};
// The stamp of the regular file at the real path `real`; false when there is none.
bool Plat_FileStamp(const std::string& real, PlatFileStamp* out);
// Wider than any file system's timestamp granule: a file or folder changed again within its
// granule can keep its times.
inline constexpr int64_t PLAT_TIME_GRANULE_NS = 2'000'000'000;
// Whether a stamp can be trusted to change with the file: one younger than
// PLAT_TIME_GRANULE_NS proves nothing.
bool Plat_StampSettled(const PlatFileStamp& stamp);

struct PlatFolderEntry {
    std::string name; // as the file system spells it
    bool folder;      // a folder, or a symbolic link to one
};

// The entries of the real folder `real`, without "." and "..", in the order the file system
// gives them. An unreadable folder lists as empty.
std::vector<PlatFolderEntry> Plat_ListFolder(const std::string& real);

// Files replaced whole, never left half written. The bytes go to a new temporary file in the
// target's folder, created exclusively (so no file that is already there is ever opened or
// followed); only a complete file, synced to the disk, is renamed over the target, and the
// folder is synced after the rename so the new name survives a power cut. Any failure on the
// way (a full disk, a file size limit, a folder that cannot be written) leaves the target
// byte for byte as it was and no temporary file behind.
//
// The bytes may come in pieces of any size (a compressor's output, a save record after
// another): they are gathered and written in large blocks. The first failure sticks, so a
// producer may check once at the end. Every path here is a real one (UTF-8, as the file
// system spells it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PlatFileWriter {
public:
    PlatFileWriter() = default;
    // A file not committed is discarded.
    ~PlatFileWriter();
    PlatFileWriter(const PlatFileWriter&) = delete;
    PlatFileWriter& operator=(const PlatFileWriter&) = delete;

    // Starts the file that is to replace `target`, with the permissions of a newly created
    // file (0666 less the umask). False when the temporary file cannot be created (no such
    // folder, no right to write there); nothing is left behind then.
    bool Begin(const std::string& target);
    // Appends bytes. False once anything failed, this write or an earlier one.
    bool Write(const void* bytes, size_t length);
    // Gives the file these permission bits (as chmod does), for a copy that keeps its
    // source's. False when that failed (the failure sticks like a write's).
    bool SetPermissions(uint32_t mode);
    // True after a failure; the file can then only be discarded.
    bool Failed() const { return failed_; }
    // The errno of the first failure since Begin (of Begin itself when it failed); 0 while
    // nothing failed. Callers that name the cause to the user (a full disk, a size limit)
    // read it here rather than from errno, which later calls may have changed.
    int Error() const { return error_; }
    // Writes what is gathered, syncs and closes the file, renames it over the target and
    // syncs the folder. True when the target holds exactly the bytes written; false when any
    // step failed, the target then as it was and the temporary file gone.
    bool Commit();
    // Commit without the two syncs: readers still see the old file or the whole new one,
    // but a power cut may lose the new bytes. For files written afresh at every start, where
    // waiting for the disk would only lengthen the start.
    bool CommitUnsynced();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    bool Finish(bool sync);
    bool Flush();
    void Fail(int error);

    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
    std::string target_;
    std::string temporary_;
    std::unique_ptr<char[]> buffer_;
    size_t buffered_ = 0;
};

// Removes the temporary files that writers of `target` left behind when their process was
// killed before the commit. A writer still at work, in this process or another, holds its
// file locked and keeps it; so may a file this process cannot open.
void Plat_RemoveLeftTemporaries(const std::string& target);

// Replaces `target` with `length` bytes, as PlatFileWriter does. True when it was replaced.
bool Plat_WriteFileAtomic(const std::string& target, const void* bytes, size_t length);
// The same with CommitUnsynced.
bool Plat_WriteFileUnsynced(const std::string& target, const void* bytes, size_t length);

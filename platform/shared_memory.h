// Named shared memory that another process opens by the same name: POSIX shared-memory
// objects stand in for Windows' named mappings backed by the paging file. Such an object
// outlives the processes that use it, so its maker removes the name again.
#pragma once
#include <cstddef>
#include <cstdint>

// One object this process made and mapped for reading and writing. Unmapped and its name
// removed when the object goes away.
class PlatSharedMemory {
public:
    PlatSharedMemory() = default;
    ~PlatSharedMemory() { Release(); }
    PlatSharedMemory(const PlatSharedMemory&) = delete;
    PlatSharedMemory& operator=(const PlatSharedMemory&) = delete;

    // Makes the object `name` ("/" and a name without further "/") afresh, `bytes` long
    // and zero-filled. An object left under that name (by a run that died) is removed
    // first, so nothing it held is ever seen. False on any failure, with nothing left
    // behind.
    bool Create(const char* name, size_t bytes);
    // Unmaps it and removes its name; a process that has it open keeps its view.
    void Release();

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // True while the object is still as long as it was made: another process could shorten
    // it, and touching the mapping past the object's end faults.
    bool Whole() const;

    // Removes an object left under `name` ("/...") by a run that died, if any.
    static void Remove(const char* name);

private:
    int fd_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    char name_[256] = {};
};

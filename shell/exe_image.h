// The size an executable had when it was built, read from the executable itself, so that
// data appended behind it can be told apart from the program. A Windows executable carries
// it as the 4-byte little-endian resource of type "KV_RES" and name 201; for one of our own
// ELF executables it is where the file ends as linked: the later of the last section's end
// and the section header table's end. Every offset is checked against the file's size, so a
// damaged or foreign file gives 0 (unknown), never a read outside the file.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads up to `length` bytes at `position` of the image; the count read, or -1.
struct ExeImage {
    const void* context;
    int64_t size;
    int64_t (*read)(const void* context, int64_t position, void* buffer, size_t length);
};

// The executable's build size: the resource value for a Windows executable, the linked end
// for an ELF one; 0 when it is neither, the resource is missing, or an offset lies outside.
int64_t Exe_BuildSize(const ExeImage& image);

// The two formats on their own (0 when the image is not of that format or is damaged).
int64_t Exe_PeBuildSizeResource(const ExeImage& image);
int64_t Exe_ElfLinkedSize(const ExeImage& image);

// The file version of a Windows executable or library: the two 32-bit halves of the file
// version in the fixed part of its version resource. False without such a resource.
bool Exe_PeFileVersion(const ExeImage& image, uint32_t* high, uint32_t* low);

// What the image is by its first bytes: a Windows executable ("MZ"), an ELF file, or no
// executable at all.
enum ExeKind { EXE_NONE, EXE_WINDOWS, EXE_ELF };
ExeKind Exe_Kind(const ExeImage& image);

// An image over bytes in memory (tests and the fuzz target).
ExeImage Exe_MemoryImage(const uint8_t* data, size_t size);

// A window of whole blocks in front of another image: the header walks read their fields a
// few bytes at a time, which over a file would cost one system call per field; through the
// window they cost one read per block they touch. Reads of more than half the window go
// straight to the source. The cache must outlive the image made over it.
constexpr size_t EXE_WINDOW_BYTES = 8192;
struct ExeWindow {
    ExeImage source{};
    int64_t start = 0;
    int64_t length = 0; // bytes held; 0 before the first read
    uint8_t bytes[EXE_WINDOW_BYTES];
};
ExeImage Exe_WindowedImage(ExeWindow* window, const ExeImage& source);

// Build sizes of Windows and ELF executables (see exe_image.h). Only the few header fields
// on the way to the value are read; nothing is trusted before it is checked against the
// image's size.
#include "shell/exe_image.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Little- or big-endian unsigned fields, read through the image.
class Fields {
public:
    explicit Fields(const ExeImage& image, bool bigEndian = false) : image_(image), big_(bigEndian) {}

    bool Read(int64_t at, void* out, size_t length) const
    {
        if (at < 0 || length > static_cast<uint64_t>(image_.size) ||
            at > image_.size - static_cast<int64_t>(length))
            return false;
        return image_.read(image_.context, at, out, length) == static_cast<int64_t>(length);
    }
    // An unsigned field of `bytes` (1, 2, 4 or 8); false when it lies outside.
    bool U(int64_t at, int bytes, uint64_t* out) const
    {
        uint8_t b[8];
        if (!Read(at, b, static_cast<size_t>(bytes))) return false;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
            v |= static_cast<uint64_t>(b[i]) << shift;
        }
        *out = v;
        return true;
    }
    int64_t Size() const { return image_.size; }

private:
    const ExeImage& image_;
    bool big_;
};

// ---- Windows executables.

constexpr uint32_t RESOURCE_DIR_ENTRY = 2; // the data directory of resources
constexpr uint16_t OPTIONAL_PE32 = 0x10b;
constexpr uint16_t OPTIONAL_PE32_PLUS = 0x20b;
constexpr uint64_t SUBDIR_BIT = 0x80000000u;
constexpr uint32_t BUILD_SIZE_RESOURCE_ID = 201;
constexpr char16_t BUILD_SIZE_RESOURCE_TYPE[] = u"KV_RES";
constexpr uint64_t MAX_RESOURCE_ENTRIES = 4096; // per directory; real ones hold a handful

struct PeSections {
    int64_t table = 0; // file offset of the section table
    uint64_t count = 0;
};

// The file offset of a relative virtual address, through the section table; -1 outside.
int64_t RvaToOffset(const Fields& f, const PeSections& s, uint64_t rva)
{
    for (uint64_t i = 0; i < s.count; ++i) {
        const int64_t at = s.table + static_cast<int64_t>(i) * 40;
        uint64_t vsize, va, rawSize, rawPtr;
        if (!f.U(at + 8, 4, &vsize) || !f.U(at + 12, 4, &va) || !f.U(at + 16, 4, &rawSize) ||
            !f.U(at + 20, 4, &rawPtr))
            return -1;
        const uint64_t span = vsize > rawSize ? vsize : rawSize;
        if (rva >= va && rva - va < span) {
            const uint64_t within = rva - va;
            // Bytes past the raw data exist only in memory.
            if (within >= rawSize) return -1;
            return static_cast<int64_t>(rawPtr + within);
        }
    }
    return -1;
}

// Whether the resource name string at `at` (a 16-bit length and UTF-16 units) is `want`,
// ASCII letters compared without case as Windows looks names up.
bool NameIs(const Fields& f, int64_t at, const char16_t* want)
{
    uint64_t length;
    if (!f.U(at, 2, &length)) return false;
    const size_t wantLength = std::char_traits<char16_t>::length(want);
    if (length != wantLength) return false;
    for (size_t i = 0; i < wantLength; ++i) {
        uint64_t unit;
        if (!f.U(at + 2 + 2 * static_cast<int64_t>(i), 2, &unit)) return false;
        if (unit >= 'a' && unit <= 'z') unit -= 'a' - 'A';
        if (unit != static_cast<uint64_t>(want[i])) return false;
    }
    return true;
}

// In the resource directory at `dir` (an offset from the resource root `root`): the
// OffsetToData of the entry named `name` (string) or numbered `id`; with neither, of the
// first entry. False when there is none.
bool FindEntry(const Fields& f, int64_t root, int64_t dir, const char16_t* name, int64_t id, uint64_t* out)
{
    uint64_t named, ids;
    if (!f.U(dir + 12, 2, &named) || !f.U(dir + 14, 2, &ids)) return false;
    const uint64_t total = named + ids;
    if (total > MAX_RESOURCE_ENTRIES) return false;
    for (uint64_t i = 0; i < total; ++i) {
        const int64_t entry = dir + 16 + static_cast<int64_t>(i) * 8;
        uint64_t nameField, data;
        if (!f.U(entry, 4, &nameField) || !f.U(entry + 4, 4, &data)) return false;
        bool match;
        if (name)
            match = (nameField & SUBDIR_BIT) && NameIs(f, root + static_cast<int64_t>(nameField & ~SUBDIR_BIT), name);
        else if (id >= 0)
            match = !(nameField & SUBDIR_BIT) && nameField == static_cast<uint64_t>(id);
        else
            match = true;
        if (match) {
            *out = data;
            return true;
        }
    }
    return false;
}

// The resource tree of a Windows executable: its sections and the file offset of its root.
struct PeResources {
    PeSections sections;
    int64_t root = -1;
};

bool FindResources(const Fields& f, PeResources* out)
{
    uint64_t mz, peAt, pe;
    if (!f.U(0, 2, &mz) || mz != 0x5a4d || !f.U(0x3c, 4, &peAt) || !f.U(peAt, 4, &pe) || pe != 0x4550)
        return false;
    const int64_t coff = static_cast<int64_t>(peAt) + 4;
    uint64_t sectionCount, optionalSize, magic;
    if (!f.U(coff + 2, 2, &sectionCount) || !f.U(coff + 16, 2, &optionalSize)) return false;
    const int64_t optional = coff + 20;
    if (!f.U(optional, 2, &magic)) return false;
    int64_t countAt, dirs;
    if (magic == OPTIONAL_PE32) {
        countAt = optional + 92;
        dirs = optional + 96;
    } else if (magic == OPTIONAL_PE32_PLUS) {
        countAt = optional + 108;
        dirs = optional + 112;
    } else {
        return false;
    }
    uint64_t dirCount, resourceRva;
    if (!f.U(countAt, 4, &dirCount) || dirCount <= RESOURCE_DIR_ENTRY) return false;
    const int64_t entry = dirs + RESOURCE_DIR_ENTRY * 8;
    if (entry + 8 > optional + static_cast<int64_t>(optionalSize)) return false;
    if (!f.U(entry, 4, &resourceRva) || resourceRva == 0) return false;
    out->sections = PeSections{optional + static_cast<int64_t>(optionalSize), sectionCount};
    out->root = RvaToOffset(f, out->sections, resourceRva);
    return out->root >= 0;
}

// The file offset and size of a resource of type `type` (or the type named `typeName`) and
// name `id` (any name for -1), in its first language; false when there is none.
bool FindResource(const Fields& f, const PeResources& r, const char16_t* typeName, int64_t type, int64_t id,
                  int64_t* at, uint64_t* size)
{
    // Type, name, language: the first two must be directories, the last a data entry.
    uint64_t typeDir, nameDir, dataEntry;
    if (!FindEntry(f, r.root, r.root, typeName, type, &typeDir) || !(typeDir & SUBDIR_BIT)) return false;
    if (!FindEntry(f, r.root, r.root + static_cast<int64_t>(typeDir & ~SUBDIR_BIT), nullptr, id, &nameDir) ||
        !(nameDir & SUBDIR_BIT))
        return false;
    if (!FindEntry(f, r.root, r.root + static_cast<int64_t>(nameDir & ~SUBDIR_BIT), nullptr, -1, &dataEntry) ||
        (dataEntry & SUBDIR_BIT))
        return false;
    const int64_t data = r.root + static_cast<int64_t>(dataEntry);
    uint64_t valueRva;
    if (!f.U(data, 4, &valueRva) || !f.U(data + 4, 4, size)) return false;
    *at = RvaToOffset(f, r.sections, valueRva);
    return *at >= 0;
}

constexpr int64_t VERSION_RESOURCE_TYPE = 16;
constexpr uint64_t FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BDu;
constexpr char16_t VERSION_INFO_KEY[] = u"VS_VERSION_INFO";

} // namespace

int64_t Exe_PeBuildSizeResource(const ExeImage& image)
{
    const Fields f(image);
    PeResources r;
    int64_t at;
    uint64_t size, value;
    if (!FindResources(f, &r) || !FindResource(f, r, BUILD_SIZE_RESOURCE_TYPE, -1, BUILD_SIZE_RESOURCE_ID, &at, &size) ||
        size < 4 || !f.U(at, 4, &value))
        return 0;
    return static_cast<int64_t>(value);
}

bool Exe_PeFileVersion(const ExeImage& image, uint32_t* high, uint32_t* low)
{
    const Fields f(image);
    PeResources r;
    int64_t at;
    uint64_t size;
    if (!FindResources(f, &r) || !FindResource(f, r, nullptr, VERSION_RESOURCE_TYPE, -1, &at, &size)) return false;
    // The version block: its length, its value's length, its type, the key
    // "VS_VERSION_INFO" and, 32-bit aligned from the block's start, the fixed file
    // information whose signature comes first and whose file version follows the structure
    // version.
    uint64_t blockLength, valueLength, unit;
    if (!f.U(at, 2, &blockLength) || !f.U(at + 2, 2, &valueLength) || blockLength > size) return false;
    constexpr size_t keyUnits = sizeof VERSION_INFO_KEY / sizeof(char16_t); // with its NUL
    for (size_t i = 0; i < keyUnits; ++i)
        if (!f.U(at + 6 + 2 * static_cast<int64_t>(i), 2, &unit) || unit != static_cast<uint64_t>(VERSION_INFO_KEY[i]))
            return false;
    const int64_t fixed = (6 + 2 * static_cast<int64_t>(keyUnits) + 3) / 4 * 4;
    constexpr uint64_t fixedBytes = 52;
    uint64_t signature, ms, ls;
    if (valueLength < fixedBytes || static_cast<uint64_t>(fixed) + fixedBytes > blockLength ||
        !f.U(at + fixed, 4, &signature) || signature != FIXED_FILE_INFO_SIGNATURE || !f.U(at + fixed + 8, 4, &ms) ||
        !f.U(at + fixed + 12, 4, &ls))
        return false;
    *high = static_cast<uint32_t>(ms);
    *low = static_cast<uint32_t>(ls);
    return true;
}

ExeKind Exe_Kind(const ExeImage& image)
{
    uint8_t magic[4];
    const Fields f(image);
    if (f.Read(0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z') return EXE_WINDOWS;
    if (f.Read(0, magic, 4) && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return EXE_ELF;
    return EXE_NONE;
}

int64_t Exe_ElfLinkedSize(const ExeImage& image)
{
    uint8_t ident[6];
    const Fields probe(image);
    if (!probe.Read(0, ident, sizeof ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0) return 0;
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) return 0;
    const Fields f(image, ident[5] == 2);
    uint64_t tableAt, entrySize, count;
    if (wide) {
        if (!f.U(0x28, 8, &tableAt) || !f.U(0x3a, 2, &entrySize) || !f.U(0x3c, 2, &count)) return 0;
    } else {
        if (!f.U(0x20, 4, &tableAt) || !f.U(0x2e, 2, &entrySize) || !f.U(0x30, 2, &count)) return 0;
    }
    const uint64_t minimumEntry = wide ? 64 : 40;
    if (tableAt == 0 || count == 0 || entrySize < minimumEntry) return 0;
    const uint64_t fileSize = static_cast<uint64_t>(f.Size());
    if (tableAt > fileSize || count * entrySize > fileSize - tableAt) return 0;
    uint64_t end = tableAt + count * entrySize;
    constexpr uint64_t SECTION_NO_BITS = 8; // occupies no bytes of the file
    for (uint64_t i = 0; i < count; ++i) {
        const int64_t at = static_cast<int64_t>(tableAt + i * entrySize);
        uint64_t type, offset, size;
        if (!f.U(at + 4, 4, &type)) return 0;
        if (wide) {
            if (!f.U(at + 0x18, 8, &offset) || !f.U(at + 0x20, 8, &size)) return 0;
        } else {
            if (!f.U(at + 0x10, 4, &offset) || !f.U(at + 0x14, 4, &size)) return 0;
        }
        if (type == SECTION_NO_BITS || type == 0) continue;
        if (offset > fileSize || size > fileSize - offset) return 0;
        if (offset + size > end) end = offset + size;
    }
    return static_cast<int64_t>(end);
}

int64_t Exe_BuildSize(const ExeImage& image)
{
    if (const int64_t pe = Exe_PeBuildSizeResource(image)) return pe;
    return Exe_ElfLinkedSize(image);
}

ExeImage Exe_MemoryImage(const uint8_t* data, size_t size)
{
    return ExeImage{data, static_cast<int64_t>(size), [](const void* context, int64_t position, void* buffer,
                                                         size_t length) -> int64_t {
                        std::memcpy(buffer, static_cast<const uint8_t*>(context) + position, length);
                        return static_cast<int64_t>(length);
                    }};
}

ExeImage Exe_WindowedImage(ExeWindow* window, const ExeImage& source)
{
    window->source = source;
    window->start = 0;
    window->length = 0;
    return ExeImage{window, source.size, [](const void* context, int64_t position, void* buffer,
                                            size_t length) -> int64_t {
                        auto* w = static_cast<ExeWindow*>(const_cast<void*>(context));
                        // Half the window at most, so the block it starts in and the next hold it.
                        if (length > EXE_WINDOW_BYTES / 2)
                            return w->source.read(w->source.context, position, buffer, length);
                        const int64_t end = position + static_cast<int64_t>(length);
                        if (position < w->start || end > w->start + w->length) {
                            // Blocks of half the window, so a field just behind the last one
                            // read still falls inside the new window.
                            constexpr int64_t block = EXE_WINDOW_BYTES / 2;
                            const int64_t start = position / block * block;
                            const int64_t want = std::min<int64_t>(EXE_WINDOW_BYTES, w->source.size - start);
                            const int64_t got = want > 0 ? w->source.read(w->source.context, start, w->bytes,
                                                                          static_cast<size_t>(want))
                                                         : 0;
                            w->start = start;
                            w->length = got > 0 ? got : 0;
                            if (got < 0) return -1;
                        }
                        const int64_t held = std::min<int64_t>(end, w->start + w->length) - position;
                        if (held <= 0) return 0;
                        std::memcpy(buffer, w->bytes + (position - w->start), static_cast<size_t>(held));
                        return held;
                    }};
}

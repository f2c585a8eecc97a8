// Open packs: positioned reads relative to the pack's base, each checked for a short read,
// and the stored entry names.
#include "foundation/pack_internal.h"

#include "foundation/scramble.h"
#include "foundation/str.h"
#include "include/app_paths.h"

#include <algorithm>
#include <cstring>

// Opens a pack and reads it through a cursor counted from the pack's base, which in appended mode
// lies inside g_modulePath instead of the named file. Pack_Open sets base and length, Pack_Seek
// moves the cursor unchecked, and Pack_Read, which the integer and name readers go through, tests
// it against the length. A failed open leaves the handle closed, so later reads on it return
// false.
int Pack_Open(PackHandle* h, const char* file)
{
    h->open = 0;
    h->base = 0;
    h->position = 0;
    h->length = 0;
    const char* path = file;
    int64_t base = 0;
    if (g_appendedMode) {
        path = g_modulePath;
        base = g_buildSize + g_packageValue;
    }
    int64_t size = -1;
    if (!h->file.Open(path, &size)) return -1;
    if (size < 0 || base < 0 || base > size) {
        h->file.Close();
        return -1;
    }
    h->base = base;
    h->length = size - base;
    h->open = 1;
    return 0;
}

void Pack_Seek(PackHandle* h, int64_t position)
{
    h->position = position;
}

int64_t Pack_Tell(const PackHandle* h)
{
    return h->position;
}

bool Pack_Read(PackHandle* h, void* buffer, size_t n)
{
    // Comparing n with the bytes left, rather than adding it to the position, cannot overflow.
    // With length 100 and position 96, n may be at most 4.
    if (!h->open || h->position < 0 || h->position > h->length ||
        n > static_cast<uint64_t>(h->length - h->position))
        return false;
    int64_t got = h->file.ReadAt(h->base + h->position, buffer, n);
    if (got != static_cast<int64_t>(n)) return false;
    h->position += got;
    return true;
}

bool Pack_ReadByte(PackHandle* h, uint8_t* value)
{
    return Pack_Read(h, value, 1);
}

bool Pack_ReadU32(PackHandle* h, uint32_t* value)
{
    uint8_t b[4];
    if (!Pack_Read(h, b, 4)) return false;
    *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool Pack_ReadU64(PackHandle* h, uint64_t* value)
{
    // The low word comes first; if the high one cannot be read, the cursor has still moved 4
    // bytes.
    uint32_t lo, hi;
    if (!Pack_ReadU32(h, &lo) || !Pack_ReadU32(h, &hi)) return false;
    *value = lo | static_cast<uint64_t>(hi) << 32;
    return true;
}

void Pack_Close(PackHandle* h)
{
    h->file.Close();
    h->open = 0;
}

void Pack_UninvertName(char* out, const uint8_t* stored, size_t length)
{
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(~stored[i]);
    out[length] = '\0';
}

int Pack_ReadEntryName(PackHandle* h, int64_t position, char* name, uint8_t* type)
{
    // The length code, the longest name and the type byte in one read, cut at the pack's end;
    // the name's real length then says how much of it counts.
    uint8_t stored[PACK_NAME_MAX + 2];
    if (position < 0 || position >= h->length) return -1;
    const size_t got = static_cast<size_t>(std::min<int64_t>(sizeof stored, h->length - position));
    Pack_Seek(h, position);
    if (!Pack_Read(h, stored, got)) return -1;
    // The stored byte is inverted into an index from 0 to 255, then mapped, so
    // File_InitScrambleTables must have run before.
    const int length = g_nameLengthMap[255 - stored[0]];
    if (static_cast<size_t>(length) + 2 > got) return -1;
    Pack_UninvertName(name, stored + 1, static_cast<size_t>(length));
    *type = stored[length + 1];
    // The read may have run on into later fields, so the cursor returns to just behind the type
    // byte: an 8-byte name at 100 leaves it at 110.
    Pack_Seek(h, position + length + 2);
    return length;
}

bool Pack_NamesEqual(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        // A second byte can look like an ASCII letter, and folding it would make different
        // characters match. A lead byte ending the name is compared alone below.
        if (g_leadByteTable[x] && i + 1 < aLength) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

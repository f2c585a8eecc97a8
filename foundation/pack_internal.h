// Helpers the survey and the reader share: reading and comparing stored entry names.
#pragma once
#include "foundation/pack.h"

#include <cstddef>
#include <cstdint>

// The longest name a length code can give.
inline constexpr int PACK_NAME_MAX = 255;

// Reads the entry whose length code is at `position`: its plain name into `name` (room for
// PACK_NAME_MAX + 1 bytes, NUL-terminated) and its type byte. The name length, or -1 when
// the pack ends first.
int Pack_ReadEntryName(PackHandle* h, int64_t position, char* name, uint8_t* type);

// Un-inverts `length` stored name bytes into `out` and terminates them.
void Pack_UninvertName(char* out, const uint8_t* stored, size_t length);

// Equal names ignoring ASCII letter case; both bytes of a double-byte character are
// compared as they are.
bool Pack_NamesEqual(const char* a, size_t aLength, const char* b, size_t bLength);

// Comma-separated text as game files hold it: fields split at commas outside double and
// single quotes, lines ended by CR LF, a lone CR or a lone LF (even inside quotes), blanks
// before a field's first character skipped, quotes and trailing blanks kept in the field.
// Text is code page 932: a double-byte character is never split, and no separator is ever
// taken for the second byte of one.
#pragma once
#include <cstddef>
#include <cstdint>

// Takes field `index` (from 0): its bytes, which may be any but CR and LF. False stops the
// handing over; the count goes on.
using CsvFieldSink = bool (*)(void* context, int64_t index, const char* bytes, size_t length);

// Scans `size` bytes as if a line end followed them, handing each field to `sink` (null:
// only count). Every comma outside quotes ends a field and every line end ends one, so a
// line without a comma is one field, a blank line one empty field, and text that ends with a
// line end has an empty last field. Returns the number of fields, at least 1.
int64_t File_ScanCsv(const char* bytes, size_t size, CsvFieldSink sink, void* context);

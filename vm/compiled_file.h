// What every compiled-file loader shares: whole-file loading in a source order of its own and
// the report for a damaged file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace compiled {

// The source orders of the compiled files (normal mode, then appended mode).
enum class Order { Common, ScriptList, ProjectSettings };

// The FILE_SOURCE_COUNT sources of `order`, in the order they are tried in the current mode.
const int* SourceOrder(Order order);

// Locates and reads `name` in its order and hands the image to `parse`; -1 when the file
// could not be had (reported), else what `parse` returns.
int Load(const char* name, Order order, int (*parse)(const uint8_t* image, size_t size));

// Reports 104010 (fatal) naming the file; -1.
int Damaged(const char* name);

} // namespace compiled

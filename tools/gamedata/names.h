// Game file names as the writers store them: "\" separators, the lower-case form the engine
// hashes and looks up, the scrambled forms that packs keep, and the type code an extension
// stands for. Names are code page 932 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace gamedata {

// "/" becomes "\" (double-byte characters untouched); letter case is kept.
std::string EngineName(const std::string& name);
// The engine's lookup form: EngineName, lower-cased.
std::string LookupName(const std::string& name);
// MurmurHash2 (seed 0) of the lookup form.
uint32_t NameHash(const std::string& name);
// The length code that the engine's name-length map turns into `length` (0..255).
uint8_t NameLengthCode(size_t length);
// Every byte bitwise inverted (the form pack tables store names in).
std::string Inverted(const std::string& bytes);
// The file type code (FTYPE_*) of the name's extension, FTYPE_NONE for any other.
uint8_t TypeFromName(const std::string& name);

} // namespace gamedata

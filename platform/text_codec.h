// Code page 932 <-> UTF-8 at the edge of the engine: texts stay code page 932 inside, and
// are converted only where they leave it (desktop, standard error, names on disk).
#pragma once
#include <string>
#include <string_view>

// Bytes that have no counterpart in the other code page become "?"; the conversion never
// fails and never stops early.
std::string Plat_Cp932ToUtf8(std::string_view cp932);
std::string Plat_Utf8ToCp932(std::string_view utf8);

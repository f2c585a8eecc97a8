// What a development compiler hands the engine: the compiled files back to back on the
// result page, as the engine walks them. The stand-in compiler of the tests and the fuzz
// seeds write it.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

// Records {u32 n, the name and its NUL (n bytes), u32 s, the s bytes of the file}, one per
// file (game name, bytes), in order.
std::string CompilerResultImage(const std::vector<std::pair<std::string, std::string>>& files);

} // namespace gamedata

// The error text table kvbin\kve.kbn as the script compiler writes it: an 8-byte head, the
// entry count, 4 more bytes, then each entry's 32-bit code and NUL-terminated text back to
// back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct ErrorText {
    int32_t code;
    std::string text; // code page 932
};

std::string ErrorTextTable(const std::vector<ErrorText>& entries);

// The same with the count field set apart from the entries written (damaged files).
std::string ErrorTextTable(const std::vector<ErrorText>& entries, int32_t declaredCount);

} // namespace gamedata

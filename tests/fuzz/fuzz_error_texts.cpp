// Fuzz target: the error text table kvbin\kve.kbn, and its texts used as formats.
#include "foundation/err.h"
#include "tests/fuzz/fuzz.h"
#include "tools/gamedata/error_texts.h"

// Loads the input as the text table, then formats each text twice: with no arguments, and with an
// int, a string, a double and a 64-bit integer, whatever conversions it names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Err_SetTextImage(data, size);
    char out[ERR_BUFFER_BYTES];
    for (int i = 0; i < g_errTextCount; ++i) {
        Str_Formatf(out, sizeof out, g_errTexts[i]);
        Str_Formatf(out, sizeof out, g_errTexts[i], 104060, "kvbin\\kve.kbn", 2.5, int64_t{-1});
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    // The third text covers star width and precision, left padding and %n.
    seeds.push_back(gamedata::ErrorTextTable({
        {100230, "[%s]グループが存在しません。"},
        {101000, "%sの%sが範囲外です。(%I64d)"},
        {500000, "%*.*f %-5s %c %x %% %n"},
    }));
    seeds.push_back(gamedata::ErrorTextTable({{1, ""}}, 1000));
}

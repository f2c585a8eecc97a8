// Under libFuzzer: "--dump-seeds DIR" writes the target's seeds as corpus files first,
// then hands over to libFuzzer's own main.
#include "tests/fuzz/fuzz.h"

#include <cstring>
#include <fstream>

__attribute__((weak)) void QvFuzzSeeds(std::vector<std::string>&) {}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::strcmp((*argv)[i], "--dump-seeds") == 0) {
            std::vector<std::string> seeds;
            QvFuzzSeeds(seeds);
            for (size_t n = 0; n < seeds.size(); ++n) {
                std::ofstream out(std::string((*argv)[i + 1]) + "/seed" + std::to_string(n), std::ios::binary);
                out.write(seeds[n].data(), static_cast<std::streamsize>(seeds[n].size()));
            }
        }
    }
    return 0;
}

// A small deterministic mutation driver for the fuzz targets when libFuzzer is not at hand:
// it feeds every seed (those of the files and corpus folders named on the command line,
// then the target's own), then mutated copies (bit flips, byte sets, cuts, duplicated runs,
// interesting integers) drawn from a seeded generator, so a run is repeatable.
#include "tests/fuzz/fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

__attribute__((weak)) void QvFuzzSeeds(std::vector<std::string>&) {}

namespace {

void Mutate(std::string& s, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    int rounds = 1 + static_cast<int>(pick(4));
    for (int r = 0; r < rounds; ++r) {
        switch (pick(7)) {
        case 0: if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8)); break;
        case 1: if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256)); break;
        case 2: if (!s.empty()) s.resize(pick(s.size())); break;
        case 3: if (!s.empty()) { size_t at = pick(s.size()); size_t n = 1 + pick(std::min<size_t>(64, s.size() - at)); s.insert(at, s.substr(at, n)); } break;
        case 4: {
            static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                                   0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 8192, 8193, 256, 4096};
            if (s.size() >= 4) { uint32_t v = interesting[pick(std::size(interesting))]; std::memcpy(&s[pick(s.size() - 3)], &v, 4); }
            break;
        }
        case 5: s.push_back(static_cast<char>(pick(256))); break;
        case 6: if (s.size() > 1) { size_t a = pick(s.size()), b = pick(s.size()); std::swap(s[a], s[b]); } break;
        }
    }
}

// A seed file, or every file of a corpus folder in name order; nothing when it is missing
// (a target without a committed corpus).
void ReadSeeds(const std::filesystem::path& path, std::vector<std::string>& seeds)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            if (entry.is_regular_file(ec)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

} // namespace

int main(int argc, char** argv)
{
    long iterations = 10000;
    unsigned seed = 1;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc) iterations = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = static_cast<unsigned>(std::atol(argv[++i]));
        else
            ReadSeeds(argv[i], seeds);
    }
    QvFuzzSeeds(seeds);
    if (seeds.empty()) seeds.emplace_back();
    for (auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    std::mt19937 rng(seed);
    for (long i = 0; i < iterations; ++i) {
        std::string s = seeds[i % seeds.size()];
        Mutate(s, rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    std::printf("%ld mutated inputs over %zu seeds\n", iterations, seeds.size());
    return 0;
}

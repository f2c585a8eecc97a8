// qvavxexits: the build's check that AVX code leaves with the YMM upper halves clear.
//   qvavxexits PROGRAM [STAMP]
// Disassembles PROGRAM with objdump and lists every return, call or jump out of a function
// that a path reaches with dirty upper halves; ends with 1 when there is one (or objdump
// cannot be run), else with 0, touching STAMP when given.
#include "tools/avx_exits/avx_exits.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: qvavxexits PROGRAM [STAMP]\n");
        return 2;
    }
    const std::string command = std::string("objdump -d --no-show-raw-insn -C '") + argv[1] + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        std::perror("qvavxexits: objdump");
        return 1;
    }
    std::string listing;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
    if (::pclose(pipe) != 0 || listing.empty()) {
        std::fprintf(stderr, "qvavxexits: objdump could not disassemble %s\n", argv[1]);
        return 1;
    }
    const std::vector<avxexits::Exit> exits = avxexits::DirtyExits(listing);
    for (const avxexits::Exit& e : exits) std::fprintf(stderr, "%s\n", avxexits::Describe(e).c_str());
    if (!exits.empty()) {
        std::fprintf(stderr,
                     "qvavxexits: %zu exit%s with dirty YMM upper halves in %s; a file with AVX bodies is "
                     "built with qv_avx_sources (cmake/QvHelpers.cmake)\n",
                     exits.size(), exits.size() == 1 ? "" : "s", argv[1]);
        return 1;
    }
    if (argc == 3) std::ofstream(argv[2]).put('\n');
    return 0;
}

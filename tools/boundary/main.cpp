// qvboundary: the platform boundary check of the build.
//   qvboundary SOURCE_ROOT [STAMP]
// Lists every use of an OS, SDL or X header, <filesystem>, <strings.h> or a C file or process
// call in the engine's folders outside platform/, each with what to use instead, and ends
// with 1 when there is one. With none it ends with 0 and touches STAMP when given, so the
// build runs it again only when a source changes.
#include "tools/boundary/boundary.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: qvboundary SOURCE_ROOT [STAMP]\n");
        return 2;
    }
    const std::vector<boundary::Use> uses = boundary::ScanTree(argv[1]);
    for (const boundary::Use& use : uses) std::fprintf(stderr, "%s\n", boundary::Describe(use).c_str());
    if (!uses.empty()) {
        std::fprintf(stderr, "qvboundary: %zu use%s of the system outside platform/\n", uses.size(),
                     uses.size() == 1 ? "" : "s");
        return 1;
    }
    if (argc == 3) std::ofstream(argv[2]).put('\n');
    return 0;
}

// The platform boundary: only platform/ talks to the operating system. The engine's other
// folders may not include OS, SDL or X headers, <filesystem> or <strings.h>, nor call the C
// library's file and process functions; each rule says what to use instead. The build runs
// the check (qvboundary) over the source tree and fails on any use.
//
// The scan works on tokens, with comments and string and character literals blanked first:
// a call is a listed name followed by "(" that is not a member ("." or "->" before it) and
// not qualified by a namespace other than std. It reads the source as written; a use hidden
// behind a macro defined elsewhere is not seen.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace boundary {

struct Use {
    std::string file; // relative to the source root, "/" separators
    int line;         // 1-based
    std::string what; // the header or name used
    std::string instead;
};

// The top-level folders of engine code, which the check reads, and those it leaves alone
// (platform/ itself, and the programs and tests around the engine).
extern const std::vector<std::string> kEngineFolders;
extern const std::vector<std::string> kOtherFolders;

// Every use in one file's text; `file` names it in the results.
std::vector<Use> ScanText(const std::string& text, const std::string& file);

// Every use in the engine folders below `root` (C and C++ sources and headers), in file and
// line order.
std::vector<Use> ScanTree(const std::filesystem::path& root);

// "file:line: what is platform/'s alone; use instead" for a report.
std::string Describe(const Use& use);

} // namespace boundary

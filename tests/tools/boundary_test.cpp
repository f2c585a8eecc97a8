// The platform boundary check: the engine's own folders pass it; each kind of forbidden use
// is found on its line with what to use instead; comments, literals, members, declarations
// and look-alike names are not uses; and the build's program fails on a planted use.
#include "tests/support/process.h"
#include "tests/support/testing.h"
#include "tools/boundary/boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using boundary::ScanText;
using boundary::Use;

// Reduces the uses to their names, so that one comparison checks how many were found, which ones
// and in what order.
std::vector<std::string> Whats(const std::vector<Use>& uses)
{
    std::vector<std::string> out;
    for (const Use& u : uses) out.push_back(u.what);
    return out;
}

TEST(PlatformBoundary, TheEngineFoldersUseNothingOfTheSystem)
{
    // Scans the real source tree, so this test fails when a forbidden use is added to an engine
    // folder, with no change to the test itself.
    const std::vector<Use> uses = boundary::ScanTree(qvtest::SourceDir());
    std::string report;
    // The descriptions are gathered first, so that one failing run lists the places to change
    // rather than just a count.
    for (const Use& u : uses) report += boundary::Describe(u) + "\n";
    EXPECT_TRUE(uses.empty()) << report;
}

TEST(PlatformBoundary, EachForbiddenUseIsFoundWithWhatToUseInstead)
{
    // Each row holds exactly one use. A row with two would fail, because the found names are
    // compared with a list of one.
    struct Case {
        const char* code;
        const char* what;
        // Matched as a substring, so the advice can be reworded as long as it still names the
        // replacement.
        const char* instead; // a part of the advice
    };
    const Case cases[] = {
        {"#include <filesystem>", "<filesystem>", "Plat_ListFolder"},
        {"#include <strings.h>", "<strings.h>", "Str_EqualNoCase"},
        {"#  include <SDL2/SDL.h>", "<SDL2/SDL.h>", "platform/"},
        {"#include <X11/Xlib.h>", "<X11/Xlib.h>", "platform/"},
        {"#include <unistd.h>", "<unistd.h>", "Plat_"},
        {"#include <sys/stat.h>", "<sys/stat.h>", "Plat_"},
        {"#include <fstream>", "<fstream>", "PlatFileWriter"},
        {"FILE* f = std::fopen(name, \"rb\");", "fopen()", "PlatFile"},
        {"if (::unlink(p) != 0) return;", "unlink()", "Plat_DeleteFile"},
        {"std::remove(path.c_str());", "remove()", "Plat_DeleteFile"},
        {"rename (a, b);", "rename()", "PlatFileWriter"},
        {"return system(\"ls\");", "system()", "Plat_StartProgram"},
        {"int fd = open(p, 0);", "open()", "PlatFile"},
        {"std::exit(1);", "exit()", "shutdown"},
        {"const char* h = getenv(\"HOME\");", "getenv()", "Plat_"},
        {"namespace fs = std::filesystem;", "std::filesystem", "Plat_ListFolder"},
        {"if (strcasecmp(a, b) == 0) {}", "strcasecmp()", "Str_EqualNoCase"},
        {"SDL_Delay(5);", "SDL_Delay", "platform/"},
    };
    for (const Case& c : cases) {
        const std::vector<Use> uses = ScanText(c.code, "shell/x.cpp");
        // Must be an ASSERT: the lines below read uses[0], which does not exist when nothing was
        // found.
        ASSERT_EQ(Whats(uses), std::vector<std::string>{c.what}) << c.code;
        EXPECT_NE(uses[0].instead.find(c.instead), std::string::npos) << c.code << ": " << uses[0].instead;
        EXPECT_EQ(boundary::Describe(uses[0]), "shell/x.cpp:1: " + std::string(c.what) +
                                                   " is platform/'s alone; use " + uses[0].instead);
    }

    // Lines count across comments and literals that span lines.
    const std::vector<Use> uses = ScanText("/* one\n two */ int a;\nconst char* s = \"\\\n\";\n"
                                           "x = R\"(\n)\"; fclose(f);\n",
                                           "vm/y.cpp");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].line, 6);
    EXPECT_EQ(uses[0].file, "vm/y.cpp");
}

TEST(PlatformBoundary, CommentsLiteralsMembersAndLookAlikesAreNoUses)
{
    // Several rows differ from a real use by little: std::remove with three arguments is the
    // algorithm, while the one-argument call in the test above is the file function. The quote
    // characters in '"' and 1'000'000 must not open a literal, or the code after them would be
    // swallowed.
    for (const char* code : {
             "// std::fopen(name) is not called here",
             "/* ::unlink(p); #include <unistd.h> */ int x;",
             "const char* t = \"rename(a, b) #include <SDL.h>\";",
             "auto s = R\"x(system(\"ls\"))x\";",
             "char c = '('; char q = '\"'; open_gate(c);",
             "h->open = 1; out.write(p, n); reader->read(b); file.close();",
             "v.erase(std::remove(v.begin(), v.end(), 0), v.end());",
             "Plat_DeleteFile(p); Plat_ListFolder(dir); Str_EqualNoCase(a, b);",
             "int big = 1'000'000; exit_code(big);",
             "std::string write(const char* p);",
             "mine::open(x); std::snprintf(buf, n, \"%d\", 1);",
             "#include <cstdio>",
             "#include \"platform/file_io.h\"",
             "#include <thread>",
             "int32_t SDL = 1; uint8_t system = 0;",
         })
        EXPECT_EQ(Whats(ScanText(code, "layers/z.cpp")), std::vector<std::string>{}) << code;
}

TEST(PlatformBoundary, EveryFolderWithSourcesIsEngineOrNot)
{
    namespace fs = std::filesystem;
    // Looks only at the top level of the source folder; the loop inside then goes through the
    // whole depth of each folder.
    for (const auto& entry : fs::directory_iterator(qvtest::SourceDir())) {
        const std::string name = entry.path().filename().string();
        // Skips plain files, hidden folders and build folders, which are known by their
        // CMakeCache.txt. Without the last test, a build folder inside the source tree would have
        // to be named in a list as soon as it held generated sources.
        if (!entry.is_directory() || name[0] == '.' || fs::exists(entry.path() / "CMakeCache.txt")) continue;
        bool sources = false;
        for (const auto& f : fs::recursive_directory_iterator(entry.path())) {
            const std::string ext = f.path().extension().string();
            sources = sources || ext == ".cpp" || ext == ".h" || ext == ".c";
        }
        // A folder without C or C++ sources, such as one of data or documents, need not be in
        // either list.
        if (!sources) continue;
        const auto& engine = boundary::kEngineFolders;
        const auto& other = boundary::kOtherFolders;
        // Each comparison gives 0 or 1, so the sum is 0 for a folder nobody listed, 1 for a folder
        // in one list and 2 for one in both. A new source folder fails here until someone decides
        // which list it belongs to.
        const int lists = (std::count(engine.begin(), engine.end(), name) > 0) +
                          (std::count(other.begin(), other.end(), name) > 0);
        EXPECT_EQ(lists, 1) << name << "/ must be named once: an engine folder the check reads, or another";
    }
}

TEST(PlatformBoundary, TheBuildsCheckFailsOnAPlantedUseAndPassesWithout)
{
    qvtest::TempDir root;
    root.write("shell/clean.cpp", "#include \"platform/file_writer.h\"\nint F() { return 0; }\n");
    // This file includes a system header and calls close, yet the first run must pass: platform/
    // is where such uses belong.
    root.write("platform/os.cpp", "#include <unistd.h>\nint G() { return ::close(3); }\n");
    const std::string check = (qvtest::BinaryDir() / "qvboundary").string();
    const std::filesystem::path stamp = root.path() / "stamp";

    qvtest::ChildProcess clean;
    ASSERT_TRUE(clean.Start({check, root.path().string(), stamp.string()}, {}, root.path() / "clean.err"));
    EXPECT_EQ(clean.Wait(10000), 0);
    EXPECT_EQ(clean.Err(), "");
    // The stamp is written on success, which lets a build tell that the check has passed for these
    // sources.
    EXPECT_TRUE(std::filesystem::exists(stamp));

    // The stamp of the first run has to go, or the last check could not tell whether the failing
    // run had written one.
    std::filesystem::remove(stamp);
    root.write("text/planted.cpp", "#include <cstdio>\nvoid H() { std::fopen(\"x\", \"w\"); }\n");
    qvtest::ChildProcess planted;
    ASSERT_TRUE(planted.Start({check, root.path().string(), stamp.string()}, {}, root.path() / "planted.err"));
    EXPECT_EQ(planted.Wait(10000), 1);
    EXPECT_EQ(planted.Err(), "text/planted.cpp:2: fopen() is platform/'s alone; use PlatFile (platform/file_io.h) "
                             "to read, PlatFileWriter (platform/file_writer.h) to write\n"
                             "qvboundary: 1 use of the system outside platform/\n");
    EXPECT_FALSE(std::filesystem::exists(stamp));
}

} // namespace

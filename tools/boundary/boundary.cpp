// The platform boundary check: the tables of what engine code may not use, and the scan.
#include "tools/boundary/boundary.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace boundary {

// Finds uses of system headers and calls in engine source by comparing tokens with two fixed
// tables. ScanTree gathers the source files of the engine folders, sorts them and hands each text
// to ScanText, which blanks comments and literals and then reads the result line by line. ScanLine
// reports either one listed include or the listed names on the line, after tests of what stands
// around each name. Blanking has to come first, because the line tests know nothing of comments or
// strings. No state is carried from one file to the next.
const std::vector<std::string> kEngineFolders = {"app",    "foundation", "imagefiles", "include",
                                                 "layers", "media",      "render",     "savedata",
                                                 "shell",  "sound",      "text",       "vm"};
const std::vector<std::string> kOtherFolders = {"platform", "tests", "tools", "bench", "demo", "scripts", "cmake"};

namespace {

// Advice shared by several rules. Describe puts it after "use ", so each text is a phrase without
// a full stop.
constexpr char READ_WRITE[] = "PlatFile (platform/file_io.h) to read, PlatFileWriter (platform/file_writer.h) to write";
constexpr char OS_HEADER[] = "a Plat_ call of platform/ that says what the engine wants of the system";
constexpr char DESKTOP[] = "the window, event, surface, video and box calls of platform/";
constexpr char PROCESS[] = "Plat_StartProgram or Plat_OpenWithProgram (platform/process.h)";
constexpr char NO_CASE[] = "Str_EqualNoCase (foundation/str.h)";
constexpr char FILE_SYSTEM[] =
    "Plat_ListFolder (platform/file_io.h), Plat_PathKind (platform/game_names.h), the calls of "
    "platform/file_changes.h and platform/paths.h";

// One listed header. Without prefix the whole name must match: "wait.h" does not cover
// <sys/wait.h>, which falls under the "sys/" prefix instead.
struct HeaderRule {
    const char* name;
    bool prefix; // every header whose name starts so
    const char* instead;
};

// Searched from the top, and the first match wins, so an exact rule with closer advice would have
// to stand above a prefix that also covers its header.
const HeaderRule HEADER_RULES[] = {
    {"filesystem", false, FILE_SYSTEM},
    {"fstream", false, READ_WRITE},
    {"strings.h", false, NO_CASE},
    {"unistd.h", false, OS_HEADER},
    {"fcntl.h", false, READ_WRITE},
    {"dirent.h", false, "Plat_ListFolder (platform/file_io.h)"},
    {"dlfcn.h", false, "PlatLibrary (platform/library.h)"},
    {"spawn.h", false, PROCESS},
    {"wait.h", false, PROCESS},
    {"signal.h", false, OS_HEADER},
    {"csignal", false, OS_HEADER},
    {"pthread.h", false, "std::thread and std::mutex"},
    {"poll.h", false, OS_HEADER},
    {"pwd.h", false, "Plat_AppDataFolder or Plat_DocumentsFolder (platform/user_folders.h)"},
    {"termios.h", false, OS_HEADER},
    {"glob.h", false, "Plat_ListFolder (platform/file_io.h)"},
    {"ftw.h", false, "Plat_ListFolder (platform/file_io.h)"},
    {"libgen.h", false, "Str_FileNamePart (foundation/str.h)"},
    {"sys/", true, OS_HEADER},
    {"linux/", true, OS_HEADER},
    {"SDL", true, DESKTOP},
    {"X11/", true, DESKTOP},
    {"GL/", true, DESKTOP},
    {"ft2build.h", false, "the text calls of platform/"},
    {"freetype/", true, "the text calls of platform/"},
    {"fontconfig/", true, "the text calls of platform/"},
    {"iconv.h", false, "Plat_Cp932ToUtf8 and Plat_Utf8ToCp932 (platform/text_codec.h)"},
};

// One listed function, matched by its whole name: "open" does not catch "reopen", and a variant
// such as "openat" needs its own entry.
struct CallRule {
    const char* name;
    const char* instead;
};

// Words such as read, write, open and close are also common method names, which is why ScanLine
// drops members, foreign qualifiers and declarations before it reports.
const CallRule CALL_RULES[] = {
    // C stdio and POSIX descriptors.
    {"fopen", READ_WRITE}, {"freopen", READ_WRITE}, {"fdopen", READ_WRITE}, {"fclose", READ_WRITE},
    {"fread", READ_WRITE}, {"fwrite", READ_WRITE}, {"fgetc", READ_WRITE}, {"fgets", READ_WRITE},
    {"getc", READ_WRITE}, {"fputc", READ_WRITE}, {"fputs", READ_WRITE}, {"putc", READ_WRITE},
    {"fprintf", READ_WRITE}, {"vfprintf", READ_WRITE}, {"fscanf", READ_WRITE}, {"fseek", READ_WRITE},
    {"fseeko", READ_WRITE}, {"ftell", READ_WRITE}, {"ftello", READ_WRITE}, {"fgetpos", READ_WRITE},
    {"fsetpos", READ_WRITE}, {"rewind", READ_WRITE}, {"fflush", READ_WRITE}, {"setvbuf", READ_WRITE},
    {"setbuf", READ_WRITE}, {"tmpfile", READ_WRITE}, {"tmpnam", READ_WRITE}, {"mkstemp", READ_WRITE},
    {"open", READ_WRITE}, {"openat", READ_WRITE}, {"creat", READ_WRITE}, {"close", READ_WRITE},
    {"read", READ_WRITE}, {"write", READ_WRITE}, {"pread", READ_WRITE}, {"pwrite", READ_WRITE},
    {"lseek", READ_WRITE}, {"fsync", READ_WRITE}, {"ftruncate", READ_WRITE}, {"truncate", READ_WRITE},
    // Standard output belongs to the boxes' headless form and the debug log.
    {"printf", "Log_Debug or Msg_Box (foundation/err.h)"}, {"vprintf", "Log_Debug or Msg_Box (foundation/err.h)"},
    {"puts", "Log_Debug or Msg_Box (foundation/err.h)"}, {"perror", "Log_Debug or Msg_Box (foundation/err.h)"},
    // Names in the file system.
    {"remove", "Plat_DeleteFile (platform/file_changes.h)"},
    {"unlink", "Plat_DeleteFile (platform/file_changes.h)"},
    {"rename", "PlatFileWriter (platform/file_writer.h), which renames a finished file into place"},
    {"mkdir", "Plat_MakeFolders (platform/file_changes.h)"},
    {"rmdir", "Plat_RemoveFolder (platform/file_changes.h)"},
    {"stat", "Plat_PathKind (platform/game_names.h) or Plat_FileSize (platform/file_changes.h)"},
    {"lstat", "Plat_PathKind (platform/game_names.h) or Plat_FileSize (platform/file_changes.h)"},
    {"fstat", "PlatFile::Size (platform/file_io.h)"},
    {"access", "Plat_PathKind (platform/game_names.h) or Plat_CanCreateFileIn (platform/paths.h)"},
    {"opendir", "Plat_ListFolder (platform/file_io.h)"}, {"readdir", "Plat_ListFolder (platform/file_io.h)"},
    {"scandir", "Plat_ListFolder (platform/file_io.h)"},
    {"getcwd", "Plat_CurrentFolder (platform/paths.h)"}, {"chdir", "Plat_SetCurrentFolder (platform/paths.h)"},
    {"realpath", "Plat_RealFolder (platform/paths.h) or Plat_ResolveGameName (platform/game_names.h)"},
    // Processes and the environment.
    {"system", PROCESS}, {"popen", PROCESS}, {"pclose", PROCESS}, {"fork", PROCESS}, {"vfork", PROCESS},
    {"execl", PROCESS}, {"execlp", PROCESS}, {"execle", PROCESS}, {"execv", PROCESS}, {"execvp", PROCESS},
    {"execvpe", PROCESS}, {"posix_spawn", PROCESS}, {"posix_spawnp", PROCESS}, {"waitpid", PROCESS},
    {"kill", PROCESS},
    {"getenv", OS_HEADER}, {"secure_getenv", OS_HEADER}, {"setenv", OS_HEADER}, {"unsetenv", OS_HEADER},
    {"putenv", OS_HEADER},
    {"exit", "a failure returned to the caller: the program ends through its shutdown"},
    {"_exit", "a failure returned to the caller: the program ends through its shutdown"},
    {"_Exit", "a failure returned to the caller: the program ends through its shutdown"},
    {"quick_exit", "a failure returned to the caller: the program ends through its shutdown"},
    {"abort", "a failure returned to the caller: the program ends through its shutdown"},
    {"atexit", "the shutdown sequence"},
    {"dlopen", "PlatLibrary (platform/library.h)"}, {"dlsym", "PlatLibrary (platform/library.h)"},
    {"dlclose", "PlatLibrary (platform/library.h)"},
    {"strcasecmp", NO_CASE}, {"strncasecmp", NO_CASE},
};

// The cast matters: std::isalnum is undefined for negative values, which bytes above 0x7f are
// where char is signed.
bool IsIdent(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with every comment and every string and character literal turned into spaces;
// line breaks stay, so line numbers do. The quotes of a literal stay, so "#include <...>"
// and code around literals read as before.
std::string Blank(const std::string& text)
{
    // A state machine over the characters. Decisions read `text` and changes go to `out`, so
    // looking back still sees the original, and each character keeps its line and column.
    enum { CODE, LINE_COMMENT, BLOCK_COMMENT, STRING, CHARACTER, RAW_STRING } state = CODE;
    std::string out = text;
    std::string rawEnd;
    const size_t n = text.size();
    auto blank = [&](size_t i) {
        if (out[i] != '\n') out[i] = ' ';
    };
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // At the last character '\0' stands for "nothing follows". The branches that step over
        // `next` test it first, so ++i stays inside the text.
        const char next = i + 1 < n ? text[i + 1] : '\0';
        switch (state) {
        case CODE:
            if (c == '/' && next == '/') {
                state = LINE_COMMENT;
                blank(i);
                blank(++i);
            } else if (c == '/' && next == '*') {
                state = BLOCK_COMMENT;
                blank(i);
                blank(++i);
            } else if (c == '"') {
                // R"delimiter( ... )delimiter", with or without an encoding prefix.
                if (i > 0 && text[i - 1] == 'R') {
                    size_t open = text.find('(', i + 1);
                    if (open != std::string::npos) {
                        // The delimiter comes back before the closing quote: R"ab(x)ab" gives the
                        // end mark )ab". Quotes and parentheses inside the literal therefore do
                        // not end it.
                        rawEnd = ")" + text.substr(i + 1, open - i - 1) + "\"";
                        state = RAW_STRING;
                        for (size_t k = i + 1; k <= open; ++k) blank(k);
                        i = open;
                        break;
                    }
                }
                state = STRING;
            } else if (c == '\'') {
                // A digit separator (1'000'000) is no literal: the word before it is a number.
                size_t start = i;
                while (start > 0 && (IsIdent(text[start - 1]) || text[start - 1] == '.')) --start;
                if (start == i || !std::isdigit(static_cast<unsigned char>(text[start]))) state = CHARACTER;
            }
            break;
        case LINE_COMMENT:
            if (c == '\n') state = CODE;
            blank(i);
            break;
        case BLOCK_COMMENT:
            if (c == '*' && next == '/') {
                blank(i);
                blank(++i);
                state = CODE;
            } else {
                blank(i);
            }
            break;
        case STRING:
        case CHARACTER:
            if (c == '\\' && next != '\0') {
                blank(i);
                blank(++i);
            } else if ((state == STRING && c == '"') || (state == CHARACTER && c == '\'') || c == '\n') {
                state = CODE;
            } else {
                blank(i);
            }
            break;
        case RAW_STRING:
            if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                // Blanks the end mark except its quote, then moves to that quote. For )ab" three
                // characters are blanked and i grows by 3; the loop's own step passes the quote.
                for (size_t k = 0; k + 1 < rawEnd.size(); ++k) blank(i + k);
                i += rawEnd.size() - 1;
                state = CODE;
            } else {
                blank(i);
            }
            break;
        }
    }
    return out;
}

// Returns a pointer into the static table, valid for the whole run, or nullptr when no rule covers
// the header.
const HeaderRule* FindHeader(const std::string& header)
{
    for (const HeaderRule& rule : HEADER_RULES) {
        // rfind from position 0 can match only at the start, which makes it a "starts with" test
        // that does not search the rest of the name.
        if (rule.prefix ? header.rfind(rule.name, 0) == 0 : header == rule.name) return &rule;
    }
    return nullptr;
}

const CallRule* FindCall(const std::string& name)
{
    for (const CallRule& rule : CALL_RULES)
        if (name == rule.name) return &rule;
    return nullptr;
}

// The header of a line "#include <header>", or "".
std::string IncludedHeader(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    // Spaces are optional at each step: "# include <sys/stat.h>" and "#include<sys/stat.h>" both
    // give "sys/stat.h".
    i = line.find_first_not_of(" \t", i + 7);
    // Only the angle form counts. The name in a quoted include is already blanked, and such a line
    // goes on to the scan for names.
    if (i == std::string::npos || line[i] != '<') return "";
    size_t end = line.find('>', i);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// Returns the position just after the last character that is no space or tab, or 0 when there is
// none, so callers test `end` before they look at s[end - 1].
size_t SkipSpacesBack(const std::string& s, size_t end)
{
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return end;
}

// The namespace qualifier written before position `start` ("std" for std::name, "" for
// ::name), or nullptr when the name is not qualified. `member` is set for a.name and a->name.
const char* Qualifier(const std::string& line, size_t start, bool* member, std::string* storage)
{
    size_t end = SkipSpacesBack(line, start);
    *member = (end >= 1 && line[end - 1] == '.') || (end >= 2 && line.compare(end - 2, 2, "->") == 0);
    // `member` is set before this return, because a.name and a->name have no "::" and leave here.
    if (end < 2 || line.compare(end - 2, 2, "::") != 0) return nullptr;
    // Only the nearest part is taken: for a::std::open it is "std".
    size_t qualEnd = SkipSpacesBack(line, end - 2);
    size_t qualStart = qualEnd;
    while (qualStart > 0 && IsIdent(line[qualStart - 1])) --qualStart;
    *storage = line.substr(qualStart, qualEnd - qualStart);
    // The pointer leads into *storage, so the caller must keep that string alive and unchanged
    // while it uses the result.
    return storage->c_str();
}

// True when the name at `start` is declared rather than called: a type name stands before it
// ("std::string write(...)"), not a keyword that leads an expression.
bool IsDeclared(const std::string& line, size_t start)
{
    size_t end = SkipSpacesBack(line, start);
    size_t wordStart = end;
    while (wordStart > 0 && IsIdent(line[wordStart - 1])) --wordStart;
    // No word directly before the name, as in "x = close(fd)" or "std::remove(p)", means a call. A
    // word that starts with a digit is a number and no type.
    if (wordStart == end || std::isdigit(static_cast<unsigned char>(line[wordStart]))) return false;
    // These words can stand right before a call: "return read(...)" is a use, "bool read(...)" a
    // declaration. A keyword left out here would be taken for a type and hide the call.
    static const char* const EXPRESSION_KEYWORDS[] = {"return", "co_return", "co_await", "co_yield", "throw",
                                                      "else",   "do",        "case",     "not",      "and",
                                                      "or",     "sizeof",    "decltype", "noexcept"};
    const std::string word = line.substr(wordStart, end - wordStart);
    for (const char* keyword : EXPRESSION_KEYWORDS)
        if (word == keyword) return false;
    return true;
}

// True when the call whose "(" is at `open` has a comma at its own level: std::remove of
// <algorithm> takes three arguments, the file remove one.
bool HasSeveralArguments(const std::string& line, size_t open)
{
    int depth = 0;
    // In remove(f(a, b)) the comma is at depth 2 and is passed over, and the last ")" answers
    // false. In remove(v.begin(), v.end(), x) the first comma at depth 1 answers true.
    for (size_t i = open; i < line.size(); ++i) {
        if (line[i] == '(') ++depth;
        if (line[i] == ')' && --depth == 0) return false;
        if (line[i] == ',' && depth == 1) return true;
    }
    // The call runs past the end of the line without a comma at its level, and counts as having
    // one argument.
    return false;
}

// Expects a line that Blank has already treated; `number` is copied into the findings as it is.
void ScanLine(const std::string& line, int number, const std::string& file, std::vector<Use>* uses)
{
    const std::string header = IncludedHeader(line);
    if (!header.empty()) {
        if (const HeaderRule* rule = FindHeader(header))
            uses->push_back({file, number, "<" + header + ">", rule->instead});
        // An angle include ends the line whether or not a rule matched, so parts of a header's
        // name are not looked up as calls.
        return;
    }
    for (size_t i = 0; i < line.size();) {
        if (!IsIdent(line[i]) || std::isdigit(static_cast<unsigned char>(line[i]))) {
            // Skip a whole number, so that "0x1e" is never read as a name.
            if (std::isdigit(static_cast<unsigned char>(line[i])))
                while (i < line.size() && IsIdent(line[i])) ++i;
            else
                ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && IsIdent(line[i])) ++i;
        const std::string name = line.substr(start, i - start);
        bool member = false;
        std::string storage;
        const char* qualifier = Qualifier(line, start, &member, &storage);
        // Any mention counts, with or without "(", so SDL types and constants are found as well as
        // calls.
        if (name.rfind("SDL_", 0) == 0) {
            uses->push_back({file, number, name, DESKTOP});
            continue;
        }
        // The mention is enough here too, so "namespace fs = std::filesystem" is reported where
        // the alias is made. In std::filesystem::remove(p) the later name has the qualifier
        // "filesystem" and is dropped below, which leaves one finding.
        if (name == "filesystem" && qualifier && std::strcmp(qualifier, "std") == 0) {
            uses->push_back({file, number, "std::filesystem", FILE_SYSTEM});
            continue;
        }
        const CallRule* rule = FindCall(name);
        if (!rule || member) continue;
        // A missing qualifier, the empty one of ::open and "std" all go on; any other names a
        // different function.
        if (qualifier && *qualifier && std::strcmp(qualifier, "std") != 0) continue;
        const size_t open = line.find_first_not_of(" \t", i);
        // Without "(" after it the name is something else, such as a variable called stat.
        if (open == std::string::npos || line[open] != '(') continue;
        if (IsDeclared(line, start) || (name == "remove" && HasSeveralArguments(line, open))) continue;
        uses->push_back({file, number, name + "()", rule->instead});
    }
}

bool IsSource(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".cc" || ext == ".c" || ext == ".h" || ext == ".hpp" || ext == ".inc";
}

} // namespace

std::vector<Use> ScanText(const std::string& text, const std::string& file)
{
    std::vector<Use> uses;
    // The text is blanked as a whole and not line by line, because block comments and raw strings
    // span lines. The line breaks survive, so the count matches the source.
    std::istringstream lines(Blank(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) ScanLine(line, number, file, &uses);
    return uses;
}

std::vector<Use> ScanTree(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> files;
    for (const std::string& folder : kEngineFolders) {
        // With an error code the iterator does not throw; a folder missing under `root` adds no
        // files.
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file() && IsSource(it->path())) files.push_back(it->path());
    }
    // Directory iteration has no fixed order; sorting gives the same report on each run.
    std::sort(files.begin(), files.end());
    std::vector<Use> uses;
    for (const std::filesystem::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (Use& use : ScanText(text, path.lexically_relative(root).generic_string())) uses.push_back(std::move(use));
    }
    return uses;
}

std::string Describe(const Use& use)
{
    // For example "vm/a.cpp:12: dlopen() is platform/'s alone; use PlatLibrary
    // (platform/library.h)".
    return use.file + ":" + std::to_string(use.line) + ": " + use.what + " is platform/'s alone; use " + use.instead;
}

} // namespace boundary

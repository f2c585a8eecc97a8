// The dirty-exit check over objdump's listing: a forward data flow per function with one bit
// of state (upper halves dirty), merged by "or" where paths meet.
#include "tools/avx_exits/avx_exits.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace avxexits {
namespace {

// One decoded line of the listing. The flow decides by mnemonic and operands; address resolves
// jump targets and text goes unchanged into the report.
struct Instruction {
    uint64_t address;
    std::string text;     // mnemonic and operands, prefixes included
    std::string mnemonic; // without prefixes
    std::string operands;
};

struct Function {
    std::string name;
    std::vector<Instruction> code;
};

// Accepts lower-case digits only. The empty string is refused, so std::stoull never gets a text
// without digits from the callers here.
bool IsHex(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Prefixes objdump prints before the instruction they belong to.
bool IsPrefix(const std::string& word)
{
    static const char* const PREFIXES[] = {"rep",  "repz",     "repe", "repnz", "repne", "bnd", "notrack",
                                           "lock", "data16",   "cs",   "ds",    "es",    "ss",  "addr32",
                                           "rex",  "rex.W",    "fs",   "gs"};
    for (const char* p : PREFIXES)
        if (word == p) return true;
    return false;
}

// Splits off the prefixes so the later tests see the real mnemonic: "bnd jmp 2f0 <f+0x20>" gives
// mnemonic "jmp" and operands "2f0 <f+0x20>", while text keeps the whole line.
Instruction Parse(uint64_t address, const std::string& text)
{
    Instruction in{address, text, "", ""};
    std::istringstream words(text);
    std::string word;
    while (words >> word && IsPrefix(word)) {
    }
    in.mnemonic = word;
    std::getline(words, in.operands);
    in.operands = Trim(in.operands);
    return in;
}

// "  4f:\tvzeroupper" or "0000000000001140 <name>:".
std::vector<Function> Functions(const std::string& listing)
{
    std::vector<Function> out;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // Must come before the header test, which looks for ">:" at the very end of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t open = line.find(" <");
        if (open != std::string::npos && IsHex(line.substr(0, open)) && line.size() > open + 3 &&
            line.compare(line.size() - 2, 2, ">:") == 0) {
            // For "0000000000001140 <name>:" open is 16 and the size 24, so 4 characters from
            // index 18 are taken: "name".
            out.push_back({line.substr(open + 2, line.size() - open - 4), {}});
            continue;
        }
        const size_t colon = line.find(":\t");
        // Drops blank lines, section titles and anything that stands before the first function
        // header.
        if (out.empty() || colon == std::string::npos) continue;
        const std::string address = Trim(line.substr(0, colon));
        if (!IsHex(address)) continue;
        std::string text = line.substr(colon + 2);
        // With raw bytes shown, the instruction follows a second tab.
        const size_t tab = text.find('\t');
        if (tab != std::string::npos) text = text.substr(tab + 1);
        text = Trim(text);
        // Left-out lines are no step in the flow: the instruction before one is followed directly
        // by the next one kept.
        if (text.empty() || text == "(bad)") continue;
        out.back().code.push_back(Parse(std::stoull(address, nullptr, 16), text));
    }
    return out;
}

// Reading a wide register counts the same as writing it, since the operand's position is not
// looked at.
bool TouchesWide(const Instruction& in)
{
    return in.operands.find("%ymm") != std::string::npos || in.operands.find("%zmm") != std::string::npos;
}

bool ClearsUpper(const Instruction& in)
{
    return in.mnemonic == "vzeroupper" || in.mnemonic == "vzeroall";
}

bool IsReturn(const Instruction& in)
{
    // Matching the start also takes a suffixed form such as "retq"; IsCall does the same for
    // "callq".
    return in.mnemonic.rfind("ret", 0) == 0;
}

bool IsJump(const Instruction& in)
{
    return !in.mnemonic.empty() && in.mnemonic[0] == 'j';
}

bool IsCall(const Instruction& in)
{
    return in.mnemonic.rfind("call", 0) == 0;
}

// The target of a direct jump ("jmp    2f0 <f+0x20>"), or false for an indirect one.
bool Target(const Instruction& in, uint64_t* target)
{
    if (in.operands.empty() || in.operands[0] == '*') return false;
    const size_t end = in.operands.find(' ');
    const std::string digits = in.operands.substr(0, end);
    if (!IsHex(digits)) return false;
    *target = std::stoull(digits, nullptr, 16);
    return true;
}

// Walks the function with a work list until no state grows. An instruction first reached clean and
// later dirty is queued again, so the dirty path wins where paths meet; a clean arrival after a
// dirty one changes nothing. Each instruction is queued at most twice, which ends loops in the
// code.
void Check(const Function& f, std::vector<Exit>* out)
{
    const size_t n = f.code.size();
    std::map<uint64_t, size_t> at;
    for (size_t i = 0; i < n; ++i) at[f.code[i].address] = i;
    // 0 not reached yet, 1 reached clean, 2 reached dirty (states only grow).
    std::vector<uint8_t> state(n, 0);
    // An exit can be taken from the work list twice while dirty, so this keeps it to one entry.
    std::vector<bool> reported(n, false);
    std::vector<size_t> work;
    const auto reach = [&](size_t i, bool dirty) {
        const uint8_t s = dirty ? 2 : 1;
        // The bound lets callers pass i + 1 at the last instruction without a test of their own.
        if (i < n && state[i] < s) {
            state[i] = s;
            work.push_back(i);
        }
    };
    const auto report = [&](size_t i) {
        if (reported[i]) return;
        reported[i] = true;
        out->push_back({f.name, f.code[i].address, f.code[i].text});
    };
    if (n) reach(0, false);
    while (!work.empty()) {
        const size_t i = work.back();
        work.pop_back();
        const Instruction& in = f.code[i];
        // The state held is the one before the instruction; its own effect is applied here, before
        // the exit tests.
        bool dirty = state[i] == 2;
        if (ClearsUpper(in))
            dirty = false;
        else if (TouchesWide(in))
            dirty = true;
        if (IsReturn(in)) {
            if (dirty) report(i);
            continue;
        }
        if (IsCall(in)) {
            if (dirty) report(i);
            // Going on clean also keeps one dirty call from marking the exits after it.
            reach(i + 1, false);
            continue;
        }
        if (IsJump(in)) {
            uint64_t target = 0;
            // The map holds this function's addresses only, so a jump to another function ends up
            // like an indirect one: an exit.
            const auto inside = Target(in, &target) ? at.find(target) : at.end();
            if (inside != at.end())
                reach(inside->second, dirty);
            else if (dirty)
                report(i);
            // Conditional jumps go on to the next instruction as well, with the state unchanged.
            if (in.mnemonic == "jmp") continue;
        }
        // Execution does not run on past these, so what follows needs another way in.
        if (in.mnemonic == "ud2" || in.mnemonic == "hlt") continue;
        reach(i + 1, dirty);
    }
}

bool UsesWide(const Function& f)
{
    for (const Instruction& in : f.code)
        if (TouchesWide(in)) return true;
    return false;
}

} // namespace

std::vector<Exit> DirtyExits(const std::string& disassembly)
{
    std::vector<Exit> out;
    for (const Function& f : Functions(disassembly)) {
        // Without a wide register nothing can turn the state dirty, so the flow is not run.
        if (!UsesWide(f)) continue;
        std::vector<Exit> found;
        Check(f, &found);
        // The work list finds exits in the order of its walk; sorting by address restores the
        // listing's order within the function.
        std::sort(found.begin(), found.end(), [](const Exit& a, const Exit& b) { return a.address < b.address; });
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

int AvxFunctions(const std::string& disassembly)
{
    int count = 0;
    for (const Function& f : Functions(disassembly)) count += UsesWide(f) ? 1 : 0;
    return count;
}

std::string Describe(const Exit& exit)
{
    char address[32];
    // The cast matches %llx on platforms where uint64_t is another type; 16 digits at most fit the
    // buffer.
    std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(exit.address));
    return exit.function + " at 0x" + address + ": " + exit.instruction +
           " leaves with the YMM upper halves dirty (no vzeroupper on the way)";
}

} // namespace avxexits

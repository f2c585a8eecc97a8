// AVX code must leave with the YMM upper halves clear: legacy SSE code that runs while they
// are dirty (in the caller, or a callee) is several times slower until the next vzeroupper
// or AVX instruction, whichever function it is in. The check reads a program's disassembly
// (objdump -d, AT&T syntax) and follows every function that touches a YMM or ZMM register
// from its entry, where the halves are clear, along its jumps: at every return, every call
// and every jump out of the function the halves must be clear again, that is a vzeroupper
// (or vzeroall) must stand between the last YMM instruction and the exit on every path.
//
// Calls are taken to return with the halves clear (the callee is checked on its own); an
// indirect jump counts as leaving the function.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avxexits {

struct Exit {
    std::string function;    // as objdump names it
    uint64_t address;        // of the exit instruction
    std::string instruction; // as objdump prints it
};

// Every exit left with dirty upper halves, in the order of the listing.
std::vector<Exit> DirtyExits(const std::string& disassembly);

// How many functions of the listing touch a YMM or ZMM register.
int AvxFunctions(const std::string& disassembly);

// "function at 0xADDRESS: instruction" for a report.
std::string Describe(const Exit& exit);

} // namespace avxexits

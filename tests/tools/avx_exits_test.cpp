// The AVX exit check over objdump listings: clean and dirty returns, tail jumps, calls and
// branches that bypass the vzeroupper, loops, functions without YMM code, and the prefixes
// and name shapes objdump prints.
#include "tools/avx_exits/avx_exits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A function's listing as objdump -d --no-show-raw-insn -C prints it, from (address, text)
// rows.
std::string Listing(const std::string& name, uint64_t start, const std::vector<std::string>& code)
{
    // The address takes 16 digits and " <" two more, so 64 bytes leave room to spare. The name is
    // appended as a std::string instead, since a demangled C++ name can be longer than a fixed
    // buffer.
    char head[64];
    std::snprintf(head, sizeof head, "%016llx <", static_cast<unsigned long long>(start));
    std::string out = "\n" + std::string(head) + name + ">:\n";
    uint64_t at = start;
    for (const std::string& text : code) {
        char address[32];
        std::snprintf(address, sizeof address, "%8llx:\t", static_cast<unsigned long long>(at));
        out += address + text + "\n";
        // The fixed step lets the rows name branch targets by hand: row n, counted from 0, sits at
        // start + 4 * n. Adding a row before a branch target moves that target, so its address in
        // the text and the expected exits must change too.
        at += 4;
    }
    return out;
}

// Keeps the order of the exits, so comparing the result with a list also checks the order in which
// they were reported.
std::vector<uint64_t> Addresses(const std::vector<avxexits::Exit>& exits)
{
    std::vector<uint64_t> out;
    for (const avxexits::Exit& e : exits) out.push_back(e.address);
    return out;
}

TEST(AvxExits, EveryPathToAnExitMustPassAVzeroupper)
{
    // Instructions sit 4 bytes apart from 0x1000; "jmp 1010" is the fifth.
    struct Case {
        const char* what;
        std::vector<std::string> code;
        std::vector<uint64_t> dirty; // the exits reported
    };
    // In the loop row the vzeroupper is at 0x1000, but the jne at 0x1010 goes back only to 0x1004.
    // The YMM code has run by the time the loop ends, so the ret at 0x1014 is expected. In the row
    // with two calls, only the one at 0x1004 comes before the vzeroupper.
    const Case cases[] = {
        {"clear before the return", {"vpaddb %ymm0,%ymm1,%ymm1", "vmovdqu %ymm1,(%rdi)", "vzeroupper", "ret"}, {}},
        {"no vzeroupper", {"vpaddb %ymm0,%ymm1,%ymm1", "vmovdqu %ymm1,(%rdi)", "ret"}, {0x1008}},
        {"a tail jump into SSE code",
         {"vpmullw %ymm1,%ymm0,%ymm0", "vmovdqu %ymm0,(%rdi)", "add    $0x20,%rdi",
          "jmp    2000 <(anonymous namespace)::DownSse2<true>(unsigned char*, int)>"},
         {0x100c}},
        {"a call while dirty, a call after the vzeroupper",
         {"vmovdqu (%rsi),%ymm0", "call   3000 <memcpy@plt>", "vmovdqu %ymm0,(%rdi)", "vzeroupper",
          "call   3000 <memcpy@plt>", "ret"},
         {0x1004}},
        {"a branch around the vzeroupper",
         {"vmovdqu (%rsi),%ymm0", "test   %edx,%edx", "jne    1010 <f+0x10>", "vzeroupper", "ret"},
         {0x1010}},
        {"a loop that runs AVX code after the vzeroupper",
         {"vzeroupper", "vmovdqu (%rsi),%ymm0", "vmovdqu %ymm0,(%rdi)", "dec    %ecx", "jne    1004 <f+0x4>",
          "ret"},
         {0x1014}},
        {"a conditional tail jump while dirty", {"vmovdqu %ymm0,(%rdi)", "je     2000 <g>", "vzeroupper", "ret"},
         {0x1004}},
        {"prefixes and an indirect jump", {"vmovdqu %ymm0,(%rdi)", "notrack jmp *%rax", "vzeroupper", "rep ret"},
         {0x1004}},
        {"a dirty path that never returns", {"vmovdqu %ymm0,(%rdi)", "ud2"}, {}},
        {"ZMM registers count too", {"vmovdqu64 %zmm1,(%rdi)", "ret"}, {0x1004}},
    };
    for (const Case& c : cases) {
        const std::vector<avxexits::Exit> exits = avxexits::DirtyExits(Listing("f(int)", 0x1000, c.code));
        // Whole lists are compared, so an extra exit fails a row just as a missing one does.
        EXPECT_EQ(Addresses(exits), c.dirty) << c.what;
        for (const avxexits::Exit& e : exits) EXPECT_EQ(e.function, "f(int)") << c.what;
    }
}

TEST(AvxExits, OnlyFunctionsTouchingWideRegistersAreFollowed)
{
    // 128-bit AVX leaves the upper halves alone; SSE code has nothing to clear.
    const std::string listing =
        Listing("sse(unsigned char*)", 0x1000, {"movdqu (%rsi),%xmm0", "paddb  %xmm1,%xmm0", "ret"}) +
        Listing("vex128()", 0x2000, {"vpaddd %xmm1,%xmm0,%xmm0", "ret"}) +
        Listing("void (anonymous namespace)::DownAvx2<false>(unsigned char*, unsigned short const*)", 0x3000,
                {"vpbroadcastw %xmm3,%ymm3", "vmovdqu %ymm0,(%rdi)", "jmp    1000 <sse(unsigned char*)>"});
    // Only the function at 0x3000 names a YMM register; the VEX-coded one at 0x2000 stays on XMM
    // and must not be counted.
    EXPECT_EQ(avxexits::AvxFunctions(listing), 1);
    const std::vector<avxexits::Exit> exits = avxexits::DirtyExits(listing);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].function, "void (anonymous namespace)::DownAvx2<false>(unsigned char*, unsigned short const*)");
    // The jump is the third row, 0x3000 + 2 * 4. The name expected above holds spaces, brackets
    // and parentheses, so it must be read up to the closing ">:" of its header.
    EXPECT_EQ(exits[0].address, 0x3008u);
    EXPECT_NE(avxexits::Describe(exits[0]).find("at 0x3008: jmp    1000 <sse(unsigned char*)>"), std::string::npos);
}

TEST(AvxExits, ListingsWithRawBytesAreReadToo)
{
    // Here a column of raw bytes and a second tab stand between the address and the instruction.
    // The text to read is what follows the last tab.
    const std::string listing = "0000000000001000 <f>:\n"
                                "    1000:\tc5 fd 6f 06          \tvmovdqa (%rsi),%ymm0\n"
                                "    1004:\tc3                   \tret\n";
    EXPECT_EQ(Addresses(avxexits::DirtyExits(listing)), std::vector<uint64_t>{0x1004});
}

} // namespace

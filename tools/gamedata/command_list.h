// The command list kvbin\kvc.kbn: for every command code its name and its parameters, each
// with a name, a kind and a range-check code, then the C runtime's 37 error texts and the
// 256-byte key-code map.
//
// Parameter kinds, and why the handlers depend on them. The argument binder evaluates an
// argument by the kind of its parameter before any handler sees it: a number (0) is
// evaluated in integer arithmetic (a reference to a variable then names the target the
// handler writes to), a string (1) into a string slot, a raw parameter (2) is handed over
// unevaluated, and any other kind (we write 3) is neither evaluated nor checked. Several
// handlers only work with the right kind:
// - declarations (commands 26, 51, 90): the variable (p0) and its initial value (p1) are raw.
//   The handler evaluates the variable in declaration mode, where a subscript list gives the
//   sizes; evaluated as a number, "a[3][4]" would be read as an element of an array that does
//   not exist yet.
// - loop begin (56): the loop end (p1) is of kind 3. Its record's length field holds the
//   index of the loop-end instruction, not an expression length, so it must never be
//   evaluated or range-checked. The same holds for the branch targets of block begin (45)
//   and else (11), which read their records directly.
// - call (44): p0 is the label name (a string), p1..p16 integer arguments (numbers),
//   p17..p32 real arguments (raw: the handler evaluates them in real arithmetic, so 2.5
//   stays 2.5), p33..p48 string arguments. Return (77) likewise: p0..p15 integers,
//   p16..p31 reals (raw), p32..p47 strings.
// - math (61): the operands x and y (p1, p2) are raw, each evaluated in the arithmetic the
//   chosen function needs.
// - string and raw parameters carry check code 0: a check tests a number.
// Commands whose handlers come with later subsystems get their parameter lists with them;
// until then they have none, so an argument given to them is refused rather than guessed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

enum ParamKindCode : uint8_t { KIND_NUMBER = 0, KIND_STRING = 1, KIND_RAW = 2, KIND_NEVER = 3 };

struct ParamDef {
    std::string name;
    uint8_t kind = KIND_NUMBER;
    uint8_t check = 0; // 0 none .. 28
};

struct CommandDef {
    std::string name;
    std::vector<ParamDef> params;
};

struct CommandListOptions {
    std::vector<std::string> crtTexts; // missing texts are written as the standard C ones
    std::array<uint8_t, 256> keyMap;   // key number to input code
    CommandListOptions();
};

// All 119 commands with the names used in error messages and the parameters of the
// commands built so far.
std::vector<CommandDef> DefaultCommandList();

std::string CommandListFile(const std::vector<CommandDef>& commands,
                            const CommandListOptions& options = CommandListOptions());

} // namespace gamedata

// Expression byte code as the evaluator runs it: items of an opcode byte, a 16-bit payload
// length and the payload. ExprCode builds items one by one (exact control, malformed code for
// tests); AssembleExpr turns a readable expression into them.
//
// The readable form, by rising precedence (operators of one level run left to right):
//   a || b          logical or            ('|')
//   a && b          logical and           ('&')
//   a | b           bitwise or            ('O')
//   a ^ b           bitwise exclusive or  ('^')
//   a & b           bitwise and           ('A')
//   a == b, a != b  equality              ('=', '!')
//   <, >, <=, >=    order                 ('<', '>', 'S', 'Z')
//   a + b, a - b    sum or join, difference
//   a * b, a / b, a % b
//   -a              negation ('R'; a negative literal is written as one literal)
// Operands: integers (decimal or 0x hex; the smallest of 'B', 'W', 'I', 'L' that holds
// them), reals with a '.' or an exponent ('F'), strings in "..." or '...' copied byte for byte
// ('M'; the evaluator reads \\, \n and \t in them), variables by name or as $1000 ('H'),
// array elements x[1][2] or x[1, 2] ('V' ... ')'), references &x ('v') for arguments that
// name a target, a prefix ` or # before a variable, str(e) ('s'), num(e) ('i'), and ( ).
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace gamedata {

class ExprCode {
public:
    ExprCode& Item(char op, const std::string& payload = {});
    ExprCode& Int(int64_t v);            // the smallest literal that holds v
    ExprCode& IntAs(char op, int64_t v); // 'B', 'W', 'I' or 'L' exactly
    ExprCode& Real(double v);
    ExprCode& Str(const std::string& text, char quote = '"'); // bytes between two quotes
    ExprCode& Var(uint16_t id, char prefix = 0);
    ExprCode& Ref(uint16_t id, char prefix = 0);
    ExprCode& Open(uint16_t id, char prefix = 0);
    ExprCode& Close() { return Item(')'); }
    ExprCode& Op(char op) { return Item(op); }
    ExprCode& Append(const std::string& code);

    const std::string& Bytes() const { return bytes_; }
    operator const std::string&() const { return bytes_; } // NOLINT: reads as the bytes

private:
    std::string bytes_;
};

using VarNames = std::map<std::string, uint16_t>;

// The byte code of `text`; on a syntax error the empty string, and `error` (when given)
// says what and where.
std::string AssembleExpr(const std::string& text, const VarNames& names = {}, std::string* error = nullptr);

} // namespace gamedata

// Builds expression byte code item by item, and assembles it from readable expressions by
// precedence climbing: operands are written first and each operator after its right operand,
// so the items are the expression in postfix order.
#include "tools/gamedata/expr_code.h"

#include "tools/gamedata/bytes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gamedata {

// Builds postfix byte code as a string of items and parses readable expressions into it. Assembler
// is a recursive-descent parser that moves pos_ through the text and appends to one ExprCode:
// Binary climbs the levels down to Unary and Primary, and brackets, indexes and function arguments
// start again at Binary(0). A parse step that fails returns false, which its callers pass straight
// up, and the first message stays in error_. AssembleExpr hands out code only when the whole text
// was consumed.
ExprCode& ExprCode::Item(char op, const std::string& payload)
{
    ByteWriter item;
    item.U8(static_cast<uint8_t>(op));
    // The length field has 16 bits, so a payload must not exceed 65535 bytes.
    item.U16(static_cast<uint16_t>(payload.size()));
    item.Bytes(payload);
    bytes_ += item.Data();
    return *this;
}

// Writes the low bytes of v, lowest first, and does not check that v fits: IntAs('B', 300) stores
// 0x2C, which is 44. An op other than 'B', 'W' or 'I' gets eight bytes.
ExprCode& ExprCode::IntAs(char op, int64_t v)
{
    int bytes = op == 'B' ? 1 : op == 'W' ? 2 : op == 'I' ? 4 : 8;
    std::string payload;
    for (int k = 0; k < bytes; ++k) payload += static_cast<char>(static_cast<uint64_t>(v) >> (8 * k));
    return Item(op, payload);
}

// The ranges are signed, so 127 fits 'B' while 128 already takes 'W'.
ExprCode& ExprCode::Int(int64_t v)
{
    if (v >= INT8_MIN && v <= INT8_MAX) return IntAs('B', v);
    if (v >= INT16_MIN && v <= INT16_MAX) return IntAs('W', v);
    if (v >= INT32_MIN && v <= INT32_MAX) return IntAs('I', v);
    return IntAs('L', v);
}

// Copies the double's bytes as they lie in memory, so the byte order is that of the machine
// running the tool.
ExprCode& ExprCode::Real(double v)
{
    std::string payload(8, '\0');
    std::memcpy(payload.data(), &v, 8);
    return Item('F', payload);
}

// The quotes are part of the payload and count in its length: the text ab gives four bytes.
// Nothing is escaped here.
ExprCode& ExprCode::Str(const std::string& text, char quote)
{
    return Item('M', quote + text + quote);
}

namespace {
// The payload is three bytes even without a prefix, when the first is zero. Variable 1000 (0x03E8)
// without a prefix gives 00 E8 03.
std::string VariablePayload(uint16_t id, char prefix)
{
    std::string payload(1, prefix);
    payload += static_cast<char>(id & 0xFF);
    payload += static_cast<char>(id >> 8);
    return payload;
}
} // namespace

ExprCode& ExprCode::Var(uint16_t id, char prefix)
{
    return Item('H', VariablePayload(id, prefix));
}

ExprCode& ExprCode::Ref(uint16_t id, char prefix)
{
    return Item('v', VariablePayload(id, prefix));
}

// The items that follow are the index expressions, until Close() ends the element; the two calls
// must be paired.
ExprCode& ExprCode::Open(uint16_t id, char prefix)
{
    return Item('V', VariablePayload(id, prefix));
}

// Joins raw code without looking at it, so it must consist of whole items unless malformed code is
// wanted.
ExprCode& ExprCode::Append(const std::string& code)
{
    bytes_ += code;
    return *this;
}

namespace {

// The spelling to match and the opcode to emit, which can differ: "|" emits 'O', while '|' is the
// opcode of "||".
struct BinaryOp {
    const char* text;
    char op;
};

// Operators by precedence level, lowest first; longer spellings first within a level.
const std::vector<std::vector<BinaryOp>> LEVELS = {
    {{"||", '|'}},
    {{"&&", '&'}},
    {{"|", 'O'}},
    {{"^", '^'}},
    {{"&", 'A'}},
    {{"==", '='}, {"!=", '!'}},
    {{"<=", 'S'}, {">=", 'Z'}, {"<", '<'}, {">", '>'}},
    {{"+", '+'}, {"-", '-'}},
    {{"*", '*'}, {"/", '/'}, {"%", '%'}},
};

// Keeps references to the text and the names, so both must outlive it. It serves one Run(), since
// position, code and error are not reset.
class Assembler {
public:
    Assembler(const std::string& text, const VarNames& names) : s_(text), names_(names) {}

    // A valid expression followed by more text is an error: "1 2" fails with "unexpected text at
    // 2".
    bool Run()
    {
        if (!Binary(0)) return false;
        Blank();
        return pos_ == s_.size() || Fail("unexpected text");
    }
    const std::string& Code() const { return out_.Bytes(); }
    const std::string& Error() const { return error_; }

private:
    // Keeps the first message, since a later one would hide the cause. The constant false lets
    // callers write return Fail(...).
    bool Fail(const std::string& what)
    {
        if (error_.empty()) error_ = what + " at " + std::to_string(pos_);
        return false;
    }
    void Blank()
    {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // Gives NUL past the end, so the parse functions can look ahead without their own bounds
    // checks.
    char Peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    // Skips blanks even when the text does not match; on a match it also moves past the token.
    bool Accept(const char* text)
    {
        Blank();
        size_t n = std::strlen(text);
        if (s_.compare(pos_, n, text) != 0) return false;
        // "|" and "&" are not the first half of "||" and "&&".
        if (n == 1 && (text[0] == '|' || text[0] == '&') && Peek(1) == text[0]) return false;
        pos_ += n;
        return true;
    }

    // Operands are parsed one level higher, and the loop emits an operator as soon as its right
    // operand is done. This makes operators group to the left: "8 - 3 - 2" becomes 8, 3, -, 2, -.
    bool Binary(size_t level)
    {
        if (level == LEVELS.size()) return Unary();
        if (!Binary(level + 1)) return false;
        for (;;) {
            const BinaryOp* found = nullptr;
            // The first match wins, so "<=" must stand before "<" in its level; otherwise "<"
            // would be taken and the "=" left over as a bad operand.
            for (const auto& op : LEVELS[level])
                if (Accept(op.text)) {
                    found = &op;
                    break;
                }
            if (!found) return true;
            if (!Binary(level + 1)) return false;
            out_.Op(found->op);
        }
    }

    bool Unary()
    {
        Blank();
        if (Peek() == '-') {
            ++pos_;
            Blank();
            // Folding the sign into the literal avoids an 'R' item and can pick a smaller size:
            // -128 fits 'B', while 128 would need 'W'.
            if (std::isdigit(static_cast<unsigned char>(Peek()))) return Number(true);
            if (!Unary()) return false;
            out_.Op('R');
            return true;
        }
        // Binary consumes a "&" between two operands, so one seen here, where an operand is due,
        // marks a reference.
        if (Peek() == '&') {
            ++pos_;
            char prefix = 0;
            uint16_t id;
            if (!VariableName(&id, &prefix)) return false;
            out_.Ref(id, prefix);
            return true;
        }
        return Primary();
    }

    bool Primary()
    {
        Blank();
        char c = Peek();
        if (c == '(') {
            ++pos_;
            if (!Binary(0)) return false;
            return Accept(")") || Fail("missing )");
        }
        if (std::isdigit(static_cast<unsigned char>(c))) return Number(false);
        if (c == '"' || c == '\'') return String();
        // The bracket belongs to the match, so a variable called "strength" is not mistaken for
        // str(. With a blank, as in "str (", the word is looked up as a variable instead.
        for (const char* function : {"str(", "num("}) {
            if (s_.compare(pos_, 4, function) == 0) {
                pos_ += 4;
                if (!Binary(0)) return false;
                if (!Accept(")")) return Fail("missing )");
                out_.Op(function[0] == 's' ? 's' : 'i');
                return true;
            }
        }
        char prefix = 0;
        uint16_t id;
        if (!VariableName(&id, &prefix)) return false;
        Blank();
        if (Peek() != '[') {
            out_.Var(id, prefix);
            return true;
        }
        // Open goes out before the indexes and Close after them. Both x[1][2] and x[1, 2] give the
        // same items: 'V', 1, 2, ')'.
        out_.Open(id, prefix);
        while (Accept("[")) {
            do {
                if (!Binary(0)) return false;
            } while (Accept(","));
            if (!Accept("]")) return Fail("missing ]");
        }
        out_.Close();
        return true;
    }

    // Writes *prefix only when one is present, so callers set it to 0 first. *id is set only on
    // success.
    bool VariableName(uint16_t* id, char* prefix)
    {
        Blank();
        if (Peek() == '`' || Peek() == '#') *prefix = s_[pos_++];
        if (Peek() == '$') {
            ++pos_;
            size_t start = pos_;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            if (start == pos_) return Fail("missing variable number");
            // strtoul returns its largest value on overflow, so even a very long number fails the
            // range check below.
            unsigned long number = std::strtoul(s_.substr(start, pos_ - start).c_str(), nullptr, 10);
            if (number > 0xFFFF) return Fail("variable number out of range");
            *id = static_cast<uint16_t>(number);
            return true;
        }
        size_t start = pos_;
        while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') ++pos_;
        if (start == pos_) return Fail("missing operand");
        auto found = names_.find(s_.substr(start, pos_ - start));
        if (found == names_.end()) return Fail("unknown variable " + s_.substr(start, pos_ - start));
        *id = found->second;
        return true;
    }

    bool Number(bool negative)
    {
        size_t start = pos_;
        if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            pos_ += 2;
            while (std::isxdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            // Hex digits give a 64-bit pattern, which is then read as signed: 0xFFFFFFFFFFFFFFFF
            // becomes -1 and ends up as a 'B' literal.
            uint64_t v = std::strtoull(s_.substr(start + 2, pos_ - start - 2).c_str(), nullptr, 16);
            out_.Int(static_cast<int64_t>(negative ? 0 - v : v));
            return true;
        }
        bool real = false;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        if (Peek() == '.') {
            real = true;
            ++pos_;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            real = true;
            ++pos_;
            if (Peek() == '-' || Peek() == '+') ++pos_;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        }
        std::string digits = s_.substr(start, pos_ - start);
        if (real) {
            double v = std::strtod(digits.c_str(), nullptr);
            out_.Real(negative ? -v : v);
        } else {
            // Unsigned, so that the smallest integer can be written as a negated literal.
            uint64_t v = std::strtoull(digits.c_str(), nullptr, 10);
            out_.Int(static_cast<int64_t>(negative ? 0 - v : v));
        }
        return true;
    }

    // Ends at the next quote of the same kind, so "it's" is one string. A backslash does not
    // protect a quote here.
    bool String()
    {
        char quote = s_[pos_++];
        size_t end = s_.find(quote, pos_);
        if (end == std::string::npos) return Fail("missing closing quote");
        out_.Str(s_.substr(pos_, end - pos_), quote);
        pos_ = end + 1;
        return true;
    }

    const std::string& s_;
    const VarNames& names_;
    size_t pos_ = 0;
    ExprCode out_;
    std::string error_;
};

} // namespace

// On failure the code assembled so far is dropped. Empty text is a failure too, with "missing
// operand at 0". A successful call clears an old message in *error.
std::string AssembleExpr(const std::string& text, const VarNames& names, std::string* error)
{
    Assembler assembler(text, names);
    if (!assembler.Run()) {
        if (error) *error = assembler.Error();
        return {};
    }
    if (error) error->clear();
    return assembler.Code();
}

} // namespace gamedata

// printf-style formatting over a typed argument list. Error texts come from game data
// (kvbin\kve.kbn), so a format is data: it never reads an argument the caller did not pass,
// and a conversion without an argument left prints as written. Each argument is converted
// by the kind it was passed as, so a "%s" given a number prints the number instead of
// reading memory. Well-typed calls print exactly as printf (the "C" locale) would; the
// Windows length "I64" is accepted beside "ll".
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct FormatArg {
    enum Kind : uint8_t { INT, UINT, REAL, TEXT, POINTER };
    Kind kind;
    uint8_t bytes; // width of the integer passed, after printf's promotion to int
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char* s;
        const void* p;
    };

    template <class T> FormatArg(T v) // NOLINT: implicit on purpose, the argument packs convert through it
    {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
            kind = TEXT;
            bytes = 0;
            s = v;
        } else if constexpr (std::is_floating_point_v<D>) {
            kind = REAL;
            bytes = 8;
            d = static_cast<double>(v);
        } else if constexpr (std::is_enum_v<D>) {
            kind = INT;
            bytes = sizeof(D) > 4 ? 8 : 4;
            i = static_cast<int64_t>(v);
        } else if constexpr (std::is_integral_v<D>) {
            bytes = sizeof(D) > 4 ? 8 : 4;
            if constexpr (std::is_signed_v<D> || sizeof(D) < 4) {
                kind = INT;
                i = static_cast<int64_t>(v);
            } else {
                kind = UINT;
                u = static_cast<uint64_t>(v);
            }
        } else if constexpr (std::is_pointer_v<D>) {
            kind = POINTER;
            bytes = sizeof(void*);
            p = static_cast<const void*>(v);
        } else {
            static_assert(sizeof(D) == 0, "format arguments are numbers, texts or pointers");
        }
    }
};

// Formats into `out` (capacity bytes, always NUL-terminated when capacity > 0). A longer
// result is cut at capacity - 1 bytes, never inside a double-byte character. Returns the
// length written.
size_t Str_Format(char* out, size_t capacity, const char* format, const FormatArg* args, size_t count);

// The arguments of a variadic call, typed; what the printf-style entry points hand on.
template <class... A> class FormatArgs {
public:
    explicit FormatArgs(const A&... args) : list_{FormatArg(args)..., FormatArg(0)} {}
    const FormatArg* data() const { return list_; }
    static constexpr size_t size() { return sizeof...(A); }

private:
    FormatArg list_[sizeof...(A) + 1]; // one spare, so that an empty call still has an array
};

template <class... A> size_t Str_Formatf(char* out, size_t capacity, const char* format, const A&... args)
{
    const FormatArgs<A...> list(args...);
    return Str_Format(out, capacity, format, list.data(), list.size());
}

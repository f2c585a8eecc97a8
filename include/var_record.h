// Script variables: one record per variable number, every variable an array of one value
// type with up to eight dimensions (a plain variable has one element). Numbers below
// SYSVAR_LIMIT are system variables, whose values are computed when read; their records only
// carry the type and dimensions their definitions give. The accessors are in vm/var.h.
#pragma once
#include <cstdint>

enum VarType : uint8_t { VAR_NONE = 0, VAR_INT = 1, VAR_REAL = 2, VAR_STRING = 3 };

inline constexpr int32_t SYSVAR_LIMIT = 1000;
inline constexpr int64_t VAR_MAX_ELEMENTS = 4000000;
inline constexpr int VAR_MAX_DIMS = 8;

struct VarRecord {
    uint8_t group;   // 1..4 from the definitions: selects variables for save data and re-initialisation
    uint8_t type;    // VarType; VAR_NONE until the variable is created
    int8_t dimCount; // 0..VAR_MAX_DIMS
    int32_t dims[VAR_MAX_DIMS + 1]; // sizes of the first dimCount dimensions; the rest stay 0
    int64_t count;                  // elements: the product of the sizes, 1 without dimensions
    // Only the array of the current type is meaningful; a re-creation with another type keeps
    // the others allocated.
    int64_t* ints;
    double* reals;
    char** strings;       // one NUL-terminated code page 932 buffer per element, or no buffer
    uint32_t* capacities; // bytes of each string buffer; 0 for g_varNoText or null
    int64_t stringCount;  // elements the string arrays hold
};

// The text of every string element made empty without a buffer of its own, capacity 0: the
// large arrays of empty strings scripts declare cost no allocation per element. Such an
// element holds this text or, as made by its declaration, null; readers see "" for both, a
// write gives the element its own buffer first; never freed.
extern char g_varNoText[1];

// One record per variable number 0 .. g_varCount - 1, made when the variable table loads.
extern VarRecord** g_varTable;
extern int32_t g_varCount;

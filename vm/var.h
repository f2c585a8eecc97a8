// Variables: the variable table, element accessors and creation. Element indexes are flat,
// row-major over the dimensions; an index outside the element count is ignored without a
// report (reads give 0, 0.0 or null, writes do nothing and return -1). Used only on the
// thread that runs the script machine.
#pragma once
#include "include/var_record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The record of variable `v`, or null when the table has no such number.
inline VarRecord* Var_Record(int32_t v)
{
    return v >= 0 && v < g_varCount ? g_varTable[v] : nullptr;
}

// Makes `count` zero-filled records (numbers 0 .. count - 1), freeing the previous table;
// 0, or -1 after reporting 100010.
int Var_AllocTable(int32_t count);
// Frees every record and its arrays; the table is then empty.
void Var_FreeTable();

int64_t Var_GetInt(int32_t v, int64_t i);
double Var_GetReal(int32_t v, int64_t i);
// The element's text, valid until the element is written again; null when out of range or
// not a string variable. A system string variable's element is refreshed first.
const char* Var_GetString(int32_t v, int64_t i);

// 0 stored; -1 out of range (no report) or after reporting 101140 for a variable of
// another type. An integer variable takes a real truncated toward zero, a real variable an
// integer converted.
int Var_SetInt(int32_t v, int64_t i, int64_t value);
int Var_SetReal(int32_t v, int64_t i, double value);
// 0 stored; -1 out of range, or after reporting 101140 (not a string variable) or 100010.
int Var_SetString(int32_t v, int64_t i, const char* text);
int Var_SetStringBytes(int32_t v, int64_t i, const char* bytes, size_t length);
// The element's empty value by the variable's type: 0, 0.0 or "". 0 stored, -1 when out of
// range or the variable has no type yet.
int Var_SetEmpty(int32_t v, int64_t i);
// No checks: grows the element's buffer to length + 1 when smaller, copies the bytes (NULs
// included) and a NUL. 0, or -1 after reporting 100010.
int Var_StoreStringBytes(int32_t v, int64_t i, const char* bytes, size_t length);

// Keeps the first `kept` bytes of the element's text and appends `length` bytes behind them
// and a NUL, as a string += leaves it; the bytes may lie in the element's own buffer. The
// buffer grows by doubling (up to what a script string holds), so that a text built piece
// by piece is not copied whole each time. No checks: the caller knows the element is a
// string the record holds. 0, or -1 after reporting 100010.
int Var_AppendStringBytes(int32_t v, int64_t i, size_t kept, const char* bytes, size_t length);

// Frees a string element's buffer; the shared empty text stays.
inline void Var_FreeText(char* text)
{
    if (text != g_varNoText) std::free(text);
}

// Counts the elements of `v` from its dimensions into its record: 0, or -1 after reporting
// 101100 (more than VAR_MAX_ELEMENTS) or 101110 (a size of 0 or less).
int Var_CountElements(int32_t v);
// Create the variable with its current dimensions, every element the initial value. On
// failure (reported) the variable reads as not created.
int Var_CreateInt(int32_t v, int64_t initial);
int Var_CreateReal(int32_t v, double initial);
int Var_CreateString(int32_t v, const char* bytes, size_t length);

// System variables are computed when read; the readers come with the system variables
// themselves. The element is already checked against the record's dimensions.
int64_t Var_ReadSystemInt(int32_t number, int64_t element);
double Var_ReadSystemReal(int32_t number, int64_t element);
// Writes the text into `buffer` (VAR_SYSTEM_TEXT_BYTES), emptied first.
void Var_ReadSystemString(int32_t number, int64_t element, char* buffer);
inline constexpr size_t VAR_SYSTEM_TEXT_BYTES = 4096;

// Double to integer as the machine converts everywhere: truncated toward zero; NaN and values
// outside the 64-bit range give INT64_MIN, the processor's "integer indefinite".
inline int64_t Vm_TruncToInt(double d)
{
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return INT64_MIN;
}

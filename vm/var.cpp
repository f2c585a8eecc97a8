// Variable records, their element accessors and their creation. Records live in one block
// made when the variable table loads; element arrays and string buffers are the records'
// own heap blocks, grown on demand and never shrunk, so repeated writes allocate nothing.
#include "vm/var.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "vm/decoded_body.h"
#include "vm/expr.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

VarRecord** g_varTable = nullptr;
int32_t g_varCount = 0;
char g_varNoText[1] = {};

namespace {

// From calloc, which leaves memory fresh from the kernel unwritten: the records of numbers a
// game never declares then cost no page at load (ZeroedArray writes a table this small).
struct FreeRecords {
    void operator()(VarRecord* records) const { std::free(records); }
};
std::unique_ptr<VarRecord[], FreeRecords> g_records;
std::unique_ptr<VarRecord*[]> g_recordPointers;
// Frees the records' arrays at exit, before the records themselves go.
struct TableRelease {
    ~TableRelease() { Var_FreeTable(); }
} g_tableRelease;
char g_systemText[VAR_SYSTEM_TEXT_BYTES];

// A zeroed array freed with std::free. calloc writes its zeros over a reused heap block,
// page by page; a large array cleared here is the kernel's zero pages until elements are set.
void* ZeroedArray(size_t n, size_t size)
{
    if (n > SIZE_MAX / size) return nullptr;
    void* p = std::malloc(n * size);
    if (p) Px_Clear(p, n * size);
    return p;
}

// The record when `i` is one of its elements, else null.
VarRecord* Element(int32_t v, int64_t i)
{
    VarRecord* rec = Var_Record(v);
    return rec && i >= 0 && i < rec->count ? rec : nullptr;
}

void FreeStrings(VarRecord* rec)
{
    if (rec->strings)
        for (int64_t k = 0; k < rec->stringCount; ++k) Var_FreeText(rec->strings[k]);
    std::free(rec->strings);
    std::free(rec->capacities);
    rec->strings = nullptr;
    rec->capacities = nullptr;
    rec->stringCount = 0;
}

void FreeArrays(VarRecord* rec)
{
    std::free(rec->ints);
    std::free(rec->reals);
    FreeStrings(rec);
    rec->ints = nullptr;
    rec->reals = nullptr;
}

// A failed creation leaves nothing readable behind: the type says "not created" and the
// count is 0, so no accessor can reach an array of the wrong size.
int Uncreated(VarRecord* rec)
{
    rec->type = VAR_NONE;
    rec->count = 0;
    return -1;
}

// Counts and then checks the type; the arrays of the type are made by the caller.
int Prepare(int32_t v, VarRecord** out)
{
    VarRecord* rec = Var_Record(v);
    if (!rec) return -1;
    rec->type = VAR_NONE;
    *out = rec;
    return Var_CountElements(v) == 0 ? 0 : Uncreated(rec);
}

// Makes the element array of a number type, every element `initial`.
template <class T> int CreateNumbers(int32_t v, T*& elements, T initial, uint8_t type)
{
    VarRecord* rec;
    if (Prepare(v, &rec) != 0) return -1;
    std::free(elements);
    elements = static_cast<T*>(std::malloc(static_cast<size_t>(rec->count) * sizeof(T)));
    if (!elements) {
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return Uncreated(rec);
    }
    for (int64_t k = 0; k < rec->count; ++k) elements[k] = initial;
    rec->type = type;
    return 0;
}

} // namespace

int Var_AllocTable(int32_t count)
{
    Var_FreeTable();
    ++g_vmDataGeneration;
    if (count <= 0) return 0;
    static_assert(std::is_trivially_default_constructible_v<VarRecord> && std::is_trivially_destructible_v<VarRecord>);
    std::unique_ptr<VarRecord[], FreeRecords> records(
        static_cast<VarRecord*>(std::calloc(static_cast<size_t>(count), sizeof(VarRecord))));
    std::unique_ptr<VarRecord*[]> pointers(new (std::nothrow) VarRecord*[static_cast<size_t>(count)]);
    if (!records || !pointers) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    for (int32_t v = 0; v < count; ++v) pointers[v] = &records[v];
    g_records = std::move(records);
    g_recordPointers = std::move(pointers);
    g_varTable = g_recordPointers.get();
    g_varCount = count;
    return 0;
}

void Var_FreeTable()
{
    // Decoded bodies point at the records.
    ++g_vmDataGeneration;
    for (int32_t v = 0; v < g_varCount; ++v) FreeArrays(g_varTable[v]);
    g_varTable = nullptr;
    g_varCount = 0;
    g_recordPointers.reset();
    g_records.reset();
}

int64_t Var_GetInt(int32_t v, int64_t i)
{
    VarRecord* rec = Element(v, i);
    if (!rec) return 0;
    if (v < SYSVAR_LIMIT) return Var_ReadSystemInt(v, i);
    return rec->type == VAR_INT ? rec->ints[i] : 0;
}

double Var_GetReal(int32_t v, int64_t i)
{
    VarRecord* rec = Element(v, i);
    if (!rec) return 0.0;
    if (v < SYSVAR_LIMIT) return Var_ReadSystemReal(v, i);
    return rec->type == VAR_REAL ? rec->reals[i] : 0.0;
}

const char* Var_GetString(int32_t v, int64_t i)
{
    VarRecord* rec = Element(v, i);
    if (!rec || rec->type != VAR_STRING) return nullptr;
    if (v < SYSVAR_LIMIT) {
        Var_ReadSystemString(v, i, g_systemText);
        g_systemText[sizeof g_systemText - 1] = '\0';
        if (Var_SetString(v, i, g_systemText) != 0) return nullptr;
    }
    return rec->strings[i] ? rec->strings[i] : g_varNoText;
}

int Var_SetInt(int32_t v, int64_t i, int64_t value)
{
    VarRecord* rec = Element(v, i);
    if (!rec) return -1;
    switch (rec->type) {
    case VAR_INT: rec->ints[i] = value; return 0;
    case VAR_REAL: rec->reals[i] = static_cast<double>(value); return 0;
    default: Err_ReportScript(ERR_VAR_TYPE, 1); return -1;
    }
}

int Var_SetReal(int32_t v, int64_t i, double value)
{
    VarRecord* rec = Element(v, i);
    if (!rec) return -1;
    switch (rec->type) {
    case VAR_INT: rec->ints[i] = Vm_TruncToInt(value); return 0;
    case VAR_REAL: rec->reals[i] = value; return 0;
    default: Err_ReportScript(ERR_VAR_TYPE, 1); return -1;
    }
}

int Var_SetString(int32_t v, int64_t i, const char* text)
{
    return Var_SetStringBytes(v, i, text, text ? std::strlen(text) : 0);
}

int Var_SetEmpty(int32_t v, int64_t i)
{
    const VarRecord* r = Var_Record(v);
    switch (r ? r->type : uint8_t{VAR_NONE}) {
    case VAR_INT: return Var_SetInt(v, i, 0);
    case VAR_REAL: return Var_SetReal(v, i, 0.0);
    case VAR_STRING: return Var_SetString(v, i, "");
    default: return -1;
    }
}

int Var_SetStringBytes(int32_t v, int64_t i, const char* bytes, size_t length)
{
    VarRecord* rec = Element(v, i);
    if (!rec) return -1;
    if (rec->type != VAR_STRING) {
        Err_ReportScript(ERR_VAR_TYPE, 1);
        return -1;
    }
    return Var_StoreStringBytes(v, i, bytes, length);
}

int Var_StoreStringBytes(int32_t v, int64_t i, const char* bytes, size_t length)
{
    VarRecord* rec = g_varTable[v];
    char*& buffer = rec->strings[i];
    if (length >= UINT32_MAX) {
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return -1;
    }
    if (rec->capacities[i] < length + 1) {
        // The source may lie in the old buffer's own bytes (a text joined to itself).
        char* grown = static_cast<char*>(std::malloc(length + 1));
        if (!grown) {
            Err_ReportScript(ERR_NO_MEMORY, 1);
            return -1;
        }
        if (length > 0) std::memcpy(grown, bytes, length);
        Var_FreeText(buffer);
        buffer = grown;
        rec->capacities[i] = static_cast<uint32_t>(length + 1);
    } else if (length > 0) {
        std::memmove(buffer, bytes, length);
    }
    buffer[length] = '\0';
    return 0;
}

int Var_AppendStringBytes(int32_t v, int64_t i, size_t kept, const char* bytes, size_t length)
{
    VarRecord* rec = g_varTable[v];
    char*& buffer = rec->strings[i];
    const size_t total = kept + length;
    if (total >= UINT32_MAX) {
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return -1;
    }
    if (rec->capacities[i] < total + 1) {
        const size_t doubled = std::min<size_t>(2 * static_cast<size_t>(rec->capacities[i]), EXPR_STRING_BYTES);
        const size_t capacity = std::max(total + 1, doubled);
        char* grown = static_cast<char*>(std::malloc(capacity));
        if (!grown) {
            Err_ReportScript(ERR_NO_MEMORY, 1);
            return -1;
        }
        // The appended bytes may lie in the old buffer, which stays until they are copied.
        if (kept > 0) std::memcpy(grown, buffer, kept);
        if (length > 0) std::memcpy(grown + kept, bytes, length);
        Var_FreeText(buffer);
        buffer = grown;
        rec->capacities[i] = static_cast<uint32_t>(capacity);
    } else if (length > 0) {
        std::memmove(buffer + kept, bytes, length);
    }
    buffer[total] = '\0';
    return 0;
}

int Var_CountElements(int32_t v)
{
    VarRecord* rec = Var_Record(v);
    if (!rec) return -1;
    int dims = rec->dimCount < 0 ? 0 : (rec->dimCount > VAR_MAX_DIMS ? VAR_MAX_DIMS : rec->dimCount);
    int64_t count = 1;
    for (int k = 0; k < dims; ++k) {
        // Every size must be positive: two negative sizes would otherwise multiply to a
        // count that looks valid.
        if (rec->dims[k] <= 0) {
            Err_ReportScript(ERR_VAR_EMPTY, 1);
            return -1;
        }
        count *= rec->dims[k];
        if (count > VAR_MAX_ELEMENTS) {
            Err_ReportScriptf(ERR_VAR_TOO_LARGE, 1, static_cast<int>(VAR_MAX_ELEMENTS));
            return -1;
        }
    }
    rec->count = count;
    return 0;
}

int Var_CreateInt(int32_t v, int64_t initial)
{
    VarRecord* rec = Var_Record(v);
    return rec ? CreateNumbers(v, rec->ints, initial, VAR_INT) : -1;
}

int Var_CreateReal(int32_t v, double initial)
{
    VarRecord* rec = Var_Record(v);
    return rec ? CreateNumbers(v, rec->reals, initial, VAR_REAL) : -1;
}

int Var_CreateString(int32_t v, const char* bytes, size_t length)
{
    VarRecord* rec;
    if (Prepare(v, &rec) != 0) return -1;
    FreeStrings(rec);
    size_t n = static_cast<size_t>(rec->count);
    rec->strings = static_cast<char**>(ZeroedArray(n, sizeof(char*)));
    rec->capacities = static_cast<uint32_t*>(ZeroedArray(n, sizeof(uint32_t)));
    if (!rec->strings || !rec->capacities || length >= UINT32_MAX) {
        FreeStrings(rec);
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return Uncreated(rec);
    }
    rec->stringCount = rec->count;
    if (length == 0) {
        // Nothing to allocate or write: a null text with capacity 0 reads as the empty text,
        // and a large array stays the kernel's untouched zero pages until elements are set.
        rec->type = VAR_STRING;
        return 0;
    }
    for (size_t k = 0; k < n; ++k) {
        char* s = static_cast<char*>(std::malloc(length + 1));
        if (!s) {
            Err_ReportScript(ERR_NO_MEMORY, 1);
            return Uncreated(rec);
        }
        if (length > 0) std::memcpy(s, bytes, length);
        s[length] = '\0';
        rec->strings[k] = s;
        rec->capacities[k] = static_cast<uint32_t>(length + 1);
    }
    rec->type = VAR_STRING;
    return 0;
}

// System variables: numbers below SYSVAR_LIMIT are windows into the engine's state (clock
// and timers, input codes, windows' reports and cursors, folders, the thread and its call
// frames, the message), computed when read; a few may be set. The readers are declared with
// the other accessors (vm/var.h); the writers here serve the assignment command, which
// evaluates the value by the variable record's type and ignores the operator. Every element
// index is bounded here, whatever dimensions the game declared. Frame thread only.
#pragma once
#include "vm/thread.h"

#include <cstddef>
#include <cstdint>

// The reader of integer system variable `number`: what Var_ReadSystemInt gives for it, without
// searching the number's family each time (the decoded expressions resolve it once).
SysIntReader Var_SystemIntReader(int32_t number);

// Integer system variable `number` := value. 0 written, or ignored for an element the
// variable does not have; -1 after reporting 101150 (fatal) for a number scripts may not set.
int Var_WriteSystemInt(int32_t number, int64_t element, int64_t value);
// String system variable `number` := the `length` bytes at `text` (up to a NUL). 0 written;
// -1 after reporting 101150 for a number scripts may not set, or 100242 for a path longer
// than its buffer (the path is left as it was).
int Var_WriteSystemString(int32_t number, int64_t element, const char* text, size_t length);

// Sets the counter of input code `code` keeping the sign the key machine gives it: while the
// code is held only a positive count is taken, while it is up only a negative one; anything
// else stores 0. Codes outside the table are ignored.
void Var_WriteKeyCounter(int code, int64_t value);

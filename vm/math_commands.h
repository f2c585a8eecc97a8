// The math commands: one function the expression language lacks per instruction
// (trigonometric, hyperbolic, exponential and logarithmic functions, roots, powers, absolute
// values, random integers, string checksums), and the projected position and scale of an
// object from an integer and a real parameter array. Run on the thread that runs the script
// machine only (the random generator is not shared).
#pragma once
#include <cstdint>

// Slot 61: the first function selector given decides; the result goes into the target
// (p0). 0, or -1 after a report.
int Cmd_MathFunction();
// Slot 62: reads the integer array p0 and the real array p1 and writes the position and the
// two scale factors into elements 31 to 34 of the real array (those it has). 0, or -1 after
// a report.
int Cmd_ProjectPosition();

// A random integer from the smaller to the larger of a and b, both included, from the next
// 32-bit draw: the span is computed in unsigned 64 bits, so the full 64-bit range (whose
// span wraps to 0) gives lo + the draw.
int64_t Math_RandomInRange(int64_t a, int64_t b);

// What the movie player and the Flash host share: the script's rectangle in logical screen
// units (changed parameter by parameter with assignment operators), its mapping onto the
// main window's output area, and the file name a script gives, kept in the engine's form and
// found on disk relative to the game folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct MediaRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Applies the given ones of parameters first .. first + 3 (x, y, width, height) to `rect`,
// each with its assignment operator. The binding has run.
void Media_AssignRect(MediaRect* rect, int first);

// A new file: the ones of those parameters the instruction does not give start afresh, x
// and y at 0, width and height at the main window's logical size.
void Media_DefaultRect(MediaRect* rect, int first);

// The rectangle on the main window's client area: moved by the output offsets and scaled
// by output size over logical size (integers; unscaled while a logical size is 0).
MediaRect Media_OutputRect(const MediaRect& rect);

// The first of parameters first .. last the instruction gives, or -1.
int Media_FirstGiven(int first, int last);

// Stores a query's answer into the variable element the argument in `slot` names: 0, also
// for an element outside the variable (skipped); -1 after a report (a string variable:
// 101140), which ends the turn.
int Media_StoreAnswer(int slot, int64_t value);

// Copies a script's file name into `out` lower-cased with "/" turned into "\". False, with
// `out` emptied, when it does not fit in `outBytes` (terminating NUL included).
bool Media_KeepName(const char* name, char* out, size_t outBytes);

// The real path of a game file named relative to the game folder (absolute names as they
// stand), when it exists as a plain file that opens for reading.
bool Media_FindFile(const char* name, std::string* real);

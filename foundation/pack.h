// Pack archives (.kpf): the survey that indexes every pack at start-up, the pack probe and
// the pack reader of the file sources.
#pragma once
#include "include/file_locator.h"

// Builds the index over every pack in "." and "pac" and the update packs; 0 or -1.
int Pack_Survey();

// The pack probe: 2 found, 0 absent, -2 when the pack holding a candidate cannot be opened.
int Pack_FindEntry(FileLocator* loc, const char* name);

// The pack reader: fills loc->size and loc->data; 0, or negative after a report.
int Pack_ReadEntry(FileLocator* loc, const char* name);

// Pack archives. (First cut: no packs are known yet, so every probe misses.)
#include "foundation/pack.h"

int Pack_Survey() { return 0; }

int Pack_FindEntry(FileLocator*, const char*) { return 0; }

int Pack_ReadEntry(FileLocator*, const char*) { return -1; }

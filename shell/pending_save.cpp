// Stand-in for the save data writer: no record is ever pending, so there is nothing to drop.
// Replaced by the save data writer.
#include "shell/pending_app.h"

void Sd_DropPending(int) {}

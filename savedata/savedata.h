// Save data: files in the save folder holding records of variables, variable groups and
// layer pictures. The writer collects pending records and writes them to a file (command
// slots 84 to 86); the reader restores records into variables and layers (slot 55).
#pragma once

// Drops pending record `index` (0..1023), or every one for -1, without writing it.
void Sd_DropPending(int index);

// Slot 84: collects records and writes them. Slot 85: drops pending records. Slot 86: takes
// its arguments and does nothing. Slot 55: reads a record back.
int Cmd_SaveRecords();
int Cmd_DropPendingRecords();
int Cmd_SaveNoOp();
int Cmd_LoadSaveRecord();

// The script commands that work with files: command slot 8 reads comma-separated text into
// a string array or counts its fields, slot 21 preloads pictures and sounds, exports a
// layer as BMP, PNG or JPEG, creates folders, copies and deletes files and opens a file with
// its program, slot 22 answers whether a folder, file, picture or sound exists, a file's
// size and the program that opens it. Each binds its instruction's arguments first
// (Arg_Bind) and reads parameter p through g_paramSlot. 0 to go on with the script, -1 after
// an error (reported, fatal). Copies, deletions and opening fail without a word.
#pragma once
#include "include/command_codes.h"

// Slot 8: the file named by parameter 0 read from the file sources; with parameter 2 its
// fields go to elements 0, 1, ... of the string array parameter 3 names, with parameter 1
// their count goes to the element parameter 3 names.
int Cmd_ReadCsv();
// Slot 21: in this order preloads, export, folder creation, copy, deletion and opening, each
// when its parameters ask for it.
int Cmd_FileOperation();
// Slot 22: one answer into the element parameter 7 names.
int Cmd_FileQuery();

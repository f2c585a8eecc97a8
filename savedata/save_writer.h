// The save writer's pieces: pending records and how one is built. A pending record is held
// exactly as it goes into the file after its record number: the 12-byte header and the stored
// bytes. Internal to the save data commands and their tests. Runs on the thread that runs the
// script machine; nothing here is guarded.
#pragma once
#include "savedata/save_format.h"

#include <cstddef>
#include <cstdint>

struct LayerRecord;

// Index = record number - 1; a size of 0 means no record is pending.
extern uint8_t* g_sdPending[SD_RECORD_SLOTS];
extern size_t g_sdPendingSize[SD_RECORD_SLOTS];

// What one record holds.
struct SdRecordSource {
    const LayerRecord* layer; // a layer's picture, when not null
    int32_t variable;         // otherwise this variable,
    bool whole;               // whole, or only
    int64_t element;          // this element of it
};

// The bytes a record takes in the file after its number: the 12-byte header and its body
// uncompressed (a layer: 8 + 1600 + width x height x 4; a whole variable: 12 + 4 per
// dimension + the data; one element: 20 for a number, 16 + its length for a string).
uint64_t Sd_MeasureRecord(const SdRecordSource& source);

// The room zlib may need to compress `bytes` bytes (its own bound, so no body can overflow
// its buffer however little it compresses).
uint64_t Sd_CompressBound(uint64_t bytes);

// Builds the pending record `index` (0..1023) from one source, or from every variable of
// group `group` (1..4) and value type `type` (1..3) when `group` is nonzero, in the buffer the
// record of that number had in the last save when there is one. 0, or -1 after the memory
// box ("メモリ不足です.") or 108070 (a variable whose data a load would refuse), with nothing
// left pending.
int Sd_BuildPending(int index, const SdRecordSource& source, int group, int type);

// Writes every pending record into the save file `file`: a new file, or the records appended
// to it, or the file rewritten with pending records in place of stored ones of their numbers.
// The file is replaced whole (a temporary file, synced, renamed over it), so a failure leaves
// it as it was. 0 with no record left pending (their buffers kept for the next save's
// records); -1 after a report (102140, 108030, 108040, 100010) or the bad-number box, with
// every record still pending.
int Sd_WritePending(int command, const SdFileName& file);

// A layer record as save data carries it: a 1600-byte block in the layout games' save files
// have always held (32-bit fields, naturally aligned, little-endian), written field by field
// whatever our in-memory record looks like. Pointers are written as zero: an address means
// nothing in another run. Readers take only the width and the height from a block.
#pragma once
#include "include/layer_record.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t LAYER_SAVE_BLOCK_BYTES = 1600;
inline constexpr size_t LAYER_SAVE_WIDTH_AT = 120;
inline constexpr size_t LAYER_SAVE_HEIGHT_AT = 124;

// Writes the record's block into `block` (LAYER_SAVE_BLOCK_BYTES bytes).
void Layer_WriteSaveBlock(const LayerRecord& record, uint8_t* block);
// The width and height a block holds.
void Layer_ReadSaveBlockSize(const uint8_t* block, int32_t* width, int32_t* height);

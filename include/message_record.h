// The one message being built and typed out: its text bytes and the parallel stream of
// operations with their drawing attributes, the message style (mirroring text style slot 0),
// the pen and the typewriter's place. The text display owns it; the script machine reads and
// writes the text and operation bytes as system variables. Created once at start-up
// (g_message stays null before) and never freed; frame thread only.
#pragma once
#include <cstdint>

struct TreeNode;

// Entries of every per-message array (text bytes, operations, attributes).
inline constexpr int MSG_ARRAY_ENTRIES = 8192;
inline constexpr int MSG_TEXT_LIMIT = 8190;   // text bytes a message may hold
inline constexpr int MSG_APPEND_LIMIT = 1024; // bytes one appended value may add

struct MessageRecord {
    TreeNode* textLayer; // the layer that receives the glyphs; null: none
    int32_t charDelay;   // ms per double-byte character; single-byte ones take half
    int32_t endNewline;  // what closing a message appends: a newline, a clear, a click wait
    int32_t endClear;
    int32_t endClick;
    int32_t penX; // in the text layer, top of the current line
    int32_t penY;
    int8_t display; // 1 typed out, 0 dropped undrawn, other: closed without drawing
    // The message style.
    int32_t size;    // glyph width and font size, 0..256
    int32_t height;  // glyph height and line advance, 0..256
    int32_t colour;  // 0xRRGGBB
    int32_t colour2; // -1: as colour
    int8_t gradient; // 0..8
    int8_t rotation; // 0..8
    int8_t bold;
    int8_t blend;  // 0 replace the glyph cell, 1 blend over the layer
    int8_t smooth; // 1 supersampled glyphs, other 1-bit
    uint8_t waitingClick;
    uint8_t resetPending;
    uint8_t restartTiming;
    // MSG_ARRAY_ENTRIES entries each; text and ops are NUL-terminated.
    char* text;
    uint8_t* ops;
    int16_t* opSize;
    int16_t* opHeight;
    int16_t* opDelay;
    int32_t* opColour;
    int32_t* opColour2;
    uint8_t* opGradient;
    uint8_t* opRotation;
    uint8_t* opBold;
    int32_t textLength;
    int32_t opCount;
    int32_t textPos; // the typewriter's next text byte and next operation
    int32_t opPos;
};

extern MessageRecord* g_message;

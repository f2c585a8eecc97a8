// Script threads: the record every node of the script-thread tree carries, and the frames of
// its block, call and loop stacks. A thread stands at an instruction of one script body,
// waits for frames, a deadline or a message, and keeps what its calls pass back and forth.
// The interpreter and the thread commands are in vm/thread.h.
#pragma once
#include <cstdint>

struct ScriptBody;

// Every stack holds at most this many frames; opening the 64th is refused (101600).
inline constexpr int NEST_LIMIT = 64;
// Call arguments, return values and thread slots are numbered 1..16; entry 0 stays 0.
inline constexpr int CALL_VALUES = 16;

// A growable NUL-terminated code page 932 text; null until first written.
struct FrameString {
    char* text;
    uint32_t capacity; // bytes of the buffer
};

struct BlockFrame {
    uint8_t loopDepth; // the loop depth when the block opened
    uint32_t begin;    // the block-begin instruction
    uint32_t end;      // the block-end instruction
};

struct LoopFrame {
    uint8_t blockDepth; // the block depth when the loop opened
    uint32_t begin;     // the instruction after the loop-begin instruction
    uint32_t end;       // the loop-end instruction
    int64_t counter;    // from 1
    int64_t limit;      // 0 skips the loop, -1 repeats it until broken
};

// Frame d of a thread at call depth D > d holds what the call at depth d saved; frame D
// holds the arguments of the running subroutine and receives the values it returns from a
// call one deeper.
struct CallFrame {
    uint8_t blockDepth; // the depths at the call
    uint8_t loopDepth;
    uint32_t returnPc;
    uint16_t script;
    uint32_t line; // the line of the call instruction
    int64_t ints[CALL_VALUES + 1];
    double reals[CALL_VALUES + 1];
    FrameString strings[CALL_VALUES + 1];
    int64_t returnInts[CALL_VALUES + 1];
    double returnReals[CALL_VALUES + 1];
    FrameString returnStrings[CALL_VALUES + 1];
    int8_t argCount;
    uint8_t argGiven[CALL_VALUES + 1];
    int8_t returnCount;
    uint8_t returnGiven[CALL_VALUES + 1];
};

struct ThreadRecord {
    uint64_t passStamp;      // the pass counter of the last pass the thread ran in
    uint8_t system;          // 1 for "SYSTEM": it cannot be ended
    uint8_t waitsForMessage; // set by the message-end command, cleared by the text display
    int32_t messageValue1;   // stored by the message-end command for the text display
    int32_t messageValue2;
    uint8_t run1; // the thread runs while run1 & run2 is nonzero
    uint8_t run2;
    uint32_t frameWait;     // passes still to wait
    uint32_t deadline;      // milliseconds of the engine clock, while hasDeadline
    uint8_t hasDeadline;    // a deadline of its own, so a deadline that wraps to 0 still counts
    uint32_t pc;            // the next instruction to run
    const ScriptBody* body; // the loaded body of `script`; null before the first entry
    uint16_t script;
    int8_t blockDepth;
    BlockFrame* blocks[NEST_LIMIT];
    int8_t callDepth;
    CallFrame* calls[NEST_LIMIT];
    int8_t loopDepth;
    LoopFrame* loops[NEST_LIMIT];
    // How many block and loop frames from depth 0 on are made (frames stay until the thread
    // ends): a depth below it has its frame and all below it.
    uint8_t blockFrames;
    uint8_t loopFrames;
    // Start values and the slots system variables 61 to 63 read.
    int64_t intSlots[CALL_VALUES + 1];
    double realSlots[CALL_VALUES + 1];
    FrameString stringSlots[CALL_VALUES + 1];
};

// The text display: the one message (include/message_record.h) built by the message
// commands and typed out into its text layer with waits and line breaking, the glyphs drawn
// with outline, shadow and gradient (text/glyph.h), the font list and the eight text style
// slots. The start-up creates the message and the font list; the interpreter releases
// threads that wait for a message (Text_StepMessage, vm/thread.h). Everything here runs on
// the thread that runs the frame steps.
#pragma once
#include "include/message_record.h"

#include <cstddef>
#include <cstdint>

struct TreeNode;

// Error codes of the message and the fonts. Texts come from kvbin\kve.kbn.
enum TextErrCode : int {
    ERR_MSG_FULL = 102000,        // the message would pass its text or operation limit
    ERR_MSG_APPEND_LONG = 102030, // one appended value longer than MSG_APPEND_LIMIT
    ERR_FONT_CREATE = 102040,     // a face could not be opened
    ERR_FONT_NUMBER = 101240,     // a face number above the list (command, parameter, number, count)
    ERR_MSG_BAD_OP = 900010,      // an operation code outside the table (system variable 116 written)
};

// Operation codes of the message's stream; 0 ends it.
enum MsgOp : uint8_t {
    MSG_OP_CHAR1 = '1', // a single-byte character
    MSG_OP_CHAR2 = '2', // a double-byte character
    MSG_OP_CLICK = 'C', // wait for an advance input
    MSG_OP_END = 'E',   // end of the message; draws nothing
    MSG_OP_CLEAR = 'P', // clear the text layer, pen to (0, 0); 'p' acts the same
    MSG_OP_NEWLINE = 'R', // pen x to 0, pen y down by the op's height; 'r' acts the same
};

// The shared scratch text: the character being drawn, and the texts the Flash host formats.
inline constexpr size_t TEXT_SCRATCH_BYTES = 4096;
extern char g_scratchText[TEXT_SCRATCH_BYTES];

// Input codes (include/input_codes.h) that advance the message (0..3: pressed this frame)
// and skip it (4..7: held); 1023 is a code no input presses.
inline constexpr int MSG_INPUT_CODES = 8;
inline constexpr int32_t MSG_INPUT_NONE = 1023;
extern int32_t g_msgInputCodes[MSG_INPUT_CODES];

// While set, character delays are skipped (a skip held, or an advance pressed while typing).
extern int32_t g_msgFastForward;
// The engine clock (ms) from which the current operation's delay counts.
extern uint32_t g_msgTimeBase;

// The characters that must not start a line (23 entries of 4 bytes, NUL-terminated), then
// "？", "！", "（", "『", "「" that the pair and bracket rules use.
inline constexpr int LINE_START_ENTRIES = 23;
extern const char g_lineStartTable[LINE_START_ENTRIES + 5][4];

// Creates the message record g_message (once; later calls only hook it up again): 0, or 1
// after reporting 100010 when it could not be made.
int Text_CreateMessage();
// Clears the message when a reset is pending (resetPending), else does nothing.
void Text_ResetMessage();
// Runs the operation stream from opPos into the text layer as far as the delays allow.
void Text_Typewriter();
// True while the message stands at a click operation with nothing to fast-forward: until a
// press, its frames change nothing.
bool Text_StandsAtClick();
// 0 when the current character may be drawn now, nonzero while its delay runs.
int Text_CharDelay();
// The line rules before a character: 0 draws it at the pen; nonzero when its operation is
// finished (drawn by the rule itself, or the rest of the text dropped at the bottom).
int Text_WrapLine(TreeNode* layer);

// The eight style slots, and the font list with every slot's face filled when either is
// first asked for (Font_Count, a face query or a style command); 0.
int Font_BuildList();
// Gives back the eight style slots' fonts and glyph surfaces (shutdown).
void App_ReleaseGlyphSurfaces();

// Slot 27: sets a text style slot. Slot 28: stores one of its values into a script variable.
int Cmd_TextStyle();
int Cmd_TextStyleQuery();
// Slot 79: closes the message and parks the thread until it has been shown. Slot 96 sets the
// message's settings (and may append to it), slot 97 stores one of them into a script
// variable. Slots 106 and 110 append a text and a value.
int Cmd_MessageEnd();
int Cmd_MessageSet();
int Cmd_MessageGet();
int Cmd_MessageAppendText();
int Cmd_MessageAppendValue();

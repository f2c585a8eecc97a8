// The text display: the one message (include/message_record.h) built by the message
// commands and typed out into its text layer with waits and line breaking, the glyphs drawn
// with outline, shadow and gradient, the font list and the eight text style slots. The
// start-up creates the message and the font list; the interpreter releases threads that
// wait for a message (Text_StepMessage, vm/thread.h).
#pragma once
#include "include/message_record.h"

#include <cstddef>

// The shared scratch text: the character being drawn, and the texts the Flash host formats.
inline constexpr size_t TEXT_SCRATCH_BYTES = 4096;
extern char g_scratchText[TEXT_SCRATCH_BYTES];

// Creates the message record g_message: 0, or 1 when it was not created.
int Text_CreateMessage();
// The font list and the eight style slots; 0.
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

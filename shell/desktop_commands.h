// Script commands that talk to the player through the desktop: the message box (with its
// button sets and the answer stored for the script), the end of the program with an
// optional start of a new copy on the same game, the clipboard, registry values and the
// screen options. The cursor and the tray icon are in shell/cursor.h.
#pragma once
#include "include/engine_texts.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Set by the end command: the program starts itself again on the same game after shutdown.
extern uint8_t g_restartOnExit;
// 1 at start: the desktop's screen saver may not start while the main window is active
// (screen options command).
extern uint8_t g_blockScreenSaver;

// Command 10: p0 caption, p1 text, p11 the number answer (1 OK or Yes, 2 Cancel of OK/Cancel
// or No, 3 Cancel of Yes/No/Cancel), p13 OK/Cancel, p14 Yes/No, p15 Yes/No/Cancel, p18 the
// default button (2 second, 3 third), p19 the icon (1 information, 2 question, 3 warning,
// 4 error). With p16 it would be the input dialog, which needs the dialog toolkit: that is
// reported (900036) instead of pretended.
int Cmd_MessageBox();
// Command 14: p0 restart after the end; stops the run, which the frame step then ends.
int Cmd_EndProgram();

// The answer of a box with the button set of p13/p14/p15 (`buttons`: 0 OK, 13, 14 or 15)
// as the script stores it; `pressed` is the button id, or -1 for a box closed without one.
int64_t Box_AnswerValue(int buttons, int pressed);

// Slots 5 to 7: text to the clipboard, text from it, and a command that only takes its
// arguments. Slots 74 and 76: the same for registry values. Slot 91: the screen options
// (screen saver, running in the background, the logical size, the script timers).
int Cmd_ClipboardPut();
int Cmd_ClipboardGet();
int Cmd_ClipboardNoOp();
int Cmd_RegistryNoOp();
int Cmd_RegistryRead();
int Cmd_ScreenOptions();

// The clipboard's text (code page 932) as command 6 hands it to the script: at most 1024
// bytes up to the NUL, bytes 0..31 dropped, a lead byte without its trail byte dropped.
std::string Clip_ScriptText(const std::string& cp932);

// There is no registry here: every read fails (-1) with an empty buffer, and command 76
// then gives its target 0 or the empty string.
int Sys_ReadRegistryValue(const char* root, const char* subKey, const char* valueName, char* buffer, size_t size);

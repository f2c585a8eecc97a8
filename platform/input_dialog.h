// The text-input dialog: a caption, a prompt, an edit line with an initial text and an
// optional length limit, and one button, OK; it can only be left with OK (or Return). Drawn
// by the engine with the glyph rasteriser, so Japanese shows on any desktop; typed text
// comes through the desktop's input method.
#pragma once
#include <deque>
#include <string>

struct PlatInputDialog {
    std::string caption; // UTF-8
    std::string prompt;  // UTF-8, lines separated by LF
    std::string initial; // UTF-8
    int limitBytes = 0;  // above 0: at most this many bytes of code page 932
};

// Runs the dialog modally on the main thread and gives the text entered (UTF-8). Without a
// desktop (no video, or SDL's dummy or offscreen driver), "caption: prompt" goes to standard
// error and the initial text is the answer; QUORVA_BOXES=stderr does not apply, as typed text
// has no default to take. Any thread.
std::string Plat_RunInputDialog(const PlatInputDialog& dialog);

// Tests: the next dialogs answer these texts, one each, instead of waiting for the player.
void Plat_QueueInputAnswer(const std::string& utf8);
void Plat_ClearInputAnswers();

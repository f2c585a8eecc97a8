// Modal message boxes on the desktop, with the headless fallback that tests and players read:
// when no box can be shown (SDL's dummy or offscreen video driver, no display, or the box
// fails), the caption and text go to standard error as one block "caption: text" and the
// default button is taken. QUORVA_BOXES=stderr in the environment asks for the same on a
// real display, so that a run in a real window can be driven without anyone at the boxes.
#pragma once

struct PlatBoxButton {
    int id;
    const char* label; // UTF-8; a Windows mnemonic "&" is dropped, "&&" shows one "&"
};

// What the box shows beside its text. The desktop's boxes have no question mark: a question
// shows as information.
enum PlatBoxIcon {
    PLAT_BOX_ICON_NONE,
    PLAT_BOX_ICON_INFO,
    PLAT_BOX_ICON_QUESTION,
    PLAT_BOX_ICON_WARNING,
    PLAT_BOX_ICON_ERROR
};

struct PlatBox {
    const char* caption; // UTF-8
    const char* text;    // UTF-8, lines separated by LF
    const PlatBoxButton* buttons;
    int buttonCount;
    int defaultId; // the button Return picks, and the answer when no box can be shown
    int icon = PLAT_BOX_ICON_NONE;
};

// Shows the box and waits for it; the id of the button pressed, -1 when the box was closed
// without one, or the default id when no box could be shown.
int Plat_ShowMessageBox(const PlatBox& box);

// True when boxes cannot be shown and go to standard error instead.
bool Plat_DialogsHeadless();

// Writes the block "caption: text\n" to standard error in one piece.
void Plat_WriteBoxToStderr(const char* caption, const char* text);

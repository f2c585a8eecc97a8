// Modal message boxes drawn by the engine: caption (the window's title), an icon, the text
// wrapped to the box, and a row of push buttons, with the glyph rasteriser's Japanese gothic
// so that Japanese shows on any desktop. The box takes the keyboard: Return or Space presses
// the focused button (the default one at first), Tab, Shift+Tab and the arrows move the
// focus, a button's "&" letter presses it, Escape and the window's close button answer the
// cancel button where the box has one and do nothing where it has none.
//
// The headless fallback that tests and players read: when no box can be shown (SDL's dummy
// or offscreen video driver, no display, no face for the text, or the window fails), the
// caption and text go to standard error as one block "caption: text" and the default button
// is taken. QUORVA_BOXES=stderr in the environment asks for the same on a real display, so
// that a run in a real window can be driven without anyone at the boxes.
#pragma once
#include "platform/window.h"

#include <string>
#include <vector>

struct PlatBoxButton {
    int id;
    const char* label;     // UTF-8; "&x" makes x its key, "&&" shows one "&"
    bool disabled = false; // shown greyed: never focused, pressed or answered
};

// What the box shows beside its text.
enum PlatBoxIcon {
    PLAT_BOX_ICON_NONE,
    PLAT_BOX_ICON_INFO,
    PLAT_BOX_ICON_QUESTION,
    PLAT_BOX_ICON_WARNING,
    PLAT_BOX_ICON_ERROR
};

struct PlatBox {
    const char* caption; // UTF-8
    const char* text;    // UTF-8, lines separated by LF (a CR is dropped)
    const PlatBoxButton* buttons;
    int buttonCount;
    int defaultId; // the button focused at first, and the answer when no box can be shown
    int icon = PLAT_BOX_ICON_NONE;
    // The answer of Escape and the window's close button; -1 when they do nothing (a box
    // without a cancel button must be answered with one of its buttons).
    int cancelId = -1;
    // A report: a box of fixed size whose text scrolls in a field and can be selected and
    // copied, however long it is (see report_box.h).
    bool report = false;
    // Called with a pressed button's id before the box would end: true when the call has
    // done that button's work and the box stays up. Null: every press ends the box.
    bool (*pressed)(void* context, int id) = nullptr;
    void* context = nullptr;
};

// Shows the box over the main window (when there is one) and waits for it; the id of the
// button pressed, -1 when the program was asked to quit meanwhile, or the default id when no
// box could be shown. Any thread: the box runs on the main thread.
int Plat_ShowMessageBox(const PlatBox& box);

// True when boxes cannot be shown and go to standard error instead.
bool Plat_DialogsHeadless();

// Writes the block "caption: text\n" to standard error in one piece.
void Plat_WriteBoxToStderr(const char* caption, const char* text);

// Where the box puts its parts, in pixels of its client area. Lines are the text as wrapped.
struct PlatBoxLayout {
    int width = 0;
    int height = 0;
    PlatRect icon; // empty without an icon
    int textX = 0;
    int textY = 0; // the first line's cell
    int lineHeight = 0;
    std::vector<std::string> lines;
    int bandTop = 0;               // the button band's top edge
    std::vector<PlatRect> buttons; // in the box's order, left to right
};

// The layout the box is drawn with; all zero when no face for the text can be opened.
PlatBoxLayout Plat_LayoutMessageBox(const PlatBox& box);

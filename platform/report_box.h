// Report boxes: a message box for a text of any length (the error dialog's report). The box
// has one fixed size, small enough for any screen: the text sits in a read-only field with
// a vertical scroll bar, wrapped to the field's width, and the buttons stand below it,
// right-aligned. The text scrolls by the wheel, the scroll bar and the keys (arrows, Page Up
// and Page Down, Ctrl+Home and Ctrl+End in the field); it is selected by dragging over it
// (Shift+click extends, a double click takes a word), all of it by Ctrl+A or by tabbing into
// the field, and Ctrl+C or Ctrl+Insert copies the selection to the clipboard. Tab moves
// between the field and the buttons; Return presses the focused button, or the default one
// from the field; Alt with a button's letter (the letter alone on a button) presses it.
#pragma once
#include "platform/message_box.h"

#include <optional>
#include <string>
#include <vector>

struct PlatGlyphFont;
struct SDL_Window;

// Where the box puts its parts, in pixels of its client area.
struct PlatReportLayout {
    int width = 0;
    int height = 0;
    PlatRect field;     // the text field, its frame included
    PlatRect scrollBar; // inside the field's frame, at its right edge
    int textX = 0;
    int textY = 0; // the first visible line's cell
    int lineHeight = 0;
    int visibleLines = 0;
    std::vector<std::string> lines; // the text as wrapped, each line as drawn
    std::vector<PlatRect> buttons;  // in the box's order
};

// The layout the box is drawn with; all zero when no face for the text can be opened.
PlatReportLayout Plat_LayoutReportBox(const PlatBox& box);

// Shows the box over `owner` (or none) on the main thread, with `font` for its text, and
// waits for its answer; nothing when its window cannot be made. Platform-internal: callers
// go through Plat_ShowMessageBox.
std::optional<int> Plat_RunReportBox(const PlatBox& box, PlatGlyphFont* font, SDL_Window* owner);

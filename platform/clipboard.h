// The desktop's clipboard (the CLIPBOARD selection on X11), as UTF-8 text. Where no desktop
// clipboard exists (headless), SDL keeps one inside the process. Any thread.
#pragma once
#include <string>

// Puts the text on the clipboard; false when the desktop refused it.
bool Plat_ClipboardSetText(const std::string& utf8);
// The clipboard's text; false when it holds none (it then stays as it is).
bool Plat_ClipboardGetText(std::string* utf8);

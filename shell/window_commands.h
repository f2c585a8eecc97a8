// The window commands: scripts open, place, hide, flash and shape the four windows and read
// their state (command slots 103 to 105).
#pragma once

// Slot 103: creates a sub-window or changes any window. Slot 104: hides a sub-window.
// Slot 105: stores one of a window's values into a script variable.
int Cmd_WindowSet();
int Cmd_WindowHide();
int Cmd_WindowInfo();

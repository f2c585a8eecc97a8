// Programs started for the author: the editor that opens a failing script at its line.
#pragma once
#include <string>
#include <vector>

// The command that opens `fileUtf8` for editing: the program the author names in $VISUAL or
// $EDITOR (with any arguments written there), else the program of the desktop's default
// handler for the file's type (xdg-mime). Empty when there is none.
std::vector<std::string> Plat_FindAssociatedProgram(const std::string& fileUtf8);

// Starts argv[0] (looked up on PATH) with the other entries as its arguments and does not
// wait for it; the child is reaped in the background. False when it could not be started.
bool Plat_StartProgram(const std::vector<std::string>& argv);

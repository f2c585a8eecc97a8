// The program's own lines on its standard output and standard error (the command line's
// usage, version and mistakes, and the boxes of a headless run), each written whole.
#pragma once
#include <string>

void Plat_WriteStandardOutput(const std::string& text);
void Plat_WriteStandardError(const std::string& text);

// The program's own location and the current folder, as the file system spells them (UTF-8).
#pragma once
#include <string>

// The running executable's full path, with symbolic links resolved; empty when unknown.
std::string Plat_ExecutablePath();

// The absolute path of `path` with links resolved and letter case as on disk, when it names
// an existing folder; empty otherwise.
std::string Plat_RealFolder(const std::string& path);
// The same for a regular file (links resolved); empty when `path` names none.
std::string Plat_RealFile(const std::string& path);
// Why `path` cannot be a game folder, in the system's words ("No such file or directory",
// "Not a directory", "Too many levels of symbolic links", "Permission denied"); empty
// when it names a folder that can be entered.
std::string Plat_FolderProblem(const std::string& path);

std::string Plat_CurrentFolder();
bool Plat_SetCurrentFolder(const std::string& real);

// True when a new file can be created and written in the real folder `real`: a temporary
// file named with `prefix` is made there and removed again at once.
bool Plat_CanCreateFileIn(const std::string& real, const char* prefix);

// The user's folders that stand in for the Windows special folders, from the XDG base and
// user directory settings. Neither is created or checked for existence; both are absolute
// UTF-8 paths without a final "/", empty only when the user has no home folder at all.
#pragma once
#include <string>

// AppData: $XDG_DATA_HOME, else ~/.local/share.
std::string Plat_AppDataFolder();

// My Documents: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset),
// else ~/Documents when that folder exists, else the home folder (as xdg-user-dir answers).
std::string Plat_DocumentsFolder();

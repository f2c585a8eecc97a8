// Finding game files on disk. Games name their files in code page 932, with "\" separators
// and in any letter case; on disk the names are UTF-8 in whatever case they were unpacked
// with. A name is mapped component by component: an exact match first, then a match that
// ignores ASCII letter case. A real path is never lower-cased and then opened.
#pragma once
#include <string>

enum PlatPathKind { PLAT_PATH_NONE = 0, PLAT_PATH_FILE = 1, PLAT_PATH_FOLDER = 2, PLAT_PATH_OTHER = 3 };

// Maps a game name (code page 932, "\" or "/" separators, relative to the current folder or
// absolute) onto the path the file system spells. True when every component exists; `real`
// then holds the absolute UTF-8 path. When a component is missing the result is false and
// `real` holds the existing part as spelled on disk followed by the rest as written, which
// is the path to create.
bool Plat_ResolveGameName(const char* name, std::string* real);

// What a real path names (following symbolic links).
PlatPathKind Plat_PathKind(const std::string& real);

// Names that start with `engineForm` (the game folder as the engine spells it: code page
// 932, "\" separators) start at the real folder `real`, even when the folder's name holds
// characters code page 932 cannot.
void Plat_SetGameFolderAlias(const std::string& engineForm, const std::string& real);

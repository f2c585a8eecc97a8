// What the file commands do with files and folders, over game names: code page 932, "\" or
// "/" separators, any letter case, relative to the game folder (platform/game_names.h maps
// them onto the disk, where names are UTF-8). Copies, deletions and folders touch only the
// disk; the existence tests look through every file source. Nothing here reports: the
// commands that use these give no word when a copy or deletion fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t FILE_FOLDER_PATH_MAX = 263; // the longest path File_MakeDirs takes

// Creates the folder named by the text before the path's last separator and every folder on
// the way to it; a path that ends with a separator thus names the last folder itself. 0
// when that folder exists afterwards (or the path names none), -1 when it does not or the
// path is longer than FILE_FOLDER_PATH_MAX bytes.
int File_MakeDirs(const char* path);

// Copies the file `from` on disk to `to`, replacing a file there; written whole under a
// temporary name and then renamed, so a failed copy leaves `to` as it was. 0 or -1.
int File_CopyLoose(const char* from, const char* to);
// Deletes the file on disk (never a folder). 0 or -1.
int File_DeleteLoose(const char* name);
// Removes an empty folder. 0 or -1.
int File_RemoveFolder(const char* name);

// The size of a file on disk; 0 for a folder, a missing name or a file that only a pack,
// the preload groups or the compiler hold.
int64_t File_LooseSize(const char* name);

// 1 when a picture of that name is in any file source: the name as given, then with ".bmp",
// ".png", ".jpg", ".gif" and ".psd" appended, in that order. Else 0.
int File_PictureExists(const char* name);
// The same for a sound: the name, then ".ogg", then ".wav".
int File_SoundExists(const char* name);

// Opens the file on disk (or, when no file has that name, the text itself, such as an
// address) as the desktop would, passing `parameters` to a program started itself; with
// `wait` it returns when that process has ended. 0, or -1 when nothing could be started.
int File_OpenWithProgram(const char* name, const char* parameters, bool wait);

// The program that opens the file on disk (code page 932), or "" when there is none.
std::string File_FindProgram(const char* name);

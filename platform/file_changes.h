// Changes scripts make on disk: folders created and removed, files copied and deleted, and
// the size of a file. Every path here is a real one (UTF-8, as the file system spells it);
// game names are mapped onto real paths by platform/game_names.h first.
#pragma once
#include <cstdint>
#include <string>

// Creates every missing folder along `real`, the last component included. True when `real`
// is a folder afterwards (one that was there already counts).
bool Plat_MakeFolders(const std::string& real);

// Copies the regular file `from` to `to`, replacing a file there. The copy is written through
// PlatFileWriter (platform/file_writer.h), so a failed copy leaves `to` as it was and no half
// file anywhere. The permission bits go with the bytes.
bool Plat_CopyFile(const std::string& from, const std::string& to);

// Removes a file (never a folder). False when nothing was removed.
bool Plat_DeleteFile(const std::string& real);

// Removes an empty folder. False when it is not there, not empty, or not a folder.
bool Plat_RemoveFolder(const std::string& real);

// The size in bytes of the regular file `real` (following links), or -1 for anything else.
int64_t Plat_FileSize(const std::string& real);

// Files the picture writers create: written under a temporary name in the target folder and
// renamed over the target only when complete, so a failed write never leaves a half file
// under the target name and never harms a file already there.
#pragma once
#include <cstdio>
#include <string>

struct ImgOutFile {
    std::FILE* file = nullptr;
    std::string target;    // the real path to create
    std::string temporary; // the real path written
};

// Opens a new temporary file beside `gameName` (code page 932, "\" or "/"). False after
// the box "File Create Error.".
bool Img_OpenOutFile(ImgOutFile* out, const char* gameName);

// Flushes and closes the file and renames it over the target. False after the box
// "File Create Error." when anything failed; the temporary file is then removed.
bool Img_CommitOutFile(ImgOutFile* out);

// Closes and removes the temporary file; the target stays as it was.
void Img_DiscardOutFile(ImgOutFile* out);

// Ends a write whose outcome is `result`: 0 commits the file; anything else discards it,
// with the box when the file itself refused the bytes. The writer's result: 0, -1 when the
// file failed, else `result`.
int Img_FinishOutFile(ImgOutFile* out, int result);

// Shows the writers' box "File Create Error." and returns -1.
int Img_FileCreateError();

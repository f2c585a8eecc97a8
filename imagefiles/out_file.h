// Files the picture writers create, through the platform's whole-file writer: a failed write
// never leaves a half file under the target name and never harms a file already there.
#pragma once
#include "platform/file_writer.h"

// Starts the file that is to replace `gameName` (code page 932, "\" or "/"). False after the
// box "File Create Error.".
bool Img_OpenOutFile(PlatFileWriter* out, const char* gameName);

// Ends a write whose outcome is `result`: 0 commits the file; anything else discards it,
// with the box when the file itself refused the bytes. The writer's result: 0, -1 after the
// box "File Create Error." when the file failed, else `result`.
int Img_FinishOutFile(PlatFileWriter* out, int result);

// Shows the writers' box "File Create Error." and returns -1.
int Img_FileCreateError();

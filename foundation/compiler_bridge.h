// The development-mode compiler bridge: in a game author's project folder (compiled data in
// no pack) the start-up runs the game's script compiler, which hands the freshly compiled
// files over in memory and names the project folder.
#pragma once

// 0 to go on with the start-up, nonzero to end it (the library notice or a box has been
// shown). Called once, by the start-up, only when the compiled data is in no pack.
int Dev_RunCompiler();

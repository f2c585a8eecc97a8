// Start-up entry of the runtime foundation.
#pragma once

// The box (captioned "エラー") for a game folder that cannot be entered, with its name.
inline constexpr char TEXT_GAME_FOLDER_NOT_OPENED[] = "ゲームフォルダ[%s]を開けませんでした。";

// Finds the game folder and makes it the current folder: the first command-line argument
// when there is one (it is then taken out of argv, so it never reaches the scripts as an
// argument), else the executable's own folder. Fills g_exeFolder. 0, or -1 after a message
// box when that folder cannot be opened. A first argument that names a file (a game
// executable with its data appended) makes the file's folder the game folder and the file
// g_gameFile. With `gameNamed` false the arguments all stay (a program that carries its own
// game) and the executable's folder is the game folder.
int Foundation_Init(int& argc, char** argv, bool gameNamed = true);

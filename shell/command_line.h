// The program's own command line, read before anything starts:
//   quorva [GAME_FOLDER [ARGUMENTS...]]   runs a game (ARGUMENTS reach its scripts)
//   quorva --help | -h                    prints the usage
//   quorva --version                      prints the version
// A first argument that is none of these and names no folder or game executable is a
// mistake of the caller: running the program's own folder instead would start another game,
// or none. A copy of the program with a game appended takes no game argument: all its
// arguments are its game's.
#pragma once

// Exit status of a command line that names no game folder (or an unknown option).
inline constexpr int APP_EXIT_USAGE = 2;

// -1 when the game is to run (argv untouched: argv[1], when there, names a folder that can
// be entered or an executable, unless the program carries its own game); otherwise the usage or version went to standard output, or one line saying
// what is wrong to standard error, and the result is the process status (0, or
// APP_EXIT_USAGE).
int App_ReadCommandLine(int argc, char** argv);

// quorva's entry point. Start-up grows here as the engine does; for now it finds the game
// folder, keeps the command-line arguments for the scripts, builds the descrambling tables,
// surveys the packs and loads the error texts, the first compiled file every game has. The
// process ends with 0 after a normal end and 1 after a fatal report or a failed start-up.
#include "foundation/err.h"
#include "foundation/foundation.h"
#include "foundation/pack.h"
#include "foundation/scramble.h"
#include "include/engine_state.h"
#include "shell/arguments.h"

int main(int argc, char** argv)
{
    if (Foundation_Init(argc, argv) != 0) return 1;
    Cfg_CopyArguments(argc, argv);
    if (File_InitScrambleTables() != 0 || Pack_Survey() != 0 || Err_LoadTexts() != 0) return 1;
    return g_stopFlag ? 1 : 0;
}

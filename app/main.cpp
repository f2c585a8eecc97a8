// quorva's entry point: `quorva [GAME_FOLDER] [arguments for the game...]`, `--help`,
// `--version` (shell/command_line.h). The program's body is App_WinMain (shell/app.h).
#include "shell/app.h"
#include "shell/command_line.h"

int main(int argc, char** argv)
{
    const int answered = App_ReadCommandLine(argc, argv);
    if (answered >= 0) return answered;
    return App_WinMain(argc, argv);
}

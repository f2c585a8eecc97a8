// quorva's entry point: `quorva [GAME_FOLDER] [arguments for the game...]`. The program's
// body is App_WinMain (shell/app.h).
#include "shell/app.h"

int main(int argc, char** argv)
{
    return App_WinMain(argc, argv);
}

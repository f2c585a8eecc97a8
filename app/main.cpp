// quorva's entry point. Start-up grows here as the engine does; for now it brings up the
// foundation and leaves.
#include "foundation/foundation.h"

int main(int argc, char** argv)
{
    return Foundation_Init(argc, argv) == 0 ? 0 : 1;
}

// Start-up entry of the runtime foundation.
#include "foundation/foundation.h"

int Foundation_Init(int, char**)
{
    return 0;
}

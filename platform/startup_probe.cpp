// The start-up measurement's exit point (platform.h). The variable is read once: the call
// sits on the frame step, and a player never sets it.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

void Plat_MarkFirstInstruction()
{
    static const bool exitHere = [] {
        const char* v = std::getenv("QUORVA_EXIT_AT_FIRST_INSTRUCTION");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    if (exitHere) std::_Exit(0);
}

// The definitions the script compiler gives the system variables (numbers below 1000): each
// variable's value type, and dimensions that cover the elements it reads (timers, keys,
// joysticks, call frames, dropped files). A game's kvbin\kvv.kbn starts with these.
#pragma once
#include "tools/gamedata/compiled_files.h"

#include <vector>

namespace gamedata {

std::vector<VarDef> SystemVarDefinitions();

} // namespace gamedata

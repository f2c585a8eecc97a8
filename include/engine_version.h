// The engine's version: the compiled data's variable table carries it, scripts read it, and
// the development compiler is told it.
#pragma once

inline constexpr int ENGINE_VERSION = 486;

// Start-up entry of the runtime foundation.
#pragma once

int Foundation_Init(int argc, char** argv);

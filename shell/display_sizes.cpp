// The display size globals; the start-up and the display code fill them.
#include "include/display_sizes.h"

int32_t g_clientWidth = 0;
int32_t g_clientHeight = 0;
int32_t g_outputWidth = 0;
int32_t g_outputHeight = 0;
int32_t g_outputOffsetX = 0;
int32_t g_outputOffsetY = 0;
uint8_t g_fullScreen = 0;
uint8_t g_maximized = 0;
uint8_t g_outputMode = OUTPUT_UNSCALED;
uint8_t* g_screenBuffer = nullptr;
int32_t g_fullScreenBits = 0;

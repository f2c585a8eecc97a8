// Stand-in for the settings the windows read: the project settings (title, frame) and the
// engine settings file's resolution switch, at the values they have before either is read.
// Replaced by the settings loaders.
#include "shell/pending.h"

char g_title[TITLE_BYTES] = " ";
uint8_t g_resizable = 0;
uint8_t g_mainWindowFramed = 1;
uint8_t g_changeResolution = 0;

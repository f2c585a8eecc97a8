// Stand-in for the text display's share of the start-up and shutdown. No message record is
// created until the text display exists (g_message stays null, so the message system
// variables read empty), there is no font list, and no glyph surface to give back. Replaced
// by the text display.
#include "shell/pending_app.h"

char g_scratchText[TEXT_SCRATCH_BYTES] = "";

int Text_CreateMessage()
{
    return 1; // not created
}

int Font_BuildList()
{
    return 0;
}

void App_ReleaseGlyphSurfaces() {}

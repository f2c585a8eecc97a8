// Stand-in for the text display. No message record is created (g_message stays null, so the
// message system variables read empty), there is no font list, and no glyph surface to give
// back. No command can park a thread on a message yet, so there is nothing to release; a
// thread found parked is reported, never released as if its message had been shown. The
// text and message commands stop the program as an unassigned command code does, and text
// drawn into a layer by the layer image command is reported as not built. The text display
// replaces this file.
#include "text/text.h"

#include "foundation/err.h"
#include "include/layer_text.h"
#include "vm/command_table.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

MessageRecord* g_message = nullptr;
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

int Text_StepMessage(ThreadRecord* thread)
{
    if (thread && thread->waitsForMessage) Err_ReportScriptf(VM_ERR_NOT_BUILT, 1, "メッセージの表示");
    return 0;
}

// Text style slots do not exist yet: choosing one changes nothing.
void Font_SelectSlot(int64_t) {}

int Glyph_DrawText(TreeNode*, const char*, int64_t, int32_t, int32_t)
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "文字の描画");
    return -1;
}

int Cmd_TextStyle()
{
    return Cmd_Unknown();
}
int Cmd_TextStyleQuery()
{
    return Cmd_Unknown();
}
int Cmd_MessageEnd()
{
    return Cmd_Unknown();
}
int Cmd_MessageSet()
{
    return Cmd_Unknown();
}
int Cmd_MessageGet()
{
    return Cmd_Unknown();
}
int Cmd_MessageAppendText()
{
    return Cmd_Unknown();
}
int Cmd_MessageAppendValue()
{
    return Cmd_Unknown();
}

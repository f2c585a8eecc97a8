// State the system variables read that belongs to parts of the engine still being written,
// at the values it has before those parts run: the screen options command (timers' stop
// times) and the text display (the message, created at start-up). Each owner defines its own
// and deletes its lines here.
#include "include/message_record.h"
#include "include/script_timers.h"

// --- screen options command ---
uint64_t g_timerPauseStart[SCRIPT_TIMERS] = {};

// --- text display ---
MessageRecord* g_message = nullptr;

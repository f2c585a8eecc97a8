// The script commands that create, change, delete and query layers: command slots 1, 3
// and 4. Each binds its instruction's arguments first (Arg_Bind) and reads parameter p
// through g_paramSlot; an absent parameter leaves its property alone. A layer is named by a
// path relative to g_layerPath ("/" at the end names a group), with parameter 1 as an
// optional numeric suffix (path "." number). 0 to go on with the script, -1 after an error
// (reported, fatal).
#pragma once
#include "include/command_codes.h"

// Slot 1: creates a layer when the arguments allow and sets its properties.
int Cmd_Layer();
// Slot 3: removes a layer, or a group with everything under it; a missing layer is no error.
int Cmd_LayerDelete();
// Slot 4: stores one property of a layer (or 0, 0.0, "" for a missing one) into the
// variable parameter 30 names.
int Cmd_LayerQuery();
// Slot 2: one picture operation on up to four layers (effects, resizing, blits,
// transitions, masks, text).
int Cmd_LayerImage();

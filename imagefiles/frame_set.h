// Multi-frame picture containers: a file of JPEG frames (with optional alpha streams) loaded
// onto a layer, which shows one frame at a time (command slots 107 to 109).
#pragma once

// Slot 107: loads a container onto a layer and shows one of its frames. Slot 108: releases
// it. Slot 109: stores a value of its header into a script variable.
int Cmd_FrameSet();
int Cmd_FrameSetRelease();
int Cmd_FrameSetInfo();

// The player settings: the switches a player chooses with the separate settings tool
// (kvcfg.dat) and the save folder (kvsfs.dat). Not the engine switches scripts set with a
// command (g_engineSwitches, vm/command_table.h). Both files are read once at start-up, before
// anything that depends on them; scripts cannot change these settings, and only the start-up
// itself adjusts the drawing modes later (motion bridge, GPU fall-back). Each comment gives the
// value before and without the files, then the meaning.
#pragma once
#include "include/engine_paths.h"

#include <cstdint>

// How the picture fits the client area.
enum AspectMode : uint8_t { ASPECT_NONE = 0, ASPECT_FIT = 1, ASPECT_FILL = 2, ASPECT_STRETCH = 3 };

extern uint8_t g_movieDirectShow;      // 1: movies through the graph back end (0: MCI)
extern uint8_t g_changeResolution;     // 0: full screen changes the display resolution
extern uint8_t g_aspectMode;           // ASPECT_FIT
extern uint8_t g_gpuFilterLevel;       // 0: GPU output filter level 0..3
extern uint8_t g_cpuScaling;           // 1: the CPU scales the frame before plain output
extern uint8_t g_gpuPresent;           // 0: the main window's frame goes out through the device
extern uint8_t g_gpuScene;             // 0: textured and motion layers drawn by the device
extern uint8_t g_captionClickToScript; // 0: a caption double-click goes to the script
extern uint8_t g_userSwitch;           // 0: only scripts read it
extern uint8_t g_softwareVertexOnly;   // 0: device creation skips hardware vertex processing
extern uint8_t g_texture16;            // 0: layer textures 16-bit
extern int32_t g_textureBits;          // 32 (16 with g_texture16)
extern int32_t g_textureFormat;        // 21 A8R8G8B8 (26 A4R4G4B4 with g_texture16)
extern uint8_t g_ditherTextures;       // 1: 16-bit texture loads use error diffusion
extern uint8_t g_disableComposition;   // 0: desktop composition switched off at start-up
extern int32_t g_textureTileMaxWidth;  // 0: largest texture tile of a layer upload (0: no limit)
extern int32_t g_textureTileMaxHeight; // 0
extern int8_t g_gpuMagFilter;          // 1: 0 point, 1 linear, 2 anisotropic
extern int8_t g_gpuMinFilter;          // 1
extern int8_t g_gpuMipFilter;          // 0: -1 none, 0 point, 1 linear, 2 anisotropic

extern uint8_t g_saveFolderMode; // 0: 0..3, see g_saveFolder
// Where save files go, in the engine's spelling (code page 932, "\" separators, a final
// "\"): "save\" below the game folder (mode 0), or MySoftware_SaveData\MyGame\save\ below
// the AppData folder (1), the documents folder (2) or its "My Games" folder (3). Not created
// until the first save.
extern char g_saveFolder[ENGINE_FOLDER_BYTES];

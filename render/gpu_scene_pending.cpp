// Stand-ins for the texture upload and the GPU scene draw (include/layer_gpu.h) until the
// software device draws them; that work replaces this file. Nothing can hold textures yet,
// so releasing them has nothing to do. An upload or a scene draw, reachable only while the
// GPU scene is switched on, is reported as not available rather than skipped.
#include "foundation/err.h"
#include "include/layer_gpu.h"
#include "vm/vm_errors.h"

int Tex_UploadLayer(LayerRecord*, uint8_t, int32_t, int32_t)
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "テクスチャの転送");
    return -1;
}

void Tex_ReleaseLayer(LayerRecord*) {}

int Gpu_DrawFrame()
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "GPU描画");
    return 0;
}

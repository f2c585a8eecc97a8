// Stand-ins for the texture upload, the GPU scene draw and the layer image command's texture
// paste and off-screen capture (include/layer_gpu.h) until the software device draws them;
// that work replaces this file. Nothing can hold textures yet, so releasing them has nothing
// to do. An upload, a scene draw, a paste or a capture is reported as not available rather
// than skipped.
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

int Cg_PasteTexture(TreeNode*, TreeNode*)
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "テクスチャの貼り付け");
    return -1;
}

int Gpu_CaptureLayer(TreeNode*, TreeNode*)
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "GPU描画の取り込み");
    return -1;
}

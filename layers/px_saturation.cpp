// Saturation of a run of pixels: the filter the motion driver runs over the pixels it draws,
// and the layer image command's saturation effect.
#include "layers/px_row.h"

int32_t g_emoteSaturation = 128;

void Fx_SaturationCallback(uint8_t* pixels, int32_t bytes)
{
    Fx_SaturatePixels(pixels, bytes, g_emoteSaturation);
}

void Fx_SaturatePixels(uint8_t* pixels, int32_t bytes, int32_t saturation)
{
    using px::B8;
    const int level = px::Clamp(saturation, 0, 256);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        uint8_t* p = pixels + i;
        const int m = (p[0] + p[1] + p[2]) / 3;
        if (level < 128) {
            const int k = 128 - level;
            for (int c = 0; c < 3; ++c) p[c] = B8(p[c] + (((m - p[c]) * k) >> 7));
            continue;
        }
        // Stronger saturation: the factor is cut back so that no channel leaves 0..255.
        const int f0 = level - 128;
        int f = f0;
        for (int c = 0; c < 3; ++c) {
            const int x = p[c], spread = x - m;
            const int n = x + ((f0 * spread) >> 7);
            if (n > 255)
                f = px::Min(f, ((255 - x) * 128) / spread);
            else if (n < 0)
                f = px::Min(f, (-(x * 128)) / spread);
        }
        for (int c = 0; c < 3; ++c) p[c] = B8(p[c] + (((p[c] - m) * f) >> 7));
    }
}

// The rule ramp: the weight of the second picture (or of a masked layer) for every value of
// a rule or mask picture's first byte. Computed in 64 bits: scripts may give any vagueness.
#include "layers/blit.h"
#include "layers/pixel_kernels.h"

#include <algorithm>

void Cg_BuildRuleRamp(int32_t position, int32_t vagueness)
{
    const int64_t p = std::clamp(position, 0, 256), v = vagueness;
    for (int64_t i = 0; i < 256; ++i) {
        if (v == 256) {
            g_ruleRamp[i] = i < 256 - p ? 0 : 256;
            continue;
        }
        const int64_t d = p * (v >> 1) + p + ((i * v) >> 1) - 128 * v;
        g_ruleRamp[i] = static_cast<int32_t>(d < 256 ? d + 1 : 256);
    }
}

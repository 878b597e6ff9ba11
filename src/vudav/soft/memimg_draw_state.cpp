// The global software draw state, its setters and the blend tables.
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace VuDav {

MEMIMG_DRAW_STATE MemImgDrawState{};
MEMIMG_BLEND_TABLES MemImgBlendTables{};

int MemImg_SetDrawArea(const host::RECT* area) {
    if (area != nullptr) MemImgDrawState.DrawArea = *area;
    return 0;
}

int MemImg_SetBlendMode(int blendMode, int blendParam) {
    MemImgDrawState.BlendMode = blendMode;
    MemImgDrawState.BlendParam = blendParam;
    return 0;
}

int MemImg_SetDrawBright(std::uint32_t bright) {
    MemImgDrawState.DrawBright = bright;
    return 0;
}

void MemImg_SetBlendGraphParam(int borderParam, int borderRange) {
    // A range of -1 would divide by zero; the table keeps its values.
    if (borderRange == -1) return;
    // Both are clamped to 0-255 as the front end clamps them, so a caller
    // reaching here directly cannot push 256 - k past 32 bits.
    borderParam = borderParam < 0 ? 0 : borderParam > 255 ? 255 : borderParam;
    borderRange = borderRange < 0 ? 0 : borderRange > 255 ? 255 : borderRange;
    const std::int64_t p = borderParam;
    const std::int64_t r1 = static_cast<std::int64_t>(borderRange) + 1;
    const std::int32_t k = static_cast<std::int32_t>(p * (65536 / r1 + 256) / 256);
    const std::int32_t d = 256 - k;
    for (int i = 0; i < 256; ++i) {
        std::int64_t v = 256 * i / r1 + d;
        if (v > 255) v = 255;
        if (d <= 0 && v < 0) v = 0;
        MemImgDrawState.BlendGraphTable[i] = static_cast<std::uint8_t>(v & 0xFF);
    }
}

int MemImg_BuildBlendTables() {
    for (int a = 0; a < 256; ++a) {
        for (int x = -255; x <= 255; ++x) MemImgBlendTables.DeltaTable[a][x + 255] = a * x / 255;
        MemImgBlendTables.DeltaTable[a][511] = 0;
        for (int x = 0; x < 256; ++x) MemImgBlendTables.ScaleTable[a][x] = a * x / 255;
    }
    return 0;
}

}  // namespace VuDav

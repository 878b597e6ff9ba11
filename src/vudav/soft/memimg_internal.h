// The software renderer's global draw state and blend lookup tables: read by
// the blit kernels, written through the MemImg_Set... calls. Private to
// src/vudav/soft/ (and its tests).
#pragma once
#include <cstdint>

#include "vudav/soft/memimg.h"

namespace VuDav {

struct MEMIMG_DRAW_STATE {
    std::uint8_t BlendGraphTable[256];
    std::int32_t DefaultColorType;
    host::RECT DrawArea;
    std::int32_t BlendMode;
    std::int32_t BlendParam;   // 0-255 when drawing
    std::uint32_t DrawBright;  // 0x00RRGGBB; bits 24-31 ignored
};

struct MEMIMG_BLEND_TABLES {
    // a * x / 255 for a, x in 0-255.
    std::int32_t ScaleTable[256][256];
    // a * x / 255 truncated toward zero for x in -255..255, at entry x + 255.
    std::int32_t DeltaTable[256][512];
};

extern MEMIMG_DRAW_STATE MemImgDrawState;
extern MEMIMG_BLEND_TABLES MemImgBlendTables;

}  // namespace VuDav

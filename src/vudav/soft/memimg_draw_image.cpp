// The unscaled blit: checks, clipping and the per-call set-up; the loops are
// in blit_unscaled.h, one instantiation per blend mode.
#include <algorithm>

#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace VuDav {

void MemImg_DrawImage(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag,
                      const MEMIMG* blendGraph) {
    using namespace soft;
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source)) return;
    const MEMIMG_BASE* sb = source->Base;
    const MEMIMG_BASE* db = destination->Base;
    if (sb->UseTransColor == 0) transFlag = 0;
    if (sb->ColorType != db->ColorType || db->UsePalette == 1 || db->UseAlpha == 1) return;
    if (sb->ColorType != MEMIMG_COLOR_16BIT && sb->ColorType != MEMIMG_COLOR_32BIT) return;

    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    // The tables have rows for 0-255 only: a parameter outside is clamped
    // (the front end clamps too; this keeps a direct caller in bounds).
    const int param = std::clamp(state.BlendParam, 0, 255);
    const bool palette = sb->UsePalette == 1;
    void (*draw)(const UnscaledCall&) = nullptr;
    switch (state.BlendMode) {
        case 0: draw = DrawUnscaledMode0; break;
        case 1:
            // Nothing shows at 0; at 255 the alpha blend is the plain draw.
            if (param == 0) return;
            draw = param == 255 ? DrawUnscaledMode0 : DrawUnscaledMode1;
            break;
        case 2:
            if (param == 0) return;
            draw = DrawUnscaledMode2;
            break;
        case 3:
            // Palette sources draw even at 0: the subtraction still rewrites
            // the low bits of green and red.
            if (param == 0 && !palette) return;
            draw = DrawUnscaledMode3;
            break;
        case 4: draw = DrawUnscaledMode4; break;
        case 10: draw = DrawUnscaledMode10; break;
        case 11: draw = DrawUnscaledMode11; break;
        default: return;
    }

    // Clip in 64 bits to the draw area and, so that no draw can leave the
    // image, to the destination itself; with a blend graph also to the part
    // of the source it covers.
    const std::int64_t x0 = x, y0 = y;
    std::int64_t left = std::max<std::int64_t>({x0, state.DrawArea.left, 0});
    std::int64_t top = std::max<std::int64_t>({y0, state.DrawArea.top, 0});
    std::int64_t right = std::min<std::int64_t>({x0 + source->Width, state.DrawArea.right, destination->Width});
    std::int64_t bottom = std::min<std::int64_t>({y0 + source->Height, state.DrawArea.bottom, destination->Height});
    if (blendGraph != nullptr) {
        if (!MemImg_IsValid(blendGraph) || blendGraph->Base->ColorData->BytesPerPixel != 1) return;
        right = std::min<std::int64_t>(right, x0 + blendGraph->Width);
        bottom = std::min<std::int64_t>(bottom, y0 + blendGraph->Height);
    }
    if (right <= left || bottom <= top) return;
    const std::int64_t ox = left - x0, oy = top - y0;

    UnscaledCall call{};
    if (sb->ColorType == MEMIMG_COLOR_16BIT)
        call.Kind = palette             ? SourceKind::Palette16
                    : sb->UseAlpha == 1 ? SourceKind::Direct16Alpha
                                        : SourceKind::Direct16;
    else
        call.Kind = palette             ? SourceKind::Palette32
                    : sb->UseAlpha == 1 ? SourceKind::Direct32Alpha
                                        : SourceKind::Direct32;
    if (palette && sb->Palette == nullptr) return;

    const int sbytes = sb->ColorData->BytesPerPixel;
    const int dbytes = db->ColorData->BytesPerPixel;
    call.Width = static_cast<int>(right - left);
    call.Height = static_cast<int>(bottom - top);
    call.Source = source->Pixels + ox * sbytes + oy * sb->Pitch;
    call.SourcePitch = sb->Pitch;
    call.Dest = destination->Pixels + left * dbytes + top * db->Pitch;
    call.DestPitch = db->Pitch;
    if (blendGraph != nullptr) {
        call.Graph = blendGraph->Pixels + ox + oy * blendGraph->Base->Pitch;
        call.GraphPitch = blendGraph->Base->Pitch;
    }
    call.Key = transFlag != 0;
    call.White = (state.DrawBright & 0xFFFFFF) == 0xFFFFFF;

    BlitContext& c = call.Context;
    c.Param = param;
    c.ScaleP = MemImgBlendTables.ScaleTable[param];
    c.DeltaP = &MemImgBlendTables.DeltaTable[param][255];
    c.ScaleR = MemImgBlendTables.ScaleTable[(state.DrawBright >> 16) & 0xFF];
    c.ScaleG = MemImgBlendTables.ScaleTable[(state.DrawBright >> 8) & 0xFF];
    c.ScaleB = MemImgBlendTables.ScaleTable[state.DrawBright & 0xFF];
    c.GraphTable = state.BlendGraphTable;
    c.Palette = sb->Palette;
    c.Key = static_cast<std::uint32_t>(sb->TransColor);

    draw(call);
}

}  // namespace VuDav

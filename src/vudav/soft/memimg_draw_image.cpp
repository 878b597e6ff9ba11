// The unscaled blit: checks, clipping and the per-call set-up; the loops are
// in blit_unscaled.h, one instantiation per blend mode.
#include <algorithm>

#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace VuDav {

// Draws the source at (x, y) without scaling and blends it by the global draw state; it returns
// without drawing when any check fails.
void MemImg_DrawImage(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag,
                      const MEMIMG* blendGraph) {
    using namespace soft;
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source)) return;
    const MEMIMG_BASE* sb = source->Base;
    const MEMIMG_BASE* db = destination->Base;
    // A source without a transparent colour ignores transFlag.
    if (sb->UseTransColor == 0) transFlag = 0;
    // Both images must share one colour type, and a destination that uses a palette or alpha is
    // refused.
    if (sb->ColorType != db->ColorType || db->UsePalette == 1 || db->UseAlpha == 1) return;
    if (sb->ColorType != MEMIMG_COLOR_16BIT && sb->ColorType != MEMIMG_COLOR_32BIT) return;

    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    const int param = ClampedBlendParam(state);
    const bool palette = sb->UsePalette == 1;
    static constexpr void (*kDraw[kKernelCount])(const UnscaledCall&) = {
        DrawUnscaledMode0, DrawUnscaledMode1, DrawUnscaledMode2,  DrawUnscaledMode3,
        DrawUnscaledMode4, DrawUnscaledMode10, DrawUnscaledMode11,
    };
    // The kernel is chosen from the blend mode, the clamped parameter and whether the source uses
    // a palette; kKernelNone means nothing is drawn.
    const int kernel = PickKernel(state.BlendMode, param, palette);
    if (kernel == kKernelNone) return;
    void (*const draw)(const UnscaledCall&) = kDraw[kernel];

    // Clip in 64 bits to the draw area and, so that no draw can leave the
    // image, to the destination itself; with a blend graph also to the part
    // of the source it covers.
    const std::int64_t x0 = x, y0 = y;
    // Example: x = -5, a source 20 wide, a draw area from 0 to 100 and a destination 10 wide give
    // left = max(-5, 0, 0) = 0 and right = min(15, 100, 10) = 10, so ox = 5.
    std::int64_t left = std::max<std::int64_t>({x0, state.DrawArea.left, 0});
    std::int64_t top = std::max<std::int64_t>({y0, state.DrawArea.top, 0});
    std::int64_t right = std::min<std::int64_t>({x0 + source->Width, state.DrawArea.right, destination->Width});
    std::int64_t bottom = std::min<std::int64_t>({y0 + source->Height, state.DrawArea.bottom, destination->Height});
    if (blendGraph != nullptr) {
        // The graph is read at the same offsets as the source, one byte per pixel.
        if (!MemImg_IsValid(blendGraph) || blendGraph->Base->ColorData->BytesPerPixel != 1) return;
        right = std::min<std::int64_t>(right, x0 + blendGraph->Width);
        bottom = std::min<std::int64_t>(bottom, y0 + blendGraph->Height);
    }
    // An empty or inverted box draws nothing.
    if (right <= left || bottom <= top) return;
    const std::int64_t ox = left - x0, oy = top - y0;

    UnscaledCall call{};
    call.Kind = SourceKindOf(sb);
    if (palette && sb->Palette == nullptr) return;

    const int sbytes = sb->ColorData->BytesPerPixel;
    const int dbytes = db->ColorData->BytesPerPixel;
    call.Width = static_cast<int>(right - left);
    call.Height = static_cast<int>(bottom - top);
    // The source pointer skips the clipped-off columns and rows: ox pixels and oy rows into the
    // source.
    call.Source = source->Pixels + ox * sbytes + oy * sb->Pitch;
    call.SourcePitch = sb->Pitch;
    call.Dest = destination->Pixels + left * dbytes + top * db->Pitch;
    call.DestPitch = db->Pitch;
    if (blendGraph != nullptr) {
        // One byte per pixel, so ox is added unscaled.
        call.Graph = blendGraph->Pixels + ox + oy * blendGraph->Base->Pitch;
        call.GraphPitch = blendGraph->Base->Pitch;
    }
    call.Key = transFlag != 0;
    call.White = IsBrightWhite(state);

    call.Context = MakeBlitContext(state, param, sb->Palette, sb->TransColor);

    draw(call);
}

}  // namespace VuDav

// The scaled blit: normalising and mirroring, the hand-over of same-size
// draws to the unscaled blit, the 16.16 steps, clipping and the per-call
// set-up; the loops are in blit_scaled.h, one instantiation per blend mode.
#include <algorithm>

#include "vudav/soft/blit_scaled.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

void MemImg_DrawImageScaled(MEMIMG* destination, const MEMIMG* source, const host::RECT* rect, int transFlag,
                            const MEMIMG* blendGraph) {
    using namespace soft;
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source) || rect == nullptr) return;
    const int x1 = rect->left, y1 = rect->top, x2 = rect->right, y2 = rect->bottom;
    const MEMIMG_BASE* sb = source->Base;
    const MEMIMG_BASE* db = destination->Base;
    const int key = sb->UseTransColor != 0 ? transFlag : 0;

    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const bool mirrorX = x1 > x2, mirrorY = y1 > y2;
    const std::int64_t w = static_cast<std::int64_t>(right) - left, h = static_cast<std::int64_t>(bottom) - top;
    if (w == 0 || h == 0) return;
    if (w == source->Width && h == source->Height && !mirrorX && !mirrorY) {
        MemImg_DrawImage(destination, source, left, top, key, blendGraph);
        return;
    }

    // The loops write pixels of the source's layout: the destination must
    // share it. The 16.16 arithmetic holds rectangles below 32768 pixels and
    // sources below 65536; the blend graph is read at source coordinates.
    if (!IsDrawablePair(db, sb)) return;
    const int sw = source->Width, sh = source->Height;
    if (w >= 32768 || h >= 32768 || sw <= 0 || sh <= 0 || sw >= 65536 || sh >= 65536) return;
    if (blendGraph != nullptr && !IsGraphCovering(blendGraph, sw, sh)) return;

    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    const int param = ClampedBlendParam(state);
    static constexpr void (*kDraw[kKernelCount])(const ScaledCall&) = {
        DrawScaledMode0, DrawScaledMode1, DrawScaledMode2,  DrawScaledMode3,
        DrawScaledMode4, DrawScaledMode10, DrawScaledMode11,
    };
    const int kernel = PickKernel(state.BlendMode, param, sb->UsePalette == 1);
    if (kernel == kKernelNone) return;

    // Steps from the whole rectangle, before clipping.
    const std::int64_t xStep = (w * 65536) / sw, yStep = (h * 65536) / sh;
    if (xStep == 0 || yStep == 0) return;

    // Clip to the draw area and, so that no draw can leave the image, to the
    // destination itself.
    const ClipArea area = DrawableArea(state, destination);
    if (area.Empty()) return;
    const std::int64_t areaL = area.left, areaT = area.top, areaR = area.right, areaB = area.bottom;
    const std::int64_t cl = std::clamp<std::int64_t>(left, areaL, areaR);
    const std::int64_t cr = std::clamp<std::int64_t>(right, areaL, areaR);
    const std::int64_t ct = std::clamp<std::int64_t>(top, areaT, areaB);
    const std::int64_t cb = std::clamp<std::int64_t>(bottom, areaT, areaB);
    if (cr <= cl || cb <= ct) return;

    // The first drawn column and row: the source pixel they take and how far
    // the accumulators are into it.
    const std::int64_t skipX = ((cl - left) * 65536) / xStep, restX = ((cl - left) * 65536) % xStep;
    const std::int64_t skipY = ((ct - top) * 65536) / yStep, restY = ((ct - top) * 65536) % yStep;
    const std::int64_t col = mirrorX ? sw - 1 - skipX : skipX;
    const std::int64_t row = mirrorY ? sh - 1 - skipY : skipY;

    ScaledCall call{};
    call.Kind = SourceKindOf(sb);
    const int sbytes = sb->ColorData->BytesPerPixel;
    call.Source = source->Pixels + col * sbytes + row * sb->Pitch;
    call.SourceStep = mirrorX ? -sbytes : sbytes;
    call.SourceRowStep = mirrorY ? -static_cast<std::intptr_t>(sb->Pitch) : sb->Pitch;
    if (blendGraph != nullptr) {
        const std::intptr_t gp = blendGraph->Base->Pitch;
        call.Graph = blendGraph->Pixels + col + row * gp;
        call.GraphStep = mirrorX ? -1 : 1;
        call.GraphRowStep = mirrorY ? -gp : gp;
    }
    call.Dest = destination->Pixels + cl * db->ColorData->BytesPerPixel + ct * db->Pitch;
    call.DestPitch = db->Pitch;
    call.Width = static_cast<int>(cr - cl);
    call.Height = static_cast<int>(cb - ct);
    call.XStep = xStep;
    call.YStep = yStep;
    call.XStart = xStep - restX;
    call.YStart = yStep - restY;
    call.Key = key != 0;
    call.White = IsBrightWhite(state);
    call.RepeatRows = sb != db;
    call.Context = MakeBlitContext(state, param, sb->Palette, sb->TransColor);
    kDraw[kernel](call);
}

}  // namespace VuDav

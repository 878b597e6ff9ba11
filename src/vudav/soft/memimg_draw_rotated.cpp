// The rotated blit: corners of the turned and scaled source, the mirror path
// through two triangles, the bounding box, its clipping and the inverse
// mapping in 14.18 fixed point. Each row of the box is a textured span of
// the triangle rasteriser's loops (triangle.h), which test the source bounds
// and sample the nearest pixel.
//
// Positions are held in 64 bits: they equal the 32-bit fixed values wherever
// those do not wrap, and stay right for boxes far from the centre. Rows are
// found by multiplying with the pitch, so no row table limits the height.
#include <algorithm>
#include <cmath>

#include "vudav/base/base_functions.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/triangle.h"

namespace VuDav {

namespace {

using namespace soft;

constexpr std::int64_t kOne = 0x40000;  // one pixel in 14.18 fixed point

std::int64_t IntPart(std::int64_t v) {
    return v / kOne;
}

// A single-precision value truncated toward zero, or false when it is not a
// number or leaves the 32-bit range.
bool TruncateFloat(float v, std::int64_t* out) {
    if (!(v > -2147483649.0f && v < 2147483648.0f)) return false;
    *out = TruncateToInt64(v);
    return true;
}

// [float(value) / scale], truncated toward zero. Held within 2^60 so that
// the sums and row steps below cannot overflow: a position that far out
// (2^42 source pixels) lies outside every source all the same.
std::int64_t ScaledQuotient(std::int64_t value, float scale) {
    constexpr float kLimit = 1152921504606846976.0f;  // 2^60
    const float q = static_cast<float>(value) / scale;
    return TruncateToInt64(std::clamp(q, -kLimit, kLimit));
}

// Indexes of the corners holding the least and greatest x and y, a later
// corner replacing the current one only when strictly beyond it.
struct Extremes {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    Extremes(const std::int64_t* xs, const std::int64_t* ys) {
        for (int i = 1; i < 4; ++i) {
            if (xs[i] < xs[minX]) minX = i;
            if (xs[i] > xs[maxX]) maxX = i;
            if (ys[i] < ys[minY]) minY = i;
            if (ys[i] > ys[maxY]) maxY = i;
        }
    }
};

}  // namespace

void MemImg_DrawImageTransformed(MEMIMG* destination, const MEMIMG* source, const std::int32_t* points, int transFlag,
                                 const MEMIMG* blendGraph) {
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source) || points == nullptr) return;
    std::int64_t xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = points[2 * i];
        ys[i] = points[2 * i + 1];
    }
    // The widened box only decides whether anything can show.
    const Extremes e(xs, ys);
    const ClipArea area = DrawableArea(MemImgDrawState, destination);
    const std::int64_t left = std::clamp(xs[e.minX] - 2, area.left, std::max(area.left, area.right));
    const std::int64_t right = std::clamp(xs[e.maxX] + 4, area.left, std::max(area.left, area.right));
    const std::int64_t top = std::clamp(ys[e.minY] - 2, area.top, std::max(area.top, area.bottom));
    const std::int64_t bottom = std::clamp(ys[e.maxY] + 4, area.top, std::max(area.top, area.bottom));
    if (left == right || top == bottom) return;

    const std::int32_t w = source->Width, h = source->Height;
    const MEMIMG_VERTEX first[3] = {{points[0], points[1], 0, 0}, {points[2], points[3], w, 0}, {points[4], points[5], 0, h}};
    const MEMIMG_VERTEX second[3] = {{points[2], points[3], w, 0}, {points[4], points[5], 0, h}, {points[6], points[7], w, h}};
    MemImg_DrawTrianglePair(destination, source, first, second, transFlag, blendGraph);
}

void MemImg_DrawImageRotated(MEMIMG* destination, const MEMIMG* source, int x, int y, float angle, float scaleX,
                             float scaleY, int transFlag, int turnX, int turnY, const MEMIMG* blendGraph) {
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source)) return;
    const MEMIMG_BASE* db = destination->Base;
    const MEMIMG_BASE* sb = source->Base;
    if (!IsDrawablePair(db, sb)) return;
    const int key = sb->UseTransColor != 0 ? transFlag : 0;

    // The inverse mapping divides by the scales, and 14.18 positions hold
    // sources below 8192 pixels; the blend graph is read at source positions.
    if (!std::isfinite(angle) || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f || scaleY == 0.0f)
        return;
    const std::int32_t w = source->Width, h = source->Height;
    if (w <= 0 || h <= 0 || w >= 8192 || h >= 8192) return;
    if (blendGraph != nullptr && !IsGraphCovering(blendGraph, w, h)) return;

    float sinN, cosN, sinP, cosP;
    SinCosFloat(-angle, &sinN, &cosN);
    SinCosFloat(angle, &sinP, &cosP);
    const std::int64_t SN = TruncateToInt32(sinN * 262144.0f), CN = TruncateToInt32(cosN * 262144.0f);
    const std::int64_t S = TruncateToInt32(sinP * 262144.0f), C = TruncateToInt32(cosP * 262144.0f);

    // Corners TL, BL, BR, TR, from single-precision products truncated.
    const float hw = static_cast<float>(w) * scaleX * 0.5f, hh = static_cast<float>(h) * scaleY * 0.5f;
    const float fC = static_cast<float>(C), fS = static_cast<float>(S);
    std::int64_t b[6];
    if (!TruncateFloat(fC * hw - fS * hh, &b[0]) || !TruncateFloat(fC * hh + fS * hw, &b[1]) ||
        !TruncateFloat(fS * hh + fC * hw, &b[2]) || !TruncateFloat(fC * hh - fS * hw, &b[3]) ||
        !TruncateFloat(fC * hw + fS * hh, &b[4]) || !TruncateFloat(fS * hw - fC * hh, &b[5]))
        return;
    const std::int64_t X = static_cast<std::int64_t>(x) * kOne, Y = static_cast<std::int64_t>(y) * kOne;
    const std::int64_t xs[4] = {X - b[0], X - b[2], X + b[0], X + b[4]};
    const std::int64_t ys[4] = {Y - b[1], Y + b[3], Y + b[1], Y + b[5]};
    enum : int { TL, BL, BR, TR };

    if (turnX != 0 || turnY != 0) {
        // Mirrored: the corners where the source's top-left, top-right,
        // bottom-left and bottom-right land, drawn as two triangles.
        static constexpr int kOrder[3][4] = {{BR, BL, TR, TL}, {TR, TL, BR, BL}, {BL, BR, TL, TR}};
        const int* order = kOrder[turnX != 0 && turnY != 0 ? 0 : turnX != 0 ? 1 : 2];
        std::int32_t points[8];
        for (int i = 0; i < 4; ++i) {
            const std::int64_t px = IntPart(xs[order[i]]), py = IntPart(ys[order[i]]);
            if (px != static_cast<std::int32_t>(px) || py != static_cast<std::int32_t>(py)) return;
            points[2 * i] = static_cast<std::int32_t>(px);
            points[2 * i + 1] = static_cast<std::int32_t>(py);
        }
        MemImg_DrawImageTransformed(destination, source, points, key, blendGraph);
        return;
    }

    // The box, widened by 2 on the left and top and 4 on the right and
    // bottom, clipped to the draw area and the destination.
    const Extremes e(xs, ys);
    const MEMIMG_DRAW_STATE& state = MemImgDrawState;
    const ClipArea area = DrawableArea(state, destination);
    if (area.Empty()) return;
    const std::int64_t left = std::clamp(IntPart(xs[e.minX]) - 2, area.left, area.right);
    const std::int64_t top = std::clamp(IntPart(ys[e.minY]) - 2, area.top, area.bottom);
    const std::int64_t right = std::clamp(IntPart(xs[e.maxX]) + 4, area.left, area.right);
    const std::int64_t bottom = std::clamp(IntPart(ys[e.maxY]) + 4, area.top, area.bottom);
    if (left == right || top == bottom) return;
    if (e.minY == e.maxY) return;  // all four corners on one row
    const std::int64_t rows = bottom - top, columns = right - left;

    // The source position of the box's first pixel and its steps; row r
    // starts at the first position plus r row steps.
    const std::int64_t W2 = static_cast<std::int64_t>(w / 2) * kOne, H2 = static_cast<std::int64_t>(h / 2) * kOne;
    const std::int64_t dx = left - x, dy = top - y, dyB = bottom - y;
    const std::int64_t uStart = ScaledQuotient(dx * CN - dy * SN, scaleX) + W2;
    const std::int64_t vStart = ScaledQuotient(dy * CN + dx * SN, scaleY) + H2;
    const std::int64_t du = ScaledQuotient(C, scaleX), dv = ScaledQuotient(SN, scaleY);
    const std::int64_t duRow = (ScaledQuotient(dx * CN - dyB * SN, scaleX) + W2 - uStart) / rows;
    const std::int64_t dvRow = (ScaledQuotient(dyB * CN + dx * SN, scaleY) + H2 - vStart) / rows;

    const int param = ClampedBlendParam(state);
    const int kernel = PickKernel(state.BlendMode, param, sb->UsePalette == 1);
    if (kernel == kKernelNone) return;
    static constexpr TriangleSpanFn (*kPick[kKernelCount])(const TriangleCall&) = {
        PickTriangleSpanMode0, PickTriangleSpanMode1,  PickTriangleSpanMode2,  PickTriangleSpanMode3,
        PickRotatedSpanMode4,  PickTriangleSpanMode10, PickTriangleSpanMode11,
    };
    TriangleCall call = MakeTriangleCall(state, param, db->ColorType == MEMIMG_COLOR_32BIT, source, blendGraph, key != 0);
    call.DuDx = static_cast<std::uint64_t>(du);
    call.DvDx = static_cast<std::uint64_t>(dv);
    const TriangleSpanFn span = kPick[kernel](call);

    const int dbytes = db->ColorData->BytesPerPixel;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint64_t u = static_cast<std::uint64_t>(uStart) + static_cast<std::uint64_t>(r * duRow);
        const std::uint64_t v = static_cast<std::uint64_t>(vStart) + static_cast<std::uint64_t>(r * dvRow);
        span(call, destination->Pixels + (top + r) * db->Pitch + left * dbytes, static_cast<int>(columns), u, v);
    }
}

}  // namespace VuDav

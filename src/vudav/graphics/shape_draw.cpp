/*
 * Turns outline tracing into ring spans and wraps the back end's one-colour shape draws. The span
 * functions trace an outer and an inner edge with the shared circle or oval tracer. RecordPoint
 * writes each traced point into the caller's span array, one record per row, keeping for each side
 * the point that bounds the ring. Each front-end shape first passes BeginShape (an empty draw area
 * ends it with 0), then applies the device's 2-D matrices, then hands a bounding rectangle and a
 * lambda around the platform call to RunDraw through DrawShape. FillGraphRect chooses among
 * FillGraph, a back-end fill, a box drawn into the graph, or a transferred picture.
 */
#include "vudav/graphics/shape_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/device_common/shape_trace.h"
#include "vudav/graphics/draw_front.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {
namespace {

// ---- ring spans ---------------------------------------------------------------

// Records traced outline points into the span records of one shape.
struct SpanRecorder {
    // The caller's array is indexed by the row number itself, so it must hold an entry for every
    // row below the draw area's bottom.
    THICKNESS_SPAN* Spans;
    // The column that splits a row into its left and right halves; a point on it is recorded in
    // both.
    std::int64_t CentreX;
    // Rows outside Top <= y < Bottom are dropped; Top is the draw area's top clamped to 0, so a
    // negative row never indexes the array.
    std::int64_t Top, Bottom;
    // Selects the inner pair of a span and the inner flags instead of the outer ones.
    bool Inner;
};

// Spans hold 16-bit columns: a traced x of 40000 is stored as 32767, and -40000 as -32768.
std::int16_t Clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

// The first point on a side of a row is always stored, because that side's flag is still clear. A
// later point replaces it only when it lies further out on the outer edge (smaller left, larger
// right) or further in on the inner edge (larger left, smaller right). Flags already set on entry
// count as earlier points, since nothing here clears the spans.
void RecordPoint(void* context, std::int64_t x, std::int64_t y) {
    const auto& r = *static_cast<const SpanRecorder*>(context);
    if (y < r.Top || y >= r.Bottom) return;
    THICKNESS_SPAN& s = r.Spans[y];
    const std::int16_t v = Clamp16(x);
    // The centre column belongs to both halves.
    if (x <= r.CentreX) {
        const int flag = r.Inner ? THICKNESS_SPAN_INNER_LEFT : THICKNESS_SPAN_OUTER_LEFT;
        std::int16_t& left = r.Inner ? s.InnerLeft : s.OuterLeft;
        if (!(s.Flags & flag) || (r.Inner ? v > left : v < left)) left = v;
        s.Flags = static_cast<std::int16_t>(s.Flags | flag);
    }
    if (x >= r.CentreX) {
        const int flag = r.Inner ? THICKNESS_SPAN_INNER_RIGHT : THICKNESS_SPAN_OUTER_RIGHT;
        std::int16_t& right = r.Inner ? s.InnerRight : s.OuterRight;
        if (!(s.Flags & flag) || (r.Inner ? v < right : v > right)) right = v;
        s.Flags = static_cast<std::int16_t>(s.Flags | flag);
    }
}

// Top and Bottom are taken from the draw area at the time of the call.
SpanRecorder MakeRecorder(THICKNESS_SPAN* spans, int x, bool inner) {
    const host::RECT& area = GraphicsDrawState.DrawArea;
    return {spans, x, std::max<std::int64_t>(area.top, 0), area.bottom, inner};
}

// The outline a ring edge is traced with: the same tracer every renderer's
// one-pixel circle and ellipse follow, so a ring lines up with the plain
// shapes. A ring edge the plain shapes would not draw is not traced
// either: a circle or ellipse whose extent leaves the int range, or an
// ellipse radius whose square leaves 32 bits.
constexpr std::int64_t kMaxOvalRadius = 46340;

// Example: a centre of 2147483000 with an extent of 1000 reaches past INT32_MAX and is refused.
bool ExtentFits(std::int64_t centre, std::int64_t extent) {
    return centre - extent >= INT32_MIN && centre + extent <= INT32_MAX;
}

// A radius of 0 is still traced; only a negative one is skipped, and that leaves the edge's flags
// unset in every row.
void TraceRingCircle(int x, int y, std::int64_t r, SpanRecorder* recorder) {
    if (r < 0 || !ExtentFits(x, r) || !ExtentFits(y, r)) return;
    TraceCircleOutline(x, y, r, SHAPE_TRACE_SINK{recorder, nullptr, RecordPoint});
}

void TraceRingOval(int x, int y, std::int64_t rx, std::int64_t ry, SpanRecorder* recorder) {
    // 46340 squared is 2147395600, which fits in 31 bits; 46341 squared is 2147488281, which does
    // not.
    if (rx <= 0 || ry <= 0 || rx > kMaxOvalRadius || ry > kMaxOvalRadius) return;
    if (!ExtentFits(x, rx) || !ExtentFits(y, ry)) return;
    TraceOvalOutline(x, y, rx, ry, SHAPE_TRACE_SINK{recorder, nullptr, RecordPoint});
}

}  // namespace

// Example: r 10 with thickness 4 gives half 2, an outer radius of 12 and an inner one of 9 (the
// even case adds 1), so four radii from 9 to 12. Thickness 3 gives 11 and 9, three radii. The
// result is 0 in every case, also for a null array; an inner radius below 0 only skips the inner
// trace.
int GetCircleThicknessSpans(int x, int y, int r, int thickness, THICKNESS_SPAN* spans) {
    if (!spans) return 0;
    const std::int64_t half = thickness / 2;
    const std::int64_t outer = std::int64_t{r} + half;
    const std::int64_t inner = std::int64_t{r} - half + (thickness % 2 == 0 ? 1 : 0);
    SpanRecorder outerRecorder = MakeRecorder(spans, x, false);
    TraceRingCircle(x, y, outer, &outerRecorder);
    SpanRecorder innerRecorder = MakeRecorder(spans, x, true);
    TraceRingCircle(x, y, inner, &innerRecorder);
    return 0;
}

// Unlike the circle, a radius of 0 or less on either edge gives -1. This check runs before the
// null-array check, so a null array still validates the sizes.
int GetOvalThicknessSpans(int x, int y, int rx, int ry, int thickness, THICKNESS_SPAN* spans) {
    const std::int64_t half = thickness / 2, even = thickness % 2 == 0 ? 1 : 0;
    const std::int64_t innerX = std::int64_t{rx} - half + even, innerY = std::int64_t{ry} - half + even;
    const std::int64_t outerX = std::int64_t{rx} + half, outerY = std::int64_t{ry} + half;
    if (innerX <= 0 || innerY <= 0 || outerX <= 0 || outerY <= 0) return -1;
    if (!spans) return 0;
    SpanRecorder outerRecorder = MakeRecorder(spans, x, false);
    TraceRingOval(x, y, outerX, outerY, &outerRecorder);
    SpanRecorder innerRecorder = MakeRecorder(spans, x, true);
    TraceRingOval(x, y, innerX, innerY, &innerRecorder);
    return 0;
}

// ---- the front end ------------------------------------------------------------

namespace {

// Bounding boxes are summed in 64 bits and then clamped, so a centre near INT32_MIN minus a radius
// pins to INT32_MIN instead of wrapping.
std::int32_t ClampToInt(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

host::RECT MakeRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return host::RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

// The common steps before a shape: 0 when the draw area is empty (nothing
// to draw), else kGoOn after the window wait.
enum : int { kGoOn = 1 };
// The empty-area check comes before the wait, so a call with nothing to draw returns at once.
int BeginShape() {
    if (GraphicsDrawState.DrawAreaEmpty) return 0;
    WaitWhileInactive();
    return kGoOn;
}

// A device's 2-D matrices (nothing on a back end that takes none).
void ApplyMatricesOnDevice() { ApplyDraw2DMatrices(); }

// The back end's draw, inside the subtract emulation and the mask bracket.
template <typename Draw>
int DrawShape(const host::RECT& rect, Draw&& draw) {
    // Any negative result from the back end becomes -1, and anything else becomes 0.
    return RunDraw(true, rect, true, [&]() -> int { return draw() < 0 ? -1 : 0; });
}

}  // namespace

int Draw2DBox(int x1, int y1, int x2, int y2, std::uint32_t color, int fillFlag) {
    // A nonzero fillFlag picks the filled box; zero picks the outline.
    return fillFlag ? Draw2DFillBox(x1, y1, x2, y2, color) : Draw2DLineBox(x1, y1, x2, y2, color);
}

int Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    // The corners go to the draw bracket as given, without being reordered.
    const host::RECT rect{x1, y1, x2, y2};
    return DrawShape(rect, [&] { return Graphics_Platform_Draw2DFillBox(x1, y1, x2, y2, color); });
}

int Draw2DLineBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    return DrawShape(host::RECT{x1, y1, x2, y2},
                     [&] { return Graphics_Platform_Draw2DLineBox(x1, y1, x2, y2, color); });
}

int Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness) {
    if (thickness > 1) return Draw2DLineThick(x1, y1, x2, y2, color, thickness);
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    // Example: (0, 0)-(10, 5) with thickness 1 gives the rectangle (-1, -1, 12, 7). That is one
    // pixel of margin round the line, plus the exclusive right and bottom edge.
    const std::int64_t t = thickness;
    const host::RECT rect = MakeRect(std::int64_t{std::min(x1, x2)} - t, std::int64_t{std::min(y1, y2)} - t,
                                     std::int64_t{std::max(x1, x2)} + t + 1, std::int64_t{std::max(y1, y2)} + t + 1);
    return DrawShape(rect, [&] { return Graphics_Platform_Draw2DLine(x1, y1, x2, y2, color); });
}

int Draw2DLineThick(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness) {
    if (thickness <= 1) return Draw2DLine(x1, y1, x2, y2, color, 1);
    const int half = thickness / 2;
    const bool odd = thickness % 2 != 0;
    // Example: an upright line of thickness 3 at x = 10 becomes the box from column 9 to 12, which
    // covers columns 9-11. Even thicknesses skip the box and take the quadrangle.
    if (x1 == x2 && odd) return Draw2DFillBox(x1 - half, y1, x1 - half + thickness, y2, color);
    if (y1 == y2 && odd) return Draw2DFillBox(x1, y1 - half, x2, y1 - half + thickness, color);
    // This path has neither BeginShape nor DrawShape: it waits, applies the matrices and then
    // draws directly.
    WaitWhileInactive();
    ApplyMatricesOnDevice();
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction to be thick across.
    if (length == 0) return 0;
    // The offset is the line's direction turned a quarter and scaled to half the thickness. For
    // (0, 0)-(10, 0) with thickness 4, the scale is 0.2, the offset (0, -2), and the corners (0,
    // -2), (10, -2), (10, 2), (0, 2).
    const float scale = static_cast<float>(thickness * 0.5 / length);
    const float ox = static_cast<float>(dy) * scale, oy = static_cast<float>(-dx) * scale;
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    const float px[4] = {fx1 + ox, fx2 + ox, fx2 - ox, fx1 - ox};
    const float py[4] = {fy1 + oy, fy2 + oy, fy2 - oy, fy1 - oy};
    return Graphics_Platform_Draw2DQuadF(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], color, 1) < 0 ? -1
                                                                                                           : 0;
}

int Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag, int thickness) {
    if (BeginShape() != kGoOn) return 0;
    // The radius check follows BeginShape, so a negative radius still waits for the window before
    // returning 0.
    if (r < 0) return 0;
    ApplyMatricesOnDevice();
    // Example: r 5 at (100, 100) gives (94, 94, 106, 106).
    const host::RECT rect = MakeRect(std::int64_t{x} - r - 1, std::int64_t{y} - r - 1, std::int64_t{x} + r + 1,
                                     std::int64_t{y} + r + 1);
    // Only a thickness of exactly 1 takes the plain draw with its fill flag; 0, negative and
    // larger thicknesses all go to the ring draw.
    if (thickness == 1)
        return DrawShape(rect, [&] { return Graphics_Platform_Draw2DCircle(x, y, r, color, fillFlag, 0, 0); });
    return DrawShape(rect, [&] { return Graphics_Platform_Draw2DCircleThick(x, y, r, color, thickness); });
}

int Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int thickness) {
    if (BeginShape() != kGoOn) return 0;
    if (rx <= 0 || ry <= 0) return 0;
    ApplyMatricesOnDevice();
    const host::RECT rect = MakeRect(std::int64_t{x} - rx - 1, std::int64_t{y} - ry - 1, std::int64_t{x} + rx + 1,
                                     std::int64_t{y} + ry + 1);
    if (thickness == 1)
        return DrawShape(rect, [&] { return Graphics_Platform_Draw2DOval(x, y, rx, ry, color, fillFlag, 0, 0); });
    return DrawShape(rect, [&] { return Graphics_Platform_Draw2DOvalThick(x, y, rx, ry, color, thickness); });
}

int Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    // The rectangle is the exact extent of the three corners, with no margin added.
    const host::RECT rect{std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}),
                          std::max({y1, y2, y3})};
    return DrawShape(rect,
                     [&] { return Graphics_Platform_Draw2DTriangle(x1, y1, x2, y2, x3, y3, color, fillFlag); });
}

int FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
    GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry || !entry->Image) return -1;
    // The sums are taken in 64 bits, so a large width cannot wrap past the check. A negative width
    // or height still passes here; the rectangle below puts its corners in order.
    if (x < 0 || y < 0 || std::int64_t{x} + width > entry->Width || std::int64_t{y} + height > entry->Height) return -1;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    const GRAPH_SHARED_IMAGE& image = *entry->Image;
    // True when the graph covers the whole of its shared image rather than a part of it.
    const bool wholeImage = entry->ImageX == 0 && entry->ImageY == 0 && entry->Width == image.Width &&
                            entry->Height == image.Height;
    // Only a request for the entire graph of a whole image goes to FillGraph.
    if (x == 0 && y == 0 && width == entry->Width && height == entry->Height && wholeImage)
        return FillGraph(graph, red, green, blue, alpha);
    // The rectangle with its corners in order, kept inside the graph.
    const host::RECT rect{std::max(0, std::min(x, x + width)), std::max(0, std::min(y, y + height)),
                          std::max(x, x + width), std::max(y, y + height)};
    // An image held in memory: its back end writes the colour itself, like
    // FillGraph, whatever the blend mode and draw area of the screen.
    if (!image.Format.Hardware)
        return Graphics_Platform_FillGraphRect(entry, &rect, red, green, blue, alpha) < 0 ? -1 : 0;
    // The draw state is saved before the target, clip area and blend mode are switched, and it is
    // put back after the box. This also happens when the box fails; the box's result is what is
    // returned.
    if (image.Format.DrawTarget && wholeImage) {
        DRAW_STATE_SNAPSHOT saved;
        GetDrawStateSnapshot(&saved);
        SetDrawTarget(graph);
        SetDrawClipArea(0, 0, entry->Width, entry->Height);
        // Mode 14 writes colour and alpha as they are.
        SetBlendMode(14, alpha);
        const int r = Draw2DFillBox(x, y, x + width, y + height, PackScreenColor(red, green, blue));
        SetDrawStateSnapshot(&saved);
        return r;
    }
    // A zero width or height leaves nothing to fill and returns 0 without a transfer.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return 0;
    BASEIMAGE fill{};
    // A picture of the rectangle's size, filled with the colour, is transferred into the graph at
    // the rectangle's corner and released afterwards.
    if (CreateARGB8BaseImage(w, h, &fill) != 0) return -1;
    FillBaseImage(&fill, red, green, blue, alpha);
    const host::RECT source{0, 0, w, h};
    const int r = TransferDIBRectToGraph(nullptr, nullptr, nullptr, 0, &fill, nullptr, &source, rect.left, rect.top,
                                         graph);
    ReleaseBaseImage(&fill);
    return r < 0 ? -1 : 0;
}

}  // namespace VuDav

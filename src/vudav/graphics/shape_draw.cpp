#include "vudav/graphics/shape_draw.h"

#include <algorithm>
#include <cstdint>

#include "vudav/graphics/draw_state.h"
#include "vudav/soft/memimg_shapes.h"

namespace VuDav {
namespace {

// ---- ring spans ---------------------------------------------------------------

// Records traced outline points into the span records of one shape.
struct SpanRecorder {
    THICKNESS_SPAN* Spans;
    std::int64_t CentreX;
    std::int64_t Top, Bottom;
    bool Inner;
};

std::int16_t Clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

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

SpanRecorder MakeRecorder(THICKNESS_SPAN* spans, int x, bool inner) {
    const host::RECT& area = GraphicsDrawState.DrawArea;
    return {spans, x, std::max<std::int64_t>(area.top, 0), area.bottom, inner};
}

// Radii in 64 bits so that r + t div 2 cannot wrap; the tracers refuse
// what does not fit.
int ToRadius(std::int64_t r) { return static_cast<int>(std::clamp<std::int64_t>(r, -1, INT32_MAX)); }

}  // namespace

int GetCircleThicknessSpans(int x, int y, int r, int thickness, THICKNESS_SPAN* spans) {
    if (!spans) return 0;
    const std::int64_t half = thickness / 2;
    const std::int64_t outer = std::int64_t{r} + half;
    const std::int64_t inner = std::int64_t{r} - half + (thickness % 2 == 0 ? 1 : 0);
    SpanRecorder outerRecorder = MakeRecorder(spans, x, false);
    MemImg_TraceCircleOutline(x, y, ToRadius(outer), RecordPoint, &outerRecorder);
    SpanRecorder innerRecorder = MakeRecorder(spans, x, true);
    MemImg_TraceCircleOutline(x, y, ToRadius(inner), RecordPoint, &innerRecorder);
    return 0;
}

int GetOvalThicknessSpans(int x, int y, int rx, int ry, int thickness, THICKNESS_SPAN* spans) {
    const std::int64_t half = thickness / 2, even = thickness % 2 == 0 ? 1 : 0;
    const std::int64_t innerX = std::int64_t{rx} - half + even, innerY = std::int64_t{ry} - half + even;
    const std::int64_t outerX = std::int64_t{rx} + half, outerY = std::int64_t{ry} + half;
    if (innerX <= 0 || innerY <= 0 || outerX <= 0 || outerY <= 0) return -1;
    if (!spans) return 0;
    SpanRecorder outerRecorder = MakeRecorder(spans, x, false);
    MemImg_TraceOvalOutline(x, y, ToRadius(outerX), ToRadius(outerY), RecordPoint, &outerRecorder);
    SpanRecorder innerRecorder = MakeRecorder(spans, x, true);
    MemImg_TraceOvalOutline(x, y, ToRadius(innerX), ToRadius(innerY), RecordPoint, &innerRecorder);
    return 0;
}

}  // namespace VuDav

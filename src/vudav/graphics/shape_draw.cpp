#include "vudav/graphics/shape_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_front.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"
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

// ---- the front end ------------------------------------------------------------

namespace {

std::int32_t ClampToInt(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

host::RECT MakeRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return host::RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

// The common steps before a shape: 0 when the draw area is empty (nothing
// to draw), else kGoOn after the window wait.
enum : int { kGoOn = 1 };
int BeginShape() {
    if (GraphicsDrawState.DrawAreaEmpty) return 0;
    WaitWhileInactive();
    return kGoOn;
}

void ApplyMatricesOnDevice() {
    if (IsHardwarePath()) ApplyDraw2DMatrices();
}

// The hardware dispatcher or the software routine (into the software draw
// image, which is the mask's work image while masking is on), inside the
// subtract emulation and the mask bracket.
template <typename Hardware, typename Software>
int DrawShape(const host::RECT& rect, Hardware&& hardware, Software&& software) {
    return RunDraw(true, rect, true, [&]() -> int {
        if (IsHardwarePath()) return hardware() < 0 ? -1 : 0;
        MEMIMG* destination = GetSoftDrawTargetImage();
        return destination ? software(destination) : -1;
    });
}

MEMIMG_LINE Line(int x1, int y1, int x2, int y2, std::uint32_t color) {
    return MEMIMG_LINE{x1, y1, x2, y2, color, GraphicsDrawState.BlendParam};
}

// The ring of a software circle or ellipse drawn line by line from its
// span records.
template <typename Spans>
int DrawSoftRing(MEMIMG* destination, std::uint32_t color, Spans&& spans) {
    const host::RECT& area = GraphicsDrawState.DrawArea;
    const int bottom = std::max<int>(area.bottom, 0);
    const std::size_t bytes = static_cast<std::size_t>(bottom) * sizeof(THICKNESS_SPAN);
    if (bytes == 0) return 0;
    if (EnsureGraphicsWorkBuffer(1, bytes) != 0) return -1;
    auto* records = static_cast<THICKNESS_SPAN*>(GetGraphicsWorkBuffer(1));
    std::memset(records, 0, bytes);
    if (spans(records) < 0) return -1;
    for (int y = std::max<int>(area.top, 0); y < bottom; ++y) {
        const THICKNESS_SPAN& s = records[y];
        if (s.Flags == 0) continue;
        if ((s.Flags & (THICKNESS_SPAN_INNER_LEFT | THICKNESS_SPAN_INNER_RIGHT)) && s.InnerLeft < s.InnerRight) {
            MemImg_DrawLine(destination, s.OuterLeft, y, s.InnerLeft + 1, y, color);
            MemImg_DrawLine(destination, s.InnerRight, y, s.OuterRight + 1, y, color);
        } else {
            MemImg_DrawLine(destination, s.OuterLeft, y, s.OuterRight + 1, y, color);
        }
    }
    return 0;
}

}  // namespace

int Draw2DBox(int x1, int y1, int x2, int y2, std::uint32_t color, int fillFlag) {
    return fillFlag ? Draw2DFillBox(x1, y1, x2, y2, color) : Draw2DLineBox(x1, y1, x2, y2, color);
}

int Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    const host::RECT rect{x1, y1, x2, y2};
    return DrawShape(
        rect, [&] { return Graphics_Platform_Draw2DFillBox(x1, y1, x2, y2, color); },
        [&](MEMIMG* d) {
            MemImg_FillBox(d, &rect, color);
            return 0;
        });
}

int Draw2DLineBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    return DrawShape(
        host::RECT{x1, y1, x2, y2}, [&] { return Graphics_Platform_Draw2DLineBox(x1, y1, x2, y2, color); },
        [&](MEMIMG* d) {
            // Lines leave out their end point: each corner once.
            const MEMIMG_LINE lines[4] = {Line(x1, y1, x2 - 1, y1, color), Line(x2 - 1, y1, x2 - 1, y2 - 1, color),
                                          Line(x2 - 1, y2 - 1, x1, y2 - 1, color), Line(x1, y2 - 1, x1, y1, color)};
            MemImg_DrawLineList(d, lines, 4);
            return 0;
        });
}

int Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness) {
    if (thickness > 1) return Draw2DLineThick(x1, y1, x2, y2, color, thickness);
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    const std::int64_t t = thickness;
    const host::RECT rect = MakeRect(std::int64_t{std::min(x1, x2)} - t, std::int64_t{std::min(y1, y2)} - t,
                                     std::int64_t{std::max(x1, x2)} + t + 1, std::int64_t{std::max(y1, y2)} + t + 1);
    return DrawShape(
        rect, [&] { return Graphics_Platform_Draw2DLine(x1, y1, x2, y2, color); },
        [&](MEMIMG* d) {
            MemImg_DrawLine(d, x1, y1, x2, y2, color);
            return 0;
        });
}

int Draw2DLineThick(int x1, int y1, int x2, int y2, std::uint32_t color, int thickness) {
    if (thickness <= 1) return Draw2DLine(x1, y1, x2, y2, color, 1);
    const int half = thickness / 2;
    const bool odd = thickness % 2 != 0;
    if (x1 == x2 && odd) return Draw2DFillBox(x1 - half, y1, x1 - half + thickness, y2, color);
    if (y1 == y2 && odd) return Draw2DFillBox(x1, y1 - half, x2, y1 - half + thickness, color);
    WaitWhileInactive();
    ApplyMatricesOnDevice();
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction to be thick across.
    if (length == 0) return 0;
    const float scale = static_cast<float>(thickness * 0.5 / length);
    const float ox = static_cast<float>(dy) * scale, oy = static_cast<float>(-dx) * scale;
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    const float px[4] = {fx1 + ox, fx2 + ox, fx2 - ox, fx1 - ox};
    const float py[4] = {fy1 + oy, fy2 + oy, fy2 - oy, fy1 - oy};
    if (IsHardwarePath())
        return Graphics_Platform_Draw2DQuadF(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], color, 1) < 0 ? -1
                                                                                                               : 0;
    MEMIMG* destination = GetSoftDrawTargetImage();
    if (!destination) return -1;
    MEMIMG_VERTEX v[4];
    for (int i = 0; i < 4; ++i) v[i] = MEMIMG_VERTEX{TruncateToInt32(px[i]), TruncateToInt32(py[i]), 0, 0};
    const MEMIMG_VERTEX first[3] = {v[0], v[1], v[3]};
    const MEMIMG_VERTEX second[3] = {v[2], v[3], v[1]};
    MemImg_DrawTriangle(destination, nullptr, first, 0, nullptr, color);
    MemImg_DrawTriangle(destination, nullptr, second, 0, nullptr, color);
    return 0;
}

int Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag, int thickness) {
    if (BeginShape() != kGoOn) return 0;
    if (r < 0) return 0;
    ApplyMatricesOnDevice();
    const host::RECT rect = MakeRect(std::int64_t{x} - r - 1, std::int64_t{y} - r - 1, std::int64_t{x} + r + 1,
                                     std::int64_t{y} + r + 1);
    if (thickness == 1)
        return DrawShape(
            rect, [&] { return Graphics_Platform_Draw2DCircle(x, y, r, color, fillFlag, 0, 0); },
            [&](MEMIMG* d) {
                MemImg_DrawCircle(d, x, y, r, color, fillFlag, 0, 0);
                return 0;
            });
    return DrawShape(
        rect, [&] { return Graphics_Platform_Draw2DCircleThick(x, y, r, color, thickness); },
        [&](MEMIMG* d) {
            // A ring less than a pixel thick covers nothing.
            if (thickness < 1) return 0;
            return DrawSoftRing(d, color,
                                [&](THICKNESS_SPAN* s) { return GetCircleThicknessSpans(x, y, r, thickness, s); });
        });
}

int Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int thickness) {
    if (BeginShape() != kGoOn) return 0;
    if (rx <= 0 || ry <= 0) return 0;
    ApplyMatricesOnDevice();
    const host::RECT rect = MakeRect(std::int64_t{x} - rx - 1, std::int64_t{y} - ry - 1, std::int64_t{x} + rx + 1,
                                     std::int64_t{y} + ry + 1);
    if (thickness == 1)
        return DrawShape(
            rect, [&] { return Graphics_Platform_Draw2DOval(x, y, rx, ry, color, fillFlag, 0, 0); },
            [&](MEMIMG* d) {
                MemImg_DrawOval(d, x, y, rx, ry, color, fillFlag, 0, 0);
                return 0;
            });
    return DrawShape(
        rect, [&] { return Graphics_Platform_Draw2DOvalThick(x, y, rx, ry, color, thickness); },
        [&](MEMIMG* d) {
            if (thickness < 1) return 0;  // as for circles
            return DrawSoftRing(d, color,
                                [&](THICKNESS_SPAN* s) { return GetOvalThicknessSpans(x, y, rx, ry, thickness, s); });
        });
}

int Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag) {
    if (BeginShape() != kGoOn) return 0;
    ApplyMatricesOnDevice();
    const host::RECT rect{std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}),
                          std::max({y1, y2, y3})};
    return DrawShape(
        rect, [&] { return Graphics_Platform_Draw2DTriangle(x1, y1, x2, y2, x3, y3, color, fillFlag); },
        [&](MEMIMG* d) {
            if (fillFlag) {
                const MEMIMG_VERTEX corners[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
                MemImg_DrawTriangle(d, nullptr, corners, 0, nullptr, color);
            } else {
                const MEMIMG_LINE lines[3] = {Line(x1, y1, x2, y2, color), Line(x2, y2, x3, y3, color),
                                              Line(x3, y3, x1, y1, color)};
                MemImg_DrawLineList(d, lines, 3);
            }
            return 0;
        });
}

int FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
    GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry || !entry->Image) return -1;
    if (x < 0 || y < 0 || std::int64_t{x} + width > entry->Width || std::int64_t{y} + height > entry->Height) return -1;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    const GRAPH_SHARED_IMAGE& image = *entry->Image;
    const bool wholeImage = entry->ImageX == 0 && entry->ImageY == 0 && entry->Width == image.Width &&
                            entry->Height == image.Height;
    if (x == 0 && y == 0 && width == entry->Width && height == entry->Height && wholeImage)
        return FillGraph(graph, red, green, blue, alpha);
    // The rectangle with its corners in order, kept inside the graph.
    const host::RECT rect{std::max(0, std::min(x, x + width)), std::max(0, std::min(y, y + height)),
                          std::max(x, x + width), std::max(y, y + height)};
    if (!image.Format.Hardware) {
        // Written like FillGraph: the colour itself, whatever the blend mode
        // and draw area of the screen.
        if (!MemImg_IsValid(&entry->SoftView)) return -1;
        MemImg_FillRect(&entry->SoftView, &rect, PackScreenColor(red, green, blue));
        return 0;
    }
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
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return 0;
    BASEIMAGE fill{};
    if (CreateARGB8BaseImage(w, h, &fill) != 0) return -1;
    FillBaseImage(&fill, red, green, blue, alpha);
    const host::RECT source{0, 0, w, h};
    const int r = TransferDIBRectToGraph(nullptr, nullptr, nullptr, 0, &fill, nullptr, &source, rect.left, rect.top,
                                         graph);
    ReleaseBaseImage(&fill);
    return r < 0 ? -1 : 0;
}

}  // namespace VuDav

// The software renderer's draw operations: the entries of the platform list
// that draw graphs and shapes, filled with the memory-image routines. The
// front end calls each operation once, whatever the back end; here the
// draws land in the draw image (the mask screen's work image while masking
// is on, else the target's image).
#include <algorithm>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"
#include "vudav/soft/soft_backend.h"
#include "vudav/soft/soft_draw_internal.h"

namespace VuDav {

namespace {

int Trunc(double v) { return TruncateToInt32(v); }

std::uint64_t g_drawCalls = 0;

// The blend graph's view, or null (none, or one without a valid view).
const MEMIMG* BlendView(GRAPH_ENTRY* blendGraph) {
    if (!blendGraph) return nullptr;
    const MEMIMG* view = SoftBackend_GraphView(blendGraph);
    return MemImg_IsValid(view) ? view : nullptr;
}

// The graph's view and the draw image, or false when the graph has no view
// or nothing can be drawn into.
bool Sources(GRAPH_ENTRY* graph, MEMIMG** target, MEMIMG** view) {
    if (!graph) return false;
    *view = SoftBackend_GraphView(graph);
    if (!MemImg_IsValid(*view)) return false;
    *target = SoftBackend_GetDrawImage();
    return *target != nullptr;
}

MEMIMG_LINE Line(int x1, int y1, int x2, int y2, std::uint32_t color) {
    return MEMIMG_LINE{x1, y1, x2, y2, color, GraphicsDrawState.BlendParam};
}

}  // namespace

void SoftDraw_Quad(MEMIMG* target, const MEMIMG* source, const int (&x)[4], const int (&y)[4], int trans,
                   const MEMIMG* blend) {
    const int w = source->Width, h = source->Height;
    const MEMIMG_VERTEX first[3] = {{x[0], y[0], 0, 0}, {x[1], y[1], w, 0}, {x[2], y[2], 0, h}};
    const MEMIMG_VERTEX second[3] = {{x[1], y[1], w, 0}, {x[2], y[2], 0, h}, {x[3], y[3], w, h}};
    MemImg_DrawTrianglePair(target, source, first, second, trans, blend);
}

int SoftDraw_GraphAt(int x, int y, float, float, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int trans, int) {
    ++g_drawCalls;
    MEMIMG *target, *view;
    if (!Sources(graph, &target, &view)) return -1;
    const MEMIMG* blend = BlendView(blendGraph);
    MEMIMG placed{};
    if (blend) {
        // The blit lays the blend image over the source pixel for pixel: a
        // placed blend graph is the part of it that lies under the graph.
        const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        const std::int64_t ox = s.BlendGraphPositionMode == 1 ? std::int64_t{x} - s.BlendGraphX : s.BlendGraphX;
        const std::int64_t oy = s.BlendGraphPositionMode == 1 ? std::int64_t{y} - s.BlendGraphY : s.BlendGraphY;
        if (ox != 0 || oy != 0) {
            if (ox < 0 || oy < 0 || ox + view->Width > blend->Width || oy + view->Height > blend->Height) return -1;
            MemImg_Derive(&placed, blend, static_cast<int>(ox), static_cast<int>(oy), view->Width, view->Height);
            if (!MemImg_IsValid(&placed)) return -1;
            blend = &placed;
        }
    }
    MemImg_DrawImage(target, view, x, y, trans, blend);
    if (MemImg_IsValid(&placed)) MemImg_Release(&placed);
    return 0;
}

int SoftDraw_GraphStretched(int x1, int y1, int x2, int y2, float, float, float, float, GRAPH_ENTRY* graph,
                            GRAPH_ENTRY* blendGraph, int trans, int) {
    ++g_drawCalls;
    MEMIMG *target, *view;
    if (!Sources(graph, &target, &view)) return -1;
    const host::RECT corners{x1, y1, x2, y2};
    MemImg_DrawImageScaled(target, view, &corners, trans, BlendView(blendGraph));
    return 0;
}

int SoftDraw_GraphRotated(int x, int y, float, float, double scale, double angle, GRAPH_ENTRY* graph,
                          GRAPH_ENTRY* blendGraph, int trans, int turnX, int turnY, int) {
    ++g_drawCalls;
    MEMIMG *target, *view;
    if (!Sources(graph, &target, &view)) return -1;
    MemImg_DrawImageRotated(target, view, x, y, static_cast<float>(angle), static_cast<float>(scale),
                            static_cast<float>(scale), trans, turnX, turnY, BlendView(blendGraph));
    return 0;
}

int SoftDraw_GraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GRAPH_ENTRY* graph,
                              GRAPH_ENTRY* blendGraph, int trans, int turnX, int turnY, int flag) {
    ++g_drawCalls;
    return SoftDraw_GraphRotated(x, y, xf, yf, scale, angle, graph, blendGraph, trans, turnX, turnY, flag);
}

// Corners top-left, top-right, bottom-left, bottom-right, each truncated.
int SoftDraw_GraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int trans, int) {
    ++g_drawCalls;
    MEMIMG *target, *view;
    if (!Sources(graph, &target, &view)) return -1;
    const int qx[4] = {Trunc(x1), Trunc(x2), Trunc(x3), Trunc(x4)};
    const int qy[4] = {Trunc(y1), Trunc(y2), Trunc(y3), Trunc(y4)};
    SoftDraw_Quad(target, view, qx, qy, trans, BlendView(blendGraph));
    return 0;
}

// ---- shapes ----

int SoftDraw_FillBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    const host::RECT rect{x1, y1, x2, y2};
    MemImg_FillBox(d, &rect, color);
    return 0;
}

int SoftDraw_LineBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    // Lines leave out their end point: each corner once.
    const MEMIMG_LINE lines[4] = {Line(x1, y1, x2 - 1, y1, color), Line(x2 - 1, y1, x2 - 1, y2 - 1, color),
                                  Line(x2 - 1, y2 - 1, x1, y2 - 1, color), Line(x1, y2 - 1, x1, y1, color)};
    MemImg_DrawLineList(d, lines, 4);
    return 0;
}

int SoftDraw_Line(int x1, int y1, int x2, int y2, std::uint32_t color) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    MemImg_DrawLine(d, x1, y1, x2, y2, color);
    return 0;
}

// A filled quadrangle (the thick line) as two triangles; corners in order
// round the quadrangle.
int SoftDraw_QuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, std::uint32_t color,
                   int) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    const MEMIMG_VERTEX v[4] = {{Trunc(x1), Trunc(y1), 0, 0}, {Trunc(x2), Trunc(y2), 0, 0},
                                {Trunc(x3), Trunc(y3), 0, 0}, {Trunc(x4), Trunc(y4), 0, 0}};
    const MEMIMG_VERTEX first[3] = {v[0], v[1], v[3]};
    const MEMIMG_VERTEX second[3] = {v[2], v[3], v[1]};
    MemImg_DrawTriangle(d, nullptr, first, 0, nullptr, color);
    MemImg_DrawTriangle(d, nullptr, second, 0, nullptr, color);
    return 0;
}

int SoftDraw_Circle(int x, int y, int r, std::uint32_t color, int fillFlag, int rightTrim, int bottomTrim) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    MemImg_DrawCircle(d, x, y, r, color, fillFlag, rightTrim, bottomTrim);
    return 0;
}

int SoftDraw_Oval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int rightTrim, int bottomTrim) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    MemImg_DrawOval(d, x, y, rx, ry, color, fillFlag, rightTrim, bottomTrim);
    return 0;
}

namespace {

// A ring drawn line by line from the front end's span records.
template <typename Spans>
int DrawRing(std::uint32_t color, Spans&& spans) {
    MEMIMG* destination = SoftBackend_GetDrawImage();
    if (!destination) return -1;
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

int SoftDraw_CircleThick(int x, int y, int r, std::uint32_t color, int thickness) {
    ++g_drawCalls;
    if (!SoftBackend_GetDrawImage()) return -1;
    // A ring less than a pixel thick covers nothing.
    if (thickness < 1) return 0;
    return DrawRing(color, [&](THICKNESS_SPAN* s) { return GetCircleThicknessSpans(x, y, r, thickness, s); });
}

int SoftDraw_OvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness) {
    ++g_drawCalls;
    if (!SoftBackend_GetDrawImage()) return -1;
    if (thickness < 1) return 0;
    return DrawRing(color, [&](THICKNESS_SPAN* s) { return GetOvalThicknessSpans(x, y, rx, ry, thickness, s); });
}

int SoftDraw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag) {
    ++g_drawCalls;
    MEMIMG* d = SoftBackend_GetDrawImage();
    if (!d) return -1;
    if (fillFlag) {
        const MEMIMG_VERTEX corners[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
        MemImg_DrawTriangle(d, nullptr, corners, 0, nullptr, color);
    } else {
        const MEMIMG_LINE lines[3] = {Line(x1, y1, x2, y2, color), Line(x2, y2, x3, y3, color),
                                      Line(x3, y3, x1, y1, color)};
        MemImg_DrawLineList(d, lines, 3);
    }
    return 0;
}

// ---- graph fills and copies ----

// Written with the colour itself, whatever the blend mode and draw area of
// the screen; the graph's view covers only its rectangle of a shared image.
int SoftDraw_FillGraphColor(GRAPH_ENTRY* graph, int red, int green, int blue, int) {
    ++g_drawCalls;
    MEMIMG* view = graph ? SoftBackend_GraphView(graph) : nullptr;
    if (!MemImg_IsValid(view)) return -1;
    MemImg_FillRect(view, nullptr, PackScreenColor(red, green, blue));
    return 0;
}

int SoftDraw_FillGraphRect(GRAPH_ENTRY* graph, const host::RECT* rect, int red, int green, int blue, int) {
    ++g_drawCalls;
    MEMIMG* view = graph ? SoftBackend_GraphView(graph) : nullptr;
    if (!rect || !MemImg_IsValid(view)) return -1;
    MemImg_FillRect(view, rect, PackScreenColor(red, green, blue));
    return 0;
}

// A null source is the screen: the back screen, whichever screen is the
// target.
int SoftDraw_CopyGraphRect(GRAPH_ENTRY* source, int, int, int, int, int, const host::RECT* sourceRect,
                           GRAPH_ENTRY* destination, int destX, int destY) {
    ++g_drawCalls;
    const MEMIMG* from = source ? SoftBackend_GraphView(source) : SoftBackend_GetBackScreen();
    MEMIMG* to = destination ? SoftBackend_GraphView(destination) : nullptr;
    if (!MemImg_IsValid(from) || !MemImg_IsValid(to)) return -1;
    return MemImg_Copy(to, from, sourceRect, destX, destY) < 0 ? -1 : 0;
}

std::uint64_t SoftDraw_CallCount() { return g_drawCalls; }

}  // namespace VuDav

#include "vudav/d3d11/d3d11_draw_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_draw_quad.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/device_common/shape_trace.h"
#include "vudav/image/base_image.h"

namespace VuDav {

D3D11_SHAPE_CHUNK_OBSERVER D3D11ShapeChunkObserverForTesting = nullptr;

namespace {

constexpr int kShapeStride = 20;
constexpr int kShapeChunk = 2000;  // vertices collected before a draw
constexpr std::size_t kShapeScratchBytes = std::size_t{kShapeChunk} * kShapeStride;
constexpr int kPrimitiveStride = 28;

void PutShapeVertex(std::uint8_t* at, float x, float y, std::uint32_t colour) {
    const float position[4] = {x, y, GraphicsDrawState.Depth2D, 1.0f};
    std::memcpy(at, position, sizeof position);
    std::memcpy(at + 16, &colour, 4);
}

// Room for n vertices of the topology in the batch, in the batch's type
// (always 0 after the untextured set-up).
std::uint8_t* ReserveShapeVertices(int n, int topology) {
    return static_cast<std::uint8_t*>(D3D11_ReserveBatchVertices(n, topology));
}

void FlushShapeBatch() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// Vertices collected in work buffer 0 and drawn through the common vertex
// buffer, a chunk at a time.
struct ShapeCollector {
    std::uint8_t* Buffer;
    int Topology;
    std::uint32_t Colour;
    int Count = 0;

    void Draw() {
        if (Count == 0) return;
        if (D3D11ShapeChunkObserverForTesting) D3D11ShapeChunkObserverForTesting(Topology, Buffer, Count);
        Graphics_D3D11_CommonVertexBuffer_Draw(0, Topology, Buffer, Count, 1);
        Count = 0;
    }
    void Add(float x, float y) {
        PutShapeVertex(Buffer + static_cast<std::ptrdiff_t>(Count) * kShapeStride, x, y, Colour);
        if (++Count >= kShapeChunk) Draw();
    }
};

// The one-pixel circle and ellipse: segments under row marks, or points,
// both kept inside the draw area. Coordinates are 64-bit: a traced point
// of a huge radius lies far outside and is simply dropped.
struct OnePixelShape {
    ShapeCollector Out;
    host::RECT Area;
    std::uint8_t* Marks;  // one byte per row 0 .. bottom - 1 (filled only)
    std::int64_t RowsLeft;  // rows of the area not yet drawn (filled only)

    // True when nothing further can be drawn: a filled shape has drawn
    // every row of the area, which ends huge shapes early.
    bool Done() const { return Marks && RowsLeft <= 0; }
    void Segment(std::int64_t y, std::int64_t xa, std::int64_t xb) {
        if (xb < Area.left || xa >= Area.right || y < Area.top || y >= Area.bottom) return;
        if (Marks[y]) return;
        Marks[y] = 1;
        --RowsLeft;
        xa = std::max<std::int64_t>(xa, Area.left);
        xb = std::min<std::int64_t>(xb, Area.right - 1);
        const float fy = static_cast<float>(y) + 0.2f;
        Out.Add(static_cast<float>(xa) + 0.1f, fy);
        Out.Add(static_cast<float>(xb + 1) + 0.1f, fy);
    }
    void Point(std::int64_t x, std::int64_t y) {
        if (x < Area.left || x >= Area.right || y < Area.top || y >= Area.bottom) return;
        Out.Add(static_cast<float>(x) + 0.1f, static_cast<float>(y) + 0.1f);
    }
};

// The common start of the collected shapes: the batch and a pending model
// draw flushed, work buffer 0, the untextured set-up. False: -1.
bool BeginCollectedShape() {
    if (!D3D11DeviceObjects.Device) return false;
    if (EnsureGraphicsWorkBuffer(0, kShapeScratchBytes) < 0) return false;
    D3D11_PrepareUntexturedDraw();
    return true;
}

// The row marks of a filled shape, zeroed; null when they cannot be had.
std::uint8_t* RowMarks(const host::RECT& area, bool* failed) {
    *failed = false;
    if (area.bottom <= 0) return nullptr;
    const std::size_t rows = static_cast<std::size_t>(area.bottom);
    if (EnsureGraphicsWorkBuffer(1, rows) < 0) {
        *failed = true;
        return nullptr;
    }
    auto* marks = static_cast<std::uint8_t*>(GetGraphicsWorkBuffer(1));
    FillBytes(marks, 0, static_cast<std::uint32_t>(rows));
    return marks;
}

std::int64_t Magnitude(int v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// Whether the area lies well inside the ellipse: every corner within 90%
// of it, a margin the integer stepping never strays across.
bool WellInside(const host::RECT& r, std::int64_t cx, std::int64_t cy, std::int64_t a, std::int64_t b) {
    const double dx = static_cast<double>(std::max(std::abs(r.left - cx), std::abs(r.right - 1 - cx))) + 2;
    const double dy = static_cast<double>(std::max(std::abs(r.top - cy), std::abs(r.bottom - 1 - cy))) + 2;
    const double fx = dx / static_cast<double>(a), fy = dy / static_cast<double>(b);
    return fx * fx + fy * fy < 0.81;
}

// Whether a shape with the half-axes args[2], args[3] about (args[0],
// args[1]) needs no tracing: the area lies beside its bounding box, or (large
// shapes only) well inside it, where an outline has no pixel and a filled
// shape covers every row whole (drawn here). Saves tracing a huge radius
// step by step for nothing.
bool Misses(OnePixelShape& s, const std::int64_t* args) {
    const std::int64_t cx = args[0], cy = args[1], a = args[2], b = args[3];
    const host::RECT& r = s.Area;
    if (r.left >= r.right || r.top >= r.bottom) return true;
    if (cx + a < r.left || cx - a >= r.right || cy + b < r.top || cy - b >= r.bottom) return true;
    if (std::max(a, b) < 1024 || !WellInside(r, cx, cy, a, b)) return false;
    if (s.Marks)
        for (std::int64_t y = std::max<std::int64_t>(0, r.top); y < r.bottom; ++y) s.Segment(y, r.left, r.right - 1);
    return true;
}

int DrawOnePixelShape(std::uint32_t color, int fillFlag, void (*trace)(OnePixelShape&, const std::int64_t*),
                      const std::int64_t* args) {
    if (!BeginCollectedShape()) return -1;
    OnePixelShape s{{static_cast<std::uint8_t*>(GetGraphicsWorkBuffer(0)),
                     static_cast<int>(fillFlag ? host::D3D11_PRIMITIVE_TOPOLOGY_LINELIST
                                               : host::D3D11_PRIMITIVE_TOPOLOGY_POINTLIST),
                     D3D11_ShapeColor(color)},
                    GraphicsDrawState.DrawArea,
                    nullptr,
                    0};
    if (fillFlag) {
        bool failed = false;
        s.Marks = RowMarks(s.Area, &failed);
        if (failed) return AddLogW(u"メモリの確保に失敗しました in G_D3D_DrawCircle");
        if (!s.Marks) return 0;  // no row lies above the area's bottom
        s.RowsLeft = std::int64_t{s.Area.bottom} - std::max<std::int64_t>(0, s.Area.top);
    }
    if (Misses(s, args)) {
        s.Out.Draw();
        return 0;
    }
    trace(s, args);
    s.Out.Draw();
    return 0;
}

void TraceCircle(OnePixelShape& s, const std::int64_t* a) {
    const std::int64_t cx = a[0], cy = a[1], r = a[2];
    CIRCLE_STEPPER c(r);
    if (s.Marks) {
        s.Segment(cy, cx - r, cx + r);
        if (c.D >= 0) {
            s.Segment(cy + c.Y, cx, cx);
            s.Segment(cy - c.Y, cx, cx);
        }
        c.Step();
        while (c.Y >= c.X && !s.Done()) {
            s.Segment(cy + c.X, cx - c.Y, cx + c.Y);
            s.Segment(cy - c.X, cx - c.Y, cx + c.Y);
            if (c.D >= 0) {
                s.Segment(cy + c.Y, cx - c.X, cx + c.X);
                s.Segment(cy - c.Y, cx - c.X, cx + c.X);
            }
            c.Step();
        }
        return;
    }
    s.Point(cx - r, cy);
    s.Point(cx + r, cy);
    s.Point(cx, cy + r);
    s.Point(cx, cy - r);
    c.Step();
    while (c.Y >= c.X) {
        s.Point(cx - c.Y, cy + c.X);
        s.Point(cx + c.Y, cy + c.X);
        s.Point(cx + c.X, cy + c.Y);
        s.Point(cx - c.X, cy + c.Y);
        s.Point(cx + c.Y, cy - c.X);
        s.Point(cx - c.Y, cy - c.X);
        s.Point(cx + c.X, cy - c.Y);
        s.Point(cx - c.X, cy - c.Y);
        c.Step();
    }
}

void TraceOval(OnePixelShape& s, const std::int64_t* args) {
    const std::int64_t cx = args[0], cy = args[1], a = args[2], b = args[3];
    const bool wide = a >= b;
    OVAL_STEPPER w(wide ? a : b, wide ? b : a);
    if (s.Marks && !wide) {
        // Rows follow the long (vertical) axis: a row is drawn when its
        // long step comes.
        w.Step();
        while (w.T >= 0 && !s.Done()) {
            if (w.D1 >= 0) {
                s.Segment(cy - w.T, cx - w.S, cx + w.S);
                s.Segment(cy + w.T, cx - w.S, cx + w.S);
            }
            w.Step();
        }
        return;
    }
    bool longStep = false;
    if (s.Marks) {
        s.Segment(cy, cx - a, cx + a);
        bool newRow = w.Step(&longStep) || longStep;
        while (w.T >= 0 && !s.Done()) {
            if (newRow) {
                s.Segment(cy + w.S, cx - w.T, cx + w.T);
                s.Segment(cy - w.S, cx - w.T, cx + w.T);
            }
            newRow = w.Step();
        }
        s.Segment(cy - w.S, cx - w.T, cx + w.T);
        return;
    }
    // Outlines: (along the long axis, along the short) to screen points.
    const auto point = [&](std::int64_t along, std::int64_t across) {
        if (wide)
            s.Point(cx + along, cy + across);
        else
            s.Point(cx + across, cy + along);
    };
    point(-(wide ? a : b), 0);
    point(wide ? a : b, 0);
    bool flag = w.Step(&longStep) || longStep;
    while (w.T > 0) {
        if (flag) {
            point(-w.T, w.S);
            point(w.T, w.S);
            point(-w.T, -w.S);
            point(w.T, -w.S);
        }
        flag = w.Step(&longStep) || longStep;
    }
    point(w.T, -w.S);
    point(-w.T, w.S);
}

// A ring from the front end's span records, one or two lines per row.
int DrawThickShape(std::uint32_t color, int (*build)(const int*, THICKNESS_SPAN*), const int* args) {
    FlushShapeBatch();
    if (!BeginCollectedShape()) return -1;
    ShapeCollector out{static_cast<std::uint8_t*>(GetGraphicsWorkBuffer(0)),
                       static_cast<int>(host::D3D11_PRIMITIVE_TOPOLOGY_LINELIST),
                       D3D11_ShapeColor(color)};
    const host::RECT area = GraphicsDrawState.DrawArea;
    if (area.bottom <= 0) return 0;
    const std::size_t rows = static_cast<std::size_t>(area.bottom);
    if (EnsureGraphicsWorkBuffer(1, rows * sizeof(THICKNESS_SPAN)) < 0) return -1;
    auto* spans = static_cast<THICKNESS_SPAN*>(GetGraphicsWorkBuffer(1));
    FillBytes(spans, 0, static_cast<std::uint32_t>(rows * sizeof(THICKNESS_SPAN)));
    if (build(args, spans) < 0) return -1;
    const int left = area.left, last = area.right - 1;
    const auto segment = [&](int xa, int xb, int y) {
        // A part wholly beside the area is dropped: clamped, it would
        // become a pixel at the area's edge.
        if (xb < left || xa > last) return;
        xa = std::max(xa, left);
        xb = std::min(xb, last);
        const float fy = static_cast<float>(y) + 0.1f;
        out.Add(static_cast<float>(xa) + 0.1f, fy);
        out.Add(static_cast<float>(xb + 1) + 0.1f, fy);
    };
    for (int y = std::max<int>(0, area.top); y < area.bottom; ++y) {
        const THICKNESS_SPAN& s = spans[y];
        if (!s.Flags) continue;
        if ((s.Flags & 0xC) && s.InnerLeft < s.InnerRight) {
            segment(s.OuterLeft, s.InnerLeft, y);
            segment(s.InnerRight, s.OuterRight, y);
        } else {
            segment(s.OuterLeft, s.OuterRight, y);
        }
    }
    out.Draw();
    return 0;
}

}  // namespace

int Graphics_D3D11_Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!D3D11DeviceObjects.Device) return -1;
    host::RECT box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    ClipRect(&box, &GraphicsDrawState.DrawArea);
    if (box.left == box.right || box.top == box.bottom) return 0;
    D3D11_PrepareUntexturedDraw();
    const std::uint32_t colour = D3D11_ShapeColor(color);
    std::uint8_t* at = ReserveShapeVertices(6, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (!at) return 0;
    const float l = static_cast<float>(box.left), t = static_cast<float>(box.top);
    const float r = static_cast<float>(box.right), b = static_cast<float>(box.bottom);
    const float corners[6][2] = {{l, t}, {r, t}, {l, b}, {r, b}, {l, b}, {r, t}};
    for (int i = 0; i < 6; ++i) PutShapeVertex(at + i * kShapeStride, corners[i][0], corners[i][1], colour);
    return 0;
}

int Graphics_D3D11_Draw2DLineBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!D3D11DeviceObjects.Device) return -1;
    D3D11_PrepareUntexturedDraw();
    const std::uint32_t colour = D3D11_ShapeColor(color);
    if (x1 > x2 || y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    std::uint8_t* at = ReserveShapeVertices(24, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (!at) return 0;
    // Top row, right column, left column, bottom row: no pixel twice. In
    // 64 bits, so boxes at the ends of the int range do not wrap.
    const std::int64_t l = x1, t = y1, r = x2, b = y2;
    const std::int64_t strips[4][4] = {
        {l, t, r, t + 1}, {r - 1, t + 1, r, b}, {l, t + 1, l + 1, b}, {l + 1, b - 1, r - 1, b}};
    for (const auto& s : strips) {
        const float sl = static_cast<float>(s[0]), st = static_cast<float>(s[1]);
        const float sr = static_cast<float>(s[2]), sb = static_cast<float>(s[3]);
        const float corners[6][2] = {{sl, st}, {sr, st}, {sl, sb}, {sr, sb}, {sl, sb}, {sr, st}};
        for (int i = 0; i < 6; ++i, at += kShapeStride) PutShapeVertex(at, corners[i][0], corners[i][1], colour);
    }
    return 0;
}

int Graphics_D3D11_Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!D3D11DeviceObjects.Device) return -1;
    if (x1 == x2 && y1 == y2) return 0;
    D3D11_PrepareUntexturedDraw();
    const std::uint32_t colour = D3D11_ShapeColor(color);
    std::uint8_t* at = ReserveShapeVertices(2, host::D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
    if (!at) return 0;
    float ax = static_cast<float>(x1) + 0.5f, ay = static_cast<float>(y1) + 0.5f;
    float bx = static_cast<float>(x2) + 0.5f, by = static_cast<float>(y2) + 0.5f;
    // An upright or level line moves a tenth towards its start: it then
    // covers its first pixel and stops before its last, as the software
    // line does.
    if (x1 == x2) {
        const float shift = y1 < y2 ? -0.1f : 0.1f;
        ay += shift;
        by += shift;
    } else if (y1 == y2) {
        const float shift = x1 < x2 ? -0.1f : 0.1f;
        ax += shift;
        bx += shift;
    }
    PutShapeVertex(at, ax, ay, colour);
    PutShapeVertex(at + kShapeStride, bx, by, colour);
    return 0;
}

int Graphics_D3D11_DrawPrimitive2D(void* vertices, int count, int primitiveType, GRAPH_ENTRY* graph, int transFlag,
                                   int depthFlag, int, int, int drawTileIndex) {
    if (!D3D11DeviceObjects.Device) return -1;
    // The array is rewritten in place below: a count the common buffer can
    // never take is refused before any byte of it is touched.
    if (!vertices || count <= 0 || count > 0x7FFFFFFF / kPrimitiveStride) return -1;
    const GRAPH_DRAW_TILE* tile = nullptr;
    if (graph) {
        if (drawTileIndex < 0 || drawTileIndex >= graph->DrawTileCount || !graph->Image) return -1;
        tile = &graph->DrawTiles[drawTileIndex];
    }
    FlushShapeBatch();
    std::uint32_t flags = (depthFlag ? 0x5880u : 0x5000u) | (transFlag ? std::uint32_t{DRAW_SETUP_TRANSPARENT} : 0u);
    if (tile) {
        flags |= DRAW_SETUP_GRAPH;
        if (graph->Image->Format.AlphaChannel) flags |= DRAW_SETUP_IMAGE_ALPHA;
        if (graph->Image->Format.AlphaTest) flags |= DRAW_SETUP_IMAGE_ALPHA_TEST;
        D3D11_GRAPH_TEXTURE* t = tile->Tile && tile->Tile->PlatformTexture ? D3D11_TileTexture(tile->Tile) : nullptr;
        if (t && t->Texture != D3D11StateCache.Texture)
            Graphics_D3D11_StateCache_SetTexture(t->Texture, t->ShaderResourceView);
    } else if (D3D11StateCache.Texture) {
        Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    }
    if (D3D11_DrawNeedsPreparation(flags)) Graphics_D3D11_PrepareDraw(flags);
    auto* bytes = static_cast<std::uint8_t*>(vertices);
    // The device reads colours 0xAARRGGBB; with the other order red and
    // blue trade places for the draw and back afterwards.
    const bool exchange = D3D11DeviceCaps.VertexColorBgra == 0;
    const auto exchangeRedBlue = [&] {
        for (int i = 0; i < count; ++i) std::swap(bytes[i * kPrimitiveStride + 16], bytes[i * kPrimitiveStride + 18]);
    };
    if (exchange) exchangeRedBlue();
    const int result = Graphics_D3D11_CommonVertexBuffer_Draw(1, primitiveType, vertices, count, 1);
    if (exchange) exchangeRedBlue();
    return result < 0 ? -1 : 0;
}

int Graphics_D3D11_Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag) {
    if (!D3D11DeviceObjects.Device) return -1;
    D3D11_PrepareUntexturedDraw();
    const std::uint32_t colour = D3D11_ShapeColor(color);
    const float p[3][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                           {static_cast<float>(x2), static_cast<float>(y2)},
                           {static_cast<float>(x3), static_cast<float>(y3)}};
    if (fillFlag) {
        std::uint8_t* at = ReserveShapeVertices(3, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        if (!at) return 0;
        const std::int64_t cross = (std::int64_t{x2} - x1) * (std::int64_t{y3} - y1) -
                                   (std::int64_t{x3} - x1) * (std::int64_t{y2} - y1);
        // The order the cull mode keeps: either winding without culling.
        const int mode = GraphicsDrawState.CullMode;
        const bool keep = mode == 1 ? cross > 0 : mode == 2 ? cross < 0 : true;
        const int second = keep ? 1 : 2, third = keep ? 2 : 1;
        PutShapeVertex(at, p[0][0], p[0][1], colour);
        PutShapeVertex(at + kShapeStride, p[second][0], p[second][1], colour);
        PutShapeVertex(at + 2 * kShapeStride, p[third][0], p[third][1], colour);
        return 0;
    }
    std::uint8_t* at = ReserveShapeVertices(6, host::D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
    if (!at) return 0;
    static constexpr int kEnds[6] = {0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 6; ++i) PutShapeVertex(at + i * kShapeStride, p[kEnds[i]][0], p[kEnds[i]][1], colour);
    return 0;
}

// The two trailing flags of the circle and the ellipse: the front end
// always passes 0 and no other caller exists, so they are not used.
int Graphics_D3D11_Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag, int, int) {
    FlushShapeBatch();
    const std::int64_t args[4] = {x, y, Magnitude(r), Magnitude(r)};
    return DrawOnePixelShape(color, fillFlag, &TraceCircle, args);
}

int Graphics_D3D11_Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int, int) {
    FlushShapeBatch();
    if (rx == 0 || ry == 0) return -1;
    const std::int64_t args[4] = {x, y, Magnitude(rx), Magnitude(ry)};
    return DrawOnePixelShape(color, fillFlag, &TraceOval, args);
}

int Graphics_D3D11_Draw2DCircleThick(int x, int y, int r, std::uint32_t color, int thickness) {
    if (thickness < 2) return -1;
    const int args[4] = {x, y, r, thickness};
    return DrawThickShape(
        color,
        [](const int* a, THICKNESS_SPAN* spans) {
            GetCircleThicknessSpans(a[0], a[1], a[2], a[3], spans);
            return 0;
        },
        args);
}

int Graphics_D3D11_Draw2DOvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness) {
    if (thickness < 2) return -1;
    const int args[5] = {x, y, rx, ry, thickness};
    return DrawThickShape(
        color, [](const int* a, THICKNESS_SPAN* spans) { return GetOvalThicknessSpans(a[0], a[1], a[2], a[3], a[4], spans); },
        args);
}

}  // namespace VuDav

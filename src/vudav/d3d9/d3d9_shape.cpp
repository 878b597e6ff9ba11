/*
 * Draws untextured 2-D shapes from 20-byte pre-transformed coloured vertices. Every shape first
 * goes through CommonPreparation: it begins the scene, drops the draw texture, prepares
 * vertex-colour drawing and refuses out-of-range blends. Boxes, lines and triangles append to the
 * shared vertex batch. One-pixel and thick circles and ovals flush the batch and draw at once from
 * work buffer 0 in chunks, using work buffer 1 for per-row state. Quads draw at once from the
 * stack. ReadTargetPixel and CalibrationTestPasses draw a filled circle, read two pixels back and
 * report whether its span ends land as expected.
 */
#include "vudav/d3d9/d3d9_shape.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/shape_trace.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

namespace {

using host::UINT;

// x, y, z and rhw floats followed by the colour dword, matching PutVertex.
constexpr int kStride = 20;
// An even chunk size, so a line-list chunk always ends on whole pairs: 2000*20 = 40000 bytes of
// buffer 0.
constexpr int kChunkVertices = 2000;
constexpr std::size_t kScratchBytes = std::size_t{kChunkVertices} * kStride;
// These values equal Direct3D 9's D3DPRIMITIVETYPE numbering, so they are cast straight to it.
constexpr int kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4, kTriangleStrip = 5;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// The vertex colour: the batch colour's alpha, each channel the product of
// the batch colour's and the shape's.
std::uint32_t ShapeColor(std::uint32_t color) {
    // Example: DrawColor 0xFFC8FFFF with shape colour (128, 64, 0) gives red 200*128/255 = 100,
    // green 255*64/255 = 64, blue 0, so 0xFF644000.
    int r = 0, g = 0, b = 0;
    GetColorComponents(color, &r, &g, &b);
    const std::uint32_t dc = D3D9VertexBatch.DrawColor;
    const auto mul = [](std::uint32_t channel, int v) {
        // Components are clamped to 0-255 before scaling.
        return channel * static_cast<std::uint32_t>(std::clamp(v, 0, 255)) / 255;
    };
    return (dc & 0xFF000000u) | mul((dc >> 16) & 0xFF, r) << 16 | mul((dc >> 8) & 0xFF, g) << 8 | mul(dc & 0xFF, b);
}

void PutVertex(std::uint8_t* at, float x, float y, std::uint32_t color) {
    // z is the shared 2-D depth and rhw is fixed at 1 for every vertex.
    const float z = GraphicsDrawState.Depth2D, rhw = 1.0f;
    std::memcpy(at, &x, 4);
    std::memcpy(at + 4, &y, 4);
    std::memcpy(at + 8, &z, 4);
    std::memcpy(at + 12, &rhw, 4);
    std::memcpy(at + 16, &color, 4);
}

// Queued batch vertices and pending model draws go out before any immediate draw, keeping the
// drawing order.
void DrawPending() {
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
}

// Every body's preparation: a scene, no draw texture, the set-up for
// colour-only 2-D shapes. -1 when the blend request is out of its ranges:
// such a draw is refused and draws nothing.
int CommonPreparation() {
    Graphics_D3D9_BeginScene();
    D3D9_BLEND_PARAMS& p = D3D9BlendParams;
    // Vertices still queued with the old texture are flushed before it is dropped (unless Force is
    // set). BlendDirty makes the blend state be worked out again without the texture.
    if (p.Request.DrawTexture) {
        if (!D3D9StateCache.Force) DrawPending();
        p.Request.DrawTexture = nullptr;
        p.BlendDirty = 1;
    }
    Graphics_D3D9_PrepareDrawIfNeeded(D3D9_SETUP_VERTEX_COLOR);
    // Validity is checked after preparation; on -1 the caller draws nothing.
    return Graphics_D3D9_BlendRequestValid(&p.Request) ? 0 : -1;
}

// Vertices written into work buffer 0 and drawn at once, a chunk at a time.
struct Immediate {
    std::uint8_t* Buffer;
    int Type;
    int PerPrimitive;  // vertices of one primitive (a chunk ends on a whole one)
    int Count;

    void Draw() {
        if (Count == 0) return;
        // Only point and line lists come here: 2000 line vertices make 1000 lines, and 2000 points
        // make 2000.
        const int primitives = Type == kPointList ? Count : Count / 2;
        D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(Type), static_cast<UINT>(primitives), Buffer, kStride);
        ++ScreenSettings.DrawCallCount;
        Count = 0;
    }
    void Add(float x, float y, std::uint32_t color) {
        PutVertex(Buffer + Count * kStride, x, y, color);
        // A full chunk is drawn and the buffer reused from its start.
        if (++Count >= kChunkVertices) Draw();
    }
};

// Empties the batch, makes sure of work buffer 0 and prepares; null when
// there is no device or no buffer.
std::uint8_t* BeginImmediate() {
    // The batch is flushed before buffer 0 is used, since immediate drawing bypasses the batch.
    DrawPending();
    if (!HasDevice()) return nullptr;
    if (EnsureGraphicsWorkBuffer(0, kScratchBytes) < 0) return nullptr;
    if (CommonPreparation() < 0) return nullptr;
    // Format 1 is set here because DrawPrimitiveUP reads the vertices directly.
    Graphics_D3D9_SetVertexFormatById(1);
    return static_cast<std::uint8_t*>(GetGraphicsWorkBuffer(0));
}

// A filled shape's spans: clipped to the draw area, one per row.
struct SpanSink {
    Immediate* Out;
    // The first span reaching a row is drawn and later ones for that row are dropped. The marks
    // are indexed by y from 0, so the buffer needs area.bottom bytes.
    std::uint8_t* Marks;  // one byte per row up to the area's bottom
    host::RECT Area;
    std::uint32_t Color;
    float Left, Right;
};

void EmitSpan(void* context, std::int64_t y, std::int64_t x0, std::int64_t x1) {
    SpanSink& s = *static_cast<SpanSink*>(context);
    // Spans are clipped to the draw area. x1 is inclusive, so the line ends at x1+1, and both ends
    // are moved by the span offsets. For example, with area columns 0-639, a span from -5 to 10
    // draws from 0+Left to 11+Right.
    if (y < s.Area.top || y >= s.Area.bottom) return;
    if (x1 < s.Area.left || x0 >= s.Area.right) return;
    if (s.Marks[y]) return;
    s.Marks[y] = 1;
    x0 = std::max<std::int64_t>(x0, s.Area.left);
    x1 = std::min<std::int64_t>(x1, s.Area.right - 1);
    s.Out->Add(static_cast<float>(x0) + s.Left, static_cast<float>(y), s.Color);
    s.Out->Add(static_cast<float>(x1 + 1) + s.Right, static_cast<float>(y), s.Color);
}

void EmitPoint(void* context, std::int64_t x, std::int64_t y) {
    SpanSink& s = *static_cast<SpanSink*>(context);
    // Points carry no row marks, so a repeated point is drawn again.
    if (x < s.Area.left || x >= s.Area.right || y < s.Area.top || y >= s.Area.bottom) return;
    s.Out->Add(static_cast<float>(x), static_cast<float>(y), s.Color);
}

// The one-pixel circle or ellipse: spans under row marks, or points.
template <typename Fill, typename Outline>
int DrawOnePixelShape(std::uint32_t color, int fillFlag, Fill&& fill, Outline&& outline) {
    std::uint8_t* buffer = BeginImmediate();
    if (!buffer) return -1;
    const host::RECT area = GraphicsDrawState.DrawArea;
    // Filling uses line pairs; an outline uses single points.
    Immediate out{buffer, fillFlag ? kLineList : kPointList, fillFlag ? 2 : 1, 0};
    SpanSink sink{&out, nullptr, area, ShapeColor(color), D3D9SpanEndOffsets.Left, D3D9SpanEndOffsets.Right};
    const SHAPE_TRACE_SINK trace{&sink, &EmitSpan, &EmitPoint};
    if (fillFlag) {
        // An empty draw area returns 0 after preparation, drawing nothing.
        if (area.bottom <= 0 || area.top >= area.bottom) return 0;
        const std::size_t rows = static_cast<std::size_t>(area.bottom);
        if (EnsureGraphicsWorkBuffer(1, rows) < 0) return AddLogW(u"メモリの確保に失敗しました in G_D3D_DrawCircle");
        sink.Marks = static_cast<std::uint8_t*>(GetGraphicsWorkBuffer(1));
        std::memset(sink.Marks, 0, rows);
        fill(trace);
    } else {
        outline(trace);
    }
    // Draws the last partial chunk.
    out.Draw();
    return 0;
}

// A thick shape's rows, as lines from the span records.
int DrawThickRows(std::uint32_t color, int (*build)(const int*, THICKNESS_SPAN*), const int* args) {
    std::uint8_t* buffer = BeginImmediate();
    if (!buffer) return -1;
    const host::RECT area = GraphicsDrawState.DrawArea;
    if (area.bottom <= 0 || area.top >= area.bottom) return 0;
    const std::size_t rows = static_cast<std::size_t>(area.bottom);
    if (EnsureGraphicsWorkBuffer(1, rows * sizeof(THICKNESS_SPAN)) < 0) return -1;
    auto* spans = static_cast<THICKNESS_SPAN*>(GetGraphicsWorkBuffer(1));
    std::memset(spans, 0, rows * sizeof(THICKNESS_SPAN));
    if (build(args, spans) < 0) return -1;
    Immediate out{buffer, kLineList, 2, 0};
    const std::uint32_t c = ShapeColor(color);
    const auto line = [&](int from, int to, int y) {
        // A segment emptied by clipping is skipped.
        if (to <= from) return;
        out.Add(static_cast<float>(from), static_cast<float>(y), c);
        out.Add(static_cast<float>(to), static_cast<float>(y), c);
    };
    // Rows start at 0 at the least, matching the buffer indexed from row 0.
    for (int y = std::max(0, static_cast<int>(area.top)); y < area.bottom; ++y) {
        const THICKNESS_SPAN& s = spans[y];
        if (!s.Flags) continue;
        const int left = area.left, lastX = area.right - 1;
        if ((s.Flags & 0xC) && s.InnerLeft < s.InnerRight) {
            line(std::max<int>(s.OuterLeft, left), std::min<int>(s.InnerLeft, lastX) + 1, y);
            line(std::max<int>(s.InnerRight, left), std::min<int>(s.OuterRight, lastX) + 1, y);
        } else {
            line(std::max<int>(s.OuterLeft, left), std::min<int>(s.OuterRight, lastX) + 1, y);
        }
    }
    out.Draw();
    return 0;
}

// The most negative int maps to INT32_MAX, since negating it would overflow.
int g_abs(int v) { return v == INT32_MIN ? INT32_MAX : v < 0 ? -v : v; }

std::uint32_t (*g_calibrationHook)(std::uint32_t, int, int, int) = nullptr;

}  // namespace

int Graphics_D3D9_Draw2DCircle(int x, int y, int r, std::uint32_t color, int fillFlag) {
    return DrawOnePixelShape(
        color, fillFlag, [&](const SHAPE_TRACE_SINK& t) { TraceCircleFill(x, y, r, t); },
        [&](const SHAPE_TRACE_SINK& t) { TraceCircleOutline(x, y, r, t); });
}

int Graphics_D3D9_Draw2DOval(int x, int y, int rx, int ry, std::uint32_t color, int fillFlag) {
    // A zero radius is refused with -1; negative radii are used by their size.
    if (rx == 0 || ry == 0) return -1;
    const int a = g_abs(rx), b = g_abs(ry);
    return DrawOnePixelShape(
        color, fillFlag, [&](const SHAPE_TRACE_SINK& t) { TraceOvalFill(x, y, a, b, t); },
        [&](const SHAPE_TRACE_SINK& t) { TraceOvalOutline(x, y, a, b, t); });
}

int Graphics_D3D9_Draw2DCircleThick(int x, int y, int r, std::uint32_t color, int thickness) {
    // A thickness of 1 or less is refused with -1.
    if (thickness <= 1) return -1;
    // The arguments travel through an array so that a lambda without captures can become build's
    // function pointer.
    const int args[4] = {x, y, r, thickness};
    return DrawThickRows(
        color, [](const int* a, THICKNESS_SPAN* s) { return GetCircleThicknessSpans(a[0], a[1], a[2], a[3], s); },
        args);
}

int Graphics_D3D9_Draw2DOvalThick(int x, int y, int rx, int ry, std::uint32_t color, int thickness) {
    if (thickness <= 1) return -1;
    const int args[5] = {x, y, rx, ry, thickness};
    return DrawThickRows(
        color,
        [](const int* a, THICKNESS_SPAN* s) { return GetOvalThicknessSpans(a[0], a[1], a[2], a[3], a[4], s); },
        args);
}

int Graphics_D3D9_Draw2DFillBox(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!HasDevice()) return -1;
    // The corners are put in order: (10,20,4,8) becomes left 4, top 8, right 10, bottom 20, and
    // the fill reaches right and bottom.
    host::RECT rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // The rectangle is clipped to the draw area only without the 2-D transform; with it, the
    // rectangle goes as given.
    if (!GraphicsDrawState.Use2DTransform) {
        ClipRect(&rect, &GraphicsDrawState.DrawArea);
        if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
    }
    if (CommonPreparation() < 0) return -1;
    // Two triangles, 6 vertices or 120 bytes.
    std::uint8_t* v = Graphics_D3D9_BatchAppend(kTriangleList, 6);
    if (!v) return -1;
    const std::uint32_t c = ShapeColor(color);
    const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
    PutVertex(v, l, t, c);
    PutVertex(v + 20, r, t, c);
    PutVertex(v + 40, l, b, c);
    PutVertex(v + 60, r, t, c);
    PutVertex(v + 80, r, b, c);
    PutVertex(v + 100, l, b, c);
    return 0;
}

int Graphics_D3D9_Draw2DBoxOutline(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!HasDevice()) return -1;
    // Four one-pixel quads that don't overlap. For l=0, t=0, r=10, b=5: top (0,0)-(10,1), right
    // (9,1)-(10,5), left (0,1)-(1,5), bottom (1,4)-(9,5).
    const float l = static_cast<float>(std::min(x1, x2)), r = static_cast<float>(std::max(x1, x2));
    const float t = static_cast<float>(std::min(y1, y2)), b = static_cast<float>(std::max(y1, y2));
    if (CommonPreparation() < 0) return -1;
    // 4 quads of 6 vertices each.
    std::uint8_t* v = Graphics_D3D9_BatchAppend(kTriangleList, 24);
    if (!v) return -1;
    const std::uint32_t c = ShapeColor(color);
    const float quads[4][4] = {
        {l, t, r, t + 1}, {r - 1, t + 1, r, b}, {l, t + 1, l + 1, b}, {l + 1, b - 1, r - 1, b}};
    for (const auto& q : quads) {
        PutVertex(v, q[0], q[1], c);
        PutVertex(v + 20, q[2], q[1], c);
        PutVertex(v + 40, q[0], q[3], c);
        PutVertex(v + 60, q[2], q[1], c);
        PutVertex(v + 80, q[2], q[3], c);
        PutVertex(v + 100, q[0], q[3], c);
        v += 120;
    }
    return 0;
}

int Graphics_D3D9_Draw2DLine(int x1, int y1, int x2, int y2, std::uint32_t color) {
    if (!HasDevice()) return -1;
    // A zero-length line draws nothing and returns 0.
    if (x1 == x2 && y1 == y2) return 0;
    if (CommonPreparation() < 0) return -1;
    std::uint8_t* v = Graphics_D3D9_BatchAppend(kLineList, 2);
    if (!v) return -1;
    // Only vertical and horizontal lines are shortened; a diagonal line keeps its end as given.
    float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
    // The end pixel is not drawn: the end moves a tenth toward the start.
    if (x1 == x2) ey += y2 > y1 ? -0.1f : 0.1f;
    if (y1 == y2) ex += x2 > x1 ? -0.1f : 0.1f;
    const std::uint32_t c = ShapeColor(color);
    PutVertex(v, static_cast<float>(x1), static_cast<float>(y1), c);
    PutVertex(v + 20, ex, ey, c);
    return 0;
}

int Graphics_D3D9_Draw2DTriangle(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t color, int fillFlag) {
    if (!HasDevice()) return -1;
    if (CommonPreparation() < 0) return -1;
    const std::uint32_t c = ShapeColor(color);
    const auto f = [](int v) { return static_cast<float>(v); };
    if (fillFlag) {
        std::uint8_t* v = Graphics_D3D9_BatchAppend(kTriangleList, 3);
        if (!v) return -1;
        // Twice the signed area. For (0,0),(10,0),(0,10) it is 10*10-0*0 = 100, so cull mode 1
        // keeps the order and cull mode 2 swaps vertices 2 and 3, turning the winding.
        const std::int64_t area = (std::int64_t{x2} - x1) * (std::int64_t{y3} - y1) -
                                  (std::int64_t{x3} - x1) * (std::int64_t{y2} - y1);
        const int cull = GraphicsDrawState.CullMode;
        const bool keep = cull == 1 ? area > 0 : cull == 2 ? area < 0 : true;
        PutVertex(v, f(x1), f(y1), c);
        if (keep) {
            PutVertex(v + 20, f(x2), f(y2), c);
            PutVertex(v + 40, f(x3), f(y3), c);
        } else {
            PutVertex(v + 20, f(x3), f(y3), c);
            PutVertex(v + 40, f(x2), f(y2), c);
        }
        return 0;
    }
    // Three segments of 2 vertices each, the last one closing back to the first corner.
    std::uint8_t* v = Graphics_D3D9_BatchAppend(kLineList, 6);
    if (!v) return -1;
    const int p[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}};
    for (int i = 0; i < 3; ++i) {
        PutVertex(v, f(p[i][0]), f(p[i][1]), c);
        PutVertex(v + 20, f(p[i + 1][0]), f(p[i + 1][1]), c);
        v += 40;
    }
    return 0;
}

int Graphics_D3D9_Draw2DQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              std::uint32_t color, int fillFlag) {
    // The quad is drawn at once from the stack, so the batch is flushed first.
    DrawPending();
    if (!HasDevice()) return -1;
    if (CommonPreparation() < 0) return -1;
    Graphics_D3D9_SetVertexFormatById(1);
    const std::uint32_t c = ShapeColor(color);
    std::uint8_t v[5 * kStride];
    const float px[4] = {x1, x2, x3, x4}, py[4] = {y1, y2, y3, y4};
    if (fillFlag) {
        // w is the cross product at corner 0 of the edges to corners 1 and 3; a is the same at
        // corner 2. For the square (0,0),(10,0),(10,10),(0,10), w = 10*10-0*0 = 100, not reversed,
        // so the strip runs through corners 0,1,3,2.
        const double w = (static_cast<double>(px[1]) - px[0]) * (static_cast<double>(py[3]) - py[0]) -
                         (static_cast<double>(py[1]) - py[0]) * (static_cast<double>(px[3]) - px[0]);
        const double a = (static_cast<double>(py[1]) - py[2]) * (static_cast<double>(px[3]) - px[2]) -
                         (static_cast<double>(px[1]) - px[2]) * (static_cast<double>(py[3]) - py[2]);
        const bool reversed = w < 0 || (w == 0 && a <= 0);
        const int order[2][4] = {{0, 1, 3, 2}, {0, 3, 1, 2}};
        for (int i = 0; i < 4; ++i) PutVertex(v + i * kStride, px[order[reversed][i]], py[order[reversed][i]], c);
        D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(kTriangleStrip), 2, v, kStride);
    } else {
        // Five vertices give four segments, the fifth repeating corner 0.
        for (int i = 0; i < 5; ++i) PutVertex(v + i * kStride, px[i % 4], py[i % 4], c);
        D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(kLineStrip), 4, v, kStride);
    }
    // The fill and the outline each count as one draw call.
    ++ScreenSettings.DrawCallCount;
    return 0;
}

// ---- the span calibration's test ----

int Graphics_D3D9_ReadTargetPixel(int x, int y, std::uint32_t* argb) {
    // Reads render target 0, or the back buffer when none is set, after flushing the batch so that
    // queued shapes are in it.
    if (!HasDevice() || !argb) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    host::IDirect3DSurface9* target = D3D9StateCache.RenderTargets[0];
    if (!target) target = D3D9DeviceData.BackBuffer;
    if (!target) return -1;
    host::D3DSURFACE_DESC desc{};
    if (target->GetDesc(&desc) < 0) return -1;
    // Coordinates outside the surface give -1 before any copy is made.
    if (x < 0 || y < 0 || static_cast<UINT>(x) >= desc.Width || static_cast<UINT>(y) >= desc.Height) return -1;
    host::IDirect3DSurface9* copy = nullptr;
    if (D3D9_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, host::D3DPOOL_SYSTEMMEM, &copy,
                                         nullptr) < 0)
        return -1;
    int result = -1;
    if (D3D9_GetRenderTargetData(target, copy) >= 0) {
        host::D3DLOCKED_RECT locked{};
        const host::RECT one{x, y, x + 1, y + 1};
        if (D3D9_LockSurfaceRect(copy, &locked, &one, host::D3DLOCK_READONLY) >= 0) {
            const auto* row = static_cast<const std::uint8_t*>(locked.pBits);
            // 16-bit formats return the raw 16-bit value; other formats return the low 24 bits,
            // alpha dropped.
            if (desc.Format == host::D3DFMT_R5G6B5 || desc.Format == host::D3DFMT_X1R5G5B5 ||
                desc.Format == host::D3DFMT_A1R5G5B5) {
                std::uint16_t v;
                std::memcpy(&v, row, 2);
                *argb = v;
            } else {
                std::memcpy(argb, row, 4);
                *argb &= 0xFFFFFFu;
            }
            D3D9_UnlockSurfaceRect(copy);
            result = 0;
        }
    }
    // The system-memory copy is released on every path after its creation.
    copy->Release();
    return result;
}

void SetD3D9CalibrationReadHookForTesting(std::uint32_t (*hook)(std::uint32_t, int, int, int)) {
    g_calibrationHook = hook;
}

int Graphics_D3D9_CalibrationTestPasses(int attempt) {
    // Draws a filled white circle of radius 10 at (16,16), then reads the pixels at (5,16) and
    // (26,16).
    Graphics_D3D9_Draw2DCircle(16, 16, 10, PackScreenColor(255, 255, 255), 1);
    std::uint32_t left = 0, right = 0;
    const int readLeft = Graphics_D3D9_ReadTargetPixel(5, 16, &left);
    const int readRight = Graphics_D3D9_ReadTargetPixel(26, 16, &right);
    // The hook replaces both values read, given the pixel position and attempt number.
    if (g_calibrationHook) {
        left = g_calibrationHook(left, 5, 16, attempt);
        right = g_calibrationHook(right, 26, 16, attempt);
    }
    const SCREEN_SETTINGS& s = ScreenSettings;
    // Repaints the square from (5,5) to (28,28) with the background colour and flushes it.
    Graphics_D3D9_Draw2DFillBox(5, 5, 28, 28, PackScreenColor(s.BackgroundRed, s.BackgroundGreen, s.BackgroundBlue));
    Graphics_D3D9_FlushVertexBatch(0);
    // Passes only when both reads succeed, the left pixel reads 0 and the right one does not.
    return readLeft == 0 && readRight == 0 && left == 0 && right != 0 ? 1 : 0;
}

}  // namespace VuDav

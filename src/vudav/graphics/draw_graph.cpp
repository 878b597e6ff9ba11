/*
 * Draws graphs on the 2-D screen: plain, stretched, turned, part, rotated, quad, tiled and
 * quad-list draws, untextured or textured primitives, and a temporary graph made from a base
 * image. It also builds the 2-D projection matrix and the two subtract emulation steps. Most draws
 * run Prepare (started check, empty-area check, inactive wait, graph and blend graph lookup, movie
 * step, 2-D matrices), then hand RunDraw a screen rectangle and a back-end call. The composite
 * draws reduce to simpler ones: turning becomes a stretch with swapped corners, a part clips the
 * draw area or draws a derived graph, and rotation about a point picks a turned, stretched,
 * rotated or quad draw. The part, tiled and blend-graph draws change the shared GraphicsDrawState
 * for the draw and put it back afterwards.
 */
#include "vudav/graphics/draw_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/draw_front.h"
#include "vudav/graphics/draw_state_internal.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/transform.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

// What the checks found, for the draw that follows them.
struct PreparedDraw {
    // The entry that is looked up again after a movie step; the draws read its size and pass it to
    // the back end.
    GRAPH_ENTRY* Graph = nullptr;
    GRAPH_ENTRY* Blend = nullptr;   // null: no blend graph
    bool Hardware = false;           // the graph's image lives on the device
};

// The only value from Prepare that means "go on"; 0 and -1 are results the draw hands straight
// back, so kDraw must differ from both.
enum : int { kDraw = 1 };

// Selects the steps Prepare runs; all are on by default. The float draws turn off the started
// check, and the tiled draw turns off all five, which leaves the inactive wait and the graph and
// blend-graph lookups.
struct Checks {
    bool Initialised = true;
    bool EmptyArea = true;
    bool BlendSize = true;
    bool Movie = true;
    bool Matrices = true;
};

// The pre-draw sequence up to the decision how to draw: kDraw to go on,
// else the result the draw returns (0 or -1).
int Prepare(int graph, const Checks& checks, PreparedDraw* out) {
    // A draw before graphics have started fails.
    if (checks.Initialised && !GraphicsSystemState.Started) return -1;
    // An empty draw area makes every draw invisible, so it succeeds with nothing drawn.
    if (checks.EmptyArea && GraphicsDrawState.DrawAreaEmpty) return 0;
    WaitWhileInactive();
    // A graph still loading is finished here; one that failed is gone.
    GRAPH_ENTRY* entry = GetGraphEntry(graph);
    // A missing handle, or an entry with no image, fails the draw.
    if (!entry || !entry->Image) return -1;
    out->Graph = entry;
    out->Hardware = entry->Image->Format.Hardware != 0;
    // A positive BlendGraph means a blend graph is set. Its entry may be null here, and only a
    // renderer that blits in memory rejects that.
    if (GraphicsDrawState.BlendGraph > 0) {
        out->Blend = GetGraphEntry(GraphicsDrawState.BlendGraph);
        // A renderer that blits in memory lays the blend graph over the
        // whole source, so it must cover the source.
        if (checks.BlendSize && DrawsIntoMemoryImages() &&
            (!out->Blend || out->Blend->Width < entry->Width || out->Blend->Height < entry->Height))
            return -1;
    }
    // Movie != -1 marks a graph that shows a movie. The hook advances the movie before the draw,
    // and the entry is then looked up again because the hook may have changed or removed it.
    if (checks.Movie && entry->Image->Movie != -1) {
        if (const auto step = GetGraphicsNeighbourHooks().UpdateMovie) step(entry->Image->Movie);
        entry = out->Graph = GetGraphEntry(graph);
        if (!entry) return -1;
    }
    // Tested here as well as in the call: no call at all for each draw of a
    // renderer without a device.
    if (checks.Matrices && GraphicsSystemState.DeviceInUse) ApplyDraw2DMatrices();
    // Every enabled check passed.
    return kDraw;
}

// Positions toward 0 through the one float-to-int conversion, so that a
// far or not-a-number position has a defined place.
int Trunc(double v) { return TruncateToInt32(v); }

// Takes the min and max over the points, widens each side by `widen` and truncates toward 0. At
// least one point is needed, because xs[0] and ys[0] seed the box. Example: xs {1.7, 4.2}, widen
// 0, gives left 1 and right 4.
host::RECT BoundingBox(const double* xs, const double* ys, int count, double widen) {
    double l = xs[0], r = xs[0], t = ys[0], b = ys[0];
    for (int i = 1; i < count; ++i) {
        l = std::min(l, xs[i]);
        r = std::max(r, xs[i]);
        t = std::min(t, ys[i]);
        b = std::max(b, ys[i]);
    }
    return host::RECT{Trunc(l - widen), Trunc(t - widen), Trunc(r + widen), Trunc(b + widen)};
}

// The rotated draws' rectangle: the graph's corners about the truncated
// centre, widened by 5 and clipped.
host::RECT RotatedRect(float x, float y, double scale, double sine, double cosine, int w, int h) {
    // The centre is truncated, as the back end is given the truncated position.
    const double cx = Trunc(x), cy = Trunc(y);
    // Integer halves put the odd pixel on the right and bottom. Example: width 5 gives left -2 and
    // right 3.
    const double left = -(w / 2), right = w - w / 2, top = -(h / 2), bottom = h - h / 2;
    const double dx[4] = {left, right, left, right};
    const double dy[4] = {top, top, bottom, bottom};
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        // The corner is rotated by the angle and scaled. Example: sine 1, cosine 0, corner (2, -1)
        // maps to (1, 2) around the centre.
        xs[i] = cx + (dx[i] * cosine - dy[i] * sine) * scale;
        ys[i] = cy + (dy[i] * cosine + dx[i] * sine) * scale;
    }
    // The box is already clipped here, which is why RotatedDraw passes clip false to RunDraw.
    return ClipToDrawArea(BoundingBox(xs, ys, 4, 5.0));
}

// Both the integer and the float corners reach the back end. integerPosition tells it which set to
// use, and also decides whether Prepare runs the started check.
int StretchedDraw(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f, int graph, int trans,
                  bool integerPosition) {
    PreparedDraw p;
    Checks checks;
    checks.Initialised = integerPosition;
    if (const int r = Prepare(graph, checks, &p); r != kDraw) return r;
    // The rectangle is normalised, so that swapped corners from a turned draw still give left <=
    // right. Example: x1 100 and x2 0 give left 0 and right 100.
    const host::RECT rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return RunDraw(p.Hardware, rect, true, [&] {
        return Graphics_Platform_DrawGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, p.Graph, p.Blend, trans,
                                                   integerPosition ? 1 : 0);
    });
}

int RotatedDraw(float x, float y, double scale, double angle, double sine, double cosine, int graph, int trans,
                int turnX, int turnY, bool fast) {
    PreparedDraw p;
    // All checks run.
    if (const int r = Prepare(graph, Checks{}, &p); r != kDraw) return r;
    // Uses the graph size after Prepare, that is, after any movie step.
    const host::RECT rect = RotatedRect(x, y, scale, sine, cosine, p.Graph->Width, p.Graph->Height);
    return RunDraw(p.Hardware, rect, false, [&] {
        // The fast form narrows scale and angle to float for its own back-end call.
        if (fast)
            return Graphics_Platform_DrawGraphRotatedFast(Trunc(x), Trunc(y), x, y, static_cast<float>(scale),
                                                          static_cast<float>(angle), p.Graph, p.Blend, trans, turnX,
                                                          turnY, 0);
        return Graphics_Platform_DrawGraphRotated(Trunc(x), Trunc(y), x, y, scale, angle, p.Graph, p.Blend, trans,
                                                  turnX, turnY, 0);
    });
}

// The rotated-about-a-point composer for both precisions.
template <typename Real>
int RotatedXYDraw(Real x, Real y, Real cx, Real cy, Real sx, Real sy, Real angle, Real sine, Real cosine, int graph,
                  int trans, int turnX, int turnY, bool floatForm) {
    // A graph whose size cannot be read fails before anything is drawn.
    int wi = 0, hi = 0;
    if (QueryGraphSize(graph, &wi, &hi) < 0) return -1;
    const Real w = static_cast<Real>(wi), h = static_cast<Real>(hi);
    const bool unitScale = sx == 1 && sy == 1;
    // With no rotation and no scale this is a turned draw at (x - cx, y - cy), which puts the
    // graph point (cx, cy) on (x, y). Example: x 100 and cx 10 draw at 90.
    if (angle == 0 && unitScale) {
        if (floatForm) return DrawGraphTurnedF(static_cast<float>(x - cx), static_cast<float>(y - cy), graph, trans,
                                               turnX, turnY);
        return DrawGraphTurned(Trunc(x - cx), Trunc(y - cy), graph, trans, turnX, turnY);
    }
    // Scale without rotation becomes a stretch. Example: x 100, cx 10, sx 2, w 32 give l 80 and r
    // 144. Turning swaps the corners.
    if (angle == 0) {
        Real l = x - cx * sx, t = y - cy * sy;
        Real r = l + w * sx, b = t + h * sy;
        if (turnX) std::swap(l, r);
        if (turnY) std::swap(t, b);
        return DrawGraphStretchedF(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r),
                                   static_cast<float>(b), graph, trans);
    }
    // Rotation without scale: (gx, gy) is the graph centre measured from the rotation point.
    // Rotating it and adding (x, y) gives the place for DrawGraphRotated, which turns about the
    // graph centre.
    if (unitScale) {
        const Real gx = w * static_cast<Real>(0.5) - cx, gy = h * static_cast<Real>(0.5) - cy;
        const float px = static_cast<float>(x + (gx * cosine - gy * sine));
        const float py = static_cast<float>(y + (gy * cosine + gx * sine));
        if (floatForm) return DrawGraphRotatedF(px, py, 1.0f, static_cast<float>(angle), graph, trans, turnX, turnY);
        return DrawGraphRotated(px, py, 1.0, static_cast<double>(angle), graph, trans, turnX, turnY);
    }
    // Top-left, top-right, bottom-right, bottom-left about (x, y).
    const Real dx[4] = {-cx * sx, (w - cx) * sx, (w - cx) * sx, -cx * sx};
    const Real dy[4] = {-cy * sy, -cy * sy, (h - cy) * sy, (h - cy) * sy};
    // The corners move half a pixel up and left unless the glyph draw flag is set.
    const Real shift = GetGlyphDrawFlag() ? 0 : static_cast<Real>(0.5);
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = static_cast<float>(x + (dx[i] * cosine - dy[i] * sine) - shift);
        py[i] = static_cast<float>(y + (dy[i] * cosine + dx[i] * sine) - shift);
    }
    // Turning changes which computed corner is passed in which slot, so the texture is mirrored
    // while the outline stays the same.
    int tl = 0, tr = 1, br = 2, bl = 3;
    if (turnX) {
        std::swap(tl, tr);
        std::swap(bl, br);
    }
    if (turnY) {
        std::swap(tl, bl);
        std::swap(tr, br);
    }
    // Corners are given in DrawGraphQuad's order (top-left, top-right, bottom-right, bottom-left),
    // with integer positioning.
    return DrawGraphQuad(px[tl], py[tl], px[tr], py[tr], px[br], py[br], px[bl], py[bl], graph, trans, 1);
}

// Runs a draw of a graph made of the source rectangle, then deletes it.
template <typename Draw>
int DrawDerived(int srcX, int srcY, int width, int height, int graph, Draw&& draw) {
    // If the derived graph cannot be made, the call fails without drawing. When it is made, it is
    // deleted whatever the draw returned.
    const int part = CreateDerivedGraph(srcX, srcY, width, height, graph);
    if (part < 0) return -1;
    const int result = draw(part);
    DeleteGraphHandle(part);
    return result;
}

// The work buffer of DrawPrimitive2D, kept between calls, never shrunk.
struct PrimitiveBuffer {
    // Room is the element capacity of Vertices; it grows only when a larger count arrives.
    std::unique_ptr<PRIMITIVE_VERTEX_2D[]> Vertices;
    int Room = 0;
} g_primitives;

}  // namespace

// Loads the 2-D projection once and skips the work until Matrices2DApplied is cleared, as
// SetTransform2D does. Without a device it does nothing.
int ApplyDraw2DMatrices() {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    if (!GraphicsSystemState.DeviceInUse || s.Matrices2DApplied) return 0;
    // Batched draws go out before the projection changes.
    FlushDrawBatch();
    s.Matrices2DApplied = 1;
    // 3-D drawing loads its own projection again.
    TransformState.ProjectionApplied = 0;
    // Target pixels to the device's clip space: x right, y down.
    FLOAT4X4 m{};
    // max(1, ...) keeps a zero-sized target from dividing by zero.
    const float w = static_cast<float>(std::max(1, s.TargetWidth));
    const float h = static_cast<float>(std::max(1, s.TargetHeight));
    // Maps pixels to clip space in row-vector form, with the translation in row 3. Example: width
    // 640 sends x 0 to -1 and x 640 to 1; height 480 sends y 0 to 1 and y 480 to -1.
    m.m[0][0] = 2.0f / w;
    m.m[1][1] = -2.0f / h;
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    m.m[3][3] = 1.0f;
    if (s.Use2DTransform) {
        // A copy is needed because m is both the product's destination and one of its inputs.
        const FLOAT4X4 pixels = m;
        MultiplyMatrix(&m, &s.Transform2D, &pixels);
    }
    s.Projection2D = m;
    Graphics_Platform_ApplyProjectionMatrix(&m);
    return 0;
}

// A null matrix turns the transform off. Either way, the matrices are rebuilt on the next draw and
// the draw settings are marked as changed.
int SetTransform2D(const FLOAT4X4* matrix) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // What is batched was placed under the old transform.
    FlushDrawBatch();
    if (matrix) {
        s.Transform2D = *matrix;
        s.Use2DTransform = 1;
    } else {
        s.Use2DTransform = 0;
    }
    s.Matrices2DApplied = 0;
    DrawSettingsChanged = 1;
    return 0;
}

int ResetTransform2D() { return SetTransform2D(nullptr); }

namespace {

// Fills the rectangle with white under blend mode 3 at full parameter, with brightness forced to
// white. It then puts back the brightness and sets nextMode with the caller's blend parameter.
// Begin leaves mode 5 for the draw, and End returns to mode 3.
int SubtractEmulationStep(const host::RECT& rect, int nextMode) {
    const std::uint32_t bright = GraphicsDrawState.DrawBright;
    const int param = GraphicsDrawState.BlendParam;
    // 0xFFFFFF is full white brightness. Only another value is changed, and it is restored from
    // its bytes at bits 16, 8 and 0.
    const bool white = bright == 0xFFFFFF;
    if (!white) SetDrawBrightnessDirect(255, 255, 255);
    // The direct setter runs only when the mode or the parameter differs.
    if (GraphicsDrawState.BlendMode != 3 || param != 255) SetBlendModeDirect(3, 255);
    Graphics_Platform_Draw2DFillBox(rect.left, rect.top, rect.right, rect.bottom, PackScreenColor(255, 255, 255));
    if (!white)
        SetDrawBrightnessDirect(static_cast<int>((bright >> 16) & 0xFF), static_cast<int>((bright >> 8) & 0xFF),
                                static_cast<int>(bright & 0xFF));
    // The caller's parameter goes back with the next mode, through the full setter.
    SetBlendMode(nextMode, param);
    return 0;
}

}  // namespace

int BeginSubtractBlendEmulation(const host::RECT& rect) { return SubtractEmulationStep(rect, 5); }
int EndSubtractBlendEmulation(const host::RECT& rect) { return SubtractEmulationStep(rect, 3); }

// The rectangle is the graph's size at (x, y). The back end is told to use the integer position
// (flag 1).
int DrawGraphAt(int x, int y, int graph, int trans) {
    PreparedDraw p;
    if (const int r = Prepare(graph, Checks{}, &p); r != kDraw) return r;
    const host::RECT rect{x, y, x + p.Graph->Width, y + p.Graph->Height};
    return RunDraw(p.Hardware, rect, true, [&] {
        return CallGraphicsBackend(&GRAPHICS_BACKEND::Graphics_Platform_DrawGraphAt, x, y, static_cast<float>(x),
                                   static_cast<float>(y), p.Graph, p.Blend, trans, 1);
    });
}

// No started check. The rectangle uses the truncated position, and the back end is told to use the
// float position (flag 0).
int DrawGraphAtF(float x, float y, int graph, int trans) {
    PreparedDraw p;
    Checks checks;
    checks.Initialised = false;
    if (const int r = Prepare(graph, checks, &p); r != kDraw) return r;
    const int xi = Trunc(x), yi = Trunc(y);
    const host::RECT rect{xi, yi, xi + p.Graph->Width, yi + p.Graph->Height};
    return RunDraw(p.Hardware, rect, true,
                   [&] {
                       return CallGraphicsBackend(&GRAPHICS_BACKEND::Graphics_Platform_DrawGraphAt, xi, yi, x, y,
                                                  p.Graph, p.Blend, trans, 0);
                   });
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans) {
    return StretchedDraw(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                         static_cast<float>(y2), graph, trans, true);
}

int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans) {
    return StretchedDraw(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2), x1, y1, x2, y2, graph, trans, false);
}

// Turning is done as a stretch from the far edge back to the near one. Example: x 10 and width 32
// with turnX stretch from 42 to 10.
int DrawGraphTurned(int x, int y, int graph, int trans, int turnX, int turnY) {
    const GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry) return -1;
    const int w = entry->Width, h = entry->Height;
    if (!turnX && !turnY) return DrawGraphAt(x, y, graph, trans);
    // A graph whose far edge passes the int range lies outside every draw area.
    if (std::int64_t{x} + w > INT_MAX || std::int64_t{y} + h > INT_MAX) return 0;
    if (turnX && turnY) return DrawGraphStretched(x + w, y + h, x, y, graph, trans);
    if (turnX) return DrawGraphStretched(x + w, y, x, y + h, graph, trans);
    return DrawGraphStretched(x, y + h, x + w, y, graph, trans);
}

int DrawGraphTurnedF(float x, float y, int graph, int trans, int turnX, int turnY) {
    const GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry) return -1;
    // The float sizes give the far edges in float, so no int overflow check is made.
    const float w = entry->WidthF, h = entry->HeightF;
    if (!turnX && !turnY) return DrawGraphAtF(x, y, graph, trans);
    if (turnX && turnY) return DrawGraphStretchedF(x + w, y + h, x, y, graph, trans);
    if (turnX) return DrawGraphStretchedF(x + w, y, x, y + h, graph, trans);
    return DrawGraphStretchedF(x, y + h, x + w, y, graph, trans);
}

int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turnX,
                  int turnY) {
    // A part with no width or height fails.
    if (width <= 0 || height <= 0) return -1;
    const GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry) return -1;
    const int gw = entry->Width, gh = entry->Height;
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Both the int and the float draw area are saved, so they can be put back.
    const host::RECT saved = s.DrawArea;
    const float savedF[4] = {s.DrawAreaF[0], s.DrawAreaF[1], s.DrawAreaF[2], s.DrawAreaF[3]};
    // In 64 bits: a part or a source far out must clip away, not wrap round.
    const auto clampInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    };
    // The part's screen rectangle, clipped to the current draw area.
    host::RECT part{x, y, clampInt(std::int64_t{x} + width), clampInt(std::int64_t{y} + height)};
    ClipRect(&part, &saved);
    // Nothing of the part lies in the draw area.
    if (part.right <= part.left || part.bottom <= part.top) return 0;
    // Where the whole graph goes so that the source point lands on (x, y). Example: srcX 16 and x
    // 100 give 84. When turned with gw 64 and width 32, 100 + 16 + 32 - 64 is also 84, and the
    // mirrored part then fills 100 to 132.
    const std::int64_t drawX = turnX ? std::int64_t{x} + srcX + width - gw : std::int64_t{x} - srcX;
    const std::int64_t drawY = turnY ? std::int64_t{y} + srcY + height - gh : std::int64_t{y} - srcY;
    // A graph placed beyond the int range lies wholly outside the part.
    if (drawX != clampInt(drawX) || drawY != clampInt(drawY)) return 0;
    // The draw area narrows to the part, so that drawing the whole graph leaves only the part
    // visible.
    s.DrawArea = part;
    s.DrawAreaF[0] = static_cast<float>(part.left);
    s.DrawAreaF[1] = static_cast<float>(part.top);
    s.DrawAreaF[2] = static_cast<float>(part.right);
    s.DrawAreaF[3] = static_cast<float>(part.bottom);
    MemImg_SetDrawArea(&part);
    int result;
    if (turnX || turnY)
        result = DrawGraphTurned(static_cast<int>(drawX), static_cast<int>(drawY), graph, trans, turnX, turnY);
    else
        result = DrawGraphAt(static_cast<int>(drawX), static_cast<int>(drawY), graph, trans);
    // When a mask is active, the area goes back through SetDrawClipArea; otherwise both copies and
    // the memory image area are restored directly.
    if (MaskedDrawNeeded()) {
        SetDrawClipArea(saved.left, saved.top, saved.right, saved.bottom);
    } else {
        s.DrawArea = saved;
        std::memcpy(s.DrawAreaF, savedF, sizeof savedF);
        MemImg_SetDrawArea(&saved);
    }
    return result;
}

int DrawGraphPartF(float x, float y, int srcX, int srcY, int width, int height, int graph, int trans, int turnX,
                   int turnY) {
    GRAPH_ENTRY* entry = GetGraphEntry(graph);
    if (!entry || !entry->Image) return -1;
    // A hardware graph held in one texture tile draws the part as one quad with its own UVs.
    if (entry->Image->Format.Hardware && entry->DrawTileCount == 1 && GetGraphDrawTiles(entry)[0].Tile) {
        // One draw tile: one quad of the texture, no derived graph.
        const GRAPH_DRAW_TILE& tile = GetGraphDrawTiles(entry)[0];
        const GRAPH_TEXTURE_TILE& texture = *tile.Tile;
        const float tw = static_cast<float>(texture.TextureWidth), th = static_cast<float>(texture.TextureHeight);
        float l = x, r = x + width, t = y, b = y + height;
        if (turnX) std::swap(l, r);
        if (turnY) std::swap(t, b);
        // Example: TextureX 0, texture width 256, srcX 64, width 32 give u0 0.25 and u1 0.375.
        const float u0 = (srcX + tile.TextureX) / tw, u1 = (srcX + tile.TextureX + width) / tw;
        const float v0 = (srcY + tile.TextureY) / th, v1 = (srcY + tile.TextureY + height) / th;
        // Each vertex is x, y, u, v, in the order top-left, top-right, bottom-left, bottom-right.
        const float vertices[16] = {l, t, u0, v0, r, t, u1, v0, l, b, u0, v1, r, b, u1, v1};
        const GRAPH_QUAD_LIST list{1, vertices, graph, trans};
        return DrawGraphQuadList(&list);
    }
    return DrawDerived(srcX, srcY, width, height, graph, [&](int part) {
        return turnX || turnY ? DrawGraphTurnedF(x, y, part, trans, turnX, turnY) : DrawGraphAtF(x, y, part, trans);
    });
}

int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                            int graph, int trans) {
    if (width <= 0 || height <= 0) return -1;
    return DrawDerived(srcX, srcY, width, height, graph,
                       [&](int part) { return DrawGraphStretchedF(x1, y1, x2, y2, part, trans); });
}

int DrawGraphRotated(float x, float y, double scale, double angle, int graph, int trans, int turnX, int turnY) {
    // Exact sine and cosine for the double form.
    return RotatedDraw(x, y, scale, angle, std::sin(angle), std::cos(angle), graph, trans, turnX, turnY, false);
}

int DrawGraphRotatedF(float x, float y, float scale, float angle, int graph, int trans, int turnX, int turnY) {
    float sine = 0, cosine = 1;
    // The float form takes its sine and cosine from a table; 0 and 1 are the starting values.
    GetSinCosFromTable(angle, &sine, &cosine);
    return RotatedDraw(x, y, scale, angle, sine, cosine, graph, trans, turnX, turnY, true);
}

int DrawGraphRotatedXY(int x, int y, int centreX, int centreY, double scaleX, double scaleY, double angle, int graph,
                       int trans, int turnX, int turnY) {
    return RotatedXYDraw<double>(x, y, centreX, centreY, scaleX, scaleY, angle, std::sin(angle), std::cos(angle),
                                 graph, trans, turnX, turnY, false);
}

int DrawGraphRotatedXYF(float x, float y, float centreX, float centreY, float scaleX, float scaleY, float angle,
                        int graph, int trans, int turnX, int turnY) {
    float sine = 0, cosine = 1;
    GetSinCosFromTable(angle, &sine, &cosine);
    return RotatedXYDraw<float>(x, y, centreX, centreY, scaleX, scaleY, angle, sine, cosine, graph, trans, turnX,
                                turnY, true);
}

int DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph, int trans,
                  int integerPositionFlag) {
    PreparedDraw p;
    if (const int r = Prepare(graph, Checks{}, &p); r != kDraw) return r;
    // Doubles for the bounding box. It is not widened or clipped, so RunDraw is given clip false.
    const double xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    const host::RECT rect = BoundingBox(xs, ys, 4, 0.0);
    // The back end takes top-left, top-right, bottom-left, bottom-right.
    return RunDraw(p.Hardware, rect, false, [&] {
        // x3 and x4 change places to match the back end's corner order.
        return Graphics_Platform_DrawGraphQuadF(x1, y1, x2, y2, x4, y4, x3, y3, p.Graph, p.Blend, trans,
                                                integerPositionFlag);
    });
}

int DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                   int trans) {
    // The float form turns integer positioning off.
    return DrawGraphQuad(x1, y1, x2, y2, x3, y3, x4, y4, graph, trans, 0);
}

int DrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int graph,
                   int trans) {
    // The grid's size follows from the scale: a scale that is no positive
    // finite number, or tiles below a pixel, would make it unbounded.
    if (!std::isfinite(scale) || !std::isfinite(angle) || !(scale > 0)) return -1;
    PreparedDraw p;
    Checks checks;
    // All checks are off, so there is no started check and no matrix step; the draw area is left
    // unchecked too.
    checks.Initialised = checks.EmptyArea = checks.BlendSize = checks.Movie = checks.Matrices = false;
    if (const int r = Prepare(graph, checks, &p); r != kDraw) return r;
    const int gw = p.Graph->Width, gh = p.Graph->Height;
    // A tile smaller than a pixel fails.
    if (gw * scale < 1.0 || gh * scale < 1.0) return -1;
    // An empty area draws nothing and succeeds.
    if (x1 == x2 || y1 == y2) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const host::RECT rect{x1, y1, x2, y2};
    return RunDraw(p.Hardware, rect, true, [&] {
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        const host::RECT saved = s.DrawArea;
        SetDrawClipArea(x1, y1, x2, y2);
        // The offsets are reduced modulo the graph size; % keeps the sign, so -70 % 64 is -6.
        const double ox = offsetX % gw, oy = offsetY % gh;
        const double diagonal = std::sqrt(static_cast<double>(x2 - x1) * (x2 - x1) +
                                          static_cast<double>(y2 - y1) * (y2 - y1));
        // Enough tiles per side to cover the diagonal at any angle, plus 2, and made odd. Example:
        // 640x480 gives diagonal 800; 800/64 = 12.5, plus 2 is 14.5, truncated to 14, then 15.
        int n = Trunc(diagonal / (std::min(gw, gh) * scale) + 2);
        if (n % 2 == 0) ++n;
        const double sine = std::sin(angle), cosine = std::cos(angle);
        // Column and row steps are the scaled tile edges, rotated by the angle.
        const double colX = gw * scale * cosine, colY = gw * scale * sine;
        const double rowX = -gh * scale * sine, rowY = gh * scale * cosine;
        // The grid's first corner is placed half the grid back from the rectangle's centre, minus
        // the offset, and then rotated about that centre.
        const double u = (-ox - n * gw / 2.0) * scale, v = (-oy - n * gh / 2.0) * scale;
        const double startX = (x1 + x2) / 2.0 + (u * cosine - v * sine);
        const double startY = (y1 + y2) / 2.0 + (u * sine + v * cosine);
        // A renderer that blits in memory draws an unturned grid's tiles as
        // stretched blits; the others draw every tile as a quad.
        const bool stretched = angle == 0 && DrawsIntoMemoryImages();
        int result = 0;
        for (int j = 0; j < n && result == 0; ++j) {
            for (int i = 0; i < n && result == 0; ++i) {
                // Corners in the order top-left, top-right, bottom-left, bottom-right, which the
                // back-end quad takes.
                const double tx = startX + i * colX + j * rowX, ty = startY + i * colY + j * rowY;
                const float cx[4] = {static_cast<float>(tx), static_cast<float>(tx + colX),
                                     static_cast<float>(tx + rowX), static_cast<float>(tx + colX + rowX)};
                const float cy[4] = {static_cast<float>(ty), static_cast<float>(ty + colY),
                                     static_cast<float>(ty + rowY), static_cast<float>(ty + colY + rowY)};
                // A stretched blit spans from corner 0 to corner 3, the opposite diagonal.
                const int drawn =
                    stretched ? Graphics_Platform_DrawGraphStretched(Trunc(cx[0]), Trunc(cy[0]), Trunc(cx[3]),
                                                                     Trunc(cy[3]), cx[0], cy[0], cx[3], cy[3], p.Graph,
                                                                     p.Blend, trans, 1)
                              : Graphics_Platform_DrawGraphQuadF(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3],
                                                                 cy[3], p.Graph, p.Blend, trans, 1);
                // A graph kept in memory that the renderer cannot draw (no
                // picture, nothing to draw into) ends the grid; a device's
                // tile that fails is passed over like its other draws.
                if (drawn < 0 && !p.Hardware) result = -1;
            }
        }
        // The clip area is put back and the 2-D matrices applied again.
        SetDrawClipArea(saved.left, saved.top, saved.right, saved.bottom);
        ApplyDraw2DMatrices();
        return result;
    });
}

// Only a graph on the device is drawn; a graph kept in memory returns 0 with nothing drawn.
int DrawGraphQuadList(const GRAPH_QUAD_LIST* list) {
    if (!list) return -1;
    PreparedDraw p;
    if (const int r = Prepare(list->Graph, Checks{}, &p); r != kDraw) return r;
    if (!p.Hardware) return 0;
    if (list->QuadCount <= 0 || !list->Vertices) return 0;
    // Each vertex is four floats (x, y, u, v), with four vertices per quad; the box starts from
    // the first vertex.
    double l = list->Vertices[0], r = l, t = list->Vertices[1], b = t;
    for (int i = 0; i < list->QuadCount * 4; ++i) {
        const double vx = list->Vertices[i * 4], vy = list->Vertices[i * 4 + 1];
        l = std::min(l, vx);
        r = std::max(r, vx);
        t = std::min(t, vy);
        b = std::max(b, vy);
    }
    // Widened by a pixel in 64 bits: a vertex at the end of the range stays there.
    const auto widen = [](double v, int by) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Trunc(v)} + by, INT_MIN, INT_MAX));
    };
    // The box is widened by one pixel on each side.
    const host::RECT rect{widen(l, -1), widen(t, -1), widen(r, 1), widen(b, 1)};
    return RunDraw(true, rect, false,
                   [&] { return Graphics_Platform_DrawGraphQuadList(list, p.Graph, p.Blend); });
}

// Skips Prepare, so it makes no started check and no empty-area check.
int DrawPrimitive2D(const PRIMITIVE_VERTEX_2D* vertices, int count, int primitiveType, int graph, int trans) {
    if (!vertices || count <= 0) return -1;
    WaitWhileInactive();
    GRAPH_ENTRY* entry = nullptr;
    // Untextured primitives go to the back end in use (the software
    // renderer leaves them undrawn); a textured one needs its graph on the
    // device.
    bool hardware = true;
    // DX_NONE_GRAPH marks an untextured primitive.
    if (graph != DX_NONE_GRAPH) {
        entry = GetGraphEntry(graph);
        if (!entry || !entry->Image) return -1;
        hardware = entry->Image->Format.Hardware != 0;
        if (entry->Image->Movie != -1) {
            if (const auto step = GetGraphicsNeighbourHooks().UpdateMovie) step(entry->Image->Movie);
            if ((entry = GetGraphEntry(graph)) == nullptr) return -1;
        }
    }
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const PRIMITIVE_VERTEX_2D* drawn = vertices;
    // A brightness other than white, or a blend parameter below full, is baked into a copy of the
    // vertex colours.
    if (s.DrawBright != 0xFFFFFF || (s.BlendMode != 0 && s.BlendParam != 255)) {
        // The old buffer is dropped before the new allocation, so a failure leaves room 0 and the
        // call returns -1.
        if (count > g_primitives.Room) {
            g_primitives.Vertices.reset();
            g_primitives.Room = 0;
            g_primitives.Vertices.reset(new (std::nothrow) PRIMITIVE_VERTEX_2D[static_cast<std::size_t>(count)]);
            if (!g_primitives.Vertices) return -1;
            g_primitives.Room = count;
        }
        const int br = static_cast<int>((s.DrawBright >> 16) & 0xFF), bg = static_cast<int>((s.DrawBright >> 8) & 0xFF),
                  bb = static_cast<int>(s.DrawBright & 0xFF);
        // With blend mode 0 the alpha is left unscaled.
        const int alpha = s.BlendMode == 0 ? 255 : s.BlendParam;
        PRIMITIVE_VERTEX_2D* out = g_primitives.Vertices.get();
        for (int i = 0; i < count; ++i) {
            out[i] = vertices[i];
            // Example: brightness 128 and r 200 give 200 * 128 / 255 = 100.
            out[i].r = static_cast<std::uint8_t>(vertices[i].r * br / 255);
            out[i].g = static_cast<std::uint8_t>(vertices[i].g * bg / 255);
            out[i].b = static_cast<std::uint8_t>(vertices[i].b * bb / 255);
            out[i].a = static_cast<std::uint8_t>(vertices[i].a * alpha / 255);
        }
        drawn = out;
    }
    // Applied here because Prepare is not run.
    ApplyDraw2DMatrices();
    // The rectangle is the whole draw area. Without hardware the bracket still runs, but nothing
    // is drawn and the result is 0.
    return RunDraw(hardware, s.DrawArea, false, [&] {
        if (!hardware) return 0;
        return Graphics_Platform_DrawPrimitive2D(const_cast<PRIMITIVE_VERTEX_2D*>(drawn), count, primitiveType, entry,
                                                 trans, 0, 0, 0, 0);
    });
}

// Sets the blend graph and border for this one draw, then restores the earlier ones. The draw's
// own result is dropped, so the call returns 0.
int DrawGraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam, int borderRange) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const int savedGraph = s.BlendGraph, savedParam = s.BorderParam, savedRange = s.BorderRange;
    SetBlendGraphParam(blendGraph, 1, borderParam, borderRange);
    DrawGraphAt(x, y, graph, trans);
    SetBlendGraphParam(savedGraph, 1, savedParam, savedRange);
    return 0;
}

int DrawGraphWithBlendGraphAt(int x, int y, int graph, int trans, int blendX, int blendY, int blendGraph,
                              int borderParam, int borderRange) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // The position mode stays the same; only the blend position is changed and restored.
    const int savedX = s.BlendGraphX, savedY = s.BlendGraphY, mode = s.BlendGraphPositionMode;
    SetBlendGraphPlace(blendX, blendY, mode);
    DrawGraphWithBlendGraph(x, y, graph, trans, blendGraph, borderParam, borderRange);
    SetBlendGraphPlace(savedX, savedY, mode);
    return 0;
}

int DrawBaseImageAt(int x, int y, const BASEIMAGE* image) {
    if (!image) return -1;
    // The draw is transparent when the image has alpha bits.
    const int trans = image->ColorFormat.AlphaWidth != 0 ? 1 : 0;
    // A temporary graph made from the image; it is deleted after the draw.
    const int graph = CreateGraphFromBaseImage(image, nullptr, trans, 0);
    if (graph < 0) return -1;
    DrawGraphAt(x, y, graph, trans);
    DeleteGraphHandle(graph);
    return 0;
}

int GetScreenPixel(int x, int y) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // A point outside the target fails.
    if (x < 0 || y < 0 || x >= s.TargetWidth || y >= s.TargetHeight) return -1;
    std::uint32_t color = 0;
    if (Graphics_Platform_GetScreenPixel(x, y, &color) < 0) return -1;
    // The packed colour read by the back end, returned as an int.
    return static_cast<int>(color);
}

}  // namespace VuDav

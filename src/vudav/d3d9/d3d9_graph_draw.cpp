#include "vudav/d3d9/d3d9_graph_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/blend_coordinate.h"

namespace VuDav {

namespace {

constexpr int kTriangleList = 4;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// One corner of a quad: screen position, graph texture coordinate and
// blend texture coordinate.
struct Corner {
    float X, Y, U, V, BU, BV;
};

void PutCorner(std::uint8_t* at, int stages, const Corner& c, std::uint32_t color) {
    const float z = GraphicsDrawState.Depth2D;
    std::memcpy(at, &c.X, 4);
    std::memcpy(at + 4, &c.Y, 4);
    std::memcpy(at + 8, &z, 4);
    std::memcpy(at + 16, &color, 4);
    if (stages == 2) {
        std::memcpy(at + 24, &c.BU, 4);
        std::memcpy(at + 28, &c.BV, 4);
        std::memcpy(at + 32, &c.U, 4);
        std::memcpy(at + 36, &c.V, 4);
    } else {
        std::memcpy(at + 20, &c.U, 4);
        std::memcpy(at + 24, &c.V, 4);
    }
}

// Top-left, top-right, bottom-left, bottom-right as the batch's triangle
// list: TL, TR, BL, BR, BL, TR. False when the batch has no room.
bool AppendQuad(const Corner (&q)[4]) {
    const int stages = D3D9VertexBatch.StageCount;
    std::uint8_t* v = Graphics_D3D9_BatchAppend(kTriangleList, 6);
    if (!v) return false;
    const int stride = stages == 2 ? 40 : stages == 1 ? 28 : 20;
    const std::uint32_t color = D3D9VertexBatch.DrawColor;
    if (stages == 0) {
        // The set-up draws with no texture (a refused blend request):
        // nothing textured can go into the colour array.
        D3D9VertexBatch.VertexCount -= 6;
        D3D9VertexBatch.WritePointer -= 6 * stride;
        return true;
    }
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) PutCorner(v + i * stride, stages, q[kOrder[i]], color);
    return true;
}

int SetupFlags(const GRAPH_ENTRY* graph, int transFlag, int wholePixels) {
    int flags = D3D9_SETUP_GRAPH;
    if (transFlag) flags |= D3D9_SETUP_TRANSPARENT;
    if (wholePixels) flags |= D3D9_SETUP_WHOLE_PIXELS;
    if (graph->Image->Format.AlphaChannel) flags |= D3D9_SETUP_GRAPH_ALPHA;
    if (graph->Image->Format.AlphaTest) flags |= D3D9_SETUP_GRAPH_ALPHA_TEST;
    return flags;
}

void* TileTexture(const GRAPH_DRAW_TILE& tile) {
    const D3D9_TILE_TEXTURES* t = D3D9_TileTextures(tile.Tile);
    return t ? t->Texture : nullptr;
}

// The first tile's texture bound and the draw prepared; false when the graph
// has nothing to draw with.
bool Prepare(GRAPH_ENTRY* graph, int flags) {
    if (!graph || !graph->Image || graph->DrawTileCount < 1) return false;
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetDrawTexture(TileTexture(GetGraphDrawTiles(graph)[0]));
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    return true;
}

// Before every tile after the first: its texture, and the applier when it
// changed.
void NextTile(const GRAPH_DRAW_TILE& tile) {
    Graphics_D3D9_SetDrawTexture(TileTexture(tile));
    if (D3D9BlendParams.TextureChanged) {
        Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 1);
        // The batch follows the applier's stage count.
        if (D3D9BlendParams.Choice.BatchStageCount != D3D9VertexBatch.StageCount)
            Graphics_D3D9_PrepareDraw(D3D9DrawParams.LastSetupFlags);
    }
}

// The blend graph's tile that lies under tile i: the same index when both
// graphs are cut alike, else the first.
const GRAPH_DRAW_TILE* BlendTileFor(const GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int i) {
    if (!blend || !blend->Image || blend->DrawTileCount < 1) return nullptr;
    return &GetGraphDrawTiles(blend)[blend->DrawTileCount == graph->DrawTileCount ? i : 0];
}

// Before tile i's quad. With a blend texture in the batch every tile binds
// its own texture and its blend tile's, the applier following a change;
// otherwise every tile after the first binds its texture.
void BindTile(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int i) {
    const GRAPH_DRAW_TILE& t = GetGraphDrawTiles(graph)[i];
    if (D3D9VertexBatch.StageCount != 2) {
        if (i > 0) NextTile(t);
        return;
    }
    Graphics_D3D9_SetDrawTexture(TileTexture(t));
    const GRAPH_DRAW_TILE* b = BlendTileFor(graph, blend, i);
    if (b && b->Tile) Graphics_D3D9_SetBlendTexture(TileTexture(*b), b->Tile->TextureWidth, b->Tile->TextureHeight);
    if (D3D9BlendParams.TextureChanged) {
        Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 1);
        if (D3D9BlendParams.Choice.BatchStageCount != D3D9VertexBatch.StageCount)
            Graphics_D3D9_PrepareDraw(D3D9DrawParams.LastSetupFlags);
    }
}

// The blend texture coordinates of a corner whose screen position is set,
// at (graphX, graphY) inside the graph; the blend tile's top-left corner is
// its origin. A corner counts on the target by the pixel it bounds (its
// position less the pixel-centre offset), so that a graph drawn at the blend
// position meets a target-anchored blend graph as the graph-anchored mode
// lays it.
void SetBlendCoordinates(Corner& c, const GRAPH_DRAW_TILE* blendTile, float graphX, float graphY) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const float ox = blendTile ? blendTile->Corners[0][0] : 0.0f, oy = blendTile ? blendTile->Corners[0][1] : 0.0f;
    const int mode = s.BlendGraphPositionMode;
    c.BU = BlendGraphCoordinate(c.X + 0.5f, graphX, ox, s.BlendGraphX, mode, D3D9DrawParams.BlendTextureInvWidth);
    c.BV = BlendGraphCoordinate(c.Y + 0.5f, graphY, oy, s.BlendGraphY, mode, D3D9DrawParams.BlendTextureInvHeight);
}

// Clamps the quad (axis-aligned: TL, TR, BL, BR) to the rectangle, moving the
// texture coordinates along at the rate the quad carries them (so a
// stretched graph keeps a graph-anchored blend graph laid over it); false
// when nothing is left.
bool ClipQuad(Corner (&q)[4], float left, float top, float right, float bottom) {
    const float x0 = q[0].X, x1 = q[1].X, y0 = q[0].Y, y1 = q[2].Y;
    if (x1 == x0 || y1 == y0) return false;
    const float du = (q[1].U - q[0].U) / (x1 - x0), dv = (q[2].V - q[0].V) / (y1 - y0);
    const float dbu = (q[1].BU - q[0].BU) / (x1 - x0), dbv = (q[2].BV - q[0].BV) / (y1 - y0);
    const float lo = std::min(x0, x1), hi = std::max(x0, x1), tlo = std::min(y0, y1), thi = std::max(y0, y1);
    if (hi <= left || lo >= right || thi <= top || tlo >= bottom) return false;
    for (Corner& c : q) {
        const float nx = std::clamp(c.X, left, right), ny = std::clamp(c.Y, top, bottom);
        c.U += (nx - c.X) * du;
        c.BU += (nx - c.X) * dbu;
        c.V += (ny - c.Y) * dv;
        c.BV += (ny - c.Y) * dbv;
        c.X = nx;
        c.Y = ny;
    }
    return true;
}

// Queues every draw tile of the graph: `place(tile, k, corner)` sets corner
// k's screen position (its texture and blend coordinates come from the tile),
// and `finish(quad)` may adjust the quad or answer false to skip it; -1 when
// the batch refuses a quad.
template <class Place, class Finish>
int AppendTiles(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, Place place, Finish finish) {
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& t = tiles[i];
        BindTile(graph, blend, i);
        const GRAPH_DRAW_TILE* b = BlendTileFor(graph, blend, i);
        Corner q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = Corner{0, 0, t.Corners[k][2], t.Corners[k][3], 0, 0};
            place(t, k, q[k]);
            SetBlendCoordinates(q[k], b, t.Corners[k][0], t.Corners[k][1]);
        }
        if (!finish(q)) continue;
        if (!AppendQuad(q)) return -1;
    }
    return 0;
}

// Queues every draw tile of the graph, its corners scaled and moved (in pixel
// centres), cut to the draw area when `clip`; -1 when the batch refuses a quad.
int AppendScaledTiles(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, float sx, float sy, float ox, float oy, bool clip) {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    return AppendTiles(
        graph, blend,
        [&](const GRAPH_DRAW_TILE& t, int k, Corner& c) {
            c.X = t.Corners[k][0] * sx + ox;
            c.Y = t.Corners[k][1] * sy + oy;
        },
        [&](Corner(&q)[4]) {
            return !clip || ClipQuad(q, static_cast<float>(a.left) - 0.5f, static_cast<float>(a.top) - 0.5f,
                                     static_cast<float>(a.right) - 0.5f, static_cast<float>(a.bottom) - 0.5f);
        });
}

}  // namespace

int Graphics_D3D9_DrawGraphAt(int x, int y, float fx, float fy, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag,
                              int wholePixels) {
    if (!HasDevice()) return -1;
    fx -= 0.5f;
    fy -= 0.5f;
    if (!graph || !graph->Image) return -1;
    if (!Prepare(graph, SetupFlags(graph, transFlag, wholePixels))) return 0;
    const host::RECT& a = GraphicsDrawState.DrawArea;
    bool clip = false;
    if (!GraphicsDrawState.Use2DTransform) {
        const std::int64_t w = graph->Width, h = graph->Height;
        if (x + w <= a.left || x >= a.right || y + h <= a.top || y >= a.bottom) return 0;
        clip = !(x >= a.left && y >= a.top && x + w <= a.right && y + h <= a.bottom);
    }
    return AppendScaledTiles(graph, blendGraph, 1.0f, 1.0f, fx, fy, clip);
}

int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                                     GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int integerSource) {
    if (!HasDevice() || x1 == x2 || y1 == y2) return -1;
    if (!graph || !graph->Image || graph->WidthF == 0.0f || graph->HeightF == 0.0f) return -1;
    const int whole = integerSource && GraphicsDrawState.TextureFilter != 1 ? 1 : 0;
    if (!Prepare(graph, SetupFlags(graph, transFlag, whole))) return 0;
    const host::RECT& a = GraphicsDrawState.DrawArea;
    bool clip = false;
    if (!GraphicsDrawState.Use2DTransform) {
        const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
        if (r <= a.left || l >= a.right || b <= a.top || t >= a.bottom) return 0;
        clip = !(l >= a.left && t >= a.top && r <= a.right && b <= a.bottom);
    }
    const float sx = (fx2 - fx1) / graph->WidthF, sy = (fy2 - fy1) / graph->HeightF;
    const float ox = fx1 - 0.5f, oy = fy1 - 0.5f;
    return AppendScaledTiles(graph, blendGraph, sx, sy, ox, oy, clip);
}

int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GRAPH_ENTRY* graph,
                                   GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY) {
    if (!HasDevice()) return -1;
    if (scale == 0.0) return -1;
    if (!graph || !graph->Image) return -1;
    if (!Prepare(graph, SetupFlags(graph, transFlag, 0))) return 0;
    float s = 0.0f, c = 1.0f;
    if (angle != 0.0) SinCosFloat(static_cast<float>(angle), &s, &c);
    float cx, cy, hx, hy;
    bool centred = false, snap = false;
    const int W = graph->Width, H = graph->Height;
    if (GraphicsDrawState.TextureFilter != 0) {
        cx = fx - 0.5f, cy = fy - 0.5f, hx = graph->WidthF / 2, hy = graph->HeightF / 2;
        centred = true;
    } else if (std::fabs(fx - static_cast<float>(x)) < 0.00001f && std::fabs(fy - static_cast<float>(y)) < 0.00001f) {
        hx = static_cast<float>(W) / 2, hy = static_cast<float>(H) / 2;
        if (scale != 1.0) {
            cx = static_cast<float>(x) - 0.5f, cy = static_cast<float>(y) - 0.5f, centred = true;
        } else if ((W & 1) && (H & 1)) {
            cx = static_cast<float>(x), cy = static_cast<float>(y), centred = true;
        } else if (!(W & 1) && !(H & 1)) {
            cx = static_cast<float>(x) - 0.5f, cy = static_cast<float>(y) - 0.5f;
        } else {
            cx = static_cast<float>(x), cy = static_cast<float>(y);
            if (!(W & 1)) hx -= 0.5f;
            if (!(H & 1)) hy -= 0.5f;
        }
    } else {
        cx = static_cast<float>(x), cy = static_cast<float>(y);
        hx = static_cast<float>(W) / 2, hy = static_cast<float>(H) / 2;
        snap = true;
    }
    const float sx = static_cast<float>(turnX == 1 ? -scale : scale);
    const float sy = static_cast<float>(turnY == 1 ? -scale : scale);
    auto map = [&](float px, float py, float* ox, float* oy) {
        const float a = (px - hx) * sx, b = (py - hy) * sy;
        if (angle == 0.0) {
            *ox = a + cx, *oy = b + cy;
            return;
        }
        *ox = a * c - b * s + cx;
        *oy = b * c + a * s + cy;
    };
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& t = tiles[i];
        BindTile(graph, blendGraph, i);
        Corner q[4];
        for (int k = 0; k < 4; ++k) q[k] = Corner{0, 0, t.Corners[k][2], t.Corners[k][3], 0, 0};
        if (centred && graph->DrawTileCount == 1) {
            map(t.Corners[0][0], t.Corners[0][1], &q[0].X, &q[0].Y);
            map(t.Corners[1][0], t.Corners[1][1], &q[1].X, &q[1].Y);
            q[3].X = cx - (q[0].X - cx), q[3].Y = cy - (q[0].Y - cy);
            q[2].X = cx - (q[1].X - cx), q[2].Y = cy - (q[1].Y - cy);
        } else {
            for (int k = 0; k < 4; ++k) map(t.Corners[k][0], t.Corners[k][1], &q[k].X, &q[k].Y);
        }
        if (snap && angle != 0.0 && D3D9VertexBatch.StageCount == 1) {
            auto snapAxis = [&q](float Corner::*axis) {
                const float tl = q[0].*axis;
                if (std::fabs(tl - q[2].*axis) >= 0.01f && std::fabs(tl - q[1].*axis) >= 0.01f) return;
                const float frac = std::fabs(tl - std::trunc(tl));
                if (frac < 0.001f || frac > 0.999f)
                    for (Corner& k : q) k.*axis -= 0.5f;
            };
            snapAxis(&Corner::X);
            snapAxis(&Corner::Y);
        }
        const GRAPH_DRAW_TILE* b = BlendTileFor(graph, blendGraph, i);
        for (int k = 0; k < 4; ++k) SetBlendCoordinates(q[k], b, t.Corners[k][0], t.Corners[k][1]);
        if (!AppendQuad(q)) return -1;
    }
    return 0;
}

int Graphics_D3D9_DrawGraphRotatedFast(float fx, float fy, float scale, float angle, GRAPH_ENTRY* graph,
                                       GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY) {
    if (!HasDevice()) return -1;
    if (scale == 0.0f) return -1;
    if (!graph || !graph->Image) return -1;
    if (!Prepare(graph, SetupFlags(graph, transFlag, 0))) return 0;
    float s = 0.0f, c = 1.0f;
    if (angle != 0.0f) GetSinCosFromTable(angle, &s, &c);
    const float cx = fx - 0.5f, cy = fy - 0.5f, hx = graph->WidthF / 2, hy = graph->HeightF / 2;
    const float sx = turnX == 1 ? -scale : scale, sy = turnY == 1 ? -scale : scale;
    return AppendTiles(
        graph, blendGraph,
        [&](const GRAPH_DRAW_TILE& t, int k, Corner& q) {
            const float a = (t.Corners[k][0] - hx) * sx, b = (t.Corners[k][1] - hy) * sy;
            q.X = a * c - b * s + cx;
            q.Y = b * c + a * s + cy;
        },
        [](Corner(&)[4]) { return true; });
}

void Graphics_D3D9_BuildTileGrid(const GRAPH_DRAW_TILE& t, const float (&px)[4], const float (&py)[4],
                                 D3D9_GRID_VERTEX* grid) {
    const float tw = static_cast<float>(t.Tile ? t.Tile->TextureWidth : 1);
    const float th = static_cast<float>(t.Tile ? t.Tile->TextureHeight : 1);
    float u0 = t.Corners[0][2], u1 = t.Corners[1][2], v0 = t.Corners[0][3], v1 = t.Corners[2][3];
    // A tile edge inside the texture (a neighbour's texels beyond it) keeps
    // its samples off the neighbour's by a thousandth of a texel.
    if (u0 > 0.000001f) u0 += 0.001f / tw;
    if (u1 < 0.99999f) u1 -= 0.001f / tw;
    if (v0 > 0.000001f) v0 += 0.001f / th;
    if (v1 < 0.99999f) v1 -= 0.001f / th;
    const float z = GraphicsDrawState.Depth2D;
    const std::uint32_t color = D3D9VertexBatch.DrawColor;
    constexpr float kCells = kD3D9GridSide - 1;
    for (int j = 0; j < kD3D9GridSide; ++j)
        for (int i = 0; i < kD3D9GridSide; ++i) {
            const float fi = static_cast<float>(i) / kCells, fj = static_cast<float>(j) / kCells;
            const float topX = px[0] + (px[1] - px[0]) * fi, topY = py[0] + (py[1] - py[0]) * fi;
            const float botX = px[2] + (px[3] - px[2]) * fi, botY = py[2] + (py[3] - py[2]) * fi;
            grid[j * kD3D9GridSide + i] = D3D9_GRID_VERTEX{topX + (botX - topX) * fj, topY + (botY - topY) * fj, z,
                                                           1.0f, color, u0 + (u1 - u0) * fi, v0 + (v1 - v0) * fj};
        }
}

namespace {

// One tile between four points (TL, TR, BL, BR): a parallelogram as one
// quad with its texture coordinates pulled in by 1/16 texel, any other
// shape as a grid of 8 x 8 vertices interpolated along its edges, drawn at
// once as triangle strips.
bool DrawTileQuad(const GRAPH_DRAW_TILE& t, const float (&px)[4], const float (&py)[4]) {
    const float tw = static_cast<float>(t.Tile ? t.Tile->TextureWidth : 1);
    const float th = static_cast<float>(t.Tile ? t.Tile->TextureHeight : 1);
    const float u0 = t.Corners[0][2], u1 = t.Corners[1][2], v0 = t.Corners[0][3], v1 = t.Corners[2][3];
    const bool parallelogram = std::fabs((px[1] - px[0]) - (px[3] - px[2])) < 1.0f &&
                               std::fabs((py[1] - py[0]) - (py[3] - py[2])) < 1.0f &&
                               std::fabs((px[2] - px[0]) - (px[3] - px[1])) < 1.0f &&
                               std::fabs((py[2] - py[0]) - (py[3] - py[1])) < 1.0f;
    if (parallelogram) {
        const float du = 1.0f / 16.0f / tw, dv = 1.0f / 16.0f / th;
        const float a = u0 + (u1 > u0 ? du : -du), b = u1 - (u1 > u0 ? du : -du);
        const float c = v0 + (v1 > v0 ? dv : -dv), d = v1 - (v1 > v0 ? dv : -dv);
        Corner q[4] = {{px[0], py[0], a, c, 0, 0}, {px[1], py[1], b, c, 0, 0}, {px[2], py[2], a, d, 0, 0},
                       {px[3], py[3], b, d, 0, 0}};
        const float cross1 = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
        const float cross2 = (px[2] - px[3]) * (py[1] - py[3]) - (py[2] - py[3]) * (px[1] - px[3]);
        if (cross1 <= 0.0f && cross2 <= 0.0f) std::swap(q[1], q[2]);
        return AppendQuad(q);
    }
    D3D9_GRID_VERTEX grid[kD3D9GridSide * kD3D9GridSide];
    Graphics_D3D9_BuildTileGrid(t, px, py, grid);
    return Graphics_D3D9_DrawVertexGrid(grid, kD3D9GridSide, kD3D9GridSide) == 0;
}

}  // namespace

namespace {

// Four whole-pixel points (TL, TR, BL, BR) with a blend graph: a rectangle
// is the stretched draw; any other shape maps the graph by two affine maps,
// one from the top-left point for the corners of the upper-left triangle and
// one from the bottom-right point for the rest, so that the blend texture
// is carried exactly with every tile.
int DrawQuadWithBlendGraph(const int (&x)[4], const int (&y)[4], GRAPH_ENTRY* graph, GRAPH_ENTRY* blend,
                           int transFlag) {
    const auto f = [](int v) { return static_cast<float>(v); };
    if (x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3])
        return Graphics_D3D9_DrawGraphStretched(x[0], y[0], x[3], y[3], f(x[0]), f(y[0]), f(x[3]), f(y[3]), graph,
                                                blend, transFlag, 1);
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    if (!Prepare(graph, SetupFlags(graph, transFlag, 1))) return 0;
    const float W = graph->WidthF, H = graph->HeightF;
    if (W == 0.0f || H == 0.0f) return 0;
    const auto map = [&](const GRAPH_DRAW_TILE& t, int k, Corner& c) {
        const float gx = t.Corners[k][0], gy = t.Corners[k][1];
        if (t.CornerFlags[k]) {
            c.X = f(x[0]) - 0.5f + gx * f(x[1] - x[0]) / W + gy * f(x[2] - x[0]) / H;
            c.Y = f(y[0]) - 0.5f + gx * f(y[1] - y[0]) / W + gy * f(y[2] - y[0]) / H;
        } else {
            c.X = f(x[3]) - 0.5f + (W - gx) * f(x[2] - x[3]) / W + (H - gy) * f(x[1] - x[3]) / H;
            c.Y = f(y[3]) - 0.5f + (W - gx) * f(y[2] - y[3]) / W + (H - gy) * f(y[1] - y[3]) / H;
        }
    };
    return AppendTiles(graph, blend, map, [](Corner(&q)[4]) {
        // One winding for both triangles.
        if ((q[1].X - q[0].X) * (q[2].Y - q[0].Y) - (q[1].Y - q[0].Y) * (q[2].X - q[0].X) <= 0.0f)
            std::swap(q[1], q[2]);
        return true;
    });
}

}  // namespace

int Graphics_D3D9_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int integerPosition) {
    if (!HasDevice()) return -1;
    if (!graph || !graph->Image) return -1;
    if (blendGraph) {
        // The blend texture is carried by whole-pixel corners.
        const auto t = [](float v) { return TruncateToInt32(static_cast<double>(v)); };
        const int x[4] = {t(x1), t(x2), t(x3), t(x4)}, y[4] = {t(y1), t(y2), t(y3), t(y4)};
        return DrawQuadWithBlendGraph(x, y, graph, blendGraph, transFlag);
    }
    if (integerPosition) {
        // Integer corners of an axis-aligned rectangle are a stretched draw.
        if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4)
            return Graphics_D3D9_DrawGraphStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x4),
                                                    static_cast<int>(y4), x1, y1, x4, y4, graph, blendGraph,
                                                    transFlag, 1);
        x1 -= 0.5f, x2 -= 0.5f, x3 -= 0.5f, x4 -= 0.5f;
        y1 -= 0.5f, y2 -= 0.5f, y3 -= 0.5f, y4 -= 0.5f;
    }
    if (!Prepare(graph, SetupFlags(graph, transFlag, integerPosition ? 1 : 0))) return 0;
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
    if (graph->DrawTileCount == 1) {
        const float px[4] = {x1, x2, x3, x4}, py[4] = {y1, y2, y3, y4};
        return DrawTileQuad(tiles[0], px, py) ? 0 : -1;
    }
    const double W = graph->WidthF, H = graph->HeightF;
    if (W == 0.0 || H == 0.0) return 0;
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& t = tiles[i];
        if (i > 0) NextTile(t);
        float px[4], py[4];
        for (int k = 0; k < 4; ++k) {
            const double a = t.Corners[k][0] / W, b = t.Corners[k][1] / H;
            px[k] = static_cast<float>((1 - a) * (1 - b) * x1 + a * (1 - b) * x2 + (1 - a) * b * x3 + a * b * x4);
            py[k] = static_cast<float>((1 - a) * (1 - b) * y1 + a * (1 - b) * y2 + (1 - a) * b * y3 + a * b * y4);
        }
        if (!DrawTileQuad(t, px, py)) return -1;
    }
    return 0;
}

int Graphics_D3D9_DrawGraphQuadList(const GRAPH_QUAD_LIST* list, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph) {
    if (!HasDevice()) return -1;
    if (!list || !graph || !graph->Image) return -1;
    // The caller's texture coordinates address one texture.
    if (graph->DrawTileCount != 1) return -1;
    if (list->QuadCount <= 0 || !list->Vertices) return 0;
    if (!Prepare(graph, SetupFlags(graph, list->TransFlag, 0))) return 0;
    BindTile(graph, blendGraph, 0);
    const GRAPH_DRAW_TILE& t = GetGraphDrawTiles(graph)[0];
    const GRAPH_DRAW_TILE* b = BlendTileFor(graph, blendGraph, 0);
    for (int i = 0; i < list->QuadCount; ++i) {
        const float* e = list->Vertices + static_cast<std::ptrdiff_t>(i) * 16;
        Corner q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = Corner{e[k * 4], e[k * 4 + 1], e[k * 4 + 2], e[k * 4 + 3], 0, 0};
            // Anchored to the graph, every quad takes the graph's own corners,
            // wherever it lies: each shows the blend graph as laid over the
            // whole graph (the blend tile's same corners would give every
            // corner of a graph of the blend graph's size the same texel).
            SetBlendCoordinates(q[k], b, t.Corners[k][0], t.Corners[k][1]);
        }
        if (!AppendQuad(q)) return -1;
    }
    return 0;
}

int Graphics_D3D9_DrawPrimitive2D(void* vertices, int count, int primitiveType, GRAPH_ENTRY* graph, int flags,
                                  int depth3D, int tileIndex) {
    if (!HasDevice()) return -1;
    if (!vertices || count <= 0) return 0;
    int primitives = 0;
    switch (primitiveType) {
        case 1: primitives = count; break;
        case 2: primitives = count / 2; break;
        case 3: primitives = count - 1; break;
        case 4: primitives = count / 3; break;
        case 5:
        case 6: primitives = count - 2; break;
        default: return -1;
    }
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetBlendTexture(nullptr, 0, 0);
    flags |= depth3D ? 0x58F8 : 0x5078;
    void* texture = nullptr;
    if (graph && graph->Image && graph->DrawTileCount > 0) {
        const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(graph);
        texture = TileTexture(tiles[tileIndex >= 0 && tileIndex < graph->DrawTileCount ? tileIndex : 0]);
        flags |= SetupFlags(graph, 0, 0);
    }
    Graphics_D3D9_SetDrawTexture(texture);
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    if (primitives <= 0) return 0;
    Graphics_D3D9_SetVertexFormatById(0);
    D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(primitiveType), static_cast<host::UINT>(primitives),
                         vertices, 28);
    ++ScreenSettings.DrawCallCount;
    return 0;
}

namespace {

int PrimitiveCountOf(int primitiveType, int count) {
    switch (primitiveType) {
        case 1: return count;
        case 2: return count / 2;
        case 3: return count - 1;
        case 4: return count / 3;
        case 5:
        case 6: return count - 2;
        default: return -1;
    }
}

}  // namespace

int Graphics_D3D9_DrawPrimitiveWithGraph(void* vertices, int count, int primitiveType, int graph, int flags,
                                         int fillUV, int depth3D, int flipX, int flipY, int tileIndex,
                                         int shadowMap) {
    if (!HasDevice() || primitiveType < 1 || primitiveType > 6) return -1;
    if (!vertices || count <= 0) return 0;
    const int primitives = PrimitiveCountOf(primitiveType, count);
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetBlendTexture(nullptr, 0, 0);
    // Filled coordinates are the graph's own (no caller coordinates, no
    // vertex colour or alpha, no culling from the front end); a 2-D draw
    // takes neither fog nor the 3-D depth settings.
    int extra = 0x58F8;
    if (fillUV) extra &= ~0x4078;
    if (!depth3D) extra &= ~0x880;
    flags |= extra;
    void* texture = nullptr;
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (shadowMap) {
        const D3D9_SHADOW_MAP_OBJECTS* map = D3D9_ShadowMapObjects(GetShadowMapEntry(graph));
        if (!map) return 0;
        texture = map->Texture;
        flags |= D3D9_SETUP_GRAPH;
    } else if (GRAPH_ENTRY* entry = graph > 0 ? GetGraphEntry(graph, 0) : nullptr;
               entry && entry->Image && entry->DrawTileCount > 0) {
        const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(entry);
        texture = TileTexture(tiles[tileIndex >= 0 && tileIndex < entry->DrawTileCount ? tileIndex : 0]);
        flags |= SetupFlags(entry, 0, 0);
        u0 = tiles[0].Corners[0][2], u1 = tiles[0].Corners[1][2];
        v0 = tiles[0].Corners[0][3], v1 = tiles[0].Corners[2][3];
    }
    Graphics_D3D9_SetDrawTexture(texture);
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    if (fillUV) {
        if (flipX) std::swap(u0, u1);
        if (flipY) std::swap(v0, v1);
        // Top-left, top-right, bottom-left, bottom-right, bottom-left, top-right.
        const float us[6] = {u0, u1, u0, u1, u0, u1}, vs[6] = {v0, v0, v1, v1, v1, v0};
        auto* v = static_cast<std::uint8_t*>(vertices);
        for (int i = 0; i < count; ++i) {
            std::memcpy(v + static_cast<std::ptrdiff_t>(i) * 28 + 20, &us[i % 6], 4);
            std::memcpy(v + static_cast<std::ptrdiff_t>(i) * 28 + 24, &vs[i % 6], 4);
        }
    }
    if (primitives == 0) return 0;
    Graphics_D3D9_SetVertexFormatById(2);
    D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(primitiveType), static_cast<host::UINT>(primitives),
                         vertices, 28);
    ++ScreenSettings.DrawCallCount;
    return 0;
}

int Graphics_D3D9_DrawVertexGrid(const D3D9_GRID_VERTEX* vertices, int columns, int rows) {
    if (!HasDevice()) return 0;
    if (!vertices || columns < 2 || rows < 2) return -1;
    // 16-bit indices reach 65,536 vertices.
    if (static_cast<std::int64_t>(columns) * rows > 65536) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    // A blend set-up that draws nothing draws no grid either.
    if (D3D9VertexBatch.DrawNothing) return 0;
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_SetVertexFormatById(2);
    const auto total = static_cast<host::UINT>(columns * rows);
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(std::max(kD3D9GridIndexLimit, 2 * columns)) + 2);
    const auto draw = [&] {
        if (indices.size() < 3) return;
        D3D9_DrawIndexedPrimitiveUP(host::D3DPT_TRIANGLESTRIP, 0, total, static_cast<host::UINT>(indices.size() - 2),
                                    indices.data(), host::D3DFMT_INDEX16, vertices, sizeof(D3D9_GRID_VERTEX));
        ++ScreenSettings.DrawCallCount;
        indices.clear();
    };
    for (int r = 0; r + 1 < rows; ++r) {
        const std::size_t join = indices.empty() ? 0 : 2;
        if (!indices.empty() && indices.size() + join + 2 * static_cast<std::size_t>(columns) >
                                    static_cast<std::size_t>(kD3D9GridIndexLimit))
            draw();
        const auto lower = static_cast<std::uint16_t>((r + 1) * columns), upper = static_cast<std::uint16_t>(r * columns);
        if (!indices.empty()) {
            // Two repeated indices: the degenerate triangles that join the pairs.
            indices.push_back(indices.back());
            indices.push_back(lower);
        }
        for (int c = 0; c < columns; ++c) {
            indices.push_back(static_cast<std::uint16_t>(lower + c));
            indices.push_back(static_cast<std::uint16_t>(upper + c));
        }
    }
    draw();
    return 0;
}

}  // namespace VuDav

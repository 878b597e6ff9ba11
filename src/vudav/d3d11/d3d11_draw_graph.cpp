#include "vudav/d3d11/d3d11_draw_graph.h"

#include <cstdint>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_draw_quad.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/device_common/blend_coordinate.h"

namespace VuDav {

namespace {

D3D11_STATE_CACHE& C = D3D11StateCache;

// One corner of a quad: target position, the graph's texture coordinates
// and the blend texture's.
struct Corner {
    float X, Y, U, V, BU, BV;
};

std::uint32_t TransFlags(int transFlag) { return transFlag ? std::uint32_t{DRAW_SETUP_TRANSPARENT} : 0u; }

D3D11_GRAPH_TEXTURE* TileObjects(const GRAPH_DRAW_TILE& tile) {
    return tile.Tile && tile.Tile->PlatformTexture ? D3D11_TileTexture(tile.Tile) : nullptr;
}

void BindTileTexture(const GRAPH_DRAW_TILE& tile) {
    D3D11_GRAPH_TEXTURE* t = TileObjects(tile);
    Graphics_D3D11_StateCache_SetTexture(t ? t->Texture : nullptr, t ? t->ShaderResourceView : nullptr);
}

// The common set-up: the first tile's texture, then the preparation when
// anything asks for it. The batch's texture class, or -1 without a device.
int SetUp(GRAPH_ENTRY* graph, std::uint32_t flags) {
    if (!D3D11DeviceObjects.Device) return -1;
    const GRAPH_FORMAT_DESC& f = graph->Image->Format;
    flags |= DRAW_SETUP_GRAPH;
    if (f.AlphaChannel) flags |= DRAW_SETUP_IMAGE_ALPHA;
    if (f.AlphaTest) flags |= DRAW_SETUP_IMAGE_ALPHA_TEST;
    if (graph->DrawTileCount > 0) {
        D3D11_GRAPH_TEXTURE* t = TileObjects(graph->DrawTiles[0]);
        if (t && t->Texture != C.Texture) BindTileTexture(graph->DrawTiles[0]);
    }
    if (D3D11_DrawNeedsPreparation(flags)) Graphics_D3D11_PrepareDraw(flags);
    return C.BatchTextureClass;
}

void WriteVertex(std::uint8_t* at, int type, const Corner& c) {
    const float position[4] = {c.X, c.Y, GraphicsDrawState.Depth2D, 1.0f};
    std::memcpy(at, position, sizeof position);
    const std::uint32_t colour = D3D11VertexBatch.VertexColor;
    std::memcpy(at + 16, &colour, 4);
    if (type == 1) {
        const float uv[2] = {c.U, c.V};
        std::memcpy(at + 20, uv, sizeof uv);
    } else {
        const std::uint32_t specular = 0xFFFFFFFFu;
        std::memcpy(at + 20, &specular, 4);
        // The blend texture's pair first, the graph's second.
        const float uv[4] = {c.BU, c.BV, c.U, c.V};
        std::memcpy(at + 24, uv, sizeof uv);
    }
}

// Six vertices in the given triangle order (indices into the corners).
void WriteTriangles(const Corner (&c)[4], const int (&order)[6]) {
    auto* at = static_cast<std::uint8_t*>(D3D11_ReserveBatchVertices(6, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST));
    if (!at) return;
    const int type = D3D11_BatchVertexType();
    const int stride = kD3D11VertexTypeTable.Stride[type];
    for (int i = 0; i < 6; ++i) WriteVertex(at + i * stride, type, c[order[i]]);
}

constexpr int kPlainOrder[6] = {0, 1, 2, 3, 2, 1};

// Moves one coordinate of a corner into [lo, hi], its texture coordinate `t`
// (per pixel `dt`) and blend coordinate `b` (per pixel `db`) with it.
void ClipCornerAxis(float& pos, float& t, float& b, float lo, float hi, float dt, float db) {
    if (pos < lo) {
        const float d = lo - pos;
        t += d * dt;
        b += d * db;
        pos = lo;
    } else if (pos > hi) {
        const float d = pos - hi;
        t -= d * dt;
        b -= d * db;
        pos = hi;
    }
}

// Moves a corner onto the draw area, its texture coordinates with it (per
// pixel du, dv and, for the blend texture, dbu, dbv).
void ClipCorner(Corner& c, float du, float dv, float dbu, float dbv) {
    const float* area = GraphicsDrawState.DrawAreaF;
    ClipCornerAxis(c.X, c.U, c.BU, area[0], area[2], du, dbu);
    ClipCornerAxis(c.Y, c.V, c.BV, area[1], area[3], dv, dbv);
}

bool InsideDrawArea(int x1, int y1, int x2, int y2) {
    const host::RECT& a = GraphicsDrawState.DrawArea;
    return a.left <= x1 && a.top <= y1 && x2 <= a.right && y2 <= a.bottom;
}

// The blend tile paired with tile i: the same index when both graphs have
// as many tiles, else tile 0.
const GRAPH_DRAW_TILE* BlendTile(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int i) {
    if (!blend || blend->DrawTileCount < 1) return nullptr;
    return &blend->DrawTiles[blend->DrawTileCount == graph->DrawTileCount ? i : 0];
}

// Before tile i's quad: class 1 binds every tile after the first (the
// switch flushes, and the applier finds the batch empty); class 2 binds the
// tile and its blend tile each time.
void BindForTile(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int i, int textureClass) {
    const GRAPH_DRAW_TILE& tile = graph->DrawTiles[i];
    if (textureClass == 1) {
        if (i == 0) return;
        BindTileTexture(tile);
        Graphics_D3D11_ApplyBlendState();
        return;
    }
    BindTileTexture(tile);
    if (const GRAPH_DRAW_TILE* b = BlendTile(graph, blend, i)) {
        D3D11_GRAPH_TEXTURE* t = TileObjects(*b);
        Graphics_D3D11_StateCache_SetBlendTexture(t ? t->Texture : nullptr, t ? t->ShaderResourceView : nullptr,
                                                  b->Tile ? b->Tile->TextureWidth : 0,
                                                  b->Tile ? b->Tile->TextureHeight : 0);
    }
    if (C.TextureChanged) Graphics_D3D11_ApplyBlendState();
}

// The blend coordinates of a corner whose target position is set, at
// (gx, gy) inside the graph, with the paired blend tile's top-left corner as
// the origin, by the blend graph's position and its mode.
void SetBlendCoordinates(Corner& c, const GRAPH_DRAW_TILE* blendTile, float gx, float gy) {
    if (!blendTile) return;
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const int mode = s.BlendGraphPositionMode;
    c.BU = BlendGraphCoordinate(c.X, gx, blendTile->Corners[0][0], s.BlendGraphX, mode, C.BlendTextureSize[2]);
    c.BV = BlendGraphCoordinate(c.Y, gy, blendTile->Corners[0][1], s.BlendGraphY, mode, C.BlendTextureSize[3]);
}

// The draws at a position and stretched: each tile an axis-aligned quad,
// placed by scale and offset, clipped unless the graph lies inside.
int DrawScaledTiles(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int textureClass, float sx, float sy, float ox, float oy,
                    bool inside) {
    if (textureClass != 1 && textureClass != 2) return 0;
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        BindForTile(graph, blend, i, textureClass);
        const GRAPH_DRAW_TILE& tile = graph->DrawTiles[i];
        const float(&k)[4][4] = tile.Corners;
        const float left = k[0][0] * sx + ox, right = k[1][0] * sx + ox;
        const float top = k[0][1] * sy + oy, bottom = k[2][1] * sy + oy;
        const float uL = k[0][2], uR = k[1][2], vT = k[0][3], vB = k[2][3];
        Corner c[4] = {{left, top, uL, vT, 0, 0},
                       {right, top, uR, vT, 0, 0},
                       {left, bottom, uL, vB, 0, 0},
                       {right, bottom, uR, vB, 0, 0}};
        const GRAPH_DRAW_TILE* b = textureClass == 2 ? BlendTile(graph, blend, i) : nullptr;
        const float gx[4] = {k[0][0], k[1][0], k[0][0], k[1][0]};
        const float gy[4] = {k[0][1], k[0][1], k[2][1], k[2][1]};
        for (int j = 0; j < 4; ++j) SetBlendCoordinates(c[j], b, gx[j], gy[j]);
        if (!inside) {
            const float texW = static_cast<float>(tile.Tile ? tile.Tile->TextureWidth : 1);
            const float texH = static_cast<float>(tile.Tile ? tile.Tile->TextureHeight : 1);
            const float du = 1.0f / (texW * sx), dv = 1.0f / (texH * sy);
            // The blend coordinates move at the rate the quad carries them,
            // so that a stretched graph keeps a graph-anchored blend graph
            // laid over it where it is cut.
            const float w = right - left, h = bottom - top;
            const float dbu = w != 0 ? (c[1].BU - c[0].BU) / w : 0, dbv = h != 0 ? (c[2].BV - c[0].BV) / h : 0;
            for (Corner& corner : c) ClipCorner(corner, du, dv, dbu, dbv);
        }
        WriteTriangles(c, kPlainOrder);
    }
    return 0;
}

}  // namespace

int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph,
                               int transFlag, int integerPositionFlag) {
    if (!graph || !graph->Image) return -1;
    std::uint32_t flags = TransFlags(transFlag);
    if (integerPositionFlag == 1) flags |= DRAW_SETUP_PIXEL_EXACT;
    const int textureClass = SetUp(graph, flags);
    if (textureClass < 0) return -1;
    const bool inside = InsideDrawArea(x, y, x + graph->Width, y + graph->Height);
    return DrawScaledTiles(graph, blendGraph, textureClass, 1.0f, 1.0f, xf, yf, inside);
}

int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag,
                                      int integerPositionFlag) {
    if (!D3D11DeviceObjects.Device || x1 == x2 || y1 == y2) return -1;
    if (!graph || !graph->Image) return -1;
    std::uint32_t flags = TransFlags(transFlag);
    if (integerPositionFlag == 1 && GraphicsDrawState.TextureFilter != 1) flags |= DRAW_SETUP_PIXEL_EXACT;
    const int textureClass = SetUp(graph, flags);
    if (textureClass < 0) return -1;
    const float sx = (x2f - x1f) / graph->WidthF, sy = (y2f - y1f) / graph->HeightF;
    const bool inside = InsideDrawArea(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
    return DrawScaledTiles(graph, blendGraph, textureClass, sx, sy, x1f, y1f, inside);
}

int Graphics_D3D11_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int unused) {
    if (!D3D11DeviceObjects.Device) return -1;
    if (!graph || !graph->Image) return -1;
    if (GraphicsDrawState.BlendGraph > 0) {
        const auto t = [](float v) { return TruncateToInt32(static_cast<double>(v)); };
        return Graphics_D3D11_DrawGraphQuad(t(x1), t(y1), t(x2), t(y2), t(x3), t(y3), t(x4), t(y4), graph,
                                            blendGraph, transFlag, unused);
    }
    if (SetUp(graph, TransFlags(transFlag)) < 0) return -1;
    if (graph->DrawTileCount == 1) {
        Graphics_D3D11_DrawTileQuadF(x1, y1, x2, y2, x3, y3, x4, y4, &graph->DrawTiles[0], 0);
        return 0;
    }
    const double w = graph->WidthF, h = graph->HeightF;
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        GRAPH_DRAW_TILE& tile = graph->DrawTiles[i];
        float px[4], py[4];
        for (int j = 0; j < 4; ++j) {
            const double s = tile.Corners[j][0] / w, t = tile.Corners[j][1] / h;
            const double lx = x1 + t * (x3 - x1), ly = y1 + t * (y3 - y1);
            const double rx = x2 + t * (x4 - x2), ry = y2 + t * (y4 - y2);
            px[j] = static_cast<float>(lx + s * (rx - lx));
            py[j] = static_cast<float>(ly + s * (ry - ly));
        }
        Graphics_D3D11_DrawTileQuadF(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], &tile, 0);
    }
    return 0;
}

int Graphics_D3D11_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_ENTRY* graph,
                                 GRAPH_ENTRY* blendGraph, int transFlag, int) {
    if (!D3D11DeviceObjects.Device) return -1;
    if (!graph || !graph->Image) return -1;
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        const auto f = [](int v) { return static_cast<float>(v); };
        return Graphics_D3D11_DrawGraphStretched(x1, y1, x4, y4, f(x1), f(y1), f(x4), f(y4), graph, blendGraph,
                                                 transFlag, 1);
    }
    const int textureClass = SetUp(
        graph, TransFlags(transFlag) | DRAW_SETUP_PIXEL_EXACT);
    if (textureClass != 1 && textureClass != 2) return textureClass < 0 ? -1 : 0;
    const float W = graph->WidthF, H = graph->HeightF;
    const auto f = [](int v) { return static_cast<float>(v); };
    // Each half of the quad (split along the diagonal from top-right to
    // bottom-left) mapped exactly by its own affine map.
    const auto upper = [&](float gx, float gy, float* X, float* Y) {
        *X = f(x1) + gx * f(x2 - x1) / W + gy * f(x3 - x1) / H;
        *Y = f(y1) + gx * f(y2 - y1) / W + gy * f(y3 - y1) / H;
    };
    const auto lower = [&](float gx, float gy, float* X, float* Y) {
        *X = f(x4) + (gx - W) * f(x4 - x3) / W + (gy - H) * f(x4 - x2) / H;
        *Y = f(y4) + (gx - W) * f(y4 - y3) / W + (gy - H) * f(y4 - y2) / H;
    };
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        BindForTile(graph, blendGraph, i, textureClass);
        const GRAPH_DRAW_TILE& tile = graph->DrawTiles[i];
        const GRAPH_DRAW_TILE* b = textureClass == 2 ? BlendTile(graph, blendGraph, i) : nullptr;
        Corner c[4];
        for (int j = 0; j < 4; ++j) {
            const float gx = tile.Corners[j][0], gy = tile.Corners[j][1];
            Corner& k = c[j];
            // A corner on the anti-diagonal belongs to the upper-left half.
            if (tile.CornerFlags[j])
                upper(gx, gy, &k.X, &k.Y);
            else
                lower(gx, gy, &k.X, &k.Y);
            k.U = tile.Corners[j][2];
            k.V = tile.Corners[j][3];
            k.BU = k.BV = 0;
            SetBlendCoordinates(k, b, gx, gy);
        }
        const float cross = (c[1].X - c[0].X) * (c[2].Y - c[0].Y) - (c[2].X - c[0].X) * (c[1].Y - c[0].Y);
        static constexpr int kFlipped[6] = {0, 2, 1, 3, 1, 2};
        WriteTriangles(c, cross > 0 ? kPlainOrder : kFlipped);
    }
    return 0;
}

}  // namespace VuDav

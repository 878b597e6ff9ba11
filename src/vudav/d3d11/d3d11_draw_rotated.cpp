#include "vudav/d3d11/d3d11_draw_rotated.h"

#include <cmath>
#include <cstdint>

#include "vudav/base/base_functions.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_draw_vertex.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/device_common/blend_coordinate.h"

namespace VuDav {

namespace {

D3D11_GRAPH_TEXTURE* RotatedTileObjects(const GRAPH_DRAW_TILE& tile) {
    return tile.Tile && tile.Tile->PlatformTexture ? D3D11_TileTexture(tile.Tile) : nullptr;
}

void RotatedBindTile(const GRAPH_DRAW_TILE& tile) {
    D3D11_GRAPH_TEXTURE* t = RotatedTileObjects(tile);
    Graphics_D3D11_StateCache_SetTexture(t ? t->Texture : nullptr, t ? t->ShaderResourceView : nullptr);
}

// Where the graph's centre goes and which point of the graph it is.
struct RotatedPlacement {
    float P, Q;    // the draw position
    float Cx, Cy;  // the pivot inside the graph
    bool Snap;     // corners on whole coordinates move by half a pixel
    bool Shortcut; // a one-tile graph may take its bottom corners by symmetry
};

// The exact placement: the float position, the pivot the exact centre.
RotatedPlacement ExactPlacement(const GRAPH_ENTRY* graph, float xf, float yf) {
    return RotatedPlacement{xf, yf, graph->WidthF / 2, graph->HeightF / 2, false, true};
}

// Under the nearest filter: every corner of an unturned graph at scale 1
// lands on whole pixel coordinates, so each texel covers one pixel. From a
// position between pixels the graph goes to the truncated position plus
// one half, where a picture sampled at pixel corners from the truncated
// position lies; a turn that puts its corners on whole coordinates there
// is moved back onto the halves.
RotatedPlacement PixelAlignedPlacement(const GRAPH_ENTRY* graph, int x, int y, float xf, float yf, double scale) {
    const int w = graph->Width, h = graph->Height;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float hw = static_cast<float>(w) / 2, hh = static_cast<float>(h) / 2;
    const bool oddW = w % 2 != 0, oddH = h % 2 != 0;
    if (std::fabs(xf - fx) >= 1e-5f || std::fabs(yf - fy) >= 1e-5f)
        return RotatedPlacement{fx + 0.5f, fy + 0.5f, hw, hh, true, false};
    if (scale != 1.0) return RotatedPlacement{fx, fy, hw, hh, false, true};
    if (oddW && oddH) return RotatedPlacement{fx - 0.5f, fy - 0.5f, hw, hh, false, true};
    if (!oddW && !oddH) return RotatedPlacement{fx, fy, hw, hh, false, false};
    return RotatedPlacement{fx, fy, oddW ? hw - 0.5f : hw, oddH ? hh - 0.5f : hh, false, false};
}

struct RotatedTurn {
    bool Rotated;
    float Sin, Cos;
    float Sx, Sy;
};

// The screen corners TL, TR, BL, BR of a tile; a one-tile graph under the
// shortcut transforms only the top corners and takes the bottom ones by
// point symmetry through the draw position.
void RotatedTileCorners(const GRAPH_DRAW_TILE& tile, const RotatedPlacement& p, const RotatedTurn& t, bool rotate, bool symmetric,
                 D3D11_DRAW_VERTEX (&c)[4]) {
    const auto map = [&](int k) {
        const float a = (tile.Corners[k][0] - p.Cx) * t.Sx, b = (tile.Corners[k][1] - p.Cy) * t.Sy;
        if (!rotate) {
            c[k].X = a + p.P;
            c[k].Y = b + p.Q;
        } else {
            c[k].X = a * t.Cos - b * t.Sin + p.P;
            c[k].Y = a * t.Sin + b * t.Cos + p.Q;
        }
    };
    map(0);
    map(1);
    if (symmetric) {
        c[2].X = 2 * p.P - c[1].X;
        c[2].Y = 2 * p.Q - c[1].Y;
        c[3].X = 2 * p.P - c[0].X;
        c[3].Y = 2 * p.Q - c[0].Y;
    } else {
        map(2);
        map(3);
    }
    // Tiles are axis-aligned rectangles of their texture: four values serve.
    const float uL = tile.Corners[0][2], uR = tile.Corners[1][2], vT = tile.Corners[0][3], vB = tile.Corners[2][3];
    c[0].U = uL, c[0].V = vT;
    c[1].U = uR, c[1].V = vT;
    c[2].U = uL, c[2].V = vB;
    c[3].U = uR, c[3].V = vB;
}

bool WithinHundredth(float a, float b) { return a == b || (a >= b - 0.01f && a < b + 0.01f); }

// A turned graph placed from a fractional position whose corners fell on
// whole coordinates moves by half a pixel, onto the halves where the
// corners of a graph of the other parity lie.
void SnapRotatedAxis(D3D11_DRAW_VERTEX (&c)[4], float D3D11_DRAW_VERTEX::*axis) {
    const float v0 = c[0].*axis;
    if (!WithinHundredth(v0, c[2].*axis) && !WithinHundredth(v0, c[1].*axis)) return;
    const float f = std::fabs(v0 - std::trunc(v0));
    if (f < 0.001f || f > 0.999f)
        for (D3D11_DRAW_VERTEX& k : c) k.*axis -= 0.5f;
}

constexpr int kRotatedQuadOrder[6] = {0, 1, 2, 3, 2, 1};

void WriteRotatedQuad(std::uint8_t* at, const D3D11_DRAW_VERTEX (&c)[4]) {
    const int type = D3D11_BatchVertexType();
    const int stride = kD3D11VertexTypeTable.Stride[type];
    const std::uint32_t colour = D3D11VertexBatch.VertexColor;
    for (int i = 0; i < 6; ++i) D3D11_WriteDrawVertex(at + i * stride, type, c[kRotatedQuadOrder[i]], colour);
}

// The blend tile paired with tile i: the same index when both graphs have
// as many tiles, else tile 0.
const GRAPH_DRAW_TILE* RotatedBlendTile(const GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int i) {
    if (!blend || blend->DrawTileCount < 1) return nullptr;
    return &blend->DrawTiles[blend->DrawTileCount == graph->DrawTileCount ? i : 0];
}

// The common body of both forms once sine, cosine and placement are known.
int DrawTurnedTiles(GRAPH_ENTRY* graph, GRAPH_ENTRY* blend, int transFlag, const RotatedPlacement& p, RotatedTurn t) {
    std::uint32_t flags = (transFlag ? std::uint32_t{DRAW_SETUP_TRANSPARENT} : 0u) | DRAW_SETUP_GRAPH;
    const GRAPH_FORMAT_DESC& f = graph->Image->Format;
    if (f.AlphaChannel) flags |= DRAW_SETUP_IMAGE_ALPHA;
    if (f.AlphaTest) flags |= DRAW_SETUP_IMAGE_ALPHA_TEST;
    const GRAPH_DRAW_TILE* tiles = graph->DrawTiles;
    if (D3D11_GRAPH_TEXTURE* first = RotatedTileObjects(tiles[0]); first && first->Texture != D3D11StateCache.Texture)
        RotatedBindTile(tiles[0]);
    if (D3D11_DrawNeedsPreparation(flags)) Graphics_D3D11_PrepareDraw(flags);
    int textureClass = D3D11StateCache.BatchTextureClass;
    if (textureClass == 2 && !blend) {
        // The blend graph is gone while its texture may still be bound:
        // the quads are drawn with the graph's texture alone.
        Graphics_D3D11_StateCache_SetBlendTexture(nullptr, nullptr, 0, 0);
        Graphics_D3D11_ApplyBlendState();
        textureClass = D3D11StateCache.BatchTextureClass;
    }
    if (textureClass != 1 && textureClass != 2) return 0;
    const bool oneTile = graph->DrawTileCount == 1;
    const bool symmetric = oneTile && p.Shortcut;
    for (int i = 0; i < graph->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& tile = tiles[i];
        const GRAPH_DRAW_TILE* b = nullptr;
        if (textureClass == 1) {
            if (i > 0) {
                RotatedBindTile(tile);
                Graphics_D3D11_ApplyBlendState();
            }
        } else {
            RotatedBindTile(tile);
            b = RotatedBlendTile(graph, blend, i);
            D3D11_GRAPH_TEXTURE* bt = b ? RotatedTileObjects(*b) : nullptr;
            Graphics_D3D11_StateCache_SetBlendTexture(bt ? bt->Texture : nullptr, bt ? bt->ShaderResourceView : nullptr,
                                                      b && b->Tile ? b->Tile->TextureWidth : 0,
                                                      b && b->Tile ? b->Tile->TextureHeight : 0);
            if (D3D11StateCache.TextureChanged) Graphics_D3D11_ApplyBlendState();
        }
        auto* at = static_cast<std::uint8_t*>(D3D11_ReserveBatchVertices(6, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST));
        if (!at) continue;  // no room could be had: this quad is not drawn
        D3D11_DRAW_VERTEX c[4] = {};
        if (textureClass == 1) {
            RotatedTileCorners(tile, p, t, t.Rotated, symmetric, c);
            if (p.Snap && t.Rotated) {
                SnapRotatedAxis(c, &D3D11_DRAW_VERTEX::X);
                SnapRotatedAxis(c, &D3D11_DRAW_VERTEX::Y);
            }
        } else {
            // The blend graph is laid over the graph and turns with it: each
            // corner's blend coordinates come from its place in the graph.
            RotatedTileCorners(tile, p, t, true, symmetric, c);
            const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
            const float ox = b ? b->Corners[0][0] : 0.0f, oy = b ? b->Corners[0][1] : 0.0f;
            for (int k = 0; k < 4; ++k) {
                c[k].BU = BlendGraphCoordinate(c[k].X, tile.Corners[k][0], ox, s.BlendGraphX,
                                               s.BlendGraphPositionMode, D3D11StateCache.BlendTextureSize[2]);
                c[k].BV = BlendGraphCoordinate(c[k].Y, tile.Corners[k][1], oy, s.BlendGraphY,
                                               s.BlendGraphPositionMode, D3D11StateCache.BlendTextureSize[3]);
            }
        }
        WriteRotatedQuad(at, c);
    }
    return 0;
}

bool HasDrawTiles(const GRAPH_ENTRY* graph) { return graph && graph->Image && graph->DrawTileCount > 0; }

}  // namespace

int Graphics_D3D11_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPH_ENTRY* graph,
                                    GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY, int) {
    if (!D3D11DeviceObjects.Device || scale == 0.0) return -1;
    if (!graph || !graph->Image) return -1;
    // No finite quad follows from these: nothing is drawn, nothing touched.
    if (!std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(xf) || !std::isfinite(yf)) return 0;
    if (!HasDrawTiles(graph)) return 0;
    RotatedTurn t{angle != 0.0, 0.0f, 1.0f, 0, 0};
    if (t.Rotated) SinCosFloat(static_cast<float>(angle), &t.Sin, &t.Cos);
    const float s = static_cast<float>(scale);
    t.Sx = turnX == 1 ? -s : s;
    t.Sy = turnY == 1 ? -s : s;
    const RotatedPlacement p = GraphicsDrawState.TextureFilter == 0 ? PixelAlignedPlacement(graph, x, y, xf, yf, scale)
                                                             : ExactPlacement(graph, xf, yf);
    return DrawTurnedTiles(graph, blendGraph, transFlag, p, t);
}

int Graphics_D3D11_DrawGraphRotatedFast(int, int, float xf, float yf, float scale, float angle, GRAPH_ENTRY* graph,
                                        GRAPH_ENTRY* blendGraph, int transFlag, int turnX, int turnY, int) {
    if (!D3D11DeviceObjects.Device || scale == 0.0f) return -1;
    if (!graph || !graph->Image) return -1;
    if (!std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(xf) || !std::isfinite(yf)) return 0;
    if (!HasDrawTiles(graph)) return 0;
    RotatedTurn t{angle != 0.0f, 0.0f, 1.0f, 0, 0};
    if (t.Rotated) GetSinCosFromTable(angle, &t.Sin, &t.Cos);
    t.Sx = turnX == 1 ? -scale : scale;
    t.Sy = turnY == 1 ? -scale : scale;
    return DrawTurnedTiles(graph, blendGraph, transFlag, ExactPlacement(graph, xf, yf), t);
}

}  // namespace VuDav

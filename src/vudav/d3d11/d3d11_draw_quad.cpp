#include "vudav/d3d11/d3d11_draw_quad.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_draw_vertex.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

namespace {

constexpr int kGridSide = 8;         // vertices per row and per column of a deformed tile
constexpr int kGridIndexRoom = 1000; // indices one strip list holds
constexpr float kGridCells = static_cast<float>(kGridSide - 1);

D3D11_GRAPH_TEXTURE* QuadTileObjects(const GRAPH_DRAW_TILE& tile) {
    return tile.Tile && tile.Tile->PlatformTexture ? D3D11_TileTexture(tile.Tile) : nullptr;
}

void QuadBindTile(const GRAPH_DRAW_TILE& tile) {
    D3D11_GRAPH_TEXTURE* t = QuadTileObjects(tile);
    Graphics_D3D11_StateCache_SetTexture(t ? t->Texture : nullptr, t ? t->ShaderResourceView : nullptr);
}

bool AllCornersFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Six vertices of a quad's two triangles in the given corner order, in the
// batch's vertex type; false when the batch had no room.
bool WriteQuadTriangles(const D3D11_DRAW_VERTEX* c, const int (&order)[6], std::uint32_t colour) {
    auto* at = static_cast<std::uint8_t*>(D3D11_ReserveBatchVertices(6, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST));
    if (!at) return false;
    const int type = D3D11_BatchVertexType();
    const int stride = kD3D11VertexTypeTable.Stride[type];
    for (int i = 0; i < 6; ++i) D3D11_WriteDrawVertex(at + i * stride, type, c[order[i]], colour);
    return true;
}

// The grid of a deformed tile, rewritten for every one.
std::uint8_t g_deformedGrid[kGridSide * kGridSide * 28];

// A tile whose points are no parallelogram: an 8 x 8 grid of vertices
// interpolated along the edges, its texture coordinates moved inwards by a
// thousandth of a pixel's texels at tile edges that lie inside the texture
// (so a neighbouring tile's texels do not bleed in), drawn at once.
void DrawDeformedTile(const float (&px)[4], const float (&py)[4], const GRAPH_DRAW_TILE& tile) {
    const float(&k)[4][4] = tile.Corners;
    const float spanX = k[3][0] - k[0][0], spanY = k[3][1] - k[0][1];
    const float du = spanX != 0 ? (k[3][2] - k[0][2]) / spanX : 0.0f;
    const float dv = spanY != 0 ? (k[3][3] - k[0][3]) / spanY : 0.0f;
    const float left = k[0][2] < 1e-6f ? 0.0f : du * 0.001f;
    const float right = k[3][2] > 0.99999f ? 0.0f : -du * 0.001f;
    const float top = k[0][3] < 1e-6f ? 0.0f : dv * 0.001f;
    const float bottom = k[3][3] > 0.99999f ? 0.0f : -dv * 0.001f;
    const float u0 = k[0][2] + left, u1 = k[3][2] + right, v0 = k[0][3] + top, v1 = k[3][3] + bottom;
    const float uStep = (u1 - u0) / kGridCells, vStep = (v1 - v0) / kGridCells;
    // The row ends move down the left and right edges by a seventh a row,
    // each row across by a seventh of its own length, by repeated addition.
    const float leftStepX = (px[2] - px[0]) / kGridCells, leftStepY = (py[2] - py[0]) / kGridCells;
    const float rightStepX = (px[3] - px[1]) / kGridCells, rightStepY = (py[3] - py[1]) / kGridCells;
    float lx = px[0], ly = py[0], rx = px[1], ry = py[1], v = v0;
    const std::uint32_t colour = D3D11VertexBatch.VertexColor;
    std::uint8_t* at = g_deformedGrid;
    for (int r = 0; r < kGridSide; ++r) {
        const float stepX = (rx - lx) / kGridCells, stepY = (ry - ly) / kGridCells;
        float x = lx, y = ly, u = u0;
        for (int c = 0; c < kGridSide; ++c, at += 28) {
            D3D11_WriteDrawVertex(at, 1, D3D11_DRAW_VERTEX{x, y, u, v, 0, 0}, colour);
            x += stepX;
            y += stepY;
            u += uStep;
        }
        lx += leftStepX, ly += leftStepY, rx += rightStepX, ry += rightStepY;
        v += vStep;
    }
    Graphics_D3D11_DrawGridStrips(g_deformedGrid, kGridSide, kGridSide);
}

}  // namespace

const std::uint8_t* D3D11_DeformedTileGridForTesting() { return g_deformedGrid; }

std::uint32_t D3D11_ShapeColor(std::uint32_t color) {
    int r = 0, g = 0, b = 0;
    GetColorComponents(color, &r, &g, &b);
    const auto channel = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const std::uint32_t c = D3D11VertexBatch.VertexColor;
    const auto product = [c](int shift, std::uint32_t v) { return ((c >> shift & 0xFFu) * v / 255u) << shift; };
    // With colours packed 0xAABBGGRR red and blue trade places.
    const bool argb = D3D11DeviceCaps.VertexColorBgra != 0;
    const std::uint32_t high = argb ? channel(r) : channel(b), low = argb ? channel(b) : channel(r);
    return (c & 0xFF000000u) | product(16, high) | product(8, channel(g)) | product(0, low);
}

void D3D11_PrepareUntexturedDraw() {
    if (D3D11StateCache.Texture) Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    if (D3D11_DrawNeedsPreparation(DRAW_SETUP_SHAPE)) Graphics_D3D11_PrepareDraw(DRAW_SETUP_SHAPE);
}

void Graphics_D3D11_DrawTileQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GRAPH_DRAW_TILE* tile, int) {
    if (!D3D11DeviceObjects.Device || !tile) return;
    if (!AllCornersFinite({x1, y1, x2, y2, x3, y3, x4, y4})) return;
    QuadBindTile(*tile);
    if (D3D11StateCache.TextureChanged) Graphics_D3D11_ApplyBlendState();
    const float px[4] = {x1, x2, x3, x4}, py[4] = {y1, y2, y3, y4};
    const bool parallelogram = std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                               std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f;
    if (!parallelogram) {
        DrawDeformedTile(px, py, *tile);
        return;
    }
    // Pulled in by a sixteenth of a texel, so that a quad whose edges fall
    // on pixel centres does not sample the texel beyond the tile.
    const float W = static_cast<float>(tile->Tile && tile->Tile->TextureWidth > 0 ? tile->Tile->TextureWidth : 1);
    const float H = static_cast<float>(tile->Tile && tile->Tile->TextureHeight > 0 ? tile->Tile->TextureHeight : 1);
    const float(&k)[4][4] = tile->Corners;
    const float uL = k[0][2] + 0.0625f / W, uR = k[1][2] - 0.0625f / W;
    const float vT = k[0][3] + 0.0625f / H, vB = k[2][3] - 0.0625f / H;
    const D3D11_DRAW_VERTEX c[4] = {{x1, y1, uL, vT, 0, 0}, {x2, y2, uR, vT, 0, 0}, {x3, y3, uL, vB, 0, 0},
                                    {x4, y4, uR, vB, 0, 0}};
    const float cross1 = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    const float cross2 = (x3 - x4) * (y2 - y4) - (x2 - x4) * (y3 - y4);
    // A mirrored parallelogram lists its triangles the other way round, so
    // both keep one winding on the screen.
    static constexpr int kPlain[6] = {0, 1, 2, 3, 2, 1};
    static constexpr int kMirrored[6] = {0, 2, 1, 3, 1, 2};
    WriteQuadTriangles(c, cross1 <= 0 && cross2 <= 0 ? kMirrored : kPlain, D3D11VertexBatch.VertexColor);
}

int Graphics_D3D11_DrawGridStrips(const void* vertices, int columns, int rows) {
    if (!D3D11DeviceObjects.Device) return 0;
    if (columns < 2 || rows < 2) return -1;
    // One strip of two rows and its join must fit one list, and every
    // vertex must be reachable by a 16-bit index.
    if (columns > (kGridIndexRoom - 2) / 2 || static_cast<long long>(columns) * rows > 0x10000) return -1;
    if (!vertices) return -1;
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
    std::uint16_t indices[kGridIndexRoom];
    int n = 0;
    const auto draw = [&] {
        Graphics_D3D11_CommonVertexBuffer_DrawIndexed(1, host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, vertices,
                                                      columns * rows, indices, n, host::DXGI_FORMAT_R16_UINT, 1);
        n = 0;
    };
    for (int r = 0; r + 1 < rows; ++r) {
        const int base = r * columns;
        if (n + 2 * columns + 2 > kGridIndexRoom)
            draw();
        else if (n > 0)
            indices[n++] = static_cast<std::uint16_t>(base + columns);  // joins the strips by degenerate triangles
        for (int i = 0; i < columns; ++i) {
            indices[n++] = static_cast<std::uint16_t>(base + columns + i);
            indices[n++] = static_cast<std::uint16_t>(base + i);
        }
        if (r + 2 < rows) {
            indices[n] = indices[n - 1];
            ++n;
        }
    }
    if (n > 0) draw();
    return 0;
}

int Graphics_D3D11_DrawGraphQuadList(const GRAPH_QUAD_LIST* list, GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph) {
    if (!D3D11DeviceObjects.Device) return -1;
    if (!graph || !graph->Image || graph->DrawTileCount != 1) return -1;
    if (!list) return -1;
    if (list->QuadCount <= 0 || !list->Vertices) return 0;
    std::uint32_t flags = (list->TransFlag ? std::uint32_t{DRAW_SETUP_TRANSPARENT} : 0u) | DRAW_SETUP_GRAPH;
    if (graph->Image->Format.AlphaChannel) flags |= DRAW_SETUP_IMAGE_ALPHA;
    if (graph->Image->Format.AlphaTest) flags |= DRAW_SETUP_IMAGE_ALPHA_TEST;
    const GRAPH_DRAW_TILE& tile = graph->DrawTiles[0];
    if (D3D11_GRAPH_TEXTURE* t = QuadTileObjects(tile); t && t->Texture != D3D11StateCache.Texture) QuadBindTile(tile);
    if (D3D11_DrawNeedsPreparation(flags)) Graphics_D3D11_PrepareDraw(flags);
    int textureClass = D3D11StateCache.BatchTextureClass;
    const GRAPH_DRAW_TILE* blendTile = blendGraph && blendGraph->DrawTileCount > 0 ? &blendGraph->DrawTiles[0] : nullptr;
    if (textureClass == 2 && !blendTile) {
        // The blend graph is gone while its texture may still be bound:
        // the quads are drawn with the graph's texture alone.
        Graphics_D3D11_StateCache_SetBlendTexture(nullptr, nullptr, 0, 0);
        Graphics_D3D11_ApplyBlendState();
        textureClass = D3D11StateCache.BatchTextureClass;
    }
    if (textureClass != 1 && textureClass != 2) return 0;
    float bu[4] = {}, bv[4] = {};
    if (textureClass == 2) {
        QuadBindTile(tile);
        D3D11_GRAPH_TEXTURE* bt = QuadTileObjects(*blendTile);
        Graphics_D3D11_StateCache_SetBlendTexture(bt ? bt->Texture : nullptr, bt ? bt->ShaderResourceView : nullptr,
                                                  blendTile->Tile ? blendTile->Tile->TextureWidth : 0,
                                                  blendTile->Tile ? blendTile->Tile->TextureHeight : 0);
        if (D3D11StateCache.TextureChanged) Graphics_D3D11_ApplyBlendState();
        // The same for every quad: each corner of the graph's tile against
        // the same corner of the blend tile.
        for (int k = 0; k < 4; ++k) {
            bu[k] = (tile.Corners[k][0] - blendTile->Corners[k][0]) * D3D11StateCache.BlendTextureSize[2];
            bv[k] = (tile.Corners[k][1] - blendTile->Corners[k][1]) * D3D11StateCache.BlendTextureSize[3];
        }
    }
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    const std::uint32_t colour = D3D11VertexBatch.VertexColor;
    for (int i = 0; i < list->QuadCount; ++i) {
        const float* q = list->Vertices + static_cast<std::ptrdiff_t>(i) * 16;
        D3D11_DRAW_VERTEX c[4];
        for (int k = 0; k < 4; ++k) c[k] = D3D11_DRAW_VERTEX{q[k * 4], q[k * 4 + 1], q[k * 4 + 2], q[k * 4 + 3], bu[k], bv[k]};
        if (!WriteQuadTriangles(c, kOrder, colour)) break;
    }
    return 0;
}

int Graphics_D3D11_Draw2DQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               std::uint32_t color, int fillFlag) {
    if (!D3D11DeviceObjects.Device) return -1;
    if (!AllCornersFinite({x1, y1, x2, y2, x3, y3, x4, y4})) return 0;
    D3D11_PrepareUntexturedDraw();
    const std::uint32_t colour = D3D11_ShapeColor(color);
    const D3D11_DRAW_VERTEX p[4] = {{x1, y1, 0, 0, 0, 0}, {x2, y2, 0, 0, 0, 0}, {x3, y3, 0, 0, 0, 0},
                                    {x4, y4, 0, 0, 0, 0}};
    if (fillFlag) {
        static constexpr int kFill[6] = {0, 1, 3, 2, 3, 1};
        WriteQuadTriangles(p, kFill, colour);
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        auto* at = static_cast<std::uint8_t*>(D3D11_ReserveBatchVertices(2, host::D3D11_PRIMITIVE_TOPOLOGY_LINELIST));
        if (!at) break;
        const int type = D3D11_BatchVertexType();
        D3D11_WriteDrawVertex(at, type, p[i], colour);
        D3D11_WriteDrawVertex(at + kD3D11VertexTypeTable.Stride[type], type, p[(i + 1) % 4], colour);
    }
    return 0;
}

}  // namespace VuDav

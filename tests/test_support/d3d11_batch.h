// Writing into the Direct3D 11 back end's vertex batch directly, as a draw
// body does: a quad of six vertices (top-left, top-right, bottom-left,
// bottom-right, bottom-left, top-right) or a line of two, in the layout of
// the batch's current vertex type, with the batch's vertex colour.
#pragma once
#include <cstring>

#include "vudav/d3d11/d3d11_vertex_batch.h"

namespace d3d11_batch_support {

// One vertex of the 2-D types 0-2 at `at`; texture coordinates where the
// type has them (the blend graph's pair takes the same ones).
inline void WriteBatchVertex(std::uint8_t* at, int type, float x, float y, float u, float v) {
    const float position[4] = {x, y, 0.2f, 1.0f};
    std::memcpy(at, position, sizeof position);
    const std::uint32_t colour = VuDav::D3D11VertexBatch.VertexColor;
    std::memcpy(at + 16, &colour, 4);
    const float uv[4] = {u, v, u, v};
    if (type == 1) std::memcpy(at + 20, uv, 8);
    if (type == 2) std::memcpy(at + 24, uv, 16);
}

// A quad over the rectangle: true when the batch took it.
inline bool WriteBatchQuad(float left, float top, float right, float bottom) {
    auto* at = static_cast<std::uint8_t*>(VuDav::D3D11_ReserveBatchVertices(6, 4));
    if (!at) return false;
    const int type = VuDav::D3D11_BatchVertexType();
    const int stride = VuDav::kD3D11VertexTypeTable.Stride[type];
    const float corners[6][4] = {{left, top, 0, 0},    {right, top, 1, 0},    {left, bottom, 0, 1},
                                 {right, bottom, 1, 1}, {left, bottom, 0, 1}, {right, top, 1, 0}};
    for (int i = 0; i < 6; ++i)
        WriteBatchVertex(at + i * stride, type, corners[i][0], corners[i][1], corners[i][2], corners[i][3]);
    return true;
}

inline bool WriteBatchLine(float x0, float y0, float x1, float y1) {
    auto* at = static_cast<std::uint8_t*>(VuDav::D3D11_ReserveBatchVertices(2, 2));
    if (!at) return false;
    const int type = VuDav::D3D11_BatchVertexType();
    WriteBatchVertex(at, type, x0, y0, 0, 0);
    WriteBatchVertex(at + VuDav::kD3D11VertexTypeTable.Stride[type], type, x1, y1, 1, 0);
    return true;
}

inline int FlushBatch() { return VuDav::Graphics_D3D11_FlushVertexBatch(-1, 0); }

}  // namespace d3d11_batch_support

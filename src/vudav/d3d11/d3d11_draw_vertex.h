// One 2-D vertex of the batch's types 0-2 written in place: position, the
// draw state's 2-D depth, rhw 1, a colour and, where the type has them, the
// texture coordinates (type 2 holds the blend texture's pair first).
#pragma once
#include <cstdint>
#include <cstring>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

struct D3D11_DRAW_VERTEX {
    float X, Y, U, V, BU, BV;
};

inline void D3D11_WriteDrawVertex(std::uint8_t* at, int type, const D3D11_DRAW_VERTEX& v, std::uint32_t colour) {
    const float position[4] = {v.X, v.Y, GraphicsDrawState.Depth2D, 1.0f};
    std::memcpy(at, position, sizeof position);
    std::memcpy(at + 16, &colour, 4);
    if (type == 1) {
        const float uv[2] = {v.U, v.V};
        std::memcpy(at + 20, uv, sizeof uv);
    } else if (type == 2) {
        const std::uint32_t specular = 0xFFFFFFFFu;
        std::memcpy(at + 20, &specular, 4);
        const float uv[4] = {v.BU, v.BV, v.U, v.V};
        std::memcpy(at + 24, uv, sizeof uv);
    }
}

}  // namespace VuDav

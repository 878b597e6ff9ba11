// A texture's pixels read back through a staging copy, for the tests that
// look at what the device drew.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/d3d11/d3d11.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_wrappers.h"

namespace d3d11_backend_test {

// The 32-bit texels of subresource 0, row after row, as the bytes lie in
// memory; the texture's description in *desc. Empty when the copy cannot be
// made or mapped.
inline std::vector<std::uint32_t> ReadBackTexels(host::ID3D11Texture2D* texture, host::D3D11_TEXTURE2D_DESC* desc) {
    using namespace VuDav;
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(texture, &d);
    *desc = d;
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.MiscFlags = 0;
    d.MipLevels = 1;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    std::vector<std::uint32_t> texels;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return texels;
    D3D11_CopyResource(staging, texture);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        for (unsigned y = 0; y < d.Height; ++y)
            for (unsigned x = 0; x < d.Width; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch + x * 4, 4);
                texels.push_back(v);
            }
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    D3D11_ReleaseTexture2D(staging);
    return texels;
}

// A texel read back from a texture of the format, as 0x00RRGGBB (R8G8B8A8
// and B8G8R8A8 differ in where red and blue lie).
inline std::uint32_t TexelRgb(std::uint32_t texel, host::DXGI_FORMAT format) {
    const bool bgra = format == host::DXGI_FORMAT_B8G8R8A8_UNORM;
    const std::uint32_t lo = texel & 0xFF, g = texel >> 8 & 0xFF, hi = texel >> 16 & 0xFF;
    const std::uint32_t r = bgra ? hi : lo, b = bgra ? lo : hi;
    return r << 16 | g << 8 | b;
}

}  // namespace d3d11_backend_test

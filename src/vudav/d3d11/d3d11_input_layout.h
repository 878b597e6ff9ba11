// The standard draw vertex buffer the vertex batch fills (the vertex
// formats' input layouts join it here).
#pragma once
#include "host/d3d11/d3d11.h"

namespace VuDav {

inline constexpr unsigned kD3D11StandardDrawVertexBufferSize = 65536;
extern host::ID3D11Buffer* D3D11StandardDrawVertexBuffer;

// Made at device start-up with its step line: 0, or -1 ("失敗").
int Graphics_D3D11_StandardDrawVertexBuffer_Create();
// Released with the device: 0, -1 without a device.
int Graphics_D3D11_StandardDrawVertexBuffer_Release();

}  // namespace VuDav

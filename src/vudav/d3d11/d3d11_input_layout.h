// The vertex formats the back end sends to the device and their input
// layouts: the seven vertex types (made at start-up against the base pack's
// vertex programs), the two simple-transfer formats, and the six model
// formats (made on request against the model pack). Also the standard draw
// vertex buffer the vertex batch fills.
#pragma once
#include "host/d3d11/d3d11.h"

namespace VuDav {

inline constexpr unsigned kD3D11StandardDrawVertexBufferSize = 65536;
extern host::ID3D11Buffer* D3D11StandardDrawVertexBuffer;

// Made at device start-up with its step line: 0, or -1 ("失敗").
int Graphics_D3D11_StandardDrawVertexBuffer_Create();
// Released with the device: 0, -1 without a device.
int Graphics_D3D11_StandardDrawVertexBuffer_Release();

inline constexpr int kD3D11VertexTypes = 7;
inline constexpr int kD3D11ModelLayouts = 6;  // K + 3T

struct D3D11_INPUT_LAYOUTS {
    host::ID3D11InputLayout* VertexType[kD3D11VertexTypes];
    host::ID3D11InputLayout* Transfer;
    host::ID3D11InputLayout* Transfer8;
    host::ID3D11InputLayout* Model[kD3D11ModelLayouts];
};
extern D3D11_INPUT_LAYOUTS D3D11InputLayouts;

// A vertex type's stored description (0-6; null for others). Its colour
// elements turn B8G8R8A8 at the first layout creation after the device
// asked for that colour order, and stay so for the process.
const host::D3D11_INPUT_ELEMENT_DESC* D3D11_VertexTypeElements(int type, int* count);
// The two simple-transfer descriptions (no colour elements).
const host::D3D11_INPUT_ELEMENT_DESC* D3D11_TransferElements(bool eightCoordinates, int* count);
// The model format of tangent flag T (0, 1) and skinning kind K (0-2) into
// `out` (room for 12); its count, 0 for other arguments.
int D3D11_ModelElements(int tangent, int skinning, host::D3D11_INPUT_ELEMENT_DESC* out);

// The nine base layouts, each start-up anew: 0, or -1 with the failing
// layout's message.
int Graphics_D3D11_BaseInputLayouts_Create();
// 0, -1 without a device.
int Graphics_D3D11_BaseInputLayouts_Release();
// Model layout K + 3T, made once: 0 when it exists or was made, -1 on
// failure or without a device.
int Graphics_D3D11_InputLayout_Model_Create(int tangent, int skinning);
int Graphics_D3D11_ModelInputLayouts_Release();

}  // namespace VuDav

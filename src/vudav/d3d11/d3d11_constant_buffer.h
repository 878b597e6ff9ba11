// Constant buffers: a device buffer with a copy in memory and a changed
// flag. Writers change the copy and raise the flag; the commit before a draw
// uploads each changed buffer once. The seven common buffers hold every
// constant of the built-in shaders (layouts in d3d11_constant_layout.h).
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"

namespace VuDav {

// One allocation: the record, then Size bytes of copy.
struct D3D11_CONSTANT_BUFFER {
    std::int32_t Size;  // bytes, a multiple of 16
    host::ID3D11Buffer* Buffer;
    void* SysMemImage;
    std::int32_t ChangeFlag;
    D3D11_CONSTANT_BUFFER* Next;
    D3D11_CONSTANT_BUFFER* Prev;
};

// The live buffers, newest first.
struct D3D11_CONSTANT_BUFFER_LIST {
    D3D11_CONSTANT_BUFFER* Head;
    std::int32_t Count;
};
extern D3D11_CONSTANT_BUFFER_LIST D3D11ConstantBufferList;

// Null on failure (logged). asyncThread: the caller is a loading thread, so
// the device call is made on the main thread.
D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(int size, int asyncThread);
// Also clears the state cache's records of it as a bound buffer. 0.
int Graphics_D3D11_ConstantBuffer_Release(D3D11_CONSTANT_BUFFER* buffer);
// Uploads the copy when it changed. 0.
int Graphics_D3D11_ConstantBuffer_Update(D3D11_CONSTANT_BUFFER* buffer);
// Binds count buffers to the pixel stage from startSlot; -1 past slot 13 or
// without a device.
int Graphics_D3D11_SetPSConstantBufferObjects(int startSlot, int count, D3D11_CONSTANT_BUFFER* const* buffers);

// ---- the common buffers (made at device start-up, in this order) ----
extern D3D11_CONSTANT_BUFFER* ConstantBufferCommon;              // 768 bytes, VS b0 and PS b0
extern D3D11_CONSTANT_BUFFER* ConstantBufferBaseVS;              // 256, VS b1
extern D3D11_CONSTANT_BUFFER* ConstantBufferOtherMatrixVS;       // 288, VS b2
extern D3D11_CONSTANT_BUFFER* ConstantBufferLocalWorldMatrixVS;  // 2,592, VS b3
extern D3D11_CONSTANT_BUFFER* ConstantBufferBasePS;              // 80, PS b1
extern D3D11_CONSTANT_BUFFER* ConstantBufferShadowMapPS;         // 96, PS b2
extern D3D11_CONSTANT_BUFFER* ConstantBufferFilterPS;            // 1,280, PS b3 (the graph filters')
inline constexpr int kD3D11CommonConstantBufferCount = 7;
// The seven in their order of creation, upload and release.
D3D11_CONSTANT_BUFFER** D3D11CommonConstantBuffer(int index);

// -1 (all null again) when one cannot be made.
int Graphics_D3D11_CommonConstantBuffers_Create();
int Graphics_D3D11_CommonConstantBuffers_Release();

// Register r of a buffer's copy (four floats); the caller raises ChangeFlag.
inline float* D3D11ConstantRegister(D3D11_CONSTANT_BUFFER* buffer, int r) {
    return static_cast<float*>(buffer->SysMemImage) + 4 * r;
}

}  // namespace VuDav

// The Direct3D 11 device calls of the model renderer's vertex and index
// buffers (the back end's platform entries of that name).
#pragma once
#include <cstdint>

namespace VuDav {

int Graphics_D3D11_Model_CreateBuffer(int indexBuffer, int bytes, std::uint32_t fvf, int dynamic, void** object,
                                      int asyncThread);
int Graphics_D3D11_Model_FillBuffer(void* object, const void* data, int bytes, int discard, int asyncThread);
int Graphics_D3D11_Model_ReleaseBuffer(void* object, int asyncThread);

}  // namespace VuDav

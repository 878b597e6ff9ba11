// Model vertex and index buffers on Direct3D 11: default-usage buffers
// without CPU access, filled by one sub-resource update.
#include "vudav/d3d11/d3d11_model_buffers.h"

#include "vudav/d3d11/d3d11_wrappers.h"

namespace VuDav {

// Makes a default-usage buffer of the given size with no initial data, bound as an index buffer or
// a vertex buffer; only bytes and indexBuffer shape the description. *object is nulled first, so
// every failure leaves it null.
int Graphics_D3D11_Model_CreateBuffer(int indexBuffer, int bytes, std::uint32_t, int, void** object,
                                      int asyncThread) {
    if (!object) return -1;
    *object = nullptr;
    if (bytes <= 0) return -1;
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<host::UINT>(bytes);
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = indexBuffer ? host::D3D11_BIND_INDEX_BUFFER : host::D3D11_BIND_VERTEX_BUFFER;
    host::ID3D11Buffer* buffer = nullptr;
    if (D3D11_CreateBuffer_ASync(&desc, nullptr, &buffer, asyncThread) < 0 || !buffer) return -1;
    *object = buffer;
    return 0;
}

int Graphics_D3D11_Model_FillBuffer(void* object, const void* data, int bytes, int, int asyncThread) {
    if (!object || bytes < 0) return -1;
    if (bytes == 0) return 0;
    // The box spans bytes 0 to bytes in x, with height and depth 1. A zero size has already
    // returned success without an update.
    const host::D3D11_BOX box{0, 0, 0, static_cast<host::UINT>(bytes), 1, 1};
    D3D11_UpdateSubresource_ASync(static_cast<host::ID3D11Buffer*>(object), 0, &box, data, 0, 0, asyncThread);
    return 0;
}

int Graphics_D3D11_Model_ReleaseBuffer(void* object, int asyncThread) {
    // A null object is accepted and passed over.
    if (object) D3D11_ReleaseBuffer_ASync(static_cast<host::ID3D11Buffer*>(object), asyncThread);
    return 0;
}

}  // namespace VuDav

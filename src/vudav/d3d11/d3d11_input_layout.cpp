#include "vudav/d3d11/d3d11_input_layout.h"

#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_internal.h"

namespace VuDav {

host::ID3D11Buffer* D3D11StandardDrawVertexBuffer = nullptr;

int Graphics_D3D11_StandardDrawVertexBuffer_Create() {
    AddLogW(u"標準描画用の頂点バッファの作成.... ");
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = kD3D11StandardDrawVertexBufferSize;
    desc.Usage = host::D3D11_USAGE_DYNAMIC;
    desc.BindFlags = host::D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = host::D3D11_CPU_ACCESS_WRITE;
    if (D3D11_CreateBuffer(&desc, nullptr, &D3D11StandardDrawVertexBuffer) < 0 || !D3D11StandardDrawVertexBuffer) {
        D3D11StandardDrawVertexBuffer = nullptr;
        AddLogW(u"失敗\n");
        return -1;
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_StandardDrawVertexBuffer_Release() {
    if (!D3D11DeviceObjects.Device) return -1;
    if (D3D11StandardDrawVertexBuffer) D3D11_ReleaseBuffer(D3D11StandardDrawVertexBuffer);
    D3D11StandardDrawVertexBuffer = nullptr;
    return 0;
}

}  // namespace VuDav

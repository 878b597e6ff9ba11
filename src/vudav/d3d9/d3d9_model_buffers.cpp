// Model vertex and index buffers on Direct3D 9: write-only buffers of the
// default pool (dynamic for the per-model shape buffers), filled through
// one whole lock.
#include "vudav/d3d9/d3d9_model_buffers.h"

#include <cstring>

#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace VuDav {

namespace {

// Usage and lock flags passed straight to the creation and lock wrappers. The dynamic usage serves
// dynamic buffers and the plain one all others, and the lock flag is used only when the caller
// asks to discard.
constexpr host::DWORD kModelUsageWriteOnly = 0x8;
constexpr host::DWORD kModelUsageDynamicWriteOnly = 0x208;
constexpr host::DWORD kModelLockDiscard = 0x2000;

}  // namespace

// Returns 1 when there is no device, or when the device has neither hardware vertex processing nor
// vertex shader 2.0; else 0.
int Graphics_D3D9_Model_NoVertexBuffers() {
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    return d.Device && (d.HardwareVertexProcessing || d.VertexShader20) ? 0 : 1;
}

// Creates a default-pool buffer of the given byte size. *object is nulled first, so any failure
// leaves it null and returns -1. Index buffers are 16-bit and ignore fvf. The result is stored as
// an IDirect3DResource9 pointer, which FillBuffer and ReleaseBuffer cast back.
int Graphics_D3D9_Model_CreateBuffer(int indexBuffer, int bytes, std::uint32_t fvf, int dynamic, void** object,
                                     int asyncThread) {
    if (!object) return -1;
    *object = nullptr;
    if (bytes <= 0) return -1;
    const host::DWORD usage = dynamic ? kModelUsageDynamicWriteOnly : kModelUsageWriteOnly;
    if (indexBuffer) {
        host::IDirect3DIndexBuffer9* buffer = nullptr;
        if (D3D9_CreateIndexBuffer_ASync(static_cast<host::UINT>(bytes), usage, host::D3DFMT_INDEX16,
                                         host::D3DPOOL_DEFAULT, &buffer, asyncThread) < 0 ||
            !buffer)
            return -1;
        *object = static_cast<host::IDirect3DResource9*>(buffer);
        return 0;
    }
    host::IDirect3DVertexBuffer9* buffer = nullptr;
    if (D3D9_CreateVertexBuffer_ASync(static_cast<host::UINT>(bytes), usage, fvf, host::D3DPOOL_DEFAULT, &buffer,
                                      asyncThread) < 0 ||
        !buffer)
        return -1;
    *object = static_cast<host::IDirect3DResource9*>(buffer);
    return 0;
}

// Locks the whole buffer (offset and size 0) and copies bytes from data. data is read only when
// bytes is above 0. With discard set, the buffer's earlier contents need not be kept.
int Graphics_D3D9_Model_FillBuffer(void* object, const void* data, int bytes, int discard, int asyncThread) {
    if (!object || bytes < 0) return -1;
    auto* buffer = static_cast<host::IDirect3DResource9*>(object);
    void* locked = nullptr;
    if (D3D9_LockBuffer_ASync(buffer, 0, 0, &locked, discard ? kModelLockDiscard : 0, asyncThread) < 0 || !locked)
        return -1;
    if (bytes > 0) std::memcpy(locked, data, static_cast<std::size_t>(bytes));
    D3D9_UnlockBuffer_ASync(buffer, asyncThread);
    return 0;
}

int Graphics_D3D9_Model_ReleaseBuffer(void* object, int asyncThread) {
    if (object) D3D9_Release_ASync(static_cast<host::IDirect3DResource9*>(object), asyncThread);
    return 0;
}

}  // namespace VuDav

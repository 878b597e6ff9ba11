/*
 * Wraps Direct3D 9 calls so each can run directly on the caller's thread or be handed to
 * D3D9QueueCall. Most wrappers are generated by expanding d3d9_wrappers.inc through VD_D3D9_CALL,
 * each entry giving its form, name, target object, method, parameters and arguments. Every _ASync
 * function calls the plain body when asyncThread is 0 and otherwise queues a pointer to that body
 * with the same arguments. The hand-written wrappers below cover buffer creation, release, surface
 * updates and buffer locks, which need a device check, a type dispatch or a result mapping.
 */
#include "vudav/d3d9/d3d9_wrappers.h"

#include "vudav/device_common/device_common.h"
#include "vudav/d3d9/d3d9_internal.h"

namespace VuDav {

namespace {

// Forwards to D3D9QueueCall with the function to run as a template argument and the arguments
// taken by value; NeedsDevice passes through unchanged.
template <auto Fn, bool NeedsDevice, typename... A>
int Queue(A... args) {
    return D3D9QueueCall<Fn, NeedsDevice>(args...);
}

}  // namespace

// The plain bodies: public for P and PA, inside this file for A.
#define VD_D3D9_OBJECT_D3D D3D9DeviceData.Direct3D
// Target picks the object called: the Direct3D interface, the device, or a resource passed as the
// first argument `object`. Only device calls are queued with NeedsDevice true.
#define VD_D3D9_OBJECT_DEV D3D9DeviceData.Device
#define VD_D3D9_OBJECT_RES object
#define VD_D3D9_NEEDS_DEVICE_D3D false
#define VD_D3D9_NEEDS_DEVICE_DEV true
#define VD_D3D9_NEEDS_DEVICE_RES false
#define VD_D3D9_ALL_ARGS_D3D(...) __VA_ARGS__
#define VD_D3D9_ALL_ARGS_DEV(...) __VA_ARGS__
// For resource targets the object is put first in the argument list; __VA_OPT__ drops the comma
// when the method takes no other arguments.
#define VD_D3D9_ALL_ARGS_RES(...) object __VA_OPT__(, ) __VA_ARGS__
#define VD_D3D9_BODY_NAME_P(Name) Name
#define VD_D3D9_BODY_NAME_PA(Name) Name
// Form A gives its body a _Direct suffix, and that body is what its _ASync function calls or
// queues. Form P emits no _ASync function at all.
#define VD_D3D9_BODY_NAME_A(Name) Name##_Direct
#define VD_D3D9_ASYNC_P(Name, Target, Params, Args)
#define VD_D3D9_ASYNC_A(Name, Target, Params, Args)                                                   \
    host::HRESULT Name##_ASync VD_D3D9_ASYNC_PARAMS Params {                                          \
        if (!asyncThread) return VD_D3D9_BODY_NAME_A(Name)(VD_D3D9_ALL_ARGS_##Target Args);           \
        return Queue<&VD_D3D9_BODY_NAME_A(Name), VD_D3D9_NEEDS_DEVICE_##Target>(VD_D3D9_ALL_ARGS_##Target Args); \
    }
#define VD_D3D9_ASYNC_PA(Name, Target, Params, Args)                                                  \
    host::HRESULT Name##_ASync VD_D3D9_ASYNC_PARAMS Params {                                          \
        if (!asyncThread) return Name(VD_D3D9_ALL_ARGS_##Target Args);                                \
        return Queue<&Name, VD_D3D9_NEEDS_DEVICE_##Target>(VD_D3D9_ALL_ARGS_##Target Args);           \
    }
// Each generated body returns the method's HRESULT unchanged; the form decides which async
// function, if any, follows it.
#define VD_D3D9_CALL(Forms, Name, Target, Method, Params, Args)                                      \
    host::HRESULT VD_D3D9_BODY_NAME_##Forms(Name) Params { return VD_D3D9_OBJECT_##Target->Method Args; } \
    VD_D3D9_ASYNC_##Forms(Name, Target, Params, Args)
#include "vudav/d3d9/d3d9_wrappers.inc"
#undef VD_D3D9_CALL

namespace {

// Maps the HRESULT to 0 or -1 and passes no shared handle. The device is checked again because
// this may run later from the queue.
int CreateVertexBufferNow(host::UINT length, host::DWORD usage, host::DWORD fvf, host::D3DPOOL pool,
                          host::IDirect3DVertexBuffer9** buffer) {
    if (!D3D9DeviceData.Device) return -1;
    return D3D9DeviceData.Device->CreateVertexBuffer(length, usage, fvf, pool, buffer, nullptr) < 0 ? -1 : 0;
}

int CreateIndexBufferNow(host::UINT length, host::DWORD usage, host::D3DFORMAT format, host::D3DPOOL pool,
                         host::IDirect3DIndexBuffer9** buffer) {
    if (!D3D9DeviceData.Device) return -1;
    return D3D9DeviceData.Device->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr) < 0 ? -1 : 0;
}

// A plain function of exact signature, so a pointer to it can be queued.
host::ULONG ReleaseNow(host::IUnknown* object) { return ReleaseComInterface(object); }

// Runs as the queued body: passing 0 sends the call straight to the device instead of queueing it
// again.
host::HRESULT UpdateSurfaceQueued(host::IDirect3DSurface9* source, const host::RECT* sourceRect,
                                  host::IDirect3DSurface9* dest, const host::POINT* destPoint) {
    return D3D9_UpdateSurface_ASync(source, sourceRect, dest, destPoint, 0);
}

}  // namespace

// The device is checked before queueing as well, and the queued call is marked as not needing the
// device.
int D3D9_CreateVertexBuffer_ASync(host::UINT length, host::DWORD usage, host::DWORD fvf, host::D3DPOOL pool,
                                  host::IDirect3DVertexBuffer9** buffer, int asyncThread) {
    if (!D3D9DeviceData.Device) return -1;
    if (!asyncThread) return CreateVertexBufferNow(length, usage, fvf, pool, buffer);
    return Queue<&CreateVertexBufferNow, false>(length, usage, fvf, pool, buffer);
}

int D3D9_CreateIndexBuffer_ASync(host::UINT length, host::DWORD usage, host::D3DFORMAT format, host::D3DPOOL pool,
                                 host::IDirect3DIndexBuffer9** buffer, int asyncThread) {
    if (!D3D9DeviceData.Device) return -1;
    if (!asyncThread) return CreateIndexBufferNow(length, usage, format, pool, buffer);
    return Queue<&CreateIndexBufferNow, false>(length, usage, format, pool, buffer);
}

// Returns 1 when the device reports anything other than D3D_OK, such as a lost device, and 0
// otherwise.
int D3D9_TestCooperativeLevel() { return D3D9DeviceData.Device->TestCooperativeLevel() != host::D3D_OK ? 1 : 0; }

host::ULONG D3D9_Release_ASync(host::IUnknown* object, int asyncThread) {
    if (!asyncThread) return ReleaseNow(object);
    // The queue's int result is narrowed to ULONG.
    return static_cast<host::ULONG>(Queue<&ReleaseNow, false>(object));
}

host::HRESULT D3D9_UpdateSurface_ASync(host::IDirect3DSurface9* source, const host::RECT* sourceRect,
                                       host::IDirect3DSurface9* dest, const host::POINT* destPoint, int asyncThread) {
    if (!asyncThread) return D3D9DeviceData.Device->UpdateSurface(source, sourceRect, dest, destPoint);
    return Queue<&UpdateSurfaceQueued, true>(source, sourceRect, dest, destPoint);
}

host::HRESULT D3D9_LockBuffer(host::IDirect3DResource9* buffer, host::UINT offset, host::UINT size, void** data,
                              host::DWORD flags) {
    // Dispatches on the resource type: an index buffer is locked as one, and anything else is
    // locked as a vertex buffer.
    if (buffer->GetType() == host::D3DRTYPE_INDEXBUFFER)
        return static_cast<host::IDirect3DIndexBuffer9*>(buffer)->Lock(offset, size, data, flags);
    return static_cast<host::IDirect3DVertexBuffer9*>(buffer)->Lock(offset, size, data, flags);
}

host::HRESULT D3D9_LockBuffer_ASync(host::IDirect3DResource9* buffer, host::UINT offset, host::UINT size, void** data,
                                    host::DWORD flags, int asyncThread) {
    if (!asyncThread) return D3D9_LockBuffer(buffer, offset, size, data, flags);
    return Queue<&D3D9_LockBuffer, false>(buffer, offset, size, data, flags);
}

host::HRESULT D3D9_UnlockBuffer(host::IDirect3DResource9* buffer) {
    if (buffer->GetType() == host::D3DRTYPE_INDEXBUFFER) return static_cast<host::IDirect3DIndexBuffer9*>(buffer)->Unlock();
    return static_cast<host::IDirect3DVertexBuffer9*>(buffer)->Unlock();
}

host::HRESULT D3D9_UnlockBuffer_ASync(host::IDirect3DResource9* buffer, int asyncThread) {
    if (!asyncThread) return D3D9_UnlockBuffer(buffer);
    return Queue<&D3D9_UnlockBuffer, false>(buffer);
}

host::HMONITOR D3D9_GetAdapterMonitor(host::UINT adapter) { return D3D9DeviceData.Direct3D->GetAdapterMonitor(adapter); }

// Both pointers are untyped: the object is called as a surface, and the description is filled as a
// D3DSURFACE_DESC.
host::HRESULT GetSurfaceOrSwapChainDesc(void* surfaceOrSwapChain, void* description) {
    return static_cast<host::IDirect3DSurface9*>(surfaceOrSwapChain)
        ->GetDesc(static_cast<host::D3DSURFACE_DESC*>(description));
}

}  // namespace VuDav

// One function per Direct3D 9 method the back end calls (the list is
// d3d9_wrappers.inc): the plain wrappers call the method on the Direct3D
// object, the device of D3D9DeviceData or the object given first, and return
// its result unchanged; device wrappers do not test for a missing device.
// The _ASync forms take the async flag last: 0 calls at once; otherwise the
// call is packed into a main-thread request (argument words as wide as a
// pointer, device_common's packer) and made on the main thread while the
// loading thread waits; their result is the method's, or -1 when the request
// could not be queued. A queued device call finds the device of that moment;
// with none it answers D3DERR_INVALIDCALL instead of calling through null.
#pragma once
#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_device.h"

namespace VuDav {

#define VD_D3D9_ASYNC_PARAMS(...) (__VA_ARGS__, int asyncThread)
#define VD_D3D9_DECLARE_P(Name, Params) host::HRESULT Name Params;
#define VD_D3D9_DECLARE_A(Name, Params) host::HRESULT Name##_ASync VD_D3D9_ASYNC_PARAMS Params;
#define VD_D3D9_DECLARE_PA(Name, Params) VD_D3D9_DECLARE_P(Name, Params) VD_D3D9_DECLARE_A(Name, Params)
#define VD_D3D9_CALL(Forms, Name, Target, Method, Params, Args) VD_D3D9_DECLARE_##Forms(Name, Params)
#include "vudav/d3d9/d3d9_wrappers.inc"
#undef VD_D3D9_CALL
#undef VD_D3D9_DECLARE_P
#undef VD_D3D9_DECLARE_A
#undef VD_D3D9_DECLARE_PA

// ---- the calls outside the pattern ----
// 0 made, -1 failed; -1 without calling when no device exists (tested here
// and again on the main thread). The shared handle is always null.
int D3D9_CreateVertexBuffer_ASync(host::UINT length, host::DWORD usage, host::DWORD fvf, host::D3DPOOL pool,
                                  host::IDirect3DVertexBuffer9** buffer, int asyncThread);
int D3D9_CreateIndexBuffer_ASync(host::UINT length, host::DWORD usage, host::D3DFORMAT format, host::D3DPOOL pool,
                                 host::IDirect3DIndexBuffer9** buffer, int asyncThread);
// 1 when the device is not usable (lost, or lost and not reset), else 0.
int D3D9_TestCooperativeLevel();
// Releases any Direct3D 9 object; the new reference count.
host::ULONG D3D9_Release_ASync(host::IUnknown* object, int asyncThread);
host::HRESULT D3D9_UpdateSurface_ASync(host::IDirect3DSurface9* source, const host::RECT* sourceRect,
                                       host::IDirect3DSurface9* dest, const host::POINT* destPoint, int asyncThread);
// Vertex and index buffers share the lock and unlock (the object is either).
host::HRESULT D3D9_LockBuffer(host::IDirect3DResource9* buffer, host::UINT offset, host::UINT size, void** data,
                              host::DWORD flags);
host::HRESULT D3D9_LockBuffer_ASync(host::IDirect3DResource9* buffer, host::UINT offset, host::UINT size, void** data,
                                    host::DWORD flags, int asyncThread);
host::HRESULT D3D9_UnlockBuffer(host::IDirect3DResource9* buffer);
host::HRESULT D3D9_UnlockBuffer_ASync(host::IDirect3DResource9* buffer, int asyncThread);
host::HMONITOR D3D9_GetAdapterMonitor(host::UINT adapter);

}  // namespace VuDav

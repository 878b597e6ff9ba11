// What the facade's files share: the reference-counted object base with the
// live count by kind, the context users and the test hooks' state.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/com/com_object.h"
#include "host/d3d11/d3d11.h"
#include "host/gl/gl.h"
#include "host/testing.h"

namespace host::d3d11 {

enum class Kind : int {
    Factory, Adapter, Output, SwapChain, Device, Context, Texture2D, RenderTargetView,
    Buffer, ShaderResourceView, VertexShader, PixelShader, InputLayout, SamplerState,
    BlendState, RasterizerState, DepthStencilState, Texture3D, DepthStencilView, Count,
};
void CountObject(Kind kind, int delta);

// The hooks tests set (host/testing.h).
struct Hooks {
    bool createDeviceFailing = false;
    bool onlyLevel10_1 = false;
    int factoryVersionFailing = -1;  // 0, 1 or 2: that entry fails
    bool laterInterfacesHidden = false;
    int outOfMemoryAt = 0;           // nth create from now
    bool mapFailing = false;
    bool presentRemoved = false;
    DXGI_FORMAT refusedFormat = DXGI_FORMAT_UNKNOWN;
    UINT refusedSamples = 0;
    bool trace = false;
    // Adapters in place of the renderer's one, each showing the displays
    // of its indices (host/testing.h).
    bool fakeAdapters = false;
    std::vector<FakeDxgiAdapter> adapters;
};
Hooks& TestHooks();
// A call with its arguments for the trace, built only while it is on.
inline bool Tracing() { return TestHooks().trace; }
void Trace(std::string line);
// True when this create is the one the out-of-memory hook picked.
bool CreateFailsForTesting();

// The drawing service's context, made on first need and destroyed when the
// last facade object that needed it goes, if the facade made it.
bool AcquireContext();
void ReleaseContext();

// COM's reference count for one facade object of a kind, counted live.
template <typename Interface, Kind kKind>
class Object : public com::Object<Interface> {
public:
    Object() { CountObject(kKind, 1); }
    ~Object() override { CountObject(kKind, -1); }
};

inline bool IsIid(const IID& iid, const IID& a) { return iid == a; }

// Hands `object` out under `out` with a reference.
template <typename T>
HRESULT HandOut(T* object, void** out) {
    object->AddRef();
    *out = object;
    return S_OK;
}

}  // namespace host::d3d11

namespace host::d3d11 {

// The device's side the swap chain needs: its back buffer is an ordinary
// texture of the device, and presents read its drawing-service texture.
bool IsFacadeDevice(IUnknown* device);
HRESULT CreateBackBuffer(IUnknown* device, UINT width, UINT height, DXGI_FORMAT format, ID3D11Texture2D** texture);
gl::Handle TextureHandle(ID3D11Texture2D* texture);

}  // namespace host::d3d11

namespace host::d3d11 {

HRESULT MakeSwapChain(IUnknown* device, HWND window, UINT width, UINT height, DXGI_FORMAT format, UINT bufferCount,
                      bool windowed, IDXGISwapChain** swapChain);
// The output of the display holding the centre of the window.
HRESULT MakeOutputForWindow(HWND window, IDXGIOutput** output);
// The display (index in the host's list, desktop rectangle) holding the
// centre of the window, of a facade output, or of an index.
bool DisplayForWindow(HWND window, int* index, RECT* rect);
bool OutputDisplay(IDXGIOutput* output, int* index, RECT* rect);
bool DisplayRect(int index, RECT* rect);

}  // namespace host::d3d11

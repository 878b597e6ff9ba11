// The device and its resources, inside the facade.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "host/com/com_object.h"
#include "host/d3d9/d3d9.h"
#include "host/gl/gl.h"

namespace host::d3d9 {

// The drawing service's format for a Direct3D format; false for the formats
// the facade does not offer (block formats among them).
bool MapFormat(D3DFORMAT format, gl::Format* out);
// Bytes of one 4 x 4 block of a block-compressed format (8 or 16), 0 for
// any other. Block images live in system memory only: the drawing service
// has no block formats, so they are never drawn, only filled and read.
int BlockBytesOf(D3DFORMAT format);
HRESULT FromStatus(gl::Status status);

class Device;

// One image: a surface of its own, or a level (face, or every slice of a
// volume level) of a texture. Lock memory is plain memory: the whole data of
// system-memory images, a shadow kept for managed and dynamic ones, and for
// lockable video-memory images a copy read back at the lock.
struct Image {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    gl::Format glFormat = gl::Format::BGRA8;
    int bytesPerPixel = 4;
    int blockBytes = 0;  // block formats: bytes of a 4 x 4 block, rows of blocks
    int width = 1, height = 1, depth = 1;
    D3DRESOURCETYPE type = D3DRTYPE_SURFACE;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
    gl::Handle texture = 0;       // shared by every level of a texture
    gl::Handle renderbuffer = 0;  // multisampled render targets
    int level = 0, layer = 0;
    bool lockable = false;
    bool shadowed = false;  // memory is kept in step with the GPU copy
    std::vector<std::uint8_t> memory;
    bool locked = false;
    RECT lockRect{};
    int lockFront = 0, lockBack = 0;
    DWORD lockFlags = 0;
    gl::Handle framebuffer = 0;

    std::size_t Pitch() const {
        if (blockBytes) return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>(blockBytes);
        return (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
    }
    // Rows of pixels, or of 4 x 4 blocks.
    int Rows() const { return blockBytes ? (height + 3) / 4 : height; }
    std::size_t SlicePitch() const { return Pitch() * static_cast<std::size_t>(Rows()); }
    bool OnGpu() const { return texture != 0 || renderbuffer != 0; }
    bool IsDepth() const { return (usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    // The framebuffer with this image attached (made on first need).
    HRESULT Framebuffer(gl::Handle* out);
    void Free();

    HRESULT Lock(void** bits, INT* pitch, INT* slicePitch, const RECT* rect, const D3DBOX* box, DWORD flags);
    HRESULT Unlock();
};

class Direct3DBase;

class Device final : public com::Object<IDirect3DDevice9Ex> {
public:
    static HRESULT Create(IDirect3D9Ex* direct3d, bool ex, HWND focus, D3DPRESENT_PARAMETERS& parameters,
                          const D3DDISPLAYMODE& mode, const D3DCAPS9& caps, Device** out);
    // Every device alive now sees the loss.
    static void LoseAll();

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT SetDialogBoxMode(BOOL enable) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;

    HRESULT SetMaximumFrameLatency(UINT frames) override;
    HRESULT GetMaximumFrameLatency(UINT* frames) override;

    // Register counts of the programmable stages.
    static constexpr UINT kVertexFloatConstants = 256, kPixelFloatConstants = 224;
    static constexpr UINT kIntConstants = 16, kBoolConstants = 16;
    // Lights are kept by index up to this bound, so an index from outside
    // cannot make the device allocate without limit.
    static constexpr DWORD kMaxLights = 4096;
    // Elements a declaration may hold before its end marker (as Direct3D 9).
    static constexpr UINT kMaxDeclarationElements = 64;
    // The widest vertex a stream or a user-pointer draw may have, so a
    // stride from outside cannot make a draw copy without limit.
    static constexpr UINT kMaxStreamStride = 1024;

    // Default-pool resources of the caller alive now (a reset needs none).
    void DefaultResourceMade(int delta) { defaultResources_ += delta; }

    // For the swap chain.
    HRESULT PresentFrom(const RECT* source, const RECT* destination, HWND window);
    const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }
    IDirect3DSurface9* BackBufferSurface();
    bool Ex() const { return ex_; }

private:
    Device(IDirect3D9Ex* direct3d, bool ex, const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps);
    virtual ~Device();
    HRESULT Lost() const;
    bool OutOfMemoryNow();
    HRESULT CheckTextureArguments(UINT width, UINT height, UINT depth, UINT* levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, D3DRESOURCETYPE type, gl::Format* glFormat);

    friend class SwapChain;
    IDirect3D9Ex* direct3d_;
    bool ex_;
    bool lostSeen_ = false;
    bool inScene_ = false;
    UINT frameLatency_ = 3;
    D3DPRESENT_PARAMETERS parameters_;
    D3DCAPS9 caps_;
    HWND window_ = nullptr;
    D3DFORMAT displayFormat_ = D3DFMT_X8R8G8B8;
    struct Internal;
    std::unique_ptr<Internal> internal_;
    IDirect3DSurface9* targets_[8] = {};
    IDirect3DSurface9* depthStencil_ = nullptr;
    RECT viewport_{};
    float depthRange_[2] = {0.0f, 1.0f};
    // The pipeline's states, kept as set.
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    int defaultResources_ = 0;

    // Drawing: the bound targets' framebuffer, the streaming buffers of
    // user-pointer draws, the register files' and the fixed-function
    // block's buffers, and the generated programs by their key.
    struct Draws;
    std::unique_ptr<Draws> draws_;
    struct Source;  // where a draw's vertices and indices come from
    HRESULT DrawWith(const Source& source);
    HRESULT MakeSwapChainImages(const D3DPRESENT_PARAMETERS& filled);
    void ReleaseDrawObjects();
    void DropFramebuffer();
};

}  // namespace host::d3d9

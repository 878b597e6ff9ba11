// The device, its 2-D textures and render-target views, and the immediate
// context's clears, maps, updates and copies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/d3d11/d3d11_internal.h"

namespace host {

bool MapDxgiFormat(DXGI_FORMAT format, int* glFormat) {
    struct Row {
        DXGI_FORMAT dxgi;
        gl::Format gl;
    };
    static constexpr Row kRows[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, gl::Format::BGRA8},      {DXGI_FORMAT_B8G8R8X8_UNORM, gl::Format::BGRX8},
        {DXGI_FORMAT_R8G8B8A8_UNORM, gl::Format::RGBA8},      {DXGI_FORMAT_B5G6R5_UNORM, gl::Format::R5G6B5},
        {DXGI_FORMAT_B5G5R5A1_UNORM, gl::Format::A1R5G5B5},   {DXGI_FORMAT_B4G4R4A4_UNORM, gl::Format::A4R4G4B4},
        {DXGI_FORMAT_R8_UNORM, gl::Format::R8},               {DXGI_FORMAT_R8G8_UNORM, gl::Format::RG8},
        {DXGI_FORMAT_R16_UNORM, gl::Format::R16},             {DXGI_FORMAT_R16G16_UNORM, gl::Format::RG16},
        {DXGI_FORMAT_R16G16B16A16_UNORM, gl::Format::RGBA16}, {DXGI_FORMAT_R16_FLOAT, gl::Format::R16F},
        {DXGI_FORMAT_R16G16_FLOAT, gl::Format::RG16F},        {DXGI_FORMAT_R16G16B16A16_FLOAT, gl::Format::RGBA16F},
        {DXGI_FORMAT_R32_FLOAT, gl::Format::R32F},            {DXGI_FORMAT_R32G32_FLOAT, gl::Format::RG32F},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, gl::Format::RGBA32F}, {DXGI_FORMAT_R32_UINT, gl::Format::R32_UINT},
        {DXGI_FORMAT_R8G8B8A8_UINT, gl::Format::RGBA8_UINT},  {DXGI_FORMAT_D16_UNORM, gl::Format::D16},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, gl::Format::D24S8},   {DXGI_FORMAT_D32_FLOAT, gl::Format::D32F},
    };
    for (const Row& row : kRows) {
        if (row.dxgi == format) {
            if (glFormat) *glFormat = static_cast<int>(row.gl);
            return true;
        }
    }
    return false;
}

}  // namespace host

namespace host::d3d11 {

namespace {

constexpr UINT kMaxTextureSize = 16384;
constexpr UINT kMaxArraySize = 2048;

UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

bool Probe(gl::Format format, gl::FormatCaps* caps) { return gl::ProbeFormat(format, caps) == gl::Status::Ok; }

class Device;

class Texture2D final : public Object<ID3D11Texture2D, Kind::Texture2D> {
public:
    Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, gl::Format format)
        : device_(device), desc_(desc), format_(format), bpp_(gl::DescribeFormat(format).bytesPerPixel) {
        device_->AddRef();
        mapped_.assign(Subresources(), false);
    }
    ~Texture2D() override {
        // A texture released while mapped is unmapped first: its store goes
        // with it and nothing reaches GL.
        if (handle_) gl::DestroyTexture(handle_);
        device_->Release();
    }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11Resource || iid == IID_ID3D11Texture2D) {
            return HandOut(this, object);
        }
        return E_NOINTERFACE;
    }
    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        device_->AddRef();
        *device = device_;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc) *desc = desc_;
    }

    HRESULT Make(const D3D11_SUBRESOURCE_DATA* initial) {
        if (desc_.Usage == D3D11_USAGE_STAGING) {
            cpu_.resize(Subresources());
            for (UINT s = 0; s < Subresources(); ++s) cpu_[s].assign(SubresourceBytes(s), 0);
        } else {
            gl::TextureDesc d;
            d.format = format_;
            d.width = static_cast<int>(desc_.Width);
            d.height = static_cast<int>(desc_.Height);
            d.levels = static_cast<int>(desc_.MipLevels);
            if (desc_.SampleDesc.Count > 1) {
                d.kind = gl::TextureKind::Tex2DMultisample;
                d.samples = static_cast<int>(desc_.SampleDesc.Count);
            } else if (desc_.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) {
                d.kind = gl::TextureKind::Cube;
            } else if (desc_.ArraySize > 1) {
                d.kind = gl::TextureKind::Tex2DArray;
                d.depth = static_cast<int>(desc_.ArraySize);
            }
            const gl::Status s = gl::CreateTexture(d, &handle_);
            if (s == gl::Status::OutOfMemory) return E_OUTOFMEMORY;
            if (s != gl::Status::Ok) return E_INVALIDARG;
        }
        if (initial) {
            for (UINT s = 0; s < Subresources(); ++s) {
                const D3D11_SUBRESOURCE_DATA& data = initial[s];
                if (!data.pSysMem) return E_INVALIDARG;
                const std::size_t pitch = data.SysMemPitch ? data.SysMemPitch : RowBytes(s);
                if (pitch < RowBytes(s)) return E_INVALIDARG;
                if (!Write(s, 0, 0, Width(s), Height(s), static_cast<const std::uint8_t*>(data.pSysMem), pitch))
                    return E_INVALIDARG;
            }
        }
        return S_OK;
    }

    UINT Subresources() const { return desc_.MipLevels * desc_.ArraySize; }
    UINT Level(UINT sub) const { return sub % desc_.MipLevels; }
    UINT Layer(UINT sub) const { return sub / desc_.MipLevels; }
    UINT Width(UINT sub) const { return std::max(1u, desc_.Width >> Level(sub)); }
    UINT Height(UINT sub) const { return std::max(1u, desc_.Height >> Level(sub)); }
    std::size_t RowBytes(UINT sub) const { return static_cast<std::size_t>(Width(sub)) * bpp_; }
    std::size_t SubresourceBytes(UINT sub) const { return RowBytes(sub) * Height(sub); }

    // Reads a whole subresource, rows packed.
    bool Read(UINT sub, std::vector<std::uint8_t>* out) const {
        if (IsStaging()) {
            *out = cpu_[sub];
            return true;
        }
        if (desc_.SampleDesc.Count > 1) return false;
        out->assign(SubresourceBytes(sub), 0);
        return gl::ReadTexture(handle_, static_cast<int>(Level(sub)), static_cast<int>(Layer(sub)), out->data(),
                               RowBytes(sub)) == gl::Status::Ok;
    }
    // Writes a rectangle already checked against the subresource.
    bool Write(UINT sub, UINT x, UINT y, UINT width, UINT height, const std::uint8_t* data, std::size_t pitch) {
        if (width == 0 || height == 0) return true;
        if (IsStaging()) {
            for (UINT row = 0; row < height; ++row) {
                std::memcpy(cpu_[sub].data() + (y + row) * RowBytes(sub) + static_cast<std::size_t>(x) * bpp_,
                            data + row * pitch, static_cast<std::size_t>(width) * bpp_);
            }
            return true;
        }
        if (desc_.SampleDesc.Count > 1) return false;
        return gl::UploadTexture(handle_, static_cast<int>(Level(sub)), static_cast<int>(Layer(sub)),
                                 static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                 static_cast<int>(height), data, pitch) == gl::Status::Ok;
    }

    bool IsStaging() const { return desc_.Usage == D3D11_USAGE_STAGING; }

    ID3D11Device* device_;
    D3D11_TEXTURE2D_DESC desc_;
    gl::Format format_;
    int bpp_;
    gl::Handle handle_ = 0;
    std::vector<std::vector<std::uint8_t>> cpu_;  // staging: every subresource
    std::vector<std::uint8_t> discard_;           // a dynamic texture's mapped store
    std::vector<bool> mapped_;
};

Texture2D* AsTexture(ID3D11Resource* resource) { return dynamic_cast<Texture2D*>(resource); }

class RenderTargetView final : public Object<ID3D11RenderTargetView, Kind::RenderTargetView> {
public:
    RenderTargetView(Texture2D* texture, const D3D11_RENDER_TARGET_VIEW_DESC& desc) : texture_(texture), desc_(desc) {
        texture_->AddRef();
    }
    ~RenderTargetView() override {
        if (framebuffer_) gl::DestroyFramebuffer(framebuffer_);
        texture_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11View || iid == IID_ID3D11RenderTargetView)
            return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetResource(ID3D11Resource** resource) override {
        if (!resource) return;
        texture_->AddRef();
        *resource = texture_;
    }
    void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) override {
        if (desc) *desc = desc_;
    }

    Texture2D* texture_;
    D3D11_RENDER_TARGET_VIEW_DESC desc_;
    gl::Handle framebuffer_ = 0;
    int width_ = 0, height_ = 0;
};

RenderTargetView* AsRenderTargetView(ID3D11RenderTargetView* view) { return dynamic_cast<RenderTargetView*>(view); }

class Context final : public Object<ID3D11DeviceContext, Kind::Context> {
public:
    Context(ID3D11Device* device, Context** slot) : device_(device), slot_(slot) {
        device_->AddRef();
        *slot_ = this;
    }
    ~Context() override {
        ClearState();
        *slot_ = nullptr;
        device_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11DeviceContext) return HandOut(this, object);
        return E_NOINTERFACE;
    }

    void ClearState() override {
        for (RenderTargetView*& view : targets_) {
            if (view) view->Release();
            view = nullptr;
        }
    }
    void Flush() override {}

    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) override {
        RenderTargetView* rtv = AsRenderTargetView(view);
        if (!rtv || !color) return;
        if (gl::SetRenderTarget(rtv->framebuffer_) != gl::Status::Ok) return;
        gl::SetViewport(0, 0, rtv->width_, rtv->height_, 0.0f, 1.0f);
        gl::Clear(color, nullptr, nullptr);
    }

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, IUnknown*) override {
        if (count > gl::kMaxColorTargets) return;
        ClearState();
        for (UINT i = 0; i < count && views; ++i) {
            RenderTargetView* rtv = AsRenderTargetView(views[i]);
            if (rtv) rtv->AddRef();
            targets_[i] = rtv;
        }
    }

    HRESULT Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if (mapped) *mapped = D3D11_MAPPED_SUBRESOURCE{};
        Texture2D* t = AsTexture(resource);
        if (!t || !mapped || sub >= t->Subresources() || t->mapped_[sub]) return E_INVALIDARG;
        if (TestHooks().mapFailing) return E_FAIL;
        const D3D11_USAGE usage = t->desc_.Usage;
        const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool writes = type != D3D11_MAP_READ;
        if (usage == D3D11_USAGE_STAGING) {
            if (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
            if ((reads && !(t->desc_.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
                (writes && !(t->desc_.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
                return E_INVALIDARG;
            mapped->pData = t->cpu_[sub].data();
        } else if (usage == D3D11_USAGE_DYNAMIC && type == D3D11_MAP_WRITE_DISCARD) {
            // The old contents may go: a store of its own, sent at Unmap.
            t->discard_.assign(t->SubresourceBytes(sub), 0);
            mapped->pData = t->discard_.data();
        } else {
            return E_INVALIDARG;
        }
        mapped->RowPitch = static_cast<UINT>(t->RowBytes(sub));
        mapped->DepthPitch = static_cast<UINT>(t->SubresourceBytes(sub));
        t->mapped_[sub] = true;
        return S_OK;
    }

    void Unmap(ID3D11Resource* resource, UINT sub) override {
        Texture2D* t = AsTexture(resource);
        if (!t || sub >= t->Subresources() || !t->mapped_[sub]) return;
        t->mapped_[sub] = false;
        if (t->desc_.Usage == D3D11_USAGE_DYNAMIC) {
            t->Write(sub, 0, 0, t->Width(sub), t->Height(sub), t->discard_.data(), t->RowBytes(sub));
            t->discard_.clear();
            t->discard_.shrink_to_fit();
        }
    }

    void UpdateSubresource(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT) override {
        Texture2D* t = AsTexture(resource);
        // What Direct3D 11 refuses it ignores: nothing reaches GL.
        if (!t || !data || sub >= t->Subresources() || t->mapped_[sub]) return;
        if (t->desc_.Usage != D3D11_USAGE_DEFAULT || t->desc_.SampleDesc.Count > 1) return;
        D3D11_BOX b{0, 0, 0, t->Width(sub), t->Height(sub), 1};
        if (box) b = *box;
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;
        if (b.right > t->Width(sub) || b.bottom > t->Height(sub) || b.front != 0 || b.back != 1) return;
        const std::size_t rowBytes = static_cast<std::size_t>(b.right - b.left) * t->bpp_;
        const std::size_t pitch = rowPitch ? rowPitch : rowBytes;
        if (pitch < rowBytes) return;
        t->Write(sub, b.left, b.top, b.right - b.left, b.bottom - b.top, static_cast<const std::uint8_t*>(data), pitch);
    }

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        Texture2D* d = AsTexture(destination);
        Texture2D* s = AsTexture(source);
        if (!d || !s || d == s) return;
        if (d->desc_.Width != s->desc_.Width || d->desc_.Height != s->desc_.Height ||
            d->desc_.MipLevels != s->desc_.MipLevels || d->desc_.ArraySize != s->desc_.ArraySize ||
            d->format_ != s->format_ || d->desc_.SampleDesc.Count != s->desc_.SampleDesc.Count ||
            d->desc_.Usage == D3D11_USAGE_IMMUTABLE)
            return;
        for (UINT sub = 0; sub < s->Subresources(); ++sub) {
            if (s->mapped_[sub] || d->mapped_[sub]) return;
        }
        std::vector<std::uint8_t> bytes;
        for (UINT sub = 0; sub < s->Subresources(); ++sub) {
            if (!s->Read(sub, &bytes)) return;
            d->Write(sub, 0, 0, d->Width(sub), d->Height(sub), bytes.data(), d->RowBytes(sub));
        }
    }

    void CopySubresourceRegion(ID3D11Resource* destination, UINT dsub, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT ssub, const D3D11_BOX* box) override {
        Texture2D* d = AsTexture(destination);
        Texture2D* s = AsTexture(source);
        if (!d || !s || z != 0) return;
        if (dsub >= d->Subresources() || ssub >= s->Subresources() || d->format_ != s->format_) return;
        if (d->mapped_[dsub] || s->mapped_[ssub] || d->desc_.Usage == D3D11_USAGE_IMMUTABLE) return;
        if (d->desc_.SampleDesc.Count > 1 || s->desc_.SampleDesc.Count > 1) return;
        if (d == s && dsub == ssub) return;
        D3D11_BOX b{0, 0, 0, s->Width(ssub), s->Height(ssub), 1};
        if (box) b = *box;
        if (b.left >= b.right || b.top >= b.bottom || b.front != 0 || b.back != 1) return;
        if (b.right > s->Width(ssub) || b.bottom > s->Height(ssub)) return;
        const UINT w = b.right - b.left, h = b.bottom - b.top;
        if (x > d->Width(dsub) || w > d->Width(dsub) - x || y > d->Height(dsub) || h > d->Height(dsub) - y) return;
        std::vector<std::uint8_t> bytes;
        if (!s->Read(ssub, &bytes)) return;
        const std::size_t pitch = s->RowBytes(ssub);
        d->Write(dsub, x, y, w, h, bytes.data() + b.top * pitch + static_cast<std::size_t>(b.left) * s->bpp_, pitch);
    }

private:
    ID3D11Device* device_;
    Context** slot_;
    RenderTargetView* targets_[gl::kMaxColorTargets] = {};
};

class Device final : public Object<ID3D11Device, Kind::Device> {
public:
    explicit Device(D3D_FEATURE_LEVEL level) : level_(level) {}
    ~Device() override { ReleaseContext(); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11Device) return HandOut(this, object);
        if ((iid == IID_IDXGIDevice || iid == IID_IDXGIDevice1) && !TestHooks().laterInterfacesHidden) {
            return HandOut(&dxgi_, object);
        }
        return E_NOINTERFACE;
    }

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override {
        if (texture) *texture = nullptr;
        if (!desc) return E_INVALIDARG;
        D3D11_TEXTURE2D_DESC d = *desc;
        int format = 0;
        if (!MapDxgiFormat(d.Format, &format) || d.Format == TestHooks().refusedFormat) return E_INVALIDARG;
        const gl::Format glFormat = static_cast<gl::Format>(format);
        gl::FormatCaps caps;
        if (!Probe(glFormat, &caps) || !caps.sampleable) return E_INVALIDARG;
        if (d.Width == 0 || d.Height == 0 || d.Width > kMaxTextureSize || d.Height > kMaxTextureSize) return E_INVALIDARG;
        if (d.ArraySize == 0 || d.ArraySize > kMaxArraySize) return E_INVALIDARG;
        const UINT chain = FullChain(d.Width, d.Height);
        if (d.MipLevels == 0) d.MipLevels = chain;
        if (d.MipLevels > chain) return E_INVALIDARG;
        const UINT samples = d.SampleDesc.Count;
        if (samples == 0 || samples > 32 || (samples > 1 && (d.MipLevels != 1 || d.ArraySize != 1))) return E_INVALIDARG;
        if (samples > 1 && (!(caps.sampleCounts & (1u << samples)) || samples == TestHooks().refusedSamples))
            return E_INVALIDARG;
        if ((d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (d.ArraySize != 6 || d.Width != d.Height))
            return E_INVALIDARG;
        if (d.ArraySize > 1 && !(d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)) {
            // Arrays other than cubes are not among what the library makes.
            return E_INVALIDARG;
        }
        const gl::FormatDescription& fd = gl::DescribeFormat(glFormat);
        if ((d.BindFlags & D3D11_BIND_RENDER_TARGET) && (fd.depth || !caps.renderable)) return E_INVALIDARG;
        if ((d.BindFlags & D3D11_BIND_DEPTH_STENCIL) && !fd.depth) return E_INVALIDARG;
        if (d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER))
            return E_INVALIDARG;
        switch (d.Usage) {
            case D3D11_USAGE_DEFAULT:
                if (d.CPUAccessFlags) return E_INVALIDARG;
                break;
            case D3D11_USAGE_IMMUTABLE:
                if (d.CPUAccessFlags || !initial) return E_INVALIDARG;
                break;
            case D3D11_USAGE_DYNAMIC:
                if (d.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE || d.MipLevels != 1 || d.ArraySize != 1 || samples > 1)
                    return E_INVALIDARG;
                break;
            case D3D11_USAGE_STAGING:
                if (d.BindFlags || !d.CPUAccessFlags || samples > 1) return E_INVALIDARG;
                break;
            default:
                return E_INVALIDARG;
        }
        if (!texture) return S_FALSE;  // only the check was asked for
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        Texture2D* made = new Texture2D(this, d, glFormat);
        const HRESULT hr = made->Make(initial);
        if (Failed(hr)) {
            made->Release();
            return hr;
        }
        *texture = made;
        return S_OK;
    }

    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override {
        if (view) *view = nullptr;
        Texture2D* t = AsTexture(resource);
        if (!t || !(t->desc_.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
        D3D11_RENDER_TARGET_VIEW_DESC d{};
        d.Format = t->desc_.Format;
        d.ViewDimension = t->desc_.SampleDesc.Count > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                          : t->desc_.ArraySize > 1      ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY
                                                        : D3D11_RTV_DIMENSION_TEXTURE2D;
        d.ArraySize = t->desc_.ArraySize > 1 ? 1 : 0;
        if (desc) d = *desc;
        if (d.Format != DXGI_FORMAT_UNKNOWN && d.Format != t->desc_.Format) return E_INVALIDARG;
        d.Format = t->desc_.Format;
        UINT mip = 0, layer = 0;
        switch (d.ViewDimension) {
            case D3D11_RTV_DIMENSION_TEXTURE2D:
                if (t->desc_.SampleDesc.Count > 1 || t->desc_.ArraySize > 1) return E_INVALIDARG;
                mip = d.MipSlice;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
                // One face or slice per view: what the library draws into.
                if (t->desc_.SampleDesc.Count > 1 || d.ArraySize != 1 || d.FirstArraySlice >= t->desc_.ArraySize)
                    return E_INVALIDARG;
                mip = d.MipSlice;
                layer = d.FirstArraySlice;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DMS:
                if (t->desc_.SampleDesc.Count <= 1) return E_INVALIDARG;
                break;
            default:
                return E_INVALIDARG;
        }
        if (mip >= t->desc_.MipLevels) return E_INVALIDARG;
        if (!view) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        RenderTargetView* made = new RenderTargetView(t, d);
        const gl::Attachment color{t->handle_, static_cast<int>(mip), static_cast<int>(layer)};
        const gl::Status s = gl::CreateFramebuffer(&color, 1, nullptr, &made->framebuffer_);
        if (s != gl::Status::Ok) {
            made->Release();
            return s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
        }
        made->width_ = static_cast<int>(std::max(1u, t->desc_.Width >> mip));
        made->height_ = static_cast<int>(std::max(1u, t->desc_.Height >> mip));
        *view = made;
        return S_OK;
    }

    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override {
        if (!support) return E_INVALIDARG;
        *support = 0;
        int mapped = 0;
        gl::FormatCaps caps;
        if (!MapDxgiFormat(format, &mapped) || format == TestHooks().refusedFormat ||
            !Probe(static_cast<gl::Format>(mapped), &caps))
            return E_FAIL;
        const gl::FormatDescription& fd = gl::DescribeFormat(static_cast<gl::Format>(mapped));
        UINT bits = 0;
        if (caps.sampleable) {
            bits |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_MIP;
            if (caps.filterable) bits |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        }
        if (fd.depth) {
            if (caps.renderable) bits |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
        } else if (caps.renderable) {
            bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
            if (caps.blendable) bits |= D3D11_FORMAT_SUPPORT_BLENDABLE;
            if (caps.sampleCounts & ~3u) bits |= D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
        }
        *support = bits;
        return bits ? S_OK : E_FAIL;
    }

    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) override {
        if (!levels) return E_INVALIDARG;
        *levels = 0;
        int mapped = 0;
        gl::FormatCaps caps;
        if (samples == 0 || samples > 32) return E_INVALIDARG;
        if (!MapDxgiFormat(format, &mapped) || format == TestHooks().refusedFormat ||
            !Probe(static_cast<gl::Format>(mapped), &caps))
            return S_OK;
        if (samples == TestHooks().refusedSamples) return S_OK;
        if (samples == 1 ? caps.sampleable : (caps.sampleCounts & (1u << samples)) != 0) *levels = 1;
        return S_OK;
    }

    void GetImmediateContext(ID3D11DeviceContext** context) override {
        if (!context) return;
        if (context_) {
            context_->AddRef();
            *context = context_;
        } else {
            *context = new Context(this, &context_);
        }
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }

private:
    // IDXGIDevice1 on the same object: its counts are the device's.
    class DxgiDevice final : public IDXGIDevice1 {
    public:
        explicit DxgiDevice(Device* device) : device_(device) {}
        HRESULT QueryInterface(const IID& iid, void** object) override { return device_->QueryInterface(iid, object); }
        ULONG AddRef() override { return device_->AddRef(); }
        ULONG Release() override { return device_->Release(); }
        HRESULT SetMaximumFrameLatency(UINT frames) override { return frames > 16 ? E_INVALIDARG : S_OK; }

    private:
        Device* device_;
    };

    D3D_FEATURE_LEVEL level_;
    DxgiDevice dxgi_{this};
    Context* context_ = nullptr;
};

}  // namespace

bool IsFacadeDevice(IUnknown* device) { return dynamic_cast<Device*>(device) != nullptr; }

HRESULT CreateBackBuffer(IUnknown* device, UINT width, UINT height, DXGI_FORMAT format, ID3D11Texture2D** texture) {
    Device* d = dynamic_cast<Device*>(device);
    if (!d) return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    return d->CreateTexture2D(&desc, nullptr, texture);
}

gl::Handle TextureHandle(ID3D11Texture2D* texture) {
    Texture2D* t = dynamic_cast<Texture2D*>(texture);
    return t ? t->handle_ : 0;
}

}  // namespace host::d3d11

namespace host {

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
    using namespace d3d11;
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    if (adapter ? driverType != D3D_DRIVER_TYPE_UNKNOWN : driverType != D3D_DRIVER_TYPE_HARDWARE) return E_INVALIDARG;
    if (levels && levelCount == 0) return E_INVALIDARG;
    if (TestHooks().createDeviceFailing) return E_FAIL;
    if (!AcquireContext()) return DXGI_ERROR_UNSUPPORTED;
    // 11_x needs what the context honours: 16,384-texel textures (and the
    // drawing service's eight colour targets).
    const gl::ContextInfo* info = gl::Info();
    const bool level11 = !TestHooks().onlyLevel10_1 && info && info->maxTextureSize >= 16384;
    const D3D_FEATURE_LEVEL offered = level11 ? D3D_FEATURE_LEVEL_11_1 : D3D_FEATURE_LEVEL_10_1;
    static constexpr D3D_FEATURE_LEVEL kDefault[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                     D3D_FEATURE_LEVEL_10_0};
    if (!levels) {
        levels = kDefault;
        levelCount = 3;
    }
    D3D_FEATURE_LEVEL chosen{};
    bool found = false;
    for (UINT i = 0; i < levelCount && !found; ++i) {
        if (levels[i] <= offered && levels[i] >= D3D_FEATURE_LEVEL_10_0) {
            chosen = levels[i];
            found = true;
        }
    }
    if (!found) {
        ReleaseContext();
        return DXGI_ERROR_UNSUPPORTED;
    }
    if (level) *level = chosen;
    if (!device && !context) {
        ReleaseContext();
        return S_FALSE;
    }
    if (CreateFailsForTesting()) {
        ReleaseContext();
        return E_OUTOFMEMORY;
    }
    // The device now holds the context the acquire counted.
    auto* made = new Device(chosen);
    if (context) made->GetImmediateContext(context);
    if (device) {
        *device = made;
    } else {
        made->Release();
    }
    return S_OK;
}

}  // namespace host

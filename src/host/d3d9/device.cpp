// The device: creation over a window with its present parameters, the swap
// chain and back buffer, surfaces and textures in their pools with
// Direct3D 9's lock rules, clears, fills, copies and presentation.
#include "host/d3d9/device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "host/d3d9/d3d9_internal.h"
#include "host/window/window.h"

namespace host::d3d9 {
namespace {

std::vector<Device*> g_devices;

bool ValidRect(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

void ColorOf(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>(c >> 16 & 0xFF) / 255.0f;
    out[1] = static_cast<float>(c >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24 & 0xFF) / 255.0f;
}

int FullChain(UINT width, UINT height, UINT depth) {
    UINT m = std::max({width, height, depth});
    int n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

int LevelSize(int size, int level) { return std::max(1, size >> level); }

}  // namespace

// ---- images ----

HRESULT Image::Framebuffer(gl::Handle* out) {
    if (!framebuffer) {
        gl::Attachment a{texture ? texture : renderbuffer, texture ? level : 0, texture ? layer : 0};
        const gl::Status s = IsDepth() ? gl::CreateFramebuffer(nullptr, 0, &a, &framebuffer)
                                       : gl::CreateFramebuffer(&a, 1, nullptr, &framebuffer);
        if (s != gl::Status::Ok) return FromStatus(s);
    }
    *out = framebuffer;
    return D3D_OK;
}

void Image::Free() {
    if (framebuffer) gl::DestroyFramebuffer(framebuffer);
    framebuffer = 0;
    if (renderbuffer) gl::DestroyRenderbuffer(renderbuffer);
    renderbuffer = 0;
}

HRESULT Image::Lock(void** bits, INT* pitch, INT* slicePitch, const RECT* rect, const D3DBOX* box, DWORD flags) {
    if (!bits) return D3DERR_INVALIDCALL;
    *bits = nullptr;
    if (!lockable || locked || GetHooks().lockFailing) return D3DERR_INVALIDCALL;
    RECT r{0, 0, width, height};
    int front = 0, back = depth;
    if (rect) {
        if (!ValidRect(*rect, width, height)) return D3DERR_INVALIDCALL;
        r = *rect;
    }
    if (box) {
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
            box->Right > static_cast<UINT>(width) || box->Bottom > static_cast<UINT>(height) ||
            box->Back > static_cast<UINT>(depth))
            return D3DERR_INVALIDCALL;
        r = {static_cast<LONG>(box->Left), static_cast<LONG>(box->Top), static_cast<LONG>(box->Right),
             static_cast<LONG>(box->Bottom)};
        front = static_cast<int>(box->Front);
        back = static_cast<int>(box->Back);
    }
    if (!shadowed && OnGpu()) {
        // Video memory read back at the lock (not when the caller discards it).
        try {
            memory.assign(SlicePitch() * static_cast<std::size_t>(depth), 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (!(flags & D3DLOCK_DISCARD)) {
            for (int z = 0; z < depth; ++z) {
                const gl::Status s = gl::ReadTexture(texture, level, layer + z, memory.data() + SlicePitch() * z, Pitch());
                if (s != gl::Status::Ok) return FromStatus(s);
            }
        }
    }
    *bits = memory.data() + SlicePitch() * static_cast<std::size_t>(front) + Pitch() * static_cast<std::size_t>(r.top) +
            static_cast<std::size_t>(r.left) * bytesPerPixel;
    if (pitch) *pitch = static_cast<INT>(Pitch());
    if (slicePitch) *slicePitch = static_cast<INT>(SlicePitch());
    locked = true;
    lockRect = r;
    lockFront = front;
    lockBack = back;
    lockFlags = flags;
    return D3D_OK;
}

HRESULT Image::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    HRESULT hr = D3D_OK;
    if (texture && !(lockFlags & D3DLOCK_READONLY)) {
        const RECT& r = lockRect;
        for (int z = lockFront; z < lockBack; ++z) {
            const std::uint8_t* from = memory.data() + SlicePitch() * z + Pitch() * r.top +
                                       static_cast<std::size_t>(r.left) * bytesPerPixel;
            const gl::Status s = gl::UploadTexture(texture, level, layer + z, r.left, r.top, r.right - r.left,
                                                   r.bottom - r.top, from, Pitch());
            if (s != gl::Status::Ok) hr = FromStatus(s);
        }
    }
    if (!shadowed && OnGpu()) std::vector<std::uint8_t>().swap(memory);
    return hr;
}

// ---- surfaces ----

using com::Pinnable;

// A surface: of its own (counted by itself, holding the device), a level of
// a texture (counted with the texture) or the device's own back buffer or
// depth buffer (counted with the device).
class Surface final : public com::OwnedObject<IDirect3DSurface9, Device> {
public:
    // A surface of its own holds the device while the caller holds it; the
    // device's own hold (a bound target) is a pin that holds no device, so
    // neither keeps the other alive. Others are counted by their holder.
    Surface(Device* device, IUnknown* forward, std::unique_ptr<Image> image, Pinnable* container = nullptr)
        : OwnedObject(device, forward == nullptr), device_(device), forward_(forward), container_(container),
          image_(std::move(image)) {
        if (!forward_) ObjectMade();
    }
    virtual ~Surface() {
        image_->Free();
        // A texture's levels share its GL texture, which the texture frees.
        if (image_->texture && (!forward_ || Internal())) gl::DestroyTexture(image_->texture);
        if (!forward_) ObjectGone();
    }
    static Surface* From(IDirect3DSurface9* s) { return dynamic_cast<Surface*>(s); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirect3DSurface9*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return forward_ ? forward_->AddRef() : OwnedObject::AddRef(); }
    ULONG Release() override { return forward_ ? forward_->Release() : OwnedObject::Release(); }
    void Pin() override {
        if (container_) container_->Pin();
        if (!forward_) OwnedObject::Pin();
    }
    // A texture level's unpin may free the texture and this surface with it.
    void Unpin() override {
        if (container_) return container_->Unpin();
        if (!forward_) OwnedObject::Unpin();
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        const Image& i = *image_;
        *desc = {i.format, D3DRTYPE_SURFACE, i.usage, i.pool, i.multisample, 0,
                 static_cast<UINT>(i.width), static_cast<UINT>(i.height)};
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        Trace("IDirect3DSurface9::LockRect " + std::to_string(flags));
        if (!locked) return D3DERR_INVALIDCALL;
        return image_->Lock(&locked->pBits, &locked->Pitch, nullptr, rect, nullptr, flags);
    }
    HRESULT UnlockRect() override {
        Trace("IDirect3DSurface9::UnlockRect");
        return image_->Unlock();
    }

    Image& image() { return *image_; }
    Device* device() const { return device_; }
    bool Internal() const { return forward_ == static_cast<IUnknown*>(static_cast<IDirect3DDevice9Ex*>(device_)); }

private:
    Device* device_;
    IUnknown* forward_;
    Pinnable* container_;
    std::unique_ptr<Image> image_;
};

// ---- textures ----

// What every kind of texture shares: the GL texture, one surface per level
// (and face) and the device it belongs to.
template <class Interface>
class TextureBase : public com::OwnedObject<Interface, Device> {
public:
    // Holds the device while the caller holds it, as surfaces do.
    TextureBase(Device* device, gl::Handle texture, int levels, D3DRESOURCETYPE type)
        : com::OwnedObject<Interface, Device>(device), device_(device), texture_(texture), levels_(levels),
          type_(type) {
        ObjectMade();
    }
    virtual ~TextureBase() {
        for (auto& s : surfaces_) s->image().Free();
        surfaces_.clear();
        if (texture_) gl::DestroyTexture(texture_);
        ObjectGone();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        this->AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return type_; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_); }

    // Adds the level images, in face-major order.
    void AddImage(std::unique_ptr<Image> image) {
        surfaces_.push_back(
            std::make_unique<Surface>(device_, static_cast<Interface*>(this), std::move(image), this));
    }
    Image* ImageAt(int face, UINT level) {
        if (level >= static_cast<UINT>(levels_)) return nullptr;
        const std::size_t i = static_cast<std::size_t>(face) * static_cast<std::size_t>(levels_) + level;
        return i < surfaces_.size() ? &surfaces_[i]->image() : nullptr;
    }
    HRESULT SurfaceAt(int face, UINT level, IDirect3DSurface9** out) {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (!ImageAt(face, level)) return D3DERR_INVALIDCALL;
        Surface* s = surfaces_[static_cast<std::size_t>(face) * static_cast<std::size_t>(levels_) + level].get();
        s->AddRef();
        *out = s;
        return D3D_OK;
    }
    HRESULT DescAt(int face, UINT level, D3DSURFACE_DESC* desc) {
        if (!desc || !ImageAt(face, level)) return D3DERR_INVALIDCALL;
        return surfaces_[static_cast<std::size_t>(face) * static_cast<std::size_t>(levels_) + level]->GetDesc(desc);
    }
    Device* device() const { return device_; }
    int levels() const { return levels_; }

protected:
    Device* device_;
    gl::Handle texture_;
    int levels_;
    D3DRESOURCETYPE type_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

class Texture final : public TextureBase<IDirect3DTexture9> {
public:
    using TextureBase::TextureBase;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescAt(0, level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return SurfaceAt(0, level, surface); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        Trace("IDirect3DTexture9::LockRect " + std::to_string(level) + " " + std::to_string(flags));
        Image* i = ImageAt(0, level);
        if (!i || !locked) return D3DERR_INVALIDCALL;
        return i->Lock(&locked->pBits, &locked->Pitch, nullptr, rect, nullptr, flags);
    }
    HRESULT UnlockRect(UINT level) override {
        Trace("IDirect3DTexture9::UnlockRect " + std::to_string(level));
        Image* i = ImageAt(0, level);
        return i ? i->Unlock() : D3DERR_INVALIDCALL;
    }
};

class CubeTexture final : public TextureBase<IDirect3DCubeTexture9> {
public:
    using TextureBase::TextureBase;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescAt(0, level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override {
        if (face > 5) {
            if (surface) *surface = nullptr;
            return D3DERR_INVALIDCALL;
        }
        return SurfaceAt(static_cast<int>(face), level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override {
        Image* i = face <= 5 ? ImageAt(static_cast<int>(face), level) : nullptr;
        if (!i || !locked) return D3DERR_INVALIDCALL;
        return i->Lock(&locked->pBits, &locked->Pitch, nullptr, rect, nullptr, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
        Image* i = face <= 5 ? ImageAt(static_cast<int>(face), level) : nullptr;
        return i ? i->Unlock() : D3DERR_INVALIDCALL;
    }
};

class VolumeTexture final : public TextureBase<IDirect3DVolumeTexture9> {
public:
    using TextureBase::TextureBase;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
        Image* i = ImageAt(0, level);
        if (!i || !locked) return D3DERR_INVALIDCALL;
        D3DBOX whole{0, 0, static_cast<UINT>(i->width), static_cast<UINT>(i->height), 0, static_cast<UINT>(i->depth)};
        return i->Lock(&locked->pBits, &locked->RowPitch, &locked->SlicePitch, nullptr, box ? box : &whole, flags);
    }
    HRESULT UnlockBox(UINT level) override {
        Image* i = ImageAt(0, level);
        return i ? i->Unlock() : D3DERR_INVALIDCALL;
    }
};

// Images of any texture kind by their base interface.
Image* TextureImage(IDirect3DBaseTexture9* t, int face, UINT level, Device** device, int* levels) {
    if (auto* x = dynamic_cast<Texture*>(t)) {
        *device = x->device();
        *levels = x->levels();
        return x->ImageAt(face, level);
    }
    if (auto* x = dynamic_cast<CubeTexture*>(t)) {
        *device = x->device();
        *levels = x->levels();
        return x->ImageAt(face, level);
    }
    if (auto* x = dynamic_cast<VolumeTexture*>(t)) {
        *device = x->device();
        *levels = x->levels();
        return x->ImageAt(face, level);
    }
    return nullptr;
}

// ---- buffers ----

// A vertex or index buffer: plain memory the locks hand out, sent to a GL
// buffer at the last unlock (system-memory buffers have none).
template <class Interface, class Desc>
class Buffer final : public com::OwnedObject<Interface, Device> {
public:
    Buffer(Device* device, gl::Handle buffer, std::vector<std::uint8_t> memory, Desc desc)
        : com::OwnedObject<Interface, Device>(device), device_(device), buffer_(buffer), memory_(std::move(memory)),
          desc_(desc) {
        ObjectMade();
    }
    virtual ~Buffer() {
        if (buffer_) gl::DestroyBuffer(buffer_);
        ObjectGone();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        this->AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return desc_.Type; }
    Device* device() const { return device_; }
    HRESULT GetDesc(Desc* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        Trace("Buffer::Lock " + std::to_string(offset) + " " + std::to_string(size) + " " + std::to_string(flags));
        if (!data) return D3DERR_INVALIDCALL;
        *data = nullptr;
        if (GetHooks().lockFailing) return D3DERR_INVALIDCALL;
        const std::size_t length = memory_.size();
        if (offset > length || (size != 0 && size > length - offset)) return D3DERR_INVALIDCALL;
        const std::size_t end = size == 0 ? length : std::size_t{offset} + size;
        if (locks_ == 0) {
            dirtyBegin_ = offset;
            dirtyEnd_ = end;
            discard_ = false;
            readOnly_ = true;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, std::size_t{offset});
            dirtyEnd_ = std::max(dirtyEnd_, end);
        }
        if (flags & D3DLOCK_DISCARD) discard_ = true;
        if (!(flags & D3DLOCK_READONLY)) readOnly_ = false;
        ++locks_;
        *data = memory_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        Trace("Buffer::Unlock");
        if (locks_ == 0) return D3DERR_INVALIDCALL;
        if (--locks_ > 0 || !buffer_ || readOnly_ || dirtyEnd_ <= dirtyBegin_) return D3D_OK;
        // A discarding lock gives the whole store anew, so a draw still
        // reading the old one is not waited for.
        if (discard_) return FromStatus(gl::UploadBuffer(buffer_, 0, memory_.size(), memory_.data(), true));
        return FromStatus(
            gl::UploadBuffer(buffer_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, memory_.data() + dirtyBegin_, false));
    }
    gl::Handle handle() const { return buffer_; }

private:
    Device* device_;
    gl::Handle buffer_;
    std::vector<std::uint8_t> memory_;
    Desc desc_;
    int locks_ = 0;
    std::size_t dirtyBegin_ = 0, dirtyEnd_ = 0;
    bool discard_ = false, readOnly_ = true;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;

// ---- vertex declarations ----

class VertexDeclaration final : public com::OwnedObject<IDirect3DVertexDeclaration9, Device> {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
        : OwnedObject(device), device_(device), elements_(std::move(elements)) {
        ObjectMade();
    }
    virtual ~VertexDeclaration() { ObjectGone(); }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirect3DVertexDeclaration9*>(this);
        return S_OK;
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override {
        if (!count) return D3DERR_INVALIDCALL;
        if (elements) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
        *count = static_cast<UINT>(elements_.size());
        return D3D_OK;
    }
    Device* device() const { return device_; }
    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

private:
    Device* device_;
    std::vector<D3DVERTEXELEMENT9> elements_;  // with the end marker
};
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---- swap chain ----

class SwapChain final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain(Device* device) : device_(device) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirect3DSwapChain9*>(this);
        return S_OK;
    }
    // Counted with the device, as the device owns it.
    ULONG AddRef() override { return device_->AddRef(); }
    ULONG Release() override { return device_->Release(); }
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA*, DWORD) override {
        Trace("IDirect3DSwapChain9::Present");
        return device_->PresentFrom(source, destination, window);
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override {
        return device_->GetBackBuffer(0, index, type, surface);
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override {
        if (!parameters) return D3DERR_INVALIDCALL;
        *parameters = device_->Parameters();
        return D3D_OK;
    }

private:
    Device* device_;
};

struct Device::Internal {
    std::unique_ptr<SwapChain> swapChain;
    std::unique_ptr<Surface> backBuffer;
    std::unique_ptr<Surface> autoDepth;
};

struct Device::Pipeline {
    static constexpr int kSamplers = 20;  // 16 of the pixel stage, 4 of the vertex stage
    DWORD renderStates[256] = {};
    DWORD samplerStates[kSamplers][14] = {};
    DWORD stageStates[8][33] = {};
    IDirect3DBaseTexture9* textures[kSamplers] = {};
    D3DMATRIX world{}, view{}, projection{}, texture[8]{};
    RECT scissor{};
    D3DMATERIAL9 material{};
    struct Light {
        D3DLIGHT9 light{};
        bool enabled = false;
    };
    std::vector<Light> lights;
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* streams[gl::kMaxVertexStreams] = {};
    UINT offsets[gl::kMaxVertexStreams] = {}, strides[gl::kMaxVertexStreams] = {};
    IDirect3DIndexBuffer9* indices = nullptr;
    float vertexF[kVertexFloatConstants][4] = {}, pixelF[kPixelFloatConstants][4] = {};
    int vertexI[kIntConstants][4] = {}, pixelI[kIntConstants][4] = {};
    BOOL vertexB[kBoolConstants] = {}, pixelB[kBoolConstants] = {};

    Pipeline(bool depth, int width, int height) {
        const auto bits = [](float f) {
            DWORD d;
            std::memcpy(&d, &f, 4);
            return d;
        };
        // Direct3D 9's initial values of the states the back end reads back.
        const std::pair<DWORD, DWORD> defaults[] = {
            {7, depth ? 1u : 0u}, {8, 3}, {9, 2}, {14, 1}, {16, 1}, {19, 2}, {20, 1}, {22, 3}, {23, 4}, {25, 8},
            {37, bits(1.0f)}, {38, bits(1.0f)}, {56, 8}, {58, 0xFFFFFFFFu}, {59, 0xFFFFFFFFu}, {60, 0xFFFFFFFFu},
            {136, 1}, {137, 1}, {141, 1}, {142, 1}, {145, 1}, {146, 2}, {154, bits(1.0f)}, {168, 0xF}, {171, 1},
            {207, 2}, {208, 1}, {209, 1}};
        for (const auto& [state, value] : defaults) renderStates[state] = value;
        for (auto& sampler : samplerStates) {
            sampler[1] = sampler[2] = sampler[3] = 1;  // wrap
            sampler[5] = sampler[6] = 1;               // point
            sampler[10] = 1;
        }
        for (DWORD stage = 0; stage < 8; ++stage) {
            DWORD* st = stageStates[stage];
            st[1] = stage == 0 ? 4 : 1;  // modulate, else disable
            st[2] = 2;                   // texture
            st[3] = 1;                   // current
            st[4] = stage == 0 ? 2 : 1;  // select argument 1, else disable
            st[5] = 2;
            st[6] = 1;
            st[11] = stage;
        }
        for (D3DMATRIX* m : {&world, &view, &projection}) *m = Identity();
        for (D3DMATRIX& m : texture) m = Identity();
        scissor = {0, 0, width, height};
    }
    static D3DMATRIX Identity() {
        D3DMATRIX m{};
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        return m;
    }
    // The slot of a pixel-stage sampler (0-15) or a vertex-stage one.
    static int SamplerSlot(DWORD sampler) {
        if (sampler < 16) return static_cast<int>(sampler);
        if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4)
            return 16 + static_cast<int>(sampler - D3DVERTEXTEXTURESAMPLER0);
        return -1;
    }
    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state) {
        if (state == D3DTS_WORLD) return &world;
        if (state == D3DTS_VIEW) return &view;
        if (state == D3DTS_PROJECTION) return &projection;
        if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8) return &texture[state - D3DTS_TEXTURE0];
        return nullptr;
    }
    // Drops the device's holds on textures and buffers.
    void Unbind() {
        for (auto*& t : textures) {
            if (t) dynamic_cast<Pinnable*>(t)->Unpin();
            t = nullptr;
        }
        for (auto*& b : streams) {
            if (b) dynamic_cast<Pinnable*>(b)->Unpin();
            b = nullptr;
        }
        if (indices) dynamic_cast<Pinnable*>(indices)->Unpin();
        indices = nullptr;
        if (declaration) dynamic_cast<Pinnable*>(declaration)->Unpin();
        declaration = nullptr;
    }
};

// ---- device ----

Device::Device(IDirect3D9Ex* direct3d, bool ex, const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps)
    : direct3d_(direct3d), ex_(ex), parameters_(parameters), caps_(caps), internal_(std::make_unique<Internal>()) {
    direct3d_->AddRef();
    ObjectMade();
    g_devices.push_back(this);
}

Device::~Device() {
    for (auto*& t : targets_) {
        if (t) Surface::From(t)->Unpin();
        t = nullptr;
    }
    if (depthStencil_) Surface::From(depthStencil_)->Unpin();
    depthStencil_ = nullptr;
    if (pipeline_) pipeline_->Unbind();
    internal_.reset();
    g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
    direct3d_->Release();
    ObjectGone();
}

void Device::LoseAll() {
    for (Device* d : g_devices) d->lostSeen_ = true;
}

HRESULT Device::Create(IDirect3D9Ex* direct3d, bool ex, HWND focus, D3DPRESENT_PARAMETERS& p,
                       const D3DDISPLAYMODE& mode, const D3DCAPS9& caps, Device** out) {
    *out = nullptr;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus;
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > 3 || (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY))
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS filled = p;
    if (filled.BackBufferCount == 0) filled.BackBufferCount = 1;
    if (filled.Windowed) {
        RECT client{};
        GetClientRect(window, &client);
        if (filled.BackBufferWidth == 0) filled.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right));
        if (filled.BackBufferHeight == 0) filled.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom));
        if (filled.BackBufferFormat == D3DFMT_UNKNOWN) filled.BackBufferFormat = mode.Format;
    } else if (filled.BackBufferWidth == 0 || filled.BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    switch (filled.BackBufferFormat) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: break;
        default: return D3DERR_NOTAVAILABLE;
    }
    // Multisampled back buffers are not offered; the caller falls back.
    if (filled.MultiSampleType > D3DMULTISAMPLE_NONMASKABLE) return D3DERR_NOTAVAILABLE;
    if (caps.MaxTextureWidth && (filled.BackBufferWidth > caps.MaxTextureWidth ||
                                 filled.BackBufferHeight > caps.MaxTextureHeight))
        return D3DERR_NOTAVAILABLE;

    auto* d = new (std::nothrow) Device(direct3d, ex, filled, caps);
    if (!d) return E_OUTOFMEMORY;
    d->window_ = window;
    d->internal_->swapChain = std::make_unique<SwapChain>(d);
    IUnknown* self = static_cast<IDirect3DDevice9Ex*>(d);

    auto back = std::make_unique<Image>();
    back->format = filled.BackBufferFormat;
    MapFormat(back->format, &back->glFormat);
    back->bytesPerPixel = gl::DescribeFormat(back->glFormat).bytesPerPixel;
    back->width = static_cast<int>(filled.BackBufferWidth);
    back->height = static_cast<int>(filled.BackBufferHeight);
    back->usage = D3DUSAGE_RENDERTARGET;
    back->lockable = (filled.Flags & 1) != 0;  // the lockable-back-buffer flag
    gl::TextureDesc td;
    td.format = back->glFormat;
    td.width = back->width;
    td.height = back->height;
    gl::Status s = gl::CreateTexture(td, &back->texture);
    if (s != gl::Status::Ok) {
        d->Release();
        return FromStatus(s);
    }
    d->internal_->backBuffer = std::make_unique<Surface>(d, self, std::move(back));
    d->targets_[0] = d->internal_->backBuffer.get();
    d->viewport_ = {0, 0, static_cast<LONG>(filled.BackBufferWidth), static_cast<LONG>(filled.BackBufferHeight)};
    d->pipeline_ = std::make_unique<Pipeline>(filled.EnableAutoDepthStencil != 0,
                                              static_cast<int>(filled.BackBufferWidth),
                                              static_cast<int>(filled.BackBufferHeight));

    if (filled.EnableAutoDepthStencil) {
        auto depth = std::make_unique<Image>();
        depth->format = filled.AutoDepthStencilFormat;
        if (!MapFormat(depth->format, &depth->glFormat) || !gl::DescribeFormat(depth->glFormat).depth) {
            d->Release();
            return D3DERR_INVALIDCALL;
        }
        depth->bytesPerPixel = gl::DescribeFormat(depth->glFormat).bytesPerPixel;
        depth->width = static_cast<int>(filled.BackBufferWidth);
        depth->height = static_cast<int>(filled.BackBufferHeight);
        depth->usage = D3DUSAGE_DEPTHSTENCIL;
        td.format = depth->glFormat;
        s = gl::CreateTexture(td, &depth->texture);
        if (s != gl::Status::Ok) {
            d->Release();
            return FromStatus(s);
        }
        d->internal_->autoDepth = std::make_unique<Surface>(d, self, std::move(depth));
        d->depthStencil_ = d->internal_->autoDepth.get();
    }
    p = filled;
    *out = d;
    return D3D_OK;
}

HRESULT Device::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirect3DDevice9 || (ex_ && iid == IID_IDirect3DDevice9Ex)) {
        AddRef();
        *object = static_cast<IDirect3DDevice9Ex*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT Device::Lost() const {
    if (GetHooks().lost) return D3DERR_DEVICELOST;
    if (lostSeen_) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

bool Device::OutOfMemoryNow() {
    int& n = GetHooks().outOfMemoryAt;
    return n > 0 && --n == 0;
}

HRESULT Device::TestCooperativeLevel() {
    Trace("IDirect3DDevice9::TestCooperativeLevel");
    return Lost();
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3d) {
    if (!direct3d) return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    if (!swapChain) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (index != 0) return D3DERR_INVALIDCALL;
    AddRef();
    *swapChain = internal_->swapChain.get();
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || index >= parameters_.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    // Every back buffer of the chain is the one image: presents copy it out.
    AddRef();
    *surface = internal_->backBuffer.get();
    return D3D_OK;
}

IDirect3DSurface9* Device::BackBufferSurface() { return internal_->backBuffer.get(); }

HRESULT Device::SetDialogBoxMode(BOOL) { return D3D_OK; }

HRESULT Device::Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA*) {
    Trace("IDirect3DDevice9::Present");
    return PresentFrom(source, destination, window);
}

HRESULT Device::PresentFrom(const RECT* source, const RECT* destination, HWND window) {
    if (Lost() != D3D_OK) return D3DERR_DEVICELOST;
    HWND target = window ? window : window_;
    if (!IsWindow(target)) return D3DERR_INVALIDCALL;
    Image& back = internal_->backBuffer->image();
    RECT dest{};
    if (destination) {
        dest = *destination;
    } else {
        GetClientRect(target, &dest);
    }
    if (dest.right <= dest.left || dest.bottom <= dest.top) return D3D_OK;  // nothing to show
    const int interval = parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    if (!source || (source->left == 0 && source->top == 0 && source->right == back.width &&
                    source->bottom == back.height)) {
        return FromStatus(gl::Present(target, back.texture, dest, false, interval));
    }
    if (!ValidRect(*source, back.width, back.height)) return D3DERR_INVALIDCALL;
    // A part of the back buffer: copied out to a frame of its own.
    gl::TextureDesc td;
    td.format = back.glFormat;
    td.width = source->right - source->left;
    td.height = source->bottom - source->top;
    gl::Handle part = 0, partFb = 0, backFb = 0;
    HRESULT hr = back.Framebuffer(&backFb);
    if (Failed(hr)) return hr;
    gl::Status s = gl::CreateTexture(td, &part);
    if (s == gl::Status::Ok) {
        gl::Attachment a{part, 0, 0};
        s = gl::CreateFramebuffer(&a, 1, nullptr, &partFb);
    }
    if (s == gl::Status::Ok) s = gl::BlitFramebuffer(backFb, *source, partFb, {0, 0, td.width, td.height}, true, false, false, false);
    if (s == gl::Status::Ok) s = gl::Present(target, part, dest, false, interval);
    if (partFb) gl::DestroyFramebuffer(partFb);
    if (part) gl::DestroyTexture(part);
    return FromStatus(s);
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

namespace {

// Fills a rectangle of an image's colour (or depth and stencil): the whole
// image through a clear, a part through a clear of a scratch image of the
// same format copied in unscaled.
HRESULT FillImage(Image& image, const RECT& r, const float* color, const float* depth, const int* stencil) {
    gl::Handle fb = 0;
    HRESULT hr = image.Framebuffer(&fb);
    if (Failed(hr)) return hr;
    if (r.left == 0 && r.top == 0 && r.right == image.width && r.bottom == image.height) {
        gl::Status s = gl::SetRenderTarget(fb);
        if (s == gl::Status::Ok) s = gl::Clear(color, depth, stencil);
        return FromStatus(s);
    }
    gl::TextureDesc td;
    td.format = image.glFormat;
    td.width = r.right - r.left;
    td.height = r.bottom - r.top;
    gl::Handle scratch = 0, scratchFb = 0;
    gl::Status s = gl::CreateTexture(td, &scratch);
    if (s == gl::Status::Ok) {
        gl::Attachment a{scratch, 0, 0};
        s = image.IsDepth() ? gl::CreateFramebuffer(nullptr, 0, &a, &scratchFb)
                            : gl::CreateFramebuffer(&a, 1, nullptr, &scratchFb);
    }
    if (s == gl::Status::Ok) s = gl::SetRenderTarget(scratchFb);
    if (s == gl::Status::Ok) s = gl::Clear(color, depth, stencil);
    if (s == gl::Status::Ok)
        s = gl::BlitFramebuffer(scratchFb, {0, 0, td.width, td.height}, fb, r, color != nullptr, depth != nullptr,
                                stencil != nullptr, false);
    if (scratchFb) gl::DestroyFramebuffer(scratchFb);
    if (scratch) gl::DestroyTexture(scratch);
    return FromStatus(s);
}

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

}  // namespace

HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    Trace("IDirect3DDevice9::Clear " + std::to_string(count) + " " + std::to_string(flags) + " " +
          std::to_string(color));
    if ((count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    Surface* depthSurface = depthStencil_ ? Surface::From(depthStencil_) : nullptr;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthSurface) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !gl::DescribeFormat(depthSurface->image().glFormat).stencil)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    float rgba[4];
    ColorOf(color, rgba);
    const int stencilValue = static_cast<int>(stencil & 0xFF);
    const std::vector<RECT> all{viewport_};
    const RECT* list = rects ? rects : all.data();
    const DWORD n = rects ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        RECT r{};
        if (!Intersect(list[i], viewport_, &r)) continue;
        if (flags & D3DCLEAR_TARGET) {
            Image& target = Surface::From(targets_[0])->image();
            RECT t{};
            if (Intersect(r, {0, 0, target.width, target.height}, &t)) {
                const HRESULT hr = FillImage(target, t, rgba, nullptr, nullptr);
                if (Failed(hr)) return hr;
            }
        }
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
            Image& depth = depthSurface->image();
            RECT t{};
            if (Intersect(r, {0, 0, depth.width, depth.height}, &t)) {
                const HRESULT hr = FillImage(depth, t, nullptr, (flags & D3DCLEAR_ZBUFFER) ? &z : nullptr,
                                             (flags & D3DCLEAR_STENCIL) ? &stencilValue : nullptr);
                if (Failed(hr)) return hr;
            }
        }
    }
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    Trace("IDirect3DDevice9::ColorFill " + std::to_string(color));
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (!s || s->device() != this) return D3DERR_INVALIDCALL;
    Image& i = s->image();
    // Video-memory colour surfaces only: render targets and plain surfaces.
    if (i.pool != D3DPOOL_DEFAULT || i.IsDepth() || i.locked || i.multisample > 1 ||
        !(i.IsRenderTarget() || i.type == D3DRTYPE_SURFACE))
        return D3DERR_INVALIDCALL;
    if (i.shadowed) return D3DERR_INVALIDCALL;
    RECT r{0, 0, i.width, i.height};
    if (rect) {
        if (!ValidRect(*rect, i.width, i.height)) return D3DERR_INVALIDCALL;
        r = *rect;
    }
    float rgba[4];
    ColorOf(color, rgba);
    return FillImage(i, r, rgba, nullptr, nullptr);
}

HRESULT Device::CheckTextureArguments(UINT width, UINT height, UINT depth, UINT* levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, D3DRESOURCETYPE type, gl::Format* glFormat) {
    if (width == 0 || height == 0 || depth == 0) return D3DERR_INVALIDCALL;
    const UINT max = type == D3DRTYPE_VOLUMETEXTURE ? caps_.MaxVolumeExtent : caps_.MaxTextureWidth;
    if (max && (width > max || height > max || depth > max)) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY))
        return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_MANAGED && ex_) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))))
        return D3DERR_INVALIDCALL;
    if (!MapFormat(format, glFormat)) return D3DERR_INVALIDCALL;
    const gl::FormatDescription& fd = gl::DescribeFormat(*glFormat);
    if (fd.depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)) return D3DERR_INVALIDCALL;
    if (fd.depth && type == D3DRTYPE_VOLUMETEXTURE) return D3DERR_INVALIDCALL;
    gl::FormatCaps fc;
    if (gl::ProbeFormat(*glFormat, &fc) != gl::Status::Ok || !fc.sampleable) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !fc.renderable) return D3DERR_INVALIDCALL;
    const int full = FullChain(width, height, depth);
    if (*levels == 0) *levels = static_cast<UINT>(full);
    if (*levels > static_cast<UINT>(full)) return D3DERR_INVALIDCALL;
    if (OutOfMemoryNow()) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    return D3D_OK;
}

namespace {

std::unique_ptr<Image> LevelImage(D3DFORMAT format, gl::Format glFormat, D3DRESOURCETYPE type, DWORD usage,
                                  D3DPOOL pool, gl::Handle texture, int level, int layer, int width, int height,
                                  int depth) {
    auto i = std::make_unique<Image>();
    i->format = format;
    i->glFormat = glFormat;
    i->bytesPerPixel = gl::DescribeFormat(glFormat).bytesPerPixel;
    i->type = type;
    i->usage = usage;
    i->pool = pool;
    i->texture = texture;
    i->level = level;
    i->layer = layer;
    i->width = width;
    i->height = height;
    i->depth = depth;
    const bool video = pool == D3DPOOL_DEFAULT;
    // Direct3D 9 refuses to lock a default-pool texture that is not dynamic.
    i->lockable = !(usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
                  (!video || (usage & D3DUSAGE_DYNAMIC) != 0);
    i->shadowed = i->lockable;
    if (i->shadowed) i->memory.assign(i->SlicePitch() * static_cast<std::size_t>(depth), 0);
    return i;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*) {
    Trace("IDirect3DDevice9::CreateTexture " + std::to_string(width) + "x" + std::to_string(height) + " " +
          std::to_string(levels) + " " + std::to_string(usage) + " " + std::to_string(format) + " " +
          std::to_string(pool));
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(width, height, 1, &levels, usage, format, pool, D3DRTYPE_TEXTURE, &f);
    if (Failed(hr)) return hr;
    gl::Handle handle = 0;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) {
        gl::TextureDesc td;
        td.format = f;
        td.width = static_cast<int>(width);
        td.height = static_cast<int>(height);
        td.levels = static_cast<int>(levels);
        const gl::Status s = gl::CreateTexture(td, &handle);
        if (s != gl::Status::Ok) return FromStatus(s);
    }
    auto* t = new (std::nothrow) Texture(this, handle, static_cast<int>(levels), D3DRTYPE_TEXTURE);
    if (!t) {
        if (handle) gl::DestroyTexture(handle);
        return E_OUTOFMEMORY;
    }
    for (int l = 0; l < static_cast<int>(levels); ++l)
        t->AddImage(LevelImage(format, f, D3DRTYPE_TEXTURE, usage, pool, handle, l, 0,
                               LevelSize(static_cast<int>(width), l), LevelSize(static_cast<int>(height), l), 1));
    *texture = t;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(edge, edge, 1, &levels, usage, format, pool, D3DRTYPE_CUBETEXTURE, &f);
    if (Failed(hr)) return hr;
    gl::Handle handle = 0;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) {
        gl::TextureDesc td;
        td.kind = gl::TextureKind::Cube;
        td.format = f;
        td.width = td.height = static_cast<int>(edge);
        td.levels = static_cast<int>(levels);
        const gl::Status s = gl::CreateTexture(td, &handle);
        if (s != gl::Status::Ok) return FromStatus(s);
    }
    auto* t = new (std::nothrow) CubeTexture(this, handle, static_cast<int>(levels), D3DRTYPE_CUBETEXTURE);
    if (!t) {
        if (handle) gl::DestroyTexture(handle);
        return E_OUTOFMEMORY;
    }
    for (int face = 0; face < 6; ++face)
        for (int l = 0; l < static_cast<int>(levels); ++l) {
            const int size = LevelSize(static_cast<int>(edge), l);
            // Marked as a texture's image, so fills and copies treat it as one.
            t->AddImage(LevelImage(format, f, D3DRTYPE_CUBETEXTURE, usage, pool, handle, l, face, size, size, 1));
        }
    *texture = t;
    return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(width, height, depth, &levels, usage, format, pool, D3DRTYPE_VOLUMETEXTURE, &f);
    if (Failed(hr)) return hr;
    gl::Handle handle = 0;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) {
        gl::TextureDesc td;
        td.kind = gl::TextureKind::Tex3D;
        td.format = f;
        td.width = static_cast<int>(width);
        td.height = static_cast<int>(height);
        td.depth = static_cast<int>(depth);
        td.levels = static_cast<int>(levels);
        const gl::Status s = gl::CreateTexture(td, &handle);
        if (s != gl::Status::Ok) return FromStatus(s);
    }
    auto* t = new (std::nothrow) VolumeTexture(this, handle, static_cast<int>(levels), D3DRTYPE_VOLUMETEXTURE);
    if (!t) {
        if (handle) gl::DestroyTexture(handle);
        return E_OUTOFMEMORY;
    }
    for (int l = 0; l < static_cast<int>(levels); ++l)
        t->AddImage(LevelImage(format, f, D3DRTYPE_VOLUME, usage, pool, handle, l, 0,
                               LevelSize(static_cast<int>(width), l), LevelSize(static_cast<int>(height), l),
                               LevelSize(static_cast<int>(depth), l)));
    *texture = t;
    return D3D_OK;
}

namespace {

HRESULT MakeSurface(Device* device, std::unique_ptr<Image> image, IDirect3DSurface9** out) {
    auto* s = new (std::nothrow) Surface(device, nullptr, std::move(image));
    if (!s) return E_OUTOFMEMORY;
    *out = s;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample, DWORD,
                                   BOOL lockable, IDirect3DSurface9** surface, HANDLE*) {
    Trace("IDirect3DDevice9::CreateRenderTarget " + std::to_string(width) + "x" + std::to_string(height));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    UINT levels = 1;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(width, height, 1, &levels, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                       D3DRTYPE_SURFACE, &f);
    if (Failed(hr)) return hr;
    if (multisample > 16 || (multisample > 1 && lockable)) return D3DERR_INVALIDCALL;
    auto image = LevelImage(format, f, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0, 0, 0,
                            static_cast<int>(width), static_cast<int>(height), 1);
    image->multisample = multisample;
    gl::Status s;
    if (multisample > 1) {
        s = gl::CreateRenderbuffer(f, image->width, image->height, static_cast<int>(multisample), &image->renderbuffer);
    } else {
        gl::TextureDesc td;
        td.format = f;
        td.width = image->width;
        td.height = image->height;
        s = gl::CreateTexture(td, &image->texture);
        image->lockable = lockable != 0;
    }
    if (s != gl::Status::Ok) return FromStatus(s);
    return MakeSurface(this, std::move(image), surface);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                          DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    UINT levels = 1;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(width, height, 1, &levels, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT,
                                       D3DRTYPE_SURFACE, &f);
    if (Failed(hr)) return hr;
    if (multisample > 16) return D3DERR_INVALIDCALL;
    auto image = LevelImage(format, f, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, 0, 0, 0,
                            static_cast<int>(width), static_cast<int>(height), 1);
    image->multisample = multisample;
    gl::Status s;
    if (multisample > 1) {
        s = gl::CreateRenderbuffer(f, image->width, image->height, static_cast<int>(multisample), &image->renderbuffer);
    } else {
        gl::TextureDesc td;
        td.format = f;
        td.width = image->width;
        td.height = image->height;
        s = gl::CreateTexture(td, &image->texture);
    }
    if (s != gl::Status::Ok) return FromStatus(s);
    return MakeSurface(this, std::move(image), surface);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*) {
    Trace("IDirect3DDevice9::CreateOffscreenPlainSurface " + std::to_string(width) + "x" + std::to_string(height) +
          " " + std::to_string(format) + " " + std::to_string(pool));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    UINT levels = 1;
    gl::Format f{};
    HRESULT hr = CheckTextureArguments(width, height, 1, &levels, 0, format, pool, D3DRTYPE_SURFACE, &f);
    if (Failed(hr)) return hr;
    auto image = LevelImage(format, f, D3DRTYPE_SURFACE, 0, pool, 0, 0, 0, static_cast<int>(width),
                            static_cast<int>(height), 1);
    if (pool == D3DPOOL_DEFAULT) {
        // Lockable, through a read-back at the lock.
        gl::TextureDesc td;
        td.format = f;
        td.width = image->width;
        td.height = image->height;
        const gl::Status s = gl::CreateTexture(td, &image->texture);
        if (s != gl::Status::Ok) return FromStatus(s);
        image->lockable = true;
        image->shadowed = false;
        image->memory.clear();
    }
    return MakeSurface(this, std::move(image), surface);
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    Trace("IDirect3DDevice9::StretchRect " + std::to_string(filter));
    Surface* from = source ? Surface::From(source) : nullptr;
    Surface* to = dest ? Surface::From(dest) : nullptr;
    if (!from || !to || from == to || from->device() != this || to->device() != this) return D3DERR_INVALIDCALL;
    if (filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    Image& a = from->image();
    Image& b = to->image();
    if (a.pool != D3DPOOL_DEFAULT || b.pool != D3DPOOL_DEFAULT || a.locked || b.locked) return D3DERR_INVALIDCALL;
    // Neither side may be a plain (non-target) texture level.
    if (a.shadowed || b.shadowed) return D3DERR_INVALIDCALL;
    if (a.type != D3DRTYPE_SURFACE && !a.IsRenderTarget()) return D3DERR_INVALIDCALL;
    const RECT ra = sourceRect ? *sourceRect : RECT{0, 0, a.width, a.height};
    const RECT rb = destRect ? *destRect : RECT{0, 0, b.width, b.height};
    if (!ValidRect(ra, a.width, a.height) || !ValidRect(rb, b.width, b.height)) return D3DERR_INVALIDCALL;
    const bool scaled = ra.right - ra.left != rb.right - rb.left || ra.bottom - ra.top != rb.bottom - rb.top;
    if (a.IsDepth() || b.IsDepth()) {
        // Whole depth buffers of one format, unscaled, unfiltered.
        if (!a.IsDepth() || !b.IsDepth() || a.format != b.format || sourceRect || destRect || a.width != b.width ||
            a.height != b.height || filter == D3DTEXF_LINEAR)
            return D3DERR_INVALIDCALL;
    } else if (!b.IsRenderTarget()) {
        // A plain surface takes only unscaled copies of plain surfaces.
        if (a.IsRenderTarget() || scaled) return D3DERR_INVALIDCALL;
    }
    if (b.multisample > 1 && scaled) return D3DERR_INVALIDCALL;
    if (a.multisample > 1 && scaled) return D3DERR_INVALIDCALL;
    gl::Handle fa = 0, fb = 0;
    HRESULT hr = a.Framebuffer(&fa);
    if (!Failed(hr)) hr = b.Framebuffer(&fb);
    if (Failed(hr)) return hr;
    const bool depth = a.IsDepth();
    const bool stencil = depth && gl::DescribeFormat(a.glFormat).stencil;
    return FromStatus(gl::BlitFramebuffer(fa, ra, fb, rb, !depth, depth, stencil, filter == D3DTEXF_LINEAR && !depth));
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const POINT* destPoint) {
    Surface* from = source ? Surface::From(source) : nullptr;
    Surface* to = dest ? Surface::From(dest) : nullptr;
    if (!from || !to || from->device() != this || to->device() != this) return D3DERR_INVALIDCALL;
    Image& a = from->image();
    Image& b = to->image();
    if (a.pool != D3DPOOL_SYSTEMMEM || b.pool != D3DPOOL_DEFAULT || a.format != b.format || a.locked || b.locked ||
        b.IsDepth() || b.multisample > 1 || !b.texture)
        return D3DERR_INVALIDCALL;
    const RECT ra = sourceRect ? *sourceRect : RECT{0, 0, a.width, a.height};
    if (!ValidRect(ra, a.width, a.height)) return D3DERR_INVALIDCALL;
    const POINT p = destPoint ? *destPoint : POINT{0, 0};
    const RECT rb{p.x, p.y, p.x + (ra.right - ra.left), p.y + (ra.bottom - ra.top)};
    if (!ValidRect(rb, b.width, b.height)) return D3DERR_INVALIDCALL;
    const std::uint8_t* bytes = a.memory.data() + a.Pitch() * ra.top + static_cast<std::size_t>(ra.left) * a.bytesPerPixel;
    const gl::Status s = gl::UploadTexture(b.texture, b.level, b.layer, rb.left, rb.top, rb.right - rb.left,
                                           rb.bottom - rb.top, bytes, a.Pitch());
    if (s == gl::Status::Ok && b.shadowed) {
        for (LONG y = 0; y < rb.bottom - rb.top; ++y)
            std::memcpy(b.memory.data() + b.Pitch() * (rb.top + y) + static_cast<std::size_t>(rb.left) * b.bytesPerPixel,
                        bytes + a.Pitch() * y, static_cast<std::size_t>(rb.right - rb.left) * b.bytesPerPixel);
    }
    return FromStatus(s);
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    if (!source || !dest || source->GetType() != dest->GetType()) return D3DERR_INVALIDCALL;
    Device* da = nullptr;
    Device* db = nullptr;
    int la = 0, lb = 0;
    Image* a0 = TextureImage(source, 0, 0, &da, &la);
    Image* b0 = TextureImage(dest, 0, 0, &db, &lb);
    if (!a0 || !b0 || da != this || db != this) return D3DERR_INVALIDCALL;
    if (a0->pool != D3DPOOL_SYSTEMMEM || b0->pool != D3DPOOL_DEFAULT || a0->format != b0->format ||
        a0->width != b0->width || a0->height != b0->height || a0->depth != b0->depth || la < lb)
        return D3DERR_INVALIDCALL;
    const int faces = source->GetType() == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    for (int face = 0; face < faces; ++face)
        for (int l = 0; l < lb; ++l) {
            Image* a = TextureImage(source, face, static_cast<UINT>(l), &da, &la);
            Image* b = TextureImage(dest, face, static_cast<UINT>(l), &db, &lb);
            if (!a || !b || a->locked || b->locked) return D3DERR_INVALIDCALL;
            for (int z = 0; z < b->depth; ++z) {
                const gl::Status s = gl::UploadTexture(b->texture, b->level, b->layer + z, 0, 0, b->width, b->height,
                                                       a->memory.data() + a->SlicePitch() * z, a->Pitch());
                if (s != gl::Status::Ok) return FromStatus(s);
            }
            if (b->shadowed) b->memory = a->memory;
        }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    Trace("IDirect3DDevice9::GetRenderTargetData");
    Surface* from = renderTarget ? Surface::From(renderTarget) : nullptr;
    Surface* to = dest ? Surface::From(dest) : nullptr;
    if (!from || !to || from->device() != this || to->device() != this) return D3DERR_INVALIDCALL;
    Image& a = from->image();
    Image& b = to->image();
    if (!a.IsRenderTarget() || a.multisample > 1 || !a.texture || b.pool != D3DPOOL_SYSTEMMEM ||
        a.format != b.format || a.width != b.width || a.height != b.height || b.locked)
        return D3DERR_INVALIDCALL;
    return FromStatus(gl::ReadTexture(a.texture, a.level, a.layer, b.memory.data(), b.Pitch()));
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Trace("IDirect3DDevice9::SetRenderTarget " + std::to_string(index));
    if (index >= caps_.NumSimultaneousRTs || index >= 8) return D3DERR_INVALIDCALL;
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (index == 0 && !s) return D3DERR_INVALIDCALL;
    if (surface && (!s || s->device() != this || !s->image().IsRenderTarget())) return D3DERR_INVALIDCALL;
    if (s) s->Pin();
    if (targets_[index]) Surface::From(targets_[index])->Unpin();
    targets_[index] = s;
    if (index == 0) {
        viewport_ = {0, 0, s->image().width, s->image().height};
        depthRange_[0] = 0.0f;
        depthRange_[1] = 1.0f;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index >= 8) return D3DERR_INVALIDCALL;
    if (!targets_[index]) return D3DERR_NOTFOUND;
    targets_[index]->AddRef();
    *surface = targets_[index];
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (surface && (!s || s->device() != this || !s->image().IsDepth())) return D3DERR_INVALIDCALL;
    if (s) s->Pin();
    if (depthStencil_) Surface::From(depthStencil_)->Unpin();
    depthStencil_ = s;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    *surface = depthStencil_;
    return D3D_OK;
}

namespace {

// Checks a buffer's arguments and makes its GL buffer (none in system memory).
HRESULT MakeBufferStore(UINT length, DWORD usage, D3DPOOL pool, bool ex, gl::BufferKind kind, gl::Handle* handle,
                        std::vector<std::uint8_t>* memory) {
    if (length == 0 || pool > D3DPOOL_SCRATCH || (pool == D3DPOOL_MANAGED && ex)) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    int& n = GetHooks().outOfMemoryAt;
    if (n > 0 && --n == 0) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    try {
        memory->assign(length, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED)
        return FromStatus(gl::CreateBuffer(kind, length, (usage & D3DUSAGE_DYNAMIC) != 0, memory->data(), handle));
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    Trace("IDirect3DDevice9::CreateVertexBuffer " + std::to_string(length) + " " + std::to_string(usage) + " " +
          std::to_string(fvf) + " " + std::to_string(pool));
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    gl::Handle handle = 0;
    std::vector<std::uint8_t> memory;
    const HRESULT hr = MakeBufferStore(length, usage, pool, ex_, gl::BufferKind::Vertex, &handle, &memory);
    if (Failed(hr)) return hr;
    auto* b = new (std::nothrow)
        VertexBuffer(this, handle, std::move(memory), {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    if (!b) {
        if (handle) gl::DestroyBuffer(handle);
        return E_OUTOFMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    Trace("IDirect3DDevice9::CreateIndexBuffer " + std::to_string(length) + " " + std::to_string(usage) + " " +
          std::to_string(format) + " " + std::to_string(pool));
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    gl::Handle handle = 0;
    std::vector<std::uint8_t> memory;
    const HRESULT hr = MakeBufferStore(length, usage, pool, ex_, gl::BufferKind::Index, &handle, &memory);
    if (Failed(hr)) return hr;
    auto* b = new (std::nothrow)
        IndexBuffer(this, handle, std::move(memory), {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    if (!b) {
        if (handle) gl::DestroyBuffer(handle);
        return E_OUTOFMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* v) {
    if (!v || !targets_[0]) return D3DERR_INVALIDCALL;
    const Image& t = Surface::From(targets_[0])->image();
    // Direct3D 9 refuses a viewport that leaves the target or has no area.
    if (v->Width == 0 || v->Height == 0 || v->X >= static_cast<DWORD>(t.width) || v->Y >= static_cast<DWORD>(t.height) ||
        v->Width > static_cast<DWORD>(t.width) - v->X || v->Height > static_cast<DWORD>(t.height) - v->Y ||
        !(v->MinZ >= 0.0f && v->MinZ <= 1.0f) || !(v->MaxZ >= 0.0f && v->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    viewport_ = {static_cast<LONG>(v->X), static_cast<LONG>(v->Y), static_cast<LONG>(v->X + v->Width),
                 static_cast<LONG>(v->Y + v->Height)};
    depthRange_[0] = v->MinZ;
    depthRange_[1] = v->MaxZ;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* v) {
    if (!v) return D3DERR_INVALIDCALL;
    *v = {static_cast<DWORD>(viewport_.left), static_cast<DWORD>(viewport_.top),
          static_cast<DWORD>(viewport_.right - viewport_.left), static_cast<DWORD>(viewport_.bottom - viewport_.top),
          depthRange_[0], depthRange_[1]};
    return D3D_OK;
}

// ---- pipeline states ----

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    Trace("IDirect3DDevice9::SetRenderState " + std::to_string(state) + " " + std::to_string(value));
    if (state == 0 || state > 255) return D3DERR_INVALIDCALL;
    pipeline_->renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state == 0 || state > 255) return D3DERR_INVALIDCALL;
    *value = pipeline_->renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    Trace("IDirect3DDevice9::SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + " " +
          std::to_string(value));
    const int slot = Pipeline::SamplerSlot(sampler);
    if (slot < 0 || type == 0 || type > 13) return D3DERR_INVALIDCALL;
    pipeline_->samplerStates[slot][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    const int slot = Pipeline::SamplerSlot(sampler);
    if (!value || slot < 0 || type == 0 || type > 13) return D3DERR_INVALIDCALL;
    *value = pipeline_->samplerStates[slot][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Trace("IDirect3DDevice9::SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) + " " +
          std::to_string(value));
    if (stage >= caps_.MaxTextureBlendStages || stage >= 8 || type == 0 || type > 32) return D3DERR_INVALIDCALL;
    pipeline_->stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= 8 || type == 0 || type > 32) return D3DERR_INVALIDCALL;
    *value = pipeline_->stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    Trace("IDirect3DDevice9::SetTexture " + std::to_string(sampler));
    const int slot = Pipeline::SamplerSlot(sampler);
    if (slot < 0) return D3DERR_INVALIDCALL;
    Pinnable* pin = nullptr;
    if (texture) {
        Device* owner = nullptr;
        int levels = 0;
        if (!TextureImage(texture, 0, 0, &owner, &levels) || owner != this) return D3DERR_INVALIDCALL;
        pin = dynamic_cast<Pinnable*>(texture);
        if (!pin) return D3DERR_INVALIDCALL;
        pin->Pin();
    }
    IDirect3DBaseTexture9*& bound = pipeline_->textures[slot];
    if (bound) dynamic_cast<Pinnable*>(bound)->Unpin();
    bound = texture;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    const int slot = Pipeline::SamplerSlot(sampler);
    if (!texture || slot < 0) return D3DERR_INVALIDCALL;
    *texture = pipeline_->textures[slot];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* m = pipeline_->Transform(state);
    if (!m || !matrix) return D3DERR_INVALIDCALL;
    *m = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* m = pipeline_->Transform(state);
    if (!m || !matrix) return D3DERR_INVALIDCALL;
    *matrix = *m;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top)
        return D3DERR_INVALIDCALL;
    pipeline_->scissor = *rect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = pipeline_->scissor;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    pipeline_->material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = pipeline_->material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || index >= kMaxLights || light->Type < 1 || light->Type > 3) return D3DERR_INVALIDCALL;
    auto& lights = pipeline_->lights;
    if (index >= lights.size()) lights.resize(index + 1);
    lights[index].light = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (!light || index >= pipeline_->lights.size() || pipeline_->lights[index].light.Type == 0)
        return D3DERR_INVALIDCALL;
    *light = pipeline_->lights[index].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    auto& lights = pipeline_->lights;
    // Enabling a light never set gives it Direct3D 9's default: a white
    // directional light along +z.
    if (index >= lights.size()) lights.resize(index + 1);
    if (lights[index].light.Type == 0) {
        D3DLIGHT9& l = lights[index].light;
        l.Type = 3;
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
    }
    lights[index].enabled = enable != 0;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // The list is read up to its end marker and no further than the bound.
    for (UINT i = 0;; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) {
            list.push_back(e);
            break;
        }
        if (i >= kMaxDeclarationElements) return D3DERR_INVALIDCALL;
        const bool typeOk = e.Type <= D3DDECLTYPE_UBYTE4;
        const bool usageOk = e.Usage <= D3DDECLUSAGE_BINORMAL || e.Usage == D3DDECLUSAGE_POSITIONT ||
                             e.Usage == D3DDECLUSAGE_COLOR;
        if (e.Stream >= gl::kMaxVertexStreams || !typeOk || !usageOk || e.Method != 0 || (e.Offset & 3) != 0 ||
            e.UsageIndex > 15 || (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex > 1))
            return D3DERR_INVALIDCALL;
        for (const D3DVERTEXELEMENT9& seen : list)
            if (seen.Usage == e.Usage && seen.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
        list.push_back(e);
    }
    auto* d = new (std::nothrow) VertexDeclaration(this, std::move(list));
    if (!d) return E_OUTOFMEMORY;
    *declaration = d;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    VertexDeclaration* d = declaration ? dynamic_cast<VertexDeclaration*>(declaration) : nullptr;
    if (declaration && (!d || d->device() != this)) return D3DERR_INVALIDCALL;
    // Pinned while set; setting an FVF lets it go.
    if (d) d->Pin();
    if (pipeline_->declaration) dynamic_cast<Pinnable*>(pipeline_->declaration)->Unpin();
    pipeline_->declaration = d;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    Trace("IDirect3DDevice9::SetFVF " + std::to_string(fvf));
    pipeline_->fvf = fvf;
    if (pipeline_->declaration) dynamic_cast<Pinnable*>(pipeline_->declaration)->Unpin();
    pipeline_->declaration = nullptr;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = pipeline_->fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (stream >= static_cast<UINT>(gl::kMaxVertexStreams) || (offset & 3) != 0) return D3DERR_INVALIDCALL;
    VertexBuffer* b = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
    if (buffer && (!b || b->device() != this)) return D3DERR_INVALIDCALL;
    if (b) b->Pin();
    if (pipeline_->streams[stream]) dynamic_cast<Pinnable*>(pipeline_->streams[stream])->Unpin();
    pipeline_->streams[stream] = buffer;
    pipeline_->offsets[stream] = offset;
    pipeline_->strides[stream] = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    IndexBuffer* b = buffer ? dynamic_cast<IndexBuffer*>(buffer) : nullptr;
    if (buffer && (!b || b->device() != this)) return D3DERR_INVALIDCALL;
    if (b) b->Pin();
    if (pipeline_->indices) dynamic_cast<Pinnable*>(pipeline_->indices)->Unpin();
    pipeline_->indices = buffer;
    return D3D_OK;
}

namespace {

template <class T, std::size_t N>
HRESULT SetRegisters(T (*registers)[N], UINT available, UINT start, const T* data, UINT count) {
    if (count == 0) return D3D_OK;
    if (!data || start >= available || count > available - start) return D3DERR_INVALIDCALL;
    std::memcpy(registers[start], data, sizeof(T) * N * count);
    return D3D_OK;
}

HRESULT SetBools(BOOL* registers, UINT available, UINT start, const BOOL* data, UINT count) {
    if (count == 0) return D3D_OK;
    if (!data || start >= available || count > available - start) return D3DERR_INVALIDCALL;
    std::memcpy(registers + start, data, sizeof(BOOL) * count);
    return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    return SetRegisters(pipeline_->vertexF, kVertexFloatConstants, start, data, count);
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
    return SetRegisters(pipeline_->vertexI, kIntConstants, start, data, count);
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    return SetBools(pipeline_->vertexB, kBoolConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    return SetRegisters(pipeline_->pixelF, kPixelFloatConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
    return SetRegisters(pipeline_->pixelI, kIntConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    return SetBools(pipeline_->pixelB, kBoolConstants, start, data, count);
}

HRESULT Device::SetMaximumFrameLatency(UINT frames) {
    if (frames > 16) return D3DERR_INVALIDCALL;
    frameLatency_ = frames == 0 ? 3 : frames;
    return D3D_OK;
}

HRESULT Device::GetMaximumFrameLatency(UINT* frames) {
    if (!frames) return D3DERR_INVALIDCALL;
    *frames = frameLatency_;
    return D3D_OK;
}

}  // namespace host::d3d9

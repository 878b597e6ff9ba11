// The device: creation over a window with its present parameters, the swap
// chain and back buffer, surfaces and textures in their pools with
// Direct3D 9's lock rules, clears, fills, copies and presentation.
#include "host/d3d9/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <unordered_map>

#include "host/d3d9/d3d9_internal.h"
#include "host/d3d9/fixed_function.h"
#include "host/gl/shader_descriptor.h"
#include "host/window/window.h"

namespace host::d3d9 {
namespace {

// Each Device adds itself here when constructed and removes itself when destroyed, so LoseAll
// reaches every live device and no other.
std::vector<Device*> g_devices;

// True only for a rectangle with area that lies wholly inside a width x height image. For a 64x32
// image, {0,0,64,32} passes, while {10,5,10,20} (no width) and {0,0,65,32} fail.
bool ValidRect(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

// Unpacks an ARGB D3DCOLOR into floats in [0,1], written in rgba order. For example, 0x80FF0000
// gives {1, 0, 0, 128/255 ≈ 0.502}. Alpha comes from the top byte but is stored last.
void ColorOf(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>(c >> 16 & 0xFF) / 255.0f;
    out[1] = static_cast<float>(c >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24 & 0xFF) / 255.0f;
}

// Counts the levels of a full mip chain: one for the largest dimension, plus one per halving down
// to 1. For 256x64x1, m starts at 256 and halves eight times, so n = 9. For 1x1x1 the loop never
// runs and n = 1.
int FullChain(UINT width, UINT height, UINT depth) {
    UINT m = std::max({width, height, depth});
    int n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

// Gives a mip level's size, never below 1. Width 5 gives 5, 2 and 1 at levels 0-2, and level 3 (5
// >> 3 = 0) still gives 1.
int LevelSize(int size, int level) { return std::max(1, size >> level); }

}  // namespace

// ---- images ----

HRESULT Image::Framebuffer(gl::Handle* out) {
    // Builds the framebuffer on first use and keeps it until Free. A texture-backed image attaches
    // its own level and layer; a renderbuffer-backed (multisampled) one attaches level and layer
    // 0. Depth formats go into the depth slot with no colour attachment, other formats into a
    // single colour slot.
    if (!framebuffer) {
        gl::Attachment a{texture ? texture : renderbuffer, texture ? level : 0, texture ? layer : 0};
        const gl::Status s = IsDepth() ? gl::CreateFramebuffer(nullptr, 0, &a, &framebuffer)
                                       : gl::CreateFramebuffer(&a, 1, nullptr, &framebuffer);
        if (s != gl::Status::Ok) return FromStatus(s);
    }
    *out = framebuffer;
    return D3D_OK;
}

// Releases only the framebuffer and renderbuffer. The GL texture is left to the image's owner (the
// Surface destructor, the TextureBase destructor or ReplaceImage), because all levels of a texture
// share one handle.
void Image::Free() {
    if (framebuffer) gl::DestroyFramebuffer(framebuffer);
    framebuffer = 0;
    if (renderbuffer) gl::DestroyRenderbuffer(renderbuffer);
    renderbuffer = 0;
}

// Hands out a pointer into `memory` for the requested rectangle or box. When the image keeps no
// shadow copy, video memory is read back first. The lock is recorded so Unlock knows which
// rectangle and slices to send back to the GL texture.
HRESULT Image::Lock(void** bits, INT* pitch, INT* slicePitch, const RECT* rect, const D3DBOX* box, DWORD flags) {
    if (!bits) return D3DERR_INVALIDCALL;
    *bits = nullptr;
    // Only one lock may be open at a time. A second Lock before Unlock fails, as does a lock on an
    // image created unlockable or any lock while the test hook lockFailing is set.
    if (!lockable || locked || GetHooks().lockFailing) return D3DERR_INVALIDCALL;
    RECT r{0, 0, width, height};
    int front = 0, back = depth;
    if (rect) {
        if (!ValidRect(*rect, width, height)) return D3DERR_INVALIDCALL;
        r = *rect;
    }
    // A box replaces any rectangle and narrows the slices to [Front, Back). VolumeTexture::LockBox
    // always passes a box and no rect. Surfaces and 2D levels pass no box and lock their single
    // slice.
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
    // An image without a shadow copy keeps `memory` empty between locks. This step fills it for
    // every slice, read from the GL texture unless the lock discards; a discarding lock gets zeros
    // instead.
    if (!shadowed && OnGpu()) {
        // Video memory read back at the lock (not when the caller discards it).
        try {
            // The buffer covers every slice, not just the locked ones, so Pitch and SlicePitch
            // offsets stay the same as for a shadowed image.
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
    // Block images are addressed by block. With blockBytes = 8 and rect {8,4,16,8}, bits = slice
    // start + Pitch()*1 + 2*8: row of blocks 1, block 2. An edge may stop off the 4-pixel grid
    // only at the image's own right or bottom edge.
    if (blockBytes) {
        // A block image is locked on whole blocks; the address is the block's.
        const bool aligned = r.left % 4 == 0 && r.top % 4 == 0 && (r.right % 4 == 0 || r.right == width) &&
                             (r.bottom % 4 == 0 || r.bottom == height);
        if (!aligned) return D3DERR_INVALIDCALL;
        *bits = memory.data() + SlicePitch() * static_cast<std::size_t>(front) +
                Pitch() * static_cast<std::size_t>(r.top / 4) + static_cast<std::size_t>(r.left / 4) * blockBytes;
    } else {
        *bits = memory.data() + SlicePitch() * static_cast<std::size_t>(front) +
                Pitch() * static_cast<std::size_t>(r.top) + static_cast<std::size_t>(r.left) * bytesPerPixel;
    }
    // Both pitch outputs are optional; surfaces and 2D levels pass no slice pitch.
    if (pitch) *pitch = static_cast<INT>(Pitch());
    if (slicePitch) *slicePitch = static_cast<INT>(SlicePitch());
    // Saved so that Unlock uploads exactly this rectangle and slice range, and can tell a
    // read-only lock from a writing one.
    locked = true;
    lockRect = r;
    lockFront = front;
    lockBack = back;
    lockFlags = flags;
    return D3D_OK;
}

// Clears the lock first. Then, for a texture-backed image, writes the locked rectangle of every
// locked slice back to the GL texture unless the lock was read-only. System-memory and scratch
// images have no texture, so their bytes live only in `memory`.
HRESULT Image::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    HRESULT hr = D3D_OK;
    if (texture && !(lockFlags & D3DLOCK_READONLY)) {
        const RECT& r = lockRect;
        // Uploads one slice at a time. A volume lock with Front 1 and Back 3 sends slices 1 and 2
        // to layers layer+1 and layer+2, each read from its slice offset plus the rectangle's
        // top-left.
        for (int z = lockFront; z < lockBack; ++z) {
            const std::uint8_t* from = memory.data() + SlicePitch() * z + Pitch() * r.top +
                                       static_cast<std::size_t>(r.left) * bytesPerPixel;
            const gl::Status s = gl::UploadTexture(texture, level, layer + z, r.left, r.top, r.right - r.left,
                                                   r.bottom - r.top, from, Pitch());
            // A failed slice does not stop the others. The result is the status of the last
            // failure, and the image is unlocked either way.
            if (s != gl::Status::Ok) hr = FromStatus(s);
        }
    }
    // Swapping with an empty vector releases the read-back copy's storage, which clear() would
    // keep. An unshadowed image therefore holds no CPU memory outside a lock.
    if (!shadowed && OnGpu()) std::vector<std::uint8_t>().swap(memory);
    return hr;
}

// ---- surfaces ----

using com::Pinnable;

// Counts a caller's default-pool resource on its device while it lives, so
// a reset can refuse while any is left.
class DefaultPoolMark {
public:
    DefaultPoolMark() = default;
    DefaultPoolMark(const DefaultPoolMark&) = delete;
    DefaultPoolMark& operator=(const DefaultPoolMark&) = delete;
    ~DefaultPoolMark() {
        if (device_) device_->DefaultResourceMade(-1);
    }
    // Counts the resource only if it is in the default pool, and only once: a second Set, or a Set
    // for another pool, changes nothing. The destructor takes back exactly the one count added
    // here.
    void Set(Device* device, D3DPOOL pool) {
        if (pool != D3DPOOL_DEFAULT || device_) return;
        device_ = device;
        device_->DefaultResourceMade(1);
    }

private:
    Device* device_ = nullptr;
};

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
        // Only a standalone surface (no forward target) counts as a live facade object and as a
        // default-pool resource. A texture level, and the device's own back and depth buffers, are
        // counted through their holder.
        if (!forward_) {
            ObjectMade();
            mark_.Set(device, image_->pool);
        }
    }
    // Always frees the framebuffer and renderbuffer. The GL texture is destroyed only when this
    // surface owns it: when it is standalone or one of the device's own buffers (Internal), never
    // when it is a texture level.
    virtual ~Surface() {
        image_->Free();
        // A texture's levels share its GL texture, which the texture frees.
        if (image_->texture && (!forward_ || Internal())) gl::DestroyTexture(image_->texture);
        if (!forward_) ObjectGone();
    }
    // Recovers the implementation behind an interface pointer. For an object of another
    // implementation the cast yields null, which every caller treats as an invalid argument.
    static Surface* From(IDirect3DSurface9* s) { return dynamic_cast<Surface*>(s); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirect3DSurface9*>(this);
        return S_OK;
    }
    // A texture level or device buffer has no count of its own. AddRef and Release go to the
    // texture or device it forwards to, so holding a level keeps its whole texture alive.
    ULONG AddRef() override { return forward_ ? forward_->AddRef() : OwnedObject::AddRef(); }
    ULONG Release() override { return forward_ ? forward_->Release() : OwnedObject::Release(); }
    // Binding a texture level (as a render target) pins its texture through container_, and a
    // standalone surface pins itself. A device buffer has neither, so the device's pin on its own
    // back buffer does nothing.
    void Pin() override {
        if (container_) container_->Pin();
        if (!forward_) OwnedObject::Pin();
    }
    // A texture level's unpin may free the texture and this surface with it.
    void Unpin() override {
        // Returns straight after the container's unpin, because that call may have destroyed this
        // surface along with its texture. Any member touched after it could already be freed.
        if (container_) return container_->Unpin();
        if (!forward_) OwnedObject::Unpin();
    }
    // Adds a count to the device before handing it out; the caller owns that count.
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    // Fills the fields in D3DSURFACE_DESC order. Multisample quality is always reported as 0 and
    // the type as a surface, even for a cube texture's level.
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        const Image& i = *image_;
        *desc = {i.format, D3DRTYPE_SURFACE, i.usage, i.pool, i.multisample, 0,
                 static_cast<UINT>(i.width), static_cast<UINT>(i.height)};
        return D3D_OK;
    }
    // Passes no box and no slice pitch, so the lock covers the single slice of a 2D image.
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
    // A reset gives the device's own surfaces new images; a caller's stale
    // pointer still finds a live surface.
    void ReplaceImage(std::unique_ptr<Image> image) {
        // Drops the old image's GL objects, its texture included, then takes the new one. The
        // surface object and its address stay the same, so pointers held by the caller or in
        // targets_ remain valid.
        image_->Free();
        if (image_->texture) gl::DestroyTexture(image_->texture);
        image_ = std::move(image);
    }
    Device* device() const { return device_; }
    // A device buffer forwards its counting to the device itself. This compares against the same
    // IUnknown pointer that MakeSwapChainImages passes as `self`.
    bool Internal() const { return forward_ == static_cast<IUnknown*>(static_cast<IDirect3DDevice9Ex*>(device_)); }

private:
    Device* device_;
    IUnknown* forward_;
    Pinnable* container_;
    std::unique_ptr<Image> image_;
    // Stays unset for texture levels and device buffers, since the constructor calls Set only for
    // a standalone surface.
    DefaultPoolMark mark_;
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
        // The texture counts as one live object however many level surfaces it holds; its level
        // surfaces do not call ObjectMade.
        ObjectMade();
    }
    // Level framebuffers are freed and the level surfaces destroyed before the shared GL texture
    // goes, because each level's framebuffer attaches that texture. The level surfaces leave the
    // texture alone, since they forward to this object.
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
        // Each level surface forwards its counts to this texture and pins through it as its
        // container, so the level lives exactly as long as the texture. The creators add all
        // levels of face 0 first, then face 1, and so on, which ImageAt's arithmetic relies on.
        surfaces_.push_back(
            std::make_unique<Surface>(device_, static_cast<Interface*>(this), std::move(image), this));
    }
    // The index is face * levels + level: for a cube with 3 levels, face 2 level 1 is
    // surfaces_[7]. A level past the chain, or a face beyond the surfaces added, yields null.
    Image* ImageAt(int face, UINT level) {
        if (level >= static_cast<UINT>(levels_)) return nullptr;
        const std::size_t i = static_cast<std::size_t>(face) * static_cast<std::size_t>(levels_) + level;
        return i < surfaces_.size() ? &surfaces_[i]->image() : nullptr;
    }
    // The AddRef goes to the texture through the level's forwarding, so the caller's surface
    // pointer keeps the texture alive until released.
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
    gl::Handle handle() const { return texture_; }
    // The creators call this after construction with the texture's pool. Only a default-pool
    // texture counts toward the device's refusal to reset.
    void MarkPool(D3DPOOL pool) { mark_.Set(device_, pool); }

protected:
    Device* device_;
    gl::Handle texture_;
    int levels_;
    D3DRESOURCETYPE type_;
    // Owned by the texture and destroyed with it; a level is handed out only together with a count
    // on the texture.
    std::vector<std::unique_ptr<Surface>> surfaces_;
    DefaultPoolMark mark_;
};

class Texture final : public TextureBase<IDirect3DTexture9> {
public:
    using TextureBase::TextureBase;
    // All levels of a 2D texture sit on face 0.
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
        // Only faces 0-5 exist. The out pointer is cleared before the refusal, so the caller never
        // sees a stale value.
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
    // Without a box the whole level is locked, every slice included, and the caller gets both the
    // row pitch and the slice pitch.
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
    // Tries each concrete texture class in turn. For any other object it returns null and leaves
    // *device and *levels unwritten, so callers preset them.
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
    // Takes ownership of the zero-filled memory and of the GL buffer handle, which is 0 for
    // system-memory and scratch buffers. Only a default-pool buffer is counted by the mark.
    Buffer(Device* device, gl::Handle buffer, std::vector<std::uint8_t> memory, Desc desc)
        : com::OwnedObject<Interface, Device>(device), device_(device), buffer_(buffer), memory_(std::move(memory)),
          desc_(desc) {
        ObjectMade();
        mark_.Set(device, desc.Pool);
    }
    // Destroys its GL buffer if it has one; the CPU copy goes with the object.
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
    // Always hands out a pointer into the CPU copy; nothing reaches the GL buffer until the last
    // matching Unlock. Locks may nest, and each one widens the range to send.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        Trace("Buffer::Lock " + std::to_string(offset) + " " + std::to_string(size) + " " + std::to_string(flags));
        if (!data) return D3DERR_INVALIDCALL;
        *data = nullptr;
        if (GetHooks().lockFailing) return D3DERR_INVALIDCALL;
        const std::size_t length = memory_.size();
        // Size 0 means from offset to the end. The test is written as size > length - offset so
        // the sum cannot overflow. For a 100-byte buffer, offset 96 with size 8 fails, and offset
        // 100 with size 0 succeeds with an empty range.
        if (offset > length || (size != 0 && size > length - offset)) return D3DERR_INVALIDCALL;
        const std::size_t end = size == 0 ? length : std::size_t{offset} + size;
        // The first open lock starts a fresh dirty range, and later nested locks widen it. For
        // example, Lock(16,32) followed by Lock(0,8) leaves [0,48).
        if (locks_ == 0) {
            dirtyBegin_ = offset;
            dirtyEnd_ = end;
            discard_ = false;
            readOnly_ = true;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, std::size_t{offset});
            dirtyEnd_ = std::max(dirtyEnd_, end);
        }
        // If any of the nested locks discards, the final upload replaces the whole store. If any
        // of them may write, the upload happens at all.
        if (flags & D3DLOCK_DISCARD) discard_ = true;
        if (!(flags & D3DLOCK_READONLY)) readOnly_ = false;
        ++locks_;
        *data = memory_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        Trace("Buffer::Unlock");
        if (locks_ == 0) return D3DERR_INVALIDCALL;
        // Uploads only on the last Unlock, only for a buffer with a GL store, and only if some
        // lock could write and the range is not empty. An Unlock with no open lock is refused.
        if (--locks_ > 0 || !buffer_ || readOnly_ || dirtyEnd_ <= dirtyBegin_) return D3D_OK;
        // A discarding lock gives the whole store anew, so a draw still
        // reading the old one is not waited for.
        if (discard_) return FromStatus(gl::UploadBuffer(buffer_, 0, memory_.size(), memory_.data(), true));
        // Otherwise only the dirty bytes go up. The [0,48) range above sends 48 bytes from offset
        // 0.
        return FromStatus(
            gl::UploadBuffer(buffer_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, memory_.data() + dirtyBegin_, false));
    }
    gl::Handle handle() const { return buffer_; }
    const std::vector<std::uint8_t>& memory() const { return memory_; }
    const Desc& desc() const { return desc_; }

private:
    Device* device_;
    gl::Handle buffer_;
    std::vector<std::uint8_t> memory_;
    Desc desc_;
    // Number of open locks: Lock increments it and Unlock decrements it.
    int locks_ = 0;
    std::size_t dirtyBegin_ = 0, dirtyEnd_ = 0;
    bool discard_ = false, readOnly_ = true;
    DefaultPoolMark mark_;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;

// ---- vertex declarations ----

class VertexDeclaration final : public com::OwnedObject<IDirect3DVertexDeclaration9, Device> {
public:
    // Keeps the validated element list, end marker included, which DrawWith reads on every draw
    // that uses this declaration.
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
    // With elements null only the count is returned, so a caller can size its array first. The
    // count includes the end marker.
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

// ---- shaders ----

// A vertex or pixel shader: a descriptor of the drawing service, parsed once
// here for its inputs and resources and once by the service.
template <class Interface>
class Shader final : public com::OwnedObject<Interface, Device> {
public:
    // Owns the compiled shader handle and keeps the caller's parsed descriptor. DrawWith reads
    // inputs and resources from the descriptor, even when the handle was compiled from a rewritten
    // form.
    Shader(Device* device, gl::Handle handle, gl::ShaderDescriptor descriptor)
        : com::OwnedObject<Interface, Device>(device), device_(device), handle_(handle),
          descriptor_(std::move(descriptor)) {
        ObjectMade();
    }
    virtual ~Shader() {
        gl::DestroyShader(handle_);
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
    Device* device() const { return device_; }
    gl::Handle handle() const { return handle_; }
    const gl::ShaderDescriptor& descriptor() const { return descriptor_; }

private:
    Device* device_;
    gl::Handle handle_;
    gl::ShaderDescriptor descriptor_;
};
using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

// ---- swap chain ----

class SwapChain final : public IDirect3DSwapChain9 {
public:
    // Not a counted object of its own: the device owns it through Internal, and it holds only a
    // plain pointer back.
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
    // Release goes to the device, so a swap chain pointer stays valid as long as the caller's
    // count keeps the device alive.
    ULONG Release() override { return device_->Release(); }
    // The dirty region and the flags are ignored; the call takes the same path as the device's own
    // Present.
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

// Holds the device's own swap-chain objects, kept apart so that a reset can replace images inside
// surfaces that outlive it.
struct Device::Internal {
    std::unique_ptr<SwapChain> swapChain;
    std::unique_ptr<Surface> backBuffer;
    std::unique_ptr<Surface> autoDepth;
    // A multisampled back buffer's resolved copy, which is what is shown.
    gl::Handle resolveTexture = 0;
    gl::Handle resolveFramebuffer = 0;
    // Destroys whichever of the two objects exists and zeroes both. It can therefore run before
    // each new swap-chain build and again at destruction.
    void FreeResolve() {
        if (resolveFramebuffer) gl::DestroyFramebuffer(resolveFramebuffer);
        if (resolveTexture) gl::DestroyTexture(resolveTexture);
        resolveFramebuffer = resolveTexture = 0;
    }
    ~Internal() { FreeResolve(); }
};

struct Device::Pipeline {
    // Slots 0-15 belong to the pixel stage and 16-19 to the vertex stage, as SamplerSlot maps
    // them.
    static constexpr int kSamplers = 20;  // 16 of the pixel stage, 4 of the vertex stage
    // Indexed directly by state number 1-255; entry 0 is unused. SetRenderState and GetRenderState
    // refuse anything outside that range.
    DWORD renderStates[256] = {};
    // Per sampler slot, indexed by sampler state type 1-13; entry 0 is unused.
    DWORD samplerStates[kSamplers][14] = {};
    // Per stage, indexed by stage state type 1-32; entry 0 is unused.
    DWORD stageStates[8][33] = {};
    // Each non-null entry holds a pin on its texture. SetTexture takes it, and SetTexture (on
    // replacement) or Unbind drops it.
    IDirect3DBaseTexture9* textures[kSamplers] = {};
    D3DMATRIX world{}, view{}, projection{}, texture[8]{};
    RECT scissor{};
    D3DMATERIAL9 material{};
    struct Light {
        D3DLIGHT9 light{};
        bool enabled = false;
    };
    // Grows up to the highest index set or enabled. An entry whose light type is 0 was never set.
    std::vector<Light> lights;
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // Each non-null stream holds a pin, as do the indices, the declaration and the shaders; Unbind
    // drops them all.
    IDirect3DVertexBuffer9* streams[gl::kMaxVertexStreams] = {};
    UINT offsets[gl::kMaxVertexStreams] = {}, strides[gl::kMaxVertexStreams] = {};
    IDirect3DIndexBuffer9* indices = nullptr;
    // Register files as the caller sets them: four components per float or integer register, one
    // BOOL per bool register. DrawWith uploads a file to its GL buffer when it is dirty.
    float vertexF[kVertexFloatConstants][4] = {}, pixelF[kPixelFloatConstants][4] = {};
    int vertexI[kIntConstants][4] = {}, pixelI[kIntConstants][4] = {};
    BOOL vertexB[kBoolConstants] = {}, pixelB[kBoolConstants] = {};
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Register files changed since their last upload: vertex float, int,
    // bool, then the pixel stage's.
    bool registersDirty[6] = {true, true, true, true, true, true};

    // Builds the state of a freshly created or reset device, with a scissor the size of the back
    // buffer and identity transforms. The depth flag chooses the first table entry's value: 1 with
    // an automatic depth buffer, 0 without.
    Pipeline(bool depth, int width, int height) {
        // Float-valued states are stored as their bit pattern in a DWORD, so they share the array
        // with integer states.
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
        // Every state not listed in the table stays 0.
        for (const auto& [state, value] : defaults) renderStates[state] = value;
        // All 20 slots get the same defaults, the vertex-stage ones included.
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
            st[26] = st[27] = st[28] = 1;  // argument 0 and the result: current
        }
        // Every transform starts as the identity, so a draw that never sets one leaves positions
        // unchanged by it.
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
        // For example, D3DVERTEXTEXTURESAMPLER0 + 2 maps to slot 18. Samplers 16 up to
        // D3DVERTEXTEXTURESAMPLER0 - 1 give -1, which every caller refuses.
        if (sampler < 16) return static_cast<int>(sampler);
        if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4)
            return 16 + static_cast<int>(sampler - D3DVERTEXTEXTURESAMPLER0);
        return -1;
    }
    // Returns null for any other transform type, and callers then refuse the call.
    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state) {
        if (state == D3DTS_WORLD) return &world;
        if (state == D3DTS_VIEW) return &view;
        if (state == D3DTS_PROJECTION) return &projection;
        if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8) return &texture[state - D3DTS_TEXTURE0];
        return nullptr;
    }
    // Drops the device's holds on textures and buffers.
    void Unbind() {
        // Drops every pin the pipeline holds and clears the pointers. States, matrices and
        // constants are left as they are, since the pipeline is about to be replaced or destroyed.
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
        if (vertexShader) dynamic_cast<Pinnable*>(vertexShader)->Unpin();
        vertexShader = nullptr;
        if (pixelShader) dynamic_cast<Pinnable*>(pixelShader)->Unpin();
        pixelShader = nullptr;
    }
};

// ---- device ----

Device::Device(IDirect3D9Ex* direct3d, bool ex, const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps)
    : direct3d_(direct3d), ex_(ex), parameters_(parameters), caps_(caps), internal_(std::make_unique<Internal>()) {
    // Keeps a count on the Direct3D object for the device's whole life; the destructor releases
    // it.
    direct3d_->AddRef();
    ObjectMade();
    g_devices.push_back(this);
}

// The order matters. Targets and the depth buffer are unpinned, and the pipeline unbound, while
// the objects they point at are still alive. Draw objects go before Internal, whose surfaces own
// the images those framebuffers attach. The count on the Direct3D object goes last.
Device::~Device() {
    for (auto*& t : targets_) {
        if (t) Surface::From(t)->Unpin();
        t = nullptr;
    }
    if (depthStencil_) Surface::From(depthStencil_)->Unpin();
    depthStencil_ = nullptr;
    if (pipeline_) pipeline_->Unbind();
    ReleaseDrawObjects();
    internal_.reset();
    g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
    direct3d_->Release();
    ObjectGone();
}

// Marks every live device lost. Each then reports D3DERR_DEVICENOTRESET through Lost until its own
// Reset succeeds.
void Device::LoseAll() {
    for (Device* d : g_devices) d->lostSeen_ = true;
}

namespace {

// Checks present parameters and fills their defaults from the window and the
// display mode.
HRESULT FillParameters(HWND window, const D3DPRESENT_PARAMETERS& p, D3DFORMAT displayFormat, const D3DCAPS9& caps,
                       D3DPRESENT_PARAMETERS* out) {
    // Fills zero sizes from the window. For example, a windowed request with width 0 on a window
    // whose client area is 800x600 comes back 800 wide, and an empty client area still yields 1.
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    // At most three back buffers, and the swap effect must lie in the range DISCARD..COPY.
    if (p.BackBufferCount > 3 || (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY))
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS filled = p;
    // A count of zero back buffers means one.
    if (filled.BackBufferCount == 0) filled.BackBufferCount = 1;
    if (filled.Windowed) {
        RECT client{};
        GetClientRect(window, &client);
        if (filled.BackBufferWidth == 0) filled.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right));
        if (filled.BackBufferHeight == 0) filled.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom));
        if (filled.BackBufferFormat == D3DFMT_UNKNOWN) filled.BackBufferFormat = displayFormat;
    } else if (filled.BackBufferWidth == 0 || filled.BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    // Only these five back-buffer formats are accepted. Any other, including a display format
    // filled in above that is not among them, gives D3DERR_NOTAVAILABLE.
    switch (filled.BackBufferFormat) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: break;
        default: return D3DERR_NOTAVAILABLE;
    }
    if (filled.MultiSampleType > D3DMULTISAMPLE_NONMASKABLE) {
        // A multisampled back buffer is never locked and its swap discards;
        // the counts are those the GL gives the format (a renderbuffer).
        if (filled.MultiSampleType > 16 || filled.MultiSampleQuality > 0 || (filled.Flags & 1) != 0 ||
            filled.SwapEffect != D3DSWAPEFFECT_DISCARD)
            return D3DERR_INVALIDCALL;
        gl::Format f{};
        gl::FormatCaps fc;
        // sampleCounts holds one bit per sample count. A type of 4 needs bit 4 set, so a format
        // the GL can only sample 2x refuses a 4x request.
        if (!MapFormat(filled.BackBufferFormat, &f) || gl::ProbeFormat(f, &fc) != gl::Status::Ok ||
            (fc.sampleCounts >> filled.MultiSampleType & 1u) == 0)
            return D3DERR_NOTAVAILABLE;
    }
    // A MaxTextureWidth of zero in the caps skips the size limit.
    if (caps.MaxTextureWidth && (filled.BackBufferWidth > caps.MaxTextureWidth ||
                                 filled.BackBufferHeight > caps.MaxTextureHeight))
        return D3DERR_NOTAVAILABLE;
    // The automatic depth format must map to a GL format described as depth; otherwise the call is
    // refused.
    if (filled.EnableAutoDepthStencil) {
        gl::Format f{};
        if (!MapFormat(filled.AutoDepthStencilFormat, &f) || !gl::DescribeFormat(f).depth) return D3DERR_INVALIDCALL;
    }
    *out = filled;
    return D3D_OK;
}

}  // namespace

// Fills the parameters, constructs the device, then builds its back buffer and depth buffer. On
// failure the half-built device is released, which destroys it, and the caller's parameters stay
// untouched. On success they receive the filled values.
HRESULT Device::Create(IDirect3D9Ex* direct3d, bool ex, HWND focus, D3DPRESENT_PARAMETERS& p,
                       const D3DDISPLAYMODE& mode, const D3DCAPS9& caps, Device** out) {
    *out = nullptr;
    // The device window wins over the focus window when both are given.
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus;
    D3DPRESENT_PARAMETERS filled{};
    const HRESULT hr = FillParameters(window, p, mode.Format, caps, &filled);
    if (Failed(hr)) return hr;
    auto* d = new (std::nothrow) Device(direct3d, ex, filled, caps);
    if (!d) return E_OUTOFMEMORY;
    d->window_ = window;
    d->displayFormat_ = mode.Format;
    d->internal_->swapChain = std::make_unique<SwapChain>(d);
    const HRESULT made = d->MakeSwapChainImages(filled);
    if (Failed(made)) {
        d->Release();
        return made;
    }
    p = filled;
    *out = d;
    return D3D_OK;
}

// The back buffer and the automatic depth buffer for the parameters, bound
// as the targets, with the viewport and the states at their initial values.
HRESULT Device::MakeSwapChainImages(const D3DPRESENT_PARAMETERS& filled) {
    // The pointer the device's own surfaces forward to; Surface::Internal compares against this
    // same value.
    IUnknown* self = static_cast<IDirect3DDevice9Ex*>(this);
    auto back = std::make_unique<Image>();
    back->format = filled.BackBufferFormat;
    // The result is not checked here, because FillParameters has already limited the back buffer
    // to formats that map.
    MapFormat(back->format, &back->glFormat);
    back->bytesPerPixel = gl::DescribeFormat(back->glFormat).bytesPerPixel;
    back->width = static_cast<int>(filled.BackBufferWidth);
    back->height = static_cast<int>(filled.BackBufferHeight);
    back->usage = D3DUSAGE_RENDERTARGET;
    // Bit 0 of Flags asks for a lockable back buffer; the multisampled path below turns it off
    // again.
    back->lockable = (filled.Flags & 1) != 0;  // the lockable-back-buffer flag
    gl::TextureDesc td;
    td.format = back->glFormat;
    td.width = back->width;
    td.height = back->height;
    // Drops any resolve objects of an earlier chain, which a chain with new parameters must not
    // reuse.
    internal_->FreeResolve();
    gl::Status s = gl::Status::Ok;
    // A multisampled chain draws into a renderbuffer and keeps a separate single-sample texture
    // and framebuffer for presentation. Other chains draw directly into a texture.
    if (filled.MultiSampleType > D3DMULTISAMPLE_NONMASKABLE) {
        // Drawn into as a multisampled renderbuffer, resolved into a texture
        // of its own at present.
        back->multisample = filled.MultiSampleType;
        back->lockable = false;
        s = gl::CreateRenderbuffer(back->glFormat, back->width, back->height,
                                   static_cast<int>(filled.MultiSampleType), &back->renderbuffer);
        if (s == gl::Status::Ok) s = gl::CreateTexture(td, &internal_->resolveTexture);
        if (s == gl::Status::Ok) {
            gl::Attachment a{internal_->resolveTexture, 0, 0};
            s = gl::CreateFramebuffer(&a, 1, nullptr, &internal_->resolveFramebuffer);
        }
        // Any partial creation is undone, so a failure leaves nothing of this chain behind.
        if (s != gl::Status::Ok) {
            back->Free();
            internal_->FreeResolve();
        }
    } else {
        s = gl::CreateTexture(td, &back->texture);
    }
    if (s != gl::Status::Ok) return FromStatus(s);
    // A reset keeps the existing surface and swaps its image, so a back-buffer pointer the caller
    // holds stays live. On the first build the surface is created.
    if (internal_->backBuffer) internal_->backBuffer->ReplaceImage(std::move(back));
    else internal_->backBuffer = std::make_unique<Surface>(this, self, std::move(back));
    // Bound as render target 0 without a pin, because the device owns this surface.
    targets_[0] = internal_->backBuffer.get();
    viewport_ = {0, 0, static_cast<LONG>(filled.BackBufferWidth), static_cast<LONG>(filled.BackBufferHeight)};
    depthRange_[0] = 0.0f;
    depthRange_[1] = 1.0f;
    // The pipeline is rebuilt in its initial state, so a reset forgets every state, transform,
    // constant and binding.
    pipeline_ = std::make_unique<Pipeline>(filled.EnableAutoDepthStencil != 0,
                                           static_cast<int>(filled.BackBufferWidth),
                                           static_cast<int>(filled.BackBufferHeight));
    if (filled.EnableAutoDepthStencil) {
        auto depth = std::make_unique<Image>();
        depth->format = filled.AutoDepthStencilFormat;
        MapFormat(depth->format, &depth->glFormat);
        depth->bytesPerPixel = gl::DescribeFormat(depth->glFormat).bytesPerPixel;
        depth->width = static_cast<int>(filled.BackBufferWidth);
        depth->height = static_cast<int>(filled.BackBufferHeight);
        depth->usage = D3DUSAGE_DEPTHSTENCIL;
        td.format = depth->glFormat;
        s = gl::CreateTexture(td, &depth->texture);
        if (s != gl::Status::Ok) return FromStatus(s);
        if (internal_->autoDepth) internal_->autoDepth->ReplaceImage(std::move(depth));
        else internal_->autoDepth = std::make_unique<Surface>(this, self, std::move(depth));
        // The depth buffer is bound without a pin, like the back buffer. If its texture creation
        // above fails, the back buffer has already been replaced and the error returns with no
        // depth buffer bound.
        depthStencil_ = internal_->autoDepth.get();
    }
    return D3D_OK;
}

// Runs in order: validate, end any scene, drop draw objects and every binding, strip an unwanted
// depth buffer, then rebuild the chain. A failure during the rebuild marks the device lost until a
// later reset succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    Trace("IDirect3DDevice9::Reset");
    if (!parameters) return D3DERR_INVALIDCALL;
    // While the test hook holds the device lost, no reset can succeed.
    if (GetHooks().lost) return D3DERR_DEVICELOST;
    // The caller must have released its default-pool resources first (an
    // extended device keeps them).
    if (!ex_ && defaultResources_ > 0) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS filled{};
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : window_;
    HRESULT hr = FillParameters(window, *parameters, displayFormat_, caps_, &filled);
    if (Failed(hr)) return hr;
    // A reset ends any open scene, so the next BeginScene is accepted.
    if (inScene_) inScene_ = false;
    // Cached framebuffers, streaming buffers, register buffers and generated programs all go,
    // because they refer to the old images. DrawWith makes them again on the next draw.
    ReleaseDrawObjects();
    for (auto*& t : targets_) {
        if (t) Surface::From(t)->Unpin();
        t = nullptr;
    }
    if (depthStencil_) Surface::From(depthStencil_)->Unpin();
    depthStencil_ = nullptr;
    if (pipeline_) pipeline_->Unbind();
    // A depth buffer the new parameters do not ask for gives up its image
    // but stays an object, so a pointer the caller kept finds no freed memory.
    if (!filled.EnableAutoDepthStencil && internal_->autoDepth) {
        auto none = std::make_unique<Image>();
        none->format = internal_->autoDepth->image().format;
        none->glFormat = internal_->autoDepth->image().glFormat;
        none->usage = D3DUSAGE_DEPTHSTENCIL;
        internal_->autoDepth->ReplaceImage(std::move(none));
    }
    hr = MakeSwapChainImages(filled);
    if (Failed(hr)) {
        // The device stays lost until a reset succeeds.
        lostSeen_ = true;
        return hr;
    }
    window_ = window;
    parameters_ = filled;
    *parameters = filled;
    // Success clears the lost mark left by LoseAll or by a failed reset.
    lostSeen_ = false;
    return D3D_OK;
}

// Only an extended device answers IID_IDirect3DDevice9Ex; the interface pointer handed out is the
// same for all three.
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

// The hook's lost state wins: D3DERR_DEVICELOST while it holds, and D3DERR_DEVICENOTRESET once
// only the mark remains.
HRESULT Device::Lost() const {
    if (GetHooks().lost) return D3DERR_DEVICELOST;
    if (lostSeen_) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

// A test countdown. With outOfMemoryAt = 3, the first two calls return false and the third returns
// true. The counter then stays at 0, so no later call fails. MakeBufferStore counts down the same
// hook.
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

// Only swap chain 0 exists. The added count goes to the device, which owns the swap chain.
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
    // Any index below BackBufferCount gives the same surface. With BackBufferCount 2, index 1
    // succeeds and index 2 fails.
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

// Shows the back buffer, resolved first if multisampled, in the given window or the device window.
// The destination defaults to the window's client area, and a source rectangle must lie inside the
// back buffer.
HRESULT Device::PresentFrom(const RECT* source, const RECT* destination, HWND window) {
    // Either lost state is refused with D3DERR_DEVICELOST, including the case where Lost reports
    // only D3DERR_DEVICENOTRESET.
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
    // Immediate presentation passes interval 0. Every other interval value, including two or more,
    // passes 1.
    const int interval = parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    if (source && !ValidRect(*source, back.width, back.height)) return D3DERR_INVALIDCALL;
    gl::Handle shown = back.texture, backFb = 0;
    HRESULT hr = back.Framebuffer(&backFb);
    if (Failed(hr)) return hr;
    // The resolve writes the whole back buffer into the resolve texture, which is then shown in
    // place of the renderbuffer.
    if (back.multisample > 1) {
        // The samples resolved, whole (a resolve takes equal rectangles).
        const RECT all{0, 0, back.width, back.height};
        const gl::Status r =
            gl::BlitFramebuffer(backFb, all, internal_->resolveFramebuffer, all, true, false, false, false);
        if (r != gl::Status::Ok) return FromStatus(r);
        shown = internal_->resolveTexture;
    }
    // A source rectangle equal to the whole back buffer is passed on as none.
    const bool whole = !source || (source->left == 0 && source->top == 0 && source->right == back.width &&
                                   source->bottom == back.height);
    // A part of the back buffer: the presentation reads only that part.
    return FromStatus(gl::Present(target, shown, dest, false, interval, whole ? nullptr : source));
}

// Scenes do not nest: BeginScene inside a scene fails, as does EndScene outside one. DrawWith
// refuses any draw outside a scene.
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
    // For example, filling {10,10,50,30} of a 64x64 image makes a 40x20 scratch texture of the
    // same format, clears it and blits it to that rectangle. The scratch objects are destroyed
    // whether or not any step failed.
    gl::Handle fb = 0;
    HRESULT hr = image.Framebuffer(&fb);
    if (Failed(hr)) return hr;
    // The whole image is cleared directly, with no scratch texture.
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
    // Only the channels being filled are blitted, so a depth-only fill leaves stencil untouched
    // and a stencil-only fill leaves depth untouched.
    if (s == gl::Status::Ok)
        s = gl::BlitFramebuffer(scratchFb, {0, 0, td.width, td.height}, fb, r, color != nullptr, depth != nullptr,
                                stencil != nullptr, false);
    if (scratchFb) gl::DestroyFramebuffer(scratchFb);
    if (scratch) gl::DestroyTexture(scratch);
    return FromStatus(s);
}

// Writes the overlap even when it is empty; the result says whether it has area. {0,0,10,10} and
// {10,0,20,10} touch but yield false.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

}  // namespace

// Each rectangle, or the viewport when none is given, is clipped to the viewport and then to each
// image, and the selected colour, depth and stencil are filled. Only render target 0 takes the
// colour.
HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    Trace("IDirect3DDevice9::Clear " + std::to_string(count) + " " + std::to_string(flags) + " " +
          std::to_string(color));
    // A count needs rectangles and rectangles need a count: count 0 with null rects is the whole
    // viewport.
    if ((count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    Surface* depthSurface = depthStencil_ ? Surface::From(depthStencil_) : nullptr;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthSurface) return D3DERR_INVALIDCALL;
    // Clearing stencil needs a depth format that has stencil bits.
    if ((flags & D3DCLEAR_STENCIL) && !gl::DescribeFormat(depthSurface->image().glFormat).stencil)
        return D3DERR_INVALIDCALL;
    // Written as a negated range test, so a NaN depth is refused as well.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    float rgba[4];
    ColorOf(color, rgba);
    // Only the low 8 bits of the stencil value are used.
    const int stencilValue = static_cast<int>(stencil & 0xFF);
    const std::vector<RECT> all{viewport_};
    const RECT* list = rects ? rects : all.data();
    const DWORD n = rects ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        RECT r{};
        // With a 640x480 viewport, rect {600,400,700,500} fills {600,400,640,480}. A rectangle
        // wholly outside is skipped without error.
        if (!Intersect(list[i], viewport_, &r)) continue;
        if (flags & D3DCLEAR_TARGET) {
            Image& target = Surface::From(targets_[0])->image();
            RECT t{};
            if (Intersect(r, {0, 0, target.width, target.height}, &t)) {
                // A failure stops at this rectangle; rectangles before it stay filled.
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

// Fills a rectangle (or the whole surface) of a video-memory colour surface that belongs to this
// device, using the same clear-or-scratch path as Clear.
HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    Trace("IDirect3DDevice9::ColorFill " + std::to_string(color));
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (!s || s->device() != this) return D3DERR_INVALIDCALL;
    Image& i = s->image();
    // Video-memory colour surfaces only: render targets and plain surfaces.
    if (i.pool != D3DPOOL_DEFAULT || i.IsDepth() || i.locked || i.multisample > 1 ||
        !(i.IsRenderTarget() || i.type == D3DRTYPE_SURFACE))
        return D3DERR_INVALIDCALL;
    // Shadowed images are refused, so a fill never leaves a CPU copy out of date.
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

// Validates a texture or surface request and settles its GL format and level count. The creators
// call it first and build nothing if it fails. A *levels of 0 asks for a full chain and is
// rewritten to that count.
HRESULT Device::CheckTextureArguments(UINT width, UINT height, UINT depth, UINT* levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, D3DRESOURCETYPE type, gl::Format* glFormat) {
    if (width == 0 || height == 0 || depth == 0) return D3DERR_INVALIDCALL;
    // Volume textures are limited by the volume extent and everything else by the maximum texture
    // width, applied to every dimension. A zero cap means no limit.
    const UINT max = type == D3DRTYPE_VOLUMETEXTURE ? caps_.MaxVolumeExtent : caps_.MaxTextureWidth;
    if (max && (width > max || height > max || depth > max)) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY))
        return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // An extended device has no managed pool.
    if (pool == D3DPOOL_MANAGED && ex_) return D3DERR_INVALIDCALL;
    // Render targets and depth buffers exist only in the default pool.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))))
        return D3DERR_INVALIDCALL;
    if (BlockBytesOf(format)) {
        // Block images: system memory only, plain or cube textures and surfaces.
        if ((pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) || type == D3DRTYPE_VOLUMETEXTURE ||
            (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
            return D3DERR_INVALIDCALL;
        *glFormat = gl::Format::BGRA8;  // never given to the drawing service
        // For example, 256x64 with levels 0 gets 9 levels, and asking for 10 is refused.
        const int full = FullChain(width, height, depth);
        if (*levels == 0) *levels = static_cast<UINT>(full);
        if (*levels > static_cast<UINT>(full)) return D3DERR_INVALIDCALL;
        // The test countdown can fail a block image too. It reports plain out-of-memory because
        // block images never live in video memory.
        if (OutOfMemoryNow()) return E_OUTOFMEMORY;
        return D3D_OK;
    }
    if (!MapFormat(format, glFormat)) return D3DERR_INVALIDCALL;
    const gl::FormatDescription& fd = gl::DescribeFormat(*glFormat);
    // A depth format must come with depth-stencil usage, and depth-stencil usage with a depth
    // format.
    if (fd.depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)) return D3DERR_INVALIDCALL;
    if (fd.depth && type == D3DRTYPE_VOLUMETEXTURE) return D3DERR_INVALIDCALL;
    gl::FormatCaps fc;
    // The GL must report the format as sampleable, and as renderable for targets and depth
    // buffers.
    if (gl::ProbeFormat(*glFormat, &fc) != gl::Status::Ok || !fc.sampleable) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !fc.renderable) return D3DERR_INVALIDCALL;
    const int full = FullChain(width, height, depth);
    if (*levels == 0) *levels = static_cast<UINT>(full);
    if (*levels > static_cast<UINT>(full)) return D3DERR_INVALIDCALL;
    // The countdown reports video-memory exhaustion for default-pool requests and plain
    // out-of-memory otherwise.
    if (OutOfMemoryNow()) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    return D3D_OK;
}

namespace {

// Describes one level or cube face of a texture, or a standalone surface, and gives it a zeroed
// CPU copy when it is lockable. The creators then attach GL objects or adjust the lock fields.
std::unique_ptr<Image> LevelImage(D3DFORMAT format, gl::Format glFormat, D3DRESOURCETYPE type, DWORD usage,
                                  D3DPOOL pool, gl::Handle texture, int level, int layer, int width, int height,
                                  int depth) {
    auto i = std::make_unique<Image>();
    i->format = format;
    i->glFormat = glFormat;
    i->bytesPerPixel = gl::DescribeFormat(glFormat).bytesPerPixel;
    i->blockBytes = BlockBytesOf(format);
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
    // Every image made lockable here keeps a shadow copy. System-memory and scratch images hold
    // their only data in it, and managed or dynamic default-pool levels keep it beside the GL
    // texture, so their locks need no read-back.
    i->shadowed = i->lockable;
    if (i->shadowed) i->memory.assign(i->SlicePitch() * static_cast<std::size_t>(depth), 0);
    return i;
}

}  // namespace

// Only default and managed pools get a GL texture with every level. System-memory and scratch
// textures live in CPU memory only (handle 0). If the texture object cannot be allocated, the GL
// texture is destroyed before returning.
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
    // System-memory and scratch textures skip this block and keep handle 0.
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
    // The pool is counted here because the constructor does not receive it.
    t->MarkPool(pool);
    // For example, 100x60 with 3 levels gives level images of 100x60, 50x30 and 25x15, all sharing
    // the one handle.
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
    t->MarkPool(pool);
    // Face is the outer loop and level the inner one, matching ImageAt's face * levels + level.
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
    // Volume textures cannot be render targets or depth buffers; this is checked before the
    // general rules.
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
    t->MarkPool(pool);
    // Level images carry D3DRTYPE_VOLUME and their own depth, so LockBox can address each slice.
    for (int l = 0; l < static_cast<int>(levels); ++l)
        t->AddImage(LevelImage(format, f, D3DRTYPE_VOLUME, usage, pool, handle, l, 0,
                               LevelSize(static_cast<int>(width), l), LevelSize(static_cast<int>(height), l),
                               LevelSize(static_cast<int>(depth), l)));
    *texture = t;
    return D3D_OK;
}

namespace {

// Makes a standalone surface that counts itself and holds the device; the caller receives its only
// count.
HRESULT MakeSurface(Device* device, std::unique_ptr<Image> image, IDirect3DSurface9** out) {
    auto* s = new (std::nothrow) Surface(device, nullptr, std::move(image));
    if (!s) return E_OUTOFMEMORY;
    *out = s;
    return D3D_OK;
}

}  // namespace

// Multisampled targets become renderbuffers and others become textures. The lockable request
// applies only to textures, and a lock then reads back from the texture, because render-target
// images keep no shadow copy.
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
    // A multisampled render target cannot be lockable.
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
        // Overrides LevelImage, which makes every render target unlockable.
        image->lockable = lockable != 0;
    }
    if (s != gl::Status::Ok) return FromStatus(s);
    return MakeSurface(this, std::move(image), surface);
}

// The discard flag is ignored, and a depth surface is never lockable.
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

// Default-pool surfaces get a texture and read back at each lock. System-memory and scratch
// surfaces are CPU images with no texture, shadowed by LevelImage.
HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*) {
    Trace("IDirect3DDevice9::CreateOffscreenPlainSurface " + std::to_string(width) + "x" + std::to_string(height) +
          " " + std::to_string(format) + " " + std::to_string(pool));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Plain surfaces have no managed pool.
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
        // Unshadowed, so memory stays empty outside locks and each lock reads the texture back.
        image->shadowed = false;
        image->memory.clear();
    }
    return MakeSurface(this, std::move(image), surface);
}

// Copies between default-pool surfaces of this device through a framebuffer blit. Depth copies
// only whole and unscaled, plain destinations take only unscaled copies of plain surfaces, and
// multisampled sides copy only unscaled.
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    Trace("IDirect3DDevice9::StretchRect " + std::to_string(filter));
    Surface* from = source ? Surface::From(source) : nullptr;
    Surface* to = dest ? Surface::From(dest) : nullptr;
    // Copying a surface onto itself is refused.
    if (!from || !to || from == to || from->device() != this || to->device() != this) return D3DERR_INVALIDCALL;
    if (filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    Image& a = from->image();
    Image& b = to->image();
    if (a.pool != D3DPOOL_DEFAULT || b.pool != D3DPOOL_DEFAULT || a.locked || b.locked) return D3DERR_INVALIDCALL;
    // Neither side may be a plain (non-target) texture level.
    if (a.shadowed || b.shadowed) return D3DERR_INVALIDCALL;
    // The source must be a standalone surface or a render target; a texture level that is not a
    // target is refused.
    if (a.type != D3DRTYPE_SURFACE && !a.IsRenderTarget()) return D3DERR_INVALIDCALL;
    const RECT ra = sourceRect ? *sourceRect : RECT{0, 0, a.width, a.height};
    const RECT rb = destRect ? *destRect : RECT{0, 0, b.width, b.height};
    if (!ValidRect(ra, a.width, a.height) || !ValidRect(rb, b.width, b.height)) return D3DERR_INVALIDCALL;
    // Unequal widths or heights make the copy scaled. 100x100 to 200x100 is scaled; {0,0,100,100}
    // to {50,50,150,150} is not.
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
    // For example, copying source {0,0,100,100} from a multisampled target to destination
    // {50,50,150,150} of another render target takes this path, because the origins differ. Equal
    // origins resolve in the single blit below.
    if (a.multisample > 1 && !depth && (ra.left != rb.left || ra.top != rb.top)) {
        // The GL resolves samples only between equal rectangles: the whole
        // image first, then the part from the resolved copy.
        gl::TextureDesc td;
        td.format = a.glFormat;
        td.width = a.width;
        td.height = a.height;
        gl::Handle whole = 0, wholeFb = 0;
        gl::Status st = gl::CreateTexture(td, &whole);
        if (st == gl::Status::Ok) {
            gl::Attachment at{whole, 0, 0};
            st = gl::CreateFramebuffer(&at, 1, nullptr, &wholeFb);
        }
        const RECT all{0, 0, a.width, a.height};
        if (st == gl::Status::Ok) st = gl::BlitFramebuffer(fa, all, wholeFb, all, true, false, false, false);
        if (st == gl::Status::Ok) st = gl::BlitFramebuffer(wholeFb, ra, fb, rb, true, false, false, false);
        if (wholeFb) gl::DestroyFramebuffer(wholeFb);
        if (whole) gl::DestroyTexture(whole);
        return FromStatus(st);
    }
    // Colour copies may filter linearly. Depth copies move depth, and stencil when the format has
    // it, always unfiltered.
    return FromStatus(gl::BlitFramebuffer(fa, ra, fb, rb, !depth, depth, stencil, filter == D3DTEXF_LINEAR && !depth));
}

// Copies a rectangle of a system-memory surface to a point in a default-pool, texture-backed image
// of the same format. When the destination keeps a shadow copy, that copy is updated too.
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
    // The destination rectangle is the source's size placed at destPoint: source {0,0,16,8} at
    // (32,4) gives {32,4,48,12}, which must lie inside the destination.
    const RECT rb{p.x, p.y, p.x + (ra.right - ra.left), p.y + (ra.bottom - ra.top)};
    if (!ValidRect(rb, b.width, b.height)) return D3DERR_INVALIDCALL;
    // The source bytes start at the rectangle's top-left in the source's CPU copy, and rows are
    // read at the source pitch.
    const std::uint8_t* bytes = a.memory.data() + a.Pitch() * ra.top + static_cast<std::size_t>(ra.left) * a.bytesPerPixel;
    const gl::Status s = gl::UploadTexture(b.texture, b.level, b.layer, rb.left, rb.top, rb.right - rb.left,
                                           rb.bottom - rb.top, bytes, a.Pitch());
    // Copied row by row, because the two images' pitches can differ.
    if (s == gl::Status::Ok && b.shadowed) {
        for (LONG y = 0; y < rb.bottom - rb.top; ++y)
            std::memcpy(b.memory.data() + b.Pitch() * (rb.top + y) + static_cast<std::size_t>(rb.left) * b.bytesPerPixel,
                        bytes + a.Pitch() * y, static_cast<std::size_t>(rb.right - rb.left) * b.bytesPerPixel);
    }
    return FromStatus(s);
}

// Copies a system-memory texture's levels into a default-pool texture of the same kind, format and
// top size. The destination may have fewer levels; each of its levels is filled from the source
// level of the same index.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    if (!source || !dest || source->GetType() != dest->GetType()) return D3DERR_INVALIDCALL;
    Device* da = nullptr;
    Device* db = nullptr;
    int la = 0, lb = 0;
    Image* a0 = TextureImage(source, 0, 0, &da, &la);
    Image* b0 = TextureImage(dest, 0, 0, &db, &lb);
    if (!a0 || !b0 || da != this || db != this) return D3DERR_INVALIDCALL;
    // Only the level 0 sizes are compared; lower levels follow from the same top size.
    if (a0->pool != D3DPOOL_SYSTEMMEM || b0->pool != D3DPOOL_DEFAULT || a0->format != b0->format ||
        a0->width != b0->width || a0->height != b0->height || a0->depth != b0->depth || la < lb)
        return D3DERR_INVALIDCALL;
    // Cube textures copy six faces; the other kinds copy one.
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
            // The shadow copy takes the source level's whole CPU copy, which has the same size
            // since the levels match.
            if (b->shadowed) b->memory = a->memory;
        }
    return D3D_OK;
}

// Reads a render target's texture into a system-memory surface.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    Trace("IDirect3DDevice9::GetRenderTargetData");
    Surface* from = renderTarget ? Surface::From(renderTarget) : nullptr;
    Surface* to = dest ? Surface::From(dest) : nullptr;
    if (!from || !to || from->device() != this || to->device() != this) return D3DERR_INVALIDCALL;
    Image& a = from->image();
    Image& b = to->image();
    // Only a single-sample, texture-backed render target may be read, and only into a
    // system-memory surface of the same format and size that is not locked.
    if (!a.IsRenderTarget() || a.multisample > 1 || !a.texture || b.pool != D3DPOOL_SYSTEMMEM ||
        a.format != b.format || a.width != b.width || a.height != b.height || b.locked)
        return D3DERR_INVALIDCALL;
    // Reads the whole level into the destination's CPU copy at the destination's pitch.
    return FromStatus(gl::ReadTexture(a.texture, a.level, a.layer, b.memory.data(), b.Pitch()));
}

// Pins the new surface before unpinning the old one, so setting the surface already bound never
// drops its last hold. Render target 0 can never be null.
HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Trace("IDirect3DDevice9::SetRenderTarget " + std::to_string(index));
    // Limited both by the caps' simultaneous target count and by the eight slots.
    if (index >= caps_.NumSimultaneousRTs || index >= 8) return D3DERR_INVALIDCALL;
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (index == 0 && !s) return D3DERR_INVALIDCALL;
    if (surface && (!s || s->device() != this || !s->image().IsRenderTarget())) return D3DERR_INVALIDCALL;
    if (s) s->Pin();
    // The cached draw framebuffer attaches the old targets, so it is dropped and DrawWith builds a
    // new one.
    DropFramebuffer();
    if (targets_[index]) Surface::From(targets_[index])->Unpin();
    targets_[index] = s;
    // Setting target 0 resets the viewport to the target's full size and the depth range to 0-1.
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
    // An empty slot reports D3DERR_NOTFOUND rather than success with null.
    if (!targets_[index]) return D3DERR_NOTFOUND;
    targets_[index]->AddRef();
    *surface = targets_[index];
    return D3D_OK;
}

// Null unbinds the depth buffer. Otherwise the surface must be this device's and have a depth
// format. The new surface is pinned before the old one is unpinned, as for render targets.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    Surface* s = surface ? Surface::From(surface) : nullptr;
    if (surface && (!s || s->device() != this || !s->image().IsDepth())) return D3DERR_INVALIDCALL;
    if (s) s->Pin();
    DropFramebuffer();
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
    // Checks a buffer request and allocates its zeroed CPU copy. For default and managed pools it
    // also makes a GL buffer filled from that copy.
    if (length == 0 || pool > D3DPOOL_SCRATCH || (pool == D3DPOOL_MANAGED && ex)) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    int& n = GetHooks().outOfMemoryAt;
    // The same countdown as Device::OutOfMemoryNow, so texture and buffer creations share one
    // count.
    if (n > 0 && --n == 0) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    try {
        memory->assign(length, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // System-memory and scratch buffers keep handle 0 and live in CPU memory only; draws stream
    // them.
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
    // Only 16- and 32-bit index formats are accepted.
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

// For example, with a 640x480 target, X 600 with Width 50 fails because 50 > 640 - 600, while
// Width 40 succeeds. The subtraction form cannot overflow for a large X.
HRESULT Device::SetViewport(const D3DVIEWPORT9* v) {
    if (!v || !targets_[0]) return D3DERR_INVALIDCALL;
    const Image& t = Surface::From(targets_[0])->image();
    // Direct3D 9 refuses a viewport that leaves the target or has no area.
    if (v->Width == 0 || v->Height == 0 || v->X >= static_cast<DWORD>(t.width) || v->Y >= static_cast<DWORD>(t.height) ||
        v->Width > static_cast<DWORD>(t.width) - v->X || v->Height > static_cast<DWORD>(t.height) - v->Y ||
        !(v->MinZ >= 0.0f && v->MinZ <= 1.0f) || !(v->MaxZ >= 0.0f && v->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    // Kept as a rectangle; GetViewport turns it back into origin and size.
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
    // Only states 1-255 fit the array.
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
    // Only sampler state types 1-13 fit the array.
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
    // Set checks the caps' blend stage count as well as the eight stages the pipeline stores; Get
    // checks only the eight.
    if (stage >= caps_.MaxTextureBlendStages || stage >= 8 || type == 0 || type > 32) return D3DERR_INVALIDCALL;
    pipeline_->stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= 8 || type == 0 || type > 32) return D3DERR_INVALIDCALL;
    *value = pipeline_->stageStates[stage][type];
    return D3D_OK;
}

// The texture must be one of this device's textures; any other is refused without touching the
// slot. The new texture is pinned before the old one is unpinned, as elsewhere.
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

// Adds a count for the caller when a texture is bound. An empty slot yields null with success.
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
    // Rectangles with no area (right == left) are accepted.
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
    // Only light types 1-3 are accepted. The list grows with default entries up to the index, and
    // their type 0 marks them as never set.
    if (!light || index >= kMaxLights || light->Type < 1 || light->Type > 3) return D3DERR_INVALIDCALL;
    auto& lights = pipeline_->lights;
    if (index >= lights.size()) lights.resize(index + 1);
    lights[index].light = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    // A light that was never set (type 0) is refused.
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
    // Enabling or disabling a light that was never set first gives it the default.
    if (lights[index].light.Type == 0) {
        D3DLIGHT9& l = lights[index].light;
        l.Type = 3;
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
    }
    lights[index].enabled = enable != 0;
    return D3D_OK;
}

// Validates elements up to the end marker. It refuses an overlong list, unknown types or usages,
// bad streams or offsets, and any usage and index pair given twice. The copy it keeps includes the
// marker.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // The list is read up to its end marker and no further than the bound.
    for (UINT i = 0;; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        // The end marker has stream 0xFF and an unused type.
        if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) {
            list.push_back(e);
            break;
        }
        // An array with no marker within kMaxDeclarationElements is refused before any element
        // past the bound is read.
        if (i >= kMaxDeclarationElements) return D3DERR_INVALIDCALL;
        const bool typeOk = e.Type <= D3DDECLTYPE_UBYTE4;
        const bool usageOk = e.Usage <= D3DDECLUSAGE_BINORMAL || e.Usage == D3DDECLUSAGE_POSITIONT ||
                             e.Usage == D3DDECLUSAGE_COLOR;
        // Offsets must be multiples of 4, and colours allow only indices 0 and 1.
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

// Setting an FVF unbinds any declaration, so draws read the FVF from then on.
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
    // Stream offsets must be multiples of 4, and strides may not exceed kMaxStreamStride.
    if (stream >= static_cast<UINT>(gl::kMaxVertexStreams) || (offset & 3) != 0 || stride > kMaxStreamStride)
        return D3DERR_INVALIDCALL;
    VertexBuffer* b = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
    if (buffer && (!b || b->device() != this)) return D3DERR_INVALIDCALL;
    // The new buffer is pinned before the old one is unpinned, so rebinding the bound buffer keeps
    // it alive. The offset and stride are stored even when the buffer is null.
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

// Copies count whole registers of N components each, starting at registers[start]. For example,
// vertex floats with start 10 and count 2 write registers 10 and 11, eight floats. A count of 0
// succeeds even with null data.
template <class T, std::size_t N>
HRESULT SetRegisters(T (*registers)[N], UINT available, UINT start, const T* data, UINT count) {
    if (count == 0) return D3D_OK;
    if (!data || start >= available || count > available - start) return D3DERR_INVALIDCALL;
    std::memcpy(registers[start], data, sizeof(T) * N * count);
    return D3D_OK;
}

// The same check as SetRegisters, with one BOOL per register.
HRESULT SetBools(BOOL* registers, UINT available, UINT start, const BOOL* data, UINT count) {
    if (count == 0) return D3D_OK;
    if (!data || start >= available || count > available - start) return D3DERR_INVALIDCALL;
    std::memcpy(registers + start, data, sizeof(BOOL) * count);
    return D3D_OK;
}

}  // namespace

// Marking the file dirty makes the next draw that uses it upload the whole file.
HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    pipeline_->registersDirty[0] = true;
    return SetRegisters(pipeline_->vertexF, kVertexFloatConstants, start, data, count);
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
    pipeline_->registersDirty[1] = true;
    return SetRegisters(pipeline_->vertexI, kIntConstants, start, data, count);
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    pipeline_->registersDirty[2] = true;
    return SetBools(pipeline_->vertexB, kBoolConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    pipeline_->registersDirty[3] = true;
    return SetRegisters(pipeline_->pixelF, kPixelFloatConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
    pipeline_->registersDirty[4] = true;
    return SetRegisters(pipeline_->pixelI, kIntConstants, start, data, count);
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    pipeline_->registersDirty[5] = true;
    return SetBools(pipeline_->pixelB, kBoolConstants, start, data, count);
}

// 0 restores the value 3, and anything above 16 is refused.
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

// ---- shaders ----

namespace {

// The register files' constant slots and sizes (in 16-byte registers).
constexpr UINT kRegisterFileSizes[6] = {Device::kVertexFloatConstants, Device::kIntConstants,
                                        Device::kBoolConstants,        Device::kPixelFloatConstants,
                                        Device::kIntConstants,         Device::kBoolConstants};
// A vertex shader's texture units start here; DrawWith maps unit 12 + k to pipeline slot 16 + k.
constexpr int kFirstVertexTextureSlot = 12;

// Reads a descriptor the caller hands as shader code; anything else (byte
// code from elsewhere among it) is refused. The size comes from the header,
// so nothing past the descriptor is read.
HRESULT ReadDescriptor(const DWORD* function, gl::ShaderStage stage, gl::ShaderDescriptor* out,
                       std::vector<std::uint8_t>* bytes) {
    // Accepts only a descriptor in the drawing service's own format. It checks the magic, reads
    // the size at byte 8, parses, checks the stage, then checks that resources fit the register
    // files and texture units. The copied bytes are exactly size long.
    if (!function) return D3DERR_INVALIDCALL;
    const auto* p = reinterpret_cast<const std::uint8_t*>(function);
    if (std::memcmp(p, gl::kShaderMagic, 4) != 0) return D3DERR_INVALIDCALL;
    std::uint32_t size = 0;
    // memcpy reads the size without needing an aligned address.
    std::memcpy(&size, p + 8, 4);
    // The size bounds both the parse and the copy. A size below the header, or above the body cap
    // plus 64 KiB, is refused.
    if (size < gl::kShaderHeaderSize || size > gl::kMaxShaderBody + 64 * 1024) return D3DERR_INVALIDCALL;
    std::string error;
    if (!gl::ParseShaderDescriptor(p, size, out, &error) || out->stage != stage) return D3DERR_INVALIDCALL;
    // The resources must fit the facade's register files and samplers.
    const int firstFile = stage == gl::ShaderStage::Vertex ? 0 : 3;
    for (const gl::ShaderResource& r : out->resources) {
        // Constant buffers are refused; a shader may use only the register files the facade keeps.
        if (r.kind == gl::ShaderResourceKind::ConstantBuffer) return D3DERR_INVALIDCALL;
        if (r.kind == gl::ShaderResourceKind::RegisterRange) {
            // A register range names a file: 0-2 for the vertex stage and 3-5 for the pixel stage,
            // in kRegisterFileSizes' order. Its count may not exceed that file's size.
            if (r.slot < firstFile || r.slot >= firstFile + 3 || r.count > kRegisterFileSizes[r.slot])
                return D3DERR_INVALIDCALL;
        } else {
            // Vertex textures may use only units from kFirstVertexTextureSlot up, pixel textures
            // units from 0, and neither may go past kMaxTextureSlots.
            const int first = stage == gl::ShaderStage::Vertex ? kFirstVertexTextureSlot : 0;
            if (r.slot < first || r.slot + r.count > gl::kMaxTextureSlots) return D3DERR_INVALIDCALL;
        }
    }
    bytes->assign(p, p + size);
    return D3D_OK;
}

}  // namespace

namespace {

// A shader object of the device from our descriptor of `stage`, compiled by
// the drawing service.
template <class Concrete, class Interface>
HRESULT MakeShader(Device* device, const DWORD* function, gl::ShaderStage stage, Interface** shader) {
    // Parses the descriptor, rewrites a vertex stage, compiles, then wraps the handle. If the
    // wrapper cannot be allocated, the handle is destroyed.
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    gl::ShaderDescriptor d;
    std::vector<std::uint8_t> bytes;
    HRESULT hr = ReadDescriptor(function, stage, &d, &bytes);
    if (Failed(hr)) return hr;
    // A vertex stage is compiled with the pixel-centre move; the object
    // keeps the caller's descriptor for its inputs and registers.
    if (stage == gl::ShaderStage::Vertex) bytes = PixelCentredVertexShader(d);
    // A rewrite that produces no bytes is refused.
    if (bytes.empty()) return D3DERR_INVALIDCALL;
    gl::Handle h = 0;
    hr = FromStatus(gl::CreateShader(bytes.data(), bytes.size(), &h));
    if (Failed(hr)) return hr;
    auto* made = new (std::nothrow) Concrete(device, h, std::move(d));
    if (!made) {
        gl::DestroyShader(h);
        return E_OUTOFMEMORY;
    }
    *shader = made;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    Trace("IDirect3DDevice9::CreateVertexShader");
    return MakeShader<VertexShader>(this, function, gl::ShaderStage::Vertex, shader);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    Trace("IDirect3DDevice9::CreatePixelShader");
    return MakeShader<PixelShader>(this, function, gl::ShaderStage::Pixel, shader);
}

namespace {

// Binds a shader of the device (pinned while bound), or none.
template <class Concrete, class Interface>
HRESULT BindShader(Device* device, Interface* shader, Interface** slot) {
    // Pins the new shader, unpins the old one, then stores; null unbinds. A shader from another
    // device or implementation is refused.
    Concrete* s = shader ? dynamic_cast<Concrete*>(shader) : nullptr;
    if (shader && (!s || s->device() != device)) return D3DERR_INVALIDCALL;
    if (s) s->Pin();
    if (*slot) dynamic_cast<Pinnable*>(*slot)->Unpin();
    *slot = shader;
    return D3D_OK;
}

template <class Interface>
HRESULT GetShader(Interface* bound, Interface** out) {
    // Adds a count for the caller when a shader is bound; none yields null with success.
    if (!out) return D3DERR_INVALIDCALL;
    *out = bound;
    if (bound) bound->AddRef();
    return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    return BindShader<VertexShader>(this, shader, &pipeline_->vertexShader);
}
HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) { return GetShader(pipeline_->vertexShader, shader); }
HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return BindShader<PixelShader>(this, shader, &pipeline_->pixelShader);
}
HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) { return GetShader(pipeline_->pixelShader, shader); }

// ---- draws ----

struct Device::Draws {
    // The cached draw framebuffer, dropped whenever the targets or the depth buffer change.
    gl::Handle framebuffer = 0;
    gl::Handle streamVertices = 0, streamIndices = 0;
    // Sizes and fill marks of the streaming buffers for system-memory and user-pointer data.
    std::size_t vertexCapacity = 0, vertexUsed = 0, indexCapacity = 0, indexUsed = 0;
    // One GL buffer per register file, made on first use and indexed like kRegisterFileSizes.
    gl::Handle registers[6] = {};
    gl::Handle fixedBlock = 0;
    // The last block sent to fixedBlock, compared byte for byte so an unchanged block is not
    // uploaded again.
    FixedFunctionConstants lastConstants{};
    bool constantsSent = false;
    struct Program {
        gl::Handle vertex = 0, pixel = 0;
    };
    // Generated programs, keyed by the bytes of their FixedFunctionKey.
    std::unordered_map<std::string, Program> programs;
    std::map<std::pair<gl::Handle, DWORD>, gl::Handle> alphaVariants;  // by pixel shader and function
    // lastKey and lastProgram skip the map lookup when the key repeats; both are reset when the
    // map is cleared.
    std::string lastKey;
    Program* lastProgram = nullptr;
};

struct Device::Source {
    D3DPRIMITIVETYPE type = 0;
    UINT primitives = 0;
    UINT startVertex = 0;
    bool indexed = false;
    INT baseVertex = 0;
    UINT startIndex = 0;
    // Index bounds given to indexed draws. User-pointer draws check every index against them.
    UINT minIndex = 0, vertexCount = 0;
    // Non-null only for the UP draws, whose bytes are streamed.
    const void* vertices = nullptr;  // user-pointer draws
    UINT stride = 0;
    const void* indices = nullptr;
    D3DFORMAT indexFormat = D3DFMT_INDEX16;
};

// Does nothing before the first draw has made draws_.
void Device::DropFramebuffer() {
    if (draws_ && draws_->framebuffer) gl::DestroyFramebuffer(draws_->framebuffer);
    if (draws_) draws_->framebuffer = 0;
}

// Destroys every GL object the draws made, then the Draws itself; the next draw starts afresh.
void Device::ReleaseDrawObjects() {
    if (!draws_) return;
    DropFramebuffer();
    if (draws_->streamVertices) gl::DestroyBuffer(draws_->streamVertices);
    if (draws_->streamIndices) gl::DestroyBuffer(draws_->streamIndices);
    for (gl::Handle h : draws_->registers)
        if (h) gl::DestroyBuffer(h);
    if (draws_->fixedBlock) gl::DestroyBuffer(draws_->fixedBlock);
    for (auto& [key, p] : draws_->programs) {
        gl::DestroyShader(p.vertex);
        gl::DestroyShader(p.pixel);
    }
    for (auto& [key, h] : draws_->alphaVariants) gl::DestroyShader(h);
    draws_.reset();
}

namespace {

// One vertex element, from a declaration or a flexible vertex format.
struct Element {
    // One vertex input with its Direct3D usage, usage index, type, stream and byte offset.
    BYTE usage = 0, index = 0, type = 0;
    WORD stream = 0, offset = 0;
};

// Float types have their exact size; every other type used here (D3DCOLOR, UBYTE4) takes four
// bytes.
int ElementBytes(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        default: return 4;  // colour, four bytes
    }
}

// Float types give their component count; every other type reads four.
int ElementComponents(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 1;
        case D3DDECLTYPE_FLOAT2: return 2;
        case D3DDECLTYPE_FLOAT3: return 3;
        default: return 4;
    }
}

// The elements of a flexible vertex format and its stride; false for codes
// without a position or with more than eight texture sets.
bool ElementsOfFvf(DWORD fvf, std::vector<Element>* out, UINT* stride) {
    // Lays the elements out on stream 0 in FVF order, each after the last. For example, XYZ |
    // DIFFUSE | TEX1 puts the position at 0, the colour at 12 and texture set 0 (two floats) at
    // 16, with stride 24.
    WORD offset = 0;
    const auto add = [&](BYTE usage, BYTE index, BYTE type) {
        out->push_back({usage, index, type, 0, offset});
        offset = static_cast<WORD>(offset + ElementBytes(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) {
        add(D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4);
    } else if (position == D3DFVF_XYZW) {
        add(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT4);
    } else if (position >= D3DFVF_XYZ && position <= D3DFVF_XYZB5 && (position & 1) == 0) {
        add(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3);
        // The number of blend weights comes from the position code. When the last beta carries
        // indices, there is one weight fewer.
        int betas = static_cast<int>(position - D3DFVF_XYZ) / 2;
        const bool lastIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        if (lastIndices && betas > 0) --betas;
        if (betas > 0) add(D3DDECLUSAGE_BLENDWEIGHT, 0, static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + betas - 1));
        if (lastIndices && position != D3DFVF_XYZ)
            add(D3DDECLUSAGE_BLENDINDICES, 0,
                (fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4);
    } else {
        return false;
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3);
    // Point size takes four bytes but makes no element, so the elements after it keep their
    // offsets.
    if (fvf & D3DFVF_PSIZE) offset = static_cast<WORD>(offset + 4);  // point sizes are not drawn
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR);
    // More than eight texture sets are refused.
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8) return false;
    for (DWORD i = 0; i < sets; ++i) {
        // Each set has two format bits, starting at bit 16: 0 gives float2, 1 float3, 2 float4 and
        // 3 float1.
        static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        add(D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i), kTypes[(fvf >> (16 + 2 * i)) & 3]);
    }
    *stride = offset;
    return true;
}

// These names are compared with shader input semantics. An unknown usage gives an empty string.
const char* SemanticOf(BYTE usage) {
    switch (usage) {
        case D3DDECLUSAGE_POSITION: return "POSITION";
        case D3DDECLUSAGE_BLENDWEIGHT: return "BLENDWEIGHT";
        case D3DDECLUSAGE_BLENDINDICES: return "BLENDINDICES";
        case D3DDECLUSAGE_NORMAL: return "NORMAL";
        case D3DDECLUSAGE_TEXCOORD: return "TEXCOORD";
        case D3DDECLUSAGE_TANGENT: return "TANGENT";
        case D3DDECLUSAGE_BINORMAL: return "BINORMAL";
        case D3DDECLUSAGE_POSITIONT: return "POSITIONT";
        case D3DDECLUSAGE_COLOR: return "COLOR";
        default: return "";
    }
}

// Looks for an exact usage and index match first. Only then does a shader input POSITION 0 fall
// back to a pretransformed position.
const Element* FindElement(const std::vector<Element>& elements, const gl::ShaderSignatureEntry& in) {
    for (const Element& e : elements)
        if (in.semantic == SemanticOf(e.usage) && in.semanticIndex == e.index) return &e;
    // A vertex stage reading POSITION takes a pretransformed position too.
    if (in.semantic == "POSITION" && in.semanticIndex == 0)
        for (const Element& e : elements)
            if (e.usage == D3DDECLUSAGE_POSITIONT) return &e;
    return nullptr;
}

void ColorOf4(D3DCOLOR c, float out[4]) { ColorOf(c, out); }

// Reinterprets the bits of a float-valued state.
float FloatOf(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Computes the row-major product a*b. Multiply(world, view) gives the matrix that applies world
// and then view to a row vector.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    *out = r;
}

// Maps Direct3D 9 blend values to GL factors. The alpha flag picks the alpha form of colour
// factors when blending the alpha channel. Any value not listed gives One.
gl::BlendFactor BlendFactorOf(DWORD v, bool alpha) {
    switch (v) {
        case 1: return gl::BlendFactor::Zero;
        case 3: return alpha ? gl::BlendFactor::SrcAlpha : gl::BlendFactor::SrcColor;
        case 4: return alpha ? gl::BlendFactor::InvSrcAlpha : gl::BlendFactor::InvSrcColor;
        case 5: return gl::BlendFactor::SrcAlpha;
        case 6: return gl::BlendFactor::InvSrcAlpha;
        case 7: return gl::BlendFactor::DestAlpha;
        case 8: return gl::BlendFactor::InvDestAlpha;
        case 9: return alpha ? gl::BlendFactor::DestAlpha : gl::BlendFactor::DestColor;
        case 10: return alpha ? gl::BlendFactor::InvDestAlpha : gl::BlendFactor::InvDestColor;
        case 11: return gl::BlendFactor::SrcAlphaSat;
        case 14: return gl::BlendFactor::BlendFactor;
        case 15: return gl::BlendFactor::InvBlendFactor;
        default: return gl::BlendFactor::One;
    }
}

// Any operation not listed adds.
gl::BlendOp BlendOpOf(DWORD v) {
    switch (v) {
        case 2: return gl::BlendOp::Subtract;
        case 3: return gl::BlendOp::RevSubtract;
        case 4: return gl::BlendOp::Min;
        case 5: return gl::BlendOp::Max;
        default: return gl::BlendOp::Add;
    }
}

// Values 1-8 map in order onto gl::Compare's first eight; anything else always passes.
gl::Compare CompareOf(DWORD v) {
    if (v < 1 || v > 8) return gl::Compare::Always;
    return static_cast<gl::Compare>(v - 1);
}

// Any address mode not listed wraps.
gl::Address AddressOf(DWORD v) {
    switch (v) {
        case 2: return gl::Address::Mirror;
        case 3: return gl::Address::Clamp;
        case 4: return gl::Address::Border;
        case 5: return gl::Address::MirrorOnce;
        default: return gl::Address::Wrap;
    }
}

// Builds a GL sampler description from one slot's sampler states.
gl::SamplerDesc SamplerOf(const DWORD* st) {
    gl::SamplerDesc d;
    d.u = AddressOf(st[D3DSAMP_ADDRESSU]);
    d.v = AddressOf(st[D3DSAMP_ADDRESSV]);
    d.w = AddressOf(st[D3DSAMP_ADDRESSW]);
    d.mag = st[D3DSAMP_MAGFILTER] >= 2 ? gl::Filter::Linear : gl::Filter::Nearest;
    d.min = st[D3DSAMP_MINFILTER] >= 2 ? gl::Filter::Linear : gl::Filter::Nearest;
    d.mipmaps = st[D3DSAMP_MIPFILTER] != 0;
    d.mip = st[D3DSAMP_MIPFILTER] >= 2 ? gl::Filter::Linear : gl::Filter::Nearest;
    if (st[D3DSAMP_MINFILTER] == 3 || st[D3DSAMP_MAGFILTER] == 3)
        d.maxAnisotropy = static_cast<float>(std::clamp<DWORD>(st[D3DSAMP_MAXANISOTROPY], 1, 16));
    const float bias = FloatOf(st[D3DSAMP_MIPMAPLODBIAS]);
    // bias == bias is false only for NaN, which becomes 0. Other biases are clamped to ±16.
    d.lodBias = bias == bias ? std::clamp(bias, -16.0f, 16.0f) : 0.0f;
    // The maximum mip level becomes the minimum LOD, capped at 16.
    d.minLod = static_cast<float>(std::min<DWORD>(st[D3DSAMP_MAXMIPLEVEL], 16));
    ColorOf4(st[D3DSAMP_BORDERCOLOR], d.border);
    return d;
}

// Vertices each bound stream can give an element, the fewest of them.
std::uint64_t VerticesAvailable(std::uint64_t size, std::uint64_t offset, std::uint64_t elementEnd,
                                std::uint64_t stride) {
    // For example, size 1000, offset 40, an element ending at byte 12 and stride 24 give (1000 -
    // 40 - 12) / 24 + 1 = 40 vertices. An element that does not fit even once gives 0. A stride of
    // 0 reads the same vertex each time, so any count fits.
    if (offset + elementEnd > size) return 0;
    if (stride == 0) return UINT64_MAX;
    return (size - offset - elementEnd) / stride + 1;
}

}  // namespace

// Draws from the bound streams, starting at startVertex; DrawWith does all the checking.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Trace("IDirect3DDevice9::DrawPrimitive " + std::to_string(type) + " " + std::to_string(startVertex) + " " +
          std::to_string(primitiveCount));
    Source s;
    s.type = type;
    s.primitives = primitiveCount;
    s.startVertex = startVertex;
    return DrawWith(s);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                     UINT startIndex, UINT primitiveCount) {
    Trace("IDirect3DDevice9::DrawIndexedPrimitive " + std::to_string(type) + " " + std::to_string(baseVertex) + " " +
          std::to_string(startIndex) + " " + std::to_string(primitiveCount));
    Source s;
    s.type = type;
    s.primitives = primitiveCount;
    s.indexed = true;
    s.baseVertex = baseVertex;
    s.minIndex = minIndex;
    s.vertexCount = vertexCount;
    s.startIndex = startIndex;
    return DrawWith(s);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    Trace("IDirect3DDevice9::DrawPrimitiveUP " + std::to_string(type) + " " + std::to_string(primitiveCount) + " " +
          std::to_string(stride));
    // A UP draw needs data and a non-zero stride within bounds. The scene and primitive-count
    // checks happen in DrawWith.
    if (!vertices || stride == 0 || stride > kMaxStreamStride) return D3DERR_INVALIDCALL;
    Source s;
    s.type = type;
    s.primitives = primitiveCount;
    s.vertices = vertices;
    s.stride = stride;
    return DrawWith(s);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    Trace("IDirect3DDevice9::DrawIndexedPrimitiveUP " + std::to_string(type) + " " + std::to_string(vertexCount) +
          " " + std::to_string(primitiveCount) + " " + std::to_string(stride));
    // Indexed UP draws also need indices, a non-zero vertex count and a 16- or 32-bit index
    // format.
    if (!vertices || !indices || stride == 0 || stride > kMaxStreamStride || vertexCount == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    Source s;
    s.type = type;
    s.primitives = primitiveCount;
    s.indexed = true;
    s.minIndex = minIndex;
    s.vertexCount = vertexCount;
    s.vertices = vertices;
    s.stride = stride;
    s.indices = indices;
    s.indexFormat = indexFormat;
    return DrawWith(s);
}

namespace {

// Writes bytes into a streaming buffer at a position that is a multiple of
// `align`; the store is orphaned and started again when full.
HRESULT Stream(gl::BufferKind kind, gl::Handle* buffer, std::size_t* capacity, std::size_t* used, const void* data,
               std::size_t size, std::size_t align, std::size_t* at) {
    // For example, used 100 with align 24 gives pos 120. A store too small for the data is
    // replaced by one of max(size, twice the capacity, 256 KiB). Data that fits the store but not
    // after pos restarts at 0 with a discarding upload.
    std::size_t pos = (*used + align - 1) / align * align;
    bool discard = false;
    if (!*buffer || size > *capacity) {
        if (*buffer) gl::DestroyBuffer(*buffer);
        *buffer = 0;
        *capacity = std::max<std::size_t>({size, *capacity * 2, 256 * 1024});
        const HRESULT hr = FromStatus(gl::CreateBuffer(kind, *capacity, true, nullptr, buffer));
        // On a failed creation the capacity returns to 0, so the next call tries to create a store
        // again.
        if (Failed(hr)) {
            *capacity = 0;
            return hr;
        }
        pos = 0;
    } else if (pos + size > *capacity) {
        pos = 0;
        discard = true;
    }
    const HRESULT hr = FromStatus(discard ? gl::UploadBuffer(*buffer, 0, size, data, true)
                                          : gl::UploadBuffer(*buffer, pos, size, data, false));
    if (Failed(hr)) return hr;
    *used = pos + size;
    *at = pos;
    return D3D_OK;
}

// The lowest and highest index of a list; false for an empty list.
template <class T>
void IndexRange(const std::uint8_t* data, std::size_t count, std::uint64_t* low, std::uint64_t* high) {
    // With count 0 the results are low = the type's maximum and high = 0.
    T lo = std::numeric_limits<T>::max(), hi = 0;
    for (std::size_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, data + i * sizeof(T), sizeof(T));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    *low = lo;
    *high = hi;
}

}  // namespace

namespace {

// The lighting half of the fixed-function block: the material, the global
// ambient, the normal matrix and the enabled lights moved into view space.
template <class PipelineT>
void FillLighting(const PipelineT& p, const D3DMATRIX& wv, FixedFunctionConstants* c) {
    // Normals go through the inverse transpose of the world-view 3 x 3 part,
    // so a scaled or sheared world keeps them perpendicular; a singular one
    // takes the part itself.
    double m[3][3], inv[3][3];
    // Builds the inverse from cofactors: inv[j][i] is the cofactor at (i,j) divided by det.
    // Storing inv[j][i] at row i then gives the inverse transpose, laid out 4x4 with 1 at [15].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = wv.m[i][j];
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::memset(c->normalMatrix, 0, sizeof c->normalMatrix);
    c->normalMatrix[15] = 1.0f;
    // A near-zero, infinite or NaN determinant falls back to the world-view part itself.
    if (std::fabs(det) > 1e-30 && std::isfinite(det)) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                inv[j][i] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c->normalMatrix[i * 4 + j] = static_cast<float>(inv[j][i]);
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c->normalMatrix[i * 4 + j] = wv.m[i][j];
    }
    const D3DMATERIAL9& mat = p.material;
    const auto put = [](const D3DCOLORVALUE& v, float out[4]) {
        out[0] = v.r;
        out[1] = v.g;
        out[2] = v.b;
        out[3] = v.a;
    };
    put(mat.Diffuse, c->materialDiffuse);
    put(mat.Ambient, c->materialAmbient);
    put(mat.Specular, c->materialSpecular);
    put(mat.Emissive, c->materialEmissive);
    c->materialPower[0] = mat.Power;
    // The global ambient comes from the ambient render state colour.
    ColorOf(p.renderStates[D3DRS_AMBIENT], c->globalAmbient);
    const D3DMATRIX& v = p.view;
    int n = 0;
    for (const auto& entry : p.lights) {
        // Only the first kFixedLights enabled lights are used, in index order, the same order
        // DrawWith uses for the key's light types.
        if (!entry.enabled || n >= kFixedLights) continue;
        const D3DLIGHT9& l = entry.light;
        FixedFunctionLight& o = c->lights[n++];
        put(l.Diffuse, o.diffuse);
        put(l.Specular, o.specular);
        put(l.Ambient, o.ambient);
        const float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
        // The position is transformed as a point: row vector times view, translation row included.
        for (int j = 0; j < 3; ++j) o.position[j] = px * v.m[0][j] + py * v.m[1][j] + pz * v.m[2][j] + v.m[3][j];
        o.position[3] = l.Range;
        double d[3], len = 0.0;
        for (int j = 0; j < 3; ++j) {
            d[j] = static_cast<double>(l.Direction.x) * v.m[0][j] + static_cast<double>(l.Direction.y) * v.m[1][j] +
                   static_cast<double>(l.Direction.z) * v.m[2][j];
            len += d[j] * d[j];
        }
        // The direction is transformed without translation, then normalised; a zero direction
        // stays zero.
        len = std::sqrt(len);
        for (int j = 0; j < 3; ++j) o.direction[j] = len > 0.0 ? static_cast<float>(d[j] / len) : 0.0f;
        o.direction[3] = l.Falloff;
        o.attenuation[0] = l.Attenuation0;
        o.attenuation[1] = l.Attenuation1;
        o.attenuation[2] = l.Attenuation2;
        // Stores the cosines of half the inner and outer cone angles.
        o.spot[0] = static_cast<float>(std::cos(static_cast<double>(l.Theta) / 2.0));
        o.spot[1] = static_cast<float>(std::cos(static_cast<double>(l.Phi) / 2.0));
    }
}

}  // namespace

HRESULT Device::DrawWith(const Source& src) {
    // Validates the draw, picks the programs, fills the constant block, binds resources, builds
    // the vertex layout, streams CPU data, checks indices against the vertex data, then sets the
    // target and states and draws.
    if (src.type < D3DPT_POINTLIST || src.type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (src.primitives > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    if (src.primitives == 0) return D3D_OK;
    // A lost device draws nothing and says nothing.
    if (Lost() != D3D_OK) return D3D_OK;
    static const gl::Topology kTopologies[] = {gl::Topology::Points, gl::Topology::Lines, gl::Topology::LineStrip,
                                               gl::Topology::Triangles, gl::Topology::TriangleStrip,
                                               gl::Topology::TriangleFan};
    // Vertices or indices the draw reads, by type: POINTLIST n, LINELIST 2n, LINESTRIP n+1,
    // TRIANGLELIST 3n, strips and fans n+2. For example, 10 triangles in a strip read 12.
    const std::uint64_t n = src.primitives;
    const std::uint64_t counts[] = {n, 2 * n, n + 1, 3 * n, n + 2, n + 2};
    const std::uint64_t count = counts[src.type - 1];
    Pipeline& p = *pipeline_;
    // The draw objects are made on the first draw after creation or a reset.
    if (!draws_) {
        draws_ = std::make_unique<Draws>();
    }
    Draws& dr = *draws_;

    // The vertex elements.
    std::vector<Element> elements;
    UINT fvfStride = 0;
    // A bound declaration wins over the FVF, and its end marker is skipped.
    if (auto* decl = p.declaration ? dynamic_cast<VertexDeclaration*>(p.declaration) : nullptr) {
        for (const D3DVERTEXELEMENT9& e : decl->elements())
            if (e.Stream != 0xFF) elements.push_back({e.Usage, e.UsageIndex, e.Type, e.Stream, e.Offset});
    } else if (!ElementsOfFvf(p.fvf, &elements, &fvfStride)) {
        return D3DERR_INVALIDCALL;
    }
    const bool user = src.vertices != nullptr;
    // UP draws read from stream 0 only.
    if (user && src.stride == 0) return D3DERR_INVALIDCALL;
    for (const Element& e : elements)
        if (user && e.stream != 0) return D3DERR_INVALIDCALL;

    // The programs: the caller's shaders, the generated stages for the rest.
    auto* vs = p.vertexShader ? dynamic_cast<VertexShader*>(p.vertexShader) : nullptr;
    auto* ps = p.pixelShader ? dynamic_cast<PixelShader*>(p.pixelShader) : nullptr;
    // The draw counts as pretransformed if any element is POSITIONT. This affects the program key
    // and the depth range.
    bool pretransformed = false;
    for (const Element& e : elements) pretransformed |= e.usage == D3DDECLUSAGE_POSITIONT;
    gl::Handle textures[gl::kMaxTextureSlots] = {};
    gl::SamplerDesc samplerDescs[gl::kMaxTextureSlots];
    const gl::SamplerDesc* samplers[gl::kMaxTextureSlots] = {};
    // Binds a slot's texture to a unit. Returns 0 when nothing is bound or the texture has no GL
    // store, 1 for 2D, 2 for cube and 3 for volume.
    const auto bindTexture = [&](int unit, int slot) {
        IDirect3DBaseTexture9* t = p.textures[slot];
        if (!t) return 0;
        Device* owner = nullptr;
        int levels = 0;
        Image* image = TextureImage(t, 0, 0, &owner, &levels);
        if (!image || !image->texture) return 0;
        textures[unit] = image->texture;
        samplerDescs[unit] = SamplerOf(p.samplerStates[slot]);
        samplers[unit] = &samplerDescs[unit];
        const D3DRESOURCETYPE type = t->GetType();
        return type == D3DRTYPE_CUBETEXTURE ? 2 : type == D3DRTYPE_VOLUMETEXTURE ? 3 : 1;
    };

    const gl::ShaderDescriptor* vertexDescriptor = vs ? &vs->descriptor() : nullptr;
    gl::Handle vertexHandle = vs ? vs->handle() : 0, pixelHandle = ps ? ps->handle() : 0;
    // A generated program is used whenever either shader is absent; a caller's shader replaces its
    // half of it.
    bool fixed = !vs || !ps;
    bool litNormals = false;  // the generated stage reads the normal
    if (fixed) {
        FixedFunctionKey key;
        key.pretransformed = pretransformed;
        for (const Element& e : elements) {
            if (e.usage == D3DDECLUSAGE_COLOR && e.index == 0) key.hasDiffuse = 1;
            if (e.usage == D3DDECLUSAGE_COLOR && e.index == 1) key.hasSpecular = 1;
            if (e.usage == D3DDECLUSAGE_NORMAL && e.index == 0) key.hasNormal = 1;
            if (e.usage == D3DDECLUSAGE_TEXCOORD && e.index < 8)
                key.texCoordSizes[e.index] = static_cast<std::uint8_t>(ElementComponents(e.type));
        }
        const DWORD* rs = p.renderStates;
        // Lighting applies only to untransformed vertices with the lighting state on.
        if (rs[D3DRS_LIGHTING] && !pretransformed) {
            key.lighting = 1;
            for (const Pipeline::Light& l : p.lights) {
                if (!l.enabled || key.lightCount >= kFixedLights) continue;
                key.lightTypes[key.lightCount++] = static_cast<std::uint8_t>(l.light.Type);
            }
            key.specularLighting = rs[D3DRS_SPECULARENABLE] != 0;
            key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
            key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
            // Colour sources count only with vertex colours switched on.
            const auto source = [&](DWORD state) {
                const DWORD v = rs[state];
                return static_cast<std::uint8_t>(rs[D3DRS_COLORVERTEX] && v <= 2 ? v : 0);
            };
            key.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
            key.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
            key.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
            key.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
        }
        if (ps) {
            for (const gl::ShaderSignatureEntry& in : ps->descriptor().inputs)
                if (in.type == gl::ShaderValueType::Float && !in.name.empty() &&
                    (in.semantic == "COLOR" || in.semantic == "TEXCOORD"))
                    key.pixelInputs.push_back(in);
        }
        if (!ps) {
            // Covers stages up to the smaller of the caps' count and kFixedStages, stopping at the
            // first disabled colour operation. Stage i samples pipeline slot i.
            const DWORD stages = std::min<DWORD>(caps_.MaxTextureBlendStages, kFixedStages);
            for (DWORD i = 0; i < stages; ++i) {
                const DWORD* st = p.stageStates[i];
                if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
                FixedStage& f = key.stages[i];
                // Operations above 26 become 2, and arguments keep only the masked bits.
                const auto op = [](DWORD v) { return static_cast<std::uint8_t>(v <= 26 ? v : 2); };
                const auto arg = [](DWORD v) { return static_cast<std::uint8_t>(v & 0x37); };
                f.colorOp = op(st[D3DTSS_COLOROP]);
                f.colorArg0 = arg(st[D3DTSS_COLORARG0]);
                f.colorArg1 = arg(st[D3DTSS_COLORARG1]);
                f.colorArg2 = arg(st[D3DTSS_COLORARG2]);
                f.alphaOp = op(st[D3DTSS_ALPHAOP]);
                f.alphaArg0 = arg(st[D3DTSS_ALPHAARG0]);
                f.alphaArg1 = arg(st[D3DTSS_ALPHAARG1]);
                f.alphaArg2 = arg(st[D3DTSS_ALPHAARG2]);
                f.resultTemp = st[D3DTSS_RESULTARG] == D3DTA_TEMP;
                // Uses the low 16 bits of the texture coordinate index, capped at 7.
                f.texCoord = static_cast<std::uint8_t>(std::min<DWORD>(st[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
                const DWORD flags = st[D3DTSS_TEXTURETRANSFORMFLAGS];
                f.transform = static_cast<std::uint8_t>(std::min<DWORD>(flags & 0xFF, 4));
                f.projected = f.transform && (flags & D3DTTFF_PROJECTED) != 0;
                f.textureKind = static_cast<std::uint8_t>(bindTexture(static_cast<int>(i), static_cast<int>(i)));
                key.stageCount = static_cast<std::uint8_t>(i + 1);
            }
            key.specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
            // The alpha test goes into the generated pixel stage when testing is on and the
            // function is not ALWAYS; the function is clamped to 1-8.
            if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
                key.alphaFunc = static_cast<std::uint8_t>(std::clamp<DWORD>(rs[D3DRS_ALPHAFUNC], 1, 8));
            if (rs[D3DRS_FOGENABLE]) {
                const DWORD table = rs[D3DRS_FOGTABLEMODE] <= 3 ? rs[D3DRS_FOGTABLEMODE] : 0;
                const DWORD vertex = rs[D3DRS_FOGVERTEXMODE] <= 3 ? rs[D3DRS_FOGVERTEXMODE] : 0;
                // Table fog wins. Otherwise vertex fog is used, unless the vertices are
                // pretransformed or vertex fog is off, in which case the factor comes from the
                // specular alpha.
                if (table) {
                    key.fogMode = static_cast<std::uint8_t>(table);
                } else if (pretransformed || vertex == D3DFOG_NONE) {
                    // Without a fog formula the factor is the specular alpha.
                    key.fogMode = D3DFOG_LINEAR;
                    key.fogFromSpecular = 1;
                } else {
                    key.fogMode = static_cast<std::uint8_t>(vertex);
                }
            }
        }
        litNormals = key.lighting && key.hasNormal;
        // Keys are compared as byte strings: the same bytes reuse the same program.
        const std::string bytes = key.Bytes();
        Draws::Program* program = nullptr;
        if (dr.lastProgram && dr.lastKey == bytes) {
            program = dr.lastProgram;
        } else {
            auto it = dr.programs.find(bytes);
            if (it == dr.programs.end()) {
                // A program that makes ever new keys is bounded: the cache starts again.
                if (dr.programs.size() >= 512) {
                    for (auto& [k, v] : dr.programs) {
                        gl::DestroyShader(v.vertex);
                        gl::DestroyShader(v.pixel);
                    }
                    dr.programs.clear();
                    dr.lastProgram = nullptr;
                    dr.lastKey.clear();
                }
                std::vector<std::uint8_t> vbytes, pbytes;
                GenerateFixedFunction(key, &vbytes, &pbytes);
                Draws::Program made;
                gl::Status st = gl::CreateShader(vbytes.data(), vbytes.size(), &made.vertex);
                if (st == gl::Status::Ok) st = gl::CreateShader(pbytes.data(), pbytes.size(), &made.pixel);
                if (st != gl::Status::Ok) {
                    gl::DestroyShader(made.vertex);
                    return FromStatus(st);
                }
                // unordered_map nodes keep their addresses, so program stays valid until the map
                // is cleared.
                it = dr.programs.emplace(bytes, made).first;
            }
            program = &it->second;
            dr.lastKey = bytes;
            dr.lastProgram = program;
        }
        if (!vs) vertexHandle = program->vertex;
        if (!ps) pixelHandle = program->pixel;

    }

    // Direct3D 9 tests alpha after a pixel shader too: the caller's shader
    // runs inside a variant that tests its first output.
    const DWORD* states = p.renderStates;
    // Only when the pixel shader has at least one output to test.
    const bool alphaTested =
        ps && states[D3DRS_ALPHATESTENABLE] && states[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS && !ps->descriptor().outputs.empty();
    if (alphaTested) {
        const DWORD func = std::clamp<DWORD>(states[D3DRS_ALPHAFUNC], 1, 8);
        const auto key = std::make_pair(ps->handle(), func);
        auto it = dr.alphaVariants.find(key);
        if (it == dr.alphaVariants.end()) {
            // The variant cache is bounded at 256 and emptied when full.
            if (dr.alphaVariants.size() >= 256) {
                for (auto& [k, h] : dr.alphaVariants) gl::DestroyShader(h);
                dr.alphaVariants.clear();
            }
            const std::vector<std::uint8_t> bytes = AlphaTestedPixelShader(ps->descriptor(), static_cast<int>(func));
            gl::Handle h = 0;
            const HRESULT hr = FromStatus(gl::CreateShader(bytes.data(), bytes.size(), &h));
            if (Failed(hr)) return hr;
            it = dr.alphaVariants.emplace(key, h).first;
        }
        pixelHandle = it->second;
    }

    // The constant block is built for generated stages, alpha-tested variants and any caller
    // vertex shader.
    if (fixed || alphaTested || vs) {
        const DWORD* rs = states;
        // The block of the values the program reads.
        FixedFunctionConstants c{};
        D3DMATRIX wv{}, wvp{};
        Multiply(p.world, p.view, &wv);
        Multiply(wv, p.projection, &wvp);
        std::memcpy(c.worldViewProjection, &wvp, sizeof wvp);
        std::memcpy(c.worldView, &wv, sizeof wv);
        for (int i = 0; i < 8; ++i) std::memcpy(c.texture[i], &p.texture[i], sizeof(D3DMATRIX));
        // vw and vh are the viewport size, and 2/vw maps a pixel to clip units.
        const float vw = static_cast<float>(viewport_.right - viewport_.left);
        const float vh = static_cast<float>(viewport_.bottom - viewport_.top);
        c.viewport[0] = static_cast<float>(viewport_.left);
        c.viewport[1] = static_cast<float>(viewport_.top);
        c.viewport[2] = 2.0f / vw;
        c.viewport[3] = 2.0f / vh;
        // Direct3D 9's pixel centres lie on whole positions: half a pixel
        // right and down in the drawing service's convention.
        c.pixelNudge[0] = 1.0f / vw;
        // For example, in a 640-wide viewport one pixel spans 2/640 clip units, so a nudge of
        // 1/640 is half a pixel. The y nudge has the opposite sign so the move is downward.
        c.pixelNudge[1] = -1.0f / vh;
        ColorOf4(rs[D3DRS_TEXTUREFACTOR], c.textureFactor);
        ColorOf4(rs[D3DRS_FOGCOLOR], c.fogColor);
        const float start = FloatOf(rs[D3DRS_FOGSTART]), end = FloatOf(rs[D3DRS_FOGEND]);
        c.fogParameters[0] = start;
        c.fogParameters[1] = end;
        c.fogParameters[2] = FloatOf(rs[D3DRS_FOGDENSITY]);
        // Equal fog start and end give 0 rather than a division by zero.
        c.fogParameters[3] = end != start ? 1.0f / (end - start) : 0.0f;
        c.alphaReference[0] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
        // The lighting fields are filled only when lighting is on and stay zero otherwise.
        if (rs[D3DRS_LIGHTING]) FillLighting(p, wv, &c);
        // The buffer is created holding the first block; after that it is uploaded only when the
        // block's bytes change.
        if (!dr.fixedBlock) {
            const HRESULT hr = FromStatus(gl::CreateBuffer(gl::BufferKind::Constant, sizeof c, true, &c, &dr.fixedBlock));
            if (Failed(hr)) return hr;
            dr.lastConstants = c;
        } else if (std::memcmp(&c, &dr.lastConstants, sizeof c) != 0) {
            const HRESULT hr = FromStatus(gl::UploadBuffer(dr.fixedBlock, 0, sizeof c, &c, true));
            if (Failed(hr)) return hr;
            dr.lastConstants = c;
        }
    }

    gl::DrawCall call;
    call.vertexShader = vertexHandle;
    call.pixelShader = pixelHandle;
    call.topology = kTopologies[src.type - 1];
    if (fixed || alphaTested || vs) call.constants[kFixedFunctionSlot] = dr.fixedBlock;

    // The caller's shaders: their samplers and register files.
    const auto bindResources = [&](const gl::ShaderDescriptor& d, bool vertexStage) -> HRESULT {
        for (const gl::ShaderResource& r : d.resources) {
            if (r.kind == gl::ShaderResourceKind::Texture) {
                for (int i = 0; i < r.count; ++i) {
                    const int unit = r.slot + i;
                    // Vertex-stage units map past the pixel samplers: for example, vertex unit 13
                    // reads pipeline slot 17.
                    const int slot = vertexStage ? 16 + unit - kFirstVertexTextureSlot : unit;
                    bindTexture(unit, slot);
                }
                continue;
            }
            const int file = r.slot;
            // A register file's buffer is made on first need and marked dirty, so it is filled
            // right away.
            if (!dr.registers[file]) {
                const HRESULT hr = FromStatus(gl::CreateBuffer(gl::BufferKind::Constant, kRegisterFileSizes[file] * 16u,
                                                               true, nullptr, &dr.registers[file]));
                if (Failed(hr)) return hr;
                p.registersDirty[file] = true;
            }
            if (p.registersDirty[file]) {
                std::vector<std::int32_t> words;
                const void* data = nullptr;
                switch (file) {
                    case 0: data = p.vertexF; break;
                    case 1: data = p.vertexI; break;
                    case 3: data = p.pixelF; break;
                    case 4: data = p.pixelI; break;
                    default: {
                        // Booleans take the x of an integer register each.
                        const BOOL* b = file == 2 ? p.vertexB : p.pixelB;
                        // Each bool takes the x of a four-int register: bool k sits at word 4k.
                        words.assign(kBoolConstants * 4, 0);
                        for (UINT k = 0; k < kBoolConstants; ++k) words[k * 4] = b[k] ? 1 : 0;
                        data = words.data();
                    }
                }
                const HRESULT hr =
                    FromStatus(gl::UploadBuffer(dr.registers[file], 0, kRegisterFileSizes[file] * 16u, data, true));
                if (Failed(hr)) return hr;
                p.registersDirty[file] = false;
            }
            // Bound at the constant slot equal to the file's index.
            call.constants[file] = dr.registers[file];
        }
        return D3D_OK;
    };
    if (vs) {
        const HRESULT hr = bindResources(vs->descriptor(), true);
        if (Failed(hr)) return hr;
    }
    if (ps) {
        const HRESULT hr = bindResources(ps->descriptor(), false);
        if (Failed(hr)) return hr;
    }
    std::copy(std::begin(textures), std::end(textures), std::begin(call.textures));
    std::copy(std::begin(samplers), std::end(samplers), std::begin(call.samplers));

    // The layout: each input of the vertex stage from its element.
    gl::VertexLayout layout;
    gl::ShaderDescriptor generated;
    if (!vertexDescriptor) {
        // The generated stage's inputs follow the elements it was made from.
        for (const Element& e : elements) {
            gl::ShaderSignatureEntry in;
            in.semantic = SemanticOf(e.usage);
            in.semanticIndex = e.index;
            // Generated inputs cover the position, the normal only when lit, colours and texture
            // coordinates 0-7. Other elements get no input.
            if (e.usage == D3DDECLUSAGE_POSITION || e.usage == D3DDECLUSAGE_POSITIONT) in.location = kLocPosition;
            else if (e.usage == D3DDECLUSAGE_NORMAL && e.index == 0 && litNormals) in.location = kLocNormal;
            else if (e.usage == D3DDECLUSAGE_COLOR) in.location = static_cast<std::uint8_t>(kLocColor0 + e.index);
            else if (e.usage == D3DDECLUSAGE_TEXCOORD && e.index < 8)
                in.location = static_cast<std::uint8_t>(kLocTexCoord0 + e.index);
            else
                continue;
            generated.inputs.push_back(in);
        }
        vertexDescriptor = &generated;
    }
    // Starts unlimited and shrinks to the fewest vertices any bound stream can give.
    std::uint64_t available = UINT64_MAX;
    VertexBuffer* systemStreams[gl::kMaxVertexStreams] = {};
    for (const gl::ShaderSignatureEntry& in : vertexDescriptor->inputs) {
        const Element* e = FindElement(elements, in);
        if (!e) continue;  // GL's default of (0, 0, 0, 1), as Direct3D 9 reads a missing element
        // A layout with more inputs than GL attributes is refused.
        if (layout.count >= gl::kMaxVertexAttribs) return D3DERR_INVALIDCALL;
        gl::VertexAttrib& a = layout.attribs[layout.count++];
        a.location = in.location;
        a.stream = static_cast<std::uint8_t>(e->stream);
        a.offset = e->offset;
        a.components = static_cast<std::uint8_t>(ElementComponents(e->type));
        a.type = e->type == D3DDECLTYPE_D3DCOLOR ? gl::AttribType::UByteNormBgra
                 : e->type == D3DDECLTYPE_UBYTE4 ? gl::AttribType::UByte
                                                 : gl::AttribType::Float;
        // The element's end is its offset plus its size in bytes, the last byte it reads in one
        // vertex.
        const std::uint64_t end = std::uint64_t{e->offset} + static_cast<std::uint64_t>(ElementBytes(e->type));
        if (!user) {
            auto* b = p.streams[e->stream] ? dynamic_cast<VertexBuffer*>(p.streams[e->stream]) : nullptr;
            if (!b) return D3DERR_INVALIDCALL;
            // A stream set with stride 0 and no declaration takes the FVF stride.
            const UINT stride = p.strides[e->stream] || p.declaration ? p.strides[e->stream] : fvfStride;
            // Every element's stream narrows `available`, which bounds both plain and indexed
            // draws below.
            available = std::min(available, VerticesAvailable(b->memory().size(), p.offsets[e->stream], end, stride));
            call.vertexBuffers[e->stream] = b->handle();
            call.offsets[e->stream] = p.offsets[e->stream];
            call.strides[e->stream] = stride;
            // A system-memory buffer has no GL handle and is streamed below.
            if (!b->handle()) systemStreams[e->stream] = b;
        } else if (end > src.stride) {
            return D3DERR_INVALIDCALL;
        }
    }
    call.layout = &layout;

    // System-memory buffers have no GL store: their bytes from the stream
    // offset on go through the streaming buffer, all of a draw's in one run
    // of it, so starting the store again cannot drop one of them.
    std::size_t systemBytes = 0;
    for (VertexBuffer* b : systemStreams)
        if (b) systemBytes += b->memory().size() + 4;
    if (systemBytes) {
        if (!dr.streamVertices || systemBytes > dr.vertexCapacity) {
            if (dr.streamVertices) gl::DestroyBuffer(dr.streamVertices);
            dr.streamVertices = 0;
            dr.vertexCapacity = std::max<std::size_t>({systemBytes, dr.vertexCapacity * 2, 256 * 1024});
            dr.vertexUsed = 0;
            const HRESULT hr = FromStatus(
                gl::CreateBuffer(gl::BufferKind::Vertex, dr.vertexCapacity, true, nullptr, &dr.streamVertices));
            if (Failed(hr)) {
                dr.vertexCapacity = 0;
                return hr;
            }
        }
        // If the draw's bytes do not fit after vertexUsed, the run starts at 0 with one orphaning
        // upload for the first buffer. Later buffers follow at aligned positions in the same
        // store.
        bool orphan = dr.vertexUsed + systemBytes > dr.vertexCapacity;
        if (orphan) dr.vertexUsed = 0;
        for (int s = 0; s < gl::kMaxVertexStreams; ++s) {
            VertexBuffer* b = systemStreams[s];
            if (!b) continue;
            // The copy starts at the stream offset, so call.offsets points at the copied bytes
            // directly. An offset past the end copies nothing.
            const std::size_t from = std::min<std::size_t>(p.offsets[s], b->memory().size());
            const std::size_t at = (dr.vertexUsed + 3) & ~std::size_t{3};
            const std::size_t size = b->memory().size() - from;
            if (size) {
                const HRESULT hr = FromStatus(orphan ? gl::UploadBuffer(dr.streamVertices, 0, size, b->memory().data() + from, true)
                                                     : gl::UploadBuffer(dr.streamVertices, at, size,
                                                                        b->memory().data() + from, false));
                if (Failed(hr)) return hr;
            }
            orphan = false;
            dr.vertexUsed = at + size;
            call.vertexBuffers[s] = dr.streamVertices;
            call.offsets[s] = static_cast<std::uint32_t>(at);
        }
    }

    // Vertices and indices, with every vertex a draw reads inside its streams.
    if (count > static_cast<std::uint64_t>(INT32_MAX)) return D3DERR_INVALIDCALL;
    // count has already been checked to fit an int.
    call.count = static_cast<int>(count);
    if (!src.indexed) {
        if (user) {
            std::size_t at = 0;
            const void* data = src.vertices;
            // Direct3D 9 draws a line's last pixel when the end point lies on
            // that pixel's diamond corner, and not the first pixel's when the
            // start does; the drawing service stops short of the one and,
            // after the round trip through clip space, may take the other.
            // Both ends of a screen-space line move a hair along it.
            std::vector<std::uint8_t> moved;
            const Element* position = nullptr;
            for (const Element& e : elements)
                if (e.usage == D3DDECLUSAGE_POSITIONT && e.stream == 0 && e.type == D3DDECLTYPE_FLOAT4) position = &e;
            // Applies only to screen-space line lists drawn without a vertex shader, whose
            // position sits in stream 0 as four floats.
            if (src.type == D3DPT_LINELIST && !vs && position && position->offset + 8u <= src.stride) {
                const auto* bytes = static_cast<const std::uint8_t*>(src.vertices);
                moved.assign(bytes, bytes + count * src.stride);
                for (std::uint64_t v = 0; v + 1 < count; v += 2) {
                    float a[2], b[2];
                    std::uint8_t* start = moved.data() + v * src.stride + position->offset;
                    std::uint8_t* end = moved.data() + (v + 1) * src.stride + position->offset;
                    std::memcpy(a, start, sizeof a);
                    std::memcpy(b, end, sizeof b);
                    const float dx = b[0] - a[0], dy = b[1] - a[1];
                    const float major = std::max(std::fabs(dx), std::fabs(dy));
                    if (!(major > 0.0f) || !std::isfinite(major)) continue;
                    // For example, a line from (0,0) to (10,5) has major 10, so both ends move by
                    // (0.0625, 0.03125), to (0.0625, 0.03125) and (10.0625, 5.03125).
                    constexpr float kHair = 1.0f / 16.0f;
                    for (float* p : {a, b}) {
                        p[0] += dx / major * kHair;
                        p[1] += dy / major * kHair;
                    }
                    std::memcpy(start, a, sizeof a);
                    std::memcpy(end, b, sizeof b);
                }
                data = moved.data();
            }
            // Aligned to the stride, so at / stride is the exact index of the first copied vertex.
            const HRESULT hr = Stream(gl::BufferKind::Vertex, &dr.streamVertices, &dr.vertexCapacity, &dr.vertexUsed,
                                      data, count * src.stride, src.stride, &at);
            if (Failed(hr)) return hr;
            for (int i = 0; i < layout.count; ++i) layout.attribs[i].stream = 0;
            call.vertexBuffers[0] = dr.streamVertices;
            call.strides[0] = src.stride;
            call.first = static_cast<int>(at / src.stride);
        } else {
            // The vertex range must fit every stream. With 40 available, start 30 and count 12 is
            // refused.
            if (std::uint64_t{src.startVertex} + count > available) return D3DERR_INVALIDCALL;
            call.first = static_cast<int>(src.startVertex);
        }
    } else {
        const std::uint8_t* indexBytes = nullptr;
        int indexSize = 2;
        if (user) {
            indexSize = src.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
            indexBytes = static_cast<const std::uint8_t*>(src.indices);
        } else {
            auto* ib = p.indices ? dynamic_cast<IndexBuffer*>(p.indices) : nullptr;
            if (!ib) return D3DERR_INVALIDCALL;
            indexSize = ib->desc().Format == D3DFMT_INDEX32 ? 4 : 2;
            // For example, 16-bit indices with startIndex 10 and count 30 need 80 bytes of the
            // buffer.
            const std::uint64_t end = (std::uint64_t{src.startIndex} + count) * static_cast<std::uint64_t>(indexSize);
            if (end > ib->memory().size()) return D3DERR_INVALIDCALL;
            indexBytes = ib->memory().data() + std::size_t{src.startIndex} * static_cast<std::size_t>(indexSize);
            call.indexBuffer = ib->handle();
            call.first = static_cast<int>(src.startIndex);
            // A system-memory index buffer has no GL store; its drawn indices are streamed and
            // read from offset 0.
            if (!ib->handle()) {
                // A system-memory index buffer: the indices drawn are streamed.
                std::size_t at = 0;
                const HRESULT hr = Stream(gl::BufferKind::Index, &dr.streamIndices, &dr.indexCapacity, &dr.indexUsed,
                                          indexBytes, count * static_cast<std::uint64_t>(indexSize), 4, &at);
                if (Failed(hr)) return hr;
                call.indexBuffer = dr.streamIndices;
                call.indexOffset = at;
                call.first = 0;
            }
        }
        // Indices are read here from plain memory, so one pointing past the
        // vertices refuses the draw instead of reaching GL.
        std::uint64_t low = 0, high = 0;
        // Reads all count indices from CPU memory to find their range.
        if (indexSize == 2) IndexRange<std::uint16_t>(indexBytes, count, &low, &high);
        else IndexRange<std::uint32_t>(indexBytes, count, &low, &high);
        call.indexSize = indexSize;
        if (user) {
            // Only the vertices the indices reach are copied, so a vertex
            // count larger than the data costs nothing.
            const std::uint64_t vertices = std::uint64_t{src.minIndex} + src.vertexCount;
            // Every index must lie in [minIndex, minIndex + vertexCount).
            if (high >= vertices || low < src.minIndex) return D3DERR_INVALIDCALL;
            std::size_t at = 0;
            HRESULT hr = Stream(gl::BufferKind::Vertex, &dr.streamVertices, &dr.vertexCapacity, &dr.vertexUsed,
                                static_cast<const std::uint8_t*>(src.vertices) + low * src.stride,
                                (high - low + 1) * src.stride, src.stride, &at);
            if (Failed(hr)) return hr;
            for (int i = 0; i < layout.count; ++i) layout.attribs[i].stream = 0;
            call.vertexBuffers[0] = dr.streamVertices;
            call.strides[0] = src.stride;
            // For example, with low 5 and the copy starting at vertex 100, baseVertex is 95, so
            // index 5 reads vertex 100.
            call.baseVertex = static_cast<int>(at / src.stride) - static_cast<int>(low);
            std::size_t indexAt = 0;
            hr = Stream(gl::BufferKind::Index, &dr.streamIndices, &dr.indexCapacity, &dr.indexUsed, src.indices,
                        count * static_cast<std::uint64_t>(indexSize), 4, &indexAt);
            if (Failed(hr)) return hr;
            call.indexBuffer = dr.streamIndices;
            call.indexOffset = indexAt;
            call.first = 0;
        } else {
            const std::int64_t lowest = static_cast<std::int64_t>(low) + src.baseVertex;
            const std::int64_t highest = static_cast<std::int64_t>(high) + src.baseVertex;
            // The base vertex is added first. A negative result, or one at or beyond `available`,
            // is refused.
            if (lowest < 0 || (available != UINT64_MAX && static_cast<std::uint64_t>(highest) >= available))
                return D3DERR_INVALIDCALL;
            call.baseVertex = src.baseVertex;
        }
    }

    // The target and the states.
    if (!dr.framebuffer) {
        // The framebuffer takes targets from slot 0 up to the first empty slot, plus the depth
        // buffer. It is cached until the targets change or a reset.
        gl::Attachment colors[gl::kMaxColorTargets];
        int colorCount = 0;
        for (IDirect3DSurface9* t : targets_) {
            if (!t) break;
            Image& i = Surface::From(t)->image();
            colors[colorCount++] = {i.texture ? i.texture : i.renderbuffer, i.texture ? i.level : 0,
                                    i.texture ? i.layer : 0};
        }
        gl::Attachment depth{};
        if (depthStencil_) {
            Image& i = Surface::From(depthStencil_)->image();
            depth = {i.texture ? i.texture : i.renderbuffer, i.texture ? i.level : 0, 0};
        }
        const HRESULT hr = FromStatus(
            gl::CreateFramebuffer(colors, colorCount, depthStencil_ ? &depth : nullptr, &dr.framebuffer));
        if (Failed(hr)) return hr;
    }
    const DWORD* rs = p.renderStates;
    gl::BlendState blend;
    blend.enable = rs[D3DRS_ALPHABLENDENABLE] != 0;
    DWORD srcBlend = rs[D3DRS_SRCBLEND], dstBlend = rs[D3DRS_DESTBLEND];
    if (srcBlend == 12 || srcBlend == 13) {  // both source alpha, both inverse source alpha
        dstBlend = srcBlend == 12 ? 6 : 5;
        srcBlend = srcBlend == 12 ? 5 : 6;
    }
    // With separate alpha blending off, the alpha channel uses the colour factors in their alpha
    // form and the same operation.
    blend.src = BlendFactorOf(srcBlend, false);
    blend.dst = BlendFactorOf(dstBlend, false);
    blend.op = BlendOpOf(rs[D3DRS_BLENDOP]);
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        blend.srcAlpha = BlendFactorOf(rs[D3DRS_SRCBLENDALPHA], true);
        blend.dstAlpha = BlendFactorOf(rs[D3DRS_DESTBLENDALPHA], true);
        blend.opAlpha = BlendOpOf(rs[D3DRS_BLENDOPALPHA]);
    } else {
        blend.srcAlpha = BlendFactorOf(srcBlend, true);
        blend.dstAlpha = BlendFactorOf(dstBlend, true);
        blend.opAlpha = blend.op;
    }
    // GL takes the saturated source alpha only as a source factor.
    if (blend.dst == gl::BlendFactor::SrcAlphaSat) blend.dst = gl::BlendFactor::One;
    // A saturated source alpha in a destination slot becomes One.
    if (blend.dstAlpha == gl::BlendFactor::SrcAlphaSat) blend.dstAlpha = gl::BlendFactor::One;
    // Only the low four bits of the write-enable state are used.
    blend.writeMask = static_cast<std::uint8_t>(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    ColorOf4(rs[D3DRS_BLENDFACTOR], blend.factor);
    gl::DepthState depth;
    // Without a depth buffer the depth state keeps its defaults. Stencil is enabled only when the
    // format has stencil bits.
    if (depthStencil_) {
        depth.test = rs[D3DRS_ZENABLE] != 0;
        depth.write = depth.test && rs[D3DRS_ZWRITEENABLE] != 0;
        depth.compare = CompareOf(rs[D3DRS_ZFUNC]);
        depth.stencil = rs[D3DRS_STENCILENABLE] != 0 &&
                        gl::DescribeFormat(Surface::From(depthStencil_)->image().glFormat).stencil;
        depth.stencilCompare = CompareOf(rs[D3DRS_STENCILFUNC]);
        depth.stencilRef = static_cast<std::uint8_t>(rs[D3DRS_STENCILREF] & 0xFF);
    }
    gl::RasterState raster;
    // Cull state 2 gives Front, 3 gives Back, and anything else culls nothing.
    raster.cull = rs[D3DRS_CULLMODE] == 2 ? gl::CullMode::Front
                  : rs[D3DRS_CULLMODE] == 3 ? gl::CullMode::Back
                                            : gl::CullMode::None;
    // Fill state 3 draws solid; every other value draws wireframe.
    raster.fill = rs[D3DRS_FILLMODE] == 3 ? gl::FillMode::Solid : gl::FillMode::Wireframe;
    raster.scissor = rs[D3DRS_SCISSORTESTENABLE] != 0;
    // Pretransformed vertices use the full 0-1 depth range instead of the viewport's.
    gl::Status st = gl::SetRenderTarget(dr.framebuffer);
    if (st == gl::Status::Ok)
        st = gl::SetViewport(viewport_.left, viewport_.top, viewport_.right - viewport_.left,
                             viewport_.bottom - viewport_.top, pretransformed ? 0.0f : depthRange_[0],
                             pretransformed ? 1.0f : depthRange_[1]);
    if (st == gl::Status::Ok && raster.scissor) st = gl::SetScissor(p.scissor);
    if (st == gl::Status::Ok) st = gl::SetBlend(blend);
    if (st == gl::Status::Ok) st = gl::SetDepth(depth);
    if (st == gl::Status::Ok) st = gl::SetRaster(raster);
    if (st == gl::Status::Ok) st = gl::Draw(call);
    // A compile failure or bad parameter at draw time is reported as D3DERR_INVALIDCALL.
    if (st == gl::Status::CompileFailed || st == gl::Status::BadParameter) return D3DERR_INVALIDCALL;
    if (st != gl::Status::Ok) return FromStatus(st);

    // A user-pointer draw leaves stream 0 (and the indices) unset.
    if (user) {
        // After a UP draw, stream 0 and (for indexed UP draws) the indices are unbound and
        // unpinned, so the next buffered draw must set them again.
        if (p.streams[0]) dynamic_cast<Pinnable*>(p.streams[0])->Unpin();
        p.streams[0] = nullptr;
        p.offsets[0] = p.strides[0] = 0;
        if (src.indexed) {
            if (p.indices) dynamic_cast<Pinnable*>(p.indices)->Unpin();
            p.indices = nullptr;
        }
    }
    return D3D_OK;
}

}  // namespace host::d3d9

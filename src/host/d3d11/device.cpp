// The device, its 2-D textures and render-target views, and the immediate
// context's clears, maps, updates and copies.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/d3d11/d3d11_internal.h"
#include "host/gl/shader_descriptor.h"

namespace host {

// Looks `format` up in a fixed table of the DXGI formats the facade can store and writes the
// matching drawing-service format as an int when `glFormat` is not null; a null `glFormat` only
// asks whether the format is known. Formats absent from the table, typeless depth formats
// included, return false, and every caller turns that into a refusal.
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

// The largest width or height CreateTexture2D accepts, and the largest ArraySize it lets through
// before its cube and array checks.
constexpr UINT kMaxTextureSize = 16384;
constexpr UINT kMaxArraySize = 2048;

// Counts the levels of a full mip chain: one for the base plus one per halving of the larger side
// until it reaches 1. For 640 x 480 the sizes run 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, giving
// 10, and a 1 x 1 texture gets 1. Callers use it both to fill in MipLevels 0 and to refuse longer
// chains.
UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// True only when the drawing service reports the format usable, with its capabilities written to
// `caps`; any other status counts as unsupported.
bool Probe(gl::Format format, gl::FormatCaps* caps) { return gl::ProbeFormat(format, caps) == gl::Status::Ok; }

// A typeless depth texture's format, and the formats its depth view and its
// shader view take.
struct DepthForm {
    // `texture` is the typeless format the caller creates with, `depthView` the only format its
    // depth-stencil views accept, `shaderView` the only format its shader views take, and `stored`
    // the format the drawing service actually holds.
    DXGI_FORMAT texture, depthView, shaderView;
    gl::Format stored;
};
constexpr DepthForm kDepthForms[] = {
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, gl::Format::D16},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, gl::Format::D24S8},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, gl::Format::D32F},
};
// Returns the row whose typeless texture format is `format`, or nullptr for any other format,
// which is how callers tell typeless depth textures from ordinary ones.
const DepthForm* TypelessDepth(DXGI_FORMAT format) {
    for (const DepthForm& f : kDepthForms)
        if (f.texture == format) return &f;
    return nullptr;
}

// Decimal text of an unsigned value for trace lines; enums and flags are passed through it as
// numbers.
std::string Num(std::uint64_t n) { return std::to_string(n); }

class Device;

// Stores of released staging textures, kept for the next ones: a read-back
// makes and releases a staging texture of the whole level each time, and a
// fresh store of a screen's size pays for the first touch of every page
// again. A few stores are kept, the oldest given back first.
class StagingStores {
public:
    // A store of `bytes` zero bytes.
    static std::vector<std::uint8_t> Take(std::size_t bytes) {
        // Best fit: among the kept stores with at least `bytes` of capacity, the one with the
        // smallest capacity is taken, so a small request does not use up a screen-sized store.
        // When none is big enough the store stays empty and assign below allocates.
        std::vector<std::uint8_t> store;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            std::vector<std::vector<std::uint8_t>>& kept = Kept();
            auto best = kept.end();
            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->capacity() >= bytes && (best == kept.end() || it->capacity() < best->capacity())) best = it;
            if (best != kept.end()) {
                store = std::move(*best);
                kept.erase(best);
            }
        }
        // Zeroes every byte whether the store was reused or new, so a staging texture never shows
        // an earlier texture's pixels; a reused store with enough capacity lets assign fill its
        // existing allocation.
        store.assign(bytes, 0);
        return store;
    }
    static void Give(std::vector<std::uint8_t>&& store) {
        // Empty stores and ones over kLargest (64 MiB) are simply freed, which bounds the cache to
        // four stores of at most that size each.
        if (store.capacity() == 0 || store.capacity() > kLargest) return;
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::vector<std::uint8_t>>& kept = Kept();
        // At four kept stores the oldest, at the front, is freed to make room; newer stores go on
        // the back.
        if (kept.size() == kKept) kept.erase(kept.begin());
        kept.push_back(std::move(store));
    }

private:
    static constexpr std::size_t kKept = 4, kLargest = std::size_t{64} << 20;
    // A function-local static, so the lock exists whenever Take or Give first runs.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    // Never destroyed: a texture may be released while the process ends.
    static std::vector<std::vector<std::uint8_t>>& Kept() {
        static auto* kept = new std::vector<std::vector<std::uint8_t>>;
        return *kept;
    }
};

// A 2-D texture, cube or multisample texture. A staging texture keeps every subresource in CPU
// stores and has no GL texture; every other usage holds one drawing-service texture in handle_.
// The context and device read and change its public fields directly for maps, updates, copies and
// views.
class Texture2D final : public Object<ID3D11Texture2D, Kind::Texture2D> {
public:
    // Takes a device reference held for the texture's life and sizes mapped_ with one unmapped
    // flag per subresource. Make must run before the texture is used, since it creates the stores
    // or the GL texture.
    Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, gl::Format format)
        : device_(device), desc_(desc), format_(format), bpp_(gl::DescribeFormat(format).bytesPerPixel) {
        device_->AddRef();
        mapped_.assign(Subresources(), false);
    }
    ~Texture2D() override {
        // A texture released while mapped is unmapped first: its store goes
        // with it and nothing reaches GL.
        if (handle_) gl::DestroyTexture(handle_);
        // Staging stores go back to StagingStores for the next staging texture instead of being
        // freed.
        for (std::vector<std::uint8_t>& store : cpu_) StagingStores::Give(std::move(store));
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

    // Creates storage and writes optional initial data; on failure the caller releases the
    // half-made texture. `initial` must hold one entry per subresource in subresource order (every
    // level of layer 0, then layer 1, and so on), each with its own row pitch, where 0 means
    // packed rows.
    HRESULT Make(const D3D11_SUBRESOURCE_DATA* initial) {
        if (desc_.Usage == D3D11_USAGE_STAGING) {
            cpu_.resize(Subresources());
            for (UINT s = 0; s < Subresources(); ++s) cpu_[s] = StagingStores::Take(SubresourceBytes(s));
        } else {
            gl::TextureDesc d;
            d.format = format_;
            d.width = static_cast<int>(desc_.Width);
            d.height = static_cast<int>(desc_.Height);
            d.levels = static_cast<int>(desc_.MipLevels);
            // The GL kind follows the description: multisample first, then cube, then an array
            // with one GL layer per slice; anything else keeps TextureDesc's default kind.
            // CreateTexture2D has already limited multisample textures to one level and one slice.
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
            // An out-of-memory status becomes E_OUTOFMEMORY; every other failure reports the
            // description as invalid.
            if (s == gl::Status::OutOfMemory) return E_OUTOFMEMORY;
            if (s != gl::Status::Ok) return E_INVALIDARG;
        }
        if (initial) {
            for (UINT s = 0; s < Subresources(); ++s) {
                const D3D11_SUBRESOURCE_DATA& data = initial[s];
                if (!data.pSysMem) return E_INVALIDARG;
                // A pitch of 0 means tightly packed rows, and a pitch shorter than one row of this
                // level is refused. For a 64-texel-wide BGRA8 level 0 a row needs 256 bytes, so a
                // 200-byte pitch fails while 0 or anything from 256 up passes.
                const std::size_t pitch = data.SysMemPitch ? data.SysMemPitch : RowBytes(s);
                if (pitch < RowBytes(s)) return E_INVALIDARG;
                if (!Write(s, 0, 0, Width(s), Height(s), static_cast<const std::uint8_t*>(data.pSysMem), pitch))
                    return E_INVALIDARG;
            }
        }
        return S_OK;
    }

    // Subresource indices run level-fastest: sub = layer * MipLevels + level, so with 3 levels
    // subresource 7 is level 1 of layer 2. Width and Height halve per level and never drop below
    // 1, so a 5 x 3 texture's level 2 is 1 x 1.
    UINT Subresources() const { return desc_.MipLevels * desc_.ArraySize; }
    UINT Level(UINT sub) const { return sub % desc_.MipLevels; }
    UINT Layer(UINT sub) const { return sub / desc_.MipLevels; }
    UINT Width(UINT sub) const { return std::max(1u, desc_.Width >> Level(sub)); }
    UINT Height(UINT sub) const { return std::max(1u, desc_.Height >> Level(sub)); }
    // Packed row and subresource sizes in bytes, the layout every store, read-back, map and copy
    // in this file uses; they are computed in size_t rather than UINT.
    std::size_t RowBytes(UINT sub) const { return static_cast<std::size_t>(Width(sub)) * bpp_; }
    std::size_t SubresourceBytes(UINT sub) const { return RowBytes(sub) * Height(sub); }

    // Reads a whole subresource, rows packed.
    bool Read(UINT sub, std::vector<std::uint8_t>* out) const {
        // A staging texture hands back a copy of its store; a multisample texture cannot be read
        // back and returns false, as does a failed GL read.
        if (IsStaging()) {
            *out = cpu_[sub];
            return true;
        }
        if (desc_.SampleDesc.Count > 1) return false;
        // The output is sized to the packed subresource first, which meets ReadTo's need for
        // SubresourceBytes(sub) writable bytes.
        out->assign(SubresourceBytes(sub), 0);
        return ReadTo(sub, out->data());
    }
    // The same straight into SubresourceBytes(sub) bytes at `out`.
    bool ReadTo(UINT sub, std::uint8_t* out) const {
        if (IsStaging()) {
            std::memcpy(out, cpu_[sub].data(), SubresourceBytes(sub));
            return true;
        }
        if (desc_.SampleDesc.Count > 1) return false;
        // Reads level Level(sub) of layer Layer(sub) with packed rows RowBytes(sub) apart.
        return gl::ReadTexture(handle_, static_cast<int>(Level(sub)), static_cast<int>(Layer(sub)), out,
                               RowBytes(sub)) == gl::Status::Ok;
    }
    // Writes a rectangle already checked against the subresource.
    bool Write(UINT sub, UINT x, UINT y, UINT width, UINT height, const std::uint8_t* data, std::size_t pitch) {
        // An empty rectangle succeeds without touching storage or GL.
        if (width == 0 || height == 0) return true;
        if (IsStaging()) {
            for (UINT row = 0; row < height; ++row) {
                // Each source row, `pitch` bytes apart, lands at row y + row and column x of the
                // packed store. For a 4-byte format with 256-byte rows, x = 2 and y = 3 start at
                // byte 3 * 256 + 2 * 4 = 776.
                std::memcpy(cpu_[sub].data() + (y + row) * RowBytes(sub) + static_cast<std::size_t>(x) * bpp_,
                            data + row * pitch, static_cast<std::size_t>(width) * bpp_);
            }
            return true;
        }
        // A multisample texture cannot be written from memory; any other GL texture uploads into
        // its level and layer with the caller's pitch.
        if (desc_.SampleDesc.Count > 1) return false;
        return gl::UploadTexture(handle_, static_cast<int>(Level(sub)), static_cast<int>(Layer(sub)),
                                 static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                 static_cast<int>(height), data, pitch) == gl::Status::Ok;
    }

    bool IsStaging() const { return desc_.Usage == D3D11_USAGE_STAGING; }

    // Public so Context and Device reach them: device_ is a counted reference, desc_ has MipLevels
    // already filled in when 0 was asked, bpp_ is the stored format's bytes per pixel, handle_
    // stays 0 for staging textures, and mapped_ lets each subresource be mapped once at a time.
    ID3D11Device* device_;
    D3D11_TEXTURE2D_DESC desc_;
    gl::Format format_;
    int bpp_;
    gl::Handle handle_ = 0;
    std::vector<std::vector<std::uint8_t>> cpu_;  // staging: every subresource
    std::vector<std::uint8_t> discard_;           // a dynamic texture's mapped store
    std::vector<bool> mapped_;
};

// Null for a null resource and for anything that is not a facade 2-D texture, 3-D textures and
// buffers included; callers treat null as an invalid argument.
Texture2D* AsTexture(ID3D11Resource* resource) { return dynamic_cast<Texture2D*>(resource); }

// A view of a 2-D texture as a colour or depth target. It holds its texture;
// its framebuffer (the view alone, for clears and single-target draws) is
// made on first need.
template <typename Interface, Kind kKind, typename Desc, const IID& kIid>
class TargetView final : public Object<Interface, kKind> {
public:
    // The view holds a reference to its texture, so the GL texture its framebuffer attaches lives
    // as long as the view; the device fills in attachment_, framebuffer_ and the size after
    // construction.
    TargetView(Texture2D* texture, const Desc& desc) : texture_(texture), desc_(desc) { texture_->AddRef(); }
    ~TargetView() override {
        if (framebuffer_) gl::DestroyFramebuffer(framebuffer_);
        texture_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11View || iid == kIid) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetResource(ID3D11Resource** resource) override {
        if (!resource) return;
        texture_->AddRef();
        *resource = texture_;
    }
    void GetDesc(Desc* desc) override {
        if (desc) *desc = desc_;
    }

    // attachment_ names the texture, mip and layer drawn into and is reused when several targets
    // are combined into one framebuffer; width_ and height_ are that mip's size, used as the
    // viewport for clears.
    Texture2D* texture_;
    Desc desc_;
    gl::Attachment attachment_;
    gl::Handle framebuffer_ = 0;
    int width_ = 0, height_ = 0;
};

using RenderTargetView = TargetView<ID3D11RenderTargetView, Kind::RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC,
                                    IID_ID3D11RenderTargetView>;
using DepthStencilView = TargetView<ID3D11DepthStencilView, Kind::DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC,
                                    IID_ID3D11DepthStencilView>;

// Where a colour or depth view of a 2-D texture draws: its mip and layer.
// One face or slice per array view: what the library draws into.
enum class TargetShape { None, Plain, OneSlice, Multisample };
// Checks a view's dimension against its texture and writes the mip and layer it draws into. A
// plain view needs a single-slice, single-sample texture; an array view must cover exactly one
// slice inside the array, so face 4 of a cube is FirstArraySlice 4 with ArraySize 1; a multisample
// view needs a multisample texture and always draws mip 0, layer 0. The last check refuses a mip
// beyond the texture's chain.
bool TargetViewPlace(const Texture2D* t, TargetShape shape, UINT mipSlice, UINT firstSlice, UINT arraySize, UINT* mip,
                     UINT* layer) {
    const bool multisample = t->desc_.SampleDesc.Count > 1;
    *mip = 0;
    *layer = 0;
    switch (shape) {
        case TargetShape::Plain:
            if (multisample || t->desc_.ArraySize > 1) return false;
            *mip = mipSlice;
            break;
        case TargetShape::OneSlice:
            if (multisample || arraySize != 1 || firstSlice >= t->desc_.ArraySize) return false;
            *mip = mipSlice;
            *layer = firstSlice;
            break;
        case TargetShape::Multisample:
            if (!multisample) return false;
            break;
        case TargetShape::None: return false;
    }
    return *mip < t->desc_.MipLevels;
}

// Null unless the view is a facade view of that kind, so a foreign or mismatched view binds and
// clears nothing.
RenderTargetView* AsRenderTargetView(ID3D11RenderTargetView* view) { return dynamic_cast<RenderTargetView*>(view); }
DepthStencilView* AsDepthStencilView(ID3D11DepthStencilView* view) { return dynamic_cast<DepthStencilView*>(view); }

// A volume texture: default or immutable, sampled only.
class Texture3D final : public Object<ID3D11Texture3D, Kind::Texture3D> {
public:
    // Holds a device reference and one GL 3-D texture that CreateTexture3D makes after
    // construction; it has no CPU stores or map state, since volumes are only created and updated.
    Texture3D(ID3D11Device* device, const D3D11_TEXTURE3D_DESC& desc, gl::Format format)
        : device_(device), desc_(desc), format_(format), bpp_(gl::DescribeFormat(format).bytesPerPixel) {
        device_->AddRef();
    }
    ~Texture3D() override {
        if (handle_) gl::DestroyTexture(handle_);
        device_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11Resource || iid == IID_ID3D11Texture3D) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        device_->AddRef();
        *device = device_;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    }
    void GetDesc(D3D11_TEXTURE3D_DESC* desc) override {
        if (desc) *desc = desc_;
    }

    // Each side halves on its own and stops at 1, so a 64 x 16 x 4 volume's level 3 is 8 x 2 x 1.
    UINT Width(UINT level) const { return std::max(1u, desc_.Width >> level); }
    UINT Height(UINT level) const { return std::max(1u, desc_.Height >> level); }
    UINT Depth(UINT level) const { return std::max(1u, desc_.Depth >> level); }

    // Writes a box already checked against the level, slice by slice.
    bool Write(UINT level, const D3D11_BOX& b, const std::uint8_t* data, std::size_t rowPitch, std::size_t slicePitch) {
        // Uploads one depth slice per call with the slice index as the GL layer; slice z starts (z
        // - front) * slicePitch bytes into `data`. The first failed upload stops the loop with
        // earlier slices already written.
        for (UINT z = b.front; z < b.back; ++z) {
            if (gl::UploadTexture(handle_, static_cast<int>(level), static_cast<int>(z), static_cast<int>(b.left),
                                  static_cast<int>(b.top), static_cast<int>(b.right - b.left),
                                  static_cast<int>(b.bottom - b.top), data + (z - b.front) * slicePitch,
                                  rowPitch) != gl::Status::Ok)
                return false;
        }
        return true;
    }

    ID3D11Device* device_;
    D3D11_TEXTURE3D_DESC desc_;
    gl::Format format_;
    int bpp_;
    gl::Handle handle_ = 0;
};

// The pitches of a box of `width` x `height` x `depth` texels: 0 asks for
// packed rows and slices; shorter ones than the box needs are refused.
bool BoxPitches(std::size_t rowBytes, UINT height, UINT depth, UINT rowPitch, UINT slicePitch, std::size_t* row,
                std::size_t* slice) {
    *row = rowPitch ? rowPitch : rowBytes;
    // A row pitch shorter than the box's packed row is refused; 0 has already become the packed
    // size.
    if (*row < rowBytes) return false;
    const std::size_t packed = *row * height;
    *slice = slicePitch ? slicePitch : packed;
    // The slice pitch only matters with more than one slice. With 16-byte rows, 4 rows and 2
    // slices, pitches of 0 give 16 and 64, while a slice pitch of 32 is refused because each slice
    // needs 64.
    return depth <= 1 || *slice >= packed;
}

// Staging buffers live in cpu_ with handle_ left 0, and every other usage owns one drawing-service
// buffer. mapped_ is a single flag because a buffer has only subresource 0.
class Buffer final : public Object<ID3D11Buffer, Kind::Buffer> {
public:
    Buffer(ID3D11Device* device, const D3D11_BUFFER_DESC& desc) : device_(device), desc_(desc) { device_->AddRef(); }
    ~Buffer() override {
        if (handle_) gl::DestroyBuffer(handle_);
        device_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11Resource || iid == IID_ID3D11Buffer) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        device_->AddRef();
        *device = device_;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    }
    void GetDesc(D3D11_BUFFER_DESC* desc) override {
        if (desc) *desc = desc_;
    }
    bool IsStaging() const { return desc_.Usage == D3D11_USAGE_STAGING; }

    ID3D11Device* device_;
    D3D11_BUFFER_DESC desc_;
    gl::Handle handle_ = 0;
    std::vector<std::uint8_t> cpu_;  // staging buffers live here
    bool mapped_ = false;
};

Buffer* AsBuffer(ID3D11Resource* resource) { return dynamic_cast<Buffer*>(resource); }

// Keeps a reference to its resource and a copy of that resource's GL handle taken at creation; the
// reference keeps the handle valid for as long as the view can be bound.
class ShaderResourceView final : public Object<ID3D11ShaderResourceView, Kind::ShaderResourceView> {
public:
    ShaderResourceView(ID3D11Resource* resource, gl::Handle handle, const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
        : resource_(resource), handle_(handle), desc_(desc) {
        resource_->AddRef();
    }
    ~ShaderResourceView() override { resource_->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11View || iid == IID_ID3D11ShaderResourceView)
            return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetResource(ID3D11Resource** resource) override {
        if (!resource) return;
        resource_->AddRef();
        *resource = resource_;
    }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) override {
        if (desc) *desc = desc_;
    }
    ID3D11Resource* resource_;
    gl::Handle handle_;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc_;
};

// A vertex or pixel shader; the kind picks which interface QueryInterface answers to. handle_ is
// set by Device::MakeShader and stays 0 until then.
template <typename Interface, Kind kKind>
class Shader final : public Object<Interface, kKind> {
public:
    ~Shader() override {
        if (handle_) gl::DestroyShader(handle_);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const IID& own = kKind == Kind::VertexShader ? IID_ID3D11VertexShader : IID_ID3D11PixelShader;
        if (iid == IID_IUnknown || iid == own) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    gl::Handle handle_ = 0;
    std::uint16_t textureSlots_ = 0;  // a bit for each texture slot the shader reads
};
using VertexShader = Shader<ID3D11VertexShader, Kind::VertexShader>;
using PixelShader = Shader<ID3D11PixelShader, Kind::PixelShader>;

// Holds the drawing-service layout CreateInputLayout built; it keeps nothing of the shader code it
// was checked against.
class InputLayout final : public Object<ID3D11InputLayout, Kind::InputLayout> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11InputLayout) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    gl::VertexLayout layout_;
};

class SamplerState final : public Object<ID3D11SamplerState, Kind::SamplerState> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11SamplerState) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    gl::SamplerDesc desc_;
};

// Holds a reference for a binding slot, as the context does for every
// object bound to it.
template <typename T>
void Bind(T*& slot, T* value) {
    // The new object is referenced before the old one is released, so rebinding the object already
    // in the slot cannot drop its last reference in between. Null is allowed on either side.
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

// A state object: its description turned into the drawing service's form.
template <typename Interface, Kind kKind, typename State>
class StateObject final : public Object<Interface, kKind> {
public:
    // iid_ refers to the identifier passed in, which must outlive the object; the device passes
    // the global IID constants.
    explicit StateObject(const IID& iid, const State& state) : iid_(iid), state_(state) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == iid_) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    const IID& iid_;
    State state_;
};
// A blend state keeps its description too, for GetDesc.
class BlendStateObject final : public Object<ID3D11BlendState, Kind::BlendState> {
public:
    // Keeps the caller's description as given, every target included, while state_ holds only what
    // CreateBlendState converted from target 0.
    BlendStateObject(const D3D11_BLEND_DESC& desc, const gl::BlendState& state) : desc_(desc), state_(state) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11BlendState) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    void GetDesc(D3D11_BLEND_DESC* desc) override {
        if (desc) *desc = desc_;
    }
    D3D11_BLEND_DESC desc_;
    gl::BlendState state_;
};
using RasterizerStateObject = StateObject<ID3D11RasterizerState, Kind::RasterizerState, gl::RasterState>;
using DepthStencilStateObject = StateObject<ID3D11DepthStencilState, Kind::DepthStencilState, gl::DepthState>;

// Accepts only values from D3D11_COMPARISON_NEVER to D3D11_COMPARISON_ALWAYS; anything else makes
// the state creation fail.
bool MapCompare(UINT func, gl::Compare* out) {
    if (func < D3D11_COMPARISON_NEVER || func > D3D11_COMPARISON_ALWAYS) return false;
    *out = static_cast<gl::Compare>(func - 1);  // the same order from never to always
    return true;
}

// Maps one blend factor; `destination` marks the destination side, where the saturated source
// alpha is refused. Factors not listed, such as the dual-source ones, return false.
bool MapBlend(D3D11_BLEND blend, bool destination, gl::BlendFactor* out) {
    switch (blend) {
        case D3D11_BLEND_ZERO: *out = gl::BlendFactor::Zero; return true;
        case D3D11_BLEND_ONE: *out = gl::BlendFactor::One; return true;
        case D3D11_BLEND_SRC_COLOR: *out = gl::BlendFactor::SrcColor; return true;
        case D3D11_BLEND_INV_SRC_COLOR: *out = gl::BlendFactor::InvSrcColor; return true;
        case D3D11_BLEND_SRC_ALPHA: *out = gl::BlendFactor::SrcAlpha; return true;
        case D3D11_BLEND_INV_SRC_ALPHA: *out = gl::BlendFactor::InvSrcAlpha; return true;
        case D3D11_BLEND_DEST_ALPHA: *out = gl::BlendFactor::DestAlpha; return true;
        case D3D11_BLEND_INV_DEST_ALPHA: *out = gl::BlendFactor::InvDestAlpha; return true;
        case D3D11_BLEND_DEST_COLOR: *out = gl::BlendFactor::DestColor; return true;
        case D3D11_BLEND_INV_DEST_COLOR: *out = gl::BlendFactor::InvDestColor; return true;
        // GL takes the saturated source alpha only as a source factor.
        case D3D11_BLEND_SRC_ALPHA_SAT: *out = gl::BlendFactor::SrcAlphaSat; return !destination;
        case D3D11_BLEND_BLEND_FACTOR: *out = gl::BlendFactor::BlendFactor; return true;
        case D3D11_BLEND_INV_BLEND_FACTOR: *out = gl::BlendFactor::InvBlendFactor; return true;
        default: return false;
    }
}

bool MapBlendOp(D3D11_BLEND_OP op, gl::BlendOp* out) {
    if (op < D3D11_BLEND_OP_ADD || op > D3D11_BLEND_OP_MAX) return false;
    *out = static_cast<gl::BlendOp>(op - 1);  // add, subtract, reverse subtract, min, max
    return true;
}

// The immediate context records bindings, each holding a counted reference, and sends nothing to
// GL until a clear, map, update, copy, resolve or draw; a draw turns the recorded state into one
// gl::DrawCall.
class Context final : public Object<ID3D11DeviceContext, Kind::Context> {
public:
    // Registers itself in the device's context slot so GetImmediateContext hands out this object
    // while it lives; it also holds a device reference, so the slot outlives it.
    Context(ID3D11Device* device, Context** slot) : device_(device), slot_(slot) {
        device_->AddRef();
        *slot_ = this;
    }
    ~Context() override {
        // Every binding, and with it the combined framebuffer, is released before the slot is
        // cleared; the device then makes a fresh context on the next GetImmediateContext.
        ClearState();
        if (empty_) gl::DestroyTexture(empty_);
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
        if (Tracing()) Trace("ID3D11DeviceContext::ClearState");
        // Unbinding goes through Bind so each slot's reference is released; afterwards everything
        // is back to a new context's state: blend factor of ones, stencil reference 0, triangle
        // lists and a zero viewport.
        for (RenderTargetView*& view : targets_) Bind<RenderTargetView>(view, nullptr);
        Bind<DepthStencilView>(depthView_, nullptr);
        DropTargetFramebuffer();
        Bind<InputLayout>(layout_, nullptr);
        for (Buffer*& b : vertexBuffers_) Bind<Buffer>(b, nullptr);
        Bind<Buffer>(indexBuffer_, nullptr);
        Bind<VertexShader>(vs_, nullptr);
        Bind<PixelShader>(ps_, nullptr);
        for (Buffer*& b : vsConstants_) Bind<Buffer>(b, nullptr);
        for (Buffer*& b : psConstants_) Bind<Buffer>(b, nullptr);
        for (ShaderResourceView*& v : views_) Bind<ShaderResourceView>(v, nullptr);
        for (SamplerState*& v : samplers_) Bind<SamplerState>(v, nullptr);
        Bind<BlendStateObject>(blend_, nullptr);
        Bind<DepthStencilStateObject>(depth_, nullptr);
        Bind<RasterizerStateObject>(raster_, nullptr);
        for (float& f : blendFactor_) f = 1.0f;
        stencilRef_ = 0;
        topology_ = gl::Topology::Triangles;
        viewport_ = D3D11_VIEWPORT{};
    }
    void Flush() override {
        if (Tracing()) Trace("ID3D11DeviceContext::Flush");
    }

    // The clear uses the view's own framebuffer and full size, whatever targets and viewport are
    // bound; DrawWith sets target and viewport again before each draw, so this does not carry into
    // later draws.
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) override {
        RenderTargetView* rtv = AsRenderTargetView(view);
        if (Tracing() && color)
            Trace("ID3D11DeviceContext::ClearRenderTargetView " + std::to_string(color[0]) + " " +
                  std::to_string(color[1]) + " " + std::to_string(color[2]) + " " + std::to_string(color[3]));
        if (!rtv || !color) return;
        if (gl::SetRenderTarget(rtv->framebuffer_) != gl::Status::Ok) return;
        gl::SetViewport(0, 0, rtv->width_, rtv->height_, 0.0f, 1.0f);
        gl::Clear(color, nullptr, nullptr);
    }

    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, std::uint8_t stencil) override {
        DepthStencilView* dsv = AsDepthStencilView(view);
        if (Tracing())
            Trace("ID3D11DeviceContext::ClearDepthStencilView " + Num(flags) + " " + std::to_string(depth) + " " +
                  Num(stencil));
        // A depth outside 0..1 (or NaN) is refused, as Direct3D 11 does.
        if (!dsv || !(flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) || !(depth >= 0.0f && depth <= 1.0f)) return;
        if (gl::SetRenderTarget(dsv->framebuffer_) != gl::Status::Ok) return;
        gl::SetViewport(0, 0, dsv->width_, dsv->height_, 0.0f, 1.0f);
        // Stencil is cleared only when both asked for and present in the stored format: depth plus
        // stencil flags on a D32F view clear depth alone.
        const int s = stencil;
        const bool hasStencil = gl::DescribeFormat(dsv->texture_->format_).stencil;
        gl::Clear(nullptr, (flags & D3D11_CLEAR_DEPTH) ? &depth : nullptr,
                  (flags & D3D11_CLEAR_STENCIL) && hasStencil ? &s : nullptr);
    }

    // A count above the drawing service's colour-target limit ignores the whole call. Otherwise
    // slots at and after `count` are unbound, so binding one target after three leaves only target
    // 0; a null `views` unbinds every colour slot, and non-facade views bind as null.
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthView) override {
        if (Tracing()) Trace("ID3D11DeviceContext::OMSetRenderTargets " + Num(count) + (depthView ? " depth" : ""));
        if (count > gl::kMaxColorTargets) return;
        bool changed = false;
        for (UINT i = 0; i < gl::kMaxColorTargets; ++i) {
            RenderTargetView* v = i < count && views ? AsRenderTargetView(views[i]) : nullptr;
            changed |= v != targets_[i];
            Bind<RenderTargetView>(targets_[i], v);
        }
        DepthStencilView* d = AsDepthStencilView(depthView);
        changed |= d != depthView_;
        Bind<DepthStencilView>(depthView_, d);
        // The combined framebuffer is rebuilt only when some slot changed, so rebinding the same
        // set keeps it.
        if (changed) DropTargetFramebuffer();
    }

    // The caller's result is zeroed first so every failure leaves it empty, and buffers go to
    // MapBuffer. A texture subresource can be mapped once at a time; the failing-map test hook
    // applies only after these argument checks.
    HRESULT Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if (Tracing()) Trace("ID3D11DeviceContext::Map " + Num(sub) + " " + Num(type));
        if (mapped) *mapped = D3D11_MAPPED_SUBRESOURCE{};
        if (Buffer* b = AsBuffer(resource)) return MapBuffer(b, sub, type, mapped);
        Texture2D* t = AsTexture(resource);
        if (!t || !mapped || sub >= t->Subresources() || t->mapped_[sub]) return E_INVALIDARG;
        if (TestHooks().mapFailing) return E_FAIL;
        const D3D11_USAGE usage = t->desc_.Usage;
        // READ only reads, WRITE only writes and READ_WRITE does both; discard and no-overwrite
        // count as writes. A staging texture must allow each access through its CPU flags and
        // never takes discard or no-overwrite.
        const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool writes = type != D3D11_MAP_READ;
        if (usage == D3D11_USAGE_STAGING) {
            if (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
            if ((reads && !(t->desc_.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
                (writes && !(t->desc_.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
                return E_INVALIDARG;
            // A staging map hands out the store itself, so writes land directly and Unmap has
            // nothing to send.
            mapped->pData = t->cpu_[sub].data();
        } else if (usage == D3D11_USAGE_DYNAMIC && type == D3D11_MAP_WRITE_DISCARD) {
            // The old contents may go: a store of its own, sent at Unmap.
            t->discard_.assign(t->SubresourceBytes(sub), 0);
            mapped->pData = t->discard_.data();
        } else {
            // A dynamic texture maps only with write-discard; default and immutable textures never
            // map.
            return E_INVALIDARG;
        }
        // The pitches describe the packed store handed out, for example 256-byte rows for a
        // 64-wide BGRA8 level.
        mapped->RowPitch = static_cast<UINT>(t->RowBytes(sub));
        mapped->DepthPitch = static_cast<UINT>(t->SubresourceBytes(sub));
        t->mapped_[sub] = true;
        return S_OK;
    }

    // Does nothing for a resource or subresource that is not mapped. A dynamic texture's discard
    // store is uploaded whole to the GL texture here and then freed.
    void Unmap(ID3D11Resource* resource, UINT sub) override {
        if (Tracing()) Trace("ID3D11DeviceContext::Unmap " + Num(sub));
        if (Buffer* b = AsBuffer(resource)) {
            if (sub != 0 || !b->mapped_) return;
            b->mapped_ = false;
            // Staging buffers were mapped straight onto cpu_; other buffers end the drawing
            // service's map.
            if (!b->IsStaging()) gl::UnmapBuffer(b->handle_);
            return;
        }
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
                           UINT depthPitch) override {
        if (Tracing()) {
            std::string line = "ID3D11DeviceContext::UpdateSubresource " + Num(sub);
            if (box)
                line += " " + Num(box->left) + " " + Num(box->top) + " " + Num(box->front) + " " + Num(box->right) +
                        " " + Num(box->bottom) + " " + Num(box->back);
            Trace(line + " " + Num(rowPitch) + " " + Num(depthPitch));
        }
        if (Buffer* buffer = AsBuffer(resource)) {
            // A byte range; a box must lie inside the buffer.
            if (!data || sub != 0 || buffer->mapped_ || buffer->desc_.Usage != D3D11_USAGE_DEFAULT) return;
            D3D11_BOX b{0, 0, 0, buffer->desc_.ByteWidth, 1, 1};
            if (box) b = *box;
            if (b.left >= b.right || b.right > buffer->desc_.ByteWidth || b.top != 0 || b.bottom != 1 ||
                b.front != 0 || b.back != 1)
                return;
            // Sends right - left bytes from the start of `data` to offset `left`: a box from 16 to
            // 48 uploads 32 bytes at offset 16.
            gl::UploadBuffer(buffer->handle_, b.left, b.right - b.left, data, false);
            return;
        }
        if (Texture3D* volume = dynamic_cast<Texture3D*>(resource)) {
            UpdateVolume(volume, sub, box, data, rowPitch, depthPitch);
            return;
        }
        Texture2D* t = AsTexture(resource);
        // What Direct3D 11 refuses it ignores: nothing reaches GL.
        if (!t || !data || sub >= t->Subresources() || t->mapped_[sub]) return;
        // Only default-usage, single-sample textures take updates, and depth textures are skipped
        // as well.
        if (t->desc_.Usage != D3D11_USAGE_DEFAULT || t->desc_.SampleDesc.Count > 1) return;
        if (t->desc_.BindFlags & D3D11_BIND_DEPTH_STENCIL) return;
        D3D11_BOX b{0, 0, 0, t->Width(sub), t->Height(sub), 1};
        if (box) b = *box;
        // The box must be non-empty and lie inside this level's one slice. A rowPitch of 0 means
        // packed rows of the box's width, not the level's: a 10-texel-wide BGRA8 box needs 40
        // bytes per row.
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;
        if (b.right > t->Width(sub) || b.bottom > t->Height(sub) || b.front != 0 || b.back != 1) return;
        const std::size_t rowBytes = static_cast<std::size_t>(b.right - b.left) * t->bpp_;
        const std::size_t pitch = rowPitch ? rowPitch : rowBytes;
        if (pitch < rowBytes) return;
        t->Write(sub, b.left, b.top, b.right - b.left, b.bottom - b.top, static_cast<const std::uint8_t*>(data), pitch);
    }

    // Copies whole textures of identical size, chain, array size, format and sample count; the
    // destination cannot be immutable or the source itself. Nothing is copied when any subresource
    // of either is mapped, which is checked before the first write.
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        if (Tracing()) Trace("ID3D11DeviceContext::CopyResource");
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
        // A staging destination reads straight into its store; otherwise `bytes` is refilled for
        // each subresource and written back with packed rows. A failed read stops the copy with
        // earlier subresources already copied, so a multisample source copies nothing.
        for (UINT sub = 0; sub < s->Subresources(); ++sub) {
            // A staging destination takes the pixels straight into its store.
            if (d->IsStaging()) {
                if (!s->ReadTo(sub, d->cpu_[sub].data())) return;
                continue;
            }
            if (!s->Read(sub, &bytes)) return;
            d->Write(sub, 0, 0, d->Width(sub), d->Height(sub), bytes.data(), d->RowBytes(sub));
        }
    }

    // Copies a rectangle between 2-D subresources of one format; `z` must be 0, and a subresource
    // cannot be copied onto itself, while two subresources of one texture can.
    void CopySubresourceRegion(ID3D11Resource* destination, UINT dsub, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT ssub, const D3D11_BOX* box) override {
        if (Tracing())
            Trace("ID3D11DeviceContext::CopySubresourceRegion " + Num(dsub) + " " + Num(x) + " " + Num(y) + " " +
                  Num(z) + " " + Num(ssub));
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
        // Checked in two steps so x + w is never computed and cannot overflow: first x must fit,
        // then w must fit in what is left. A 100-wide destination with x = 90 refuses w = 20,
        // since only 10 columns remain.
        if (x > d->Width(dsub) || w > d->Width(dsub) - x || y > d->Height(dsub) || h > d->Height(dsub) - y) return;
        std::vector<std::uint8_t> bytes;
        // The whole source subresource is read back and the box addressed inside it: its first
        // byte is at top * pitch + left * bpp, with rows staying the source's packed pitch apart.
        if (!s->Read(ssub, &bytes)) return;
        const std::size_t pitch = s->RowBytes(ssub);
        d->Write(dsub, x, y, w, h, bytes.data() + b.top * pitch + static_cast<std::size_t>(b.left) * s->bpp_, pitch);
    }

    // Resolves a whole multisample source into one level and layer of a single-sample default
    // texture. `format` must match both descriptions, and the destination subresource must be the
    // source's size. Two temporary framebuffers wrap the two sides for the blit and are destroyed
    // afterwards, even when only one was made.
    void ResolveSubresource(ID3D11Resource* destination, UINT dsub, ID3D11Resource* source, UINT ssub,
                            DXGI_FORMAT format) override {
        if (Tracing()) Trace("ID3D11DeviceContext::ResolveSubresource " + Num(dsub) + " " + Num(ssub) + " " + Num(format));
        Texture2D* d = AsTexture(destination);
        Texture2D* s = AsTexture(source);
        if (!d || !s || s->desc_.SampleDesc.Count <= 1 || d->desc_.SampleDesc.Count != 1 || d->IsStaging()) return;
        if (ssub != 0 || dsub >= d->Subresources() || d->mapped_[dsub] || d->desc_.Usage != D3D11_USAGE_DEFAULT) return;
        if (format != s->desc_.Format || format != d->desc_.Format || d->format_ != s->format_) return;
        if (d->Width(dsub) != s->desc_.Width || d->Height(dsub) != s->desc_.Height) return;
        const gl::Attachment from{s->handle_, 0, 0};
        const gl::Attachment to{d->handle_, static_cast<int>(d->Level(dsub)), static_cast<int>(d->Layer(dsub))};
        gl::Handle read = 0, draw = 0;
        if (gl::CreateFramebuffer(&from, 1, nullptr, &read) == gl::Status::Ok &&
            gl::CreateFramebuffer(&to, 1, nullptr, &draw) == gl::Status::Ok) {
            const RECT all{0, 0, static_cast<LONG>(s->desc_.Width), static_cast<LONG>(s->desc_.Height)};
            gl::BlitFramebuffer(read, all, draw, all, true, false, false, false);
        }
        if (read) gl::DestroyFramebuffer(read);
        if (draw) gl::DestroyFramebuffer(draw);
    }

    void IASetInputLayout(ID3D11InputLayout* layout) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::IASetInputLayout") + (layout ? "" : " null"));
        Bind<InputLayout>(layout_, dynamic_cast<InputLayout*>(layout));
    }
    // The whole call is ignored when the range leaves Direct3D 11's slot count, while slots past
    // the drawing service's streams are skipped one by one. A buffer lacking the vertex bind flag
    // binds as null, and null `strides` or `offsets` store 0.
    void IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override {
        if (Tracing()) Trace("ID3D11DeviceContext::IASetVertexBuffers " + Num(first) + " " + Num(count) + (strides && count ? " " + Num(strides[0]) : std::string()));
        if (first >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT || count > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - first)
            return;
        for (UINT i = 0; i < count; ++i) {
            const UINT slot = first + i;
            // The drawing service reads four streams; the library uses one.
            if (slot >= gl::kMaxVertexStreams) continue;
            Buffer* b = buffers ? dynamic_cast<Buffer*>(buffers[i]) : nullptr;
            if (b && !(b->desc_.BindFlags & D3D11_BIND_VERTEX_BUFFER)) b = nullptr;
            Bind<Buffer>(vertexBuffers_[slot], b);
            strides_[slot] = strides ? strides[i] : 0;
            offsets_[slot] = offsets ? offsets[i] : 0;
        }
    }
    // An unfit buffer or index format ignores the call and keeps the old binding; a null buffer
    // always unbinds. Any format other than R32_UINT records 2-byte indices.
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override {
        if (Tracing()) Trace("ID3D11DeviceContext::IASetIndexBuffer " + Num(format) + " " + Num(offset) + (buffer ? "" : " null"));
        Buffer* b = dynamic_cast<Buffer*>(buffer);
        if (b && (!(b->desc_.BindFlags & D3D11_BIND_INDEX_BUFFER) ||
                  (format != DXGI_FORMAT_R16_UINT && format != DXGI_FORMAT_R32_UINT)))
            return;
        Bind<Buffer>(indexBuffer_, b);
        indexSize_ = format == DXGI_FORMAT_R32_UINT ? 4 : 2;
        indexOffset_ = offset;
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override {
        if (Tracing()) Trace("ID3D11DeviceContext::IASetPrimitiveTopology " + Num(topology));
        // Topologies the drawing service lacks, such as adjacency or patch lists, leave the
        // previous topology in place.
        switch (topology) {
            case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: topology_ = gl::Topology::Points; break;
            case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: topology_ = gl::Topology::Lines; break;
            case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: topology_ = gl::Topology::LineStrip; break;
            case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: topology_ = gl::Topology::Triangles; break;
            case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: topology_ = gl::Topology::TriangleStrip; break;
            default: break;
        }
    }
    void VSSetShader(ID3D11VertexShader* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::VSSetShader") + (shader ? "" : " null"));
        Bind<VertexShader>(vs_, dynamic_cast<VertexShader*>(shader));
    }
    void PSSetShader(ID3D11PixelShader* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::PSSetShader") + (shader ? "" : " null"));
        Bind<PixelShader>(ps_, dynamic_cast<PixelShader*>(shader));
    }
    // Geometry, hull, domain and compute shaders are only traced, and nothing is bound for them.
    void GSSetShader(ID3D11GeometryShader* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::GSSetShader") + (shader ? "" : " null"));
    }
    void HSSetShader(IUnknown* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::HSSetShader") + (shader ? "" : " null"));
    }
    void DSSetShader(IUnknown* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::DSSetShader") + (shader ? "" : " null"));
    }
    void CSSetShader(IUnknown* shader, IUnknown* const*, UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::CSSetShader") + (shader ? "" : " null"));
    }
    void VSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) override {
        if (Tracing()) Trace("ID3D11DeviceContext::VSSetConstantBuffers " + Num(first) + " " + Num(count));
        SetConstants(vsConstants_, first, count, buffers);
    }
    void PSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) override {
        if (Tracing()) Trace("ID3D11DeviceContext::PSSetConstantBuffers " + Num(first) + " " + Num(count));
        SetConstants(psConstants_, first, count, buffers);
    }
    void PSSetShaderResources(UINT first, UINT count, ID3D11ShaderResourceView* const* views) override {
        if (Tracing()) Trace("ID3D11DeviceContext::PSSetShaderResources " + Num(first) + " " + Num(count));
        if (first >= D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ||
            count > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - first)
            return;
        for (UINT i = 0; i < count; ++i) {
            // Slots past the drawing service's sixteen are accepted and unused.
            if (first + i >= gl::kMaxTextureSlots) continue;
            // Views that are not facade shader views bind as null.
            Bind<ShaderResourceView>(views_[first + i], views ? dynamic_cast<ShaderResourceView*>(views[i]) : nullptr);
        }
    }
    // Every Direct3D 11 sampler slot is stored, though draws read only the first
    // gl::kMaxTextureSlots.
    void PSSetSamplers(UINT first, UINT count, ID3D11SamplerState* const* samplers) override {
        if (Tracing()) Trace("ID3D11DeviceContext::PSSetSamplers " + Num(first) + " " + Num(count));
        if (first >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || count > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - first) return;
        for (UINT i = 0; i < count; ++i)
            Bind<SamplerState>(samplers_[first + i], samplers ? dynamic_cast<SamplerState*>(samplers[i]) : nullptr);
    }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override {
        if (Tracing()) Trace("ID3D11DeviceContext::RSSetViewports " + Num(count) + (count && viewports ? " " + std::to_string(viewports[0].TopLeftX) + " " + std::to_string(viewports[0].TopLeftY) + " " + std::to_string(viewports[0].Width) + " " + std::to_string(viewports[0].Height) : std::string()));
        // Only the first viewport is kept; a call with none leaves the previous one.
        if (count >= 1 && viewports) viewport_ = viewports[0];
    }
    void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::OMSetBlendState") + (state ? "" : " null"));
        Bind<BlendStateObject>(blend_, dynamic_cast<BlendStateObject*>(state));
        // A null factor means all ones; the sample mask is not used.
        for (int i = 0; i < 4; ++i) blendFactor_[i] = factor ? factor[i] : 1.0f;
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override {
        if (Tracing()) Trace("ID3D11DeviceContext::OMSetDepthStencilState " + Num(stencilRef) + (state ? "" : " null"));
        Bind<DepthStencilStateObject>(depth_, dynamic_cast<DepthStencilStateObject*>(state));
        // Only the low 8 bits of the stencil reference are kept: 0x1FF becomes 0xFF.
        stencilRef_ = static_cast<std::uint8_t>(stencilRef);
    }
    void RSSetState(ID3D11RasterizerState* state) override {
        if (Tracing()) Trace(std::string("ID3D11DeviceContext::RSSetState") + (state ? "" : " null"));
        Bind<RasterizerStateObject>(raster_, dynamic_cast<RasterizerStateObject*>(state));
    }
    // Both draws go through DrawWith, where `first` is the first vertex or the first index.
    void Draw(UINT vertexCount, UINT firstVertex) override { DrawWith(vertexCount, firstVertex, 0, false); }
    void DrawIndexed(UINT indexCount, UINT firstIndex, INT baseVertex) override {
        DrawWith(indexCount, firstIndex, baseVertex, true);
    }

private:
    // A box of one level of a volume texture; slices are `depthPitch` apart.
    static void UpdateVolume(Texture3D* t, UINT level, const D3D11_BOX* box, const void* data, UINT rowPitch,
                             UINT depthPitch) {
        // For a volume the subresource index is its mip level. Only default volumes update, the
        // box must fit the level, and BoxPitches checks the pitches: a full 8 x 8 x 4 RGBA8 level
        // with pitches of 0 sends 32-byte rows and 256-byte slices.
        if (!data || level >= t->desc_.MipLevels || t->desc_.Usage != D3D11_USAGE_DEFAULT) return;
        D3D11_BOX b{0, 0, 0, t->Width(level), t->Height(level), t->Depth(level)};
        if (box) b = *box;
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;
        if (b.right > t->Width(level) || b.bottom > t->Height(level) || b.back > t->Depth(level)) return;
        std::size_t row = 0, slice = 0;
        if (!BoxPitches(static_cast<std::size_t>(b.right - b.left) * t->bpp_, b.bottom - b.top, b.back - b.front,
                        rowPitch, depthPitch, &row, &slice))
            return;
        t->Write(level, b, static_cast<const std::uint8_t*>(data), row, slice);
    }

    // Staging buffers map their cpu_ store for any type but discard and no-overwrite; dynamic
    // buffers map through the drawing service for those two types only; default and immutable
    // buffers never map. Both pitches report the whole byte width.
    HRESULT MapBuffer(Buffer* b, UINT sub, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped) {
        if (!mapped || sub != 0 || b->mapped_) return E_INVALIDARG;
        if (TestHooks().mapFailing) return E_FAIL;
        void* pointer = nullptr;
        if (b->IsStaging()) {
            if (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
            pointer = b->cpu_.data();
        } else if (b->desc_.Usage == D3D11_USAGE_DYNAMIC &&
                   (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE)) {
            // Write-discard orphans the old store: a draw still reading it is
            // not waited for, and the caller gets fresh memory.
            const gl::Status s = gl::MapBuffer(b->handle_, 0, b->desc_.ByteWidth, true,
                                               type == D3D11_MAP_WRITE_DISCARD, &pointer);
            if (s == gl::Status::OutOfMemory) return E_OUTOFMEMORY;
            if (s != gl::Status::Ok) return E_FAIL;
        } else {
            return E_INVALIDARG;
        }
        mapped->pData = pointer;
        mapped->RowPitch = b->desc_.ByteWidth;
        mapped->DepthPitch = b->desc_.ByteWidth;
        b->mapped_ = true;
        return S_OK;
    }

    // The whole call is ignored when the range leaves Direct3D 11's constant-buffer slots; a
    // buffer lacking the constant bind flag binds as null.
    void SetConstants(Buffer** slots, UINT first, UINT count, ID3D11Buffer* const* buffers) {
        if (first >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT ||
            count > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - first)
            return;
        for (UINT i = 0; i < count; ++i) {
            Buffer* b = buffers ? dynamic_cast<Buffer*>(buffers[i]) : nullptr;
            if (b && !(b->desc_.BindFlags & D3D11_BIND_CONSTANT_BUFFER)) b = nullptr;
            Bind<Buffer>(slots[first + i], b);
        }
    }

    // Forgets the framebuffer of the bound targets together; the next draw
    // makes it again.
    void DropTargetFramebuffer() {
        if (combined_) gl::DestroyFramebuffer(combined_);
        combined_ = 0;
    }

    // The framebuffer the bound targets draw into: a single colour target's
    // own, else one made for the set; 0 when nothing can be drawn (no
    // target, a gap among the colour targets, targets GL cannot combine).
    gl::Handle TargetFramebuffer() {
        // Counts colour targets from slot 0 up to the first empty slot, and any filled slot after
        // that is a gap: targets A, empty, B give 1, then B is found and 0 is returned. One colour
        // target without depth reuses its view's own framebuffer; a depth view or several targets
        // get combined_, which is cached until the targets change.
        int colors = 0;
        while (colors < gl::kMaxColorTargets && targets_[colors]) ++colors;
        for (int i = colors; i < gl::kMaxColorTargets; ++i)
            if (targets_[i]) return 0;
        if (colors == 1 && !depthView_) return targets_[0]->framebuffer_;
        if (colors == 0 && !depthView_) return 0;
        if (combined_) return combined_;
        gl::Attachment attachments[gl::kMaxColorTargets];
        for (int i = 0; i < colors; ++i) attachments[i] = targets_[i]->attachment_;
        if (gl::CreateFramebuffer(attachments, colors, depthView_ ? &depthView_->attachment_ : nullptr, &combined_) !=
            gl::Status::Ok)
            combined_ = 0;
        return combined_;
    }

    // Draws only with a vertex shader, a pixel shader, an input layout, a non-zero count and, for
    // indexed draws, an index buffer; `first` and `count` must fit in an int, since the draw call
    // stores them as ints.
    void DrawWith(UINT count, UINT first, INT baseVertex, bool indexed) {
        if (Tracing())
            Trace(std::string(indexed ? "ID3D11DeviceContext::DrawIndexed " : "ID3D11DeviceContext::Draw ") +
                  Num(count) + " " + Num(first) + (indexed ? " " + std::to_string(baseVertex) : std::string()));
        // What Direct3D 11 would draw nothing with never reaches GL.
        if (!vs_ || !ps_ || !layout_ || count == 0) return;
        if (indexed && !indexBuffer_) return;
        if (first > static_cast<UINT>(INT32_MAX) || count > static_cast<UINT>(INT32_MAX)) return;
        const gl::Handle framebuffer = TargetFramebuffer();
        if (!framebuffer || gl::SetRenderTarget(framebuffer) != gl::Status::Ok) return;
        const D3D11_VIEWPORT& v = viewport_;
        // The viewport's floats are cut to ints, and a context whose viewport was never set draws
        // with a zero-size viewport.
        gl::SetViewport(static_cast<int>(v.TopLeftX), static_cast<int>(v.TopLeftY), static_cast<int>(v.Width),
                        static_cast<int>(v.Height), v.MinDepth, v.MaxDepth);
        // Null states are Direct3D 11's defaults.
        gl::BlendState blend = blend_ ? blend_->state_ : gl::BlendState{};
        for (int i = 0; i < 4; ++i) blend.factor[i] = blendFactor_[i];
        gl::SetBlend(blend);
        // Without a depth-stencil state, depth testing and writing are on; the bound stencil
        // reference goes into whichever state is used.
        gl::DepthState depth;
        if (depth_) depth = depth_->state_;
        else depth.test = depth.write = true;
        depth.stencilRef = stencilRef_;
        gl::SetDepth(depth);
        gl::SetRaster(raster_ ? raster_->state_ : gl::RasterState{});
        gl::DrawCall call;
        call.vertexShader = vs_->handle_;
        call.pixelShader = ps_->handle_;
        call.layout = &layout_->layout_;
        for (int i = 0; i < gl::kMaxVertexStreams; ++i) {
            call.vertexBuffers[i] = vertexBuffers_[i] ? vertexBuffers_[i]->handle_ : 0;
            call.strides[i] = strides_[i];
            call.offsets[i] = offsets_[i];
        }
        // Index fields are filled only for indexed draws, from the last IASetIndexBuffer and this
        // call's base vertex.
        if (indexed) {
            call.indexBuffer = indexBuffer_->handle_;
            call.indexSize = indexSize_;
            call.indexOffset = indexOffset_;
            call.baseVertex = baseVertex;
        }
        call.topology = topology_;
        call.first = static_cast<int>(first);
        call.count = static_cast<int>(count);
        // Every slot gets a sampler pointer, to the bound sampler's description or a default
        // SamplerDesc. The local array lives until gl::Draw returns, which the pointers stored in
        // `call` rely on.
        gl::SamplerDesc samplers[gl::kMaxTextureSlots];
        for (int i = 0; i < gl::kMaxTextureSlots; ++i) {
            // A slot the pixel shader reads without a view reads zero in every
            // channel, as on Direct3D 11; GL would read opaque black from an
            // empty unit, or whatever an earlier draw left on it.
            const bool read = ((ps_->textureSlots_ >> i) & 1u) != 0;
            call.textures[i] = views_[i] ? views_[i]->handle_ : read ? EmptyTexture() : 0;
            if (samplers_[i]) samplers[i] = samplers_[i]->desc_;
            call.samplers[i] = &samplers[i];
        }
        // Each stage reads its own slots.
        for (int i = 0; i < gl::kMaxConstantSlots; ++i) {
            call.constants[i] = vsConstants_[i] ? vsConstants_[i]->handle_ : 0;
            call.pixelConstants[i] = psConstants_[i] ? psConstants_[i]->handle_ : 0;
        }
        gl::Draw(call);
    }

    // Binding slots; each non-null pointer carries a reference taken by Bind and given back by
    // Bind or ClearState.
    InputLayout* layout_ = nullptr;
    Buffer* vertexBuffers_[gl::kMaxVertexStreams] = {};
    UINT strides_[gl::kMaxVertexStreams] = {};
    UINT offsets_[gl::kMaxVertexStreams] = {};
    Buffer* indexBuffer_ = nullptr;
    int indexSize_ = 2;
    std::size_t indexOffset_ = 0;
    gl::Topology topology_ = gl::Topology::Triangles;
    VertexShader* vs_ = nullptr;
    PixelShader* ps_ = nullptr;
    Buffer* vsConstants_[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
    Buffer* psConstants_[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
    ShaderResourceView* views_[gl::kMaxTextureSlots] = {};
    SamplerState* samplers_[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
    D3D11_VIEWPORT viewport_{};
    BlendStateObject* blend_ = nullptr;
    DepthStencilStateObject* depth_ = nullptr;
    RasterizerStateObject* raster_ = nullptr;
    float blendFactor_[4] = {1, 1, 1, 1};
    std::uint8_t stencilRef_ = 0;

private:
    // device_ is a counted reference, and slot_ points at the device's context_ field, which the
    // destructor clears. combined_ is the cached framebuffer of the bound targets, and empty_ the
    // zero texture, destroyed with the context.
    ID3D11Device* device_;
    Context** slot_;
    RenderTargetView* targets_[gl::kMaxColorTargets] = {};
    DepthStencilView* depthView_ = nullptr;
    gl::Handle combined_ = 0;
    gl::Handle empty_ = 0;  // 1 x 1, every channel 0: what an empty slot reads

    // Made on the first draw that needs it and then kept. If creation or upload fails the texture
    // is destroyed and 0 returned, so the slot gets no texture and the next draw tries again.
    gl::Handle EmptyTexture() {
        if (empty_) return empty_;
        gl::Handle made = 0;
        if (gl::CreateTexture(gl::TextureDesc{}, &made) != gl::Status::Ok) return 0;
        const std::uint8_t zero[4] = {};
        if (gl::UploadTexture(made, 0, 0, 0, 0, 1, 1, zero, 4) != gl::Status::Ok) {
            gl::DestroyTexture(made);
            return 0;
        }
        return empty_ = made;
    }
};

// Checks each description before creating anything; a null output pointer makes a Create method
// validate only and return S_FALSE without allocating. The device keeps the drawing-service
// context acquired in D3D11CreateDevice and gives it back when destroyed.
class Device final : public Object<ID3D11Device, Kind::Device> {
public:
    explicit Device(D3D_FEATURE_LEVEL level) : level_(level) {}
    // Gives back the context reference D3D11CreateDevice acquired for this device.
    ~Device() override { ReleaseContext(); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_ID3D11Device) return HandOut(this, object);
        if ((iid == IID_IDXGIDevice || iid == IID_IDXGIDevice1) && !TestHooks().laterInterfacesHidden) {
            // The DXGI interface is a member object forwarding its counts to the device, so
            // HandOut's AddRef counts on the device and both share one lifetime. The
            // later-interfaces test hook hides it.
            return HandOut(&dxgi_, object);
        }
        return E_NOINTERFACE;
    }

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override {
        if (texture) *texture = nullptr;
        if (!desc) return E_INVALIDARG;
        // A copy, because MipLevels 0 is replaced with the full chain before the texture stores
        // its description.
        D3D11_TEXTURE2D_DESC d = *desc;
        if (Tracing())
            Trace("ID3D11Device::CreateTexture2D " + Num(d.Width) + "x" + Num(d.Height) + " " + Num(d.MipLevels) + " " +
                  Num(d.ArraySize) + " " + Num(d.Format) + " " + Num(d.SampleDesc.Count) + " " + Num(d.Usage) + " " +
                  Num(d.BindFlags));
        int format = 0;
        // A typeless format is a depth texture that shaders may read.
        const DepthForm* typeless = TypelessDepth(d.Format);
        // A typeless depth format must be bound as depth-stencil and is stored in its depth
        // format, and the refused-format test hook compares against its depth view format. Every
        // other format must be in MapDxgiFormat's table.
        if (typeless) {
            if (!(d.BindFlags & D3D11_BIND_DEPTH_STENCIL) || typeless->depthView == TestHooks().refusedFormat)
                return E_INVALIDARG;
            format = static_cast<int>(typeless->stored);
        } else if (!MapDxgiFormat(d.Format, &format) || d.Format == TestHooks().refusedFormat) {
            return E_INVALIDARG;
        }
        const gl::Format glFormat = static_cast<gl::Format>(format);
        gl::FormatCaps caps;
        if (!Probe(glFormat, &caps) || !caps.sampleable) return E_INVALIDARG;
        if (d.Width == 0 || d.Height == 0 || d.Width > kMaxTextureSize || d.Height > kMaxTextureSize) return E_INVALIDARG;
        if (d.ArraySize == 0 || d.ArraySize > kMaxArraySize) return E_INVALIDARG;
        // MipLevels 0 asks for the full chain: 256 x 256 gets 9 levels, and asking for 10 is
        // refused.
        const UINT chain = FullChain(d.Width, d.Height);
        if (d.MipLevels == 0) d.MipLevels = chain;
        if (d.MipLevels > chain) return E_INVALIDARG;
        const UINT samples = d.SampleDesc.Count;
        // Sample counts run from 1 to 32, and a multisample texture has one level and one slice.
        // Counts above 1 also need the format's capability bit, so 4 samples need bit 1 << 4.
        if (samples == 0 || samples > 32 || (samples > 1 && (d.MipLevels != 1 || d.ArraySize != 1))) return E_INVALIDARG;
        if (samples > 1 && (!(caps.sampleCounts & (1u << samples)) || samples == TestHooks().refusedSamples))
            return E_INVALIDARG;
        // A cube is exactly six square faces, and array sizes above 1 are accepted only for cubes.
        if ((d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (d.ArraySize != 6 || d.Width != d.Height))
            return E_INVALIDARG;
        if (d.ArraySize > 1 && !(d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)) {
            // Arrays other than cubes are not among what the library makes.
            return E_INVALIDARG;
        }
        const gl::FormatDescription& fd = gl::DescribeFormat(glFormat);
        // Colour targets need a renderable colour format, depth targets a renderable depth format
        // with default usage.
        if ((d.BindFlags & D3D11_BIND_RENDER_TARGET) && (fd.depth || !caps.renderable)) return E_INVALIDARG;
        if ((d.BindFlags & D3D11_BIND_DEPTH_STENCIL) && (!fd.depth || d.Usage != D3D11_USAGE_DEFAULT || !caps.renderable))
            return E_INVALIDARG;
        // Only a typeless depth texture is read by shaders.
        if (fd.depth && !typeless && (d.BindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
        if (d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER))
            return E_INVALIDARG;
        // Default and immutable textures take no CPU access, and immutable ones need initial data;
        // dynamic ones are write-only with one level, slice and sample; staging ones have no bind
        // flags, some CPU access and one sample.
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
        // The out-of-memory test hook counts only creations that passed every check.
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        Texture2D* made = new Texture2D(this, d, glFormat);
        // Make creates storage and uploads initial data; on failure the texture is released and
        // the error returned, leaving the caller's pointer null.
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
        if (Tracing())
            Trace(std::string("ID3D11Device::CreateRenderTargetView") + (desc ? " " + Num(desc->ViewDimension) : ""));
        Texture2D* t = AsTexture(resource);
        if (!t || !(t->desc_.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
        // Without a description the view covers mip 0 of the whole texture, or slice 0 of a cube;
        // a caller's description replaces these defaults entirely. Its Format may be UNKNOWN or
        // the texture's own and is stored as the texture's.
        D3D11_RENDER_TARGET_VIEW_DESC d{};
        d.Format = t->desc_.Format;
        d.ViewDimension = t->desc_.SampleDesc.Count > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                          : t->desc_.ArraySize > 1      ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY
                                                        : D3D11_RTV_DIMENSION_TEXTURE2D;
        d.ArraySize = t->desc_.ArraySize > 1 ? 1 : 0;
        if (desc) d = *desc;
        if (d.Format != DXGI_FORMAT_UNKNOWN && d.Format != t->desc_.Format) return E_INVALIDARG;
        d.Format = t->desc_.Format;
        const TargetShape shape = d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D        ? TargetShape::Plain
                                  : d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ? TargetShape::OneSlice
                                  : d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS    ? TargetShape::Multisample
                                                                                          : TargetShape::None;
        UINT mip = 0, layer = 0;
        // Any dimension other than the three handled, or one that does not fit the texture, is
        // refused.
        if (!TargetViewPlace(t, shape, d.MipSlice, d.FirstArraySlice, d.ArraySize, &mip, &layer)) return E_INVALIDARG;
        if (!view) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        RenderTargetView* made = new RenderTargetView(t, d);
        // The view draws into one mip and layer of the texture's GL handle through its own
        // single-attachment framebuffer; if that framebuffer fails, releasing the view gives its
        // texture reference back.
        made->attachment_ = gl::Attachment{t->handle_, static_cast<int>(mip), static_cast<int>(layer)};
        const gl::Status s = gl::CreateFramebuffer(&made->attachment_, 1, nullptr, &made->framebuffer_);
        if (s != gl::Status::Ok) {
            made->Release();
            return s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
        }
        // The view's size is its mip's: mip 3 of a 1920 x 1080 target is 240 x 135.
        made->width_ = static_cast<int>(std::max(1u, t->desc_.Width >> mip));
        made->height_ = static_cast<int>(std::max(1u, t->desc_.Height >> mip));
        *view = made;
        return S_OK;
    }

    // Checks run in order: size, bind kinds, constant-buffer rules, a single kind, usage, then
    // initial data; only after all of them, and with a non-null output, is anything allocated.
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override {
        if (buffer) *buffer = nullptr;
        if (!desc) return E_INVALIDARG;
        const D3D11_BUFFER_DESC& d = *desc;
        if (Tracing())
            Trace("ID3D11Device::CreateBuffer " + Num(d.ByteWidth) + " " + Num(d.Usage) + " " + Num(d.BindFlags));
        constexpr UINT kMaxBytes = 1u << 27;  // the size every Direct3D 11 resource stays within
        if (d.ByteWidth == 0 || d.ByteWidth > kMaxBytes) return E_INVALIDARG;
        // Only vertex, index and constant binding are supported, and any other bind flag is
        // refused. With no binding, as for staging, the kind stays Vertex but no GL buffer is
        // made.
        const UINT kinds = d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER);
        if (d.BindFlags & ~kinds) return E_INVALIDARG;
        gl::BufferKind kind = gl::BufferKind::Vertex;
        if (kinds == D3D11_BIND_INDEX_BUFFER) kind = gl::BufferKind::Index;
        if (kinds == D3D11_BIND_CONSTANT_BUFFER) {
            kind = gl::BufferKind::Constant;
            // Constant buffers are a multiple of 16 bytes up to 65,536: 48 passes and 40 fails.
            if (d.ByteWidth % 16 != 0 || d.ByteWidth > 65536) return E_INVALIDARG;
        }
        // One kind of binding per buffer: the drawing service keeps them apart.
        if (kinds != 0 && (kinds & (kinds - 1)) != 0) return E_INVALIDARG;
        switch (d.Usage) {
            case D3D11_USAGE_DEFAULT:
                if (d.CPUAccessFlags || !kinds) return E_INVALIDARG;
                break;
            case D3D11_USAGE_IMMUTABLE:
                if (d.CPUAccessFlags || !kinds || !initial) return E_INVALIDARG;
                break;
            case D3D11_USAGE_DYNAMIC:
                if (d.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE || !kinds) return E_INVALIDARG;
                break;
            case D3D11_USAGE_STAGING:
                if (kinds || !d.CPUAccessFlags) return E_INVALIDARG;
                break;
            default:
                return E_INVALIDARG;
        }
        if (initial && !initial->pSysMem) return E_INVALIDARG;
        if (!buffer) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        Buffer* made = new Buffer(this, d);
        // Staging buffers are zeroed CPU stores with the initial data copied in; other buffers get
        // a GL buffer, flagged dynamic for dynamic usage and filled from `initial` when given.
        if (d.Usage == D3D11_USAGE_STAGING) {
            made->cpu_.assign(d.ByteWidth, 0);
            if (initial) std::memcpy(made->cpu_.data(), initial->pSysMem, d.ByteWidth);
        } else {
            const gl::Status s = gl::CreateBuffer(kind, d.ByteWidth, d.Usage == D3D11_USAGE_DYNAMIC,
                                                  initial ? initial->pSysMem : nullptr, &made->handle_);
            if (s != gl::Status::Ok) {
                made->Release();
                return s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
            }
        }
        *buffer = made;
        return S_OK;
    }

    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture3D** texture) override {
        if (texture) *texture = nullptr;
        if (!desc) return E_INVALIDARG;
        D3D11_TEXTURE3D_DESC d = *desc;
        if (Tracing())
            Trace("ID3D11Device::CreateTexture3D " + Num(d.Width) + "x" + Num(d.Height) + "x" + Num(d.Depth) + " " +
                  Num(d.MipLevels) + " " + Num(d.Format) + " " + Num(d.Usage) + " " + Num(d.BindFlags));
        // Volumes take table formats other than depth, sides from 1 to 2048, and MipLevels 0 for
        // the full chain of the largest side: 64 x 16 x 128 gets 8 levels.
        constexpr UINT kMaxVolumeSize = 2048;
        int format = 0;
        gl::FormatCaps caps;
        if (!MapDxgiFormat(d.Format, &format) || d.Format == TestHooks().refusedFormat ||
            !Probe(static_cast<gl::Format>(format), &caps) || !caps.sampleable)
            return E_INVALIDARG;
        const gl::Format glFormat = static_cast<gl::Format>(format);
        if (gl::DescribeFormat(glFormat).depth) return E_INVALIDARG;
        if (d.Width == 0 || d.Height == 0 || d.Depth == 0 || d.Width > kMaxVolumeSize || d.Height > kMaxVolumeSize ||
            d.Depth > kMaxVolumeSize)
            return E_INVALIDARG;
        const UINT chain = FullChain(std::max(d.Width, d.Depth), d.Height);
        if (d.MipLevels == 0) d.MipLevels = chain;
        if (d.MipLevels > chain) return E_INVALIDARG;
        // Volumes are sampled only, and written at creation or by updates.
        if ((d.BindFlags & ~D3D11_BIND_SHADER_RESOURCE) || d.CPUAccessFlags || d.MiscFlags) return E_INVALIDARG;
        // Only default usage, or immutable usage with initial data.
        if (d.Usage != D3D11_USAGE_DEFAULT && !(d.Usage == D3D11_USAGE_IMMUTABLE && initial)) return E_INVALIDARG;
        if (!texture) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        Texture3D* made = new Texture3D(this, d, glFormat);
        gl::TextureDesc td;
        td.kind = gl::TextureKind::Tex3D;
        td.format = glFormat;
        td.width = static_cast<int>(d.Width);
        td.height = static_cast<int>(d.Height);
        td.depth = static_cast<int>(d.Depth);
        td.levels = static_cast<int>(d.MipLevels);
        const gl::Status s = gl::CreateTexture(td, &made->handle_);
        HRESULT hr = s == gl::Status::Ok ? S_OK : s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
        // Initial data has one entry per level, each filling the whole level with its own pitches,
        // 0 meaning packed. The first bad entry ends the loop, and any failure releases the
        // volume.
        for (UINT level = 0; initial && level < d.MipLevels && !Failed(hr); ++level) {
            const D3D11_SUBRESOURCE_DATA& data = initial[level];
            const D3D11_BOX all{0, 0, 0, made->Width(level), made->Height(level), made->Depth(level)};
            std::size_t row = 0, slice = 0;
            if (!data.pSysMem ||
                !BoxPitches(static_cast<std::size_t>(all.right) * made->bpp_, all.bottom, all.back, data.SysMemPitch,
                            data.SysMemSlicePitch, &row, &slice) ||
                !made->Write(level, all, static_cast<const std::uint8_t*>(data.pSysMem), row, slice))
                hr = E_INVALIDARG;
        }
        if (Failed(hr)) {
            made->Release();
            return hr;
        }
        *texture = made;
        return S_OK;
    }

    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override {
        if (view) *view = nullptr;
        if (Tracing()) Trace(std::string("ID3D11Device::CreateDepthStencilView") + (desc ? " " + Num(desc->ViewDimension) : ""));
        Texture2D* t = AsTexture(resource);
        // The view's format must be the texture's own or, for a typeless texture, its depth
        // format, which a description must then name; any Flags value is refused.
        if (!t || !(t->desc_.BindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
        const DepthForm* typeless = TypelessDepth(t->desc_.Format);
        const DXGI_FORMAT viewFormat = typeless ? typeless->depthView : t->desc_.Format;
        D3D11_DEPTH_STENCIL_VIEW_DESC d{};
        d.Format = viewFormat;
        d.ViewDimension = t->desc_.SampleDesc.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                          : t->desc_.ArraySize > 1      ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY
                                                        : D3D11_DSV_DIMENSION_TEXTURE2D;
        d.ArraySize = t->desc_.ArraySize > 1 ? 1 : 0;
        if (desc) {
            d = *desc;
        } else if (typeless) {
            return E_INVALIDARG;  // a typeless texture's view must name its format
        }
        if (d.Format != viewFormat || d.Flags != 0) return E_INVALIDARG;
        const TargetShape shape = d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D        ? TargetShape::Plain
                                  : d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY ? TargetShape::OneSlice
                                  : d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMS    ? TargetShape::Multisample
                                                                                          : TargetShape::None;
        UINT mip = 0, layer = 0;
        if (!TargetViewPlace(t, shape, d.MipSlice, d.FirstArraySlice, d.ArraySize, &mip, &layer)) return E_INVALIDARG;
        if (!view) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        DepthStencilView* made = new DepthStencilView(t, d);
        made->attachment_ = gl::Attachment{t->handle_, static_cast<int>(mip), static_cast<int>(layer)};
        // A depth-only framebuffer with no colour attachment, used for clears; draws combine the
        // attachment with colour targets in TargetFramebuffer.
        const gl::Status s = gl::CreateFramebuffer(nullptr, 0, &made->attachment_, &made->framebuffer_);
        if (s != gl::Status::Ok) {
            made->Release();
            return s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
        }
        // Width and Height take a subresource index; mip is below MipLevels with layer 0, so they
        // give that mip's size.
        made->width_ = static_cast<int>(t->Width(mip));
        made->height_ = static_cast<int>(t->Height(mip));
        *view = made;
        return S_OK;
    }

    // Shader views cover a whole 2-D, cube or volume texture. A description may only restate the
    // resource's dimension, mip 0 and all its levels, written as the count or as 0xFFFFFFFF; the
    // stored description is always the resource's own.
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override {
        if (view) *view = nullptr;
        if (Tracing())
            Trace(std::string("ID3D11Device::CreateShaderResourceView") + (desc ? " " + Num(desc->ViewDimension) : ""));
        // What the resource is: its format as views see it, its kind and levels.
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        D3D11_SRV_DIMENSION kind = D3D11_SRV_DIMENSION_UNKNOWN;
        UINT levels = 0;
        gl::Handle handle = 0;
        bool typeless = false;
        if (Texture2D* t = AsTexture(resource)) {
            if (!(t->desc_.BindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
            // GL 3.3 samples a multisample texture only through its own
            // sampler type, which no descriptor uses.
            if (t->desc_.SampleDesc.Count > 1) return E_INVALIDARG;
            const DepthForm* depth = TypelessDepth(t->desc_.Format);
            typeless = depth != nullptr;
            format = depth ? depth->shaderView : t->desc_.Format;
            kind = (t->desc_.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) ? D3D11_SRV_DIMENSION_TEXTURECUBE
                                                                           : D3D11_SRV_DIMENSION_TEXTURE2D;
            levels = t->desc_.MipLevels;
            handle = t->handle_;
        } else if (Texture3D* v = dynamic_cast<Texture3D*>(resource)) {
            if (!(v->desc_.BindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
            format = v->desc_.Format;
            kind = D3D11_SRV_DIMENSION_TEXTURE3D;
            levels = v->desc_.MipLevels;
            handle = v->handle_;
        } else {
            return E_INVALIDARG;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC d{format, kind, 0, levels, 0, 0};
        if (desc) {
            // Format UNKNOWN is accepted for ordinary textures, while a typeless depth texture
            // needs its shader format named, such as R24_UNORM_X8_TYPELESS for R24G8_TYPELESS.
            if (desc->Format != format && !(desc->Format == DXGI_FORMAT_UNKNOWN && !typeless)) return E_INVALIDARG;
            if (desc->ViewDimension != kind || desc->MostDetailedMip != 0 ||
                (desc->MipLevels != levels && desc->MipLevels != 0xFFFFFFFFu))
                return E_INVALIDARG;
        } else if (typeless) {
            return E_INVALIDARG;  // a typeless texture's view must name its format
        }
        if (!view) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        *view = new ShaderResourceView(resource, handle, d);
        return S_OK;
    }

    // The code must parse as a drawing-service descriptor of the right stage. Declared texture
    // slots become bits: a resource at slot 2 with count 3 sets bits 2 to 4 (0x1C), and slots from
    // gl::kMaxTextureSlots up are dropped.
    template <typename ShaderType>
    HRESULT MakeShader(const void* code, SIZE_T size, gl::ShaderStage stage, ShaderType** shader) {
        if (shader) *shader = nullptr;
        gl::ShaderDescriptor parsed;
        std::string error;
        // Byte code other than the drawing service's descriptors is refused,
        // so a user shader takes its caller's failure path.
        if (!code || !gl::ParseShaderDescriptor(code, size, &parsed, &error) || parsed.stage != stage)
            return E_INVALIDARG;
        if (!shader) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        auto* made = new ShaderType();
        for (const gl::ShaderResource& r : parsed.resources)
            if (r.kind == gl::ShaderResourceKind::Texture)
                for (int i = r.slot; i < r.slot + r.count && i < gl::kMaxTextureSlots; ++i)
                    made->textureSlots_ = static_cast<std::uint16_t>(made->textureSlots_ | 1u << i);
        const gl::Status s = gl::CreateShader(code, size, &made->handle_);
        if (s != gl::Status::Ok) {
            made->Release();
            return s == gl::Status::OutOfMemory ? E_OUTOFMEMORY : E_INVALIDARG;
        }
        *shader = made;
        return S_OK;
    }
    HRESULT CreateVertexShader(const void* code, SIZE_T size, IUnknown*, ID3D11VertexShader** shader) override {
        if (Tracing()) Trace("ID3D11Device::CreateVertexShader " + Num(size));
        VertexShader* made = nullptr;
        // A null `shader` passes null on, so MakeShader only checks and returns S_FALSE.
        const HRESULT hr = MakeShader(code, size, gl::ShaderStage::Vertex, shader ? &made : nullptr);
        if (shader) *shader = made;
        return hr;
    }
    HRESULT CreatePixelShader(const void* code, SIZE_T size, IUnknown*, ID3D11PixelShader** shader) override {
        if (Tracing()) Trace("ID3D11Device::CreatePixelShader " + Num(size));
        PixelShader* made = nullptr;
        const HRESULT hr = MakeShader(code, size, gl::ShaderStage::Pixel, shader ? &made : nullptr);
        if (shader) *shader = made;
        return hr;
    }

    // Geometry shaders are never created.
    HRESULT CreateGeometryShader(const void*, SIZE_T, IUnknown*, ID3D11GeometryShader** shader) override {
        if (Tracing()) Trace("ID3D11Device::CreateGeometryShader");
        if (shader) *shader = nullptr;
        return E_INVALIDARG;
    }

    // Matches each element to the vertex descriptor's inputs by semantic index and by name with
    // ASCII case ignored. Every input must be fed exactly once, each element reads per-vertex data
    // from one of the drawing service's streams, and only the listed formats are accepted.
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code, SIZE_T size,
                              ID3D11InputLayout** layout) override {
        if (Tracing()) Trace("ID3D11Device::CreateInputLayout " + Num(count));
        if (layout) *layout = nullptr;
        gl::ShaderDescriptor vs;
        std::string error;
        if (!elements || count == 0 || count > static_cast<UINT>(gl::kMaxVertexAttribs) || !code ||
            !gl::ParseShaderDescriptor(code, size, &vs, &error) || vs.stage != gl::ShaderStage::Vertex)
            return E_INVALIDARG;
        gl::VertexLayout made;
        std::uint32_t next[gl::kMaxVertexStreams] = {};
        std::vector<bool> covered(vs.inputs.size(), false);
        for (UINT i = 0; i < count; ++i) {
            const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
            if (!e.SemanticName || e.InputSlot >= static_cast<UINT>(gl::kMaxVertexStreams) || e.InputSlotClass != 0)
                return E_INVALIDARG;
            gl::VertexAttrib a;
            std::uint32_t bytes = 0;
            switch (e.Format) {
                case DXGI_FORMAT_R32_FLOAT: a.components = 1, a.type = gl::AttribType::Float, bytes = 4; break;
                case DXGI_FORMAT_R32G32_FLOAT: a.components = 2, a.type = gl::AttribType::Float, bytes = 8; break;
                case DXGI_FORMAT_R32G32B32_FLOAT: a.components = 3, a.type = gl::AttribType::Float, bytes = 12; break;
                case DXGI_FORMAT_R32G32B32A32_FLOAT: a.components = 4, a.type = gl::AttribType::Float, bytes = 16; break;
                case DXGI_FORMAT_R8G8B8A8_UNORM: a.components = 4, a.type = gl::AttribType::UByteNorm, bytes = 4; break;
                case DXGI_FORMAT_B8G8R8A8_UNORM: a.components = 4, a.type = gl::AttribType::UByteNormBgra, bytes = 4; break;
                case DXGI_FORMAT_R8G8B8A8_UINT: a.components = 4, a.type = gl::AttribType::UByte, bytes = 4; break;
                case DXGI_FORMAT_R16G16_SINT: a.components = 2, a.type = gl::AttribType::Short, bytes = 4; break;
                default: return E_INVALIDARG;
            }
            // The element must feed an input of the vertex descriptor.
            int found = -1;
            for (std::size_t k = 0; k < vs.inputs.size(); ++k) {
                const gl::ShaderSignatureEntry& in = vs.inputs[k];
                if (in.semanticIndex != e.SemanticIndex || in.semantic.size() != std::strlen(e.SemanticName)) continue;
                bool same = true;
                for (std::size_t c = 0; c < in.semantic.size() && same; ++c) {
                    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
                    same = lower(in.semantic[c]) == lower(e.SemanticName[c]);
                }
                if (same) {
                    found = static_cast<int>(k);
                    break;
                }
            }
            if (found < 0 || covered[static_cast<std::size_t>(found)]) return E_INVALIDARG;
            covered[static_cast<std::size_t>(found)] = true;
            a.location = vs.inputs[static_cast<std::size_t>(found)].location;
            a.stream = static_cast<std::uint8_t>(e.InputSlot);
            // An appended element follows the previous element of its own stream: a float3 at
            // offset 0 leaves next at 12, so an appended float2 lands at 12 and moves next to 20.
            // Offsets above 2048 are refused.
            a.offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? next[e.InputSlot] : e.AlignedByteOffset;
            if (a.offset > 2048) return E_INVALIDARG;
            next[e.InputSlot] = a.offset + bytes;
            made.attribs[made.count++] = a;
        }
        for (bool c : covered)
            if (!c) return E_INVALIDARG;  // an input nothing feeds
        if (!layout) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        auto* object = new InputLayout();
        object->layout_ = made;
        *layout = object;
        return S_OK;
    }

    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override {
        if (Tracing()) Trace("ID3D11Device::CreateSamplerState" + (desc ? " " + Num(desc->Filter) : std::string()));
        if (sampler) *sampler = nullptr;
        if (!desc) return E_INVALIDARG;
        gl::SamplerDesc d;
        // Anisotropic filtering means linear everywhere with a maximum anisotropy from 1 to 16.
        // Otherwise only the bits tested below may be set, 0x95 being their union: 0x1 linear mip,
        // 0x4 linear magnify, 0x10 linear minify, 0x80 comparison. So 0x14 is linear minify and
        // magnify with nearest mips.
        const UINT f = desc->Filter;
        if (f == D3D11_FILTER_ANISOTROPIC) {
            d.min = d.mag = d.mip = gl::Filter::Linear;
            if (desc->MaxAnisotropy < 1 || desc->MaxAnisotropy > 16) return E_INVALIDARG;
            d.maxAnisotropy = static_cast<float>(desc->MaxAnisotropy);
        } else {
            if (f & ~0x95u) return E_INVALIDARG;
            d.mip = (f & 0x1) ? gl::Filter::Linear : gl::Filter::Nearest;
            d.mag = (f & 0x4) ? gl::Filter::Linear : gl::Filter::Nearest;
            d.min = (f & 0x10) ? gl::Filter::Linear : gl::Filter::Nearest;
        }
        d.compare = (f & 0x80) != 0;
        // Each axis takes one of Direct3D 11's five address modes; any other value refuses the
        // sampler.
        gl::Address* const axes[3] = {&d.u, &d.v, &d.w};
        const D3D11_TEXTURE_ADDRESS_MODE modes[3] = {desc->AddressU, desc->AddressV, desc->AddressW};
        for (int i = 0; i < 3; ++i) {
            switch (modes[i]) {
                case D3D11_TEXTURE_ADDRESS_WRAP: *axes[i] = gl::Address::Wrap; break;
                case D3D11_TEXTURE_ADDRESS_MIRROR: *axes[i] = gl::Address::Mirror; break;
                case D3D11_TEXTURE_ADDRESS_CLAMP: *axes[i] = gl::Address::Clamp; break;
                case D3D11_TEXTURE_ADDRESS_BORDER: *axes[i] = gl::Address::Border; break;
                case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: *axes[i] = gl::Address::MirrorOnce; break;
                default: return E_INVALIDARG;
            }
        }
        d.lodBias = desc->MipLODBias;
        d.minLod = desc->MinLOD;
        d.maxLod = desc->MaxLOD;
        if (!(d.minLod <= d.maxLod)) return E_INVALIDARG;  // also NaN
        for (int i = 0; i < 4; ++i) d.border[i] = desc->BorderColor[i];
        if (!sampler) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        auto* made = new SamplerState();
        made->desc_ = d;
        *sampler = made;
        return S_OK;
    }

    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override {
        if (Tracing()) Trace("ID3D11Device::CreateBlendState");
        if (state) *state = nullptr;
        if (!desc) return E_INVALIDARG;
        // The drawing service blends every target alike: target 0's state.
        const D3D11_RENDER_TARGET_BLEND_DESC& t = desc->RenderTarget[0];
        gl::BlendState b;
        b.enable = t.BlendEnable != FALSE;
        // Only the four channel bits of the write mask are kept. Factors and operations are
        // checked only when blending is on, so a disabled target may carry any values.
        b.writeMask = t.RenderTargetWriteMask & 0xF;
        if (b.enable) {
            if (!MapBlend(t.SrcBlend, false, &b.src) || !MapBlend(t.DestBlend, true, &b.dst) ||
                !MapBlend(t.SrcBlendAlpha, false, &b.srcAlpha) || !MapBlend(t.DestBlendAlpha, true, &b.dstAlpha) ||
                !MapBlendOp(t.BlendOp, &b.op) || !MapBlendOp(t.BlendOpAlpha, &b.opAlpha))
                return E_INVALIDARG;
        }
        if (!state) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        *state = new BlendStateObject(*desc, b);
        return S_OK;
    }

    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override {
        if (Tracing()) Trace("ID3D11Device::CreateRasterizerState");
        if (state) *state = nullptr;
        if (!desc) return E_INVALIDARG;
        gl::RasterState r;
        switch (desc->FillMode) {
            case D3D11_FILL_SOLID: r.fill = gl::FillMode::Solid; break;
            case D3D11_FILL_WIREFRAME: r.fill = gl::FillMode::Wireframe; break;
            default: return E_INVALIDARG;
        }
        // The service's front face is the clockwise one; a counter-clockwise
        // front swaps which side is culled.
        const bool ccw = desc->FrontCounterClockwise != FALSE;
        switch (desc->CullMode) {
            case D3D11_CULL_NONE: r.cull = gl::CullMode::None; break;
            case D3D11_CULL_FRONT: r.cull = ccw ? gl::CullMode::Back : gl::CullMode::Front; break;
            case D3D11_CULL_BACK: r.cull = ccw ? gl::CullMode::Front : gl::CullMode::Back; break;
            default: return E_INVALIDARG;
        }
        // Only scissor and depth clip are read besides fill and cull.
        r.scissor = desc->ScissorEnable != FALSE;
        r.depthClip = desc->DepthClipEnable != FALSE;
        if (!state) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        *state = new RasterizerStateObject(IID_ID3D11RasterizerState, r);
        return S_OK;
    }

    // Depth writes need depth testing on and a write mask of 0 or 1, and a disabled test ignores
    // the compare function. Stencil uses only the front face's comparison.
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override {
        if (Tracing()) Trace("ID3D11Device::CreateDepthStencilState");
        if (state) *state = nullptr;
        if (!desc) return E_INVALIDARG;
        gl::DepthState d;
        d.test = desc->DepthEnable != FALSE;
        if (desc->DepthWriteMask > 1) return E_INVALIDARG;
        d.write = d.test && desc->DepthWriteMask == 1;
        if (d.test && !MapCompare(desc->DepthFunc, &d.compare)) return E_INVALIDARG;
        d.stencil = desc->StencilEnable != FALSE;
        if (d.stencil && !MapCompare(desc->FrontFace.StencilFunc, &d.stencilCompare)) return E_INVALIDARG;
        if (!state) return S_FALSE;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        *state = new DepthStencilStateObject(IID_ID3D11DepthStencilState, d);
        return S_OK;
    }

    // Builds bits from the drawing service's probe: sampling gives 2-D, cube and mip support (3-D
    // as well for colour formats), filtering adds shader sampling, and a renderable format is a
    // depth-stencil or a render target, blendable and multisample when the caps say so. No bits at
    // all gives E_FAIL.
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override {
        if (Tracing()) Trace("ID3D11Device::CheckFormatSupport " + Num(format));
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
            if (!fd.depth) bits |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
            if (caps.filterable) bits |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
        }
        if (fd.depth) {
            if (caps.renderable) bits |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
        } else if (caps.renderable) {
            bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
            if (caps.blendable) bits |= D3D11_FORMAT_SUPPORT_BLENDABLE;
            // Bit n of the mask stands for n samples, so any bit from 2 up means a real
            // multisample count.
            if (caps.sampleCounts & ~3u) bits |= D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
        }
        *support = bits;
        return bits ? S_OK : E_FAIL;
    }

    // Reports one quality level for a supported count and zero otherwise; an unknown or refused
    // format still succeeds with zero. One sample needs only a sampleable format.
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) override {
        if (Tracing()) Trace("ID3D11Device::CheckMultisampleQualityLevels " + Num(format) + " " + Num(samples));
        if (!levels) return E_INVALIDARG;
        *levels = 0;
        int mapped = 0;
        gl::FormatCaps caps;
        if (samples == 0 || samples > 32) return E_INVALIDARG;
        if (!MapDxgiFormat(format, &mapped) || format == TestHooks().refusedFormat ||
            !Probe(static_cast<gl::Format>(mapped), &caps))
            return S_OK;
        if (samples == TestHooks().refusedSamples) return S_OK;
        // The mask has a bit for counts below 32 only; 32 samples is never offered.
        if (samples == 1 ? caps.sampleable : samples < 32 && (caps.sampleCounts & (1u << samples)) != 0) *levels = 1;
        return S_OK;
    }

    // Hands out the live context with a new reference, or makes one that registers itself in
    // context_; context_ holds no reference of its own.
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
        // Accepts latencies up to 16 and otherwise only traces.
        HRESULT SetMaximumFrameLatency(UINT frames) override {
            if (Tracing()) Trace("IDXGIDevice1::SetMaximumFrameLatency " + Num(frames));
            return frames > 16 ? E_INVALIDARG : S_OK;
        }

    private:
        Device* device_;
    };

    D3D_FEATURE_LEVEL level_;
    // dxgi_ only stores `this` and uses no device member while the device is built.
    DxgiDevice dxgi_{this};
    Context* context_ = nullptr;
};

}  // namespace

// True only for a device made by this file.
bool IsFacadeDevice(IUnknown* device) { return dynamic_cast<Device*>(device) != nullptr; }

// A back buffer is an ordinary single-level, single-sample default texture that can be drawn into
// and sampled, made through CreateTexture2D with all its checks; a null `texture` only checks and
// returns S_FALSE.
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

// 0 for any texture not made here and for staging textures, which have no GL texture.
gl::Handle TextureHandle(ID3D11Texture2D* texture) {
    Texture2D* t = dynamic_cast<Texture2D*>(texture);
    return t ? t->handle_ : 0;
}

}  // namespace host::d3d11

namespace host {

// The drawing-service handle of a facade texture, volume or buffer; staging resources and anything
// else give 0.
std::uint32_t D3D11GlTextureForTesting(ID3D11Resource* texture) {
    if (auto* t = dynamic_cast<d3d11::Texture2D*>(texture)) return t->handle_;
    if (auto* v = dynamic_cast<d3d11::Texture3D*>(texture)) return v->handle_;
    if (auto* b = dynamic_cast<d3d11::Buffer*>(texture)) return b->handle_;
    return 0;
}

// Checks the call, acquires the drawing service's context, picks a feature level and makes the
// device and, when asked, its immediate context. Every failure after the acquire gives the context
// back, so only a created device keeps it.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
    using namespace d3d11;
    if (Tracing())
        Trace(std::string("D3D11CreateDevice") + (adapter ? " adapter " : " ") + Num(driverType) + " " + Num(levelCount));
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // With an adapter the driver type must be UNKNOWN; without one it must be HARDWARE.
    if (adapter ? driverType != D3D_DRIVER_TYPE_UNKNOWN : driverType != D3D_DRIVER_TYPE_HARDWARE) return E_INVALIDARG;
    if (levels && levelCount == 0) return E_INVALIDARG;
    if (TestHooks().createDeviceFailing) return E_FAIL;
    if (!AcquireContext()) return DXGI_ERROR_UNSUPPORTED;
    // 11_x needs what the context honours: 16,384-texel textures (and the
    // drawing service's eight colour targets).
    const gl::ContextInfo* info = gl::Info();
    // 11_1 is offered only when the context's texture limit reaches 16,384 and the 10.1-only test
    // hook is off; otherwise 10_1 is the ceiling.
    const bool level11 = !TestHooks().onlyLevel10_1 && info && info->maxTextureSize >= 16384;
    const D3D_FEATURE_LEVEL offered = level11 ? D3D_FEATURE_LEVEL_11_1 : D3D_FEATURE_LEVEL_10_1;
    static constexpr D3D_FEATURE_LEVEL kDefault[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                     D3D_FEATURE_LEVEL_10_0};
    // Without a list the default is 11_0, 10_1, 10_0, so 11_1 is chosen only when the caller asks
    // for it.
    if (!levels) {
        levels = kDefault;
        levelCount = 3;
    }
    D3D_FEATURE_LEVEL chosen{};
    bool found = false;
    // The first requested level from 10_0 up to the offered level wins, in the caller's order:
    // asking for 11_1 then 10_0 on a 10_1 context gives 10_0.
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
    // With neither output the call only reports the level and returns S_FALSE after giving the
    // context back.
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
    // The context takes its own device reference in its constructor before the creation reference
    // is dropped when no device is wanted.
    if (context) made->GetImmediateContext(context);
    if (device) {
        *device = made;
    } else {
        made->Release();
    }
    return S_OK;
}

}  // namespace host

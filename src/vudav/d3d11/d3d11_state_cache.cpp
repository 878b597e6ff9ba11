/*
 * Keeps a processor-side mirror of Direct3D 11 pipeline state in the global D3D11StateCache, so
 * setters can skip device calls whose value is already current. Each setter passes its comparison
 * through Unchanged and returns early when it reports no change; otherwise it usually runs Flush,
 * which submits the vertex batch and pending model draws, before storing. Description setters only
 * edit the rasterizer, depth-stencil, blend and sampler descriptions and raise their changed
 * flags; CommitChanges later turns them into state objects, taken from index-keyed pools when the
 * description fits a pooled shape and created as one-off objects otherwise, released on the next
 * change. Shaders, buffers, targets and the viewport are sent to the device at once. Force, raised
 * by Initialize, Refresh and RestoreAllStates, makes every setter act as though its value
 * differed, so the whole cached state reaches the device again.
 */
#include "vudav/d3d11/d3d11_state_cache.h"

#include <cfloat>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The one cache instance every function here edits through the alias C; it starts zeroed, so every
// pool slot and bound object is null until something sets it.
D3D11_STATE_CACHE D3D11StateCache{};

namespace {

using host::HRESULT;
using host::UINT;

D3D11_STATE_CACHE& C = D3D11StateCache;

// Short names for the device check, the change test each setter passes its comparison through, and
// the flush run before a change that affects queued drawing.
constexpr auto& HasDevice = D3D11StateCache_HasDevice;
constexpr auto& Unchanged = D3D11StateCache_Unchanged;
constexpr auto& Flush = D3D11StateCache_FlushPending;

// A description field: compared, flushed, stored, its kind marked.
template <typename T, typename V>
int DescriptionSetter(T& field, V value, std::int32_t& changed) {
    // Without a device nothing is stored, the description keeps its last value and -1 is returned.
    if (!HasDevice()) return -1;
    // The value is converted to the field's type before the comparison, so SetDepthWriteEnable's
    // 0u or 1u is compared as the stored mask type.
    const T v = static_cast<T>(value);
    if (Unchanged(field == v)) return 0;
    // Flushing before the store lets anything already batched be submitted while the device still
    // holds the object built from the old description.
    Flush();
    field = v;
    // Only the kind's changed flag is raised; the device object is built later by the matching
    // Apply function, usually from CommitChanges.
    changed = 1;
    C.Reprepare = 1;
    return 0;
}

// ---- samplers ----

constexpr std::uint32_t kPoolFilters[18] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x55,
                                            0x80, 0x81, 0x84, 0x85, 0x90, 0x91, 0x94, 0x95, 0xD5};

// A linear search of the 18 filters the sampler pool accepts; SetSamplerFilter refuses any other
// value with -1.
bool IsPoolFilter(int filter) {
    for (std::uint32_t f : kPoolFilters)
        if (static_cast<int>(f) == filter) return true;
    return false;
}
// Address modes 1 to 5 are accepted; 0 and anything else fail both the setters and the pooling
// test.
bool IsAddressMode(int mode) { return mode >= 1 && mode <= 5; }

// Maps a filter value to its position in kPoolFilters, built once on the first sampler commit:
// 0x15 maps to 7 and 0x55 to 8.
void BuildFilterIndex() {
    if (C.FilterIndexReady) return;
    // Every entry starts at -1, so a filter outside the list reads as not poolable.
    for (int& i : C.FilterIndex) i = -1;
    for (int i = 0; i < 18; ++i) C.FilterIndex[kPoolFilters[i]] = i;
    C.FilterIndexReady = 1;
}

// Names one field of D3D11_SAMPLER_DESC so a single setter loop can edit any of the five.
enum class SamplerField { Filter, Anisotropy, AddressU, AddressV, AddressW };

// Reads the chosen field widened to UINT; the trailing 0 only covers a value outside the
// enumeration.
UINT FieldOf(const host::D3D11_SAMPLER_DESC& d, SamplerField f) {
    switch (f) {
        case SamplerField::Filter: return d.Filter;
        case SamplerField::Anisotropy: return d.MaxAnisotropy;
        case SamplerField::AddressU: return d.AddressU;
        case SamplerField::AddressV: return d.AddressV;
        case SamplerField::AddressW: return d.AddressW;
    }
    return 0;
}

void StoreField(host::D3D11_SAMPLER_DESC& d, SamplerField f, UINT v) {
    // The value is cast to the address-mode type up front but only stored when an address field is
    // chosen.
    const auto mode = static_cast<host::D3D11_TEXTURE_ADDRESS_MODE>(v);
    switch (f) {
        case SamplerField::Filter: d.Filter = static_cast<host::D3D11_FILTER>(v); break;
        case SamplerField::Anisotropy: d.MaxAnisotropy = v; break;
        case SamplerField::AddressU: d.AddressU = mode; break;
        case SamplerField::AddressV: d.AddressV = mode; break;
        case SamplerField::AddressW: d.AddressW = mode; break;
    }
}

// Writes one field of the samplers from first to last: every differing one
// (all when forced) is stored and marked; nothing at all when none differs.
int SamplerFieldSetter(int first, int last, SamplerField field, UINT value) {
    // Under Force the comparison loop is skipped and every sampler in the range is written.
    bool any = C.Force;
    for (int s = first; s <= last && !any; ++s) any = FieldOf(C.SamplerDesc[s], field) != value;
    if (!any) return 0;
    // One flush covers all the samplers written below.
    Flush();
    for (int s = first; s <= last; ++s) {
        // A sampler already holding the value keeps its changed flag as it was, so the commit
        // rebuilds only samplers that moved.
        if (!C.Force && FieldOf(C.SamplerDesc[s], field) == value) continue;
        StoreField(C.SamplerDesc[s], field, value);
        C.SamplerChanged[s] = 1;
    }
    // The summary flag lets ApplySamplerStateObjects return at once when no sampler changed.
    C.AnySamplerChanged = 1;
    C.Reprepare = 1;
    return 0;
}

// Sampler -1 means every sampler and any lower value fails; unlike SetSamplerFilter, an index at
// or past kD3D11Samplers fails here too.
int AddressAxisSetter(int mode, int sampler, SamplerField field) {
    if (!HasDevice()) return -1;
    if (sampler < -1 || sampler >= kD3D11Samplers || !IsAddressMode(mode)) return -1;
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? kD3D11Samplers - 1 : sampler;
    return SamplerFieldSetter(first, last, field, static_cast<UINT>(mode));
}

// ---- state objects ----

template <typename State, typename Desc>
struct ObjectKind {
    // Every member refers into C, so ApplyObject updates the kind's changed flag, current object
    // and one-off mark in place; Pool is the kind's array of pooled objects, Create, Release and
    // Bind are its device calls, and the two strings are logged when a pooled or a one-off
    // creation fails.
    std::int32_t& Changed;
    State*& Current;
    std::int32_t& OneOff;
    State** Pool;
    const Desc& Description;
    HRESULT (*Create)(const Desc*, State**);
    host::ULONG (*Release)(State*);
    void (*Bind)(State*);
    const char16_t* PoolFailure;
    const char16_t* OneOffFailure;
};

// The commit step of one kind: the pooled object at poolIndex (made on its
// first use), or a one-off object for any other description (-1).
template <typename State, typename Desc>
int ApplyObject(const ObjectKind<State, Desc>& k, int poolIndex) {
    // Without a change or Force the bound object stands and nothing is created.
    if (!k.Changed && !C.Force) return 0;
    // The flag is cleared before creation, so a failed creation is not tried again until the next
    // change or forced pass.
    k.Changed = 0;
    // Only a one-off object is released here; a pooled one stays in Pool until ReleasePool.
    if (k.OneOff && k.Current) k.Release(k.Current);
    k.Current = nullptr;
    k.OneOff = 0;
    State* state = nullptr;
    if (poolIndex >= 0) {
        // A pool slot is created the first time its description is needed and reused by every
        // later commit with the same index.
        if (!k.Pool[poolIndex]) {
            if (k.Create(&k.Description, &k.Pool[poolIndex]) != host::S_OK || !k.Pool[poolIndex]) {
                // After a failed creation the slot and Current are both null and nothing is bound.
                k.Pool[poolIndex] = nullptr;
                AddLogW(k.PoolFailure);
                return -1;
            }
        }
        state = k.Pool[poolIndex];
    } else {
        // A description outside the pooled shapes gets a new object built from the current
        // description.
        if (k.Create(&k.Description, &state) != host::S_OK || !state) {
            AddLogW(k.OneOffFailure);
            return -1;
        }
        // Marked so the next change or ReleasePool releases it.
        k.OneOff = 1;
    }
    k.Current = state;
    k.Bind(state);
    return 0;
}

// Releases the current object only when it is a one-off, then every non-null pool entry, nulling
// all of them; a pooled current object is released once, through the pool loop.
template <typename State>
void ReleasePool(State*& current, std::int32_t& oneOff, State** pool, int size, host::ULONG (*release)(State*)) {
    if (oneOff && current) release(current);
    current = nullptr;
    oneOff = 0;
    for (int i = 0; i < size; ++i) {
        if (pool[i]) release(pool[i]);
        pool[i] = nullptr;
    }
}

bool ZeroOrOne(std::int32_t v) { return v == 0 || v == 1; }

// Returns -1 when any feature outside the pool key is set, so those descriptions get one-off
// objects.
int RasterizerPoolIndex() {
    const host::D3D11_RASTERIZER_DESC& d = C.RasterizerDesc;
    if (d.FrontCounterClockwise || d.DepthBias || d.DepthBiasClamp != 0.0f || d.SlopeScaledDepthBias != 0.0f ||
        d.ScissorEnable || d.AntialiasedLineEnable)
        return -1;
    // Only cull modes 1 to 3, fill modes 2 to 3 and flags of 0 or 1 fit the key; anything else
    // falls back to one-off.
    if (d.CullMode < 1 || d.CullMode > 3 || d.FillMode < 2 || d.FillMode > 3 || !ZeroOrOne(d.DepthClipEnable) ||
        !ZeroOrOne(d.MultisampleEnable))
        return -1;
    // Cull mode takes the 16s, fill mode the 4s and the two flags the 2 and 1 places, so keys run
    // from 24 to 63; Initialize's defaults (solid fill 3, no culling 1, both flags on) give 16 +
    // 12 + 2 + 1 = 31.
    return static_cast<int>(d.CullMode * 16 + d.FillMode * 4) + d.DepthClipEnable * 2 + d.MultisampleEnable;
}

// True for a face whose three stencil operations are 1 (D3D11_STENCIL_OP_KEEP) and whose test
// always passes, the only face the pool key allows.
bool KeepOp(const host::D3D11_DEPTH_STENCILOP_DESC& f) {
    return f.StencilFailOp == 1 && f.StencilDepthFailOp == 1 && f.StencilPassOp == 1 &&
           f.StencilFunc == host::D3D11_COMPARISON_ALWAYS;
}

int DepthStencilPoolIndex() {
    const host::D3D11_DEPTH_STENCIL_DESC& d = C.DepthStencilDesc;
    // Any stencil use, non-default masks or other face operations force a one-off object.
    if (d.StencilEnable || d.StencilReadMask != 0xFF || d.StencilWriteMask != 0xFF || !KeepOp(d.FrontFace) ||
        !KeepOp(d.BackFace))
        return -1;
    if (!ZeroOrOne(d.DepthEnable) || d.DepthWriteMask > 1 || d.DepthFunc < 1 || d.DepthFunc > 8) return -1;
    // Depth enable takes the 18s, the write mask the 9s and the comparison 1 to 8 the rest, so
    // keys run from 1 to 35: depth off, no writes and LESS_EQUAL (4) give 4, while enabled writing
    // with LESS_EQUAL gives 18 + 9 + 4 = 31.
    return d.DepthEnable * 18 + (d.DepthWriteMask == 1 ? 9 : 0) + static_cast<int>(d.DepthFunc);
}

void BindRasterizer(host::ID3D11RasterizerState* s) { D3D11_RSSetState(s); }
void BindDepthStencil(host::ID3D11DepthStencilState* s) { D3D11_OMSetDepthStencilState(s, 0); }
void BindBlend(host::ID3D11BlendState* s) {
    // Each bind passes a zero blend factor and a sample mask with every bit set.
    static const float kFactor[4] = {0, 0, 0, 0};
    D3D11_OMSetBlendState(s, kFactor, 0xFFFFFFFFu);
}

constexpr auto ZERO = host::D3D11_BLEND_ZERO;
constexpr auto ONE = host::D3D11_BLEND_ONE;
constexpr auto ADD = host::D3D11_BLEND_OP_ADD;

// Copies one target description into every RenderTarget entry with independent blending and
// alpha-to-coverage off, so every bound target blends the same way.
void FillTargets(host::D3D11_BLEND_DESC& d, const host::D3D11_RENDER_TARGET_BLEND_DESC& t) {
    d.AlphaToCoverageEnable = 0;
    d.IndependentBlendEnable = 0;
    for (auto& target : d.RenderTarget) target = t;
}

// ---- viewport and render targets ----

bool SameSize(const host::D3D11_TEXTURE2D_DESC& a, const host::D3D11_TEXTURE2D_DESC& b) {
    // Only width and height are compared; format and mip count may differ.
    return a.Width == b.Width && a.Height == b.Height;
}

// A null texture leaves a zeroed description, width and height 0.
void DescribeTexture(host::ID3D11Texture2D* texture, host::D3D11_TEXTURE2D_DESC* desc) {
    *desc = host::D3D11_TEXTURE2D_DESC{};
    if (texture) D3D11_Texture2D_GetDesc(texture, desc);
}

// Raises ChangeFlag on each common constant buffer and uploads it, so the contents are resent even
// when no value changed; missing buffers are skipped.
void MarkConstantBuffersDirtyAndUpload() {
    for (int i = 0; i < kD3D11CommonConstantBufferCount; ++i) {
        D3D11_CONSTANT_BUFFER* b = *D3D11CommonConstantBuffer(i);
        if (!b) continue;
        b->ChangeFlag = 1;
        Graphics_D3D11_ConstantBuffer_Update(b);
    }
}

host::ID3D11Buffer* BufferOf(D3D11_CONSTANT_BUFFER* b) { return b ? b->Buffer : nullptr; }

// Copies the integer's bits into one float component of a pixel-shader register rather than
// converting the value; without the buffer nothing happens.
void WriteBasePSInt(int reg, int component, std::int32_t value) {
    if (!ConstantBufferBasePS) return;
    std::memcpy(D3D11ConstantRegister(ConstantBufferBasePS, reg) + component, &value, sizeof value);
    ConstantBufferBasePS->ChangeFlag = 1;
}

// A draw-blend switch: compared, flushed unless forced, stored. 1 when it
// stored the value, 0 when it stood, -1 without a device.
int BlendSwitchSetter(std::int32_t& field, int flag, bool reprepare) {
    if (!HasDevice()) return -1;
    if (Unchanged(field == flag)) return 0;
    // Under Force no flush is run, as in the restore passes.
    if (!C.Force) Flush();
    field = flag;
    C.BlendSettingsChanged = 1;
    if (reprepare) C.Reprepare = 1;
    // The 1 tells the caller the value was stored, so only then does it rewrite its constant
    // register.
    return 1;
}

// The device shader object of a Shader handle of the kind, or null.
void* ShaderObjectOfHandle(int handle, int kind) {
    // A negative handle, or one whose five type bits above HANDLE_TYPE_SHIFT are not
    // HANDLE_TYPE_SHADER, gives null.
    if (handle < 0 || ((handle >> HANDLE_TYPE_SHIFT) & 31) != HANDLE_TYPE_SHADER) return nullptr;
    HANDLE_ENTRY_HEADER* header = GetHandleEntry(handle);
    if (!header) return nullptr;
    // A shader still loading asynchronously is finished here first, and the entry is then looked
    // up again rather than reusing the earlier pointer.
    if (header->ASyncLoadCount != 0) {
        FinishASyncLoadJobNow(header->ASyncJobIndex);
        header = GetHandleEntry(handle);
        if (!header) return nullptr;
    }
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(header);
    // Kinds 0, 1 and 2 are what the vertex, pixel and geometry FromHandle setters ask for; a
    // mismatch gives null.
    if (entry->Kind != kind) return nullptr;
    return entry->DeviceObject;
}

}  // namespace

bool D3D11StateCache_HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

void D3D11StateCache_FlushPending() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// ---- descriptions ----

int Graphics_D3D11_StateCache_SetFillMode(int fillMode) {
    // The value is stored as given; only 2 and 3 can be pooled, and anything else commits as a
    // one-off rasterizer object.
    return DescriptionSetter(C.RasterizerDesc.FillMode, fillMode, C.RasterizerChanged);
}

int Graphics_D3D11_StateCache_SetCullMode(int cullMode) {
    // 1 maps to back-face culling, 2 to front-face and every other value to none; Refresh turns
    // the stored mode back into these numbers.
    const UINT mapped = cullMode == 1 ? host::D3D11_CULL_BACK : cullMode == 2 ? host::D3D11_CULL_FRONT
                                                                               : host::D3D11_CULL_NONE;
    return DescriptionSetter(C.RasterizerDesc.CullMode, mapped, C.RasterizerChanged);
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
    // Any non-zero bias takes the rasterizer out of the pool.
    return DescriptionSetter(C.RasterizerDesc.DepthBias, bias, C.RasterizerChanged);
}

int Graphics_D3D11_StateCache_SetDepthEnable(int enable) {
    return DescriptionSetter(C.DepthStencilDesc.DepthEnable, enable, C.DepthStencilChanged);
}

int Graphics_D3D11_StateCache_SetDepthWriteEnable(int enable) {
    // Any non-zero flag stores mask 1, writing all depth; zero stops depth writes.
    return DescriptionSetter(C.DepthStencilDesc.DepthWriteMask, enable ? 1u : 0u, C.DepthStencilChanged);
}

int Graphics_D3D11_StateCache_SetDepthFunc(int func) {
    // Comparisons outside 1 to 8 are refused before anything is stored.
    if (!HasDevice() || func < 1 || func > 8) return -1;
    return DescriptionSetter(C.DepthStencilDesc.DepthFunc, func, C.DepthStencilChanged);
}

int Graphics_D3D11_StateCache_SetBlendMode(int mode, int enable, int src, int dest, int op, int srcAlpha,
                                           int destAlpha, int opAlpha, int keepDestAlpha) {
    if (!HasDevice()) return -1;
    // Mode -1 selects the cached BlendDesc, 32 the custom factors passed here and 0 to 31 a row of
    // D3D11BlendTable; the factor arguments themselves are not checked.
    if (mode < -1 || mode > 32 || !ZeroOrOne(keepDestAlpha)) return -1;
    // All nine values are kept as one array, so a difference in any of them counts as a change.
    const std::int32_t params[9] = {mode, enable, src, dest, op, srcAlpha, destAlpha, opAlpha, keepDestAlpha};
    if (Unchanged(std::memcmp(params, C.BlendParams, sizeof params) == 0)) return 0;
    Flush();
    std::memcpy(C.BlendParams, params, sizeof params);
    // BlendChanged belongs to the blend state object that ApplyBlendStateObject builds from
    // BlendParams.
    C.BlendChanged = 1;
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetSamplerFilter(int filter, int sampler) {
    if (!HasDevice()) return -1;
    if (!IsPoolFilter(filter)) return -1;
    // A sampler index past the last one is accepted and ignored.
    if (sampler >= kD3D11Samplers) return 0;
    // A single-sampler filter, or one of the three filters SetDrawMode uses, sets DrawMode to -1,
    // so a later SetDrawMode with any mode is not taken as unchanged.
    if (sampler >= 0 || filter == 0 || filter == 0x15 || filter == 0x55) C.DrawMode = -1;
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? kD3D11Samplers - 1 : sampler;
    return SamplerFieldSetter(first, last, SamplerField::Filter, static_cast<UINT>(filter));
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int sampler) {
    if (!HasDevice()) return -1;
    if (sampler >= kD3D11Samplers) return 0;
    // Clamped to 1-16, so 0 gives 1 and 20 gives 16; only 1, 2 and 16 can be pooled at commit.
    const int v = value < 1 ? 1 : value > 16 ? 16 : value;
    if (sampler < 0) {
        // For all samplers the common value is compared first, so repeating it skips the
        // per-sampler scan.
        if (Unchanged(v == C.CommonAnisotropy)) return 0;
        C.CommonAnisotropy = v;
        return SamplerFieldSetter(0, kD3D11Samplers - 1, SamplerField::Anisotropy, static_cast<UINT>(v));
    }
    // A per-sampler change sets the common value to -1, so the next all-sampler call always runs.
    C.CommonAnisotropy = -1;
    return SamplerFieldSetter(sampler, sampler, SamplerField::Anisotropy, static_cast<UINT>(v));
}

int Graphics_D3D11_StateCache_SetTextureAddressU(int mode, int sampler) {
    return AddressAxisSetter(mode, sampler, SamplerField::AddressU);
}
int Graphics_D3D11_StateCache_SetTextureAddressV(int mode, int sampler) {
    return AddressAxisSetter(mode, sampler, SamplerField::AddressV);
}
int Graphics_D3D11_StateCache_SetTextureAddressW(int mode, int sampler) {
    return AddressAxisSetter(mode, sampler, SamplerField::AddressW);
}

int Graphics_D3D11_StateCache_SetTextureAddress(int mode, int sampler) {
    if (!HasDevice()) return -1;
    // Any negative sampler covers every sampler here, and a sampler is only skipped when all three
    // axes already equal the mode.
    if (sampler >= kD3D11Samplers || !IsAddressMode(mode)) return -1;
    const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? kD3D11Samplers - 1 : sampler;
    const UINT m = static_cast<UINT>(mode);
    bool any = C.Force;
    for (int s = first; s <= last && !any; ++s) {
        const host::D3D11_SAMPLER_DESC& d = C.SamplerDesc[s];
        any = d.AddressU != m || d.AddressV != m || d.AddressW != m;
    }
    if (!any) return 0;
    Flush();
    for (int s = first; s <= last; ++s) {
        host::D3D11_SAMPLER_DESC& d = C.SamplerDesc[s];
        if (!C.Force && d.AddressU == m && d.AddressV == m && d.AddressW == m) continue;
        d.AddressU = d.AddressV = d.AddressW = static_cast<host::D3D11_TEXTURE_ADDRESS_MODE>(m);
        C.SamplerChanged[s] = 1;
    }
    C.AnySamplerChanged = 1;
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler) {
    // Stops at the first failing axis; axes already written stay written.
    if (Graphics_D3D11_StateCache_SetTextureAddressU(u, sampler) < 0) return -1;
    if (Graphics_D3D11_StateCache_SetTextureAddressV(v, sampler) < 0) return -1;
    if (Graphics_D3D11_StateCache_SetTextureAddressW(w, sampler) < 0) return -1;
    return 0;
}

int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
    if (!HasDevice()) return -1;
    if (Unchanged(mode == C.DrawMode)) return 0;
    if (!C.Force) Flush();
    static constexpr int kFilters[3] = {0x00, 0x15, 0x55};
    if (mode < 0 || mode > 2) return -1;
    // This call sets DrawMode to -1 for these three filters, so the store below has to follow it.
    Graphics_D3D11_StateCache_SetSamplerFilter(kFilters[mode], -1);
    C.DrawMode = mode;
    C.Reprepare = 1;
    return 0;
}

// ---- bindings ----

int Graphics_D3D11_StateCache_SetViewport(const host::D3D11_VIEWPORT* viewport) {
    if (!HasDevice() || !viewport) return -1;
    const host::D3D11_VIEWPORT& v = *viewport;
    const host::D3D11_VIEWPORT& c = C.Viewport;
    // Only position and size are compared; a change to MinDepth or MaxDepth alone counts as
    // unchanged.
    const bool same = v.TopLeftX == c.TopLeftX && v.TopLeftY == c.TopLeftY && v.Width == c.Width &&
                      v.Height == c.Height;
    if (Unchanged(same)) return 0;
    if (!C.Force) Flush();
    C.Viewport = v;
    // Bound at once from the cached copy, with no commit step.
    D3D11_RSSetViewports(1, &C.Viewport);
    return 0;
}

int Graphics_D3D11_StateCache_SetViewportRect(float left, float top, float right, float bottom) {
    // Right and bottom become width and height, so (0, 0, 640, 480) gives a 640 by 480 viewport at
    // depth 0 to 1.
    const host::D3D11_VIEWPORT v{left, top, right - left, bottom - top, 0.0f, 1.0f};
    return Graphics_D3D11_StateCache_SetViewport(&v);
}

int Graphics_D3D11_StateCache_ApplyRenderTargets() {
    if (!HasDevice()) return -1;
    // The first non-null colour target is the size every other target and the depth texture must
    // match.
    int first = -1;
    for (int i = 0; i < kD3D11RenderTargets && first < 0; ++i)
        if (C.RenderTargetTextures[i]) first = i;
    if (first >= 0) {
        // Targets of different sizes cannot be drawn together: the device
        // keeps what it had.
        const host::D3D11_TEXTURE2D_DESC& reference = C.RenderTargetDescs[first];
        for (int i = first + 1; i < kD3D11RenderTargets; ++i)
            if (C.RenderTargetTextures[i] && !SameSize(C.RenderTargetDescs[i], reference)) return 0;
        if (C.DepthTexture && !SameSize(C.DepthDesc, reference)) return 0;
    }
    // With no colour target a bound depth view is bound alone.
    D3D11_OMSetRenderTargets(kD3D11RenderTargets, C.RenderTargetViews, C.DepthView);
    return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(host::ID3D11Texture2D* texture, host::ID3D11RenderTargetView* view,
                                              int slot) {
    // The unsigned cast turns a negative slot into a large value, so one comparison rejects both
    // ends.
    if (static_cast<unsigned>(slot) >= kD3D11RenderTargets) return -1;
    if (!HasDevice()) return -1;
    if (Unchanged(C.RenderTargetTextures[slot] == texture && C.RenderTargetViews[slot] == view)) return 0;
    Flush();
    C.RenderTargetTextures[slot] = texture;
    C.RenderTargetViews[slot] = view;
    DescribeTexture(texture, &C.RenderTargetDescs[slot]);
    // A size mismatch in ApplyRenderTargets leaves the device's previous targets bound while the
    // cache already holds the new ones.
    Graphics_D3D11_StateCache_ApplyRenderTargets();
    if (slot == 0 && texture && view) {
        // A target below the top mip level draws through a viewport of its
        // own size.
        host::D3D11_RENDER_TARGET_VIEW_DESC vd{};
        GetAdapterOrRenderTargetViewDesc(view, &vd);
        // Only 2D and 2D-array views supply a mip slice here; other view kinds count as level 0.
        const int level = vd.ViewDimension == host::D3D11_RTV_DIMENSION_TEXTURE2D ||
                                  vd.ViewDimension == host::D3D11_RTV_DIMENSION_TEXTURE2DARRAY
                              ? static_cast<int>(vd.MipSlice)
                              : 0;
        const host::D3D11_TEXTURE2D_DESC& td = C.RenderTargetDescs[0];
        int width = static_cast<int>(td.Width), height = static_cast<int>(td.Height);
        // Halves per level with a floor of 1, capped at 32 steps: a 1024 by 512 texture viewed at
        // mip 2 gives 256 by 128.
        for (int i = 0; i < level && i < 32; ++i) {
            width = width / 2 < 1 ? 1 : width / 2;
            height = height / 2 < 1 ? 1 : height / 2;
        }
        // At level 0 the sizes match and the viewport is left as it was.
        if (width != static_cast<int>(td.Width) || height != static_cast<int>(td.Height))
            Graphics_D3D11_StateCache_SetViewportRect(0.0f, 0.0f, static_cast<float>(width),
                                                      static_cast<float>(height));
    }
    return 0;
}

int Graphics_D3D11_StateCache_FindRenderTarget(host::ID3D11Texture2D* texture) {
    if (!texture) return -1;
    for (int i = 0; i < kD3D11RenderTargets; ++i)
        if (C.RenderTargetTextures[i] == texture) return i;
    return -1;
}

int Graphics_D3D11_StateCache_SetDepthStencil(host::ID3D11Texture2D* texture, host::ID3D11DepthStencilView* view) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.DepthTexture == texture && C.DepthView == view)) return 0;
    Flush();
    C.DepthTexture = texture;
    C.DepthView = view;
    DescribeTexture(texture, &C.DepthDesc);
    return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

int Graphics_D3D11_StateCache_SetTexture(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView* view) {
    if (!HasDevice()) return -1;
    // Only the texture is compared, so a new view for the same texture is not stored.
    if (Unchanged(C.Texture == texture)) return 0;
    if (!C.Force) Flush();
    C.TextureChanged = 1;
    // Going from no texture to a texture or back also raises BlendSettingsChanged; a swap between
    // two textures does not.
    if ((C.Texture == nullptr) != (texture == nullptr)) C.BlendSettingsChanged = 1;
    C.Texture = texture;
    C.TextureView = view;
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetBlendTexture(host::ID3D11Texture2D* texture, host::ID3D11ShaderResourceView* view,
                                              int width, int height) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.BlendTexture == texture)) return 0;
    if (!C.Force) Flush();
    C.TextureChanged = 1;
    if ((C.BlendTexture == nullptr) != (texture == nullptr)) C.BlendSettingsChanged = 1;
    C.BlendTexture = texture;
    C.BlendTextureView = view;
    // The size vector holds width, height and their reciprocals, so 256 by 128 gives 256, 128,
    // 0.00390625 and 0.0078125; a null texture or non-positive size keeps the previous vector.
    if (texture && width > 0 && height > 0) {
        C.BlendTextureSize[0] = static_cast<float>(width);
        C.BlendTextureSize[1] = static_cast<float>(height);
        C.BlendTextureSize[2] = 1.0f / static_cast<float>(width);
        C.BlendTextureSize[3] = 1.0f / static_cast<float>(height);
    }
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetVertexShader(host::ID3D11VertexShader* shader, int libraryFlag) {
    if (!HasDevice()) return -1;
    // Shaders are bound at once without a flush, and only a non-library shader raises Reprepare.
    if (Unchanged(C.VertexShader == shader)) return 0;
    C.VertexShader = shader;
    C.LibraryVertexShader = libraryFlag;
    D3D11_VSSetShader(shader, nullptr, 0);
    if (!libraryFlag) C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetPixelShader(host::ID3D11PixelShader* shader, int libraryFlag) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.PixelShader == shader)) return 0;
    C.PixelShader = shader;
    C.LibraryPixelShader = libraryFlag;
    D3D11_PSSetShader(shader, nullptr, 0);
    if (!libraryFlag) C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetGeometryShader(host::ID3D11GeometryShader* shader) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.GeometryShader == shader)) return 0;
    C.GeometryShader = shader;
    D3D11_GSSetShader(shader, nullptr, 0);
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_ResetGeometryShader() {
    if (!HasDevice()) return -1;
    // Clears only when a shader is bound or under Force.
    if (C.GeometryShader || C.Force) {
        D3D11_GSSetShader(nullptr, nullptr, 0);
        C.GeometryShader = nullptr;
        C.Reprepare = 1;
    }
    return 0;
}

int Graphics_D3D11_StateCache_ResetVertexShader(int keepLibrary) {
    if (!HasDevice()) return -1;
    // With keepLibrary a library vertex shader stays bound unless Force overrides.
    if (keepLibrary && C.LibraryVertexShader && !C.Force) return 0;
    // Shader and input layout are each cleared only when set or forced.
    if (C.VertexShader || C.InputLayout || C.Force) {
        if (C.VertexShader || C.Force) {
            D3D11_VSSetShader(nullptr, nullptr, 0);
            C.VertexShader = nullptr;
        }
        if (C.InputLayout || C.Force) {
            D3D11_IASetInputLayout(nullptr);
            C.InputLayout = nullptr;
        }
    }
    // The library mark is cleared and Reprepare raised even when nothing was bound.
    C.LibraryVertexShader = 0;
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetVertexShaderFromHandle(int shader) {
    if (!HasDevice()) return -1;
    void* object = ShaderObjectOfHandle(shader, 0);
    if (!object) return -1;
    return Graphics_D3D11_StateCache_SetVertexShader(static_cast<host::ID3D11VertexShader*>(object), 0);
}
int Graphics_D3D11_StateCache_SetPixelShaderFromHandle(int shader) {
    if (!HasDevice()) return -1;
    void* object = ShaderObjectOfHandle(shader, 1);
    if (!object) return -1;
    return Graphics_D3D11_StateCache_SetPixelShader(static_cast<host::ID3D11PixelShader*>(object), 0);
}
int Graphics_D3D11_StateCache_SetGeometryShaderFromHandle(int shader) {
    if (!HasDevice()) return -1;
    void* object = ShaderObjectOfHandle(shader, 2);
    if (!object) return -1;
    return Graphics_D3D11_StateCache_SetGeometryShader(static_cast<host::ID3D11GeometryShader*>(object));
}

int Graphics_D3D11_StateCache_SetInputLayout(host::ID3D11InputLayout* layout) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.InputLayout == layout)) return 0;
    C.InputLayout = layout;
    // A null layout is recorded but not sent to the device.
    if (layout) D3D11_IASetInputLayout(layout);
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetVertexBuffer(host::ID3D11Buffer* buffer, std::uint32_t stride) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.VertexBuffer == buffer && C.VertexStride == stride)) return 0;
    C.VertexBuffer = buffer;
    C.VertexStride = stride;
    if (buffer) {
        const UINT offset = 0;
        // Slot 0 with offset 0, reading stride and buffer from C; a null buffer is only recorded.
        D3D11_IASetVertexBuffers(0, 1, &C.VertexBuffer, &C.VertexStride, &offset);
    }
    return 0;
}

int Graphics_D3D11_StateCache_SetIndexBuffer(host::ID3D11Buffer* buffer, host::DXGI_FORMAT format) {
    if (!HasDevice()) return -1;
    // Only the buffer is compared, so the same buffer with a new format is not stored.
    if (Unchanged(C.IndexBuffer == buffer)) return 0;
    C.IndexBuffer = buffer;
    C.IndexFormat = format;
    if (buffer) D3D11_IASetIndexBuffer(buffer, format, 0);
    return 0;
}

int Graphics_D3D11_StateCache_SetPrimitiveTopology(int topology) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.Topology == topology)) return 0;
    C.Topology = topology;
    // The integer is passed through as the device topology without a range check.
    D3D11_IASetPrimitiveTopology(static_cast<host::D3D11_PRIMITIVE_TOPOLOGY>(topology));
    return 0;
}

int Graphics_D3D11_SetPSShaderResources(int startSlot, int count, host::ID3D11ShaderResourceView* const* views) {
    // A non-positive count succeeds before any other check.
    if (count <= 0) return 0;
    if (startSlot < 0 || startSlot + count > kD3D11ResourceSlots || !views) return -1;
    if (!HasDevice()) return -1;
    int first = -1, last = -1;
    // Collects the first and last slots that differ and binds that whole span from C, so slots
    // between them are rebound with their cached views: changes in slots 1 and 3 of a 0-3 call
    // bind slots 1 to 3.
    for (int i = 0; i < count; ++i) {
        host::ID3D11ShaderResourceView*& slot = C.ResourceViews[startSlot + i];
        if (!C.Force && slot == views[i]) continue;
        slot = views[i];
        if (first < 0) first = startSlot + i;
        last = startSlot + i;
    }
    if (first >= 0)
        D3D11_PSSetShaderResources(static_cast<UINT>(first), static_cast<UINT>(last - first + 1),
                                   &C.ResourceViews[first]);
    return 0;
}

namespace {
int ConstantBufferSlots(host::ID3D11Buffer** cached, int startSlot, int count, host::ID3D11Buffer* const* buffers,
                        void (*bind)(UINT, UINT, host::ID3D11Buffer* const*)) {
    // Ranges reaching past kD3D11ConstantBufferSlots fail before the device check.
    if (startSlot < 0 || count < 0 || startSlot + count > kD3D11ConstantBufferSlots) return -1;
    if (!HasDevice()) return -1;
    if (count <= 0) return 0;
    // The range is all-or-nothing: one differing slot rebinds every slot given.
    if (!C.Force) {
        bool same = true;
        for (int i = 0; i < count && same; ++i) same = cached[startSlot + i] == buffers[i];
        if (same) return 0;
    }
    bind(static_cast<UINT>(startSlot), static_cast<UINT>(count), buffers);
    // The cache is updated only after the device call.
    for (int i = 0; i < count; ++i) cached[startSlot + i] = buffers[i];
    return 0;
}
}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int startSlot, int count, host::ID3D11Buffer* const* buffers) {
    return ConstantBufferSlots(C.VSConstantBuffers, startSlot, count, buffers, D3D11_VSSetConstantBuffers);
}
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int startSlot, int count, host::ID3D11Buffer* const* buffers) {
    return ConstantBufferSlots(C.PSConstantBuffers, startSlot, count, buffers, D3D11_PSSetConstantBuffers);
}

// ---- draw-blend switches ----

int Graphics_D3D11_SetBlendStateParams(int mode, const int* custom, int alphaTestTrans, int alphaBlendTrans) {
    if (!HasDevice()) return -1;
    if (!D3D11_IsValidBlend(mode, custom)) return -1;
    // Packs the mode, seven custom values (zeros for a null custom) and the two transparency flags
    // in the same order as the cached copy built next, so one memcmp covers all ten.
    std::int32_t values[10] = {mode};
    for (int i = 0; i < 7; ++i) values[1 + i] = custom ? custom[i] : 0;
    values[8] = alphaTestTrans;
    values[9] = alphaBlendTrans;
    std::int32_t cached[10] = {C.BlendMode};
    std::memcpy(cached + 1, C.CustomBlend, sizeof C.CustomBlend);
    cached[8] = C.AlphaTestTrans;
    cached[9] = C.AlphaBlendTrans;
    if (Unchanged(std::memcmp(values, cached, sizeof values) == 0)) return 0;
    if (!C.Force) Flush();
    // These feed the draw-blend settings through BlendSettingsChanged, apart from BlendParams and
    // the blend state object SetBlendMode controls.
    C.BlendMode = mode;
    std::memcpy(C.CustomBlend, values + 1, sizeof C.CustomBlend);
    C.AlphaTestTrans = alphaTestTrans;
    C.AlphaBlendTrans = alphaBlendTrans;
    C.BlendSettingsChanged = 1;
    C.Reprepare = 1;
    return 0;
}

// Only this switch raises Reprepare; its 1 or 0 result is folded to 0.
int Graphics_D3D11_SetKeepDestAlpha(int flag) { return BlendSwitchSetter(C.KeepDestAlpha, flag, true) < 0 ? -1 : 0; }

int Graphics_D3D11_SetIgnoreColor(int flag) {
    const int r = BlendSwitchSetter(C.IgnoreColor, flag, false);
    // The register is rewritten only when the switch stored a new value; x, y and z get 1 or 0.
    if (r == 1 && ConstantBufferBasePS) {
        float* reg = D3D11ConstantRegister(ConstantBufferBasePS, VD_CB_IGNORE);
        reg[0] = reg[1] = reg[2] = C.IgnoreColor ? 1.0f : 0.0f;
        ConstantBufferBasePS->ChangeFlag = 1;
    }
    return r < 0 ? -1 : 0;
}

int Graphics_D3D11_SetIgnoreTextureAlpha(int flag) {
    const int r = BlendSwitchSetter(C.IgnoreTextureAlpha, flag, false);
    if (r == 1 && ConstantBufferBasePS) {
        // The w component of the same register carries this switch.
        D3D11ConstantRegister(ConstantBufferBasePS, VD_CB_IGNORE)[3] = C.IgnoreTextureAlpha ? 1.0f : 0.0f;
        ConstantBufferBasePS->ChangeFlag = 1;
    }
    return r < 0 ? -1 : 0;
}

int Graphics_D3D11_SetPixelIntSwitch(int flag) {
    const int r = BlendSwitchSetter(C.PixelSwitch, flag, false);
    // Component 1 of the alpha-function register holds this switch as integer bits; component 0
    // holds the alpha test mode.
    if (r == 1) WriteBasePSInt(VD_CB_ALPHA_FUNC, 1, C.PixelSwitch ? 1 : 0);
    return r < 0 ? -1 : 0;
}

// ---- constants ----

int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode) {
    if (!HasDevice()) return -1;
    // Compared against the value last written to the register, not against AlphaTestMode.
    if (Unchanged(C.AlphaTestModeWritten == mode)) return 0;
    Flush();
    C.AlphaTestModeWritten = mode;
    WriteBasePSInt(VD_CB_ALPHA_FUNC, 0, mode);
    return 0;
}

namespace {
int WriteColumns(D3D11_CONSTANT_BUFFER* buffer, int firstRegister, const FLOAT4X4* m, int columns) {
    if (!HasDevice() || !buffer || !m) return -1;
    // Column c of the matrix becomes register firstRegister + c, so m[0][1] to m[3][1] fill the
    // second register; the texture transform writes only two columns.
    for (int c = 0; c < columns; ++c) {
        float* reg = D3D11ConstantRegister(buffer, firstRegister + c);
        for (int r = 0; r < 4; ++r) reg[r] = m->m[r][c];
    }
    buffer->ChangeFlag = 1;
    return 0;
}
}  // namespace

int Graphics_D3D11_StateCache_Set2DProjectionMatrix(const FLOAT4X4* matrix) {
    return WriteColumns(ConstantBufferBaseVS, VD_CB_PROJECTION_2D, matrix, 4);
}

int Graphics_D3D11_StateCache_SetProjectionMatrix(const FLOAT4X4* matrix) {
    return WriteColumns(ConstantBufferBaseVS, VD_CB_PROJECTION, matrix, 4);
}

int Graphics_D3D11_StateCache_UploadTextureTransform() {
    // Uploads the transform already held in C, so it must be stored there first.
    return WriteColumns(ConstantBufferOtherMatrixVS, VD_CB_TEXTURE_TRANSFORM, &C.TextureTransform, 2);
}

int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end) {
    if (!HasDevice()) return -1;
    // Flushes on every call, even when both values stand.
    Flush();
    bool stored = false;
    if (C.Force || C.FogStart != start) {
        C.FogStart = start;
        stored = true;
    }
    if (C.Force || C.FogEnd != end) {
        C.FogEnd = end;
        stored = true;
    }
    // The fog constants are recomputed only when a value was stored, but Reprepare is raised every
    // time.
    if (stored) Graphics_D3D11_StateCache_UpdateFogConstants();
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_StateCache_UpdateFogConstants() {
    if (!HasDevice() || !ConstantBufferCommon) return -1;
    // reg0 + z * reg1 equals (end - z) / span: with start 0 and end 1 the pair is 1 and -1, so z =
    // 0.25 gives 0.75.
    const float span = C.FogEnd - C.FogStart;
    float* reg = D3D11ConstantRegister(ConstantBufferCommon, VD_CB_FOG);
    reg[0] = C.FogEnd / span;
    reg[1] = -1.0f / span;
    // Density is taken from C.FogDensity as is, and the last component is the constant e.
    reg[2] = C.FogDensity;
    reg[3] = 2.7182817f;
    ConstantBufferCommon->ChangeFlag = 1;
    return 0;
}

// ---- commit ----

int Graphics_D3D11_StateCache_ApplySamplerStateObjects() {
    // The filter index is built here, so the first commit fills it.
    BuildFilterIndex();
    if (!C.AnySamplerChanged && !C.Force) return 0;
    C.AnySamplerChanged = 0;
    // Changed samplers next to each other are bound in one call: with samplers 2, 3 and 5 changed,
    // 2-3 are bound on reaching 4 and 5 on reaching 6 or after the loop.
    int run = 0;
    for (int s = 0; s < kD3D11Samplers; ++s) {
        if (!C.SamplerChanged[s] && !C.Force) {
            if (run) D3D11_PSSetSamplers(static_cast<UINT>(s - run), static_cast<UINT>(run), &C.Sampler[s - run]);
            run = 0;
            continue;
        }
        C.SamplerChanged[s] = 0;
        // Only a one-off sampler is released; pooled ones stay in SamplerPool.
        if (C.SamplerOneOff[s] && C.Sampler[s]) D3D11_ReleaseSamplerState(C.Sampler[s]);
        C.Sampler[s] = nullptr;
        C.SamplerOneOff[s] = 0;
        const host::D3D11_SAMPLER_DESC& d = C.SamplerDesc[s];
        // Anisotropy 1, 2 and 16 map to 0, 1 and 2; any other value makes the sampler a one-off.
        const int a = d.MaxAnisotropy == 1 ? 0 : d.MaxAnisotropy == 2 ? 1 : d.MaxAnisotropy == 16 ? 2 : -1;
        // Filters at 256 or above are not looked up and count as not poolable.
        const int filter = d.Filter < 256 ? C.FilterIndex[d.Filter] : -1;
        const bool poolable = d.MipLODBias == 0.0f && a >= 0 && d.ComparisonFunc == host::D3D11_COMPARISON_ALWAYS &&
                              d.BorderColor[0] == 0.0f && d.BorderColor[1] == 0.0f && d.BorderColor[2] == 0.0f &&
                              d.BorderColor[3] == 0.0f && d.MinLOD == -FLT_MAX && d.MaxLOD == FLT_MAX &&
                              filter >= 0 && IsAddressMode(static_cast<int>(d.AddressU)) &&
                              IsAddressMode(static_cast<int>(d.AddressV)) &&
                              IsAddressMode(static_cast<int>(d.AddressW));
        if (poolable) {
            // Each part fits under the next place value: a under 3, AddressW * 3 + a under 18,
            // then under 108 and 648. The default sampler (point filter index 0, clamp 3 on every
            // axis, anisotropy 16) gives 324 + 54 + 9 + 2 = 389.
            const int index = filter * 648 + static_cast<int>(d.AddressU) * 108 + static_cast<int>(d.AddressV) * 18 +
                              static_cast<int>(d.AddressW) * 3 + a;
            host::ID3D11SamplerState*& pooled = C.SamplerPool[index];
            if (!pooled && (D3D11_CreateSamplerState(&d, &pooled) != host::S_OK || !pooled)) {
                pooled = nullptr;
                AddLogW(u"ID3D11SamplerState の作成に失敗しました　箇所２\n");
                return -1;
            }
            C.Sampler[s] = pooled;
        } else {
            if (D3D11_CreateSamplerState(&d, &C.Sampler[s]) != host::S_OK || !C.Sampler[s]) {
                C.Sampler[s] = nullptr;
                AddLogW(u"ID3D11SamplerState の作成に失敗しました　箇所１\n");
                return -1;
            }
            C.SamplerOneOff[s] = 1;
        }
        ++run;
    }
    // Binds the run that reaches the last sampler.
    if (run)
        D3D11_PSSetSamplers(static_cast<UINT>(kD3D11Samplers - run), static_cast<UINT>(run),
                            &C.Sampler[kD3D11Samplers - run]);
    return 0;
}

int Graphics_D3D11_StateCache_ApplyRasterizerStateObject() {
    const ObjectKind<host::ID3D11RasterizerState, host::D3D11_RASTERIZER_DESC> kind{
        C.RasterizerChanged, C.Rasterizer, C.RasterizerOneOff, C.RasterizerPool, C.RasterizerDesc,
        D3D11_CreateRasterizerState, D3D11_ReleaseRasterizerState, BindRasterizer,
        u"ID3D11RasterizerState の作成に失敗しました　箇所２\n", u"ID3D11RasterizerState の作成に失敗しました　箇所１\n"};
    return ApplyObject(kind, RasterizerPoolIndex());
}

int Graphics_D3D11_StateCache_ApplyDepthStencilStateObject() {
    const ObjectKind<host::ID3D11DepthStencilState, host::D3D11_DEPTH_STENCIL_DESC> kind{
        C.DepthStencilChanged, C.DepthStencil, C.DepthStencilOneOff, C.DepthStencilPool, C.DepthStencilDesc,
        D3D11_CreateDepthStencilState, D3D11_ReleaseDepthStencilState, BindDepthStencil,
        u"ID3D11DepthStencilState の作成に失敗しました　箇所２\n",
        u"ID3D11DepthStencilState の作成に失敗しました　箇所１\n"};
    return ApplyObject(kind, DepthStencilPoolIndex());
}

int Graphics_D3D11_StateCache_ApplyBlendStateObject() {
    if (!C.BlendChanged && !C.Force) return 0;
    C.BlendChanged = 0;
    // As with the other kinds, only a one-off blend state is released.
    if (C.BlendOneOff && C.Blend) D3D11_ReleaseBlendState(C.Blend);
    C.Blend = nullptr;
    C.BlendOneOff = 0;
    const std::int32_t* p = C.BlendParams;
    const int mode = p[0];
    host::ID3D11BlendState* state = nullptr;
    // Modes -1 and 32 always create a one-off object: -1 from the cached BlendDesc, 32 from the
    // custom factors in BlendParams.
    if (mode == -1 || mode == 32) {
        host::D3D11_BLEND_DESC custom{};
        const host::D3D11_BLEND_DESC* desc = &C.BlendDesc;
        if (mode == 32) {
            host::D3D11_RENDER_TARGET_BLEND_DESC t{};
            t.BlendEnable = p[1];
            t.SrcBlend = D3D11_CustomBlendFactor(p[2]);
            t.DestBlend = D3D11_CustomBlendFactor(p[3]);
            t.BlendOp = D3D11_CustomBlendOp(p[4]);
            t.SrcBlendAlpha = D3D11_CustomBlendFactor(p[5]);
            t.DestBlendAlpha = D3D11_CustomBlendFactor(p[6]);
            t.BlendOpAlpha = D3D11_CustomBlendOp(p[7]);
            // Custom blending always writes all four channels.
            t.RenderTargetWriteMask = 0x0F;
            FillTargets(custom, t);
            desc = &custom;
        }
        if (D3D11_CreateBlendState(desc, &state) != host::S_OK || !state) {
            AddLogW(mode == 32 ? u"ID3D11BlendState の作成に失敗しました　箇所３\n"
                                     : u"ID3D11BlendState の作成に失敗しました　箇所１\n");
            return -1;
        }
        C.BlendOneOff = 1;
    } else {
        // The setter keeps the mode in 0-31 here and the flag 0 or 1.
        const int keep = p[8] ? 1 : 0;
        // Two slots per mode, so mode 5 with the keep flag uses slot 11.
        host::ID3D11BlendState*& pooled = C.BlendPool[mode * 2 + keep];
        if (!pooled) {
            const D3D11_BLEND_TABLE_ROW& row = D3D11BlendTable[mode];
            host::D3D11_RENDER_TARGET_BLEND_DESC t{};
            t.BlendEnable = row.Enable;
            t.SrcBlend = row.Src;
            t.DestBlend = row.Dest;
            t.BlendOp = row.Op;
            // With keep set the alpha result is 0 * source + 1 * destination, so the target's
            // alpha stays as it was.
            t.SrcBlendAlpha = keep ? ZERO : row.SrcAlpha;
            t.DestBlendAlpha = keep ? ONE : row.DestAlpha;
            t.BlendOpAlpha = keep ? ADD : row.OpAlpha;
            t.RenderTargetWriteMask = static_cast<std::uint8_t>(row.WriteMask);
            host::D3D11_BLEND_DESC desc{};
            FillTargets(desc, t);
            if (D3D11_CreateBlendState(&desc, &pooled) != host::S_OK || !pooled) {
                pooled = nullptr;
                AddLogW(u"ID3D11BlendState の作成に失敗しました　箇所２\n");
                return -1;
            }
        }
        state = pooled;
    }
    C.Blend = state;
    BindBlend(state);
    return 0;
}

int Graphics_D3D11_StateCache_CommitChanges() {
    if (!HasDevice()) return -1;
    // Kinds are applied in sampler, rasterizer, depth-stencil, blend order and only when changed
    // or forced; their failures are logged by the Apply functions but do not alter the 0 returned.
    if (C.AnySamplerChanged || C.Force) Graphics_D3D11_StateCache_ApplySamplerStateObjects();
    if (C.RasterizerChanged || C.Force) Graphics_D3D11_StateCache_ApplyRasterizerStateObject();
    if (C.DepthStencilChanged || C.Force) Graphics_D3D11_StateCache_ApplyDepthStencilStateObject();
    if (C.BlendChanged || C.Force) Graphics_D3D11_StateCache_ApplyBlendStateObject();
    // Every common constant buffer is then handed to the update call, changed or not.
    for (int i = 0; i < kD3D11CommonConstantBufferCount; ++i)
        Graphics_D3D11_ConstantBuffer_Update(*D3D11CommonConstantBuffer(i));
    return 0;
}

int Graphics_D3D11_CommitPendingStates() {
    Graphics_D3D11_StateCache_CommitChanges();
    return 0;
}

int Graphics_D3D11_StateCache_ApplyBaseStates() {
    if (!HasDevice()) return -1;
    Flush();
    // Hull, domain and compute stages are cleared on every call.
    D3D11_HSSetShader(nullptr, nullptr, 0);
    D3D11_DSSetShader(nullptr, nullptr, 0);
    D3D11_CSSetShader(nullptr, nullptr, 0);
    // Without Force these rebuild only the kinds marked changed.
    Graphics_D3D11_StateCache_ApplySamplerStateObjects();
    Graphics_D3D11_StateCache_ApplyRasterizerStateObject();
    Graphics_D3D11_StateCache_ApplyDepthStencilStateObject();
    Graphics_D3D11_StateCache_ApplyBlendStateObject();
    return 0;
}

// ---- life cycle ----

int Graphics_D3D11_StateCache_Refresh() {
    if (!HasDevice()) return -1;
    // Force makes each setter below resend its cached value, which is passed back in as its own
    // argument.
    C.Force = 1;
    C.Reprepare = 1;
    Graphics_D3D11_StateCache_SetFogEnable(C.FogEnable);
    Graphics_D3D11_StateCache_SetViewport(&C.Viewport);
    Graphics_D3D11_StateCache_SetTexture(C.Texture, C.TextureView);
    Graphics_D3D11_StateCache_ApplyBaseStates();
    Graphics_D3D11_StateCache_SetDrawMode(C.DrawMode);
    Graphics_D3D11_ApplyBlendState();
    Graphics_D3D11_StateCache_SetDepthEnable(C.DepthStencilDesc.DepthEnable);
    Graphics_D3D11_StateCache_SetDepthWriteEnable(C.DepthStencilDesc.DepthWriteMask == 1);
    Graphics_D3D11_StateCache_SetDepthFunc(static_cast<int>(C.DepthStencilDesc.DepthFunc));
    Graphics_D3D11_StateCache_SetDepthBias(C.RasterizerDesc.DepthBias);
    Graphics_D3D11_StateCache_SetFillMode(static_cast<int>(C.RasterizerDesc.FillMode));
    // The stored device cull mode is turned back into the 0-2 numbering SetCullMode takes.
    const UINT cull = C.RasterizerDesc.CullMode;
    Graphics_D3D11_StateCache_SetCullMode(cull == host::D3D11_CULL_FRONT ? 2 : cull == host::D3D11_CULL_BACK ? 1 : 0);
    const DEVICE_MATERIAL material = C.Material;
    Graphics_D3D11_StateCache_SetMaterial(&material);
    Graphics_D3D11_StateCache_SetSpecularEnable(C.SpecularEnable);
    Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(C.UseVertexDiffuse);
    Graphics_D3D11_StateCache_SetUseVertexSpecularColor(C.UseVertexSpecular);
    Graphics_D3D11_StateCache_SetPrimitiveTopology(C.Topology);
    // Input layout and index buffer are replayed only when non-null.
    if (C.InputLayout) Graphics_D3D11_StateCache_SetInputLayout(C.InputLayout);
    Graphics_D3D11_StateCache_SetVertexShader(C.VertexShader, C.LibraryVertexShader);
    if (C.IndexBuffer) Graphics_D3D11_StateCache_SetIndexBuffer(C.IndexBuffer, C.IndexFormat);
    Graphics_D3D11_StateCache_SetGeometryShader(C.GeometryShader);
    Graphics_D3D11_StateCache_SetPixelShader(C.PixelShader, C.LibraryPixelShader);
    Graphics_D3D11_StateCache_SetVertexBuffer(C.VertexBuffer, C.VertexStride);
    Graphics_D3D11_StateCache_ApplyRenderTargets();
    D3D11_RSSetViewports(1, &C.Viewport);
    MarkConstantBuffersDirtyAndUpload();
    // Fixed slot layout: the common buffer in slot 0 of both stages, then base, other-matrix and
    // local-world buffers for the vertex shader and base, shadow-map and filter buffers for the
    // pixel shader.
    host::ID3D11Buffer* const vs[4] = {BufferOf(ConstantBufferCommon), BufferOf(ConstantBufferBaseVS),
                                       BufferOf(ConstantBufferOtherMatrixVS),
                                       BufferOf(ConstantBufferLocalWorldMatrixVS)};
    host::ID3D11Buffer* const ps[4] = {BufferOf(ConstantBufferCommon), BufferOf(ConstantBufferBasePS),
                                       BufferOf(ConstantBufferShadowMapPS), BufferOf(ConstantBufferFilterPS)};
    Graphics_D3D11_StateCache_SetVSConstantBuffers(0, 4, vs);
    Graphics_D3D11_StateCache_SetPSConstantBuffers(0, 4, ps);
    // Force is cleared only once the whole replay is done.
    C.Force = 0;
    return 0;
}

int Graphics_D3D11_RestoreAllStates() {
    if (!HasDevice()) return -1;
    C.Force = 1;
    C.TextureChanged = 1;
    if (C.Texture) C.BlendSettingsChanged = 1;
    // The texture binding is dropped, so the Refresh below binds no texture.
    C.Texture = nullptr;
    C.TextureView = nullptr;
    C.Reprepare = 1;
    const int custom[7] = {C.CustomBlend[0], C.CustomBlend[1], C.CustomBlend[2], C.CustomBlend[3],
                           C.CustomBlend[4], C.CustomBlend[5], C.CustomBlend[6]};
    C.AlphaTestTrans = 0;
    C.AlphaBlendTrans = 0;
    D3D11VertexBatch.PendingCount = 0;  // queued under the lost device: dropped
    // Blend parameters are replayed with both transparency flags zeroed.
    Graphics_D3D11_SetBlendStateParams(C.BlendMode, custom, 0, 0);
    Graphics_D3D11_SetIgnoreColor(C.IgnoreColor);
    Graphics_D3D11_SetIgnoreTextureAlpha(C.IgnoreTextureAlpha);
    Graphics_D3D11_SetPixelIntSwitch(C.PixelSwitch);
    Graphics_D3D11_SetKeepDestAlpha(C.KeepDestAlpha);
    // A per-sampler anisotropy leaves CommonAnisotropy at -1, which clamps to 1 for every sampler
    // here.
    Graphics_D3D11_StateCache_SetMaxAnisotropy(C.CommonAnisotropy, -1);
    // Each sampler's own address modes are then written back one sampler at a time.
    for (int s = 0; s < kD3D11Samplers; ++s) {
        const host::D3D11_SAMPLER_DESC d = C.SamplerDesc[s];
        Graphics_D3D11_StateCache_SetTextureAddressUVW(static_cast<int>(d.AddressU), static_cast<int>(d.AddressV),
                                                       static_cast<int>(d.AddressW), s);
    }
    const FLOAT4X4 transform = C.TextureTransform;
    Graphics_D3D11_StateCache_SetTextureTransform(C.TextureTransformUse, &transform);
    D3D11_IASetPrimitiveTopology(static_cast<host::D3D11_PRIMITIVE_TOPOLOGY>(C.Topology));
    Graphics_D3D11_StateCache_SetFogEnable(C.FogEnable);
    Graphics_D3D11_StateCache_SetFogMode(C.FogMode);
    Graphics_D3D11_StateCache_SetFogColor(C.FogColor);
    Graphics_D3D11_StateCache_SetFogStartEnd(C.FogStart, C.FogEnd);
    Graphics_D3D11_StateCache_UpdateFogConstants();
    MarkDeviceMatricesLost();
    const float ambient[4] = {C.GlobalAmbient[0], C.GlobalAmbient[1], C.GlobalAmbient[2], C.GlobalAmbient[3]};
    Graphics_D3D11_StateCache_SetGlobalAmbient(ambient);
    Graphics_D3D11_StateCache_SetLighting(C.Lighting);
    // Light slots of Type 0 are skipped; the others get their light and enable flag back.
    for (int i = 0; i < kD3D11Lights; ++i) {
        if (C.Lights[i].Type == 0) continue;
        const DEVICE_LIGHT light = C.Lights[i];
        Graphics_D3D11_StateCache_SetLight(i, &light);
        Graphics_D3D11_StateCache_SetLightEnable(i, C.LightEnable[i]);
    }
    // Force is cleared before Refresh, which raises it again for its own replay.
    C.Force = 0;
    return Graphics_D3D11_StateCache_Refresh();
}

int Graphics_D3D11_StateCache_Initialize() {
    ResetGraphFilterShaderTableHook();
    // Force is held through the setup so each default below reaches the device even where it
    // matches the zeroed cache.
    C.Force = 1;

    // The rasterizer defaults (solid, no culling, clipping and multisampling on) give pool key 31.
    host::D3D11_RASTERIZER_DESC& r = C.RasterizerDesc;
    r = host::D3D11_RASTERIZER_DESC{};
    r.FillMode = host::D3D11_FILL_SOLID;
    r.CullMode = host::D3D11_CULL_NONE;
    r.DepthClipEnable = 1;
    r.MultisampleEnable = 1;
    // Depth starts off with LESS_EQUAL and a stencil that keeps every value, giving depth-stencil
    // key 4.
    host::D3D11_DEPTH_STENCIL_DESC& d = C.DepthStencilDesc;
    d = host::D3D11_DEPTH_STENCIL_DESC{};
    d.DepthFunc = host::D3D11_COMPARISON_LESS_EQUAL;
    d.StencilReadMask = d.StencilWriteMask = 0xFF;
    d.FrontFace = d.BackFace = host::D3D11_DEPTH_STENCILOP_DESC{1, 1, 1, host::D3D11_COMPARISON_ALWAYS};
    // The default blend description writes source colour and alpha unchanged over all four
    // channels; mode -1 uses it.
    host::D3D11_RENDER_TARGET_BLEND_DESC t{};
    t.SrcBlend = ONE;
    t.DestBlend = ZERO;
    t.BlendOp = host::D3D11_BLEND_OP_ADD;
    t.SrcBlendAlpha = ONE;
    t.DestBlendAlpha = ZERO;
    t.BlendOpAlpha = host::D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = 0x0F;
    FillTargets(C.BlendDesc, t);
    // Every sampler starts poolable: point filtering, clamp on each axis, anisotropy 16, an
    // always-passing comparison and an unbounded LOD range, pool key 389.
    for (host::D3D11_SAMPLER_DESC& s : C.SamplerDesc) {
        s = host::D3D11_SAMPLER_DESC{};
        s.Filter = host::D3D11_FILTER_MIN_MAG_MIP_POINT;
        s.AddressU = s.AddressV = s.AddressW = host::D3D11_TEXTURE_ADDRESS_CLAMP;
        s.MaxAnisotropy = 16;
        s.ComparisonFunc = host::D3D11_COMPARISON_ALWAYS;
        s.MinLOD = -FLT_MAX;
        s.MaxLOD = FLT_MAX;
    }
    for (int i = 0; i < kTextureStageCount; ++i) {
        // A zero stage address mode, which IsAddressMode refuses, becomes 3.
        if (GraphicsDrawState.AddressU[i] == 0) GraphicsDrawState.AddressU[i] = 3;
        if (GraphicsDrawState.AddressV[i] == 0) GraphicsDrawState.AddressV[i] = 3;
        if (GraphicsDrawState.AddressW[i] == 0) GraphicsDrawState.AddressW[i] = 3;
    }

    // Lights are placed through the last view matrix; until the front end
    // sends one, the identity.
    static const FLOAT4X4 kNoMatrix{};
    // An all-zero view matrix is taken as unset and replaced by the identity; any other matrix is
    // kept.
    if (std::memcmp(&C.ViewMatrix, &kNoMatrix, sizeof kNoMatrix) == 0)
        for (int i = 0; i < 4; ++i) C.ViewMatrix.m[i][i] = 1.0f;

    // The device-side defaults are pushed only with a device; the descriptions above are set
    // either way.
    if (HasDevice()) {
        Graphics_D3D11_StateCache_SetDrawMode(0);
        Graphics_D3D11_StateCache_SetMaxAnisotropy(16, -1);
        FLOAT4X4 identity{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        Graphics_D3D11_StateCache_SetTextureTransform(0, &identity);
        Graphics_D3D11_StateCache_SetLighting(1);
        const DEVICE_MATERIAL material{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0.0f}, {0, 0, 0, 0},
                                       20.0f};
        Graphics_D3D11_StateCache_SetMaterial(&material);
        Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(1);
        Graphics_D3D11_StateCache_SetUseVertexSpecularColor(1);
        Graphics_D3D11_StateCache_SetSpecularEnable(1);
        Graphics_D3D11_StateCache_SetFogEnable(0);
        Graphics_D3D11_StateCache_SetFogColor(0);
        Graphics_D3D11_StateCache_SetFogMode(0);
        C.FogDensity = 1.0f;
        Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 1.0f);
        const float black[4] = {0, 0, 0, 0};
        Graphics_D3D11_StateCache_SetGlobalAmbient(black);

        // The viewport covers the screen size held in ScreenSettings.
        Graphics_D3D11_StateCache_SetViewportRect(0.0f, 0.0f, static_cast<float>(ScreenSettings.Width),
                                                  static_cast<float>(ScreenSettings.Height));
        Graphics_D3D11_SetIgnoreColor(0);
        Graphics_D3D11_SetIgnoreTextureAlpha(0);
        Graphics_D3D11_SetPixelIntSwitch(0);
        Graphics_D3D11_SetKeepDestAlpha(0);

        // The first output window's back buffer becomes render target 0.
        Graphics_D3D11_StateCache_SetRenderTarget(D3D11OutputWindows[0].BackBuffer, D3D11OutputWindows[0].BackBufferRTV,
                                                  0);
        Graphics_D3D11_StateCache_SetBlendMode(0, 0, 0, 0, 0, 0, 0, 0, 0);
        Graphics_D3D11_StateCache_SetPrimitiveTopology(host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        C.AlphaTestMode = -1;
        C.AlphaTestRef = 0;
        Graphics_D3D11_StateCache_SetBlendTexture(nullptr, nullptr, 0, 0);
        C.BorderParam = -1;
        C.BlendGraphKind = 0;
        Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
        C.AlphaTestTrans = 0;
        C.AlphaBlendTrans = 0;
    }
    C.Force = 0;
    // Refresh then replays the whole cache under its own Force.
    Graphics_D3D11_StateCache_Refresh();

    // After the replay the draw-blend settings are marked changed and the vertex batch is reset.
    C.Reprepare = 1;
    C.BlendSettingsChanged = 1;
    C.TextureChanged = 0;
    C.BatchTextureClass = 1;
    C.BatchSuppressDraw = 0;
    D3D11_ResetVertexBatch();
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseSamplerStates() {
    // Releases each one-off sampler and every pooled sampler; changed flags are cleared too, so no
    // sampler is rebuilt until a setter or Force marks it.
    for (int s = 0; s < kD3D11Samplers; ++s) {
        if (C.SamplerOneOff[s] && C.Sampler[s]) D3D11_ReleaseSamplerState(C.Sampler[s]);
        C.Sampler[s] = nullptr;
        C.SamplerOneOff[s] = 0;
        C.SamplerChanged[s] = 0;
    }
    for (host::ID3D11SamplerState*& pooled : C.SamplerPool) {
        if (pooled) D3D11_ReleaseSamplerState(pooled);
        pooled = nullptr;
    }
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseRasterizerStates() {
    ReleasePool(C.Rasterizer, C.RasterizerOneOff, C.RasterizerPool, kD3D11RasterizerPoolSize,
                D3D11_ReleaseRasterizerState);
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseDepthStencilStates() {
    ReleasePool(C.DepthStencil, C.DepthStencilOneOff, C.DepthStencilPool, kD3D11DepthStencilPoolSize,
                D3D11_ReleaseDepthStencilState);
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseBlendStates() {
    ReleasePool(C.Blend, C.BlendOneOff, C.BlendPool, kD3D11BlendPoolSize, D3D11_ReleaseBlendState);
    return 0;
}

int Graphics_D3D11_StateCache_ForgetBindings() {
    // Nulls every cached binding without releasing anything, so any later non-null object differs
    // from the cache; descriptions and pools are not touched.
    for (auto& s : C.Sampler) s = nullptr;
    C.Rasterizer = nullptr;
    C.DepthStencil = nullptr;
    C.Blend = nullptr;
    for (auto& v : C.ResourceViews) v = nullptr;
    C.InputLayout = nullptr;
    C.VertexShader = nullptr;
    C.PixelShader = nullptr;
    C.GeometryShader = nullptr;
    C.IndexBuffer = nullptr;
    C.VertexBuffer = nullptr;
    C.Texture = nullptr;
    C.TextureView = nullptr;
    C.BlendTexture = nullptr;
    C.BlendTextureView = nullptr;
    // A new device's buffers may reuse the old ones' addresses.
    for (auto& b : C.VSConstantBuffers) b = nullptr;
    for (auto& b : C.PSConstantBuffers) b = nullptr;
    for (int i = 0; i < kD3D11RenderTargets; ++i) {
        C.RenderTargetTextures[i] = nullptr;
        C.RenderTargetViews[i] = nullptr;
        C.RenderTargetDescs[i] = host::D3D11_TEXTURE2D_DESC{};
    }
    C.DepthTexture = nullptr;
    C.DepthView = nullptr;
    C.DepthDesc = host::D3D11_TEXTURE2D_DESC{};
    // Lights, their enable flags, the lighting switch and the global ambient are cleared as well.
    for (auto& l : C.Lights) l = DEVICE_LIGHT{};
    for (auto& e : C.LightEnable) e = 0;
    C.HighestEnabledLight = 0;
    C.Lighting = 0;
    for (float& a : C.GlobalAmbient) a = 0.0f;
    return 0;
}

int Graphics_D3D11_StateCache_MarkChanged() {
    C.StateChanged = 1;
    return 0;
}

// ---- platform entries ----

int Graphics_D3D11_Platform_SetDrawMode(int mode) {
    // The result is dropped, so 0 is returned even for a refused mode.
    Graphics_D3D11_StateCache_SetDrawMode(mode);
    return 0;
}

int Graphics_D3D11_Platform_SetTextureAddressUV(int addressU, int addressV, int sampler) {
    // Only U and V are written and their results dropped; W keeps its mode.
    Graphics_D3D11_StateCache_SetTextureAddressU(addressU, sampler);
    Graphics_D3D11_StateCache_SetTextureAddressV(addressV, sampler);
    return 0;
}

}  // namespace VuDav

/*
 * Builds the input layouts the back end binds and the standard draw vertex buffer. The seven
 * vertex-type and two transfer descriptions are static tables, while model descriptions are
 * assembled per request by D3D11_ModelElements. Base layouts are made against the base shader
 * pack's vertex programs, and model layouts against the model pack, whose vertex shader is made
 * first when absent. The BGRA colour switch rewrites the shared type tables in place, so it runs
 * before any base layout is made and changes what D3D11_VertexTypeElements returns from then on.
 * Each release step needs a device and nulls every pointer it clears.
 */
#include "vudav/d3d11/d3d11_input_layout.h"

#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader.h"

namespace VuDav {

// Null until StandardDrawVertexBuffer_Create succeeds, and again after release or a failed
// creation.
host::ID3D11Buffer* D3D11StandardDrawVertexBuffer = nullptr;
D3D11_INPUT_LAYOUTS D3D11InputLayouts;

namespace {

using Element = host::D3D11_INPUT_ELEMENT_DESC;
constexpr host::DXGI_FORMAT kF2 = host::DXGI_FORMAT_R32G32_FLOAT;
constexpr host::DXGI_FORMAT kF3 = host::DXGI_FORMAT_R32G32B32_FLOAT;
constexpr host::DXGI_FORMAT kF4 = host::DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr host::DXGI_FORMAT kRgba8 = host::DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr host::DXGI_FORMAT kBytes4 = host::DXGI_FORMAT_R8G8B8A8_UINT;

// Written once when the device asks for B8G8R8A8 colours (kept for the
// process, as every later device of the run asks the same).
Element g_type0[] = {{"POSITION", 0, kF4, 0, 0, 0, 0}, {"COLOR", 0, kRgba8, 0, 16, 0, 0}};
// Element fields are semantic, semantic index, format, input slot, byte offset, slot class (0, per
// vertex) and step rate. Offsets are packed: a float4 position (16 bytes), a 4-byte colour at 16
// and a float2 at 20 make a 28-byte vertex.
Element g_type1[] = {{"POSITION", 0, kF4, 0, 0, 0, 0}, {"COLOR", 0, kRgba8, 0, 16, 0, 0},
                     {"TEXCOORD", 0, kF2, 0, 20, 0, 0}};
Element g_type2[] = {{"POSITION", 0, kF4, 0, 0, 0, 0},  {"COLOR", 0, kRgba8, 0, 16, 0, 0},
                     {"COLOR", 1, kRgba8, 0, 20, 0, 0}, {"TEXCOORD", 0, kF2, 0, 24, 0, 0},
                     {"TEXCOORD", 1, kF2, 0, 32, 0, 0}};
Element g_type3[] = {{"POSITION", 0, kF3, 0, 0, 0, 0}, {"COLOR", 0, kRgba8, 0, 12, 0, 0}};
Element g_type4[] = {{"POSITION", 0, kF3, 0, 0, 0, 0}, {"COLOR", 0, kRgba8, 0, 12, 0, 0},
                     {"TEXCOORD", 0, kF2, 0, 16, 0, 0}};
Element g_type5[] = {{"POSITION", 0, kF3, 0, 0, 0, 0},    {"NORMAL", 0, kF3, 0, 12, 0, 0},
                     {"COLOR", 0, kRgba8, 0, 24, 0, 0},   {"COLOR", 1, kRgba8, 0, 28, 0, 0},
                     {"TEXCOORD", 0, kF2, 0, 32, 0, 0},   {"TEXCOORD", 1, kF2, 0, 40, 0, 0}};
// Two positions sit back to back: a float3 at 0 (12 bytes) puts the float4 at 12, and the normal
// follows at 28.
Element g_type6[] = {{"POSITION", 0, kF3, 0, 0, 0, 0},  {"POSITION", 1, kF4, 0, 12, 0, 0},
                     {"NORMAL", 0, kF3, 0, 28, 0, 0},   {"TANGENT", 0, kF3, 0, 40, 0, 0},
                     {"BINORMAL", 0, kF3, 0, 52, 0, 0}, {"COLOR", 0, kRgba8, 0, 64, 0, 0},
                     {"COLOR", 1, kRgba8, 0, 68, 0, 0}, {"TEXCOORD", 0, kF2, 0, 72, 0, 0},
                     {"TEXCOORD", 1, kF2, 0, 80, 0, 0}};
// The elements pointer is not const because SwitchColoursToBgra writes through it.
struct TypeDescription {
    Element* elements;
    int count;
};
// The count comes from the array's own size, so a table and its count cannot drift apart.
template <int N>
constexpr TypeDescription Describe(Element (&e)[N]) {
    return {e, N};
}
const TypeDescription kTypes[kD3D11VertexTypes] = {Describe(g_type0), Describe(g_type1), Describe(g_type2),
                                                   Describe(g_type3), Describe(g_type4), Describe(g_type5),
                                                   Describe(g_type6)};

// A transfer vertex is three float2 values, 24 bytes in all. It holds no colour element, so the
// BGRA switch leaves it alone.
const Element kTransfer[] = {{"POSITION", 0, kF2, 0, 0, 0, 0}, {"TEXCOORD", 0, kF2, 0, 8, 0, 0},
                             {"TEXCOORD", 1, kF2, 0, 16, 0, 0}};
const Element kTransfer8[] = {{"POSITION", 0, kF2, 0, 0, 0, 0},  {"TEXCOORD", 0, kF2, 0, 8, 0, 0},
                              {"TEXCOORD", 1, kF2, 0, 16, 0, 0}, {"TEXCOORD", 2, kF2, 0, 24, 0, 0},
                              {"TEXCOORD", 3, kF2, 0, 32, 0, 0}, {"TEXCOORD", 4, kF2, 0, 40, 0, 0},
                              {"TEXCOORD", 5, kF2, 0, 48, 0, 0}, {"TEXCOORD", 6, kF2, 0, 56, 0, 0},
                              {"TEXCOORD", 7, kF2, 0, 64, 0, 0}};

// Only the kTypes tables are touched. A second run finds no R8G8B8A8 element left and changes
// nothing.
void SwitchColoursToBgra() {
    for (const TypeDescription& t : kTypes)
        for (int i = 0; i < t.count; ++i)
            if (t.elements[i].Format == kRgba8) t.elements[i].Format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
}

bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

// A layout against a base-pack vertex program; false when it is not made.
bool MakeLayout(const Element* elements, int count, int entry, host::ID3D11InputLayout** layout) {
    // Slots is null while the base pack is not loaded, which makes the layout fail rather than
    // read through null.
    const SHADER_CODE_SLOT* slots = D3D11ShaderPacks.Base.Slots;
    const SHADER_CODE_SLOT* slot = slots ? &slots[entry] : nullptr;
    if (!slot || !slot->Code) return false;
    if (D3D11_CreateInputLayout(elements, static_cast<host::UINT>(count), slot->Code,
                                static_cast<host::SIZE_T>(slot->Size), layout) < 0 ||
        !*layout) {
        *layout = nullptr;
        // The pointer is nulled on failure, so a later release does not touch a half-made object.
        return false;
    }
    return true;
}

// The pointer is taken by reference, so the caller's own field is cleared.
void ReleaseLayout(host::ID3D11InputLayout*& layout) {
    if (layout) D3D11_ReleaseInputLayout(layout);
    layout = nullptr;
}

}  // namespace

// An out-of-range type yields null and a count of 0. The count pointer may be null.
const host::D3D11_INPUT_ELEMENT_DESC* D3D11_VertexTypeElements(int type, int* count) {
    if (type < 0 || type >= kD3D11VertexTypes) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kTypes[type].count;
    return kTypes[type].elements;
}

const host::D3D11_INPUT_ELEMENT_DESC* D3D11_TransferElements(bool eightCoordinates, int* count) {
    if (count) *count = eightCoordinates ? 9 : 3;
    return eightCoordinates ? kTransfer8 : kTransfer;
}

// Example with tangent 1 and skinning 2: the six base elements, tangent and binormal, and two
// index/weight pairs give 12 elements, the size the caller's array holds.
int D3D11_ModelElements(int tangent, int skinning, host::D3D11_INPUT_ELEMENT_DESC* out) {
    if (tangent < 0 || tangent > 1 || skinning < 0 || skinning > 2) return 0;
    int n = 0;
    out[n++] = {"POSITION", 0, kF3, 0, 0, 0, 0};
    out[n++] = {"NORMAL", 0, kF3, 0, 12, 0, 0};
    // Model colours keep their byte order whatever the vertex types use.
    out[n++] = {"COLOR", 0, kRgba8, 0, 24, 0, 0};
    out[n++] = {"COLOR", 1, kRgba8, 0, 28, 0, 0};
    out[n++] = {"TEXCOORD", 0, kF4, 0, 32, 0, 0};
    out[n++] = {"TEXCOORD", 1, kF4, 0, 48, 0, 0};
    if (tangent) {
        out[n++] = {"TANGENT", 0, kF3, 0, 64, 0, 0};
        out[n++] = {"BINORMAL", 0, kF3, 0, 76, 0, 0};
    }
    // The skinning data starts after 12+12+4+4+16+16 = 64 bytes. Tangent and binormal add 24 more,
    // giving 88.
    const host::UINT bones = tangent ? 88 : 64;
    if (skinning >= 1) {
        out[n++] = {"BLENDINDICES", 0, kBytes4, 0, bones, 0, 0};
        out[n++] = {"BLENDWEIGHT", 0, kF4, 0, bones + 4, 0, 0};
    }
    if (skinning == 2) {
        // The second set starts 20 bytes in, after the 4-byte indices and the 16-byte weights.
        // With tangent 1 the offsets are 108 and 112.
        out[n++] = {"BLENDINDICES", 1, kBytes4, 0, bones + 20, 0, 0};
        out[n++] = {"BLENDWEIGHT", 1, kF4, 0, bones + 24, 0, 0};
    }
    return n;
}

int Graphics_D3D11_BaseInputLayouts_Create() {
    // The result is ignored: without a device the release returns -1 and creation carries on.
    Graphics_D3D11_BaseInputLayouts_Release();
    AddLogW(u"各種 ID3D11InputLayout の作成.... ");
    // The switch has to happen before the loop, because each layout copies the formats it is
    // given.
    if (D3D11DeviceCaps.VertexColorBgra) SwitchColoursToBgra();
    D3D11_INPUT_LAYOUTS& l = D3D11InputLayouts;
    for (int type = 0; type < kD3D11VertexTypes; ++type) {
        if (!MakeLayout(kTypes[type].elements, kTypes[type].count, kD3D11BaseVertexFirst + type,
                        &l.VertexType[type])) {
            AddLogW(u"標準描画用の ID3D11InputLayout の作成に失敗\n");
            // Layouts made before the failing one stay in place until the next release.
            return -1;
        }
    }
    if (!MakeLayout(kTransfer, 3, kD3D11TransferVertexEntry, &l.Transfer)) {
        AddLogW(u"単純転送用の ID3D11InputLayout の作成に失敗\n");
        return -1;
    }
    if (!MakeLayout(kTransfer8, 9, kD3D11Transfer8VertexEntry, &l.Transfer8)) {
        AddLogW(u"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗\n");
        return -1;
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_BaseInputLayouts_Release() {
    if (!HasDevice()) return -1;
    D3D11_INPUT_LAYOUTS& l = D3D11InputLayouts;
    for (host::ID3D11InputLayout*& layout : l.VertexType) ReleaseLayout(layout);
    ReleaseLayout(l.Transfer);
    ReleaseLayout(l.Transfer8);
    return 0;
}

int Graphics_D3D11_InputLayout_Model_Create(int tangent, int skinning) {
    if (!HasDevice()) return -1;
    host::D3D11_INPUT_ELEMENT_DESC elements[12];
    const int count = D3D11_ModelElements(tangent, skinning, elements);
    if (count == 0) return -1;
    // Example: tangent 1 with skinning 2 gives index 5. Bad arguments have already returned
    // through a count of 0, so the index stays within 0-5.
    host::ID3D11InputLayout*& layout = D3D11InputLayouts.Model[skinning + 3 * tangent];
    if (layout) return 0;
    // A zero return from the pack setup counts as failure.
    if (!Graphics_D3D11_ModelShaderPack_Setup()) return -1;
    // Example: tangent 1 with skinning 2 gives first + 400. The shader is kept in ModelVertex for
    // reuse, and its code also serves as the signature the layout is checked against.
    const int entry = kD3D11ModelLayoutVertexFirst + 80 * (tangent + 2 * skinning);
    const SHADER_CODE_SLOT& slot = D3D11ShaderPacks.Model.Slots[entry];
    host::ID3D11VertexShader*& shader = D3D11BuiltinShaders.ModelVertex[entry];
    if (!shader) {
        if (!slot.Code ||
            D3D11_CreateVertexShader(slot.Code, static_cast<host::SIZE_T>(slot.Size), nullptr, &shader) < 0 ||
            !shader) {
            shader = nullptr;
            AddLogW(u"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
            return -1;
        }
    }
    // If the layout fails here, the vertex shader made above stays in place.
    if (D3D11_CreateInputLayout(elements, static_cast<host::UINT>(count), slot.Code,
                                static_cast<host::SIZE_T>(slot.Size), &layout) < 0 ||
        !layout) {
        layout = nullptr;
        return -1;
    }
    return 0;
}

int Graphics_D3D11_ModelInputLayouts_Release() {
    if (!HasDevice()) return -1;
    for (host::ID3D11InputLayout*& layout : D3D11InputLayouts.Model) ReleaseLayout(layout);
    return 0;
}

// The buffer is dynamic with CPU write access, so the batch can map and refill it each draw. It is
// made empty, with no initial data.
int Graphics_D3D11_StandardDrawVertexBuffer_Create() {
    AddLogW(u"標準描画用の頂点バッファの作成.... ");
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = kD3D11StandardDrawVertexBufferSize;
    desc.Usage = host::D3D11_USAGE_DYNAMIC;
    desc.BindFlags = host::D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = host::D3D11_CPU_ACCESS_WRITE;
    if (D3D11_CreateBuffer(&desc, nullptr, &D3D11StandardDrawVertexBuffer) < 0 || !D3D11StandardDrawVertexBuffer) {
        D3D11StandardDrawVertexBuffer = nullptr;
        AddLogW(u"失敗\n");
        return -1;
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_StandardDrawVertexBuffer_Release() {
    if (!D3D11DeviceObjects.Device) return -1;
    if (D3D11StandardDrawVertexBuffer) D3D11_ReleaseBuffer(D3D11StandardDrawVertexBuffer);
    D3D11StandardDrawVertexBuffer = nullptr;
    return 0;
}

}  // namespace VuDav

/*
 * Builds the Direct3D 9 vertex declarations from short element lists and binds either a
 * declaration or a fixed-function vertex format through the state cache. Each declaration is a
 * packed array on stream 0: every element's offset follows the previous element's size, and an end
 * marker closes the array. CreateAll first releases whatever is held, then fills the 54 model
 * slots and the 12 format slots. ReleaseAll clears the cached vertex shader, declaration and pixel
 * shader before releasing. The binding functions only read these tables, so they bind nothing
 * useful until CreateAll has run with a device.
 */
#include "vudav/d3d9/d3d9_vertex_decl.h"

#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Zero-initialised, so every slot is null until CreateAll fills it.
D3D9_VERTEX_DECLARATIONS D3D9VertexDeclarations{};

namespace {

using namespace host;

// One element before its position in the vertex is known: usage, usage index and declaration type.
// Put fills in the stream, method and offset.
struct Element {
    BYTE Usage, UsageIndex, Type;
};

constexpr Element kPosition3{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3};
constexpr Element kPosition4{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT4};
constexpr Element kNormal{D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3};
constexpr Element kTangent{D3DDECLUSAGE_TANGENT, 0, D3DDECLTYPE_FLOAT3};
constexpr Element kBinormal{D3DDECLUSAGE_BINORMAL, 0, D3DDECLTYPE_FLOAT3};
constexpr Element kColor0{D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR};
constexpr Element kColor1{D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR};
constexpr Element kIndices0{D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4};
constexpr Element kIndices1{D3DDECLUSAGE_BLENDINDICES, 1, D3DDECLTYPE_UBYTE4};
constexpr Element kWeights0{D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT4};
constexpr Element kWeights1{D3DDECLUSAGE_BLENDWEIGHT, 1, D3DDECLTYPE_FLOAT4};

// Byte size of a declaration type, used to advance the running offset.
int TypeSize(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    default: return 4;  // colour and four bytes
    }
}

// Lays elements out back to back from offset 0; the offset after them.
int Put(const Element* elements, int count, D3DVERTEXELEMENT9* out, int& n, int offset) {
    for (int i = 0; i < count; ++i) {
        // Stream 0 with the default method; n advances so later calls append after these elements.
        out[n++] = {0, static_cast<WORD>(offset), elements[i].Type, 0, elements[i].Usage, elements[i].UsageIndex};
        offset += TypeSize(elements[i].Type);
    }
    return offset;
}

// Appends `sets` coordinate sets of one type with usage indices 0 to sets-1. No offset is returned
// because nothing is placed after them.
void PutTexCoords(int sets, BYTE type, D3DVERTEXELEMENT9* out, int& n, int offset) {
    for (int k = 0; k < sets; ++k) {
        out[n++] = {0, static_cast<WORD>(offset), type, 0, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(k)};
        offset += TypeSize(type);
    }
}

// Writes the end-marker form (stream 0xFF, type UNUSED) at index n, so `out` needs room for n+1
// entries.
void End(D3DVERTEXELEMENT9* out, int n) { out[n] = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }

// Per format id: vertex stride in bytes, fixed-function FVF code, and whether the 2-D vertex
// shader may draw it.
struct FormatRow {
    int Size;
    DWORD Fvf;
    int Uses2DShader;
};
// Sizes match the declarations built below. Id 0 is a float4 position (16), a colour (4) and one
// float2 set (8), giving 28. Id 9 is 16 + 4 + eight sets of 8, giving 84. Ids 10 and 11 have FVF 0
// and are bound only by declaration.
constexpr FormatRow kFormats[kD3D9FormatDeclarations] = {
    {28, 0x144, 1}, {20, 0x44, 1}, {28, 0x144, 1}, {40, 0x2C4, 1}, {40, 0x2C4, 1}, {16, 0x42, 0},
    {24, 0x142, 0}, {48, 0x2D2, 0}, {88, 0x2D2, 0}, {84, 0x844, 1}, {48, 0, 0},    {88, 0, 0},
};

// Releases the object if one is held and always nulls the pointer, so a second call does nothing.
template <typename T>
void ReleaseAndForget(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

// Each accessor bounds-checks the id against the table before reading it.
int D3D9_FormatVertexSize(int id) { return id >= 0 && id < kD3D9FormatDeclarations ? kFormats[id].Size : -1; }
DWORD D3D9_FormatFvf(int id) { return id >= 0 && id < kD3D9FormatDeclarations ? kFormats[id].Fvf : 0; }
int D3D9_FormatUses2DShader(int id) { return id >= 0 && id < kD3D9FormatDeclarations ? kFormats[id].Uses2DShader : 0; }

// Order: position, then blend indices and weights for skin 1 or 2, then tangent and binormal, then
// normal and two colours, then float4 coordinate sets. The largest case (skin 2, tangent, 8 sets)
// writes 5 + 2 + 3 + 8 = 18 elements plus the marker, within the 32 of `out`. Example: skin 1, no
// tangent, 2 sets puts normal at 32, colours at 44 and 48, and sets at 52 and 68, ending at 84.
int D3D9_ModelDeclarationElements(int tangent, int skin, int texCoords, D3DVERTEXELEMENT9* out) {
    // Out-of-range inputs write nothing, not even the end marker.
    if (tangent < 0 || tangent > 1 || skin < 0 || skin > 2 || texCoords < 0 || texCoords > 8) return 0;
    const Element noSkin[] = {kPosition3};
    const Element skin4[] = {kPosition3, kIndices0, kWeights0};
    const Element skin8[] = {kPosition3, kIndices0, kIndices1, kWeights0, kWeights1};
    const Element frame[] = {kTangent, kBinormal};
    const Element tail[] = {kNormal, kColor0, kColor1};
    int n = 0, offset = 0;
    if (skin == 0) offset = Put(noSkin, 1, out, n, offset);
    if (skin == 1) offset = Put(skin4, 3, out, n, offset);
    if (skin == 2) offset = Put(skin8, 5, out, n, offset);
    if (tangent) offset = Put(frame, 2, out, n, offset);
    offset = Put(tail, 3, out, n, offset);
    PutTexCoords(texCoords, D3DDECLTYPE_FLOAT4, out, n, offset);
    End(out, n);
    return n;
}

// Each case passes the offset returned by Put straight into PutTexCoords, so the coordinates
// follow the other elements.
int D3D9_FormatDeclarationElements(int id, D3DVERTEXELEMENT9* out) {
    if (id < 0 || id >= kD3D9FormatDeclarations) return 0;
    int n = 0;
    switch (id) {
    case 0:
    case 2: {
        const Element e[] = {kPosition4, kColor0};
        PutTexCoords(1, D3DDECLTYPE_FLOAT2, out, n, Put(e, 2, out, n, 0));
        break;
    }
    case 1: {
        const Element e[] = {kPosition4, kColor0};
        Put(e, 2, out, n, 0);
        break;
    }
    case 3:
    case 4: {
        const Element e[] = {kPosition4, kColor0, kColor1};
        PutTexCoords(2, D3DDECLTYPE_FLOAT2, out, n, Put(e, 3, out, n, 0));
        break;
    }
    case 5: {
        const Element e[] = {kPosition3, kColor0};
        Put(e, 2, out, n, 0);
        break;
    }
    case 6: {
        const Element e[] = {kPosition3, kColor0};
        PutTexCoords(1, D3DDECLTYPE_FLOAT2, out, n, Put(e, 2, out, n, 0));
        break;
    }
    case 7:
    case 10: {
        const Element e[] = {kPosition3, kNormal, kColor0, kColor1};
        PutTexCoords(2, D3DDECLTYPE_FLOAT2, out, n, Put(e, 4, out, n, 0));
        break;
    }
    case 8:
    case 11: {
        // Ids 8 and 11 carry a second position, usage index 1 as a float4, directly after the
        // first.
        const Element e[] = {kPosition3, {D3DDECLUSAGE_POSITION, 1, D3DDECLTYPE_FLOAT4}, kNormal, kTangent, kBinormal,
                             kColor0, kColor1};
        PutTexCoords(2, D3DDECLTYPE_FLOAT2, out, n, Put(e, 7, out, n, 0));
        break;
    }
    default: {  // 9: eight coordinate sets
        const Element e[] = {kPosition4, kColor0};
        PutTexCoords(8, D3DDECLTYPE_FLOAT2, out, n, Put(e, 2, out, n, 0));
        break;
    }
    }
    End(out, n);
    return n;
}

// Without a device nothing is unbound or released, and the tables stay as they are.
int Graphics_D3D9_VertexDecl_ReleaseAll() {
    if (!D3D9DeviceData.Device) return 0;
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    // The reset above leaves a declaration bound without a shader; a released
    // one kept in the cache could match a new object made at its address, which
    // would then never be bound.
    if (D3D9StateCache.VertexDeclaration) {
        D3D9_SetVertexDeclaration(nullptr);
        D3D9StateCache.VertexDeclaration = nullptr;
        D3D9StateCache.StateChanged = 1;
    }
    // Force makes the pixel shader unbind happen even when the cache records no pixel shader.
    if (D3D9StateCache.Force || D3D9StateCache.PixelShader) {
        D3D9_SetPixelShader(nullptr);
        D3D9StateCache.PixelShader = nullptr;
        D3D9StateCache.StateChanged = 1;
    }
    // Every slot ends null, so CreateAll can run again afterwards.
    for (auto*& d : D3D9VertexDeclarations.Model) ReleaseAndForget(d);
    for (auto*& d : D3D9VertexDeclarations.Format) ReleaseAndForget(d);
    return 0;
}

int Graphics_D3D9_VertexDecl_CreateAll() {
    // Releasing first keeps a repeated call from leaking the previous set.
    Graphics_D3D9_VertexDecl_ReleaseAll();
    if (!D3D9DeviceData.Device) return 0;
    D3DVERTEXELEMENT9 elements[32];
    // A declaration the device refuses stays null; binding it then binds none.
    for (int tangent = 0; tangent < 2; ++tangent)
        for (int skin = 0; skin < 3; ++skin)
            for (int n = 0; n < 9; ++n) {
                D3D9_ModelDeclarationElements(tangent, skin, n, elements);
                // The slot index is (tangent * 3 + skin) * 9 + n. For example, tangent 1, skin 2
                // and 8 sets give 5 * 9 + 8 = 53, the last of the 54.
                if (D3D9_CreateVertexDeclaration(elements, &D3D9VertexDeclarations.Model[(tangent * 3 + skin) * 9 + n]) < 0)
                    D3D9VertexDeclarations.Model[(tangent * 3 + skin) * 9 + n] = nullptr;
            }
    for (int id = 0; id < kD3D9FormatDeclarations; ++id) {
        D3D9_FormatDeclarationElements(id, elements);
        if (D3D9_CreateVertexDeclaration(elements, &D3D9VertexDeclarations.Format[id]) < 0)
            D3D9VertexDeclarations.Format[id] = nullptr;
    }
    return 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclarationByType(int tangent, int skin, int texCoords) {
    if (!D3D9DeviceData.Device) return -1;
    if (tangent < 0 || tangent > 1 || skin < 0 || skin > 2 || texCoords < 0 || texCoords > 8) return -1;
    return Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9VertexDeclarations.Model[(tangent * 3 + skin) * 9 + texCoords]);
}

int Graphics_D3D9_SetVertexFormatById(int id) {
    if (!D3D9DeviceData.Device || id < 0 || id >= kD3D9FormatDeclarations) return -1;
    // All four conditions are needed for the 2-D program. It then binds the declaration rather
    // than the FVF, because a vertex program is in use.
    if (D3D9DeviceSettings.ProgrammableShaders == 1 && GraphicsDrawState.Use2DTransform &&
        GraphicsDrawState.Matrices2DApplied && D3D9_FormatUses2DShader(id)) {
        Graphics_D3D9_StateCache_SetVertexShader(D3D9BaseShaders.Vertex2D, 1);
        return Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9VertexDeclarations.Format[id]);
    }
    // The library's 2-D program left from a draw under the 2-D transform
    // would carry on transforming what the fixed-function format draws.
    if (D3D9StateCache.VertexShader && D3D9StateCache.VertexShader == D3D9BaseShaders.Vertex2D)
        Graphics_D3D9_StateCache_ResetVertexShader(0);
    // A zero FVF (ids 10 and 11) falls back to the id's declaration.
    const host::DWORD fvf = D3D9_FormatFvf(id);
    if (!fvf) return Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9VertexDeclarations.Format[id]);
    return Graphics_D3D9_StateCache_SetFVF(fvf);
}

}  // namespace VuDav

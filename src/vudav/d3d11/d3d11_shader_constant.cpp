/*
 * Fills the registers of the common constant buffers (base vertex, base pixel, common,
 * other-matrix and shadow-map pixel) from the lighting, material, fog, matrix, colour and
 * shadow-map state kept in the state cache C. Most setters follow one order: return -1 without a
 * device or buffer, return 0 early when Unchanged accepts the comparison with the cached copy,
 * call Flush, store the new value, write the registers and raise the buffer's ChangeFlag. Some
 * setters also set StateChanged. A light's ambient register depends on both the light and the
 * material, so every setter touching either ends with RefreshLightColors. The platform entries at
 * the end adapt the front end's calls to these setters, and most of them return 0 whatever the
 * setter reports.
 */
#include "vudav/d3d11/d3d11_shader_constant.h"

#include <cmath>
#include <cstring>

#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

namespace {

D3D11_STATE_CACHE& C = D3D11StateCache;

constexpr auto& HasDevice = D3D11StateCache_HasDevice;
constexpr auto& Unchanged = D3D11StateCache_Unchanged;
constexpr auto& Flush = D3D11StateCache_FlushPending;

// Returns a pointer to the four floats of register r in the buffer's memory copy; Put4 and the
// setters write through it.
float* Reg(D3D11_CONSTANT_BUFFER* buffer, int r) { return D3D11ConstantRegister(buffer, r); }

void Put4(float* reg, float x, float y, float z, float w) {
    reg[0] = x;
    reg[1] = y;
    reg[2] = z;
    reg[3] = w;
}

// Row vector times matrix: xyz of the point (w 1) or the direction (w 0).
void Transform(const float v[3], float w, const FLOAT4X4& m, float* out) {
    // w decides whether the fourth row (the translation) counts. With m identity except m[3] =
    // (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3) and the direction stays (1, 2, 3).
    for (int c = 0; c < 3; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + w * m.m[3][c];
}

// Writes light i's position and direction, taken into view space by C.ViewMatrix, into xyz of its
// two registers. The w components belong to SetLight, so this can run again whenever the view
// changes.
void WriteLightPlacement(int i) {
    const DEVICE_LIGHT& l = C.Lights[i];
    Transform(l.Position, 1.0f, C.ViewMatrix, Reg(ConstantBufferCommon, VD_CB_LIGHT(i) + VD_CB_LIGHT_POSITION));
    Transform(l.Direction, 0.0f, C.ViewMatrix, Reg(ConstantBufferCommon, VD_CB_LIGHT(i) + VD_CB_LIGHT_DIRECTION));
}

// A 0/1 switch in the buffer's copy, compared with the cached value.
int SwitchSetter(std::int32_t& cached, int value, D3D11_CONSTANT_BUFFER* buffer, int reg, int component,
                 bool stateChanged) {
    if (!HasDevice() || !buffer) return -1;
    if (Unchanged(cached == value)) return 0;
    Flush();
    cached = value;
    // The shader sees 1.0 for any nonzero value while the cache keeps the int, so 2 after 1 still
    // counts as a change and rewrites the same 1.0.
    Reg(buffer, reg)[component] = value ? 1.0f : 0.0f;
    buffer->ChangeFlag = 1;
    if (stateChanged) C.StateChanged = 1;
    return 0;
}

// Each register gets one column of m (m[0][c] to m[3][c]), so the registers hold the matrix
// transposed; columns = 3 writes the first three columns only.
void WriteColumns(D3D11_CONSTANT_BUFFER* buffer, int first, const FLOAT4X4& m, int columns) {
    for (int c = 0; c < columns; ++c) Put4(Reg(buffer, first + c), m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
}

}  // namespace

int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference) {
    if (!HasDevice() || !ConstantBufferBasePS) return -1;
    if (Unchanged(C.AlphaTestRefWritten == reference)) return 0;
    Flush();
    C.AlphaTestRefWritten = reference;
    // Scales the 0-255 reference to 0-1 in component 1, so 128 gives about 0.502. Component 0 of
    // the same register belongs to SetMultiplyAlphaToColor.
    Reg(ConstantBufferBasePS, VD_CB_ALPHA_REF)[1] = static_cast<float>(reference) / 255.0f;
    ConstantBufferBasePS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetFactorColor(float red, float green, float blue, float alpha) {
    if (!HasDevice() || !ConstantBufferBasePS) return -1;
    float* reg = Reg(ConstantBufferBasePS, VD_CB_FACTOR_COLOR);
    // There is no separate cache; the register copy itself is compared, all four components
    // exactly.
    if (Unchanged(reg[0] == red && reg[1] == green && reg[2] == blue && reg[3] == alpha)) return 0;
    Flush();
    Put4(reg, red, green, blue, alpha);
    ConstantBufferBasePS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetFogColor(std::uint32_t rgb) {
    if (!HasDevice() || !ConstantBufferCommon) return -1;
    if (Unchanged(C.FogColor == rgb)) return 0;
    Flush();
    C.FogColor = rgb;
    // Each byte of 0xRRGGBB scales to 0-1, so 0x336699 gives (0.2, 0.4, 0.6, 1.0). The top byte is
    // ignored here but still counts in the cache comparison.
    Put4(Reg(ConstantBufferCommon, VD_CB_FOG_COLOR), static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
         static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
    ConstantBufferCommon->ChangeFlag = 1;
    C.StateChanged = 1;
    return 0;
}

// Fog on/off and the fog mode are kept only in the cache; no register holds them, and StateChanged
// records the change.
int Graphics_D3D11_StateCache_SetFogEnable(int enable) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.FogEnable == enable)) return 0;
    Flush();
    C.FogEnable = enable;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetFogMode(int mode) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.FogMode == mode)) return 0;
    Flush();
    C.FogMode = mode;
    C.StateChanged = 1;
    return 0;
}

void Graphics_D3D11_StateCache_RefreshLightColors() {
    if (!HasDevice() || !ConstantBufferCommon) return;
    const float* ma = C.Material.Ambient;
    // Visits only enabled lights up to HighestEnabledLight; a disabled light's ambient register
    // keeps whatever was last written there.
    for (int i = 0; i <= C.HighestEnabledLight && i < kD3D11Lights; ++i) {
        if (!C.LightEnable[i]) continue;
        const float* a = C.Lights[i].Ambient;
        // Writes the light's ambient times the material's ambient per component: a light at 0.8
        // with a material at 0.5 gives 0.4.
        Put4(Reg(ConstantBufferCommon, VD_CB_LIGHT(i) + VD_CB_LIGHT_AMBIENT), a[0] * ma[0], a[1] * ma[1],
             a[2] * ma[2], a[3] * ma[3]);
    }
    const float* g = C.GlobalAmbient;
    const float* e = C.Material.Emissive;
    // Writes global ambient times material ambient plus emissive: 0.2 × 0.5 + 0.1 gives 0.2.
    Put4(Reg(ConstantBufferCommon, VD_CB_AMBIENT_EMISSIVE), g[0] * ma[0] + e[0], g[1] * ma[1] + e[1],
         g[2] * ma[2] + e[2], g[3] * ma[3] + e[3]);
    ConstantBufferCommon->ChangeFlag = 1;
}

int Graphics_D3D11_StateCache_SetLightEnable(int index, int enable) {
    // The unsigned cast rejects negative indexes and indexes of kD3D11Lights or more in one test.
    if (static_cast<unsigned>(index) >= kD3D11Lights) return -1;
    if (!HasDevice()) return -1;
    if (Unchanged(C.LightEnable[index] == enable)) return 0;
    Flush();
    C.LightEnable[index] = enable;
    // Only exactly 1 can raise HighestEnabledLight; any other value takes the else branch.
    if (enable == 1) {
        if (index > C.HighestEnabledLight) C.HighestEnabledLight = index;
    } else if (index == C.HighestEnabledLight) {
        // Walks down to the next enabled light: with lights 0, 2 and 4 on, turning 4 off stops at
        // 2. With none left it stops at 0 even though light 0 is off, which is why
        // RefreshLightColors checks LightEnable again.
        int highest = index;
        while (highest > 0 && !C.LightEnable[highest]) --highest;
        C.HighestEnabledLight = highest;
    }
    C.StateChanged = 1;
    Graphics_D3D11_StateCache_RefreshLightColors();
    return 0;
}

int Graphics_D3D11_StateCache_SetLight(int index, const DEVICE_LIGHT* light) {
    if (static_cast<unsigned>(index) >= kD3D11Lights || !light) return -1;
    if (!HasDevice() || !ConstantBufferCommon) return -1;
    // Compares the whole light byte for byte, so any differing byte counts as a change.
    if (Unchanged(std::memcmp(&C.Lights[index], light, sizeof *light) == 0)) return 0;
    Flush();
    C.Lights[index] = *light;
    const DEVICE_LIGHT& l = C.Lights[index];
    // Theta and Phi are halved before the cosine: Theta π/3 and Phi π/2 give cosTheta 0.866 and
    // cosPhi 0.707.
    const float cosTheta = std::cos(l.Theta * 0.5f), cosPhi = std::cos(l.Phi * 0.5f);
    const float difference = cosTheta - cosPhi;
    const int base = VD_CB_LIGHT(index);
    float* type = Reg(ConstantBufferCommon, base + VD_CB_LIGHT_TYPE);
    // Copies the int type bit for bit into a float slot, so the shader receives its bits, not a
    // converted number.
    std::memcpy(type, &l.Type, sizeof l.Type);
    WriteLightPlacement(index);
    // Stores the squared range in position.w: a range of 10 stores 100.
    Reg(ConstantBufferCommon, base + VD_CB_LIGHT_POSITION)[3] = l.Range * l.Range;
    Reg(ConstantBufferCommon, base + VD_CB_LIGHT_DIRECTION)[3] = l.Falloff;
    Put4(Reg(ConstantBufferCommon, base + VD_CB_LIGHT_DIFFUSE), l.Diffuse[0], l.Diffuse[1], l.Diffuse[2], cosPhi);
    // Stores 1 / (cosTheta - cosPhi) in specular.w: 1 / 0.159 gives about 6.29. A difference
    // smaller than 1e-7 in size stores 100000 instead of dividing.
    Put4(Reg(ConstantBufferCommon, base + VD_CB_LIGHT_SPECULAR), l.Specular[0], l.Specular[1], l.Specular[2],
         std::fabs(difference) < 1e-7f ? 100000.0f : 1.0f / difference);
    // The raw ambient written here is replaced by the material product in RefreshLightColors when
    // the light is enabled and within HighestEnabledLight.
    Put4(Reg(ConstantBufferCommon, base + VD_CB_LIGHT_AMBIENT), l.Ambient[0], l.Ambient[1], l.Ambient[2],
         l.Ambient[3]);
    float* attenuation = Reg(ConstantBufferCommon, base + VD_CB_LIGHT_ATTENUATION);
    attenuation[0] = l.Attenuation0;
    attenuation[1] = l.Attenuation1;
    attenuation[2] = l.Attenuation2;
    ConstantBufferCommon->ChangeFlag = 1;
    Graphics_D3D11_StateCache_RefreshLightColors();
    return 0;
}

int Graphics_D3D11_StateCache_SetLighting(int enable) {
    if (!HasDevice()) return -1;
    if (Unchanged(C.Lighting == enable)) return 0;
    Flush();
    C.Lighting = enable;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetGlobalAmbient(const float* rgba) {
    if (!HasDevice() || !rgba) return -1;
    // Compares and copies GlobalAmbient as a whole array, so rgba must hold that many floats.
    if (Unchanged(std::memcmp(C.GlobalAmbient, rgba, sizeof C.GlobalAmbient) == 0)) return 0;
    Flush();
    std::memcpy(C.GlobalAmbient, rgba, sizeof C.GlobalAmbient);
    Graphics_D3D11_StateCache_RefreshLightColors();
    return 0;
}

int Graphics_D3D11_StateCache_SetMaterial(const DEVICE_MATERIAL* material) {
    if (!HasDevice() || !material || !ConstantBufferCommon) return -1;
    const float* extra = LightSystemState.MaterialExtra;
    // The front end's extra values count as part of the material: a change there alone rewrites
    // the registers even when the material is unchanged.
    const bool extraSame = std::memcmp(C.MaterialExtra, extra, sizeof C.MaterialExtra) == 0;
    if (extraSame && Unchanged(std::memcmp(&C.Material, material, sizeof *material) == 0)) return 0;
    Flush();
    C.Material = *material;
    std::memcpy(C.MaterialExtra, extra, sizeof C.MaterialExtra);
    const DEVICE_MATERIAL& m = C.Material;
    Put4(Reg(ConstantBufferCommon, VD_CB_MATERIAL_DIFFUSE), m.Diffuse[0], m.Diffuse[1], m.Diffuse[2], m.Diffuse[3]);
    Put4(Reg(ConstantBufferCommon, VD_CB_MATERIAL_SPECULAR), m.Specular[0], m.Specular[1], m.Specular[2],
         m.Specular[3]);
    // Power is raised to at least 1e-11 (0 stores 1e-11); the three extra values fill the rest of
    // that register.
    Put4(Reg(ConstantBufferCommon, VD_CB_MATERIAL_POWER), m.Power < 1e-11f ? 1e-11f : m.Power, C.MaterialExtra[0],
         C.MaterialExtra[1], C.MaterialExtra[2]);
    ConstantBufferCommon->ChangeFlag = 1;
    Graphics_D3D11_StateCache_RefreshLightColors();
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(int enable) {
    if (!HasDevice() || !ConstantBufferBasePS) return -1;
    // There is no cached comparison here: every call flushes and rewrites component 0.
    Flush();
    Reg(ConstantBufferBasePS, VD_CB_ALPHA_REF)[0] = enable ? 1.0f : 0.0f;
    ConstantBufferBasePS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetSpecularEnable(int enable) {
    // In the vertex switches register, component 0 is vertex diffuse use, component 1 is vertex
    // specular use and component 2 is specular enable.
    return SwitchSetter(C.SpecularEnable, enable, ConstantBufferBaseVS, VD_CB_VERTEX_SWITCHES, 2, true);
}
int Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(int use) {
    return SwitchSetter(C.UseVertexDiffuse, use, ConstantBufferBaseVS, VD_CB_VERTEX_SWITCHES, 0, true);
}
int Graphics_D3D11_StateCache_SetUseVertexSpecularColor(int use) {
    return SwitchSetter(C.UseVertexSpecular, use, ConstantBufferBaseVS, VD_CB_VERTEX_SWITCHES, 1, true);
}

int Graphics_D3D11_StateCache_SetTextureTransform(int use, const FLOAT4X4* matrix) {
    if (!HasDevice() || !ConstantBufferOtherMatrixVS) return -1;
    // Skips only a call that keeps use at 0; any other call, with the same matrix or not, flushes
    // and uploads again.
    if (Unchanged(C.TextureTransformUse == 0 && use == 0)) return 0;
    Flush();
    C.TextureTransformUse = use;
    // A use other than 1, or a null matrix, stores the identity, so the stored transform is always
    // defined.
    if (use == 1 && matrix) {
        C.TextureTransform = *matrix;
    } else {
        C.TextureTransform = FLOAT4X4{};
        for (int i = 0; i < 4; ++i) C.TextureTransform.m[i][i] = 1.0f;
    }
    // The upload's result becomes this setter's result.
    return Graphics_D3D11_StateCache_UploadTextureTransform();
}

int Graphics_D3D11_StateCache_SetModelEdgeSize(float size) {
    if (!HasDevice() || !ConstantBufferBaseVS) return -1;
    float* reg = Reg(ConstantBufferBaseVS, VD_CB_EDGE_SIZE);
    // Compares only component 0, since all four components hold the same size.
    if (Unchanged(reg[0] == size)) return 0;
    Flush();
    Put4(reg, size, size, size, size);
    ConstantBufferBaseVS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetViewMatrix(const FLOAT4X4* matrix) {
    if (!HasDevice() || !matrix || !ConstantBufferCommon || !ConstantBufferBaseVS) return -1;
    // There is no comparison: every call rewrites the placements of all lights, enabled or not,
    // because their positions and directions are kept in view space.
    C.ViewMatrix = *matrix;
    for (int i = 0; i < kD3D11Lights; ++i) WriteLightPlacement(i);
    ConstantBufferCommon->ChangeFlag = 1;
    WriteColumns(ConstantBufferBaseVS, VD_CB_VIEW, *matrix, 3);
    ConstantBufferBaseVS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_StateCache_SetWorldMatrix(const FLOAT4X4* matrix) {
    if (!HasDevice() || !matrix || !ConstantBufferBaseVS) return -1;
    // Only the first three columns of the world matrix reach the buffer.
    WriteColumns(ConstantBufferBaseVS, VD_CB_WORLD, *matrix, 3);
    ConstantBufferBaseVS->ChangeFlag = 1;
    return 0;
}

int Graphics_D3D11_SetDrawAdditiveColor(int red, int green, int blue) {
    if (!HasDevice() || !ConstantBufferBasePS) return -1;
    Flush();
    // Scales channels from 0-255 to 0-1 (255 gives 1.0) with alpha 0, writing on every call with
    // no cached comparison.
    Put4(Reg(ConstantBufferBasePS, VD_CB_ADDITIVE_COLOR), static_cast<float>(red) / 255.0f,
         static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f, 0.0f);
    ConstantBufferBasePS->ChangeFlag = 1;
    return 0;
}

void Graphics_D3D11_UpdateShadowMapParams() {
    if (!HasDevice() || !ConstantBufferShadowMapPS) return;
    const SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    // Each of the three slots uses two registers: Param0 and Param1 go in the first's x and y,
    // then one flag per light in the first's z and w and the second's x.
    for (int s = 0; s < 3; ++s) {
        float* first = Reg(ConstantBufferShadowMapPS, VD_CB_SHADOW_PARAMS(s));
        float* second = first + 4;
        // Flags start at 1, so a slot without a map, or a light that is missing, leaves them on.
        first[2] = first[3] = second[0] = 1.0f;
        // A handle of 0 or less, or a lookup that returns null, counts as no map.
        const SHADOW_MAP_ENTRY* map = slots.Handle[s] > 0 ? GetShadowMapEntry(slots.Handle[s]) : nullptr;
        if (!map) {
            // Without a map the slot gets 1 and 0 in place of the two parameters.
            first[0] = 1.0f;
            first[1] = 0.0f;
            continue;
        }
        first[0] = map->Param0;
        first[1] = map->Param1;
        float* flags[3] = {&first[2], &first[3], &second[0]};
        // The first three lights of the device order, each casting this
        // slot's shadows or not.
        for (int j = 0; j < 3; ++j) {
            const LIGHT_ENTRY* light = GetDeviceOrderLight(j);
            // Only a light that exists and has slot s's use at 0 clears its flag.
            if (light && light->ShadowMapSlotUse[s] == 0) *flags[j] = 0.0f;
        }
    }
    ConstantBufferShadowMapPS->ChangeFlag = 1;
}

void Graphics_D3D11_UpdateShadowMapMatrices() {
    if (!HasDevice() || !ConstantBufferOtherMatrixVS) return;
    const SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    for (int s = 0; s < 3; ++s) {
        const SHADOW_MAP_ENTRY* map = slots.Handle[s] > 0 ? GetShadowMapEntry(slots.Handle[s]) : nullptr;
        if (map) {
            // Writes four columns of the light view matrix, transposed as WriteColumns lays them
            // out.
            WriteColumns(ConstantBufferOtherMatrixVS, VD_CB_SHADOW_MATRIX(s), map->LightViewMatrixUsed, 4);
        } else {
            // Every point lands outside the shadow map.
            for (int r = 0; r < 4; ++r) Put4(Reg(ConstantBufferOtherMatrixVS, VD_CB_SHADOW_MATRIX(s) + r), 0, 0, 0, -1);
        }
    }
    ConstantBufferOtherMatrixVS->ChangeFlag = 1;
}

// ---- platform entries ----

int Graphics_D3D11_Platform_SetLightEnable(int index, int enable) {
    // Passes the result through, including -1 for a bad index.
    return Graphics_D3D11_StateCache_SetLightEnable(index, enable);
}

int Graphics_D3D11_Platform_SetLight(int index, const LIGHT_ENTRY* light) {
    if (!light) return -1;
    // Starts from a zeroed light because SetLight compares the whole struct byte for byte with the
    // cached one.
    DEVICE_LIGHT d{};
    d.Type = light->Type;
    // Copies the colours as raw bytes, sizeof d.Diffuse (and so on) from each of the entry's
    // fields.
    std::memcpy(d.Diffuse, &light->Diffuse, sizeof d.Diffuse);
    std::memcpy(d.Specular, &light->Specular, sizeof d.Specular);
    std::memcpy(d.Ambient, &light->Ambient, sizeof d.Ambient);
    d.Position[0] = light->Position.x;
    d.Position[1] = light->Position.y;
    d.Position[2] = light->Position.z;
    d.Direction[0] = light->Direction.x;
    d.Direction[1] = light->Direction.y;
    d.Direction[2] = light->Direction.z;
    d.Range = light->Range;
    d.Falloff = light->Falloff;
    d.Attenuation0 = light->Attenuation0;
    d.Attenuation1 = light->Attenuation1;
    d.Attenuation2 = light->Attenuation2;
    d.Theta = light->Theta;
    d.Phi = light->Phi;
    return Graphics_D3D11_StateCache_SetLight(index, &d);
}

int Graphics_D3D11_Platform_SetLighting(int enable) {
    // Drops a -1 from the setter, so the front end always gets 0.
    Graphics_D3D11_StateCache_SetLighting(enable);
    return 0;
}

int Graphics_D3D11_Platform_SetFogColor(std::uint32_t rgb) {
    Graphics_D3D11_StateCache_SetFogColor(rgb);
    return 0;
}

int Graphics_D3D11_Platform_SetFogEnable(int enable) {
    // Without a device this returns 0 rather than the setter's -1.
    if (!HasDevice()) return 0;
    return Graphics_D3D11_StateCache_SetFogEnable(enable);
}

int Graphics_D3D11_RefreshFogEnable() {
    // Brings the cache in line with the front end's draw state when the two disagree.
    if (GraphicsDrawState.FogEnable != C.FogEnable) Graphics_D3D11_StateCache_SetFogEnable(GraphicsDrawState.FogEnable);
    return 0;
}

int Graphics_D3D11_Platform_SetFogMode(int mode) {
    if (!HasDevice()) return 0;
    Graphics_D3D11_StateCache_SetFogMode(mode);
    return 0;
}

int Graphics_D3D11_Platform_SetFogStartEnd(float start, float end) {
    Graphics_D3D11_StateCache_SetFogStartEnd(start, end);
    return 0;
}

int Graphics_D3D11_Platform_SetTextureTransform(int use, const FLOAT4X4* matrix, int) {
    Graphics_D3D11_StateCache_SetTextureTransform(use, matrix);
    return 0;
}

int Graphics_D3D11_Platform_SetViewMatrix(const FLOAT4X4* matrix) {
    Graphics_D3D11_StateCache_SetViewMatrix(matrix);
    return 0;
}

int Graphics_D3D11_Platform_SetWorldMatrix(const FLOAT4X4* matrix) {
    Graphics_D3D11_StateCache_SetWorldMatrix(matrix);
    return 0;
}

int Graphics_D3D11_Platform_SetDrawAdditiveColor(int red, int green, int blue) {
    Graphics_D3D11_SetDrawAdditiveColor(red, green, blue);
    return 0;
}

int Graphics_D3D11_Platform_UpdateShadowMapParams() {
    Graphics_D3D11_UpdateShadowMapParams();
    return 0;
}

int Graphics_D3D11_Platform_UpdateShadowMapMatrices() {
    Graphics_D3D11_UpdateShadowMapMatrices();
    return 0;
}

}  // namespace VuDav

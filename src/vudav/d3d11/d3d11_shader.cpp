/*
 * Reads the Direct3D 11 shader packs from text tables and makes the shader objects that drawing
 * binds. The base packs (base, RGBA mix, filter) are read together once, and the built-in create
 * step makes fixed groups of base-pack objects from them. The normal 3-D and model packs are read
 * on demand under the graph handle table's lock. Normal 3-D draw setup turns state-cache settings
 * (blend mode, fog, shadow-map slots, alpha check, lights) into one vertex and one pixel entry of
 * the normal 3-D pack, creates each object on first use and binds both through the state cache.
 */
#include "vudav/d3d11/d3d11_shader.h"

#include <cstring>
#include <type_traits>

#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

D3D11_SHADER_PACKS D3D11ShaderPacks;
D3D11_BUILTIN_SHADERS D3D11BuiltinShaders;
D3D11_LIGHT_COMBINATION_TABLES D3D11LightCombinations;

namespace {

// Per-pack replacement texts, by index: 0 base, 1 RGBA mix, 2 filter, 3 normal 3-D, 4 model. A
// null entry means the generated text is used.
const char* g_testTexts[5] = {};
// Counts of successful pack reads, returned by the test accessor; a read that fails is not
// counted.
D3D11_SHADER_PACK_UNPACKS g_unpacks{};

const char* PackText(int which, char* generated) { return g_testTexts[which] ? g_testTexts[which] : generated; }

// The text is read, never written: the reader decodes it into a block of
// its own, once per set-up.
int ReadTable(int which, char* generated, int entries, SHADER_PACK* pack) {
    const char* text = PackText(which, generated);
    // The length comes from strlen, so the text must be null-terminated; a negative reader result
    // means failure.
    return ReadShaderTablePack(text, std::strlen(text), entries, pack);
}

bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

template <typename T>
void ReleaseAll(T** objects, int count) {
    for (int i = 0; i < count; ++i) {
        // Null slots are skipped and each released slot is set to null, so a second call releases
        // nothing twice.
        if (!objects[i]) continue;
        if constexpr (std::is_same_v<T, host::ID3D11VertexShader>)
            D3D11_ReleaseVertexShader(objects[i]);
        else
            D3D11_ReleasePixelShader(objects[i]);
        objects[i] = nullptr;
    }
}
// The array overload takes the count from the array's extent, so the count cannot drift from the
// field's size.
template <typename T, int N>
void ReleaseAll(T* (&objects)[N]) {
    ReleaseAll(objects, N);
}

// One base-pack group: entries first..first+count-1 into objects[0..].
template <typename T>
bool CreateGroup(int first, int count, T** objects, const char16_t* message) {
    const SHADER_CODE_SLOT* slots = D3D11ShaderPacks.Base.Slots + first;
    int result;
    if constexpr (std::is_same_v<T, host::ID3D11VertexShader>)
        result = Graphics_D3D11_CreateVertexShaders(slots, objects, count);
    else
        result = Graphics_D3D11_CreatePixelShaders(slots, objects, count);
    if (result == 0) return true;
    // A creator that fails at index i returns -1 - i, so -1 - result recovers i; a result of -4
    // logs No.3.
    AddLogFormatW(message, -1 - result);
    return false;
}

template <typename T>
int CreateShaders(const SHADER_CODE_SLOT* slots, T** objects, int count) {
    for (int i = 0; i < count; ++i) {
        const SHADER_CODE_SLOT& slot = slots[i];
        // Starting from a failure code makes a slot without code fail like a rejected creation.
        host::HRESULT hr = host::E_INVALIDARG;
        if (slot.Code) {
            if constexpr (std::is_same_v<T, host::ID3D11VertexShader>)
                hr = D3D11_CreateVertexShader(slot.Code, static_cast<host::SIZE_T>(slot.Size), nullptr, &objects[i]);
            else
                hr = D3D11_CreatePixelShader(slot.Code, static_cast<host::SIZE_T>(slot.Size), nullptr, &objects[i]);
        }
        // Creation stops at the first failure: that slot is nulled and -1 - i is returned, while
        // objects made before it stay in place.
        if (hr < 0 || !objects[i]) {
            objects[i] = nullptr;
            return -1 - i;
        }
    }
    return 0;
}

int SetupLockedPack(int* ready, int which, char* generated, int entries, SHADER_PACK* pack, int* unpacks) {
    ScopedTrackedLock lock(GetHandleTypeTable(HANDLE_TYPE_GRAPH)->Lock);
    // Checked again after taking the lock, so two callers cannot both read the pack. Any old pack
    // is released before the read; the result is 1 when ready and 0 when the read fails.
    if (*ready) return 1;
    ReleaseShaderPack(pack);
    if (ReadTable(which, generated, entries, pack) < 0) return 0;
    ++*unpacks;
    *ready = 1;
    return 1;
}

// Numbers every non-increasing sequence of `length` values up to `top` in
// nested-loop order into table[index by `radix`], keeping each sequence's
// values (mapped through `asType`) as a record.
template <int Length>
void NumberSequences(std::int16_t* table, std::uint8_t (*records)[Length], int top, int radix,
                     const std::uint8_t* asType) {
    // For Length 3, top 3 and radix 4, the order is (0,0,0)=0, (1,0,0)=1, (1,1,0)=2, (1,1,1)=3,
    // (2,0,0)=4, and so on, 20 sequences in all. (1,1,0) sits at index 1*16+1*4+0=20, so
    // table[20]=2.
    int seq[Length] = {};
    int next = 0;
    auto walk = [&](auto&& self, int pos, int bound) -> void {
        if (pos == Length) {
            int index = 0;
            for (int i = 0; i < Length; ++i) {
                index = index * radix + seq[i];
                records[next][i] = asType[seq[i]];
            }
            table[index] = static_cast<std::int16_t>(next++);
            return;
        }
        for (int v = 0; v <= bound; ++v) {
            seq[pos] = v;
            // Passing v as the next bound keeps every later value at or below this one.
            self(self, pos + 1, v);
        }
    };
    walk(walk, 0, top);
}

// Type 0 maps to class 0, type 3 to class 2, and any other type to class 1. The class records map
// back through {0,1,3}.
int LightClass(int type) { return type == 0 ? 0 : type == 3 ? 2 : 1; }

// The object slot of a normal 3-D entry of each stage; null for an entry
// of the other stage.
host::ID3D11VertexShader** Normal3DVertexSlot(int entry) {
    D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    // The range sizes follow the entry formulas in the choice: unlit vertex 4 fog modes, per-pixel
    // vertex 4 fog modes times 2 shadow values, vertex-lit vertex 20 light records times 4 fogs
    // times 2.
    if (entry >= kD3D11N3PixelLitVertexFirst && entry < kD3D11N3PixelLitVertexFirst + 8)
        return &s.Normal3DPixelLitVertex[entry - kD3D11N3PixelLitVertexFirst];
    if (entry >= kD3D11N3ShadowMapVertexFirst && entry < kD3D11N3ShadowMapVertexFirst + 2)
        return &s.Normal3DShadowMapVertex[entry - kD3D11N3ShadowMapVertexFirst];
    if (entry >= kD3D11N3UnlitVertexFirst && entry < kD3D11N3UnlitVertexFirst + 4)
        return &s.Normal3DUnlitVertex[entry - kD3D11N3UnlitVertexFirst];
    if (entry >= kD3D11N3VertexLitVertexFirst && entry < kD3D11N3VertexLitVertexFirst + 160)
        return &s.Normal3DVertexLitVertex[entry - kD3D11N3VertexLitVertexFirst];
    return nullptr;
}
host::ID3D11PixelShader** Normal3DPixelSlot(int entry) {
    D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    // Per-pixel pixel is 2 alpha times 7 variants times 84 light records times 2 shadow values
    // (2352); unlit is 2*7 (14); vertex-lit is 2*7*10*2 (280).
    if (entry >= kD3D11N3PixelLitPixelFirst && entry < kD3D11N3PixelLitPixelFirst + 2352)
        return &s.Normal3DPixelLitPixel[entry - kD3D11N3PixelLitPixelFirst];
    if (entry >= kD3D11N3ShadowMapPixelFirst && entry < kD3D11N3ShadowMapPixelFirst + 2)
        return &s.Normal3DShadowMapPixel[entry - kD3D11N3ShadowMapPixelFirst];
    if (entry >= kD3D11N3UnlitPixelFirst && entry < kD3D11N3UnlitPixelFirst + 14)
        return &s.Normal3DUnlitPixel[entry - kD3D11N3UnlitPixelFirst];
    if (entry >= kD3D11N3VertexLitPixelFirst && entry < kD3D11N3VertexLitPixelFirst + 280)
        return &s.Normal3DVertexLitPixel[entry - kD3D11N3VertexLitPixelFirst];
    return nullptr;
}

bool Normal3DPresent(int entry) {
    const SHADER_PACK& pack = D3D11ShaderPacks.Normal3D;
    // True only when the pack has been read, the entry is in range, and that slot has code.
    return pack.Slots && entry >= 0 && entry < kD3D11Normal3DShaderCount && pack.Slots[entry].Code;
}

}  // namespace

void SetD3D11ShaderPackTextsForTesting(const char* base, const char* rgbaMix, const char* filter,
                                       const char* normal3d, const char* model) {
    const char* texts[5] = {base, rgbaMix, filter, normal3d, model};
    // Only the pointers are kept, so each text must stay alive until the pack setups that read it
    // have run.
    std::memcpy(g_testTexts, texts, sizeof texts);
}

D3D11_SHADER_PACK_UNPACKS D3D11ShaderPackUnpacksForTesting() { return g_unpacks; }

void D3D11_BuildLightCombinationTables() {
    D3D11_LIGHT_COMBINATION_TABLES& t = D3D11LightCombinations;
    // The reset leaves every index that no sequence reaches at 0.
    t = D3D11_LIGHT_COMBINATION_TABLES{};
    static constexpr std::uint8_t kTypes[] = {0, 1, 2, 3};
    static constexpr std::uint8_t kClassTypes[] = {0, 1, 3};
    // Six lights over types 0-3 give 84 sequences, three lights give 20, and three classes (top 2,
    // radix 3) give 10. These are the 84, 20 and 10 the entry formulas multiply by.
    NumberSequences<6>(t.SixLights, t.SixLightTypes, 3, 4, kTypes);
    NumberSequences<3>(t.ThreeLights, t.ThreeLightTypes, 3, 4, kTypes);
    NumberSequences<3>(t.ThreeClasses, t.ThreeClassTypes, 2, 3, kClassTypes);
}

int D3D11_BlendShaderVariant(int mode) {
    // A mode outside the blend table gives variant 0.
    return mode >= 0 && mode < kD3D11BlendModes ? D3D11BlendTable[mode].Variant : 0;
}

int Graphics_D3D11_BaseShaderPacks_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    if (p.BaseReady) return 1;
    // The combination tables are rebuilt on every real setup, before the packs are read.
    D3D11_BuildLightCombinationTables();
    ReleaseShaderPack(&p.Base);
    ReleaseShaderPack(&p.RgbaMix);
    ReleaseShaderPack(&p.Filter);
    // The filter pack is an archive and is read by its own reader, so its text is chosen here
    // rather than in ReadTable.
    const char* filter = PackText(2, D3D11FilterShaderPackText);
    if (ReadTable(0, D3D11BaseShaderPackText, kD3D11BaseShaderCount, &p.Base) < 0 ||
        ReadTable(1, D3D11RgbaMixShaderPackText, kD3D11RgbaMixShaderCount, &p.RgbaMix) < 0 ||
        ReadShaderArchivePack(filter, std::strlen(filter), &p.Filter) < 0) {
        // Either all three packs are kept or none is: any failure releases all three and leaves
        // BaseReady at 0.
        ReleaseShaderPack(&p.Base);
        ReleaseShaderPack(&p.RgbaMix);
        ReleaseShaderPack(&p.Filter);
        return 0;
    }
    ++g_unpacks.Base;
    p.BaseReady = 1;
    return 1;
}

int Graphics_D3D11_BaseShaderPacks_Release() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    ReleaseShaderPack(&p.Base);
    ReleaseShaderPack(&p.RgbaMix);
    ReleaseShaderPack(&p.Filter);
    // Clearing the flag makes the next setup read the packs again.
    p.BaseReady = 0;
    return 0;
}

int Graphics_D3D11_Normal3DShaderPack_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    // This unlocked check skips the lock once the pack is ready; the locked check in
    // SetupLockedPack decides otherwise.
    if (p.Normal3DReady) return 1;
    return SetupLockedPack(&p.Normal3DReady, 3, D3D11Normal3DShaderPackText, kD3D11Normal3DShaderCount, &p.Normal3D,
                           &g_unpacks.Normal3D);
}

int Graphics_D3D11_ModelShaderPack_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    // No unlocked check here, so every call takes the lock.
    return SetupLockedPack(&p.ModelReady, 4, D3D11ModelShaderPackText, kD3D11ModelShaderCount, &p.Model,
                           &g_unpacks.Model);
}

int Graphics_D3D11_ExtraShaderPacks_Release() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    ReleaseShaderPack(&p.Normal3D);
    ReleaseShaderPack(&p.Model);
    // Both flags are cleared so the next setups read the packs again.
    p.Normal3DReady = 0;
    p.ModelReady = 0;
    return 0;
}

int Graphics_D3D11_BuiltinShaders_Create() {
    // Releasing first means a second create does not leave old objects behind; its -1 without a
    // device is ignored.
    Graphics_D3D11_BuiltinShaders_Release();
    AddLogW(u"シェーダーコード関係の初期化.... ");
    // Set before the attempt and cleared on either failure, so the flag ends at 1 only when every
    // group was made.
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    if (!Graphics_D3D11_BaseShaderPacks_Setup()) {
        AddLogW(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        return -1;
    }
    D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    using VS = host::ID3D11VertexShader;
    using PS = host::ID3D11PixelShader;
    // The && chain stops at the first group that fails. Groups made before it stay created until
    // the next release.
    const bool made =
        CreateGroup<VS>(kD3D11BaseVertexFirst, 7, s.BaseVertex,
                        u"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11BasePixelNoTexFirst, 14, s.BasePixelNoTex,
                        u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d "
                        u"の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11BasePixelTexFirst, 224, s.BasePixelTex,
                        u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d "
                        u"の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11MaskScreenEntry, 1, &s.MaskScreen,
                        u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11MaskScreenReverseEntry, 1, &s.MaskScreenReverse,
                        u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11MaskGraphFirst, 4, s.MaskGraph,
                        u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11MaskGraphReverseFirst, 4, s.MaskGraphReverse,
                        u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<VS>(kD3D11TransferVertexEntry, 1, &s.TransferVertex,
                        u"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<VS>(kD3D11Transfer8VertexEntry, 1, &s.Transfer8Vertex,
                        u"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました") &&
        CreateGroup<PS>(kD3D11TransferPixelEntry, 1, &s.TransferPixel,
                        u"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました");
    if (!made) {
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        return -1;
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_BuiltinShaders_Release() {
    // Without a device nothing is released and the objects stay in place.
    if (!HasDevice()) return -1;
    // The state cache is emptied first so it holds no pointer to an object released below.
    Graphics_D3D11_StateCache_ResetVertexShader(0);
    Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0);
    D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    ReleaseAll(s.BaseVertex);
    ReleaseAll(s.BasePixelNoTex);
    ReleaseAll(s.BasePixelTex);
    ReleaseAll(&s.MaskScreen, 1);
    ReleaseAll(&s.MaskScreenReverse, 1);
    ReleaseAll(s.MaskGraph);
    ReleaseAll(s.MaskGraphReverse);
    ReleaseAll(&s.TransferVertex, 1);
    ReleaseAll(&s.Transfer8Vertex, 1);
    ReleaseAll(&s.TransferPixel, 1);
    // The normal 3-D and model objects made lazily by draw setup are released here as well.
    ReleaseAll(s.Normal3DPixelLitVertex);
    ReleaseAll(s.Normal3DPixelLitPixel);
    ReleaseAll(s.Normal3DShadowMapVertex);
    ReleaseAll(s.Normal3DUnlitVertex);
    ReleaseAll(s.Normal3DVertexLitVertex);
    ReleaseAll(s.Normal3DShadowMapPixel);
    ReleaseAll(s.Normal3DUnlitPixel);
    ReleaseAll(s.Normal3DVertexLitPixel);
    ReleaseAll(s.ModelVertex);
    ReleaseAll(s.ModelPixel);
    return 0;
}

int Graphics_D3D11_CreateVertexShaders(const SHADER_CODE_SLOT* slots, host::ID3D11VertexShader** objects, int count) {
    return CreateShaders(slots, objects, count);
}

int Graphics_D3D11_CreatePixelShaders(const SHADER_CODE_SLOT* slots, host::ID3D11PixelShader** objects, int count) {
    return CreateShaders(slots, objects, count);
}

D3D11_NORMAL3D_CHOICE Graphics_D3D11_Normal3DShaderChoice() {
    const D3D11_STATE_CACHE& c = D3D11StateCache;
    D3D11_NORMAL3D_CHOICE k{};
    // The rows the blend applier draws modes 0 and 3 with.
    int mode = c.BlendMode;
    if (mode == 0) {
        // Mode 0 draws as row 14 when the target has alpha. A texture with alpha-blend trans 1
        // overrides that with row 1.
        mode = GraphicsDrawState.TargetHasAlpha ? 14 : 0;
        if (c.Texture && c.AlphaBlendTrans == 1) mode = 1;
    } else if (mode == 3) {
        mode = 16;
    }
    k.V = D3D11_BlendShaderVariant(mode);
    // Fog uses its mode only when enabled and in 0..3; otherwise it is 0.
    k.F = c.FogEnable && c.FogMode >= 0 && c.FogMode <= 3 ? c.FogMode : 0;
    const SHADOW_MAP_SLOT_STATE& shadow = ShadowMapSlotState;
    // S is 1 when any of the three shadow-map slots holds a positive handle.
    k.S = shadow.Handle[0] > 0 || shadow.Handle[1] > 0 || shadow.Handle[2] > 0 ? 1 : 0;
    k.A = c.AlphaCheck ? 1 : 0;
    if (shadow.Drawing) {
        // While drawing the shadow map, only the alpha check chooses between the two pixel
        // entries.
        k.VertexEntry = kD3D11N3ShadowMapVertexFirst;
        k.PixelEntry = kD3D11N3ShadowMapPixelFirst + k.A;
        return k;
    }
    if (!c.Lighting) {
        k.VertexEntry = kD3D11N3UnlitVertexFirst + k.F;
        // Each variant takes two pixel entries, one per alpha check; for example V=3 with A=1
        // gives 7 past the first.
        k.PixelEntry = kD3D11N3UnlitPixelFirst + k.A + 2 * k.V;
        return k;
    }
    int t[kD3D11Lights];
    int six = 0;
    for (int i = 0; i < kD3D11Lights; ++i) {
        const int type = c.Lights[i].Type;
        // A disabled light, or one with a type outside 1..3, counts as type 0.
        t[i] = c.LightEnable[i] && type >= 1 && type <= 3 ? type : 0;
        six = six * 4 + t[i];
    }
    const D3D11_LIGHT_COMBINATION_TABLES& L = D3D11LightCombinations;
    k.L = L.SixLights[six];
    // Types (2,1,0) give index 2*16+1*4+0=36, which holds record 5. Classes (1,1,0) give index
    // 1*9+1*3+0=12, which holds record 2.
    k.M = L.ThreeLights[t[0] * 16 + t[1] * 4 + t[2]];
    k.R = L.ThreeClasses[LightClass(t[0]) * 9 + LightClass(t[1]) * 3 + LightClass(t[2])];
    const int perPixelVertex = kD3D11N3PixelLitVertexFirst + k.F + 4 * k.S;
    // For example, A=1, V=2, L=5, S=0 gives 1+2*(2+7*5)=75 past the first per-pixel pixel entry.
    const int perPixelPixel = kD3D11N3PixelLitPixelFirst + k.A + 2 * (k.V + 7 * (k.L + 84 * k.S));
    // Per-pixel lighting is used only when the device light order count exceeds 3 and the pack has
    // code for both entries; otherwise the vertex-lit entries below are used.
    if (GetDeviceLightOrderCount() > 3 && Normal3DPresent(perPixelVertex) && Normal3DPresent(perPixelPixel)) {
        k.VertexEntry = perPixelVertex;
        k.PixelEntry = perPixelPixel;
        return k;
    }
    k.VertexEntry = kD3D11N3VertexLitVertexFirst + k.M + 20 * (k.F + 4 * k.S);
    k.PixelEntry = kD3D11N3VertexLitPixelFirst + k.A + 2 * (k.V + 7 * (k.R + 10 * k.S));
    return k;
}

int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
    if (!Graphics_D3D11_Normal3DShaderPack_Setup()) return 0;
    D3D11_STATE_CACHE& c = D3D11StateCache;
    // Texture alpha is ignored only when there is no alpha-test trans, no alpha-blend trans and no
    // depth test; the cache is changed only when the value differs.
    const int ignoreAlpha = !c.AlphaTestTrans && !c.AlphaBlendTrans && !c.DepthStencilDesc.DepthEnable ? 1 : 0;
    if (ignoreAlpha != c.IgnoreTextureAlpha) Graphics_D3D11_SetIgnoreTextureAlpha(ignoreAlpha);
    const D3D11_NORMAL3D_CHOICE k = Graphics_D3D11_Normal3DShaderChoice();
    const SHADER_CODE_SLOT* slots = D3D11ShaderPacks.Normal3D.Slots;
    host::ID3D11VertexShader** vs = Normal3DVertexSlot(k.VertexEntry);
    // An object is created on first use and kept in its built-in slot until the built-in release,
    // so later draws with the same choice create nothing.
    if (!*vs && Graphics_D3D11_CreateVertexShaders(&slots[k.VertexEntry], vs, 1) != 0) {
        AddLogW(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
        return 0;
    }
    Graphics_D3D11_StateCache_SetVertexShader(*vs, 1);
    // Any bound geometry shader is reset so that it does not run with this pair.
    if (c.GeometryShader) Graphics_D3D11_StateCache_ResetGeometryShader();
    host::ID3D11PixelShader** ps = Normal3DPixelSlot(k.PixelEntry);
    if (!*ps && Graphics_D3D11_CreatePixelShaders(&slots[k.PixelEntry], ps, 1) != 0) {
        AddLogW(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
        return 0;
    }
    Graphics_D3D11_StateCache_SetPixelShader(*ps, 1);
    return 1;
}

int Graphics_D3D11_IsCustomAlphaTest(int alphaTestFlag, int function) {
    // Only function 5 counts as not custom, and a zero flag is never custom.
    return alphaTestFlag != 0 && function != 5 ? 1 : 0;
}

}  // namespace VuDav

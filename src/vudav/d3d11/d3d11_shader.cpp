#include "vudav/d3d11/d3d11_shader.h"

#include <cstring>
#include <type_traits>

#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

D3D11_SHADER_PACKS D3D11ShaderPacks;
D3D11_BUILTIN_SHADERS D3D11BuiltinShaders;

namespace {

const char* g_testTexts[5] = {};
D3D11_SHADER_PACK_UNPACKS g_unpacks{};

const char* PackText(int which, char* generated) { return g_testTexts[which] ? g_testTexts[which] : generated; }

// The text is read, never written: the reader decodes it into a block of
// its own, once per set-up.
int ReadTable(int which, char* generated, int entries, SHADER_PACK* pack) {
    const char* text = PackText(which, generated);
    return ReadShaderTablePack(text, std::strlen(text), entries, pack);
}

bool HasDevice() { return D3D11DeviceObjects.Device != nullptr; }

template <typename T>
void ReleaseAll(T** objects, int count) {
    for (int i = 0; i < count; ++i) {
        if (!objects[i]) continue;
        if constexpr (std::is_same_v<T, host::ID3D11VertexShader>)
            D3D11_ReleaseVertexShader(objects[i]);
        else
            D3D11_ReleasePixelShader(objects[i]);
        objects[i] = nullptr;
    }
}
template <typename T, int N>
void ReleaseAll(T* (&objects)[N]) {
    ReleaseAll(objects, N);
}

// One base-pack group: entries first..first+count-1 into objects[0..].
template <typename T>
bool CreateGroup(int first, int count, T** objects, const char16_t* message) {
    const SHADER_CODE_SLOT* slots = D3D11ShaderPacks.Base.Slots;
    for (int i = 0; i < count; ++i) {
        const SHADER_CODE_SLOT& slot = slots[first + i];
        host::HRESULT hr = host::E_INVALIDARG;
        if (slot.Code) {
            if constexpr (std::is_same_v<T, host::ID3D11VertexShader>)
                hr = D3D11_CreateVertexShader(slot.Code, static_cast<host::SIZE_T>(slot.Size), nullptr, &objects[i]);
            else
                hr = D3D11_CreatePixelShader(slot.Code, static_cast<host::SIZE_T>(slot.Size), nullptr, &objects[i]);
        }
        if (hr < 0 || !objects[i]) {
            objects[i] = nullptr;
            AddLogFormatW(message, i);
            return false;
        }
    }
    return true;
}

int SetupLockedPack(int* ready, int which, char* generated, int entries, SHADER_PACK* pack, int* unpacks) {
    ScopedTrackedLock lock(GetHandleTypeTable(HANDLE_TYPE_GRAPH)->Lock);
    if (*ready) return 1;
    ReleaseShaderPack(pack);
    if (ReadTable(which, generated, entries, pack) < 0) return 0;
    ++*unpacks;
    *ready = 1;
    return 1;
}

}  // namespace

void SetD3D11ShaderPackTextsForTesting(const char* base, const char* rgbaMix, const char* filter,
                                       const char* normal3d, const char* model) {
    const char* texts[5] = {base, rgbaMix, filter, normal3d, model};
    std::memcpy(g_testTexts, texts, sizeof texts);
}

D3D11_SHADER_PACK_UNPACKS D3D11ShaderPackUnpacksForTesting() { return g_unpacks; }

int Graphics_D3D11_BaseShaderPacks_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    if (p.BaseReady) return 1;
    ReleaseShaderPack(&p.Base);
    ReleaseShaderPack(&p.RgbaMix);
    ReleaseShaderPack(&p.Filter);
    const char* filter = PackText(2, D3D11FilterShaderPackText);
    if (ReadTable(0, D3D11BaseShaderPackText, kD3D11BaseShaderCount, &p.Base) < 0 ||
        ReadTable(1, D3D11RgbaMixShaderPackText, kD3D11RgbaMixShaderCount, &p.RgbaMix) < 0 ||
        ReadShaderArchivePack(filter, std::strlen(filter), &p.Filter) < 0) {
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
    p.BaseReady = 0;
    return 0;
}

int Graphics_D3D11_Normal3DShaderPack_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    if (p.Normal3DReady) return 1;
    return SetupLockedPack(&p.Normal3DReady, 3, D3D11Normal3DShaderPackText, kD3D11Normal3DShaderCount, &p.Normal3D,
                           &g_unpacks.Normal3D);
}

int Graphics_D3D11_ModelShaderPack_Setup() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    return SetupLockedPack(&p.ModelReady, 4, D3D11ModelShaderPackText, kD3D11ModelShaderCount, &p.Model,
                           &g_unpacks.Model);
}

int Graphics_D3D11_ExtraShaderPacks_Release() {
    D3D11_SHADER_PACKS& p = D3D11ShaderPacks;
    ReleaseShaderPack(&p.Normal3D);
    ReleaseShaderPack(&p.Model);
    p.Normal3DReady = 0;
    p.ModelReady = 0;
    return 0;
}

int Graphics_D3D11_BuiltinShaders_Create() {
    Graphics_D3D11_BuiltinShaders_Release();
    AddLogW(u"シェーダーコード関係の初期化.... ");
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    if (!Graphics_D3D11_BaseShaderPacks_Setup()) {
        AddLogW(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        return -1;
    }
    D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    using VS = host::ID3D11VertexShader;
    using PS = host::ID3D11PixelShader;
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
    if (!HasDevice()) return -1;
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
    ReleaseAll(s.Normal3DPixelLitVertex);
    ReleaseAll(s.Normal3DPixelLitPixel);
    ReleaseAll(s.Normal3DShadowMapVertex);
    ReleaseAll(s.Normal3DUnlitVertex);
    ReleaseAll(s.Normal3DVertexLitVertex);
    ReleaseAll(s.Normal3DShadowMapPixel);
    ReleaseAll(s.Normal3DUnlitPixel);
    ReleaseAll(s.Normal3DVertexLitPixel);
    return 0;
}

int Graphics_D3D11_IsCustomAlphaTest(int alphaTestFlag, int function) {
    return alphaTestFlag != 0 && function != 5 ? 1 : 0;
}

}  // namespace VuDav

/*
 * Unpacks the three built-in shader packs into D3D9ShaderCode and builds D3D9BaseShaders from the
 * base archive's members, looked up by name. Graphics_D3D9_Shader_CreateBase drives the work: it
 * releases every shader, then unpacks and builds only when the device reports a matching vertex
 * and pixel shader model (3.0 or 2.0). Its result is left in
 * D3D9DeviceSettings.ProgrammableShaders, and it seeds float register 0 of both stages in area 0.
 * Graphics_D3D9_Shader_ReleaseAll unbinds the pixel shader through the state cache, then releases
 * and nulls every slot.
 */
#include <cstdio>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace VuDav {

D3D9_SHADER_CODE D3D9ShaderCode;
D3D9_BASE_SHADERS D3D9BaseShaders;

namespace {

// Test overrides of the three pack texts; null selects the built-in text through Text.
const char* g_testBase = nullptr;
const char* g_testCodeTable = nullptr;
const char* g_testFilter = nullptr;

const char* Text(const char* forTesting, const char* builtIn) { return forTesting ? forTesting : builtIn; }

template <typename T>
void ReleaseAndForget(T*& object) {
    // Null entries are skipped and every slot ends up null, so releasing twice does nothing more.
    if (object) object->Release();
    object = nullptr;
}

// Looks a member up in the base archive: 1 and its code when present.
int FindBaseMember(const char* name, const host::DWORD** code) {
    const void* bytes = nullptr;
    std::size_t size = 0;
    // A missing member and a member of zero bytes both count as absent (0), never as a failure.
    if (FindShaderPackMember(&D3D9ShaderCode.Base, name, &bytes, &size) < 0 || size == 0) return 0;
    *code = static_cast<const host::DWORD*>(bytes);
    return 1;
}

// A pixel shader from a member into its slot: 0 made or absent (the slot
// stays null), -1 when the device refused it.
int MakePixelShader(const char* name, host::IDirect3DPixelShader9** slot) {
    const host::DWORD* code = nullptr;
    // An absent member leaves the slot untouched; CreateBase releases every slot first, so the
    // slot stays null.
    if (!FindBaseMember(name, &code)) return 0;
    if (D3D9_CreatePixelShader(code, slot) < 0) {
        *slot = nullptr;
        return -1;
    }
    return 0;
}

// The base shaders the programmable road needs; false after the failure's
// own log line.
bool CreateBaseShaders() {
    D3D9_BASE_SHADERS& b = D3D9BaseShaders;
    const host::DWORD* code = nullptr;
    // A missing 2-D vertex shader member is allowed; only the device refusing the code fails the
    // whole set-up.
    if (FindBaseMember("Base2DVertexShader.vso", &code) && D3D9_CreateVertexShader(code, &b.Vertex2D) < 0) {
        b.Vertex2D = nullptr;
        AddLogW(u"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    char name[128];
    // 7 types times 2 ach values fill the 14 plain slots; for example type 3, ach 1 reads
    // "ps_nonetex_type3_ach1.pso" into slot 3*2+1 = 7.
    for (int type = 0; type < 7; ++type)
        for (int ach = 0; ach < 2; ++ach) {
            std::snprintf(name, sizeof name, "ps_nonetex_type%d_ach%d.pso", type, ach);
            if (MakePixelShader(name, &b.Plain[D3D9PlainPixelShaderSlot(type, ach)]) < 0) {
                AddLogW(u"基本シェーダーオブジェクトの作成に失敗しました\n");
                return false;
            }
        }
    // 4*7*2*2*2 = 224 slots. For example blend 1, type 2, igcolor 0, igtalpha 1, ach 1: 1*7+2 = 9,
    // then 9*2+0 = 18, 18*2+1 = 37, 37*2+1 = 75.
    for (int blend = 0; blend < 4; ++blend)
        for (int type = 0; type < 7; ++type)
            for (int igcolor = 0; igcolor < 2; ++igcolor)
                for (int igtalpha = 0; igtalpha < 2; ++igtalpha)
                    for (int ach = 0; ach < 2; ++ach) {
                        std::snprintf(name, sizeof name, "ps_blend%d_type%d_igcolor%d_igtalpha%d_ach%d.pso", blend, type,
                                      igcolor, igtalpha, ach);
                        if (MakePixelShader(name, &b.Blend[D3D9BlendPixelShaderSlot(blend, type, igcolor, igtalpha, ach)]) <
                            0) {
                            AddLogW(u"基本シェーダーオブジェクトの作成に失敗しました\n");
                            return false;
                        }
                    }
    // The mask members must all be there.
    static const char kChannels[4] = {'a', 'r', 'g', 'b'};
    // Unlike the plain and blend shaders, an absent mask member counts as a failure here.
    const auto makeMask = [](const char* member, host::IDirect3DPixelShader9** slot) {
        const host::DWORD* maskCode = nullptr;
        if (!FindBaseMember(member, &maskCode) || D3D9_CreatePixelShader(maskCode, slot) < 0) {
            *slot = nullptr;
            return false;
        }
        return true;
    };
    bool made = makeMask("ps_mask_blend.pso", &b.Mask);
    // The loop stops at the first failure. kChannels[n] names the channel stored at
    // MaskChannel[n], so 'a' goes to 0 and 'b' to 3.
    for (int n = 0; made && n < 4; ++n) {
        std::snprintf(name, sizeof name, "ps_mask_blend_use_grhandle_ch%c.pso", kChannels[n]);
        made = makeMask(name, &b.MaskChannel[n]);
        std::snprintf(name, sizeof name, "ps_mask_blend_use_grhandle_ch%c_reverse.pso", kChannels[n]);
        // The reverse shader is not tried once the plain channel shader has failed.
        made = made && makeMask(name, &b.MaskChannelReverse[n]);
    }
    if (!made) {
        AddLogW(u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    return true;
}

}  // namespace

// Only the pointers are stored, so the texts must stay alive until an unpack reads them.
void SetD3D9ShaderPackTextsForTesting(const char* base, const char* codeTable, const char* filter) {
    g_testBase = base;
    g_testCodeTable = codeTable;
    g_testFilter = filter;
}

int Graphics_D3D9_ShaderCode_Unpack() {
    D3D9_SHADER_CODE& c = D3D9ShaderCode;
    // An earlier success returns at once without reading again, so changed test texts matter only
    // after a release.
    if (c.Unpacked) return 1;
    // The light tables are filled on every call that gets this far, even when the reading below
    // then fails.
    D3D9_FillLightCombinationTables();
    // The reader decodes into blocks of its own and leaves the texts as they
    // are, so a later start-up reads them again as the first did.
    std::memset(&c, 0, sizeof c);
    const char* base = Text(g_testBase, D3D9BaseShaderPackText);
    const char* codes = Text(g_testCodeTable, D3D9CodeTablePackText);
    const char* filter = Text(g_testFilter, D3D9FilterShaderPackText);
    // && stops at the first reader that does not return 0. The packs were all zeroed above, so the
    // releases below meet either filled or zeroed packs.
    if (ReadShaderArchivePack(base, std::strlen(base), &c.Base) == 0 &&
        ReadShaderTablePack(codes, std::strlen(codes), kD3D9CodeTableSizes, &c.CodeTable) == 0 &&
        ReadShaderArchivePack(filter, std::strlen(filter), &c.Filter) == 0) {
        // Only the 256 table slots are copied into the index; entries 256-511 keep the memset's
        // null pointers and zero sizes.
        for (int k = 0; k < kD3D9CodeTableSizes; ++k) {
            c.Code[k] = c.CodeTable.Slots[k].Code;
            c.Size[k] = static_cast<std::int16_t>(c.CodeTable.Slots[k].Size);
        }
        c.Unpacked = 1;
        return 1;
    }
    ReleaseShaderPack(&c.Base);
    ReleaseShaderPack(&c.CodeTable);
    ReleaseShaderPack(&c.Filter);
    // Zeroing again also clears Unpacked, so the next call tries the whole unpack anew.
    std::memset(&c, 0, sizeof c);
    return 0;
}

int Graphics_D3D9_ShaderCode_Release() {
    D3D9_SHADER_CODE& c = D3D9ShaderCode;
    if (!c.Unpacked) return 1;
    ReleaseShaderPack(&c.Base);
    ReleaseShaderPack(&c.CodeTable);
    ReleaseShaderPack(&c.Filter);
    std::memset(&c, 0, sizeof c);
    return 1;
}

int Graphics_D3D9_Shader_CreateBase() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    int& programmable = D3D9DeviceSettings.ProgrammableShaders;
    // Releasing first means a repeated call starts from empty slots and an unbound pixel shader.
    Graphics_D3D9_Shader_ReleaseAll();
    programmable = 0;
    // Vertex and pixel support are required at the same model; neither pair present keeps the
    // fixed-function road.
    if ((d.VertexShader30 && d.PixelShader30) || (d.VertexShader20 && d.PixelShader20)) {
        programmable = 1;
        bool ok = true;
        if (!Graphics_D3D9_ShaderCode_Unpack()) {
            AddLogW(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
            ok = false;
        }
        // The shaders are built only after a successful unpack; any failure turns the programmable
        // road off.
        ok = ok && CreateBaseShaders();
        if (ok) AddLogW(u"プログラマブルシェーダーを使用します\n");
        else programmable = 0;
    }
    if (!programmable) AddLogW(u"プログラマブルシェーダーを使用しません\n");
    // These are set whether or not shaders are used: kind 0 (vertex float) and kind 3 (pixel
    // float), register 0, area 0, with the ranges updated. Apply sends them to the device only
    // while ProgrammableShaders is 1, but it records them in DeviceCopy either way.
    static const float kVertexC0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    static const float kPixelC0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 0, 0, 0, kVertexC0, 1, 1);
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 3, 0, 0, kPixelC0, 1, 1);
    return 1;
}

int Graphics_D3D9_Shader_ReleaseAll() {
    // Without a device nothing is unbound or released.
    if (!D3D9DeviceData.Device) return 0;
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    D3D9_STATE_CACHE& cache = D3D9StateCache;
    // Force makes the unbind reach the device even when the cache already holds no pixel shader.
    if (cache.Force || cache.PixelShader) {
        D3D9_SetPixelShader(nullptr);
        cache.PixelShader = nullptr;
        cache.StateChanged = 1;
    }
    D3D9_BASE_SHADERS& b = D3D9BaseShaders;
    ReleaseAndForget(b.Vertex2D);
    for (auto*& s : b.Plain) ReleaseAndForget(s);
    for (auto*& s : b.Blend) ReleaseAndForget(s);
    ReleaseAndForget(b.Mask);
    for (auto*& s : b.MaskChannel) ReleaseAndForget(s);
    for (auto*& s : b.MaskChannelReverse) ReleaseAndForget(s);
    // The model shader caches hold nothing: no model shader code exists.
    return 0;
}

}  // namespace VuDav

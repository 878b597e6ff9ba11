// The Direct3D 9 back end's built-in shaders: the three packs it carries as
// text (the base archive, the indexed code table and the filter archive,
// written from shaders/*.manifest by tools/shader_pack and committed), their
// unpacking, the base shaders made from the base archive by member name with
// the log lines that report the road, and their release.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/device_common/shader_pack.h"

namespace VuDav {

// The packs' stored text (Base64 of LZ data).
extern char D3D9BaseShaderPackText[];
extern char D3D9CodeTablePackText[];
extern char D3D9FilterShaderPackText[];

inline constexpr int kD3D9CodeTableSizes = 256;
inline constexpr int kD3D9CodeTableEntries = 512;

struct D3D9_SHADER_CODE {
    int Unpacked;
    SHADER_PACK Base;       // archive
    SHADER_PACK CodeTable;  // 256 sizes, then the codes
    SHADER_PACK Filter;     // archive
    // The index: entries 0-255 from the table, 256-511 empty.
    const void* Code[kD3D9CodeTableEntries];
    std::int16_t Size[kD3D9CodeTableEntries];
};
extern D3D9_SHADER_CODE D3D9ShaderCode;

inline constexpr int kD3D9PlainPixelShaders = 14;   // type x 2 + ach
inline constexpr int kD3D9BlendPixelShaders = 224;  // (((blend x 7 + type) x 2 + igcolor) x 2 + igtalpha) x 2 + ach

struct D3D9_BASE_SHADERS {
    host::IDirect3DVertexShader9* Vertex2D;
    host::IDirect3DPixelShader9* Plain[kD3D9PlainPixelShaders];
    host::IDirect3DPixelShader9* Blend[kD3D9BlendPixelShaders];
    host::IDirect3DPixelShader9* Mask;
    // 0 alpha, 1 red, 2 green, 3 blue.
    host::IDirect3DPixelShader9* MaskChannel[4];
    host::IDirect3DPixelShader9* MaskChannelReverse[4];
};
extern D3D9_BASE_SHADERS D3D9BaseShaders;

inline constexpr int D3D9PlainPixelShaderSlot(int type, int ach) { return type * 2 + ach; }
inline constexpr int D3D9BlendPixelShaderSlot(int blend, int type, int igcolor, int igtalpha, int ach) {
    return (((blend * 7 + type) * 2 + igcolor) * 2 + igtalpha) * 2 + ach;
}

// 1 when the code is unpacked (at once when it already was); 0 on failure,
// every block freed. Fills the light-combination tables too.
int Graphics_D3D9_ShaderCode_Unpack();
// 1; nothing when not unpacked.
int Graphics_D3D9_ShaderCode_Release();
// 1 always: the outcome is D3D9DeviceSettings.ProgrammableShaders.
int Graphics_D3D9_Shader_CreateBase();
int Graphics_D3D9_Shader_ReleaseAll();

// Tests: the packs' texts in place of the built-in ones (null: the built-in
// one); takes effect at the next unpack.
void SetD3D9ShaderPackTextsForTesting(const char* base, const char* codeTable, const char* filter);

}  // namespace VuDav

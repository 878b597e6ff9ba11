// The built-in shaders of the Direct3D 11 back end: the five packs the
// program carries as text (generated from shaders/*.manifest by
// tools/shader_pack), their tables of code slots, and the shader objects
// made from them. The base pack's objects are made at device start-up; the
// normal 3-D and model packs are unpacked on first use.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/device_common/shader_pack.h"

namespace VuDav {

// The stored texts (generated files).
extern char D3D11BaseShaderPackText[];
extern char D3D11RgbaMixShaderPackText[];
extern char D3D11FilterShaderPackText[];
extern char D3D11Normal3DShaderPackText[];
extern char D3D11ModelShaderPackText[];

inline constexpr int kD3D11BaseShaderCount = 258;
inline constexpr int kD3D11RgbaMixShaderCount = 512;
inline constexpr int kD3D11Normal3DShaderCount = 2822;
inline constexpr int kD3D11ModelShaderCount = 2476;

// Base pack entries by group.
inline constexpr int kD3D11BaseVertexFirst = 0;          // 7, by vertex type
inline constexpr int kD3D11BasePixelNoTexFirst = 7;      // 14, A + 2V
inline constexpr int kD3D11BasePixelTexFirst = 21;       // 224, A + 2Z + 4X + 8V + 56B
inline constexpr int kD3D11MaskScreenEntry = 245;
inline constexpr int kD3D11MaskScreenReverseEntry = 246;
inline constexpr int kD3D11MaskGraphFirst = 247;         // 4, by channel
inline constexpr int kD3D11MaskGraphReverseFirst = 251;  // 4
inline constexpr int kD3D11TransferVertexEntry = 255;
inline constexpr int kD3D11Transfer8VertexEntry = 256;
inline constexpr int kD3D11TransferPixelEntry = 257;

// The packs and their slots. A table pack's slots point into its block.
struct D3D11_SHADER_PACKS {
    int BaseReady;
    SHADER_PACK Base;
    SHADER_PACK RgbaMix;
    SHADER_PACK Filter;
    int Normal3DReady;
    SHADER_PACK Normal3D;
    int ModelReady;
    SHADER_PACK Model;
};
extern D3D11_SHADER_PACKS D3D11ShaderPacks;

// The shader objects of the base pack and of the normal 3-D pack (the model
// pack's objects belong to the model renderer).
struct D3D11_BUILTIN_SHADERS {
    host::ID3D11VertexShader* BaseVertex[7];
    host::ID3D11PixelShader* BasePixelNoTex[14];
    host::ID3D11PixelShader* BasePixelTex[224];
    host::ID3D11PixelShader* MaskScreen;
    host::ID3D11PixelShader* MaskScreenReverse;
    host::ID3D11PixelShader* MaskGraph[4];
    host::ID3D11PixelShader* MaskGraphReverse[4];
    host::ID3D11VertexShader* TransferVertex;
    host::ID3D11VertexShader* Transfer8Vertex;
    host::ID3D11PixelShader* TransferPixel;
    host::ID3D11VertexShader* Normal3DPixelLitVertex[8];
    host::ID3D11PixelShader* Normal3DPixelLitPixel[2352];
    host::ID3D11VertexShader* Normal3DShadowMapVertex[2];
    host::ID3D11VertexShader* Normal3DUnlitVertex[4];
    host::ID3D11VertexShader* Normal3DVertexLitVertex[160];
    host::ID3D11PixelShader* Normal3DShadowMapPixel[2];
    host::ID3D11PixelShader* Normal3DUnlitPixel[14];
    host::ID3D11PixelShader* Normal3DVertexLitPixel[280];
};
extern D3D11_BUILTIN_SHADERS D3D11BuiltinShaders;

// Unpacks the base, RGBA-mix and filter packs once: 1, or 0 (nothing kept)
// for a pack that cannot be read.
int Graphics_D3D11_BaseShaderPacks_Setup();
int Graphics_D3D11_BaseShaderPacks_Release();
// The normal 3-D and model packs, under the Graph handle type's lock: 1
// (also when already set up), or 0 and the next call tries again.
int Graphics_D3D11_Normal3DShaderPack_Setup();
int Graphics_D3D11_ModelShaderPack_Setup();
// Both of the above released (back-end shut-down).
int Graphics_D3D11_ExtraShaderPacks_Release();

// Makes every base-pack object with its step line in the log: 0, or -1
// with the failing entry's message (shaders-available cleared).
int Graphics_D3D11_BuiltinShaders_Create();
// Unbinds and releases every built-in shader object: 0, -1 without a device.
int Graphics_D3D11_BuiltinShaders_Release();

int Graphics_D3D11_IsCustomAlphaTest(int alphaTestFlag, int function);

// Tests: the texts read in place of the generated ones (null: generated),
// and how many times each kind of pack was unpacked.
void SetD3D11ShaderPackTextsForTesting(const char* base, const char* rgbaMix, const char* filter,
                                       const char* normal3d, const char* model);
struct D3D11_SHADER_PACK_UNPACKS {
    int Base;
    int Normal3D;
    int Model;
};
D3D11_SHADER_PACK_UNPACKS D3D11ShaderPackUnpacksForTesting();

}  // namespace VuDav

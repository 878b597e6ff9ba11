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

// Normal 3-D pack entries by group (vertex type 5 with the built-in shaders).
inline constexpr int kD3D11N3PixelLitVertexFirst = 0;     // 8, F + 4S
inline constexpr int kD3D11N3PixelLitPixelFirst = 8;      // 2,352, A + 2(V + 7(L + 84S))
inline constexpr int kD3D11N3ShadowMapVertexFirst = 2360;  // 2
inline constexpr int kD3D11N3UnlitVertexFirst = 2362;     // 4, F
inline constexpr int kD3D11N3VertexLitVertexFirst = 2366;  // 160, M + 20(F + 4S)
inline constexpr int kD3D11N3ShadowMapPixelFirst = 2526;  // 2, A
inline constexpr int kD3D11N3UnlitPixelFirst = 2528;      // 14, A + 2V
inline constexpr int kD3D11N3VertexLitPixelFirst = 2542;  // 280, A + 2(V + 7(R + 10S))
// The model pack's vertex programs the model layouts are made against:
// 80 (T + 2K) from here.
inline constexpr int kD3D11ModelLayoutVertexFirst = 632;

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
    // The model pack's objects made so far, by entry (the model layouts
    // make their vertex programs; the model renderer brings the rest).
    host::ID3D11VertexShader* ModelVertex[kD3D11ModelShaderCount];
    host::ID3D11PixelShader* ModelPixel[kD3D11ModelShaderCount];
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

// Objects for `count` code slots in order, stopping at the first that
// cannot be made: 0, or -1 - the index of the failed one.
int Graphics_D3D11_CreateVertexShaders(const SHADER_CODE_SLOT* slots, host::ID3D11VertexShader** objects, int count);
int Graphics_D3D11_CreatePixelShaders(const SHADER_CODE_SLOT* slots, host::ID3D11PixelShader** objects, int count);

int Graphics_D3D11_IsCustomAlphaTest(int alphaTestFlag, int function);

// Light combinations: the light types (0 off, 1 point, 2 spot, 3
// directional) of the first six or three lights, never increasing from one
// light to the next, numbered in nested-loop order (first light outermost,
// each counting up to the one before); other combinations read 0. The
// class table numbers off, point or spot, directional as 0, 1, 2.
struct D3D11_LIGHT_COMBINATION_TABLES {
    std::int16_t SixLights[4096];  // t0 * 1024 + ... + t5
    std::uint8_t SixLightTypes[84][6];
    std::int16_t ThreeLights[64];  // t0 * 16 + t1 * 4 + t2
    std::uint8_t ThreeLightTypes[20][3];
    std::int16_t ThreeClasses[27];  // c0 * 9 + c1 * 3 + c2
    std::uint8_t ThreeClassTypes[10][3];  // a class as a light type: 0, 1 or 3
};
extern D3D11_LIGHT_COMBINATION_TABLES D3D11LightCombinations;
void D3D11_BuildLightCombinationTables();

// The blend variant (0-6) of a blend mode's row, selecting a group of the
// fixed-function-compatible pixel programs; 0 outside 0-32.
int D3D11_BlendShaderVariant(int mode);

// The entries a vertex-type-5 draw takes under the current state, and
// what chose them.
struct D3D11_NORMAL3D_CHOICE {
    int VertexEntry, PixelEntry;
    int F, S, A, V, L, M, R;
};
D3D11_NORMAL3D_CHOICE Graphics_D3D11_Normal3DShaderChoice();
// Chooses, makes on first use and binds the vertex and pixel program of a
// vertex-type-5 draw: 1, or 0 (the pack cannot be read, or a program
// cannot be made: logged, that program not bound).
int Graphics_D3D11_Shader_Normal3DDraw_Setup();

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

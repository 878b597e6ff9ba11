// What the Direct3D 11 mesh draw sets up per mesh and per triangle list:
// the view look-ups, the world and bone matrix constants, the sixteen
// texture slots, the material and outline material, the choice and
// first-use creation of the model programs, and the software skinning of
// free-bone lists. All of it runs on the drawing thread; the device state
// goes through the Direct3D 11 state cache.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

// ---- settings nothing in the library turns on ----
struct MODEL_D3D11_SETTINGS {
    int DoubleMatrices;    // frame and bone matrices handed over in double precision
    int PerPixelLighting;  // the light-count pair whenever it is usable
};
extern MODEL_D3D11_SETTINGS ModelD3D11Settings;

// ---- views ----
// A graph's view without waiting for its load; null when it does not exist.
host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetGraphView(int graph);
// The white substitute's view (made first when missing).
host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetWhiteView();
// The graph a model texture uses now: the graph set in its place, else the
// image loaded into the model, else the base texture's replacement, else
// the base texture's graph. -1 for a texture index outside the model's.
int ModelTextureGraph(const MODEL* model, int texture);
host::ID3D11ShaderResourceView* Graphics_D3D11_Model_GetTextureView(const MODEL* model, int texture);

// ---- matrices ----
// World rows of the 3-D vertex constants from a frame matrix. With the
// double-precision setting: `frameDouble` given is converted as it is;
// without it the float matrix goes through the front end's double view
// matrix and the device's view becomes the identity.
int Graphics_D3D11_Model_SetFrameMatrix(const MODEL_MATRIX3X4* frame, const double (*frameDouble)[4]);
// Slot k of the bone-matrix constants = the skin matrix of the list's k-th
// used bone; with the double-precision setting and `bonesDouble` (indexed
// like the frame's bone pointers) those are converted instead.
int Graphics_D3D11_Model_SetBoneMatrices(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST_BASE* list,
                                         const double (*const* bonesDouble)[4]);

// ---- textures, material, outline ----
int Graphics_D3D11_Model_SetupTextures(const MODEL_MESH* mesh);
// false: the mesh's diffuse alpha (after its colour scale) is too small to draw.
bool Graphics_D3D11_Model_SetupMaterial(const MODEL_MESH* mesh);
int Graphics_D3D11_Model_SetupOutlineMaterial(const MODEL_MESH* mesh, float width);
// The blend mode the material set-up applies for a mesh's mode, -1 for
// modes that leave the blend state as it is.
int ModelD3D11BlendMode(int mode, int multiplyAlphaToColor);

// ---- programs ----
// Model pack entries by table.
inline constexpr int kModelLightCountVS = 2;      // 48
inline constexpr int kModelLightCountPS1 = 50;    // 192
inline constexpr int kModelLightCountPS2 = 242;   // 72
inline constexpr int kModelLightCountPS0 = 314;   // 240
inline constexpr int kModelSpecialPS = 554;       // 18
inline constexpr int kModelOutlineShadowVS = 572; // 6
inline constexpr int kModelOutlineVS = 578;       // 24
inline constexpr int kModelShadowVS = 602;        // 6
inline constexpr int kModelUnlitVS = 608;         // 24
inline constexpr int kModelLightTypeVS = 632;     // 960
inline constexpr int kModelShadowToonPS = 1592;   // 24
inline constexpr int kModelShadowPS = 1616;       // 2
inline constexpr int kModelUnlitToon1PS = 1618;   // 4
inline constexpr int kModelUnlitToon2PS = 1622;   // 4
inline constexpr int kModelUnlitPS = 1626;        // 10
inline constexpr int kModelLightTypePS1 = 1636;   // 320
inline constexpr int kModelLightTypePS2 = 1956;   // 120
inline constexpr int kModelLightTypePS0 = 2076;   // 400

// What chooses a mesh's programs. Pair 1 counts the lights (M), pair 2
// takes their types (K from the three-light combinations, L from the
// light classes).
struct MODEL_D3D11_SHADER_INPUTS {
    int Outline, ShadowMap, Type, Lighting;
    int A, S, B, F, H, X, D2, P1, Sph, M, K, L;
};
struct MODEL_D3D11_SHADER_ENTRIES {
    int Vertex, Pixel;  // pack entries; -1 none
};
// The inputs under the current state.
MODEL_D3D11_SHADER_INPUTS ModelD3D11ShaderInputs(const MODEL_MESH* mesh, int skinKind, int outline);
// Whether the lit pairs apply (material types 0-2, lighting on, neither
// outline nor shadow-map pass).
bool ModelD3D11ShaderHasPairs(const MODEL_D3D11_SHADER_INPUTS& in);
// The entries of a pair (cases with one pair ignore it); an index outside
// its table gives -1.
MODEL_D3D11_SHADER_ENTRIES ModelD3D11ShaderEntries(const MODEL_D3D11_SHADER_INPUTS& in, int pair);
// The pair the set-up takes: 1 when usable (both its entries hold code)
// and more than three lights are in use or per-pixel lighting is on; else 2.
int ModelD3D11ShaderPair(const MODEL_D3D11_SHADER_INPUTS& in);
// Chooses, makes on first use and binds the mesh's programs and input
// layout: 1, or 0 (nothing drawn) when the pack cannot be read or a
// program or layout cannot be made (logged).
int MV1_D3D11_ShaderSetup(const MODEL_MESH* mesh, int skinKind, int outline);

// ---- free-bone skinning ----
// Skins the list once per mesh draw (its Skinned byte guards it) into its
// work vertices and uploads the list's own range of its vertex buffer: 0,
// or -1 without memory or without a vertex buffer.
int Graphics_D3D11_Model_SkinFreeBoneList(const MODEL_FRAME_BASE* frameBase, MODEL_TRIANGLE_LIST_BASE* list,
                                          const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* modelList);
// The vertex loop alone, for the benchmark and the tests: positions and
// normals of `count` free-bone source vertices into work vertices of
// `stride` bytes. `positions` (3 floats a vertex) replaces the source
// positions when given. `vector` picks the 128-bit rows.
void SkinModelFreeBoneVertices(const MODEL_TRIANGLE_LIST_BASE& list, const MODEL_SKIN_MATRIX* const* bones,
                               int boneCount, const float* positions, std::uint8_t* out, int stride, bool vector);

}  // namespace VuDav

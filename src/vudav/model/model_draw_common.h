// What both devices' model draw shares: the draw-call count, the base
// vertex an indexed draw of a triangle list starts from, the vertex buffer
// it draws from, and the identity-world mark that lives from one model's
// begin to the next.
#pragma once
#include <cstdint>
#include <functional>

#include "vudav/model/model_internal.h"

namespace VuDav {

// The most world matrices one Direct3D 9 draw can hold: three vertex
// registers each from register 94 up to 255.
inline constexpr int kModelFirstMatrixRegister = 94;
inline constexpr int kModelMaxDrawMatrices = (256 - kModelFirstMatrixRegister) / 3;
static_assert(kModelMaxDrawMatrices == 54);

struct MODEL_DRAW_VALUES {
    // The device's world matrix is the identity (the skinned fixed-function
    // road writes world positions); every begin clears it.
    int WorldIsIdentity;
};
extern MODEL_DRAW_VALUES ModelDrawValues;

// One more draw call in the front end's per-frame count.
void CountModelDrawCall();
// 0 when the model holds its own vertex buffer for the list (shapes
// deform it), else the list's place in the shared buffer.
int ModelListBaseVertex(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base);
// The model's own buffer for the list, else the shared record's (null
// without a record).
void* ModelListVertexBuffer(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base, int device);

// The copies of an instanced list the next draw takes: the smaller of
// what remains and the list's copies per draw (at least 1).
int ModelCopyBatch(int remaining, int copiesPerDraw);
// The queued copies of an instancing model a list draws, batch by batch:
// each batch's matrices (per copy, the frame's matrix for a rigid list,
// else each used bone's), gathered from the copies' blocks into
// `matrices` (room for kModelMaxDrawMatrices; a missing one left as it
// was), then `draw(batch, perCopy)`. Batches are as large as the list's
// copies per draw and the matrix room allow.
void DrawModelCopyBatches(const MODEL& model, const MODEL_FRAME& f, const MODEL_TRIANGLE_LIST_BASE& l,
                          float* matrices, const std::function<void(int batch, int perCopy)>& draw);
// The outline width on screen: the frame origin (the world matrix's
// translation) and the point `width` along the view's x axis from it are
// projected; below the dot width (1.125 when that is under 1e-7) apart,
// the width grows by dot / distance, or 1e7 times when they coincide.
float ModelOutlineScreenWidth(const MODEL_MATRIX3X4& world, float width, float dotWidth);
// Toon shading renormalises normals when the matrix scales them: a column
// of the 4 x 4 world's 3 x 3 part (or a row of a bone's 3 x 3 part) whose
// squared length lies outside 0.999-1.001.
int ModelWorldScalesNormals(const float world[4][4]);
int ModelBonesScaleNormals(const MODEL_MATRIX3X4* const* bones, int count);
// Skins a list's vertices into its fixed-function copy (position at byte
// 0, normal at 12 of each `copyStride`-byte vertex): four- and eight-bone
// lists through the used-bone table, free-bone lists straight through the
// frame's bone pointers, from `source` (the model's deformed source of the
// list, or null for the list's own). Bones outside the tables are left out
// of the blend. A rigid list is left as it is.
void SkinModelFixedFunctionCopy(const MODEL_TRIANGLE_LIST_BASE& list, const MODEL_FRAME& frame, const void* source,
                                std::uint8_t* copy, int copyStride);

// The flexible vertex format of a mesh's fixed-function copy: position,
// normal, diffuse, specular and (sets + 2) four-component coordinate sets;
// 0 for more than 6 sets, which the format's eight cannot hold (such a
// mesh is not drawn on that road).
std::uint32_t ModelFixedFunctionFvf(int texCoordSets);
// The outline vertices of the fixed-function road: each vertex of the copy
// moved `width` along its normal, with the outline colour (its channels
// times 255, NaN as 0, held to 0-255 and truncated) at full alpha; 16 bytes
// each (x, y, z, colour 0xAARRGGBB).
void MakeModelOutlineVertices(const std::uint8_t* copy, int copyStride, int count, float width,
                              const float color[3], std::uint8_t* out);

// ---- the device bodies (the back ends' entries lead here) ----
// Prepares the device for one model's meshes. 0.
int Graphics_D3D9_Model_BeginDraw(MODEL* model);
int Graphics_D3D11_Model_BeginDraw(MODEL* model);
// Draws one mesh of the model begun: every triangle list, or only `list`
// (0 or more), in the main pass and then the outline pass.
void Graphics_D3D9_Model_DrawMesh(MODEL_MESH* mesh, int list);
void Graphics_D3D11_Model_DrawMesh(MODEL_MESH* mesh, int list);

// The device calls the Direct3D 9 mesh draw makes itself (the material and
// stage set-up go through the mesh resources' table), so a test sees them
// in order without a device. The default table calls the state cache and
// the device.
struct MODEL_D3D9_DRAW_CALLS {
    int (*DeviceExists)();
    int (*ShaderSetup)(int vertex, int altVertex, int pixel, int altPixel);
    int (*SetDeclaration)(int tangent, int skin, int texCoords);
    int (*SetVertexBuffer)(void* buffer, int stride);
    int (*SetIndices)(void* buffer);
    // Both shaders back to the library's defaults (reset), or to none.
    int (*ResetShaders)();
    int (*ClearShaders)();
    int (*SetFVF)(std::uint32_t fvf);
    int (*SetWorld)(const float (*world)[4]);
    int (*SetLighting)(int on);
    // `count` 3 x 4 matrices into the registers from 94.
    void (*SetMatrices)(const float* matrices, int count);
    int (*DrawIndexed)(int baseVertex, int vertexCount, int startIndex, int primitives);
    int (*DrawIndexedUP)(int vertexCount, int primitives, const std::uint16_t* indices, const void* vertices,
                         int stride);
};
// Null puts the device's back.
void SetModelD3D9DrawCallsForTesting(const MODEL_D3D9_DRAW_CALLS* calls);

// The calls the Direct3D 11 mesh draw makes, in the same way: the set-ups
// of the mesh resources, the state cache and the device.
struct MODEL_D3D11_DRAW_CALLS {
    int (*DeviceExists)();
    int (*SetTopology)(int topology);
    bool (*SetupMaterial)(const MODEL_MESH* mesh);
    int (*SetupTextures)(const MODEL_MESH* mesh);
    int (*ShaderSetup)(const MODEL_MESH* mesh, int skinKind, int outline);
    int (*SetIndexBuffer)(void* buffer);
    int (*SetVertexBuffer)(void* buffer, int stride);
    int (*SetFrameMatrix)(const MODEL_MATRIX3X4* world);
    int (*SetBoneMatrices)(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST_BASE* list);
    // `count` 3 x 4 matrices into the instance constants from the start.
    void (*SetInstanceMatrices)(const float* matrices, int count);
    int (*SetIdentityWorld)();
    int (*SkinFreeBoneList)(const MODEL_FRAME_BASE* frameBase, MODEL_TRIANGLE_LIST_BASE* list, const MODEL_FRAME* frame,
                            const MODEL_TRIANGLE_LIST* modelList);
    int (*SetupOutlineMaterial)(const MODEL_MESH* mesh, float width);
    // The white substitute bound to pixel slot 0 (made first when missing).
    int (*BindWhiteToSlot0)();
    int (*Commit)();
    int (*DrawIndexed)(int indexCount, int startIndex, int baseVertex);
};
void SetModelD3D11DrawCallsForTesting(const MODEL_D3D11_DRAW_CALLS* calls);

// Puts `count` 3 x 4 matrices (12 floats each, one after the other) into
// the model renderer's Direct3D 9 vertex registers from 94, three per
// matrix; a count past the 54 that fit is cut to them.
void Graphics_D3D9_Model_SetMatrixRegisters(const float* matrices, int count);

}  // namespace VuDav

// One mesh on Direct3D 9: the material, then each triangle list through the
// model shaders from its device buffers when both exist, else through the
// fixed-function pipeline from a system-memory copy the CPU skins and, for
// the toon types, shades; then the outline pass and the lighting put back.
// The work arrays of a list are made on first use; a list whose array
// cannot be made is not drawn, and a mesh with more texture-coordinate sets
// than the fixed-function format holds is not drawn on that road.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

namespace model_mesh_d3d9_detail {

// The Direct3D 9 device table, one entry per field of MODEL_D3D9_DRAW_CALLS in their order.
// Calls() uses it unless a test table is set.
const MODEL_D3D9_DRAW_CALLS kDeviceCalls = {
    [] { return D3D9_IsDeviceCreated(); },
    [](int v, int av, int p, int ap) { return Graphics_D3D9_ModelShader_Setup(v, av, p, ap); },
    [](int t, int s, int c) { return Graphics_D3D9_StateCache_SetVertexDeclarationByType(t, s, c); },
    [](void* b, int stride) {
        return Graphics_D3D9_StateCache_SetVertexBuffer(static_cast<host::IDirect3DVertexBuffer9*>(b), stride);
    },
    [](void* b) { return Graphics_D3D9_StateCache_SetIndices(static_cast<host::IDirect3DIndexBuffer9*>(b)); },
    [] {
        Graphics_D3D9_StateCache_ResetVertexShader(0);
        return Graphics_D3D9_StateCache_ResetPixelShader(0);
    },
    [] {
        // Null vertex and pixel shaders hand drawing to the fixed-function pipeline.
        Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
        return Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
    },
    [](std::uint32_t fvf) { return Graphics_D3D9_StateCache_SetFVF(fvf); },
    [](const float (*world)[4]) {
        // The fixed-function world arrives as a full 4x4 array and is copied whole.
        FLOAT4X4 m;
        std::memcpy(m.m, world, sizeof m.m);
        return SetWorldMatrixDirect(&m);
    },
    [](int on) { return Graphics_D3D9_StateCache_SetLighting(on); },
    [](const float* matrices, int count) { Graphics_D3D9_Model_SetMatrixRegisters(matrices, count); },
    [](int baseVertex, int vertexCount, int startIndex, int primitives) {
        // Draws a triangle list from the bound buffers at baseVertex, with minimum index 0, over
        // vertexCount vertices.
        return static_cast<int>(D3D9_DrawIndexedPrimitive(host::D3DPT_TRIANGLELIST, baseVertex, 0,
                                                          static_cast<host::UINT>(vertexCount),
                                                          static_cast<host::UINT>(startIndex),
                                                          static_cast<host::UINT>(primitives)));
    },
    [](int vertexCount, int primitives, const std::uint16_t* indices, const void* vertices, int stride) {
        // Draws from memory with 16-bit indices and the given vertex stride, with no buffers
        // involved.
        return static_cast<int>(D3D9_DrawIndexedPrimitiveUP(
            host::D3DPT_TRIANGLELIST, 0, static_cast<host::UINT>(vertexCount), static_cast<host::UINT>(primitives),
            indices, host::D3DFMT_INDEX16, vertices, static_cast<host::UINT>(stride)));
    },
};
// Set through SetModelD3D9DrawCallsForTesting. While it is non-null, it replaces the device table
// for every call in this file.
const MODEL_D3D9_DRAW_CALLS* g_testCalls = nullptr;

const MODEL_D3D9_DRAW_CALLS& Calls() { return g_testCalls ? *g_testCalls : kDeviceCalls; }

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The state of one mesh draw.
struct MeshDraw {
    MODEL_MESH* Mesh;
    MODEL_FRAME* Frame;
    MODEL* Model;
    MODEL_BASE* Base;
    MODEL_MESH_BASE* MeshBase;
    // Filled from D3D9ModelShaderBases and handed by pointer to the material set-up. ShaderRoad
    // adds its skin offsets to copies of these values.
    MODEL_D3D9_SHADER_INDICES Indices;
    D3D9_BLEND_INFO Blend;
    // Written by the material set-up and passed on to the main texture-stage set-up.
    int Specular;
    // -1 undecided, else 1 shader road, 0 fixed function.
    int StageMode;
    // The same cache as StageMode, for the outline stages, so the two passes track their stage
    // set-ups separately.
    int OutlineStageMode;
};

// On Direct3D 9 the vertex buffer is Objects[1] and the index buffer Objects[2]; the shader road
// needs both.
bool HasDeviceBuffers(const MODEL_TRIANGLE_LIST_BASE& l) {
    return l.VertexBuffer && l.VertexBuffer->Objects[1] && l.VertexBuffer->Objects[2];
}

void MainStages(MeshDraw& d, int mode) {
    // Stages are set up only when the mode changes within one mesh draw, so consecutive lists on
    // the same road share one set-up. The -1 start forces the first set-up.
    if (d.StageMode == mode) return;
    Graphics_D3D9_Model_SetupTextureStages(d.Base, &d.Blend, d.Mesh, mode, d.Specular);
    d.StageMode = mode;
}

void OutlineStages(MeshDraw& d, int mode) {
    if (d.OutlineStageMode == mode) return;
    Graphics_D3D9_Model_SetupOutlineStages(d.Base, &d.Blend, d.Mesh, mode);
    d.OutlineStageMode = mode;
}

void Draw(int baseVertex, int vertexCount, int startIndex, int primitives) {
    // primitives is the index count over 3. Zero draws nothing and is not counted.
    if (primitives <= 0) return;
    Calls().DrawIndexed(baseVertex, vertexCount, startIndex, primitives);
    CountModelDrawCall();
}

void DrawUP(int vertexCount, int primitives, const std::uint16_t* indices, const void* vertices, int stride) {
    if (primitives <= 0 || !indices || !vertices) return;
    Calls().DrawIndexedUP(vertexCount, primitives, indices, vertices, stride);
    CountModelDrawCall();
}

void SetBuffers(const MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml) {
    // The model's list record may supply its own vertex buffer, otherwise the base's Objects[1] is
    // used. The stride is the base's either way.
    void* vb = ml ? ModelListVertexBuffer(*ml, l, GRAPHICS_API_TYPE_D3D9) : l.VertexBuffer->Objects[1];
    Calls().SetVertexBuffer(vb, l.VertexBuffer->Stride);
}

int BaseVertex(const MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml) {
    return ml ? ModelListBaseVertex(*ml, l) : l.BaseVertex;
}

// The skin matrix a frame's bone pointer number `bone` points at, or null.
const MODEL_MATRIX3X4* BoneMatrix(const MODEL_FRAME& f, int bone) {
    // Out-of-range numbers, a missing bone table and null entries give null, which callers treat
    // as a missing bone.
    if (!f.BonePointers || !f.FrameBase || bone < 0 || bone >= f.FrameBase->BonePointerCount) return nullptr;
    return f.BonePointers[bone] ? &f.BonePointers[bone]->Matrix : nullptr;
}

// The skinned and instanced draws of a list's shader road after its
// buffers are set: the bone matrices and one draw, or the copies' matrices
// in batches of the copies per draw, one draw a batch.
void DrawMatricesAndList(const MeshDraw& d, const MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml,
                         int startIndex, int indexCount) {
    const MODEL_FRAME& f = *d.Frame;
    const int baseVertex = BaseVertex(l, ml);
    // Used bones beyond kModelMaxDrawMatrices are not uploaded, and a missing bone leaves its 12
    // registers zero.
    const int used = std::clamp(l.UsedBoneCount, 0, kModelMaxDrawMatrices);
    float registers[kModelMaxDrawMatrices * 12] = {};
    if (!d.Base->Instancing) {
        for (int k = 0; k < used; ++k)
            if (const MODEL_MATRIX3X4* m = BoneMatrix(f, l.UsedBones[k])) std::memcpy(&registers[12 * k], m->M, 48);
        Calls().SetMatrices(registers, used);
        // Primitives come from the index count: 900 indices give 300 triangles.
        Draw(baseVertex, l.VertexCount, startIndex, indexCount / 3);
        return;
    }
    // With instancing, each batch multiplies the vertex and primitive counts by the batch size.
    // For example, 100 vertices and 300 indices with a batch of 4 draw 400 vertices and 400
    // triangles.
    DrawModelCopyBatches(*d.Model, f, l, registers, [&](int batch, int perCopy) {
        Calls().SetMatrices(registers, batch * perCopy);
        Draw(baseVertex, l.VertexCount * batch, startIndex, indexCount / 3 * batch);
    });
}

// The shader road of a list with device buffers in a pass (outline or
// not): false when the set-up fails and the list goes the fixed-function
// road.
bool ShaderRoad(MeshDraw& d, const MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml, bool outline) {
    const MODEL_D3D9_DRAW_CALLS& calls = Calls();
    // Only plainRigid lists take the frame's world as their one matrix. Every other list, an
    // instanced rigid one included, uses the skinned programs.
    const bool plainRigid = l.VertexType == MODEL_VERTEX_RIGID && !d.Base->Instancing;
    const bool eight = l.VertexType == MODEL_VERTEX_SKIN_8BONE;
    // The outline's vertex index comes from the fog vertex mode, and the outline has no pixel
    // programs. With fog off it is 7680, and a four-bone list adds 320 to make 8000.
    int vertex = outline ? (192 + (D3D9StateCache.FogEnable ? D3D9StateCache.FogVertexMode : 0)) * 40
                         : d.Indices.Vertex;
    int altVertex = outline ? -1 : d.Indices.AltVertex;
    const int pixel = outline ? -1 : d.Indices.Pixel, altPixel = outline ? -1 : d.Indices.AltPixel;
    if (!plainRigid) {
        // An instanced rigid list is drawn as four-bone.
        vertex += eight ? 640 : 320;
        // The outline's alternative vertex index is 8 for four-bone and 16 for eight-bone; the
        // main pass adds those to its own alternative.
        altVertex = outline ? (eight ? 16 : 8) : altVertex + (eight ? 16 : 8);
    }
    // A failed set-up returns false before any buffer or stage is set, and the caller then takes
    // the fixed-function road.
    if (!calls.ShaderSetup(vertex, altVertex, pixel, altPixel)) return false;
    // The first two declaration arguments are read from the vertex index: 8000 gives 8000/160 % 2
    // = 0 and 8000/320 % 3 = 1. The last argument is 1 for the outline and 2 otherwise.
    calls.SetDeclaration(vertex / 160 % 2, vertex / 320 % 3, outline ? 1 : 2);
    const int startIndex = outline ? l.OutlineStartIndex : l.StartIndex;
    const int indexCount = outline ? l.OutlineIndexCount : l.IndexCount;
    if (plainRigid) {
        SetBuffers(l, ml);
        // Mode 1 records the shader road in the per-mesh stage cache.
        outline ? OutlineStages(d, 1) : MainStages(d, 1);
        calls.SetIndices(l.VertexBuffer->Objects[2]);
        // Uploads one matrix: the 12 floats of the frame's 3x4 world.
        calls.SetMatrices(&d.Frame->World.M[0][0], 1);
        Draw(BaseVertex(l, ml), l.VertexCount, startIndex, indexCount / 3);
        return true;
    }
    outline ? OutlineStages(d, 1) : MainStages(d, 1);
    SetBuffers(l, ml);
    calls.SetIndices(l.VertexBuffer->Objects[2]);
    DrawMatricesAndList(d, l, ml, startIndex, indexCount);
    return true;
}

// Turns the frame's 3x4 world into a 4x4 fixed-function matrix: rows become columns and the last
// column is 0, 0, 0, 1, so a translation M[0][3] of 5 lands in FixedMatrix[3][0]. It is built once
// and reused while FixedMatrixValid stays set; nothing here clears that flag.
const float (*FixedWorld(MODEL_FRAME& f))[4] {
    if (!f.FixedMatrixValid) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) f.FixedMatrix[c][r] = f.World.M[r][c];
        f.FixedMatrix[0][3] = f.FixedMatrix[1][3] = f.FixedMatrix[2][3] = 0.0f;
        f.FixedMatrix[3][3] = 1.0f;
        f.FixedMatrixValid = 1;
    }
    return f.FixedMatrix;
}

// The world of the fixed-function road: the frame's for a rigid list, the
// identity (the copy holds world positions) for the others.
void SetFixedWorld(MeshDraw& d, bool rigid) {
    // A rigid list always sets the frame world and clears the shared WorldIsIdentity flag, so the
    // next non-rigid list sets the identity again. While the flag holds, repeated identity sets
    // are skipped.
    if (rigid) {
        Calls().SetWorld(FixedWorld(*d.Frame));
        ModelDrawValues.WorldIsIdentity = 0;
    } else if (!ModelDrawValues.WorldIsIdentity) {
        Calls().SetWorld(kIdentity);
        ModelDrawValues.WorldIsIdentity = 1;
    }
}

bool ToonType(const MeshDraw& d) {
    // The material's own base comes first, then the mesh base's. Types 1 and 2 are the ones that
    // get CPU shading and outlines.
    const MODEL_MATERIAL_BASE* mb =
        d.Mesh->Material->MaterialBase ? d.Mesh->Material->MaterialBase : d.MeshBase->MaterialBase;
    return mb && (mb->Type == 1 || mb->Type == 2);
}

void FixedFunctionRoad(MeshDraw& d, MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml) {
    const MODEL_D3D9_DRAW_CALLS& calls = Calls();
    // A zero format means the mesh has more texture-coordinate sets than the fixed-function format
    // holds, and the list is not drawn.
    const std::uint32_t fvf = ModelFixedFunctionFvf(d.MeshBase->TexCoordCount);
    if (!fvf) return;
    // An instanced rigid list takes the skinned road, which leaves it as made.
    const bool rigid = l.VertexType == MODEL_VERTEX_RIGID && !d.Base->Instancing;
    if (rigid) SetFixedWorld(d, true);
    MainStages(d, 0);
    calls.ResetShaders();
    if (!rigid) SetFixedWorld(d, false);
    // The system-memory copy is made on first use. If it cannot be made, the list is not drawn.
    if (!Graphics_D3D9_Model_MakeVertexCopy(&l)) return;
    auto* copy = static_cast<std::uint8_t*>(l.FixedFunctionCopy);
    // Shape deformation is read only when the mesh has shapes and the model's list record exists.
    const void* deformed = d.MeshBase->HasShape && ml ? ml->DeformedSource : nullptr;
    const MODEL_FRAME& f = *d.Frame;
    if (rigid) {
        // Only the 12-byte positions are copied from the deformed source, each vertex stepping by
        // the source stride on one side and the copy stride on the other. Everything else in the
        // copy stays as it was.
        if (deformed) {
            const auto* from = static_cast<const std::uint8_t*>(deformed) + ModelSourcePositionOffset(l);
            const int stride = ModelSourceStride(l);
            for (int i = 0; i < l.VertexCount; ++i)
                std::memcpy(copy + static_cast<std::size_t>(i) * l.CopyStride,
                            from + static_cast<std::size_t>(i) * stride, 12);
        }
        // A rigid toon list is shaded with the frame's world and with whether that world scales
        // normals.
        if (ToonType(d)) {
            const float (*world)[4] = FixedWorld(*d.Frame);
            Graphics_D3D9_Model_ShadeToonVertices(&l, ModelWorldScalesNormals(world), world);
        }
    } else {
        // Every non-rigid list, instanced rigid ones included, is skinned into the copy from the
        // frame's bones, from the deformed positions when present.
        SkinModelFixedFunctionCopy(l, f, deformed, copy, l.CopyStride);
        if (ToonType(d)) {
            // renormalise turns nonzero when a bone matrix scales normals. Free-bone lists test
            // the frame's bone pointers one by one and stop at the first that does; other skinned
            // lists test their used bones together.
            int renormalise = 0;
            if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
                const int count = f.FrameBase ? f.FrameBase->BonePointerCount : 0;
                for (int k = 0; k < count && !renormalise; ++k) {
                    const MODEL_MATRIX3X4* m = BoneMatrix(f, k);
                    renormalise = ModelBonesScaleNormals(&m, 1);
                }
            } else if (l.VertexType != MODEL_VERTEX_RIGID) {
                const MODEL_MATRIX3X4* bones[kModelMaxUsedBones] = {};
                const int used = std::clamp(l.UsedBoneCount, 0, kModelMaxUsedBones);
                for (int k = 0; k < used; ++k) bones[k] = BoneMatrix(f, l.UsedBones[k]);
                renormalise = ModelBonesScaleNormals(bones, used);
            }
            // Skinned toon lists are shaded with a null world and the renormalise result.
            Graphics_D3D9_Model_ShadeToonVertices(&l, renormalise, nullptr);
        }
    }
    // Null shaders, no bound index or vertex buffer and the FVF set up the draw from memory. The
    // index count over 3 gives the triangles.
    calls.ClearShaders();
    calls.SetIndices(nullptr);
    calls.SetVertexBuffer(nullptr, 0);
    calls.SetFVF(fvf);
    DrawUP(l.VertexCount, l.IndexCount / 3, l.Indices, copy, l.CopyStride);
}

void FixedFunctionOutline(MeshDraw& d, MODEL_TRIANGLE_LIST_BASE& l, float width) {
    const MODEL_D3D9_DRAW_CALLS& calls = Calls();
    // The same world rule as the main fixed-function road: the frame's world for a plain rigid
    // list, else the identity.
    SetFixedWorld(d, l.VertexType == MODEL_VERTEX_RIGID && !d.Base->Instancing);
    OutlineStages(d, 0);
    calls.ResetShaders();
    // Both the copy and the outline vertex array are made on first use. If either fails, this
    // list's outline is skipped.
    if (!Graphics_D3D9_Model_MakeVertexCopy(&l) || !Graphics_D3D9_Model_MakeOutlineVertices(&l)) return;
    // The outline vertices start at the next 16-byte boundary of the array: address 0x1004 rounds
    // up to 0x1010, and an aligned address stays as it is.
    const auto a = reinterpret_cast<std::uintptr_t>(l.OutlineVertices);
    auto* out = reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
    // Rebuilt from the copy on each draw, with the screen width and the material's outline colour.
    MakeModelOutlineVertices(static_cast<const std::uint8_t*>(l.FixedFunctionCopy), l.CopyStride, l.VertexCount, width,
                             d.Mesh->Material->OutlineColor, out);
    calls.ClearShaders();
    calls.SetIndices(nullptr);
    calls.SetVertexBuffer(nullptr, 0);
    // Each outline vertex is a position and a diffuse colour, 12 + 4 = 16 bytes, which matches the
    // stride passed below.
    calls.SetFVF(host::D3DFVF_XYZ | host::D3DFVF_DIFFUSE);
    DrawUP(l.VertexCount, l.OutlineIndexCount / 3, l.OutlineIndices, out, 16);
}

}  // namespace model_mesh_d3d9_detail

void SetModelD3D9DrawCallsForTesting(const MODEL_D3D9_DRAW_CALLS* calls) { model_mesh_d3d9_detail::g_testCalls = calls; }

void Graphics_D3D9_Model_DrawMesh(MODEL_MESH* mesh, int list) {
    using namespace model_mesh_d3d9_detail;
    if (!mesh || !mesh->Frame || !mesh->Frame->Model || !mesh->Frame->Model->Base || !mesh->MeshBase ||
        !mesh->Material)
        return;
    if (!Calls().DeviceExists()) return;
    MeshDraw d{};
    d.Mesh = mesh;
    d.Frame = mesh->Frame;
    d.Model = mesh->Frame->Model;
    d.Base = d.Model->Base;
    d.MeshBase = mesh->MeshBase;
    // -1 forces the first stage set-up of each pass.
    d.StageMode = d.OutlineStageMode = -1;
    const D3D9_MODEL_SHADER_BASES& bases = D3D9ModelShaderBases;
    d.Indices = {bases.VertexBase, bases.PixelBase, bases.AltVertexBase, bases.AltPixelBase};
    // A failed material set-up returns before both passes and before the lighting reset at the
    // end.
    if (!Graphics_D3D9_Model_SetupMaterial(&d.Indices, &d.Blend, mesh, &d.Specular)) return;

    // Only `list` when it is 0 or more; one past the lists draws nothing.
    const int count = d.MeshBase->TriangleLists ? d.MeshBase->TriangleListCount : 0;
    const int first = list >= 0 ? list : 0, last = list >= 0 ? std::min(list + 1, count) : count;
    // Without the model's per-list records, lists draw from their base buffers and base vertex.
    auto modelList = [&](int i) { return mesh->TriangleLists ? &mesh->TriangleLists[i] : nullptr; };

    // MainPassOff skips only this pass; the outline pass still runs.
    if (!d.Model->MainPassOff) {
        for (int i = first; i < last; ++i) {
            MODEL_TRIANGLE_LIST_BASE& l = d.MeshBase->TriangleLists[i];
            // Free-bone lists and lists missing a device buffer always take the fixed-function
            // road, as does a list whose shader set-up fails.
            const bool shaderRoad = HasDeviceBuffers(l) && l.VertexType != MODEL_VERTEX_SKIN_FREEBONE;
            if (!shaderRoad || !ShaderRoad(d, l, modelList(i), false)) FixedFunctionRoad(d, l, modelList(i));
        }
    }

    const MODEL_MATERIAL& mat = *mesh->Material;
    // These early returns also skip the lighting reset at the end.
    if (d.Model->OutlineOff || !ToonType(d) || ShadowMapSlotState.Drawing) return;
    // Both widths at or below 0.000001 mean no outline, though the lighting is still reset.
    if (mat.OutlineWidth > 0.000001f || mat.OutlineDotWidth > 0.000001f) {
        // One screen width, from the frame's world, serves every list of the mesh on both roads.
        const float width = ModelOutlineScreenWidth(d.Frame->World, mat.OutlineWidth, mat.OutlineDotWidth);
        Graphics_D3D9_Model_SetupOutlineMaterial(&d.Blend, mesh, width);
        for (int i = first; i < last; ++i) {
            MODEL_TRIANGLE_LIST_BASE& l = d.MeshBase->TriangleLists[i];
            // Lists without outline indices are skipped.
            if (l.OutlineIndexCount == 0) continue;
            const bool shaderRoad = HasDeviceBuffers(l) && l.VertexType != MODEL_VERTEX_SKIN_FREEBONE;
            if (!shaderRoad || !ShaderRoad(d, l, modelList(i), true)) FixedFunctionOutline(d, l, width);
        }
    }
    // The outline material switched lighting off.
    Calls().SetLighting(LightSystemState.LightingOff ? 0 : 1);
}

// Always returns 0, whatever the draw did.
int Graphics_D3D9_Platform_Model_DrawMesh(void* mesh, int list) {
    Graphics_D3D9_Model_DrawMesh(static_cast<MODEL_MESH*>(mesh), list);
    return 0;
}

}  // namespace VuDav

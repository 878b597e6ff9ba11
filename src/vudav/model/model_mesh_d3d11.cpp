// One mesh on Direct3D 11: every triangle list through the model programs
// from its vertex-buffer record (a list without one is not drawn), bones
// and copies in the constant buffers, free-bone lists skinned on the CPU
// into their place in the buffer; then the outline pass over the white
// substitute.
#include <algorithm>
#include <cstring>

#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d11.h"
#include "vudav/model/model_draw_common.h"

namespace VuDav {

namespace model_mesh_d3d11_detail {

// The device table, one entry per field of MODEL_D3D11_DRAW_CALLS in their order, each forwarding
// to the Direct3D 11 state cache or backend. Calls() uses it unless a test table is set.
const MODEL_D3D11_DRAW_CALLS kDeviceCalls = {
    [] { return D3D11_IsDeviceCreated(); },
    [](int topology) { return Graphics_D3D11_StateCache_SetPrimitiveTopology(topology); },
    [](const MODEL_MESH* mesh) { return Graphics_D3D11_Model_SetupMaterial(mesh); },
    [](const MODEL_MESH* mesh) { return Graphics_D3D11_Model_SetupTextures(mesh); },
    [](const MODEL_MESH* mesh, int skinKind, int outline) { return MV1_D3D11_ShaderSetup(mesh, skinKind, outline); },
    [](void* b) {
        // Model index buffers are read as 16-bit indices.
        return Graphics_D3D11_StateCache_SetIndexBuffer(static_cast<host::ID3D11Buffer*>(b),
                                                        host::DXGI_FORMAT_R16_UINT);
    },
    [](void* b, int stride) {
        return Graphics_D3D11_StateCache_SetVertexBuffer(static_cast<host::ID3D11Buffer*>(b),
                                                         static_cast<std::uint32_t>(stride));
    },
    [](const MODEL_MATRIX3X4* world) { return Graphics_D3D11_Model_SetFrameMatrix(world, nullptr); },
    [](const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST_BASE* list) {
        return Graphics_D3D11_Model_SetBoneMatrices(frame, list, nullptr);
    },
    [](const float* matrices, int count) {
        // Copies at most as many 48-byte (3x4 float) matrices as the local-world buffer holds: a
        // 4800-byte buffer takes 100, and any more are dropped. A missing buffer or system-memory
        // image copies nothing. ChangeFlag is set only after a copy.
        D3D11_CONSTANT_BUFFER* cb = ConstantBufferLocalWorldMatrixVS;
        if (!cb || !cb->SysMemImage) return;
        count = std::min(count, cb->Size / 48);
        std::memcpy(cb->SysMemImage, matrices, static_cast<std::size_t>(count) * 48);
        cb->ChangeFlag = 1;
    },
    [] {
        FLOAT4X4 identity{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        return Graphics_D3D11_StateCache_SetWorldMatrix(&identity);
    },
    [](const MODEL_FRAME_BASE* fb, MODEL_TRIANGLE_LIST_BASE* l, const MODEL_FRAME* f, const MODEL_TRIANGLE_LIST* ml) {
        return Graphics_D3D11_Model_SkinFreeBoneList(fb, l, f, ml);
    },
    [](const MODEL_MESH* mesh, float width) { return Graphics_D3D11_Model_SetupOutlineMaterial(mesh, width); },
    [] {
        // The substitutes are tried twice before the slot goes empty.
        for (int tries = 0; tries < 2 && ModelSystemState.NoTextureWhite < 0; ++tries) SetupNoTextureGraphs();
        // When neither try makes the white substitute, the view is null and slot 0 is bound empty.
        host::ID3D11ShaderResourceView* view = ModelSystemState.NoTextureWhite >= 0
                                                   ? Graphics_D3D11_Model_GetGraphView(ModelSystemState.NoTextureWhite)
                                                   : nullptr;
        return Graphics_D3D11_SetPSShaderResources(0, 1, &view);
    },
    [] { return Graphics_D3D11_CommitPendingStates(); },
    [](int indexCount, int startIndex, int baseVertex) {
        D3D11_DrawIndexed(static_cast<host::UINT>(indexCount), static_cast<host::UINT>(startIndex), baseVertex);
        return 0;
    },
};
// Set through SetModelD3D11DrawCallsForTesting. While it is non-null, every device call in this
// file goes to that table instead.
const MODEL_D3D11_DRAW_CALLS* g_testCalls = nullptr;

const MODEL_D3D11_DRAW_CALLS& Calls() { return g_testCalls ? *g_testCalls : kDeviceCalls; }

// The layout kind's skin part of a list: free-bone lists are written in
// the rigid layout (skinned on the CPU), an instancing base's rigid lists
// in the four-bone one.
int SkinKind(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l) {
    switch (l.VertexType) {
        case MODEL_VERTEX_RIGID: return b.Instancing ? 1 : 0;
        case MODEL_VERTEX_SKIN_4BONE: return 1;
        case MODEL_VERTEX_SKIN_8BONE: return 2;
        default: return 0;
    }
}

// Pending state is committed right before each indexed draw, so everything set for the list
// reaches the device. An empty or negative count issues nothing and is not counted.
void Draw(int indexCount, int startIndex, int baseVertex) {
    if (indexCount <= 0) return;
    Calls().Commit();
    Calls().DrawIndexed(indexCount, startIndex, baseVertex);
    CountModelDrawCall();
}

// One list in one pass.
void DrawList(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST_BASE& l, const MODEL_TRIANGLE_LIST* ml, int outline) {
    const MODEL_D3D11_DRAW_CALLS& calls = Calls();
    MODEL_FRAME& f = *mesh->Frame;
    const MODEL& model = *f.Model;
    const MODEL_BASE& b = *model.Base;
    // Nothing to draw from without the list's record and its buffers.
    void* vertexBuffer = ml ? ModelListVertexBuffer(*ml, l, GRAPHICS_API_TYPE_D3D11)
                            : (l.VertexBuffer ? l.VertexBuffer->Objects[0] : nullptr);
    // Here the index buffer is Objects[1], and the vertex buffer is Objects[0] unless the model's
    // list record supplies its own.
    if (!l.VertexBuffer || !l.VertexBuffer->Objects[1] || !vertexBuffer) return;
    // The shader set-up gets the skin kind, so an instancing base's rigid list uses the four-bone
    // programs. A failed set-up skips the list.
    if (!calls.ShaderSetup(mesh, SkinKind(b, l), outline)) return;
    calls.SetIndexBuffer(l.VertexBuffer->Objects[1]);
    calls.SetVertexBuffer(vertexBuffer, l.VertexBuffer->Stride);
    // The outline pass draws its own index range from the same buffers.
    const int startIndex = outline ? l.OutlineStartIndex : l.StartIndex;
    const int indexCount = outline ? l.OutlineIndexCount : l.IndexCount;
    const int baseVertex = ml ? ModelListBaseVertex(*ml, l) : l.BaseVertex;

    // Free-bone lists get an identity world and are skinned on the CPU first. A nonzero result
    // from the skinning skips the draw.
    if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
        calls.SetIdentityWorld();
        if (calls.SkinFreeBoneList(f.FrameBase, &l, &f, ml) != 0) return;
        Draw(indexCount, startIndex, baseVertex);
        return;
    }
    // Without instancing there is one draw: a rigid list takes the frame's world, a skinned list
    // the frame's bone matrices.
    if (!b.Instancing) {
        if (l.VertexType == MODEL_VERTEX_RIGID)
            calls.SetFrameMatrix(&f.World);
        else
            calls.SetBoneMatrices(&f, &l);
        Draw(indexCount, startIndex, baseVertex);
        return;
    }
    // With instancing, matrices is refilled for each batch of copies. Each callback uploads batch
    // * perCopy matrices and multiplies the index count by the batch, so 300 indices and a batch
    // of 4 draw 1200 in one call.
    float matrices[kModelMaxDrawMatrices * 12] = {};
    DrawModelCopyBatches(model, f, l, matrices, [&](int batch, int perCopy) {
        calls.SetInstanceMatrices(matrices, batch * perCopy);
        Draw(indexCount * batch, startIndex, baseVertex);
    });
}

}  // namespace model_mesh_d3d11_detail

// Passing null goes back to the device table.
void SetModelD3D11DrawCallsForTesting(const MODEL_D3D11_DRAW_CALLS* calls) {
    model_mesh_d3d11_detail::g_testCalls = calls;
}

void Graphics_D3D11_Model_DrawMesh(MODEL_MESH* mesh, int list) {
    using namespace model_mesh_d3d11_detail;
    // Any missing link from mesh to model base, or a missing mesh base or material, draws nothing.
    if (!mesh || !mesh->Frame || !mesh->Frame->Model || !mesh->Frame->Model->Base || !mesh->MeshBase ||
        !mesh->Material)
        return;
    const MODEL_D3D11_DRAW_CALLS& calls = Calls();
    if (!calls.DeviceExists()) return;
    calls.SetTopology(4);  // triangle list
    // A failed material set-up skips both passes.
    if (!calls.SetupMaterial(mesh)) return;
    calls.SetupTextures(mesh);
    MODEL_MESH_BASE& mb = *mesh->MeshBase;
    const int count = mb.TriangleLists ? mb.TriangleListCount : 0;
    // Every list's Skinned flag is cleared on each draw, including lists outside the range drawn.
    for (int i = 0; i < count; ++i) mb.TriangleLists[i].Skinned = 0;
    // A list of 0 or more draws that one list, and a negative list draws all. With 5 lists, list 2
    // gives the range [2, 3), and list 7 gives first 7 and last 5, so nothing is drawn.
    const int first = list >= 0 ? list : 0, last = list >= 0 ? std::min(list + 1, count) : count;
    // Without the model's per-list records, each list draws from its base's own buffer and base
    // vertex.
    auto modelList = [&](int i) { return mesh->TriangleLists ? &mesh->TriangleLists[i] : nullptr; };
    const MODEL& model = *mesh->Frame->Model;

    // MainPassOff skips only the main pass; the outline pass below still runs.
    if (!model.MainPassOff)
        for (int i = first; i < last; ++i) DrawList(mesh, mb.TriangleLists[i], modelList(i), 0);

    const MODEL_MATERIAL& mat = *mesh->Material;
    // The material's own base wins over the mesh base's.
    const MODEL_MATERIAL_BASE* matBase = mat.MaterialBase ? mat.MaterialBase : mb.MaterialBase;
    const bool toon = matBase && (matBase->Type == 1 || matBase->Type == 2);
    // Outlines are drawn only for material types 1 and 2, not while a shadow map is drawing, and
    // not when the model turns them off.
    if (model.OutlineOff || !toon || ShadowMapSlotState.Drawing) return;
    // Both widths at or below 0.000001 count as no outline.
    if (!(mat.OutlineWidth > 0.000001f || mat.OutlineDotWidth > 0.000001f)) return;
    calls.SetupOutlineMaterial(mesh, ModelOutlineScreenWidth(mesh->Frame->World, mat.OutlineWidth, mat.OutlineDotWidth));
    // The outline draws with the white substitute in slot 0 in place of the mesh textures.
    calls.BindWhiteToSlot0();
    for (int i = first; i < last; ++i) {
        MODEL_TRIANGLE_LIST_BASE& l = mb.TriangleLists[i];
        // Lists without outline indices are skipped.
        if (l.OutlineIndexCount > 0) DrawList(mesh, l, modelList(i), 1);
    }
}

// Always returns 0, whatever the draw did.
int Graphics_D3D11_Platform_Model_DrawMesh(void* mesh, int list) {
    Graphics_D3D11_Model_DrawMesh(static_cast<MODEL_MESH*>(mesh), list);
    return 0;
}

}  // namespace VuDav

// The system-memory arrays the fixed-function road draws a triangle list
// from: the vertex copy (position, normal, the mesh record's colours and
// texture coordinates, two spare sets for the toon shading) and the outline
// vertices. Made once per list, freed with the list's work
// (Model_ReleaseTriangleListWork).
#include <cstdint>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/model/model_internal.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

namespace model_d3d9_copy_detail {

// The mesh vertex record of a list vertex, or null when its index lies
// outside the mesh's records.
const std::uint8_t* MeshRecord(const MODEL_TRIANGLE_LIST_BASE& l, int vertex) {
    const MODEL_MESH_BASE* mb = l.MeshBase;
    if (!mb || !mb->VertexRecords || !l.MeshVertexIndices) return nullptr;
    const int index = l.MeshVertexIndices[vertex];
    if (index < 0 || index >= mb->VertexCount) return nullptr;
    return static_cast<const std::uint8_t*>(mb->VertexRecords) + static_cast<std::size_t>(index) * mb->VertexRecordSize;
}

int TexCoordSets(const MODEL_MESH_BASE& mb) {
    return mb.TexCoordCount < 0 ? 0 : mb.TexCoordCount > kModelMaxTexCoordSets ? kModelMaxTexCoordSets : mb.TexCoordCount;
}

}  // namespace model_d3d9_copy_detail

bool Graphics_D3D9_Model_MakeVertexCopy(MODEL_TRIANGLE_LIST_BASE* list) {
    using namespace model_d3d9_copy_detail;
    if (list->FixedFunctionCopy) return true;
    if (!list->MeshBase) return false;
    const MODEL_MESH_BASE& mb = *list->MeshBase;
    const int n = TexCoordSets(mb);
    const int stride = (n + 4) * 16;
    const int count = list->VertexCount > 0 ? list->VertexCount : 0;
    auto* copy = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(count > 0 ? count : 1) * stride));
    if (!copy) return false;
    list->CopyStride = static_cast<std::uint16_t>(stride);
    // Sets the record really holds (its size may be short of the count).
    int sets = mb.VertexRecordSize >= kModelMeshVertexHeader ? (mb.VertexRecordSize - kModelMeshVertexHeader) / 8 : 0;
    if (sets > n) sets = n;
    const bool rigid = list->VertexType == MODEL_VERTEX_RIGID && list->SourceVertices;
    const std::uint8_t* source = rigid ? ModelSourceVertices(*list) : nullptr;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* v = copy + static_cast<std::size_t>(i) * stride;
        // Every set is (u, v, 1, 1); the two past the mesh's are the toon
        // shading's.
        for (int k = 0; k < n + 2; ++k) {
            static const float kOnes[2] = {1.0f, 1.0f};
            std::memcpy(v + 32 + 16 * k + 8, kOnes, 8);
        }
        if (rigid) {
            const std::uint8_t* s = source + static_cast<std::size_t>(i) * kModelRigidSourceSize;
            std::memcpy(v, s, 12);
            std::memcpy(v + 12, s + 16, 12);
        }
        const std::uint8_t* r = MeshRecord(*list, i);
        if (!r) continue;
        std::memcpy(v + 24, r + 8, 4);
        std::memcpy(v + 28, r + 12, 4);
        for (int k = 0; k < sets; ++k) std::memcpy(v + 32 + 16 * k, r + kModelMeshVertexHeader + 8 * k, 8);
    }
    list->FixedFunctionCopy = copy;
    return true;
}

bool Graphics_D3D9_Model_MakeOutlineVertices(MODEL_TRIANGLE_LIST_BASE* list) {
    if (list->OutlineVertices) return true;
    const int count = list->VertexCount > 0 ? list->VertexCount : 0;
    void* block = VD_ALLOC_ZEROED(static_cast<std::size_t>(count + 1) * 16);
    if (!block) return false;
    list->OutlineVertices = block;
    if (list->VertexType != MODEL_VERTEX_RIGID || !list->SourceVertices) return true;
    const MODEL_MATERIAL_BASE* matBase = list->MeshBase ? list->MeshBase->MaterialBase : nullptr;
    const float width = matBase ? matBase->OutlineWidth : 0.0f;
    const auto a = reinterpret_cast<std::uintptr_t>(block);
    auto* out = reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
    const std::uint8_t* source = ModelSourceVertices(*list);
    for (int i = 0; i < count; ++i) {
        float p[3], nrm[3], e[4] = {0, 0, 0, 0};
        const std::uint8_t* s = source + static_cast<std::size_t>(i) * kModelRigidSourceSize;
        std::memcpy(p, s, 12);
        std::memcpy(nrm, s + 16, 12);
        for (int k = 0; k < 3; ++k) e[k] = p[k] + nrm[k] * width;
        std::memcpy(out + static_cast<std::size_t>(i) * 16, e, 12);
    }
    return true;
}

}  // namespace VuDav

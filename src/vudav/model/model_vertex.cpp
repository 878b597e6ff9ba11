// The device vertex layouts: Direct3D 9's per kind and texture-coordinate
// slot, Direct3D 11's fixed two sets through its vertex writer.
#include "vudav/model/model_vertex.h"

#include <cstring>

namespace VuDav {

namespace vertex_detail {

// One source vertex as ReadSource reads it: Position points into the source array, while the
// weights and bones are filled only for four- and eight-bone skins and stay null or zero
// otherwise.
struct Source {
    const float* Position;
    const float* Weights0;
    const float* Weights1;
    int Bones0[4];
    int Bones1[4];
};

// Finds vertex i at the aligned source start plus i times the type's stride. Skinned vertices have
// weights from offset 0 (the second four at 16) and bone bytes at 44 and 60. Each bone index is
// shifted by raise so that a later copy uses its own block of bones.
Source ReadSource(const MODEL_TRIANGLE_LIST_BASE& l, int i, int raise) {
    const std::uint8_t* v = ModelSourceVertices(l) + static_cast<std::size_t>(i) * ModelSourceStride(l);
    Source s{};
    s.Position = reinterpret_cast<const float*>(v + ModelSourcePositionOffset(l));
    if (l.VertexType == MODEL_VERTEX_SKIN_4BONE || l.VertexType == MODEL_VERTEX_SKIN_8BONE) {
        s.Weights0 = reinterpret_cast<const float*>(v);
        for (int k = 0; k < 4; ++k) s.Bones0[k] = v[44 + k] + raise;
        if (l.VertexType == MODEL_VERTEX_SKIN_8BONE) {
            s.Weights1 = reinterpret_cast<const float*>(v + 16);
            for (int k = 0; k < 4; ++k) s.Bones1[k] = v[60 + k] + raise;
        }
    }
    return s;
}

void PutBytes(std::uint8_t* at, const void* data, std::size_t bytes) { std::memcpy(at, data, bytes); }

// Each bone index is written as a byte of three times its value, so bone 5 becomes 15.
void PutBoneBytes(std::uint8_t* at, const int* bones) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(bones[k] * 3);
}

}  // namespace vertex_detail

// Rounds the stored pointer up to the next 16-byte boundary: 0x1003 gives 0x1010, and 0x1010 stays
// as it is.
std::uint8_t* ModelSourceVertices(const MODEL_TRIANGLE_LIST_BASE& l) {
    const auto a = reinterpret_cast<std::uintptr_t>(l.SourceVertices);
    return reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
}

int ModelSourceStride(const MODEL_TRIANGLE_LIST_BASE& l) {
    switch (l.VertexType) {
        case MODEL_VERTEX_RIGID: return kModelRigidSourceSize;
        case MODEL_VERTEX_SKIN_4BONE: return kModelSkin4SourceSize;
        case MODEL_VERTEX_SKIN_8BONE: return kModelSkin8SourceSize;
        // Types other than the three fixed ones use the list's own free-bone stride.
        default: return l.FreeBoneStride;
    }
}

int ModelSourcePositionOffset(const MODEL_TRIANGLE_LIST_BASE& l) {
    switch (l.VertexType) {
        case MODEL_VERTEX_SKIN_4BONE: return 16;
        case MODEL_VERTEX_SKIN_8BONE: return 48;
        default: return 0;
    }
}

int ReadModelFreeBonePairs(const MODEL_TRIANGLE_LIST_BASE& l, int vertex, int* bones, float* weights) {
    const std::uint8_t* v = ModelSourceVertices(l) + static_cast<std::size_t>(vertex) * l.FreeBoneStride;
    int n = 0;
    // Pairs are 8 bytes, a 32-bit bone then a float weight, starting at kModelFreeBoneFirstPair.
    // Reading stops at MaxWeights, at a pair that would run past the stride, or at bone -1, which
    // is not stored or counted.
    for (; n < l.MaxWeights && kModelFreeBoneFirstPair + 8 * (n + 1) <= l.FreeBoneStride; ++n) {
        std::int32_t bone;
        std::memcpy(&bone, v + kModelFreeBoneFirstPair + 8 * n, 4);
        if (bone == -1) break;
        bones[n] = bone;
        std::memcpy(&weights[n], v + kModelFreeBoneFirstPair + 8 * n + 4, 4);
    }
    return n;
}

void WriteModelListVertices(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l, int device, int copy,
                            const float* deformed, std::uint8_t* out) {
    namespace vd = vertex_detail;
    const int kind = ModelListKind(b, l, device);
    if (kind < 0) return;
    // The kind packs three fields: the texture-coordinate set count in kind % 9, a tangent flag in
    // the next factor, and the skin form (0 none, 1 four bones, 2 eight) in kind / 18. Example:
    // kind 29 gives 2 sets, tangents and four bones.
    const int stride = ModelKindStride(device, kind);
    const int slot = kind % 9;
    const int tangent = (kind / 9) % 2;
    const int skin = kind / 18;
    const MODEL_MESH_BASE& mesh = *l.MeshBase;
    const MODEL_FRAME_BASE& frame = *mesh.FrameBase;
    const bool instancedRigid = l.VertexType == MODEL_VERTEX_RIGID && b.Instancing;
    // Skinned copies shift their bone indices by whole bone blocks, so copy 2 of a list using 10
    // bones reads its bones from 20 up.
    const int raise = l.VertexType == MODEL_VERTEX_RIGID ? 0 : copy * l.UsedBoneCount;
    static constexpr float kRigidWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < l.VertexCount; ++i) {
        std::uint8_t* v = out + static_cast<std::size_t>(i) * stride;
        const int meshVertex = l.MeshVertexIndices[i];
        const auto* record = reinterpret_cast<const MODEL_MESH_VERTEX*>(
            static_cast<const std::uint8_t*>(mesh.VertexRecords) + static_cast<std::size_t>(meshVertex) *
                                                                       mesh.VertexRecordSize);
        vd::Source s = vd::ReadSource(l, i, raise);
        // deformed holds six floats per mesh vertex and is indexed by the mesh vertex, not the
        // list vertex; only the first three, the position, are read.
        const float* position = deformed ? deformed + 6 * static_cast<std::size_t>(meshVertex) : s.Position;
        // Each normal index selects nine floats: normal, tangent, binormal.
        const float* n = frame.Normals + 9 * static_cast<std::size_t>(record->NormalIndex);
        const float* normal = n;
        const float* tan = tangent ? n + 3 : nullptr;
        const float* binormal = tangent ? n + 6 : nullptr;
        const float* weights0 = s.Weights0;
        const float* weights1 = s.Weights1;
        int* bones0 = s.Bones0;
        // Instanced rigid lists carry the copy number in the first bone slot with a weight of 1.
        if (instancedRigid) {
            bones0[0] = copy;
            weights0 = kRigidWeights;
        }
        const float* uv0 = mesh.TexCoordCount > 0 ? record->UV[0] : nullptr;
        const float* uv1 = mesh.TexCoordCount > 1 ? &record->UV[0][0] + 2 : nullptr;
        if (device == 2) {
            std::uint8_t* cursor = v;
            Graphics_D3D11_Model_WriteVertex(&cursor, position, normal, record->Diffuse, record->Specular, uv0, uv1,
                                             tan, binormal, skin >= 1 ? bones0 : nullptr,
                                             skin >= 1 ? weights0 : nullptr, skin == 2 ? s.Bones1 : nullptr,
                                             skin == 2 ? weights1 : nullptr);
            continue;
        }
        // Direct3D 9 order: position, then bone bytes and weights for skins, tangent and binormal,
        // normal, diffuse, specular, and one 16-byte set per slot. Example: four bones, tangents
        // and 2 sets end at 12 + 20 + 24 + 20 + 32 = 108 bytes.
        vd::PutBytes(v, position, 12);
        int at = 12;
        if (skin == 1) {
            vd::PutBoneBytes(v + 12, bones0);
            vd::PutBytes(v + 16, weights0, 16);
            at = 32;
        } else if (skin == 2) {
            vd::PutBoneBytes(v + 12, bones0);
            vd::PutBoneBytes(v + 16, s.Bones1);
            vd::PutBytes(v + 20, weights0, 16);
            vd::PutBytes(v + 36, weights1, 16);
            at = 52;
        }
        if (tangent) {
            vd::PutBytes(v + at, tan, 12);
            vd::PutBytes(v + at + 12, binormal, 12);
            at += 24;
        }
        vd::PutBytes(v + at, normal, 12);
        vd::PutBytes(v + at + 12, record->Diffuse, 4);
        vd::PutBytes(v + at + 16, record->Specular, 4);
        at += 20;
        for (int k = 0; k < slot; ++k) {
            // Slots past the mesh's own coordinate count repeat set 0; z and w are written as 1.
            const float* uv = &record->UV[0][0] + 2 * (k < mesh.TexCoordCount ? k : 0);
            const float set[4] = {uv[0], uv[1], 1.0f, 1.0f};
            vd::PutBytes(v + at + 16 * k, set, 16);
        }
    }
}

}  // namespace VuDav

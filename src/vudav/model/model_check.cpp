// The limits the renderer relies on and nothing in the records themselves
// enforces: every maker of a model must pass this check, and the vertex-
// buffer set-up refuses a base that fails it (its register uploads, index
// arithmetic and refresh stack would run past their ends otherwise).
#include <cstdint>
#include <cstring>

#include "vudav/model/model_internal.h"

namespace VuDav {

namespace check_detail {

// Keeps only the first failure's text. Fail always returns false, so a check can return its call
// directly and end at the first broken rule.
struct Checker {
    const char* Broken = nullptr;
    bool Fail(const char* what) {
        if (!Broken) Broken = what;
        return false;
    }
};

// True only when p is exactly an element of the array: at or after first, a whole number of
// elements on, and below count. For example, with first at 0x1000, size 16 and count 4: 0x1020 is
// element 2 (true), 0x1024 is off an element (false), and 0x1040 is element 4 (false). Null
// pointers and a count of 0 or less give false.
bool Inside(const void* p, const void* first, int count, std::size_t size) {
    if (!p || !first || count <= 0) return false;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto b = reinterpret_cast<std::uintptr_t>(first);
    return a >= b && (a - b) % size == 0 && (a - b) / size < static_cast<std::uintptr_t>(count);
}

// Rigid and skinned types use fixed sizes, while other types use the list's own FreeBoneStride,
// which CheckList checks further down.
int SourceStride(const MODEL_TRIANGLE_LIST_BASE& l) {
    switch (l.VertexType) {
        case MODEL_VERTEX_RIGID: return kModelRigidSourceSize;
        case MODEL_VERTEX_SKIN_4BONE: return kModelSkin4SourceSize;
        case MODEL_VERTEX_SKIN_8BONE: return kModelSkin8SourceSize;
        default: return l.FreeBoneStride;
    }
}

// Rounds up to the next 16-byte boundary, and an aligned address stays as it is; for example,
// 0x1003 becomes 0x1010.
const std::uint8_t* Aligned16(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<const std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
}

bool CheckList(Checker& c, const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l) {
    // The mesh must be an element of the base's meshes. Its FrameBase is dereferenced further
    // down, which is safe only because CheckMesh ran first.
    const MODEL_MESH_BASE* mesh = l.MeshBase;
    if (!Inside(mesh, b.Meshes, b.MeshCount, sizeof(MODEL_MESH_BASE))) return c.Fail("list mesh");
    if (l.IndexCount + l.OutlineIndexCount == 0) return c.Fail("index count");
    if (l.VertexType > MODEL_VERTEX_SKIN_FREEBONE) return c.Fail("vertex type");
    if (l.VertexCount <= 0 || !l.MeshVertexIndices || !l.SourceVertices) return c.Fail("vertex count");
    // Counts are multiplied in long long so products with copies cannot overflow int.
    const long long copies = b.Instancing ? l.CopiesPerDraw : 1;
    if (copies < 1 || copies > kModelMaxUsedBones) return c.Fail("copies per draw");
    // The >= tests match the chaining test in AssignLists, so any list that passes fits in a
    // freshly chained record.
    if (static_cast<long long>(l.VertexCount) * copies >= kModelBufferVertexLimit) return c.Fail("vertex limit");
    if ((static_cast<long long>(l.IndexCount) + l.OutlineIndexCount) * copies >= kModelBufferIndexLimit)
        return c.Fail("index limit");
    // The highest stored index is VertexCount * copies - 1, so a limit of 65536 keeps it at or
    // below 65535 after the copy offsets.
    if (static_cast<long long>(l.VertexCount) * copies > 65536) return c.Fail("16-bit reach");
    if ((l.IndexCount && !l.Indices) || (l.OutlineIndexCount && !l.OutlineIndices)) return c.Fail("index array");
    // Each index must stay below one copy's vertex count, because the copy offset is added only
    // when the indices are written.
    for (int i = 0; i < l.IndexCount; ++i)
        if (l.Indices[i] >= l.VertexCount) return c.Fail("vertex index");
    for (int i = 0; i < l.OutlineIndexCount; ++i)
        if (l.OutlineIndices[i] >= l.VertexCount) return c.Fail("vertex index");
    for (int i = 0; i < l.VertexCount; ++i)
        if (l.MeshVertexIndices[i] < 0 || l.MeshVertexIndices[i] >= mesh->VertexCount) return c.Fail("mesh vertex index");
    const MODEL_FRAME_BASE* frame = mesh->FrameBase;
    const bool skinned = l.VertexType == MODEL_VERTEX_SKIN_4BONE || l.VertexType == MODEL_VERTEX_SKIN_8BONE;
    // Used-bone entries must name bone pointers of the mesh's frame.
    if (skinned) {
        if (l.UsedBoneCount < 0 || l.UsedBoneCount > kModelMaxUsedBones) return c.Fail("used bones");
        for (int i = 0; i < l.UsedBoneCount; ++i)
            if (l.UsedBones[i] < 0 || l.UsedBones[i] >= frame->BonePointerCount) return c.Fail("used-bone index");
    }
    // One draw's registers hold every copy's matrices.
    if (b.Instancing && copies * b.MatricesPerCopy > kModelMaxUsedBones) return c.Fail("matrices per draw");
    // A free-bone stride must hold MaxWeights eight-byte pairs starting at kModelFreeBoneFirstPair
    // and be a multiple of 4.
    const int stride = SourceStride(l);
    if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
        if (l.MaxWeights < 0 || stride < kModelFreeBoneFirstPair + 8 * l.MaxWeights || stride % 4 != 0)
            return c.Fail("free-bone stride");
    }
    // Source vertices are walked from the aligned address in steps of the type's stride.
    const std::uint8_t* src = Aligned16(l.SourceVertices);
    for (int i = 0; i < l.VertexCount; ++i) {
        const std::uint8_t* v = src + static_cast<std::size_t>(i) * stride;
        // A 4-bone vertex has one group of four index bytes and an 8-bone vertex has two. Each
        // byte must be below UsedBoneCount, or below 1 (only 0 allowed) when no bones are listed.
        if (l.VertexType == MODEL_VERTEX_SKIN_4BONE || l.VertexType == MODEL_VERTEX_SKIN_8BONE) {
            const int groups = l.VertexType == MODEL_VERTEX_SKIN_8BONE ? 2 : 1;
            for (int g = 0; g < groups; ++g)
                for (int k = 0; k < 4; ++k)
                    if (v[(g ? 60 : 44) + k] >= (l.UsedBoneCount > 0 ? l.UsedBoneCount : 1))
                        return c.Fail("bone index");
        } else if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
            for (int k = 0; k < l.MaxWeights; ++k) {
                std::int32_t bone;
                std::memcpy(&bone, v + kModelFreeBoneFirstPair + 8 * k, 4);
                // A bone of -1 ends the vertex's pairs early, and any other value must name one of
                // the frame's bone pointers.
                if (bone == -1) break;
                if (bone < 0 || bone >= frame->BonePointerCount) return c.Fail("bone index");
            }
        }
    }
    return true;
}

// The frame and material must be elements of the base's arrays. A vertex record must hold the
// header plus 8 bytes per texture-coordinate set and be a multiple of 4. The lists must form a run
// inside the base's list array; for example, with 10 lists, a start at 8 with 3 lists reaches 11
// and fails.
bool CheckMesh(Checker& c, const MODEL_BASE& b, const MODEL_MESH_BASE& m) {
    if (!Inside(m.FrameBase, b.Frames, b.FrameCount, sizeof(MODEL_FRAME_BASE))) return c.Fail("mesh frame");
    if (!Inside(m.MaterialBase, b.MaterialBases, b.MaterialCount, sizeof(MODEL_MATERIAL_BASE)))
        return c.Fail("mesh material");
    if (m.TexCoordCount < 0 || m.TexCoordCount > kModelMaxTexCoordSets) return c.Fail("texture-coordinate sets");
    if (m.VertexCount < 0 || (m.VertexCount > 0 && !m.VertexRecords)) return c.Fail("mesh vertices");
    if (m.VertexRecordSize < kModelMeshVertexHeader + 8 * m.TexCoordCount || m.VertexRecordSize % 4 != 0)
        return c.Fail("mesh vertex size");
    if (m.TriangleListCount < 0 ||
        (m.TriangleListCount > 0 &&
         (!Inside(m.TriangleLists, b.TriangleLists, b.TriangleListCount, sizeof(MODEL_TRIANGLE_LIST_BASE)) ||
          (m.TriangleLists - b.TriangleLists) + m.TriangleListCount > b.TriangleListCount)))
        return c.Fail("mesh lists");
    const MODEL_FRAME_BASE& f = *m.FrameBase;
    // Each mesh vertex's position and normal indices must lie within its frame's counts, which
    // CheckFrame has already checked.
    for (int k = 0; k < m.VertexCount; ++k) {
        const auto* v = reinterpret_cast<const MODEL_MESH_VERTEX*>(static_cast<const std::uint8_t*>(m.VertexRecords) +
                                                                    static_cast<std::size_t>(k) * m.VertexRecordSize);
        if (v->PositionIndex < 0 || v->PositionIndex >= f.PositionCount) return c.Fail("position index");
        if (v->NormalIndex < 0 || v->NormalIndex >= f.NormalCount) return c.Fail("normal index");
    }
    return true;
}

bool CheckFrame(Checker& c, const MODEL_BASE& b, const MODEL_FRAME_BASE& f) {
    // The frame's meshes must form a run inside the base's mesh array, tested like the mesh lists
    // in CheckMesh.
    if (f.MeshCount < 0 || (f.MeshCount > 0 && (!Inside(f.MeshBases, b.Meshes, b.MeshCount, sizeof(MODEL_MESH_BASE)) ||
                                                (f.MeshBases - b.Meshes) + f.MeshCount > b.MeshCount)))
        return c.Fail("frame meshes");
    if (f.BonePointerCount < 0 || f.ShapeCount < 0) return c.Fail("frame counts");
    // Positions need a stride of at least 12 bytes that is a multiple of 4.
    if (f.PositionCount < 0 || (f.PositionCount > 0 && (!f.Positions || f.PositionStride < 12 || f.PositionStride % 4)))
        return c.Fail("positions");
    if (f.NormalCount < 0 || (f.NormalCount > 0 && !f.Normals)) return c.Fail("normals");
    return true;
}

bool CheckShapes(Checker& c, const MODEL_BASE& b) {
    for (int s = 0; s < b.ShapeCount; ++s) {
        const MODEL_SHAPE_BASE& shape = b.Shapes[s];
        if (shape.MeshCount < 0 || (shape.MeshCount > 0 && !shape.Meshes)) return c.Fail("shape meshes");
        for (int i = 0; i < shape.MeshCount; ++i) {
            const MODEL_SHAPE_MESH& sm = shape.Meshes[i];
            if (!Inside(sm.MeshBase, b.Meshes, b.MeshCount, sizeof(MODEL_MESH_BASE))) return c.Fail("shape mesh");
            if (sm.DeltaCount < 0 || (sm.DeltaCount > 0 && !sm.Deltas)) return c.Fail("shape deltas");
            // Every delta must name a vertex of its own mesh.
            for (int d = 0; d < sm.DeltaCount; ++d)
                if (sm.Deltas[d].Vertex < 0 || sm.Deltas[d].Vertex >= sm.MeshBase->VertexCount)
                    return c.Fail("shape vertex");
        }
    }
    return true;
}

bool CheckModel(Checker& c, const MODEL_BASE& b, const MODEL& m) {
    // The model must belong to this base, and its frame array is indexed with the base's frame
    // count.
    if (m.Base != &b || !m.Frames || (b.MeshCount > 0 && !m.Meshes)) return c.Fail("model arrays");
    for (int i = 0; i < b.FrameCount; ++i) {
        const MODEL_FRAME& f = m.Frames[i];
        // Each null link is allowed, while each non-null link must be an element of this model's
        // frame array.
        for (const MODEL_FRAME* link : {f.Parent, f.FirstChild, f.NextSibling})
            if (link && !Inside(link, m.Frames, b.FrameCount, sizeof(MODEL_FRAME))) return c.Fail("frame link");
        for (int k = 0; k < b.Frames[i].ShapeCount; ++k) {
            // Shape states are required only for frames whose base frame has shapes.
            if (!f.ShapeStates) return c.Fail("shape states");
            const MODEL_SHAPE_BASE* s = f.ShapeStates[k].Shape;
            if (s && !Inside(s, b.Shapes, b.ShapeCount, sizeof(MODEL_SHAPE_BASE))) return c.Fail("shape state");
        }
        for (int k = 0; k < b.Frames[i].BonePointerCount; ++k) {
            if (!f.BonePointers) return c.Fail("bone pointers");
            // Bone pointers must be elements of the model's skin matrices. With instancing they
            // must also fall within the first MatricesPerCopy of them.
            if (!Inside(f.BonePointers[k], m.SkinMatrices, m.SkinMatrixCount, sizeof(MODEL_SKIN_MATRIX)))
                return c.Fail("bone pointer");
            if (b.Instancing && f.BonePointers[k] - m.SkinMatrices >= b.MatricesPerCopy)
                return c.Fail("bone pointer");
        }
    }
    // Every frame reaches the top within the refresh stack's depth: no
    // cycles, no deeper hierarchies.
    for (int i = 0; i < b.FrameCount; ++i) {
        // The depth includes the frame itself. A parent cycle keeps raising it until the limit, so
        // this walk always ends.
        int depth = 0;
        for (const MODEL_FRAME* f = &m.Frames[i]; f; f = f->Parent)
            if (++depth > kModelMaxFrameDepth) return c.Fail("frame depth");
    }
    // The child and sibling links agree with the parents: each frame is
    // reached once from the top list.
    int reached = 0;
    // The reached counter adds the top frames and then each frame's children. Bounding each walk
    // by FrameCount ends sibling cycles. For example, with 3 frames, one top frame and two
    // children give 1 + 2 = 3 and pass, while a frame listed both as top and as child makes the
    // total 4 and fails.
    for (const MODEL_FRAME* top = m.FirstTopFrame; top; top = top->NextSibling) {
        if (top->Parent || ++reached > b.FrameCount) return c.Fail("frame links");
    }
    for (int i = 0; i < b.FrameCount; ++i) {
        int children = 0;
        for (const MODEL_FRAME* ch = m.Frames[i].FirstChild; ch; ch = ch->NextSibling)
            if (ch->Parent != &m.Frames[i] || ++children > b.FrameCount) return c.Fail("frame links");
        reached += children;
    }
    if (reached != b.FrameCount) return c.Fail("frame links");
    return true;
}

}  // namespace check_detail

// Gives 0 or -1 and, when what is given, stores the first failure's text or null there. The order
// matters: frames are checked before meshes, meshes before lists, and lists before shapes, because
// later checks dereference the frame and mesh pointers that earlier checks proved to be elements.
// The lambda lets each step return at the first failure.
int CheckModelRecords(const MODEL_BASE* base, const MODEL* model, const char** what) {
    check_detail::Checker c;
    const char* broken = nullptr;
    [&] {
        if (!base) return c.Fail("base");
        const MODEL_BASE& b = *base;
        if (b.FrameCount < 0 || b.MeshCount < 0 || b.TriangleListCount < 0 || b.MaterialCount < 0 ||
            b.ShapeCount < 0)
            return c.Fail("counts");
        if ((b.FrameCount && !b.Frames) || (b.MeshCount && !b.Meshes) || (b.TriangleListCount && !b.TriangleLists) ||
            (b.MaterialCount && !b.MaterialBases) || (b.ShapeCount && !b.Shapes))
            return c.Fail("arrays");
        // With instancing, each copy's matrix block holds the frame matrices from
        // FrameMatrixOffset on. For example, 5 frames at offset 3 need MatricesPerCopy of at least
        // 8.
        if (b.Instancing && (b.MatricesPerCopy <= 0 || b.FrameMatrixOffset < 0 ||
                             static_cast<long long>(b.FrameMatrixOffset) + b.FrameCount > b.MatricesPerCopy))
            return c.Fail("matrices per copy");
        for (int i = 0; i < b.FrameCount; ++i)
            if (!check_detail::CheckFrame(c, b, b.Frames[i])) return false;
        for (int i = 0; i < b.MeshCount; ++i)
            if (!check_detail::CheckMesh(c, b, b.Meshes[i])) return false;
        for (int i = 0; i < b.TriangleListCount; ++i)
            if (!check_detail::CheckList(c, b, b.TriangleLists[i])) return false;
        if (!check_detail::CheckShapes(c, b)) return false;
        // The model is checked only when one is given; without it only the base records are
        // checked.
        if (model && !check_detail::CheckModel(c, b, *model)) return false;
        return true;
    }();
    broken = c.Broken;
    if (what) *what = broken;
    return broken ? -1 : 0;
}

}  // namespace VuDav

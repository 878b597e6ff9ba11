// Shape deformation: a model's meshes with shapes are drawn from positions
// the CPU recomputes when a weight or the shape buffers changed, held per
// model in buffers of its own (or, on Direct3D 9 without a buffer, in a
// deformed copy of the list's source vertices).
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

namespace shapes_detail {

// A shape whose summed weight falls below this is not applied, so a zero or negative weight leaves
// the reset vertices as they are.
constexpr float kLeastWeight = 0.0000001f;

// The lists of the model's shape meshes: every list of every has-shape
// mesh of every frame that has shapes, with the model's record for it.
template <typename Step>
bool ForEachShapeList(MODEL* m, Step step) {
    MODEL_BASE& b = *m->Base;
    for (int f = 0; f < b.FrameCount; ++f) {
        const MODEL_FRAME_BASE& fb = b.Frames[f];
        if (fb.ShapeCount <= 0) continue;
        for (int k = 0; k < fb.MeshCount; ++k) {
            MODEL_MESH_BASE& mesh = fb.MeshBases[k];
            if (!mesh.HasShape) continue;
            for (int t = 0; t < mesh.TriangleListCount; ++t) {
                MODEL_TRIANGLE_LIST_BASE& l = mesh.TriangleLists[t];
                // The list's position in the base's flat TriangleLists array picks the model's
                // matching record, which needs mesh.TriangleLists to point into b.TriangleLists.
                MODEL_TRIANGLE_LIST& record = m->TriangleLists[&l - b.TriangleLists];
                // A step that returns false ends the walk at once, and the whole call then returns
                // false.
                if (!step(f, l, record)) return false;
            }
        }
    }
    return true;
}

// A rigid list counts as shader-drawn when vertex buffers are available; every other vertex type
// counts when shaders are.
bool ShaderList(const MODEL_TRIANGLE_LIST_BASE& l, int hardware, int shaders) {
    return l.VertexType == MODEL_VERTEX_RIGID ? hardware != 0 : shaders != 0;
}

// Restores a mesh's deformed copy to the frame's undeformed data before shapes are added. Each
// vertex takes six floats: three for position, then three for normal.
void ResetMesh(const MODEL_BASE& b, MODEL_MESH& mesh) {
    const MODEL_MESH_BASE& mb = *mesh.MeshBase;
    const MODEL_FRAME_BASE& fb = *mb.FrameBase;
    if (!mesh.DeformedVertices) return;
    for (int k = 0; k < mb.VertexCount; ++k) {
        // Vertex records are VertexRecordSize bytes apart, so each one is reached by byte offset;
        // for example, k = 2 with 20-byte records starts 40 bytes in.
        const auto* record = reinterpret_cast<const MODEL_MESH_VERTEX*>(
            static_cast<const std::uint8_t*>(mb.VertexRecords) + static_cast<std::size_t>(k) * mb.VertexRecordSize);
        const auto* position = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(fb.Positions) +
                                                              static_cast<std::size_t>(record->PositionIndex) *
                                                                  fb.PositionStride);
        float* d = mesh.DeformedVertices + 6 * static_cast<std::size_t>(k);
        // 12 bytes is three floats. A position is found with the frame's byte stride, while a
        // normal is found 9 floats per NormalIndex.
        std::memcpy(d, position, 12);
        std::memcpy(d + 3, fb.Normals + 9 * static_cast<std::size_t>(record->NormalIndex), 12);
    }
    (void)b;
}

// In mode 0 the stored weight gains BlendRate times ShapeRates[s] from each in-use attach slot
// that is not NoShapes and has rates; any other mode returns the stored weight alone. For example,
// 0.2 plus one slot with BlendRate 0.5 and rate 0.6 gives 0.5.
float ShapeWeight(const MODEL& m, const MODEL_FRAME& frame, int s) {
    const MODEL_SHAPE_STATE& state = frame.ShapeStates[s];
    float weight = state.Weight;
    if (state.Mode != 0) return weight;
    for (int slot = 0; slot < m.AttachSlotCount && m.AttachSlots && frame.AttachEntries; ++slot) {
        const MODEL_FRAME_ATTACH& entry = frame.AttachEntries[slot];
        if (!entry.InUse || m.AttachSlots[slot].NoShapes || !entry.ShapeRates) continue;
        weight += entry.BlendRate * entry.ShapeRates[s];
    }
    return weight;
}

// Adds each delta, scaled by weight, onto the deformed copy. Deltas accumulate, so the mesh must
// be reset first or shapes would compound from one update to the next. Meshes without a copy are
// skipped.
void ApplyShape(MODEL* m, const MODEL_SHAPE_BASE& shape, float weight) {
    const MODEL_BASE& b = *m->Base;
    for (int i = 0; i < shape.MeshCount; ++i) {
        const MODEL_SHAPE_MESH& sm = shape.Meshes[i];
        MODEL_MESH& mesh = m->Meshes[sm.MeshBase - b.Meshes];
        if (!mesh.DeformedVertices) continue;
        for (int d = 0; d < sm.DeltaCount; ++d) {
            const MODEL_SHAPE_DELTA& delta = sm.Deltas[d];
            float* v = mesh.DeformedVertices + 6 * static_cast<std::size_t>(delta.Vertex);
            for (int c = 0; c < 3; ++c) {
                v[c] += delta.Position[c] * weight;
                v[3 + c] += delta.Normal[c] * weight;
            }
        }
    }
}

// The device upload of one list of a changed frame.
void UploadList(MODEL* m, const MODEL_TRIANGLE_LIST_BASE& l, MODEL_TRIANGLE_LIST& record, int device, int hardware,
                int shaders) {
    const MODEL_BASE& b = *m->Base;
    const MODEL_MESH& mesh = m->Meshes[l.MeshBase - b.Meshes];
    const float* deformed = mesh.DeformedVertices;
    MODEL_TRIANGLE_LIST_HOLDER* holder = record.Holder;
    if (!deformed) return;
    // On device 2, free-bone skinned lists only refresh the holder's packed three-float positions,
    // gathered through MeshVertexIndices from the six-float entries.
    if (device == 2 && l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
        if (!holder || !holder->Positions) return;
        for (int i = 0; i < l.VertexCount; ++i)
            std::memcpy(holder->Positions + 3 * static_cast<std::size_t>(i),
                        deformed + 6 * static_cast<std::size_t>(l.MeshVertexIndices[i]), 12);
        return;
    }
    // For buffer-drawn lists, the whole list is rewritten into a shared work buffer of stride
    // times vertex count bytes, then copied into the holder's buffer. If the work buffer cannot be
    // set up, this list is skipped.
    if (device == 2 || ShaderList(l, hardware, shaders)) {
        if (!holder || !holder->Buffer || !l.VertexBuffer) return;
        const int stride = l.VertexBuffer->Stride;
        const int bytes = stride * l.VertexCount;
        if (Graphics_D3D11_Model_SetupWorkBuffer(bytes) < 0) return;
        auto* work = static_cast<std::uint8_t*>(Graphics_D3D11_Model_WorkBuffer());
        WriteModelListVertices(b, l, device, 0, deformed, work);
        Graphics_Platform_Model_FillBuffer(holder->Buffer, work, bytes, device == 1 ? 1 : 0, 0);
        return;
    }
    // Direct3D 9's fixed-function lists: positions into the deformed copy.
    if ((holder && holder->Buffer) || !record.DeformedSource) return;
    const auto a = reinterpret_cast<std::uintptr_t>(record.DeformedSource);
    // The source vertices begin at the first 16-byte boundary inside DeformedSource; for example,
    // an address ending in 0x24 becomes 0x33 after adding 15, then 0x30 after masking.
    auto* source = reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
    const int stride = ModelSourceStride(l);
    const int offset = ModelSourcePositionOffset(l);
    // Only the 12 position bytes at offset within each vertex are overwritten; the vertex's other
    // attributes stay as they were.
    for (int i = 0; i < l.VertexCount; ++i)
        std::memcpy(source + static_cast<std::size_t>(i) * stride + offset,
                    deformed + 6 * static_cast<std::size_t>(l.MeshVertexIndices[i]), 12);
}

}  // namespace shapes_detail

// Creates per-list storage for deformed vertices on each shape list that has a holder, and marks
// the model and frame so the next update fills it. Device 0 needs nothing, and neither does device
// 1 with no vertex buffers and no shaders; both return 0.
int Model_SetupShapeVertexBuffer(int model, int asyncThread) {
    if (!ModelSystemState.Initialized) return -1;
    MODEL* m = GetModelEntry(model);
    if (!m || !m->Base) return -1;
    const int device = ModelDeviceType();
    const int hardware = Graphics_Platform_Model_NoVertexBuffers() == 0 ? 1 : 0;
    const int shaders = GraphicsSystemState.GraphicsShadersAvailable;
    if (device == 1 && !hardware && !shaders) return 0;
    if (device == 0) return 0;
    const bool done = shapes_detail::ForEachShapeList(
        m, [&](int f, const MODEL_TRIANGLE_LIST_BASE& l, MODEL_TRIANGLE_LIST& record) {
            MODEL_TRIANGLE_LIST_HOLDER* holder = record.Holder;
            if (!holder) return true;
            if (device == 1) {
                // On device 1 only shader-drawn lists get a buffer, created with the FVF value
                // kept in the source buffer's first Objects slot. A failed creation there leaves
                // the list without a buffer but does not stop the walk.
                if (!shapes_detail::ShaderList(l, hardware, shaders) || holder->Buffer || !l.VertexBuffer) return true;
                const auto fvf = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(l.VertexBuffer->Objects[0]));
                if (Graphics_Platform_Model_CreateBuffer(0, l.VertexBuffer->Stride * l.VertexCount, fvf, 1,
                                                         &holder->Buffer, asyncThread) < 0)
                    holder->Buffer = nullptr;
            } else if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
                if (holder->Positions) return true;
                holder->Positions = static_cast<float*>(VD_ALLOC(static_cast<std::size_t>(l.VertexCount) * 12));
                // An allocation failure stops the walk and makes the call return -1. Lists handled
                // before it keep their storage.
                if (!holder->Positions) return false;
            } else {
                if (holder->Buffer || !l.VertexBuffer) return true;
                // On other devices, a creation that fails or yields no buffer stops the walk with
                // -1.
                if (Graphics_Platform_Model_CreateBuffer(0, l.VertexBuffer->Stride * l.VertexCount, 0, 0,
                                                         &holder->Buffer, asyncThread) < 0 ||
                    !holder->Buffer) {
                    holder->Buffer = nullptr;
                    return false;
                }
            }
            // Lists that already had storage returned earlier. Only lists set up now, plus failed
            // attempts on device 1, mark their frame for upload.
            m->ShapeVerticesDirty = 1;
            m->Frames[f].ShapesChanged = 1;
            return true;
        });
    return done ? 0 : -1;
}

// Resets the changed meshes, adds each active shape's deltas, then uploads every list of each
// changed frame. The dirty flag is cleared at the start, so a call with nothing pending returns at
// once.
void Model_UpdateShapeVertices(int model) {
    if (!ModelSystemState.Initialized) return;
    MODEL* m = GetModelEntry(model);
    if (!m || !m->Base || !m->ShapeVerticesDirty) return;
    m->ShapeVerticesDirty = 0;
    MODEL_BASE& b = *m->Base;
    const int device = ModelDeviceType();
    const int hardware = Graphics_Platform_Model_NoVertexBuffers() == 0 ? 1 : 0;
    const int shaders = GraphicsSystemState.GraphicsShadersAvailable;
    for (int i = 0; i < b.MeshCount; ++i) {
        MODEL_MESH& mesh = m->Meshes[i];
        if (b.Meshes[i].HasShape && mesh.Frame && mesh.Frame->ShapesChanged) shapes_detail::ResetMesh(b, mesh);
    }
    for (int f = 0; f < b.FrameCount; ++f) {
        MODEL_FRAME& frame = m->Frames[f];
        const MODEL_FRAME_BASE& fb = b.Frames[f];
        if (fb.ShapeCount <= 0 || !frame.ShapesChanged) continue;
        // Clearing the flag here means the frame is uploaded again only after something sets it
        // again.
        frame.ShapesChanged = 0;
        // With ShapesOff set, or with no shape states, the reset positions are uploaded with no
        // shapes applied.
        if (!m->ShapesOff && frame.ShapeStates) {
            for (int s = 0; s < fb.ShapeCount; ++s) {
                const MODEL_SHAPE_STATE& state = frame.ShapeStates[s];
                // Only states in mode 0 or 1 that have a shape are applied.
                if ((state.Mode != 0 && state.Mode != 1) || !state.Shape) continue;
                const float weight = shapes_detail::ShapeWeight(*m, frame, s);
                if (weight >= shapes_detail::kLeastWeight) shapes_detail::ApplyShape(m, *state.Shape, weight);
            }
        }
        for (int k = 0; k < fb.MeshCount; ++k) {
            MODEL_MESH_BASE& mesh = fb.MeshBases[k];
            if (!mesh.HasShape) continue;
            for (int t = 0; t < mesh.TriangleListCount; ++t) {
                MODEL_TRIANGLE_LIST_BASE& l = mesh.TriangleLists[t];
                shapes_detail::UploadList(m, l, m->TriangleLists[&l - b.TriangleLists], device, hardware, shaders);
            }
        }
    }
}

// Frees each list holder's device buffer and position array. The entry is looked up directly, so
// an async load is not finished first. A model with no base or no list records returns 0.
int Model_TerminateShapeVertexBuffer(int model) {
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_MODEL);
    if (!t || !t->Initialized || model < 0 || (model & HANDLE_TYPE_MASK) != t->TypeBits) return -1;
    auto* m = reinterpret_cast<MODEL*>(GetHandleEntry(model));
    if (!m) return -1;
    if (!m->Base || !m->TriangleLists) return 0;
    for (int i = 0; i < m->Base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST_HOLDER* holder = m->TriangleLists[i].Holder;
        if (!holder) continue;
        if (holder->Buffer) Graphics_Platform_Model_ReleaseBuffer(holder->Buffer, 0);
        holder->Buffer = nullptr;
        if (holder->Positions) VD_FREE(holder->Positions);
        holder->Positions = nullptr;
    }
    return 0;
}

}  // namespace VuDav

// The vertex and index buffers of a model base on each device, read back
// from the buffers the null device holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_renderer_fixture.h"
#include "vudav/base/memory_testing.h"
#include "vudav/model/model_vertex.h"

namespace model_buffers_test {

using namespace VuDav;
using model_renderer_test::ModelRenderer;
using model_renderer_test::ReadAt;
using model_renderer_test::RecordIndices;
using model_renderer_test::RecordVertices;
using test_support::ModelDesc;
using test_support::ModelListDesc;

// Short names for the two device types used by the layout rows and the device loops.
constexpr int kD3D9 = GRAPHICS_API_TYPE_D3D9;
constexpr int kD3D11 = GRAPHICS_API_TYPE_D3D11;

// Where each member sits in a device vertex; -1 where the layout has none.
struct Layout {
    const char* name;
    int device;
    int type;
    bool normalMap;
    int texCoords;  // of the mesh
    int stride;
    // Byte offsets from the start of a device vertex; sets is where the first texture set begins,
    // each later set 16 bytes on, and setCount is how many sets the vertex carries.
    int normal, tangent, binormal, diffuse, specular, sets, setCount;
    // Offsets of the first and second groups of four bone bytes and of 16 weight bytes; only the
    // eight-bone rows have second groups.
    int bones0, weights0, bones1, weights1;
};

// The device layouts, one row per kind and device.
const Layout kLayouts[] = {
    {"9 rigid", kD3D9, 0, false, 2, 96, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
    {"9 rigid one set", kD3D9, 0, false, 1, 96, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
    {"9 rigid no set", kD3D9, 0, false, 0, 64, 12, -1, -1, 24, 28, 32, 0, -1, -1, -1, -1},
    {"9 rigid normal map", kD3D9, 0, true, 2, 88, 36, 12, 24, 48, 52, 56, 2, -1, -1, -1, -1},
    {"9 four-bone", kD3D9, 1, false, 2, 84, 32, -1, -1, 44, 48, 52, 2, 12, 16, -1, -1},
    {"9 four-bone normal map", kD3D9, 1, true, 3, 124, 56, 32, 44, 68, 72, 76, 3, 12, 16, -1, -1},
    {"9 eight-bone", kD3D9, 2, false, 2, 104, 52, -1, -1, 64, 68, 72, 2, 12, 20, 16, 36},
    {"9 eight-bone normal map", kD3D9, 2, true, 2, 128, 76, 52, 64, 88, 92, 96, 2, 12, 20, 16, 36},
    {"11 rigid", kD3D11, 0, false, 2, 64, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
    {"11 rigid one set", kD3D11, 0, false, 1, 64, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
    {"11 rigid no set", kD3D11, 0, false, 0, 64, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
    {"11 rigid normal map", kD3D11, 0, true, 3, 88, 12, 64, 76, 24, 28, 32, 2, -1, -1, -1, -1},
    {"11 four-bone", kD3D11, 1, false, 2, 84, 12, -1, -1, 24, 28, 32, 2, 64, 68, -1, -1},
    {"11 four-bone normal map", kD3D11, 1, true, 2, 108, 12, 64, 76, 24, 28, 32, 2, 88, 92, -1, -1},
    {"11 eight-bone", kD3D11, 2, false, 2, 104, 12, -1, -1, 24, 28, 32, 2, 64, 68, 84, 88},
    {"11 eight-bone normal map", kD3D11, 2, true, 2, 128, 12, 64, 76, 24, 28, 32, 2, 88, 92, 108, 112},
    {"11 free-bone", kD3D11, 3, false, 2, 64, 12, -1, -1, 24, 28, 32, 2, -1, -1, -1, -1},
};

TEST_F(ModelRenderer, VertexContentsFollowTheLayoutOfEachKindOnEachDevice) {
    for (const Layout& k : kLayouts) {
        SCOPED_TRACE(k.name);
        // Each row selects its device before its model is made.
        UseDevice(k.device);
        ModelDesc d;
        d.materials[0].normalMap = k.normalMap;
        // The mesh carries the row's texture-coordinate count, and the list uses bones 1, 0 and 2
        // with up to three weights.
        d.meshes[0] = {.texCoords = k.texCoords, .vertices = 5};
        d.lists[0] = {.type = k.type, .vertices = 5, .usedBones = {1, 0, 2}, .maxWeights = 3};
        test_support::MadeModel& m = Make(d);
        Model_SetupVertexBuffer(m.base, 0);
        const MODEL_BASE& b = *m.Base();
        ASSERT_EQ(b.VertexBuffersReady, 1);
        const MODEL_TRIANGLE_LIST_BASE& l = b.TriangleLists[0];
        ASSERT_NE(l.VertexBuffer, nullptr);
        EXPECT_EQ(l.VertexBuffer->Stride, k.stride);
        // Reads back the vertex bytes the null device holds for this record.
        const std::uint8_t* bytes = RecordVertices(l.VertexBuffer, k.device);
        ASSERT_NE(bytes, nullptr);
        const MODEL_MESH_BASE& mesh = *l.MeshBase;
        for (int i = 0; i < l.VertexCount; ++i) {
            SCOPED_TRACE(i);
            // A list's vertices start at its BaseVertex within the shared record, so vertex i sits
            // at stride × (BaseVertex + i).
            const std::uint8_t* v = bytes + static_cast<std::size_t>(l.BaseVertex + i) * k.stride;
            const std::uint8_t* src = ModelSourceVertices(l) + static_cast<std::size_t>(i) * ModelSourceStride(l);
            // The mesh record for this vertex is reached through the list's index into the mesh's
            // vertex records, stepping by the record size the mesh gives.
            const auto* rec = reinterpret_cast<const MODEL_MESH_VERTEX*>(
                static_cast<const std::uint8_t*>(mesh.VertexRecords) +
                static_cast<std::size_t>(l.MeshVertexIndices[i]) * mesh.VertexRecordSize);
            // Nine floats per normal entry, read below as normal, tangent and binormal in that
            // order.
            const float* normals = mesh.FrameBase->Normals + 9 * rec->NormalIndex;
            // The first 12 bytes of every layout are the position, copied unchanged from the
            // source vertex.
            EXPECT_EQ(std::memcmp(v, src + ModelSourcePositionOffset(l), 12), 0);
            EXPECT_EQ(std::memcmp(v + k.normal, normals, 12), 0);
            // Only the normal-map rows carry a tangent and a binormal.
            if (k.tangent >= 0) {
                EXPECT_EQ(std::memcmp(v + k.tangent, normals + 3, 12), 0);
                EXPECT_EQ(std::memcmp(v + k.binormal, normals + 6, 12), 0);
            }
            for (int c = 0; c < 4; ++c) {
                // Direct3D 11 swaps red and blue.
                const int from = k.device == kD3D11 && c != 1 && c != 3 ? 2 - c : c;
                EXPECT_EQ(v[k.diffuse + c], rec->Diffuse[from]);
                EXPECT_EQ(v[k.specular + c], rec->Specular[from]);
            }
            for (int s = 0; s < k.setCount; ++s) {
                // Picks the source UV pair for set s: with no mesh coordinates every set reads 0;
                // set s uses pair s while the mesh has it, otherwise pair 0. Example: with
                // texCoords 1 and two sets, set 1 repeats pair 0.
                const int pair = k.texCoords == 0 ? -1 : s < k.texCoords ? s : 0;
                const float* uv = &rec->UV[0][0] + 2 * (pair < 0 ? 0 : pair);
                EXPECT_FLOAT_EQ(ReadAt<float>(v, k.sets + 16 * s), pair < 0 ? 0.0f : uv[0]);
                EXPECT_FLOAT_EQ(ReadAt<float>(v, k.sets + 16 * s + 4), pair < 0 ? 0.0f : uv[1]);
                // The last two floats of every set are 1.0.
                EXPECT_FLOAT_EQ(ReadAt<float>(v, k.sets + 16 * s + 8), 1.0f);
                EXPECT_FLOAT_EQ(ReadAt<float>(v, k.sets + 16 * s + 12), 1.0f);
            }
            // Source bone bytes sit at 44 and 60, and each device bone byte must be three times
            // its source byte.
            for (const auto& [at, from] : {std::pair{k.bones0, 44}, std::pair{k.bones1, 60}})
                if (at >= 0) {
                    for (int b4 = 0; b4 < 4; ++b4) EXPECT_EQ(v[at + b4], src[from + b4] * 3);
                }
            // Weights are copied as raw bytes from the start of the source vertex, and the second
            // group from 16 bytes on.
            if (k.weights0 >= 0) { EXPECT_EQ(std::memcmp(v + k.weights0, src, 16), 0); }
            if (k.weights1 >= 0) { EXPECT_EQ(std::memcmp(v + k.weights1, src + 16, 16), 0); }
        }
        // Each row's model is deleted before the next row changes device.
        Delete(m);
    }
}

// Two rigid lists of the same kind land in one record, one after the other.
TEST_F(ModelRenderer, ListsShareTheRecordOfTheirKind) {
    UseDevice(kD3D9);
    ModelDesc d;
    d.meshes[0].vertices = 8;
    // The first list has six indices and three outline indices, so the second list's indices start
    // at 9 and its vertices at 5.
    d.lists = {{.vertices = 5, .indices = {0, 1, 2, 2, 3, 4}, .outline = {0, 1, 2}}, {.vertices = 4}};
    test_support::MadeModel& m = Make(d);
    Model_SetupVertexBuffer(m.base, 0);
    const MODEL_BASE& b = *m.Base();
    ASSERT_EQ(b.VertexBuffersReady, 1);
    EXPECT_EQ(b.VertexBufferCount, 1);
    // Kind slot 2 holds exactly one record, and both lists point at it.
    EXPECT_EQ(b.KindRecordCount[2], 1);
    const MODEL_TRIANGLE_LIST_BASE& first = b.TriangleLists[0];
    const MODEL_TRIANGLE_LIST_BASE& second = b.TriangleLists[1];
    EXPECT_EQ(first.VertexBuffer, b.KindFirst[2]);
    EXPECT_EQ(second.VertexBuffer, b.KindFirst[2]);
    EXPECT_EQ(second.BaseVertex, 5);
    EXPECT_EQ(second.StartIndex, 9);
    // The outline indices follow the first list's own six triangle indices.
    EXPECT_EQ(first.OutlineStartIndex, 6);
    const std::uint16_t* indices = RecordIndices(b.KindFirst[2], kD3D9);
    const std::vector<std::uint16_t> all(indices, indices + 12);
    // Indices stay relative to each list, since BaseVertex carries the offset: the second list's
    // entries read 0, 1, 2 and not 5, 6, 7.
    EXPECT_EQ(all, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 4, 0, 1, 2, 0, 1, 2}));
}

TEST_F(ModelRenderer, ARecordClosesBeforeItsVertexLimit) {
    struct Case {
        int lastVertices;
        int records;
    };
    // Worked example: five lists of 65536 plus 65535 make 393215 vertices and fit one record, with
    // the last list at base 5 × 65536 = 327680; with 65536 in the last list it opens a second
    // record at base 0.
    for (const Case c : {Case{65536, 2}, Case{65535, 1}}) {
        SCOPED_TRACE(c.lastVertices);
        ModelDesc d;
        // Six lists of 65536 vertices each; only the size of the last one varies by case.
        d.lists.assign(6, ModelListDesc{.vertices = 65536});
        d.lists[5].vertices = c.lastVertices;
        test_support::MadeModel& m = Make(d);
        Model_SetupVertexBuffer(m.base, 0);
        const MODEL_BASE& b = *m.Base();
        ASSERT_EQ(b.VertexBuffersReady, 1);
        EXPECT_EQ(b.KindRecordCount[2], c.records);
        EXPECT_EQ(b.TriangleLists[5].VertexBuffer, b.KindLast[2]);
        EXPECT_EQ(b.TriangleLists[5].BaseVertex, c.records == 2 ? 0 : 5 * 65536);
        // The records of a kind form a doubly linked list from KindFirst to KindLast.
        if (c.records == 2) {
            EXPECT_EQ(b.KindFirst[2]->Next, b.KindLast[2]);
            EXPECT_EQ(b.KindLast[2]->Prev, b.KindFirst[2]);
        }
        Delete(m);
    }
}

TEST_F(ModelRenderer, WithoutShadersDirect3D9KeepsOnlyPlainRigidRecords) {
    UseDevice(kD3D9);
    // With shaders marked unavailable, only the plain rigid list keeps a buffer; the four-bone and
    // free-bone lists get none.
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    ModelDesc d;
    d.lists = {{}, {.type = MODEL_VERTEX_SKIN_4BONE, .usedBones = {0}}, {.type = MODEL_VERTEX_SKIN_FREEBONE}};
    test_support::MadeModel& m = Make(d);
    Model_SetupVertexBuffer(m.base, 0);
    const MODEL_BASE& b = *m.Base();
    ASSERT_EQ(b.VertexBuffersReady, 1);
    EXPECT_NE(b.TriangleLists[0].VertexBuffer, nullptr);
    EXPECT_EQ(b.TriangleLists[1].VertexBuffer, nullptr);
    EXPECT_EQ(b.TriangleLists[2].VertexBuffer, nullptr);
    EXPECT_EQ(b.VertexBufferCount, 1);
    EXPECT_EQ(b.KindFirst[ModelLayoutKind(2, 0, 1)], nullptr);
    EXPECT_EQ(b.KindRecordCount[ModelLayoutKind(2, 0, 1)], 0);
    // Two device buffers stay live for the one rigid record.
    EXPECT_EQ(NullGraphicsBackend_ModelBuffersLive(), 2);
}

TEST_F(ModelRenderer, ASecondSetUpBuildsNothingAndOneAfterTheReleaseBuildsAgain) {
    test_support::MadeModel& m = Make(ModelDesc{});
    Model_SetupVertexBuffer(m.base, 0);
    // One set-up makes two CreateBuffer calls for this model.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_CreateBuffer"), 2u);
    // A repeated set-up on a ready base creates nothing more.
    Model_SetupVertexBuffer(m.base, 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_CreateBuffer"), 2u);
    // Release clears the ready flag and each list's buffer pointer, and frees every device buffer.
    EXPECT_EQ(Model_TerminateVertexBuffer(m.base), 0);
    EXPECT_EQ(m.Base()->VertexBuffersReady, 0);
    EXPECT_EQ(m.Base()->TriangleLists[0].VertexBuffer, nullptr);
    EXPECT_EQ(NullGraphicsBackend_ModelBuffersLive(), 0);
    // After a release, set-up builds again, which brings the create count to 4.
    Model_SetupVertexBuffer(m.base, 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_CreateBuffer"), 4u);
    EXPECT_EQ(m.Base()->VertexBuffersReady, 1);
    // A handle of -1 is refused with -1.
    EXPECT_EQ(Model_TerminateVertexBuffer(-1), -1);
}

TEST_F(ModelRenderer, InstancedCopiesRaiseTheirBoneIndicesAndIndices) {
    for (const int device : {kD3D9, kD3D11}) {
        SCOPED_TRACE(device);
        UseDevice(device);
        ModelDesc d;
        // Instancing with 13 matrices per copy, and four copies of each list.
        d.instancing = true;
        d.matricesPerCopy = 13;
        d.frames[0].bonePointers = 8;
        d.meshes[0].vertices = 6;
        // Each copy holds 6 vertices, so each copy's indices are raised by another 6 and copy 2's
        // are 12 higher.
        d.lists = {{.vertices = 6, .indices = {0, 1, 2, 3, 4, 5}, .outline = {5, 4, 3}, .copies = 4},
                   {.type = MODEL_VERTEX_SKIN_4BONE, .vertices = 6, .usedBones = {0, 1, 2, 3, 4}, .copies = 4}};
        test_support::MadeModel& m = Make(d);
        Model_SetupVertexBuffer(m.base, 0);
        const MODEL_BASE& b = *m.Base();
        ASSERT_EQ(b.VertexBuffersReady, 1);
        // Both are four-bone kinds; the rigid list leads.
        const MODEL_TRIANGLE_LIST_BASE& rigid = b.TriangleLists[0];
        const MODEL_TRIANGLE_LIST_BASE& skin = b.TriangleLists[1];
        ASSERT_EQ(rigid.VertexBuffer, skin.VertexBuffer);
        const int stride = rigid.VertexBuffer->Stride;
        // The first bone byte sits at 12 on Direct3D 9 and at 64 on Direct3D 11, as in the
        // four-bone rows of kLayouts.
        const int boneAt = device == kD3D9 ? 12 : 64;
        const std::uint8_t* bytes = RecordVertices(rigid.VertexBuffer, device);
        // Copy 2 begins 2 × 6 vertices after the list's base.
        const std::uint8_t* copy2 = bytes + static_cast<std::size_t>(rigid.BaseVertex + 2 * 6) * stride;
        for (int i = 0; i < 6; ++i) {
            // In copy 2 each rigid vertex expects a first bone byte of 6, a second of 0, and a
            // first weight of 1.0.
            EXPECT_EQ(copy2[i * stride + boneAt], 6);
            EXPECT_EQ(copy2[i * stride + boneAt + 1], 0);
            EXPECT_FLOAT_EQ(ReadAt<float>(copy2 + i * stride, boneAt + 4), 1.0f);
        }
        const std::uint16_t* indices = RecordIndices(rigid.VertexBuffer, device);
        // Worked example: triangle index i of copy 2 sits at StartIndex + 12 + i and reads i + 12.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[rigid.StartIndex + 2 * 6 + i], i + 12);
        // Outlines follow the triangle indices of all four copies, 4 × 6 = 24 entries on.
        EXPECT_EQ(rigid.OutlineStartIndex, rigid.StartIndex + 24);
        // Copy 2's outline starts 2 × 3 entries in, and its first index is 5 raised by 12.
        EXPECT_EQ(indices[rigid.OutlineStartIndex + 2 * 3], 5 + 12);
        const std::uint8_t* skinCopy2 = bytes + static_cast<std::size_t>(skin.BaseVertex + 2 * 6) * stride;
        const std::uint8_t* src = ModelSourceVertices(skin);
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(skinCopy2[i * stride + boneAt + k], (src[i * 48 + 44 + k] + 10) * 3);
        Delete(m);
    }
}

// Every failing buffer creation, fill or allocation leaves the base not
// ready with nothing held.
TEST_F(ModelRenderer, AFailureAtAnyStepLeavesNothingBuilt) {
    // On each device the same two sweeps run over a model with a rigid list, an eight-bone list, a
    // three-vertex list and a shape.
    for (const int device : {kD3D9, kD3D11}) {
        UseDevice(device);
        ModelDesc d;
        d.lists = {{}, {.type = MODEL_VERTEX_SKIN_8BONE, .usedBones = {0}}, {.mesh = 0, .vertices = 3}};
        d.shapes = {{.deltas = {{0, 1, {1, 0, 0}, {0, 0, 0}}}}};
        d.meshes[0].hasShape = true;
        // Device steps are failed one at a time, 1, 2, 3 and on, until a step number the set-up
        // never reaches lets it finish and ends the loop.
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            // A fresh model each round, so nothing from an earlier failure carries over.
            test_support::MadeModel& m = Make(d);
            NullGraphicsBackend_FailModelBufferStep(step);
            Model_SetupVertexBuffer(m.base, 0);
            // No live device buffer after the call is taken as the sign that this step's failure
            // stopped the set-up.
            const bool failed = NullGraphicsBackend_ModelBuffersLive() == 0;
            NullGraphicsBackend_FailModelBufferStep(0);
            if (failed) {
                EXPECT_EQ(m.Base()->VertexBuffersReady, 0);
                EXPECT_EQ(m.Base()->VertexBufferCount, 0);
            }
            Delete(m);
            // Deleting the model must leave no device buffer live, whether the set-up failed or
            // not.
            EXPECT_EQ(NullGraphicsBackend_ModelBuffersLive(), 0);
            if (!failed) break;
        }
        // Then each allocation is failed in turn the same way, until the set-up gets through to
        // ready.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            test_support::MadeModel& m = Make(d);
            SetFailingAllocationForTesting(nth);
            Model_SetupVertexBuffer(m.base, 0);
            SetFailingAllocationForTesting(0);
            const bool ready = m.Base()->VertexBuffersReady == 1;
            if (!ready) {
                EXPECT_EQ(m.Base()->VertexBufferCount, 0);
                EXPECT_EQ(NullGraphicsBackend_ModelBuffersLive(), 0);
            }
            Delete(m);
            if (ready) break;
        }
    }
}

// Two models of different kinds; releasing and rebuilding all buffers, as after a device reset,
// must give byte-identical contents.
TEST_F(ModelRenderer, ADeviceResetRebuildsTheSameBuffers) {
    ModelDesc first;
    first.lists = {{}, {.type = MODEL_VERTEX_SKIN_4BONE, .vertices = 3, .usedBones = {1, 0}}};
    first.meshes[0].hasShape = true;
    first.shapes = {{.deltas = {{0, 2, {0, 1, 0}, {0, 0, 0}}}}};
    ModelDesc second;
    second.materials[0].normalMap = true;
    second.lists[0].type = MODEL_VERTEX_SKIN_8BONE;
    second.lists[0].usedBones = {0, 1, 2};
    for (const int device : {kD3D9, kD3D11}) {
        SCOPED_TRACE(device);
        UseDevice(device);
        test_support::MadeModel& a = Make(first);
        test_support::MadeModel& b = Make(second);
        // Builds buffers for every model at once.
        ASSERT_EQ(SetupAllModelVertexBuffers(0), 0);
        // Collects each record's vertex bytes and then its index bytes, in kind order for model a
        // and then model b, so two snapshots compare entry by entry.
        auto snapshot = [&] {
            std::vector<std::vector<std::uint8_t>> all;
            for (const test_support::MadeModel* m : {&a, &b})
                for (int kind = 0; kind < kModelLayoutKinds; ++kind)
                    for (const MODEL_VERTEX_BUFFER* r = m->Base()->KindFirst[kind]; r; r = r->Next) {
                        const std::uint8_t* v = RecordVertices(r, device);
                        const auto* i = reinterpret_cast<const std::uint8_t*>(RecordIndices(r, device));
                        all.emplace_back(v, v + static_cast<std::size_t>(r->VertexCount) * r->Stride);
                        // Indices are 16-bit, two bytes each.
                        all.emplace_back(i, i + static_cast<std::size_t>(r->IndexCount) * 2);
                    }
            return all;
        };
        const auto before = snapshot();
        // Three records across the two models, with two entries each.
        ASSERT_EQ(before.size(), 6u);
        // Releasing everything leaves no device buffer live.
        EXPECT_EQ(TerminateAllModelVertexBuffers(), 0);
        EXPECT_EQ(NullGraphicsBackend_ModelBuffersLive(), 0);
        ASSERT_EQ(SetupAllModelVertexBuffers(0), 0);
        EXPECT_EQ(snapshot(), before);
        Delete(a);
        Delete(b);
    }
}

}  // namespace model_buffers_test

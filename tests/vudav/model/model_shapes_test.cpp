// Shape deformation: weights by mode, shapes off, shapes adding, the
// update that finds nothing changed, and where each device's deformed
// positions land.
#include <gtest/gtest.h>

#include <vector>

#include "model_renderer_fixture.h"
#include "vudav/model/model_vertex.h"

namespace model_shapes_test {

using namespace VuDav;
using model_renderer_test::ModelRenderer;
using model_renderer_test::ReadAt;
using test_support::ModelDesc;

// One mesh with shapes: shape 0 moves vertices 0 and 1, shape 1 vertex 1.
ModelDesc ShapedModel() {
    ModelDesc d;
    // One attach slot and a shaped mesh with three lists: rigid, free-bone with two weights, and
    // four-bone with bones 0 and 1.
    d.attachSlots = 1;
    d.meshes[0].hasShape = true;
    d.lists = {{.vertices = 4, .indices = {0, 1, 2, 1, 2, 3}},
               {.type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 4, .maxWeights = 2},
               {.type = MODEL_VERTEX_SKIN_4BONE, .vertices = 4, .usedBones = {0, 1}}};
    // Shape 0 moves vertices 0 and 1 by 2 in x. Shape 1 moves vertex 1 by 10 in x. Vertex 2 is in
    // neither shape.
    d.shapes = {{.deltas = {{0, 0, {2, 4, 6}, {1, 0, 0}}, {0, 1, {2, 4, 6}, {0, 0, 0}}}},
                {.deltas = {{0, 1, {10, 0, 0}, {0, 0, 0}}}}};
    return d;
}

// The base position of mesh vertex k (frame 0's position array).
std::vector<float> BasePosition(const MODEL_BASE& b, int k) {
    const MODEL_MESH_BASE& mesh = b.Meshes[0];
    // Follows the vertex record's PositionIndex into frame base positions spaced PositionStride
    // bytes apart.
    const auto* rec = reinterpret_cast<const MODEL_MESH_VERTEX*>(static_cast<const std::uint8_t*>(mesh.VertexRecords) +
                                                                  static_cast<std::size_t>(k) * mesh.VertexRecordSize);
    const auto* p = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(mesh.FrameBase->Positions) +
                                                   static_cast<std::size_t>(rec->PositionIndex) *
                                                       mesh.FrameBase->PositionStride);
    return {p[0], p[1], p[2]};
}

std::vector<float> Deformed(const MODEL& m, int k) {
    // Deformed vertices take six floats each, and the position comes first.
    const float* d = m.Meshes[0].DeformedVertices + 6 * k;
    return {d[0], d[1], d[2]};
}

// Sets both flags that the update must clear, forcing it to recompute.
void Touch(MODEL& m) {
    m.ShapeVerticesDirty = 1;
    m.Frames[0].ShapesChanged = 1;
}

TEST_F(ModelRenderer, ShapeWeightsFollowTheirMode) {
    test_support::MadeModel& made = Make(ShapedModel());
    Model_SetupVertexBuffer(made.base, 0);
    MODEL& m = *made.Model();
    const MODEL_BASE& b = *made.Base();
    // The slot drives shape 0 at full rate.
    static const float rates[2] = {1.0f, 1.0f};
    // Per the comment above, the slot drives shape 0 at full rate. Only mode 0 takes this into
    // account.
    m.Frames[0].AttachEntries[0] = {1, 1.0f, rates};
    struct Case {
        const char* name;
        int mode0;
        float weight0;
        int mode1;
        float weight1;
        bool shapesOff;
        bool slotOff;
        float vertex0X, vertex1X;  // added to the base x
    };
    // Worked x offsets: mode 1 at 0.5 gives 0.5 * 2 = 1; mode 0 at 0.5 plus rate 1 gives 1.5 * 2 =
    // 3; two shapes give 2 for vertex 0 and 2 + 0.5 * 10 = 7 for vertex 1.
    const Case cases[] = {
        {"mode 1 at 0.5 ignores the animation", 1, 0.5f, 2, 0.0f, false, false, 1.0f, 1.0f},
        {"mode 2 leaves base positions", 2, 1.0f, 2, 1.0f, false, false, 0.0f, 0.0f},
        {"mode 0 adds the slot's rate", 0, 0.5f, 2, 0.0f, false, false, 3.0f, 3.0f},
        {"a slot kept from shapes adds nothing", 0, 0.5f, 2, 0.0f, false, true, 1.0f, 1.0f},
        {"two shapes add", 1, 1.0f, 1, 0.5f, false, false, 2.0f, 7.0f},
        {"shapes off restores", 1, 1.0f, 1, 1.0f, true, false, 0.0f, 0.0f},
        {"a weight below the least is not applied", 1, 0.00000005f, 2, 0.0f, false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.Frames[0].ShapeStates[0] = {&b.Shapes[0], c.mode0, c.weight0};
        m.Frames[0].ShapeStates[1] = {&b.Shapes[1], c.mode1, c.weight1};
        m.ShapesOff = c.shapesOff ? 1 : 0;
        m.AttachSlots[0].NoShapes = c.slotOff ? 1 : 0;
        Touch(m);
        Model_UpdateShapeVertices(made.model);
        // The update clears both flags it was given.
        EXPECT_EQ(m.ShapeVerticesDirty, 0);
        EXPECT_EQ(m.Frames[0].ShapesChanged, 0);
        EXPECT_FLOAT_EQ(Deformed(m, 0)[0], BasePosition(b, 0)[0] + c.vertex0X);
        EXPECT_FLOAT_EQ(Deformed(m, 1)[0], BasePosition(b, 1)[0] + c.vertex1X);
        // Vertex 2 lies in no shape, so it must keep its base position exactly.
        EXPECT_EQ(Deformed(m, 2), BasePosition(b, 2));
    }
}

TEST_F(ModelRenderer, AnUpdateWithNothingChangedUploadsNothing) {
    test_support::MadeModel& made = Make(ShapedModel());
    Model_SetupVertexBuffer(made.base, 0);
    MODEL& m = *made.Model();
    m.Frames[0].ShapeStates[0].Weight = 1.0f;
    NullGraphicsBackend_ClearCalls();
    Model_UpdateShapeVertices(made.model);
    // The first update after the weight change fills two buffers. The second finds nothing changed
    // and fills none.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_FillBuffer"), 2u);
    NullGraphicsBackend_ClearCalls();
    Model_UpdateShapeVertices(made.model);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Model_FillBuffer"), 0u);
}

TEST_F(ModelRenderer, DeformedPositionsReachEachDevicesCopies) {
    for (const int device : {GRAPHICS_API_TYPE_D3D9, GRAPHICS_API_TYPE_D3D11}) {
        SCOPED_TRACE(device);
        UseDevice(device);
        // Direct3D 9 with hardware vertex processing but no shaders: the
        // rigid list gets a buffer of the model's own, the four-bone list
        // the deformed source copy.
        GraphicsSystemState.GraphicsShadersAvailable = device == GRAPHICS_API_TYPE_D3D11 ? 1 : 0;
        test_support::MadeModel& made = Make(ShapedModel());
        Model_SetupVertexBuffer(made.base, 0);
        MODEL& m = *made.Model();
        const MODEL_BASE& b = *made.Base();
        m.Frames[0].ShapeStates[0].Weight = 1.0f;
        Touch(m);
        Model_UpdateShapeVertices(made.model);
        for (int li = 0; li < 3; ++li) {
            const MODEL_TRIANGLE_LIST_BASE& l = b.TriangleLists[li];
            const MODEL_TRIANGLE_LIST& r = m.TriangleLists[li];
            for (int i = 0; i < l.VertexCount; ++i) {
                SCOPED_TRACE(li * 10 + i);
                const std::vector<float> want = Deformed(m, l.MeshVertexIndices[i]);
                const float* got = nullptr;
                // Rigid lists, and four-bone lists when device is 2, are read from the holder's
                // own buffer at the list's vertex stride.
                if (l.VertexType == MODEL_VERTEX_RIGID || (device == 2 && l.VertexType == MODEL_VERTEX_SKIN_4BONE)) {
                    ASSERT_NE(r.Holder->Buffer, nullptr);
                    const std::uint8_t* bytes = NullGraphicsBackend_ModelBufferBytes(r.Holder->Buffer, nullptr);
                    got = reinterpret_cast<const float*>(bytes + static_cast<std::size_t>(i) * l.VertexBuffer->Stride);
                } else if (device == 2) {
                    ASSERT_NE(r.Holder->Positions, nullptr);
                    got = r.Holder->Positions + 3 * i;
                } else if (l.VertexType == MODEL_VERTEX_SKIN_4BONE) {
                    const auto a = reinterpret_cast<std::uintptr_t>(r.DeformedSource);
                    // Rounds DeformedSource up to a 16-byte boundary; for example, 0x1004 becomes
                    // 0x1010. Each vertex there takes 48 bytes, with its position at offset 16.
                    const auto* src = reinterpret_cast<const std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
                    got = reinterpret_cast<const float*>(src + i * 48 + 16);
                } else {
                    continue;  // Direct3D 9 free-bone lists: neither buffer nor shaders
                }
                EXPECT_EQ(std::vector<float>(got, got + 3), want);
            }
        }
        // Frees the model so the next device starts from a fresh one.
        Delete(made);
    }
}

}  // namespace model_shapes_test

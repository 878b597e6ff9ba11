// The records the renderer reads: the factory's models keep the renderer's
// limits, broken descriptions are refused by name, the skinning rule and
// the Direct3D 11 vertex writer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model_renderer_fixture.h"
#include "vudav/model/model_vertex.h"

namespace model_records_test {

using namespace VuDav;
using model_renderer_test::ModelRenderer;
using test_support::ModelDesc;
using test_support::ModelListDesc;

// One of each vertex type with used bones, outlines, shapes and a child frame.
ModelDesc EveryKind() {
    ModelDesc d;
    // Frame 1 is a child of frame 0. Material 1 has type 1 and a normal map. Mesh 0 carries a
    // shape, and mesh 1 uses three coordinate sets.
    d.frames = {{}, {.parent = 0}};
    d.materials = {{}, {.type = 1, .normalMap = true}};
    d.meshes = {{.frame = 0, .material = 0, .texCoords = 1, .vertices = 6, .hasShape = true},
                {.frame = 1, .material = 1, .texCoords = 3, .vertices = 6}};
    // One list of each vertex type: rigid with an outline, four-bone and eight-bone with used
    // bones, and free-bone with up to three weights.
    d.lists = {{.mesh = 0, .vertices = 6, .indices = {0, 1, 2, 3, 4, 5}, .outline = {0, 1, 2}},
               {.mesh = 0, .type = MODEL_VERTEX_SKIN_4BONE, .vertices = 5, .usedBones = {0, 1, 2}},
               {.mesh = 1, .type = MODEL_VERTEX_SKIN_8BONE, .vertices = 4, .usedBones = {3, 2, 1, 0}},
               {.mesh = 1, .type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 7, .maxWeights = 3}};
    d.shapes = {{.frame = 0, .deltas = {{0, 1, {1, 2, 3}, {0, 0, 1}}}}};
    return d;
}

TEST_F(ModelRenderer, FactoryModelsPassTheCheck) {
    // The instanced variant gives every list four copies at six matrices per copy. All three
    // descriptions must pass with 0, and `what` is printed if one fails.
    ModelDesc instanced = EveryKind();
    instanced.instancing = true;
    instanced.matricesPerCopy = 6;
    for (ModelListDesc& l : instanced.lists) l.copies = 4;
    for (const ModelDesc& d : {ModelDesc{}, EveryKind(), instanced}) {
        test_support::MadeModel& m = Make(d);
        const char* what = nullptr;
        EXPECT_EQ(CheckModelRecords(m.Base(), m.Model(), &what), 0) << what;
    }
}

// Each description breaks one limit; the check names it.
TEST_F(ModelRenderer, BrokenDescriptionsAreRefusedByTheirLimit) {
    struct Case {
        const char* limit;
        std::function<void(ModelDesc&)> breakIt;
    };
    // Every case starts from a default ModelDesc and changes one thing.
    const Case cases[] = {
        {"index count", [](ModelDesc& d) { d.lists[0].indices.clear(); }},
        {"vertex limit", [](ModelDesc& d) { d.lists[0].vertices = 393216; }},
        {"index limit",
         [](ModelDesc& d) {
             // Seven copies of a list whose indices and outline are each 65535 long must be
             // refused as the index limit.
             d.instancing = true;
             d.matricesPerCopy = 2;
             d.lists[0].copies = 7;
             d.lists[0].indices.assign(65535, 0);
             d.lists[0].outline.assign(65535, 0);
         }},
        {"16-bit reach", [](ModelDesc& d) { d.lists[0].vertices = 65537; }},
        {"used bones",
         [](ModelDesc& d) {
             d.lists[0].type = MODEL_VERTEX_SKIN_4BONE;
             // 55 used bones on a four-bone list are refused.
             d.lists[0].usedBones.assign(55, 0);
         }},
        {"matrices per draw",
         [](ModelDesc& d) {
             // Five matrices per copy times eleven copies is 55 matrices per draw, the same count
             // refused for used bones above.
             d.instancing = true;
             d.matricesPerCopy = 5;
             d.lists[0].copies = 11;
         }},
        {"used-bone index",
         [](ModelDesc& d) {
             d.lists[0].type = MODEL_VERTEX_SKIN_8BONE;
             // An eight-bone list whose used-bone entry 4 is refused as the used-bone index.
             d.lists[0].usedBones = {0, 4};
         }},
        {"bone index",
         [](ModelDesc& d) {
             d.lists[0].type = MODEL_VERTEX_SKIN_4BONE;
             d.lists[0].usedBones = {0, 1};
             // With only two used bones, a vertex naming bone 2 is out of range.
             d.lists[0].boneOverride = 2;
         }},
        {"bone index",
         [](ModelDesc& d) {
             d.lists[0].type = MODEL_VERTEX_SKIN_FREEBONE;
             d.lists[0].boneOverride = 4;
         }},
        {"free-bone stride",
         [](ModelDesc& d) {
             d.lists[0].type = MODEL_VERTEX_SKIN_FREEBONE;
             d.lists[0].maxWeights = 3;
             // A free-bone stride of 48 with three weights is refused by its own name.
             d.lists[0].freeBoneStride = 48;
         }},
        {"position index", [](ModelDesc& d) { d.frames[0].positions = 0; }},
        {"normal index", [](ModelDesc& d) { d.frames[0].normals = 0; }},
        {"mesh vertex index", [](ModelDesc& d) { d.lists[0].meshVertices = {0, 1, 4}; }},
        {"vertex index", [](ModelDesc& d) { d.lists[0].indices = {0, 1, 4}; }},
        {"texture-coordinate sets", [](ModelDesc& d) { d.meshes[0].texCoords = 9; }},
        {"frame depth",
         [](ModelDesc& d) {
             // Frames 0 and 1 name each other as parent, a cycle.
             d.frames.resize(2);
             d.frames[0].parent = 1;
             d.frames[1].parent = 0;
         }},
        {"frame depth",
         [](ModelDesc& d) {
             // A chain of 1026 frames, each the child of the one before, is refused as too deep.
             d.frames.resize(1026);
             for (int i = 1; i < 1026; ++i) d.frames[i].parent = i - 1;
         }},
        {"shape vertex",
         [](ModelDesc& d) { d.shapes = {{.frame = 0, .deltas = {{0, 4, {1, 0, 0}, {0, 0, 0}}}}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ModelDesc d;
        c.breakIt(d);
        test_support::MadeModel& m = Make(d);
        const char* what = nullptr;
        // The check returns -1 and sets `what` to the name of the broken limit.
        ASSERT_EQ(CheckModelRecords(m.Base(), m.Model(), &what), -1);
        EXPECT_EQ(std::string(what), c.limit);
        // The set-up refuses the base: nothing is built.
        Model_SetupVertexBuffer(m.base, 0);
        EXPECT_EQ(m.Base()->VertexBuffersReady, 0);
        EXPECT_EQ(m.Base()->VertexBufferCount, 0);
        // Frees each case's model before the next case makes its own.
        Delete(m);
    }
}

TEST(ModelSkinning, AFirstWeightOfOneTakesItsBoneAlone) {
    MODEL_MATRIX3X4 first{}, second{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            first.M[r][c] = static_cast<float>(r * 4 + c);
            second.M[r][c] = 100.0f;
        }
    const MODEL_MATRIX3X4* bones[2] = {&first, &second};
    // The first weight is exactly 1.0, so the result must equal the first bone bit for bit, even
    // though the second weight is 0.5.
    const float whole[2] = {1.0f, 0.5f};
    MODEL_MATRIX3X4 out{};
    BlendModelSkinMatrix(bones, whole, 2, &out);
    EXPECT_EQ(std::memcmp(&out, &first, sizeof out), 0);
    // Below 1.0 every non-zero weight counts; a zero weight's bone is not read.
    const MODEL_MATRIX3X4* withNull[3] = {&first, &second, nullptr};
    const float shared[3] = {0.5f, 0.5f, 0.0f};
    BlendModelSkinMatrix(withNull, shared, 3, &out);
    // 0.5 * 0 + 0.5 * 100 = 50. For M[2][3], the first bone holds 2 * 4 + 3 = 11, giving 5.5 + 50.
    EXPECT_FLOAT_EQ(out.M[0][0], 50.0f);
    EXPECT_FLOAT_EQ(out.M[2][3], 0.5f * 11.0f + 50.0f);

    double d0[3][4], d1[3][4], dout[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            d0[r][c] = r + c;
            d1[r][c] = -7.0;
        }
    const double(*dbones[2])[4] = {d0, d1};
    const double dwhole[2] = {1.0, 0.25};
    // The double overload follows the same rule: a first weight of 1.0 copies d0 exactly.
    BlendModelSkinMatrix(dbones, dwhole, 2, dout);
    EXPECT_EQ(std::memcmp(dout, d0, sizeof dout), 0);

    // Normals take the 3x3 part only and keep their length.
    const float n[3] = {0, 2, 0};
    float tn[3], tp[3];
    MODEL_MATRIX3X4 scale{};
    scale.M[0][0] = scale.M[1][1] = scale.M[2][2] = 3.0f;
    scale.M[1][3] = 5.0f;
    TransformModelNormal(scale, n, tn);
    TransformModelPosition(scale, n, tp);
    // The normal takes only the 3x3 part: 2 * 3 = 6. The position adds the translation as well: 6
    // + 5 = 11.
    EXPECT_FLOAT_EQ(tn[1], 6.0f);
    EXPECT_FLOAT_EQ(tp[1], 11.0f);
}

TEST_F(ModelRenderer, BoneMinusOneEndsAFreeBoneVertexsPairs) {
    ModelDesc d;
    d.lists[0] = {.type = MODEL_VERTEX_SKIN_FREEBONE, .vertices = 4, .maxWeights = 3};
    test_support::MadeModel& m = Make(d);
    const MODEL_TRIANGLE_LIST_BASE& l = m.Base()->TriangleLists[0];
    // The factory gives vertex i (i mod 4) pairs, then bone -1.
    for (int i = 0; i < 4; ++i) {
        int bones[3];
        float weights[3];
        // ReadModelFreeBonePairs returns the number of pairs read, which must match the factory's
        // i pairs for vertex i.
        EXPECT_EQ(ReadModelFreeBonePairs(l, i, bones, weights), i);
    }
}

TEST(ModelVertexWriter, KeepsBoneIndicesToEightBitsAndSwapsColours) {
    std::uint8_t out[128] = {};
    std::uint8_t* cursor = out;
    const float p[3] = {1, 2, 3}, n[3] = {4, 5, 6};
    const std::uint8_t diffuse[4] = {0x10, 0x20, 0x30, 0x40}, specular[4] = {1, 2, 3, 4};
    const int bones[4] = {90, 0, 1, 85};
    const float weights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
    Graphics_D3D11_Model_WriteVertex(&cursor, p, n, diffuse, specular, nullptr, nullptr, nullptr, nullptr, bones,
                                     weights, nullptr, nullptr);
    // One vertex with bones and weights but no optional sets advances the cursor by 84 bytes.
    EXPECT_EQ(cursor - out, 84);
    // Colour bytes 0 and 2 swap places and byte 3 stays: 0x10 20 30 40 is written as 0x30 at 24,
    // 0x10 at 26 and 0x40 at 27.
    EXPECT_EQ(out[24], 0x30);
    EXPECT_EQ(out[26], 0x10);
    EXPECT_EQ(out[27], 0x40);
    // No pair: both sets are 0, 0, 1, 1.
    const float sets[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The two coordinate sets fill bytes 32 to 63 as eight floats.
    EXPECT_EQ(std::memcmp(out + 32, sets, sizeof sets), 0);
    EXPECT_EQ(out[64], 14);  // 3 x 90 = 270
    // Bone indices are written times three and kept to eight bits: 270 - 256 = 14, and 3 * 85 =
    // 255 fits exactly.
    EXPECT_EQ(out[67], 255);
}

TEST_F(ModelRenderer, TheWorkBufferGrowsWithRoomToSpare) {
    ASSERT_EQ(Graphics_D3D11_Model_SetupWorkBuffer(100), 0);
    // Both expected sizes equal the request plus 16384, rounded up to 16: 100 gives 16484, then
    // 16496; 16497 gives 32881, then 32896.
    EXPECT_EQ(Graphics_D3D11_Model_WorkBufferSize(), 16496);
    void* first = Graphics_D3D11_Model_WorkBuffer();
    ASSERT_EQ(Graphics_D3D11_Model_SetupWorkBuffer(16000), 0);
    // A request of 16000 fits the current 16496 bytes, so the buffer and its size stay.
    EXPECT_EQ(Graphics_D3D11_Model_WorkBuffer(), first);
    EXPECT_EQ(Graphics_D3D11_Model_WorkBufferSize(), 16496);
    ASSERT_EQ(Graphics_D3D11_Model_SetupWorkBuffer(16497), 0);
    EXPECT_EQ(Graphics_D3D11_Model_WorkBufferSize(), 32896);
}

}  // namespace model_records_test

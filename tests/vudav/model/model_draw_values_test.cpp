// The values the devices' mesh draws share: copies per draw in batches, the
// outline width on screen, the toon renormalise tests and the CPU skinning
// of the fixed-function copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/d3d9/d3d9.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"
#include "vudav/model/model_vertex.h"

namespace {

using namespace VuDav;

// Builds a uniform scale s on the diagonal with an x translation tx in column 3.
MODEL_MATRIX3X4 Scale(float s, float tx = 0.0f) {
    MODEL_MATRIX3X4 m{};
    for (int i = 0; i < 3; ++i) m.M[i][i] = s;
    m.M[0][3] = tx;
    return m;
}

// The cases expect min(left, perDraw) per batch, with one copy at a time when perDraw is 0: 10 at
// 4 gives 4, 4 and 2.
TEST(ModelDrawValues, CopiesGoInBatchesOfTheCopiesPerDraw) {
    struct Case {
        int copies, perDraw;
        std::vector<int> batches;
    } cases[] = {{10, 4, {4, 4, 2}}, {8, 4, {4, 4}}, {3, 54, {3}}, {2, 0, {1, 1}}};
    for (const Case& c : cases) {
        std::vector<int> got;
        // Each batch is subtracted until no copies are left; every case expects positive batches,
        // so the loop ends.
        for (int left = c.copies; left > 0;) {
            const int batch = ModelCopyBatch(left, c.perDraw);
            got.push_back(batch);
            left -= batch;
        }
        EXPECT_EQ(got, c.batches) << c.copies << " at " << c.perDraw;
    }
}

TEST(ModelDrawValues, AnOutlineNarrowerThanTheDotWidthOnScreenIsWidened) {
    const TRANSFORM_STATE kept = TransformState;
    // Every matrix the identity: a world unit along x is a pixel on screen.
    DOUBLE4X4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0;
    TransformState.World = TransformState.View = TransformState.Projection = TransformState.Viewport = identity;
    TransformState.CombinedValid = 0;
    // Unit scale with an x translation of 100.
    const MODEL_MATRIX3X4 world = Scale(1.0f, 100.0f);
    struct Case {
        float width, dot, want;
    } cases[] = {
        {0.5f, 0.0f, 0.5f * 1.125f / 0.5f},  // dot width 0 stands for 1.125
        {2.0f, 0.0f, 2.0f},                  // wide enough already
        {0.5f, 2.0f, 0.5f * 2.0f / 0.5f},
        {1e-10f, 0.0f, 1e-10f * 1e7f},       // no width on screen at all
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ModelOutlineScreenWidth(world, c.width, c.dot), c.want, c.want * 1e-3) << c.width << " " << c.dot;
    TransformState = kept;
}

TEST(ModelDrawValues, NormalsAreRenormalisedOnlyUnderARealScale) {
    struct Case {
        float scale;
        int want;
    } cases[] = {{1.0f, 0}, {1.0004f, 0}, {0.9996f, 0}, {1.0006f, 1}, {2.0f, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        float world[4][4] = {};
        for (int i = 0; i < 3; ++i) world[i][i] = c.scale;
        world[3][3] = 1.0f;
        EXPECT_EQ(ModelWorldScalesNormals(world), c.want) << c.scale;
        const MODEL_MATRIX3X4 bone = Scale(c.scale), plain = Scale(1.0f);
        // The bone list holds an identity bone and the scaled one, and the one scaled bone decides
        // the answer.
        const MODEL_MATRIX3X4* bones[2] = {&plain, &bone};
        EXPECT_EQ(ModelBonesScaleNormals(bones, 2), c.want) << c.scale;
    }
}

// A mesh with no texture sets gets two four-component sets, six give eight sets, and seven or -1
// give 0.
TEST(ModelDrawValues, TheFixedFunctionFormatHoldsTwoSetsMoreThanTheMeshUpToSix) {
    EXPECT_EQ(ModelFixedFunctionFvf(0), host::D3DFVF_XYZ | host::D3DFVF_NORMAL | host::D3DFVF_DIFFUSE |
                                            host::D3DFVF_SPECULAR | host::D3DFVF_TEX(2) |
                                            host::D3DFVF_TEXCOORDSIZE(4, 0) | host::D3DFVF_TEXCOORDSIZE(4, 1));
    EXPECT_EQ(ModelFixedFunctionFvf(6) & host::D3DFVF_TEXCOUNT_MASK, host::D3DFVF_TEX(8));
    EXPECT_EQ(ModelFixedFunctionFvf(7), 0u);
    EXPECT_EQ(ModelFixedFunctionFvf(-1), 0u);
}

TEST(ModelDrawValues, OutlineVerticesMoveAlongTheNormalInTheOutlineColour) {
    // Two 80-byte copy vertices (two coordinate sets): position, normal.
    float copy[2][20] = {{1, 2, 3, 0, 0, 2}, {0, 0, 0, 1, 0, 0}};
    struct Case {
        float color[3];
        std::uint32_t argb;
    } cases[] = {{{1.0f, 0.5f, 0.0f}, 0xFFFF7F00u}, {{2.0f, -1.0f, std::nanf("")}, 0xFFFF0000u}};
    for (const Case& c : cases) {
        std::uint8_t out[32];
        // Source stride 80 for two vertices at width 0.25. Each output vertex is 16 bytes: a
        // position, then a packed colour.
        MakeModelOutlineVertices(reinterpret_cast<const std::uint8_t*>(copy), 80, 2, 0.25f, c.color, out);
        float p[3];
        std::uint32_t argb;
        std::memcpy(p, out, 12);
        std::memcpy(&argb, out + 12, 4);
        // z = 3 + 0.25 * 2 = 3.5.
        EXPECT_FLOAT_EQ(p[2], 3.5f) << "not renormalised: the normal's length counts";
        EXPECT_EQ(argb, c.argb);
        std::memcpy(p, out + 16, 12);
        // The second vertex starts at byte 16: the origin pushed 0.25 along (1, 0, 0).
        EXPECT_FLOAT_EQ(p[0], 0.25f);
    }
}

// Bones translate along x by 10, 20, 30; the list uses frame bones 2 and 0.
class FixedFunctionSkinning : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // Skin i translates along x by 10 * (i + 1), so frame bones 0, 1 and 2 add 10, 20 and
            // 30.
            skins[i].Matrix = Scale(1.0f, 10.0f * static_cast<float>(i + 1));
            pointers[i] = &skins[i];
        }
        frameBase.BonePointerCount = 3;
        frame.FrameBase = &frameBase;
        frame.BonePointers = pointers;
    }
    // A source vertex array at a 16-byte boundary.
    std::uint8_t* Source(std::size_t bytes) {
        // Sixteen spare bytes let the address be rounded up to a 16-byte boundary inside the
        // buffer.
        storage.assign(bytes + 16, 0);
        const auto a = reinterpret_cast<std::uintptr_t>(storage.data());
        return reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
    }
    MODEL_SKIN_MATRIX skins[3]{};
    MODEL_SKIN_MATRIX* pointers[3]{};
    MODEL_FRAME_BASE frameBase{};
    MODEL_FRAME frame{};
    std::vector<std::uint8_t> storage;
};

TEST_F(FixedFunctionSkinning, FourBoneVerticesBlendTheirUsedBones) {
    MODEL_TRIANGLE_LIST_BASE l{};
    l.VertexType = MODEL_VERTEX_SKIN_4BONE;
    l.VertexCount = 3;
    l.UsedBoneCount = 2;
    l.UsedBones[0] = 2;
    l.UsedBones[1] = 0;
    // Each 48-byte vertex holds four weights at 0, the position at 16, the normal at 32 and four
    // used-bone indices at 44.
    std::uint8_t* src = Source(3 * 48);
    l.SourceVertices = src;
    struct V {
        float weights[4];
        std::uint8_t bones[4];
    } vertices[3] = {{{1.0f, 0, 0, 0}, {0, 0, 0, 0}},      // used bone 0: frame bone 2
                     {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},   // half each of frame bones 2 and 0
                     {{0.5f, 0.5f, 0, 0}, {1, 9, 0, 0}}};  // 9 is past the used bones: left out
    for (int i = 0; i < 3; ++i) {
        std::uint8_t* v = src + 48 * i;
        const float position[3] = {1.0f, 2.0f, 3.0f}, normal[3] = {0.0f, 1.0f, 0.0f};
        std::memcpy(v, vertices[i].weights, 16);
        std::memcpy(v + 16, position, 12);
        std::memcpy(v + 32, normal, 12);
        std::memcpy(v + 44, vertices[i].bones, 4);
    }
    std::vector<float> copy(3 * 20, -1.0f);  // 80-byte vertices
    SkinModelFixedFunctionCopy(l, frame, nullptr, reinterpret_cast<std::uint8_t*>(copy.data()), 80);
    // Vertex 0 is 1 + 30 = 31. Vertex 1 is 0.5 * 31 + 0.5 * 11 = 21. Vertex 2 is 0.5 * (1 + 10)
    // from used bone 1, which is frame bone 0.
    const float wantX[3] = {31.0f, 21.0f, 0.5f * 11.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(copy[20 * i], wantX[i]) << i;
        // Translation leaves the normal alone; vertex 2's y shrinks to 0.5 because only half its
        // weight counts.
        EXPECT_FLOAT_EQ(copy[20 * i + 4], i == 2 ? 0.5f : 1.0f) << "the normal, not renormalised";
        EXPECT_EQ(copy[20 * i + 6], -1.0f) << "nothing past the normal is written";
    }
}

TEST_F(FixedFunctionSkinning, FreeBoneVerticesBlendTheirPairsUntilBoneMinusOne) {
    MODEL_TRIANGLE_LIST_BASE l{};
    l.VertexType = MODEL_VERTEX_SKIN_FREEBONE;
    l.VertexCount = 2;
    l.MaxWeights = 3;
    // Free-bone layout: the position at 0 and (bone, weight) pairs from byte 32, 8 bytes each, for
    // three pairs.
    l.FreeBoneStride = 32 + 8 * 3;
    std::uint8_t* src = Source(2 * l.FreeBoneStride);
    l.SourceVertices = src;
    // Vertex 0 gives 1 + 0.25 * 20 + 0.75 * 30 = 28.5. Vertex 1 stops at bone -1 after its first
    // pair, so its third pair of weight 0.5 is never read.
    const std::int32_t pairs[2][3][2] = {{{1, 0}, {2, 0}, {-1, 0}}, {{0, 0}, {-1, 0}, {2, 0}}};
    const float weights[2][3] = {{0.25f, 0.75f, 0.0f}, {1.0f, 0.0f, 0.5f}};
    for (int i = 0; i < 2; ++i) {
        std::uint8_t* v = src + l.FreeBoneStride * i;
        const float position[3] = {1.0f, 0.0f, 0.0f};
        std::memcpy(v, position, 12);
        for (int k = 0; k < 3; ++k) {
            std::memcpy(v + 32 + 8 * k, &pairs[i][k][0], 4);
            std::memcpy(v + 36 + 8 * k, &weights[i][k], 4);
        }
    }
    // The model's deformed source stands in for the list's when given.
    std::vector<std::uint8_t> deformedStorage(2 * l.FreeBoneStride + 16);
    const auto a = reinterpret_cast<std::uintptr_t>(deformedStorage.data());
    auto* deformed = reinterpret_cast<std::uint8_t*>((a + 15) & ~std::uintptr_t{15});
    std::memcpy(deformed, src, 2 * l.FreeBoneStride);
    const float moved[3] = {5.0f, 0.0f, 0.0f};
    std::memcpy(deformed, moved, 12);
    float copy[2][16] = {};
    // Output vertices are 64 bytes, 16 floats per row, and only x is checked.
    SkinModelFixedFunctionCopy(l, frame, nullptr, reinterpret_cast<std::uint8_t*>(copy), 64);
    EXPECT_FLOAT_EQ(copy[0][0], 1.0f + 0.25f * 20.0f + 0.75f * 30.0f);
    EXPECT_FLOAT_EQ(copy[1][0], 1.0f + 10.0f) << "bone -1 ends the pairs";
    SkinModelFixedFunctionCopy(l, frame, deformed, reinterpret_cast<std::uint8_t*>(copy), 64);
    // Only x is moved to 5 in the deformed copy, and the same bone offsets are added on top.
    EXPECT_FLOAT_EQ(copy[0][0], 5.0f + 0.25f * 20.0f + 0.75f * 30.0f);
}

}  // namespace

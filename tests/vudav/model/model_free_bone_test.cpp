// The free-bone vertex loop of Direct3D 11's software skinning: the
// skinning rule on (bone, weight) pairs as a free-bone vertex holds them,
// and the 128-bit rows giving the scalar form's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vudav/model/model_d3d11.h"
#include "vudav/model/model_internal.h"

namespace model_free_bone_test {

using namespace VuDav;

constexpr int kPairs = 4;
// Source vertices hold the pairs from kModelFreeBoneFirstPair on, 8 bytes per pair; output
// vertices are 64 bytes.
constexpr int kSourceStride = kModelFreeBoneFirstPair + 8 * kPairs;
constexpr int kOutStride = 64;

// Free-bone source vertices made by hand: position, normal, then pairs.
struct FreeBoneList {
    std::vector<std::uint8_t> storage;
    MODEL_TRIANGLE_LIST_BASE list{};

    // Sixteen spare bytes let Vertex round up to a 16-byte boundary. Every pair starts as bone -1
    // with weight 0, so pairs not set by a case end the list.
    explicit FreeBoneList(int vertices) : storage(static_cast<std::size_t>(vertices) * kSourceStride + 16) {
        list.VertexType = MODEL_VERTEX_SKIN_FREEBONE;
        list.FreeBoneStride = kSourceStride;
        list.MaxWeights = kPairs;
        list.VertexCount = vertices;
        list.SourceVertices = storage.data();
        for (int i = 0; i < vertices; ++i)
            for (int k = 0; k < kPairs; ++k) SetPair(i, k, -1, 0.0f);
    }
    std::uint8_t* Vertex(int i) {
        const auto a = (reinterpret_cast<std::uintptr_t>(storage.data()) + 15) & ~std::uintptr_t{15};
        return reinterpret_cast<std::uint8_t*>(a) + static_cast<std::size_t>(i) * kSourceStride;
    }
    // Position at byte 0, normal at byte 16.
    void SetPositionNormal(int i, const float p[3], const float n[3]) {
        std::memcpy(Vertex(i), p, 12);
        std::memcpy(Vertex(i) + 16, n, 12);
    }
    // Pair k's bone is a 32-bit integer at the first-pair offset plus 8k, and its weight is a
    // float 4 bytes after.
    void SetPair(int i, int k, std::int32_t bone, float weight) {
        std::memcpy(Vertex(i) + kModelFreeBoneFirstPair + 8 * k, &bone, 4);
        std::memcpy(Vertex(i) + kModelFreeBoneFirstPair + 8 * k + 4, &weight, 4);
    }
};

struct Bones {
    std::vector<MODEL_SKIN_MATRIX> matrices;
    std::vector<const MODEL_SKIN_MATRIX*> pointers;
    explicit Bones(int count) : matrices(static_cast<std::size_t>(count)) {
        for (int b = 0; b < count; ++b) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) matrices[b].Matrix.M[r][c] = static_cast<float>((b + 1) * (r * 4 + c + 1) % 7) - 2.5f;
            pointers.push_back(&matrices[b]);
        }
    }
};

std::vector<std::uint8_t> Skin(FreeBoneList& l, const Bones& bones, bool vector, const float* positions = nullptr) {
    // The output is pre-filled with 0xAB so any byte written past the position and normal shows
    // up; vector selects the 128-bit form.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(l.list.VertexCount) * kOutStride, 0xAB);
    SkinModelFreeBoneVertices(l.list, bones.pointers.data(), static_cast<int>(bones.pointers.size()), positions,
                              out.data(), kOutStride, vector);
    return out;
}

// The rule in double precision: the first pair alone at weight 1.0, else
// the weighted sum of the pairs up to bone -1.
void Oracle(const std::vector<std::pair<int, float>>& pairs, const Bones& bones, const float p[3], const float n[3],
            double pos[3], double nor[3]) {
    double m[3][4] = {};
    std::vector<std::pair<int, float>> used;
    for (const auto& pr : pairs) {
        if (pr.first == -1) break;
        used.push_back(pr);
    }
    // A first weight of exactly 1.0 drops every later pair, matching the rule in the comment
    // above.
    if (!used.empty() && used[0].second == 1.0f) used.resize(1);
    for (const auto& [bone, weight] : used) {
        const double w = used.size() == 1 && weight == 1.0f ? 1.0 : weight;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] += w * bones.matrices[bone].Matrix.M[r][c];
    }
    // The translation column reaches the position only; the normal uses the 3x3 part.
    for (int r = 0; r < 3; ++r) {
        pos[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
        nor[r] = m[r][0] * n[0] + m[r][1] * n[1] + m[r][2] * n[2];
    }
}

TEST(ModelFreeBoneSkinning, PairsFollowTheSkinningRule) {
    const Bones bones(3);
    const struct {
        const char* what;
        std::vector<std::pair<int, float>> pairs;
    } cases[] = {
        {"a first weight of 1.0 takes its bone alone", {{1, 1.0f}, {2, 0.75f}, {0, 0.5f}}},
        {"bone -1 in the second pair ends the pairs", {{2, 0.625f}, {-1, 0.5f}, {1, 0.25f}}},
        {"weights add", {{0, 0.5f}, {1, 0.25f}, {2, 0.25f}}},
        {"a zero weight adds nothing", {{0, 0.5f}, {1, 0.0f}, {2, 0.5f}}},
        {"no pairs: a zero matrix", {{-1, 1.0f}}},
    };
    // One vertex per case, each with the same position and normal.
    FreeBoneList l(static_cast<int>(std::size(cases)));
    const float p[3] = {1.5f, -2.0f, 0.25f}, n[3] = {0.0f, 0.6f, 0.8f};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        l.SetPositionNormal(i, p, n);
        for (std::size_t k = 0; k < cases[i].pairs.size(); ++k)
            l.SetPair(i, static_cast<int>(k), cases[i].pairs[k].first, cases[i].pairs[k].second);
    }
    // Both forms are checked against the double-precision rule to within 1e-5.
    for (bool vector : {false, true}) {
        const std::vector<std::uint8_t> out = Skin(l, bones, vector);
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].what);
            double pos[3], nor[3];
            Oracle(cases[i].pairs, bones, p, n, pos, nor);
            float got[6];
            std::memcpy(got, out.data() + static_cast<std::size_t>(i) * kOutStride, 24);
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(got[a], pos[a], 1e-5) << "position " << a << (vector ? " (vector)" : "");
                EXPECT_NEAR(got[3 + a], nor[a], 1e-5) << "normal " << a << (vector ? " (vector)" : "");
            }
            // Only position and normal are written.
            for (int b = 24; b < kOutStride; ++b) ASSERT_EQ(out[static_cast<std::size_t>(i) * kOutStride + b], 0xAB);
        }
    }
}

// Given positions (a shape's deformed ones) replace the source's; bones
// outside the frame's and past the list's maximum are never read.
TEST(ModelFreeBoneSkinning, DeformedPositionsAndBonesOutsideTheFrame) {
    const Bones bones(2);
    FreeBoneList l(2);
    const float p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
    for (int i = 0; i < 2; ++i) l.SetPositionNormal(i, p, n);
    l.SetPair(0, 0, 1, 0.5f);
    // Bone 90 lies beyond the two bones given, and with MaxWeights 1 only the first pair of each
    // vertex is read.
    l.SetPair(0, 1, 90, 0.5f);  // outside the frame's two bones
    l.SetPair(1, 0, 0, 0.5f);
    l.SetPair(1, 1, 1, 0.5f);
    l.list.MaxWeights = 1;  // the second pair is past the maximum
    // Three floats per vertex: vertex 0 moves to (4, 5, 6) and vertex 1 to (-1, -2, -3), while the
    // normals still come from the source.
    const float deformed[6] = {4, 5, 6, -1, -2, -3};
    for (bool vector : {false, true}) {
        const std::vector<std::uint8_t> out = Skin(l, bones, vector, deformed);
        double pos[3], nor[3];
        Oracle({{1, 0.5f}}, bones, deformed, n, pos, nor);
        float got[3];
        std::memcpy(got, out.data(), 12);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], pos[a], 1e-5);
        Oracle({{0, 0.5f}}, bones, deformed + 3, n, pos, nor);
        std::memcpy(got, out.data() + kOutStride, 12);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], pos[a], 1e-5);
    }
}

TEST(ModelFreeBoneSkinning, TheVectorRowsGiveTheScalarFormsBits) {
    // A fixed seed keeps the 1000 random vertices the same on every run.
    std::mt19937 random(142);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    // -1 is included so some vertices end their pairs early.
    std::uniform_int_distribution<int> bone(-1, 59);
    Bones bones(60);  // past the 53 kept on the stack
    for (auto& m : bones.matrices)
        for (auto& row : m.Matrix.M)
            for (float& v : row) v = value(random);
    // A null bone pointer sits among the bones the random pairs may pick.
    bones.pointers[7] = nullptr;  // a frame may lack a bone
    FreeBoneList l(1000);
    for (int i = 0; i < 1000; ++i) {
        const float p[3] = {value(random), value(random), value(random)};
        const float n[3] = {value(random), value(random), value(random)};
        l.SetPositionNormal(i, p, n);
        for (int k = 0; k < kPairs; ++k) {
            const int pick = static_cast<int>(random() % 8);
            // One pick in eight is 1.0, one in eight is 0.0, and the rest fall in [-1, 1).
            const float w = pick == 0 ? 1.0f : pick == 1 ? 0.0f : value(random) / 100.0f;
            l.SetPair(i, k, bone(random), w);
        }
    }
    // The two output buffers must match byte for byte, so the vector form gives the scalar form's
    // exact bits.
    EXPECT_EQ(Skin(l, bones, true), Skin(l, bones, false));
    const float inf = INFINITY, nan = NAN;
    // Infinities, NaN, near-maximum floats and a denormal go into the first six vertices; the
    // result is not compared.
    const float extreme[6] = {inf, -inf, nan, 3.4e38f, -3.4e38f, 1e-45f};
    for (int i = 0; i < 6; ++i) l.SetPositionNormal(i, extreme, extreme);
    Skin(l, bones, true);  // no read outside the arrays, whatever the values
}

}  // namespace model_free_bone_test

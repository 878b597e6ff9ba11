// Software skinning of free-bone triangle lists on Direct3D 11: each
// vertex's matrix is blended from its (bone, weight) pairs by the skinning
// rule, its position and normal go through it into the list's work
// vertices, and the list's own range of its vertex buffer is updated once
// per mesh draw. The 128-bit rows keep the bone matrices as columns so a
// lane computes exactly the scalar form's sums in the scalar form's order:
// both give the same bits.
#include <cstring>
#include <emmintrin.h>

#include "vudav/base/memory.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/model/model_d3d11.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

namespace {

// Up to this many bones keep their columns and pointers on the stack; more need a heap block.
constexpr int kLocalBones = 53;

// Reads free-bone vertices in place from the list's source data.
struct FreeBoneReader {
    const std::uint8_t* Source;
    int Stride;
    int Pairs;  // at most this many pairs a vertex
    // Bone indices at or above this count are reported as -2.
    int BoneCount;

    const std::uint8_t* Vertex(int i) const { return Source + static_cast<std::size_t>(i) * Stride; }
    // Pair k of a vertex: false once the pairs end (bone -1 or the list's
    // maximum); a bone outside the frame's comes back as -2.
    bool Pair(const std::uint8_t* v, int k, int* bone, float* weight) const {
        if (k >= Pairs) return false;
        std::int32_t b;
        // Pairs start at kModelFreeBoneFirstPair, eight bytes each: a 4-byte bone, then a 4-byte
        // weight. For example, pair 2 starts 16 bytes in; memcpy avoids unaligned reads.
        std::memcpy(&b, v + kModelFreeBoneFirstPair + 8 * k, 4);
        if (b == -1) return false;
        std::memcpy(weight, v + kModelFreeBoneFirstPair + 8 * k + 4, 4);
        *bone = b >= 0 && b < BoneCount ? b : -2;
        return true;
    }
};

FreeBoneReader ReaderFor(const MODEL_TRIANGLE_LIST_BASE& list, int boneCount) {
    FreeBoneReader r{};
    r.Source = ModelSourceVertices(list);
    r.Stride = list.FreeBoneStride;
    // room is the number of 8-byte pairs that fit after the first pair's offset; a stride smaller
    // than that offset gives a negative value, clamped to 0 below.
    const int room = (r.Stride - kModelFreeBoneFirstPair) / 8;
    r.Pairs = list.MaxWeights < room ? list.MaxWeights : room;
    if (r.Pairs < 0) r.Pairs = 0;
    r.BoneCount = boneCount;
    return r;
}

void ScalarVertex(const FreeBoneReader& r, const std::uint8_t* v, const MODEL_SKIN_MATRIX* const* bones,
                  const float* position, std::uint8_t* out) {
    float m[3][4] = {};
    int bone;
    float weight;
    // When the first weight is exactly 1, that bone's matrix is copied and the later pairs are
    // ignored; a bad or missing bone leaves the zero matrix, which maps the position and normal to
    // zero.
    if (r.Pair(v, 0, &bone, &weight) && weight == 1.0f) {
        if (bone >= 0 && bones[bone]) std::memcpy(m, bones[bone]->Matrix.M, sizeof m);
    } else {
        for (int k = 0; r.Pair(v, k, &bone, &weight); ++k) {
            // Weights are summed as they stand, without being normalised; zero weights, negative
            // bones and null pointers add nothing.
            if (weight == 0.0f || bone < 0 || !bones[bone]) continue;
            const float(*b)[4] = bones[bone]->Matrix.M;
            for (int row = 0; row < 3; ++row)
                for (int c = 0; c < 4; ++c) m[row][c] += weight * b[row][c];
        }
    }
    float p[3], n[3], po[3], no[3];
    std::memcpy(p, position, 12);
    // The normal is read from byte 16 of the source vertex, while the position comes from the
    // separate position argument.
    std::memcpy(n, v + 16, 12);
    for (int row = 0; row < 3; ++row) {
        po[row] = m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2] + m[row][3];
        // The normal skips the fourth column, so translation does not move it.
        no[row] = m[row][0] * n[0] + m[row][1] * n[1] + m[row][2] * n[2];
    }
    // Only the first 24 bytes of the output vertex are written; the rest keeps what
    // WriteModelListVertices put there.
    std::memcpy(out, po, 12);
    std::memcpy(out + 12, no, 12);
}

// A bone matrix as four column vectors (rows 0-2 in lanes 0-2).
struct Columns {
    // C[c] holds column c of the bone matrix, with rows 0 to 2 in lanes 0 to 2 and lane 3 zero.
    __m128 C[4];
};

void VectorVertex(const FreeBoneReader& r, const std::uint8_t* v, const Columns* const* bones, const float* position,
                  std::uint8_t* out) {
    __m128 c0 = _mm_setzero_ps(), c1 = c0, c2 = c0, c3 = c0;
    int bone;
    float weight;
    if (r.Pair(v, 0, &bone, &weight) && weight == 1.0f) {
        if (bone >= 0 && bones[bone]) {
            c0 = bones[bone]->C[0];
            c1 = bones[bone]->C[1];
            c2 = bones[bone]->C[2];
            c3 = bones[bone]->C[3];
        }
    } else {
        for (int k = 0; r.Pair(v, k, &bone, &weight); ++k) {
            if (weight == 0.0f || bone < 0 || !bones[bone]) continue;
            const __m128 w = _mm_set1_ps(weight);
            const Columns& b = *bones[bone];
            c0 = _mm_add_ps(c0, _mm_mul_ps(w, b.C[0]));
            c1 = _mm_add_ps(c1, _mm_mul_ps(w, b.C[1]));
            c2 = _mm_add_ps(c2, _mm_mul_ps(w, b.C[2]));
            c3 = _mm_add_ps(c3, _mm_mul_ps(w, b.C[3]));
        }
    }
    float n[3];
    std::memcpy(n, v + 16, 12);
    // Lane r computes ((m[r][0]*p0 + m[r][1]*p1) + m[r][2]*p2) + m[r][3], the same grouping as the
    // scalar position row.
    const __m128 p = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(position[0])), _mm_mul_ps(c1, _mm_set1_ps(position[1]))),
                   _mm_mul_ps(c2, _mm_set1_ps(position[2]))),
        c3);
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(n[0])), _mm_mul_ps(c1, _mm_set1_ps(n[1]))),
                                _mm_mul_ps(c2, _mm_set1_ps(n[2])));
    // _mm_store_ps needs 16-byte alignment; lane 3 is discarded.
    alignas(16) float pp[4], qq[4];
    _mm_store_ps(pp, p);
    _mm_store_ps(qq, q);
    std::memcpy(out, pp, 12);
    std::memcpy(out + 12, qq, 12);
}

const float* SourcePosition(const FreeBoneReader& r, int i, const float* positions) {
    // Positions come from a separate array of three floats per vertex when one is given, and
    // otherwise from the first 12 bytes of the source vertex.
    return positions ? positions + 3 * static_cast<std::size_t>(i) : reinterpret_cast<const float*>(r.Vertex(i));
}

// Blends and multiplies in double and narrows each result once at the end, so its output can
// differ from the float paths.
void SkinDouble(const FreeBoneReader& r, int count, const MODEL_SKIN_MATRIX* const* bones, const float* positions,
                std::uint8_t* out, int stride) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* v = r.Vertex(i);
        double m[3][4] = {};
        int bone;
        float weight;
        if (r.Pair(v, 0, &bone, &weight) && weight == 1.0f) {
            if (bone >= 0 && bones[bone])
                for (int row = 0; row < 3; ++row)
                    for (int c = 0; c < 4; ++c) m[row][c] = bones[bone]->Matrix.M[row][c];
        } else {
            for (int k = 0; r.Pair(v, k, &bone, &weight); ++k) {
                if (weight == 0.0f || bone < 0 || !bones[bone]) continue;
                for (int row = 0; row < 3; ++row)
                    for (int c = 0; c < 4; ++c) m[row][c] += static_cast<double>(weight) * bones[bone]->Matrix.M[row][c];
            }
        }
        float p[3], n[3], po[3], no[3];
        std::memcpy(p, SourcePosition(r, i, positions), 12);
        std::memcpy(n, v + 16, 12);
        for (int row = 0; row < 3; ++row) {
            po[row] = static_cast<float>(m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2] + m[row][3]);
            no[row] = static_cast<float>(m[row][0] * n[0] + m[row][1] * n[1] + m[row][2] * n[2]);
        }
        std::uint8_t* o = out + static_cast<std::size_t>(i) * stride;
        std::memcpy(o, po, 12);
        std::memcpy(o + 12, no, 12);
    }
}

}  // namespace

void SkinModelFreeBoneVertices(const MODEL_TRIANGLE_LIST_BASE& list, const MODEL_SKIN_MATRIX* const* bones,
                               int boneCount, const float* positions, std::uint8_t* out, int stride, bool vector) {
    const FreeBoneReader r = ReaderFor(list, boneCount);
    const int count = list.VertexCount;
    if (!vector) {
        for (int i = 0; i < count; ++i)
            ScalarVertex(r, r.Vertex(i), bones, SourcePosition(r, i, positions), out + static_cast<std::size_t>(i) * stride);
        return;
    }
    // The bones as columns, on the stack for the common sizes.
    Columns local[kLocalBones];
    const Columns* localPointers[kLocalBones];
    Columns* columns = local;
    const Columns** pointers = localPointers;
    void* block = nullptr;
    if (boneCount > kLocalBones) {
        // One Columns and one pointer per bone, plus 16 bytes of slack so the columns can start on
        // a 16-byte boundary; the pointers follow the columns.
        block = VD_ALLOC((sizeof(Columns) + sizeof(Columns*)) * static_cast<std::size_t>(boneCount) + 16);
        if (!block) {
            // If allocation fails, the scalar path runs instead.
            SkinModelFreeBoneVertices(list, bones, boneCount, positions, out, stride, false);
            return;
        }
        // Rounds up to the next multiple of 16: a block 8 bytes past a boundary moves up 8.
        const auto a = (reinterpret_cast<std::uintptr_t>(block) + 15) & ~std::uintptr_t{15};
        columns = reinterpret_cast<Columns*>(a);
        pointers = reinterpret_cast<const Columns**>(columns + boneCount);
    }
    for (int b = 0; b < boneCount; ++b) {
        // Null bones stay null here, so VectorVertex skips them just as the scalar path does.
        if (!bones[b]) {
            pointers[b] = nullptr;
            continue;
        }
        const float(*m)[4] = bones[b]->Matrix.M;
        for (int c = 0; c < 4; ++c) columns[b].C[c] = _mm_setr_ps(m[0][c], m[1][c], m[2][c], 0.0f);
        pointers[b] = &columns[b];
    }
    for (int i = 0; i < count; ++i)
        VectorVertex(r, r.Vertex(i), pointers, SourcePosition(r, i, positions), out + static_cast<std::size_t>(i) * stride);
    // The heap block is freed only when one was allocated.
    if (block) VD_FREE(block);
}

int Graphics_D3D11_Model_SkinFreeBoneList(const MODEL_FRAME_BASE* frameBase, MODEL_TRIANGLE_LIST_BASE* list,
                                          const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* modelList) {
    if (!list || !frame || !frameBase) return -1;
    // A list already marked Skinned returns 0 without work.
    if (list->Skinned) return 0;
    const MODEL_VERTEX_BUFFER* buffer = list->VertexBuffer;
    const MODEL* model = frame->Model;
    if (!buffer || !model || !model->Base || list->VertexType != MODEL_VERTEX_SKIN_FREEBONE) return -1;
    const int stride = buffer->Stride;
    // Work vertices are made on the first call, in layout kind 2; its stride must equal the vertex
    // buffer's, or -1 is returned.
    if (!list->OutlineVertices) {
        const int kind = ModelListKind(*model->Base, *list, 2);
        if (kind < 0 || ModelKindStride(2, kind) != stride) return -1;
        list->OutlineVertices = VD_ALLOC(static_cast<std::size_t>(list->VertexCount) * static_cast<std::size_t>(stride) + 1);
        if (!list->OutlineVertices) return -1;
        WriteModelListVertices(*model->Base, *list, 2, 0, nullptr, static_cast<std::uint8_t*>(list->OutlineVertices));
    }
    auto* work = static_cast<std::uint8_t*>(list->OutlineVertices);
    const float* positions = modelList && modelList->Holder ? modelList->Holder->Positions : nullptr;
    // With no bone pointers, the bone count is 0, so every pair reads as -2 and bones is never
    // indexed.
    const int boneCount = frame->BonePointers ? frameBase->BonePointerCount : 0;
    const MODEL_SKIN_MATRIX* const* bones = frame->BonePointers;
    if (ModelD3D11Settings.DoubleMatrices)
        SkinDouble(ReaderFor(*list, boneCount), list->VertexCount, bones, positions, work, stride);
    else
        SkinModelFreeBoneVertices(*list, bones, boneCount, positions, work, stride, true);
    // Marked skinned even when the upload below is skipped.
    list->Skinned = 1;
    auto* object = static_cast<host::ID3D11Buffer*>(buffer->Objects[0]);
    if (object && list->VertexCount > 0) {
        // Updates only the list's byte range of the buffer: BaseVertex 100, 50 vertices and stride
        // 32 give bytes 3200 to 4800.
        const host::D3D11_BOX box{static_cast<host::UINT>(list->BaseVertex * stride), 0, 0,
                                  static_cast<host::UINT>((list->BaseVertex + list->VertexCount) * stride), 1, 1};
        D3D11_UpdateSubresource(object, 0, &box, work, 0, 0);
    }
    return 0;
}

}  // namespace VuDav

/*
 * Shared helpers for both devices' model draws. They pick a triangle list's vertex buffer and base
 * vertex, gather instanced copies' matrices batch by batch for a caller's draw callback, scale
 * outline widths so thin outlines stay visible on screen, test whether matrices scale normals, and
 * skin vertices on the CPU for the fixed-function road. SkinModelFixedFunctionCopy fills the copy
 * (position at byte 0, normal at 12) that MakeModelOutlineVertices later reads. ModelDrawValues is
 * global state the begin functions reset for each model.
 */
#include "vudav/model/model_draw_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

MODEL_DRAW_VALUES ModelDrawValues{};

void CountModelDrawCall() { ++ScreenSettings.DrawCallCount; }

int ModelListBaseVertex(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base) {
    return list.Holder && list.Holder->Buffer ? 0 : base.BaseVertex;
}

void* ModelListVertexBuffer(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base, int device) {
    // The model's own buffer wins even when the list has no shared record.
    if (list.Holder && list.Holder->Buffer) return list.Holder->Buffer;
    if (!base.VertexBuffer) return nullptr;
    // Direct3D 9 records hold {FVF code, vertex buffer, index buffer},
    // Direct3D 11 records {vertex buffer, index buffer}.
    return base.VertexBuffer->Objects[device == GRAPHICS_API_TYPE_D3D9 ? 1 : 0];
}

// For example, 10 remaining with 4 per draw gives 4. A copies-per-draw of 0 or less counts as 1,
// so the caller's loop always advances.
int ModelCopyBatch(int remaining, int copiesPerDraw) { return std::min(remaining, std::max(copiesPerDraw, 1)); }

void DrawModelCopyBatches(const MODEL& model, const MODEL_FRAME& f, const MODEL_TRIANGLE_LIST_BASE& l,
                          float* matrices, const std::function<void(int batch, int perCopy)>& draw) {
    const MODEL_BASE& b = *model.Base;
    if (!model.InstanceMatrices || b.MatricesPerCopy <= 0) return;
    const bool rigid = l.VertexType == MODEL_VERTEX_RIGID;
    const int used = std::clamp(l.UsedBoneCount, 0, kModelMaxDrawMatrices);
    const int perCopy = rigid ? 1 : used;
    // For example, 20 used bones fit 54 / 20 = 2 copies per draw. A skinned list with no used
    // bones has perCopy 0 and falls back to 54.
    const int fit = perCopy > 0 ? kModelMaxDrawMatrices / perCopy : kModelMaxDrawMatrices;
    // The frame must be an element of model.Frames, since its index comes from pointer
    // subtraction.
    const long frameIndex = &f - model.Frames;
    const int bones = f.FrameBase ? f.FrameBase->BonePointerCount : 0;
    int done = 0;
    for (int remaining = model.QueuedInstanceCount; remaining > 0;) {
        const int batch = std::min(ModelCopyBatch(remaining, l.CopiesPerDraw), std::max(fit, 1));
        for (int c = 0; c < batch; ++c) {
            // Each queued copy owns a block of MatricesPerCopy matrices, indexed by the absolute
            // copy number done + c.
            const MODEL_MATRIX3X4* block = model.InstanceMatrices + static_cast<std::size_t>(done + c) * b.MatricesPerCopy;
            // Copy c's matrices start perCopy matrices (12 floats each) into the output, in
            // used-bone order.
            float* out = &matrices[static_cast<std::size_t>(12 * c * perCopy)];
            if (rigid) {
                const long at = b.FrameMatrixOffset + frameIndex;
                // An index outside the block skips the copy, leaving that slot with whatever an
                // earlier batch wrote.
                if (at >= 0 && at < b.MatricesPerCopy) std::memcpy(out, block[at].M, 48);
                continue;
            }
            for (int k = 0; k < used; ++k) {
                const int bone = l.UsedBones[k];
                if (bone < 0 || bone >= bones || !f.BonePointers || !f.BonePointers[bone]) continue;
                // A bone's place in the skin matrix table is also its place in each copy's block.
                const long at = f.BonePointers[bone] - model.SkinMatrices;
                if (at >= 0 && at < b.MatricesPerCopy) std::memcpy(out + 12 * k, block[at].M, 48);
            }
        }
        // Each batch is drawn before the next one overwrites the shared matrix array.
        draw(batch, perCopy);
        done += batch;
        remaining -= batch;
    }
}

float ModelOutlineScreenWidth(const MODEL_MATRIX3X4& world, float width, float dotWidth) {
    const DOUBLE4X4& view = TransformState.View;
    const DOUBLE3 origin{world.M[0][3], world.M[1][3], world.M[2][3]};
    // The view's first column is the view's x axis in world space.
    const DOUBLE3 along{origin.x + width * view.m[0][0], origin.y + width * view.m[1][0],
                        origin.z + width * view.m[2][0]};
    const double d = std::fabs(ConvertWorldToScreenPos(along).x - ConvertWorldToScreenPos(origin).x);
    const double dot = dotWidth < 0.0000001f ? 1.125 : dotWidth;
    // The negated test also returns the width unchanged when the distance is NaN.
    if (!(d < dot)) return width;
    // For example, width 0.5, dot 1.125 and a projected distance of 0.25 give 0.5 * 1.125 / 0.25 =
    // 2.25.
    return d < 0.00000001 ? width * 10000000.0f : static_cast<float>(width * dot / d);
}

namespace {

// Float arithmetic throughout: a scale of 1.0005 squares to just under
// 1.001 in float and is left alone.
bool OutsideUnit(float squared) { return squared < 0.999f || squared > 1.001f; }

}  // namespace

int ModelWorldScalesNormals(const float world[4][4]) {
    // Each column of the upper 3 x 3 part is tested, so a world with a scale on any axis returns
    // 1.
    for (int c = 0; c < 3; ++c)
        if (OutsideUnit(world[0][c] * world[0][c] + world[1][c] * world[1][c] + world[2][c] * world[2][c])) return 1;
    return 0;
}

int ModelBonesScaleNormals(const MODEL_MATRIX3X4* const* bones, int count) {
    // A null table or a count of 0 gives 0. Null entries are skipped.
    for (int i = 0; bones && i < count; ++i) {
        if (!bones[i]) continue;
        for (const auto& row : bones[i]->M)
            if (OutsideUnit(row[0] * row[0] + row[1] * row[1] + row[2] * row[2])) return 1;
    }
    return 0;
}

void SkinModelFixedFunctionCopy(const MODEL_TRIANGLE_LIST_BASE& l, const MODEL_FRAME& frame, const void* source,
                                std::uint8_t* copy, int copyStride) {
    // 24 bytes (position and normal) are written per vertex, so a smaller stride is refused.
    if (!copy || copyStride < 24 || l.VertexType == MODEL_VERTEX_RIGID || !frame.BonePointers || !frame.FrameBase) return;
    const int frameBones = frame.FrameBase->BonePointerCount;
    const auto* from = source ? static_cast<const std::uint8_t*>(source) : ModelSourceVertices(l);
    const int stride = ModelSourceStride(l);
    if (l.VertexType == MODEL_VERTEX_SKIN_FREEBONE) {
        for (int i = 0; i < l.VertexCount; ++i) {
            int bones[64];
            float weights[64];
            // The local arrays hold 64 pairs, the most this read can return.
            const int pairs = ReadModelFreeBonePairs(l, i, bones, weights);
            const MODEL_MATRIX3X4* table[8] = {};
            float used[8] = {};
            // The blend takes eight pairs at most, as the rule does.
            int n = 0;
            // Invalid bones are dropped and the valid ones packed forward. The remaining weights
            // are not rescaled.
            for (int k = 0; k < pairs && n < 8; ++k) {
                if (bones[k] < 0 || bones[k] >= frameBones || !frame.BonePointers[bones[k]]) continue;
                table[n] = &frame.BonePointers[bones[k]]->Matrix;
                used[n++] = weights[k];
            }
            MODEL_MATRIX3X4 m{};
            BlendModelSkinMatrix(table, used, n, &m);
            const std::uint8_t* v = from + static_cast<std::size_t>(i) * stride;
            float p[3], nrm[3], out[6];
            // Free-bone vertices keep their position at byte 0 and their normal at byte 16 of the
            // list's stride.
            std::memcpy(p, v, 12);
            std::memcpy(nrm, v + 16, 12);
            TransformModelPosition(m, p, out);
            TransformModelNormal(m, nrm, out + 3);
            std::memcpy(copy + static_cast<std::size_t>(i) * copyStride, out, 24);
        }
        return;
    }
    // The local table: entry k is the skin matrix of used bone k.
    const MODEL_MATRIX3X4* local[kModelMaxUsedBones] = {};
    const int usedCount = std::clamp(l.UsedBoneCount, 0, kModelMaxUsedBones);
    for (int k = 0; k < usedCount; ++k) {
        const int b = l.UsedBones[k];
        if (b >= 0 && b < frameBones && frame.BonePointers[b]) local[k] = &frame.BonePointers[b]->Matrix;
    }
    const bool eight = l.VertexType == MODEL_VERTEX_SKIN_8BONE;
    const int count = eight ? 8 : 4;
    const int positionAt = ModelSourcePositionOffset(l);
    for (int i = 0; i < l.VertexCount; ++i) {
        const std::uint8_t* v = from + static_cast<std::size_t>(i) * stride;
        float weights[8] = {};
        // Four- and eight-bone vertices start with their 4 or 8 weights.
        std::memcpy(weights, v, static_cast<std::size_t>(count) * 4);
        const MODEL_MATRIX3X4* table[8] = {};
        for (int k = 0; k < count; ++k) {
            // The bone bytes sit at 44-47 and, for eight-bone vertices, 60-63. Each byte indexes
            // the used-bone table, and a missing entry zeroes its weight.
            const int index = k < 4 ? v[44 + k] : v[60 + k - 4];
            table[k] = index < usedCount ? local[index] : nullptr;
            if (!table[k]) weights[k] = 0.0f;
        }
        MODEL_MATRIX3X4 m{};
        BlendModelSkinMatrix(table, weights, count, &m);
        float p[3], nrm[3], out[6];
        std::memcpy(p, v + positionAt, 12);
        // The normal sits at byte 32, and the position comes from the list's own offset.
        std::memcpy(nrm, v + 32, 12);
        TransformModelPosition(m, p, out);
        TransformModelNormal(m, nrm, out + 3);
        std::memcpy(copy + static_cast<std::size_t>(i) * copyStride, out, 24);
    }
}

std::uint32_t ModelFixedFunctionFvf(int texCoordSets) {
    if (texCoordSets < 0 || texCoordSets > 6) return 0;
    // Two coordinate sets beyond the mesh's own are declared, so 6 mesh sets reach the format's
    // limit of 8.
    const int sets = texCoordSets + 2;
    std::uint32_t fvf = host::D3DFVF_XYZ | host::D3DFVF_NORMAL | host::D3DFVF_DIFFUSE | host::D3DFVF_SPECULAR |
                        host::D3DFVF_TEX(sets);
    for (int i = 0; i < sets; ++i) fvf |= host::D3DFVF_TEXCOORDSIZE(4, i);
    return fvf;
}

void MakeModelOutlineVertices(const std::uint8_t* copy, int copyStride, int count, float width, const float color[3],
                              std::uint8_t* out) {
    if (!copy || !out || count <= 0) return;
    std::uint32_t argb = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float v = color[c] * 255.0f;
        // v == v is false only for NaN, which becomes 0.
        const float held = v == v ? std::clamp(v, 0.0f, 255.0f) : 0.0f;
        // Red shifts by 16, green by 8 and blue by 0. For example, (1, 0.5, 0) gives 0xFFFF7F00,
        // since 127.5 truncates to 127.
        argb |= static_cast<std::uint32_t>(held) << (16 - 8 * c);
    }
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* v = copy + static_cast<std::size_t>(i) * copyStride;
        float p[3], n[3];
        std::memcpy(p, v, 12);
        std::memcpy(n, v + 12, 12);
        float moved[3];
        // The normal is used as stored, so its length scales the offset.
        for (int a = 0; a < 3; ++a) moved[a] = p[a] + width * n[a];
        std::uint8_t* o = out + static_cast<std::size_t>(i) * 16;
        std::memcpy(o, moved, 12);
        std::memcpy(o + 12, &argb, 4);
    }
}

}  // namespace VuDav

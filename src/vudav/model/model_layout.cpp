// The skinning rule, the device vertex strides and the Direct3D 11 vertex
// writer with its shared work buffer: what the vertex-buffer set-up and the
// shape update share.
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace layout_detail {

// The one work buffer shared by the Direct3D 11 model code. It only grows, through
// Graphics_D3D11_Model_SetupWorkBuffer, and Model_Terminate frees it. Size is the allocated byte
// count, not the last request.
struct WorkBuffer {
    void* Data = nullptr;
    int Size = 0;
} g_work;

// Writes the weighted sum of up to count 3x4 bone matrices into out, which starts zeroed, so no
// bones or a null first bone give the zero matrix. A first weight of exactly 1 copies the first
// bone and ignores the rest. Otherwise zero weights and null bones are skipped: weights 0.25 and
// 0.75 give a quarter of the first matrix plus three quarters of the second.
template <typename T, typename M>
void Blend(const M* const* bones, const T* weights, int count, T out[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = T(0);
    if (count <= 0 || !bones[0]) return;
    if (weights[0] == T(1)) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out[r][c] = bones[0][r][c];
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (weights[i] == T(0) || !bones[i]) continue;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out[r][c] += weights[i] * bones[i][r][c];
    }
}

// Exchanges the first and third bytes, so B,G,R,A in comes out as R,G,B,A. The alpha byte keeps
// its place.
void CopyColourSwapped(std::uint8_t* to, const std::uint8_t* bgra) {
    to[0] = bgra[2];
    to[1] = bgra[1];
    to[2] = bgra[0];
    to[3] = bgra[3];
}

void Put(std::uint8_t*& cursor, const void* data, std::size_t bytes) {
    std::memcpy(cursor, data, bytes);
    cursor += bytes;
}

// Writes one 16-byte texture-coordinate set as u, v, 1, 1; a null set writes 0, 0, 1, 1.
void PutSet(std::uint8_t*& cursor, const float* uv) {
    const float set[4] = {uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f, 1.0f, 1.0f};
    Put(cursor, set, sizeof set);
}

void PutBones(std::uint8_t*& cursor, const int* bones) {
    std::uint8_t b[4];
    // Each index is multiplied by 3 and truncated to a byte, so 85 gives 255 and 86 wraps to 2.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(bones[i] * 3);
    Put(cursor, b, 4);
}

}  // namespace layout_detail

namespace mld = layout_detail;

void BlendModelSkinMatrix(const MODEL_MATRIX3X4* const* bones, const float* weights, int count,
                          MODEL_MATRIX3X4* out) {
    // rows holds eight entries, so bones past the eighth are dropped. A null bone passes a null
    // row, which Blend skips.
    const float(*rows[8])[4] = {};
    if (count > 8) count = 8;
    for (int i = 0; i < count; ++i) rows[i] = bones[i] ? bones[i]->M : nullptr;
    mld::Blend<float>(rows, weights, count, out->M);
}

void BlendModelSkinMatrix(const double (*const* bones)[4], const double* weights, int count, double out[3][4]) {
    mld::Blend<double>(bones, weights, count, out);
}

void TransformModelPosition(const MODEL_MATRIX3X4& m, const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m.M[r][0] * in[0] + m.M[r][1] * in[1] + m.M[r][2] * in[2] + m.M[r][3];
}

void TransformModelNormal(const MODEL_MATRIX3X4& m, const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m.M[r][0] * in[0] + m.M[r][1] * in[1] + m.M[r][2] * in[2];
}

// Device types other than Direct3D 9 and 11 map to 0.
int ModelDeviceType() {
    return GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9 || GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D11
               ? GRAPHICS_API_TYPE
               : 0;
}

// These sizes follow the writer below. Position 12, normal 12, colours 8 and two 16-byte sets make
// 64, and tangent plus binormal add 24. Each bone set adds 4 index bytes and 16 weight bytes, so a
// tangent layout with two sets gives 88 + 40 = 128.
int Graphics_D3D11_Model_GetVertexStride(int tangent, int skinKind) {
    const int rigid = tangent ? 88 : 64;
    return rigid + (skinKind == 1 ? 20 : skinKind == 2 ? 40 : 0);
}

// kind packs three parts: kind 29 gives slot 2, tangent 1 and skin 1, so a non-Direct3D 11 device
// gets kBase[1][1] + 32 = 108. skin indexes the three rows of kBase, so this reads kinds 0 to 53.
int ModelKindStride(int deviceType, int kind) {
    const int slot = kind % 9;
    const int tangent = (kind / 9) % 2;
    const int skin = kind / 18;
    // Direct3D 11 ignores the slot.
    if (deviceType == 2) return Graphics_D3D11_Model_GetVertexStride(tangent, skin);
    static constexpr int kBase[3][2] = {{64, 56}, {52, 76}, {72, 96}};
    return kBase[skin][tangent] + 16 * slot;
}

void Graphics_D3D11_Model_WriteVertex(std::uint8_t** cursor, const float* position, const float* normal,
                                      const std::uint8_t* diffuse, const std::uint8_t* specular, const float* uv0,
                                      const float* uv1, const float* tangent, const float* binormal,
                                      const int* bones0, const float* weights0, const int* bones1,
                                      const float* weights1) {
    // Fields go out in a fixed order, and optional ones are skipped when their pointer is null, so
    // the pointers passed must match the stride set for the buffer. The cursor is left just past
    // the last byte written.
    std::uint8_t* c = *cursor;
    mld::Put(c, position, 12);
    mld::Put(c, normal, 12);
    mld::CopyColourSwapped(c, diffuse);
    mld::CopyColourSwapped(c + 4, specular);
    c += 8;
    mld::PutSet(c, uv0);
    // A missing second set repeats the first.
    mld::PutSet(c, uv1 ? uv1 : uv0);
    if (tangent) mld::Put(c, tangent, 12);
    if (binormal) mld::Put(c, binormal, 12);
    if (bones0) mld::PutBones(c, bones0);
    if (weights0) mld::Put(c, weights0, 16);
    if (bones1) mld::PutBones(c, bones1);
    if (weights1) mld::Put(c, weights1, 16);
    *cursor = c;
}

int Graphics_D3D11_Model_SetupWorkBuffer(int size) {
    // A buffer already as large as asked is kept, so the buffer never shrinks.
    if (size <= mld::g_work.Size && mld::g_work.Data) return 0;
    if (mld::g_work.Data) VD_FREE(mld::g_work.Data);
    // From here until an allocation succeeds the old buffer is gone, so a failure leaves no buffer
    // and Size 0.
    mld::g_work = {};
    // Adds 16384 spare bytes and rounds up to 16: size 1000 gives 17384, which rounds to 17392.
    // Results of zero or below, or above 0x7FFFFFF0, are refused without allocating.
    const long long want = (static_cast<long long>(size) + 16384 + 15) / 16 * 16;
    void* data = want > 0 && want <= 0x7FFFFFF0LL ? VD_ALLOC(static_cast<std::size_t>(want)) : nullptr;
    if (!data) {
        AddLogFormatW(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )", size);
        return -1;
    }
    mld::g_work.Data = data;
    mld::g_work.Size = static_cast<int>(want);
    return 0;
}

void* Graphics_D3D11_Model_WorkBuffer() { return mld::g_work.Data; }
int Graphics_D3D11_Model_WorkBufferSize() { return mld::g_work.Size; }

int Model_Terminate() {
    // The buffer is released only when ModelDeviceType returns 2, the value ModelKindStride also
    // takes as Direct3D 11.
    if (ModelDeviceType() == 2) {
        if (mld::g_work.Data) VD_FREE(mld::g_work.Data);
        mld::g_work = {};
    }
    return 0;
}

}  // namespace VuDav

/*
 * Implements the 4x4 matrix and 3-vector helpers in the row-vector convention: points multiply on
 * the left, so translation sits in row 3 and column 3 carries w. Templates let float and double
 * matrices share the identity, multiply, inverse and zero code. Three relaxed atomics hold
 * process-wide settings. Two are the screen size that supplies the default projection aspect; the
 * third is the switch that decides whether a 4x3 block is read as doubles or floats. Only the
 * inverse and the perspective and ortho builders can return -1, on degenerate input.
 */
#include "vudav/base/vector_math.h"

#include <atomic>
#include <cmath>

#include "vudav/base/base_functions.h"

namespace VuDav {

namespace {

// A 0 in either width or height counts as unset, and GetDefaultProjectionAspect then falls back to
// 0.75.
std::atomic<int> g_projectionWidth{0};
std::atomic<int> g_projectionHeight{0};
std::atomic<int> g_matrixDoublePrecision{0};

template <typename M>
void SetIdentity(M* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1 : 0;
}

template <typename M>
void Multiply(M* out, const M* a, const M* b) {
    // Built in a temporary so out may alias a or b; writing into out directly would overwrite
    // inputs still needed by later entries.
    M result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] +
                             a->m[r][3] * b->m[3][c];
    *out = result;
}

// Inverse by the adjugate: each element's cofactor over the determinant.
template <typename M, typename T>
int Invert(M* out, const M* in) {
    const auto& m = in->m;
    // 2x2 minors of the lower two rows and of the upper two rows.
    const T s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const T s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const T s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const T s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const T s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const T s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const T c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const T c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const T c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const T c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const T c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const T c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Laplace expansion over the top two rows: each 2x2 minor of rows 0-1 times the complementary
    // minor of rows 2-3, with alternating signs. For the identity only s0 and c5 are non-zero,
    // both 1, so det is 1.
    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The cut-off is absolute, not scaled to the matrix: a uniform scale of 0.01 has det 1e-8 and
    // returns -1 with out unchanged.
    if (det > static_cast<T>(-1e-7) && det < static_cast<T>(1e-7)) return -1;
    const T inv = static_cast<T>(1) / det;
    M r;
    // Each entry is the cofactor of the transposed position, built from the same minors, times
    // 1/det. For the identity, r[0][0] is 1 * c5 * 1 = 1.
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
    *out = r;
    return 0;
}

double Dot(const DOUBLE3& a, const DOUBLE3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

template <typename M>
void ZeroMatrix(M* out) {
    for (auto& row : out->m)
        for (auto& v : row) v = 0;
}

}  // namespace

int CreateIdentityMatrix(FLOAT4X4* out) {
    SetIdentity(out);
    return 0;
}

int CreateIdentityMatrixDouble(DOUBLE4X4* out) {
    SetIdentity(out);
    return 0;
}

int ConvertMatrixDoubleToFloat(FLOAT4X4* out, const DOUBLE4X4* in) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
    return 0;
}

int ConvertMatrixFloatToDouble(DOUBLE4X4* out, const FLOAT4X4* in) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = in->m[r][c];
    return 0;
}

int MultiplyMatrix(FLOAT4X4* out, const FLOAT4X4* a, const FLOAT4X4* b) {
    // Only the float multiply checks for a null out.
    if (out == nullptr) return 0;
    Multiply(out, a, b);
    return 0;
}

int MultiplyMatrixDouble(DOUBLE4X4* out, const DOUBLE4X4* a, const DOUBLE4X4* b) {
    Multiply(out, a, b);
    return 0;
}

int TransposeMatrix(FLOAT4X4* out, const FLOAT4X4* in) {
    // The temporary lets out be the same object as in.
    FLOAT4X4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = in->m[c][r];
    *out = t;
    return 0;
}

int CreateInverseMatrixFloat(FLOAT4X4* out, const FLOAT4X4* in) { return Invert<FLOAT4X4, float>(out, in); }
int CreateInverseMatrixDouble(DOUBLE4X4* out, const DOUBLE4X4* in) { return Invert<DOUBLE4X4, double>(out, in); }

int CreateLookAtMatrixDouble(DOUBLE4X4* out, const DOUBLE3* eye, const DOUBLE3* target, const DOUBLE3* up) {
    DOUBLE3 z, x, y;
    // Traced with eye (0,0,-5), target at the origin and up (0,1,0): z = (0,0,5), x = up × z =
    // (5,0,0), y = z × x = (0,25,0). After normalizing these become the unit axes.
    SubtractVectorDouble(&z, target, eye);
    CrossProductDouble(&x, up, &z);
    CrossProductDouble(&y, &z, &x);
    NormalizeVectorDouble(&x, &x);
    NormalizeVectorDouble(&y, &y);
    NormalizeVectorDouble(&z, &z);
    const DOUBLE3 axes[3] = {x, y, z};
    const double xs[3] = {x.x, x.y, x.z}, ys[3] = {y.x, y.y, y.z}, zs[3] = {z.x, z.y, z.z};
    // Each axis goes into a column, so multiplying a row vector by the matrix projects it onto the
    // view axes.
    for (int i = 0; i < 3; ++i) {
        out->m[i][0] = xs[i];
        out->m[i][1] = ys[i];
        out->m[i][2] = zs[i];
        out->m[i][3] = 0;
    }
    // Row 3 holds -(axis · eye), which moves the eye to the origin. In the trace above, z · eye =
    // -5 gives m[3][2] = 5, and the eye row (0,0,-5,1) maps to z = 0.
    for (int c = 0; c < 3; ++c) out->m[3][c] = -Dot(axes[c], *eye);
    out->m[3][3] = 1;
    return 0;
}

double GetDefaultProjectionAspect() {
    const int w = g_projectionWidth.load(std::memory_order_relaxed);
    const int h = g_projectionHeight.load(std::memory_order_relaxed);
    // Height over width: a 1920 x 1080 screen gives 0.5625.
    if (w != 0 && h != 0) return static_cast<double>(h) / static_cast<double>(w);
    return 0.75;
}

int CreatePerspectiveMatrixDouble(DOUBLE4X4* out, double fov, double zNear, double zFar, double aspect) {
    // Only a negative aspect takes the default; an aspect of 0 is used as given.
    if (aspect < 0) aspect = GetDefaultProjectionAspect();
    double s, c;
    SinCosDouble(fov / 2, &s, &c);
    // Equal near and far planes, or a half-angle whose sine is near zero, would make the divisions
    // below blow up, so they are refused.
    if (std::fabs(zFar - zNear) < 1e-4 || std::fabs(s) < 1e-4) return -1;
    const double cot = c / s;
    ZeroMatrix(out);
    // Because aspect is height over width, the x scale is cot · h / w; a fov of π/2 gives cot 1,
    // so aspect 0.75 gives m[0][0] = 0.75.
    out->m[0][0] = cot * aspect;
    out->m[1][1] = cot;
    // After the divide by w, z = zNear maps to 0 and zFar to 1. With near 1 and far 101, m22 =
    // 1.01 and m32 = -1.01; z = 101 gives (102.01 - 1.01) / 101 = 1.
    out->m[2][2] = zFar / (zFar - zNear);
    // Copies view z into w so the later divide by w gives the perspective.
    out->m[2][3] = 1;
    out->m[3][2] = -(zNear * zFar / (zFar - zNear));
    out->m[3][3] = 0;
    return 0;
}

int CreateOrthoMatrixDouble(DOUBLE4X4* out, double viewHeight, double zNear, double zFar, double aspect) {
    if (aspect < 0) aspect = GetDefaultProjectionAspect();
    if (std::fabs(zNear - zFar) < 1e-4) return -1;
    ZeroMatrix(out);
    // viewHeight / aspect is the view width: height 10 and aspect 0.5 give width 20, so m[0][0] =
    // 0.1.
    out->m[0][0] = 2 / (viewHeight / aspect);
    out->m[1][1] = 2 / viewHeight;
    // Together with m[3][2] this gives (z - zNear) / (zFar - zNear), so near maps to 0 and far to
    // 1.
    out->m[2][2] = 1 / (zFar - zNear);
    out->m[3][2] = zNear / (zNear - zFar);
    out->m[3][3] = 1;
    return 0;
}

int CreateViewportMatrixDouble(DOUBLE4X4* out, double centerX, double centerY, double width, double height) {
    ZeroMatrix(out);
    out->m[0][0] = width * 0.5;
    out->m[1][1] = height * -0.5;  // screen y grows downwards
    out->m[2][2] = 1;
    out->m[3][3] = 1;
    // Row 3 translates, so clip x of -1 and 1 land at centerX ∓ width / 2.
    out->m[3][0] = centerX;
    out->m[3][1] = centerY;
    out->m[3][2] = 0;
    return 0;
}

int SetProjectionScreenSize(int width, int height) {
    g_projectionWidth.store(width, std::memory_order_relaxed);
    g_projectionHeight.store(height, std::memory_order_relaxed);
    return 0;
}

int CreateNormalizedPlaneDouble(DOUBLE_PLANE* out, const DOUBLE3* point, const DOUBLE3* normal) {
    const double squared = Dot(*normal, *normal);
    // The sentinel plane still returns 0, so callers must check the values themselves.
    if (squared < 1e-9) {
        *out = {-1, -1, -1, -1};
        return 0;
    }
    const double length = SqrtDouble(squared);
    const DOUBLE3 n = {normal->x / length, normal->y / length, normal->z / length};
    *out = {n.x, n.y, n.z, -Dot(*point, n)};
    return 0;
}

FLOAT3 NormalizeVector(FLOAT3 v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < 1e-7f) return {-1, -1, -1};
    const float length = SqrtFloat(squared);
    return {v.x / length, v.y / length, v.z / length};
}

float GetVectorLength(FLOAT3 v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < 1e-7f) return 0;
    return SqrtFloat(squared);
}

float GetVectorDotProduct(const FLOAT3* a, const FLOAT3* b) {
    // Summed in long double, y term first, before rounding once to float.
    const long double sum = (static_cast<long double>(a->y) * b->y + static_cast<long double>(a->x) * b->x) +
                            static_cast<long double>(a->z) * b->z;
    return static_cast<float>(sum);
}

int NormalizeVectorDouble(DOUBLE3* out, const DOUBLE3* v) {
    const double length = SqrtDouble(Dot(*v, *v));
    *out = {v->x / length, v->y / length, v->z / length};
    return 0;
}

int CrossProductDouble(DOUBLE3* out, const DOUBLE3* a, const DOUBLE3* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return 0;
}

int SubtractVectorDouble(DOUBLE3* out, const DOUBLE3* a, const DOUBLE3* b) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
    return 0;
}

int TransformVector(FLOAT3* out, const FLOAT3* v, const FLOAT4X4* m) {
    // The input is copied first so out may be the same object as v.
    const FLOAT3 in = *v;
    *out = {in.x * m->m[0][0] + in.y * m->m[1][0] + in.z * m->m[2][0] + m->m[3][0],
            in.x * m->m[0][1] + in.y * m->m[1][1] + in.z * m->m[2][1] + m->m[3][1],
            in.x * m->m[0][2] + in.y * m->m[1][2] + in.z * m->m[2][2] + m->m[3][2]};
    return 0;
}

int TransformVectorNoTranslate(FLOAT3* out, const FLOAT3* v, const FLOAT4X4* m) {
    const FLOAT3 in = *v;
    *out = {in.x * m->m[0][0] + in.y * m->m[1][0] + in.z * m->m[2][0],
            in.x * m->m[0][1] + in.y * m->m[1][1] + in.z * m->m[2][1],
            in.x * m->m[0][2] + in.y * m->m[1][2] + in.z * m->m[2][2]};
    return 0;
}

int TransformDouble4ByMatrix(DOUBLE3* outXyz, double* outW, const DOUBLE3* inXyz, double inW, const DOUBLE4X4* m) {
    // The full four-component product is returned with w separate and no divide by w.
    const double v[4] = {inXyz->x, inXyz->y, inXyz->z, inW};
    double r[4];
    for (int c = 0; c < 4; ++c) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
    *outXyz = {r[0], r[1], r[2]};
    *outW = r[3];
    return 0;
}

int ConvertMatrix4x3DoubleToFloat(float out[12], const double in[12]) {
    for (int i = 0; i < 12; ++i) out[i] = static_cast<float>(in[i]);
    return 0;
}

namespace {
template <typename T>
void Expand4x3(FLOAT4X4* out, const T* in) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out->m[c][r] = static_cast<float>(in[r * 4 + c]);
    out->m[0][3] = 0;
    out->m[1][3] = 0;
    out->m[2][3] = 0;
    out->m[3][3] = 1;
}
}  // namespace

int ConvertMatrix4x3FloatToMatrix(FLOAT4X4* out, const float in[12]) {
    Expand4x3(out, in);
    return 0;
}

int ConvertMatrix4x3DoubleToMatrix(FLOAT4X4* out, const void* in) {
    // The same pointer is read as 12 doubles or 12 floats by the flag, so the caller must supply
    // the type the flag selects.
    if (g_matrixDoublePrecision.load(std::memory_order_relaxed) != 0) {
        Expand4x3(out, static_cast<const double*>(in));
    } else {
        Expand4x3(out, static_cast<const float*>(in));
    }
    return 0;
}

int ConvertMatrixDoubleTo3x4Transposed(double out[12], const DOUBLE4X4* in) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = in->m[c][r];
    return 0;
}

void SetMatrixDoublePrecisionFlag(int flag) { g_matrixDoublePrecision.store(flag, std::memory_order_relaxed); }
int GetMatrixDoublePrecisionFlag() { return g_matrixDoublePrecision.load(std::memory_order_relaxed); }

}  // namespace VuDav

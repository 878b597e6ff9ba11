/*
 * Checks the float and double 4x4 matrix and vector routines against results worked by hand.
 * ExpectMatrixNear and MakeMatrix accept any type with an m[4][4] member, so the same double
 * tables feed both FLOAT4X4 and DOUBLE4X4. The matrices act on row vectors: translation sits in
 * the fourth row, and MultiplyMatrix(out, a, b) applies a before b. The projection tests depend on
 * the screen size stored by SetProjectionScreenSize and set it back to 0, 0 when they finish.
 */
#include "vudav/base/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace VuDav {
namespace {

// Compares every element within the tolerance; a tolerance of 0 demands exact equality.
template <typename M>
void ExpectMatrixNear(const M& got, const double (&want)[4][4], double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want[r][c], tolerance) << "m[" << r << "][" << c << "]";
}

template <typename M>
M MakeMatrix(const double (&v)[4][4]) {
    M m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<decltype(m.m[0][0] + 0)>(v[r][c]);
    return m;
}

const double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Scale (2, 4, 8), then translate (1, 2, 3), and its inverse worked by hand.
const double kScaleMove[4][4] = {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1}};
// Undoing the scale gives 1/2, 1/4 and 1/8, and the move row becomes -(1, 2, 3) times those: -0.5,
// -0.5, -0.375.
const double kScaleMoveInverse[4][4] = {{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.125, 0}, {-0.5, -0.5, -0.375, 1}};
// A general matrix (determinant -8).
const double kGeneral[4][4] = {{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 0, 1, 4}, {1, 1, 1, 1}};

TEST(Matrix, InverseByCofactors) {
    const FLOAT4X4 scaleMove = MakeMatrix<FLOAT4X4>(kScaleMove);
    FLOAT4X4 f;
    ASSERT_EQ(CreateInverseMatrixFloat(&f, &scaleMove), 0);
    ExpectMatrixNear(f, kScaleMoveInverse, 1e-6);
    DOUBLE4X4 d = MakeMatrix<DOUBLE4X4>(kScaleMove);
    // The same matrix is passed as output and input, so in-place inversion must match the
    // separate-output result.
    ASSERT_EQ(CreateInverseMatrixDouble(&d, &d), 0);  // in place
    ExpectMatrixNear(d, kScaleMoveInverse, 1e-15);

    // With no hand-worked inverse for this matrix, the inverse is checked by multiplying it with
    // the original and comparing the product to identity.
    const DOUBLE4X4 general = MakeMatrix<DOUBLE4X4>(kGeneral);
    DOUBLE4X4 inverse, product;
    ASSERT_EQ(CreateInverseMatrixDouble(&inverse, &general), 0);
    MultiplyMatrixDouble(&product, &general, &inverse);
    ExpectMatrixNear(product, kIdentity, 1e-12);
    const FLOAT4X4 generalF = MakeMatrix<FLOAT4X4>(kGeneral);
    FLOAT4X4 inverseF, productF;
    ASSERT_EQ(CreateInverseMatrixFloat(&inverseF, &generalF), 0);
    // The float product takes the inverse first; a true inverse gives identity in either order,
    // within the looser float tolerance of 1e-5.
    MultiplyMatrix(&productF, &inverseF, &generalF);
    ExpectMatrixNear(productF, kIdentity, 1e-5);

    FLOAT4X4 identity;
    CreateIdentityMatrix(&identity);
    ASSERT_EQ(CreateInverseMatrixFloat(&f, &identity), 0);
    // Identity inverts to itself with no rounding, hence tolerance 0.
    ExpectMatrixNear(f, kIdentity, 0);
}

TEST(Matrix, SingularInverseLeavesOutputAlone) {
    const double zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 0, 1}};
    // All-diagonal 0.01 is invertible in exact arithmetic, yet it is rejected, so near-singular
    // matrices fail as well as exactly singular ones.
    const double tiny[4][4] = {{0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}, {0, 0, 0, 0.01}};  // det 1e-8
    for (const auto* m : {&zeroRow, &tiny}) {
        // Prefilled with kGeneral so any write made by a failing inversion shows up as a mismatch.
        FLOAT4X4 out = MakeMatrix<FLOAT4X4>(kGeneral);
        const FLOAT4X4 in = MakeMatrix<FLOAT4X4>(*m);
        EXPECT_EQ(CreateInverseMatrixFloat(&out, &in), -1);
        ExpectMatrixNear(out, kGeneral, 0);
        DOUBLE4X4 outD = MakeMatrix<DOUBLE4X4>(kGeneral);
        const DOUBLE4X4 inD = MakeMatrix<DOUBLE4X4>(*m);
        EXPECT_EQ(CreateInverseMatrixDouble(&outD, &inD), -1);
        ExpectMatrixNear(outD, kGeneral, 0);
    }
}

TEST(Matrix, MultiplyAppliesLeftFirstAndAllowsAliasing) {
    // A scales x by 2, B moves by (10, 0, 0): A x B scales, then moves.
    FLOAT4X4 a, b;
    CreateIdentityMatrix(&a);
    CreateIdentityMatrix(&b);
    a.m[0][0] = 2;
    // Fourth row, first column: a move of 10 along x.
    b.m[3][0] = 10;
    FLOAT4X4 ab;
    MultiplyMatrix(&ab, &a, &b);
    const FLOAT3 p = {1, 1, 1};
    FLOAT3 q;
    // (1, 1, 1) through A gives x = 2, then B adds 10, so x = 12; the no-translate form skips the
    // fourth row and leaves x = 2.
    TransformVector(&q, &p, &ab);
    EXPECT_EQ(q.x, 12.0f);
    TransformVectorNoTranslate(&q, &p, &ab);
    EXPECT_EQ(q.x, 2.0f);

    const FLOAT4X4 g = MakeMatrix<FLOAT4X4>(kGeneral);
    FLOAT4X4 separate, aliased = g;
    MultiplyMatrix(&separate, &g, &ab);
    MultiplyMatrix(&aliased, &aliased, &ab);
    // Compared byte for byte: aliasing the output with the left input must give bit-identical
    // results, not just close ones.
    EXPECT_EQ(std::memcmp(&separate, &aliased, sizeof separate), 0);
    EXPECT_EQ(MultiplyMatrix(nullptr, &g, &ab), 0);

    FLOAT4X4 t = g;
    TransposeMatrix(&t, &t);
    EXPECT_EQ(t.m[0][1], g.m[1][0]);
    EXPECT_EQ(t.m[3][2], g.m[2][3]);

    DOUBLE4X4 d;
    ConvertMatrixFloatToDouble(&d, &g);
    FLOAT4X4 back;
    ConvertMatrixDoubleToFloat(&back, &d);
    // Float to double and back is exact because every float value is representable as a double.
    EXPECT_EQ(std::memcmp(&back, &g, sizeof g), 0);
}

TEST(Matrix, LookAt) {
    struct Case {
        DOUBLE3 eye, target, up;
        double expected[4][4];
    };
    // The eye at the origin looking down +z with +y up gives identity; moving the eye to z = -5
    // puts 5 in the z entry of the translation row.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}},
        // From +x towards the origin: view x is world +z, view z is world -x.
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 5, 1}}},
    };
    for (const Case& c : cases) {
        DOUBLE4X4 m;
        EXPECT_EQ(CreateLookAtMatrixDouble(&m, &c.eye, &c.target, &c.up), 0);
        ExpectMatrixNear(m, c.expected, 1e-15);
    }
}

TEST(Matrix, Projections) {
    SetProjectionScreenSize(0, 0);
    DOUBLE4X4 m;
    // A field of view of pi/2 makes the cotangent 1, so m[0][0] is the aspect 0.75; near 1 and far
    // 101 give 101/100 = 1.01 and -1 * 101/100 = -1.01.
    ASSERT_EQ(CreatePerspectiveMatrixDouble(&m, M_PI / 2, 1, 101, 0.75), 0);
    const double perspective[4][4] = {{0.75, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01, 1}, {0, 0, -1.01, 0}};
    ExpectMatrixNear(m, perspective, 1e-12);
    // Equal near and far planes, and a zero field of view, are both rejected.
    EXPECT_EQ(CreatePerspectiveMatrixDouble(&m, M_PI / 2, 5, 5, 1), -1);
    EXPECT_EQ(CreatePerspectiveMatrixDouble(&m, 0, 1, 10, 1), -1);

    // A negative aspect takes the screen's height / width, 0.75 when unset.
    const struct {
        int width, height;
        double aspect;
    } defaults[] = {{0, 0, 0.75}, {800, 600, 0.75}, {1280, 720, 0.5625}};
    for (const auto& d : defaults) {
        SetProjectionScreenSize(d.width, d.height);
        ASSERT_EQ(CreatePerspectiveMatrixDouble(&m, M_PI / 2, 1, 101, -1), 0);
        EXPECT_NEAR(m.m[0][0], d.aspect, 1e-12) << d.width;
        ASSERT_EQ(CreateOrthoMatrixDouble(&m, 10, 0, 100, -1), 0);
        // The first argument is the view height, and the width is height / aspect: with aspect
        // 0.75 the width is 13.33, so m[0][0] = 0.15.
        EXPECT_NEAR(m.m[0][0], 2 / (10 / d.aspect), 1e-12) << d.width;
    }
    SetProjectionScreenSize(0, 0);

    ASSERT_EQ(CreateOrthoMatrixDouble(&m, 10, 0, 100, 0.5), 0);
    // Height 10 gives m[1][1] = 2/10; width 10 / 0.5 = 20 gives m[0][0] = 0.1; depth 0 to 100
    // gives 1/100, and near 0 leaves the depth offset at 0.
    const double ortho[4][4] = {{0.1, 0, 0, 0}, {0, 0.2, 0, 0}, {0, 0, 0.01, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(m, ortho, 1e-15);
    // Equal near and far make the depth range zero and fail.
    EXPECT_EQ(CreateOrthoMatrixDouble(&m, 10, 3, 3, 1), -1);

    ASSERT_EQ(CreateViewportMatrixDouble(&m, 320, 240, 640, 480), 0);
    // Clip x from -1 to 1 maps onto 0 to 640 and clip y from 1 to -1 onto 0 to 480: scales 320 and
    // -240, offsets 320 and 240.
    const double viewport[4][4] = {{320, 0, 0, 0}, {0, -240, 0, 0}, {0, 0, 1, 0}, {320, 240, 0, 1}};
    ExpectMatrixNear(m, viewport, 0);
    // The top-left corner of clip space lands on the screen's top-left.
    const DOUBLE3 corner = {-1, 1, 0};
    DOUBLE3 screen;
    double w;
    // x: -1 * 320 + 320 = 0; y: 1 * -240 + 240 = 0.
    TransformDouble4ByMatrix(&screen, &w, &corner, 1, &m);
    EXPECT_EQ(screen.x, 0);
    EXPECT_EQ(screen.y, 0);
    EXPECT_EQ(w, 1);
}

TEST(Vector, LengthsPlanesAndProducts) {
    // The zero vector comes back with -1 components, checked on x and z.
    const FLOAT3 zero = NormalizeVector({0, 0, 0});
    EXPECT_EQ(zero.x, -1.0f);
    EXPECT_EQ(zero.z, -1.0f);
    const FLOAT3 unit = NormalizeVector({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    // A length of 0.0001 reads as exactly 0, so very short vectors count as zero length.
    EXPECT_EQ(GetVectorLength({0.0001f, 0, 0}), 0.0f);
    EXPECT_EQ(GetVectorLength({3, 4, 0}), 5.0f);
    const FLOAT3 a = {1, 2, 3}, b = {4, 5, 6};
    EXPECT_EQ(GetVectorDotProduct(&a, &b), 32.0f);

    DOUBLE_PLANE plane;
    const DOUBLE3 point = {0, 0, 3}, normal = {0, 0, 2};
    // The normal (0, 0, 2) is scaled to unit length (0, 0, 1), and d = -(n . p) = -3.
    CreateNormalizedPlaneDouble(&plane, &point, &normal);
    EXPECT_EQ(plane.a, 0);
    EXPECT_EQ(plane.b, 0);
    EXPECT_EQ(plane.c, 1);
    EXPECT_EQ(plane.d, -3);
    const DOUBLE3 tinyNormal = {1e-5, 0, 0};
    // A normal of length 1e-5 is too short to normalize; the plane then holds -1 in a and d.
    CreateNormalizedPlaneDouble(&plane, &point, &tinyNormal);
    EXPECT_EQ(plane.a, -1);
    EXPECT_EQ(plane.d, -1);

    const DOUBLE3 x = {1, 0, 0}, y = {0, 1, 0};
    DOUBLE3 r;
    CrossProductDouble(&r, &x, &y);
    EXPECT_EQ(r.z, 1);
    SubtractVectorDouble(&r, &x, &y);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, -1);
    const DOUBLE3 v = {0, 3, 4};
    NormalizeVectorDouble(&r, &v);
    EXPECT_DOUBLE_EQ(r.y, 0.6);
}

TEST(Matrix, ShaderConstantLayout) {
    double values[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) values[r][c] = r * 4 + c + 1;
    const DOUBLE4X4 m = MakeMatrix<DOUBLE4X4>(values);
    double packed[12];
    // Only the first three columns are kept, each packed as a row of four, so column 3 (4, 8, 12,
    // 16) is dropped.
    ConvertMatrixDoubleTo3x4Transposed(packed, &m);
    // Row r holds column r.
    const double expectedPacked[12] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(packed[i], expectedPacked[i]) << i;

    float packedF[12];
    ConvertMatrix4x3DoubleToFloat(packedF, packed);
    FLOAT4X4 unpacked;
    ConvertMatrix4x3FloatToMatrix(&unpacked, packedF);
    // Unpacking transposes back and refills the dropped column with (0, 0, 0, 1).
    const double expected[4][4] = {{1, 2, 3, 0}, {5, 6, 7, 0}, {9, 10, 11, 0}, {13, 14, 15, 1}};
    ExpectMatrixNear(unpacked, expected, 0);

    FLOAT4X4 fromDoubles;
    SetMatrixDoublePrecisionFlag(1);
    ConvertMatrix4x3DoubleToMatrix(&fromDoubles, packed);
    SetMatrixDoublePrecisionFlag(0);
    ExpectMatrixNear(fromDoubles, expected, 0);
    FLOAT4X4 fromFloats;
    ConvertMatrix4x3DoubleToMatrix(&fromFloats, packedF);
    ExpectMatrixNear(fromFloats, expected, 0);
}

}  // namespace
}  // namespace VuDav

// Small linear algebra: 4x4 matrices (row-major, m[row][column]) with points
// as row vectors on the left (p' = p x M), so translation sits in row 3 and
// in A x B the transform A applies first. Everything works on caller-owned
// values and returns 0 unless noted.
#pragma once
#include <cstdint>

namespace VuDav {

struct FLOAT4X4 {
    float m[4][4];
};

struct DOUBLE4X4 {
    double m[4][4];
};

struct FLOAT3 {
    float x, y, z;
};

struct DOUBLE3 {
    double x, y, z;
};

// a x + b y + c z + d = 0 with (a, b, c) of unit length.
struct DOUBLE_PLANE {
    double a, b, c, d;
};

int CreateIdentityMatrix(FLOAT4X4* out);
int CreateIdentityMatrixDouble(DOUBLE4X4* out);
int ConvertMatrixDoubleToFloat(FLOAT4X4* out, const DOUBLE4X4* in);
int ConvertMatrixFloatToDouble(DOUBLE4X4* out, const FLOAT4X4* in);

// out may be the same object as an input. A null out does nothing.
int MultiplyMatrix(FLOAT4X4* out, const FLOAT4X4* a, const FLOAT4X4* b);
int MultiplyMatrixDouble(DOUBLE4X4* out, const DOUBLE4X4* a, const DOUBLE4X4* b);
int TransposeMatrix(FLOAT4X4* out, const FLOAT4X4* in);
// -1 with out unchanged when |determinant| < 1e-7.
int CreateInverseMatrixFloat(FLOAT4X4* out, const FLOAT4X4* in);
int CreateInverseMatrixDouble(DOUBLE4X4* out, const DOUBLE4X4* in);

// Left-handed view looking along +z towards the target.
int CreateLookAtMatrixDouble(DOUBLE4X4* out, const DOUBLE3* eye, const DOUBLE3* target, const DOUBLE3* up);
// Aspect is height / width; a negative aspect takes the default (screen
// size set below, else 0.75). -1 on a degenerate input.
int CreatePerspectiveMatrixDouble(DOUBLE4X4* out, double fov, double zNear, double zFar, double aspect);
int CreateOrthoMatrixDouble(DOUBLE4X4* out, double viewHeight, double zNear, double zFar, double aspect);
int CreateViewportMatrixDouble(DOUBLE4X4* out, double centerX, double centerY, double width, double height);
int SetProjectionScreenSize(int width, int height);
// The aspect a negative aspect argument stands for.
double GetDefaultProjectionAspect();

// A normal with squared length below 1e-9 gives (-1, -1, -1, -1).
int CreateNormalizedPlaneDouble(DOUBLE_PLANE* out, const DOUBLE3* point, const DOUBLE3* normal);

// Squared length below 1e-7: (-1, -1, -1).
FLOAT3 NormalizeVector(FLOAT3 v);
// Squared length below 1e-7: 0.
float GetVectorLength(FLOAT3 v);
float GetVectorDotProduct(const FLOAT3* a, const FLOAT3* b);
int NormalizeVectorDouble(DOUBLE3* out, const DOUBLE3* v);
int CrossProductDouble(DOUBLE3* out, const DOUBLE3* a, const DOUBLE3* b);
int SubtractVectorDouble(DOUBLE3* out, const DOUBLE3* a, const DOUBLE3* b);
// (v, 1) x M and (v, 0) x M.
int TransformVector(FLOAT3* out, const FLOAT3* v, const FLOAT4X4* m);
int TransformVectorNoTranslate(FLOAT3* out, const FLOAT3* v, const FLOAT4X4* m);
int TransformDouble4ByMatrix(DOUBLE3* outXyz, double* outW, const DOUBLE3* inXyz, double inW, const DOUBLE4X4* m);

// The 4x3 shader-constant layout: three rows of four, row r = column r of
// the 4x4 matrix; the fourth column reads back as 0, 0, 0, 1.
int ConvertMatrix4x3DoubleToFloat(float out[12], const double in[12]);
int ConvertMatrix4x3FloatToMatrix(FLOAT4X4* out, const float in[12]);
// Reads doubles while the matrix double-precision switch is on, floats
// otherwise.
int ConvertMatrix4x3DoubleToMatrix(FLOAT4X4* out, const void* in);
int ConvertMatrixDoubleTo3x4Transposed(double out[12], const DOUBLE4X4* in);

// The draw state's matrix double-precision switch (0 by default); the
// graphics front end sets it.
void SetMatrixDoublePrecisionFlag(int flag);
int GetMatrixDoublePrecisionFlag();

}  // namespace VuDav

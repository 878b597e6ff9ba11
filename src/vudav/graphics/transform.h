// The 3-D transform state: world, view, projection and viewport matrices in
// double precision with float copies for the device, the projection
// settings, the camera, the combined screen transform with its inverse, the
// view frustum's faces, and the fast sine table. Points are row vectors
// (p' = p x M). Every draw-target change resets the camera so that a 3-D
// point (x, y, 0) lands on the pixel (x, y).
#pragma once
#include <cstdint>

#include "vudav/base/vector_math.h"

namespace VuDav {

struct TRANSFORM_STATE {
    DOUBLE4X4 World, View, Projection, Viewport;
    FLOAT4X4 WorldF, ViewF, ProjectionF, ViewportF;
    int WorldApplied, ViewApplied, ProjectionApplied;
    int Draw3DMode;
    int ProjectionKind;  // 0 perspective, 1 orthographic, 2 a matrix given directly
    double ProjectionNear, ProjectionFar;
    double ProjectionDotAspect;
    double ProjectionFov;
    double ProjectionOrthoSize;
    DOUBLE4X4 ProjectionSourceMatrix;
    float ViewportScale;
    DOUBLE4X4 Combined;
    FLOAT4X4 CombinedF;
    int CombinedValid;
    DOUBLE4X4 InverseCombined;
    int InverseValid;
    DOUBLE4X4 WorldView;
    DOUBLE4X4 ViewProjectionViewport;
    DOUBLE4X4 Billboard;
    FLOAT4X4 BillboardF;
    DOUBLE3 FrustumCorners[8];  // near face then far face: (l,t) (r,t) (l,b) (r,b)
    DOUBLE_PLANE FrustumFaces[6];
    int TextureTransformUse;
    DOUBLE4X4 TextureTransform;
    FLOAT4X4 TextureTransformF;
    int TextureTransformApplied;
    DOUBLE4X4 InverseViewport;
    FLOAT4X4 InverseViewportF;
};
extern TRANSFORM_STATE TransformState;

struct CAMERA_STATE {
    DOUBLE3 Position, Target, Up;
    double HRotate, VRotate, TRotate;
    DOUBLE4X4 ViewMatrix;
    int Set;
    double ScreenCenterX, ScreenCenterY;
};
extern CAMERA_STATE CameraState;

// Identity matrices, the projection defaults, no texture transform.
void ResetTransformState();

int SetWorldMatrix(const DOUBLE4X4* m);
int SetViewMatrix(const DOUBLE4X4* m);
int SetViewportMatrix(const DOUBLE4X4* m);
int SetProjectionMatrix(const DOUBLE4X4* m);
int SetWorldMatrixFloat(const FLOAT4X4* m);
int SetViewMatrixFloat(const FLOAT4X4* m);
int SetProjectionMatrixDirect(const DOUBLE4X4* m);
int RefreshProjection();
int SetWorldMatrixDirect(const FLOAT4X4* m);
int SetTransformDirect(int useFlag, const FLOAT4X4* m, int stage);
int ApplyDraw3DMatrices(int skipWorldFlag);
int RefreshFogEnableState();
// Marks the combined data stale and makes them again.
void RecomputeCombinedTransform();

// Screen position (x, y) and depth (z) of a world point.
DOUBLE3 ConvertWorldToScreenPos(DOUBLE3 world);
// The world point at screen (x, y) and depth z (0-1); (-1, -1, -1) when
// the combined transform cannot be inverted.
DOUBLE3 ConvertScreenToWorldPos(DOUBLE3 screen);
// 1 when the box of eight corners lies wholly outside the view frustum.
int IsBoxOutsideViewFrustum(const FLOAT3 corners[8]);

int SetCameraPositionAndTargetAndUpVec(FLOAT3 position, FLOAT3 target, FLOAT3 up);
int SetCameraPositionAndTargetAndUpVecD(DOUBLE3 position, DOUBLE3 target, DOUBLE3 up);
int SetCameraScreenCenterD(double x, double y);
// After a draw-target change: draw area, projection, world, viewport and
// camera for the current target's size.
int ResetCameraForDrawTarget(int graph);
// Resets projection, world, viewport and camera for a target of that size
// (the steps after the draw area).
void ResetCameraForSize(int width, int height);

// The table's sine and cosine for angles within +-10 radians, the maths
// library's beyond.
void GetSinCosFromTable(float angle, float* outSin, float* outCos);
int WideStringLength(const char16_t* text);

}  // namespace VuDav

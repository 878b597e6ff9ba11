/*
 * Holds the 3-D transform and camera state shared by the renderer. Each matrix setter flushes
 * queued draws, stores a double and a float copy, and rebuilds the derived data: world-view,
 * view-projection-viewport, the combined matrix, the billboard rotation and the six frustum
 * planes. While a device is in use a setter sends its matrix at once. Otherwise the Applied flags
 * stay clear, and ApplyDraw3DMatrices sends whatever is pending before a 3-D draw. The projection
 * is either given directly or rebuilt by RefreshProjection from the field of view or ortho size,
 * near and far, and the target's aspect.
 */
#include "vudav/graphics/transform.h"

#include <cmath>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

TRANSFORM_STATE TransformState{};
CAMERA_STATE CameraState{};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultFov = 1.0471975803375244;

// Both copies are kept in step; the float copy is the one handed to the back end.
void StoreMatrix(DOUBLE4X4* m, FLOAT4X4* f, const DOUBLE4X4* value) {
    *m = *value;
    ConvertMatrixDoubleToFloat(f, value);
}

DOUBLE3 Sub(DOUBLE3 a, DOUBLE3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The plane through three corners, turned so that `inside` lies on its
// positive side.
DOUBLE_PLANE FacePlane(const DOUBLE3& a, const DOUBLE3& b, const DOUBLE3& c, const DOUBLE3& inside) {
    DOUBLE3 e1 = Sub(b, a), e2 = Sub(c, a), n{};
    CrossProductDouble(&n, &e1, &e2);
    DOUBLE_PLANE plane{};
    CreateNormalizedPlaneDouble(&plane, &a, &n);
    if (plane.a * inside.x + plane.b * inside.y + plane.c * inside.z + plane.d < 0)
        plane = {-plane.a, -plane.b, -plane.c, -plane.d};
    return plane;
}

// With an empty or inverted draw area, every corner and plane is zeroed. All planes then evaluate
// to 0, never below it, so IsBoxOutsideViewFrustum reports no box as outside.
void RecomputeFrustum() {
    TRANSFORM_STATE& t = TransformState;
    const float* area = GraphicsDrawState.DrawAreaF;
    if (!(area[0] < area[2]) || !(area[1] < area[3])) {
        std::memset(t.FrustumCorners, 0, sizeof t.FrustumCorners);
        std::memset(t.FrustumFaces, 0, sizeof t.FrustumFaces);
        return;
    }
    const double xs[2] = {area[0], area[2]}, ys[2] = {area[1], area[3]};
    // Corner i takes x from bit 0 and y from bit 1, so 0-3 run left-top, right-top, left-bottom,
    // right-bottom. Depth 0 gives the near set and depth 1 the far set, as screen z.
    for (int depth = 0; depth < 2; ++depth)
        for (int i = 0; i < 4; ++i)
            t.FrustumCorners[depth * 4 + i] = ConvertScreenToWorldPos({xs[i & 1], ys[i >> 1], double(depth)});
    const DOUBLE3* c = t.FrustumCorners;
    DOUBLE3 centre{0, 0, 0};
    // The average of the eight corners is the inside point that orients each face.
    for (int i = 0; i < 8; ++i) centre = {centre.x + c[i].x / 8, centre.y + c[i].y / 8, centre.z + c[i].z / 8};
    t.FrustumFaces[0] = FacePlane(c[0], c[1], c[2], centre);  // near
    t.FrustumFaces[1] = FacePlane(c[4], c[5], c[6], centre);  // far
    t.FrustumFaces[2] = FacePlane(c[0], c[2], c[4], centre);  // left
    t.FrustumFaces[3] = FacePlane(c[1], c[3], c[5], centre);  // right
    t.FrustumFaces[4] = FacePlane(c[0], c[1], c[4], centre);  // top
    t.FrustumFaces[5] = FacePlane(c[2], c[3], c[6], centre);  // bottom
}

void MakeCombined() {
    TRANSFORM_STATE& t = TransformState;
    // Nothing is redone while the combined data are valid; RecomputeCombinedTransform clears the
    // flag to force a rebuild.
    if (t.CombinedValid) return;
    DOUBLE4X4 vp;
    MultiplyMatrixDouble(&t.WorldView, &t.World, &t.View);
    MultiplyMatrixDouble(&vp, &t.View, &t.Projection);
    MultiplyMatrixDouble(&t.ViewProjectionViewport, &vp, &t.Viewport);
    MultiplyMatrixDouble(&t.Combined, &t.World, &t.ViewProjectionViewport);
    ConvertMatrixDoubleToFloat(&t.CombinedF, &t.Combined);
    // The billboard is the transpose of the view's upper 3 x 3; everything else, including
    // m[3][3], stays 0.
    std::memset(&t.Billboard, 0, sizeof t.Billboard);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.Billboard.m[r][c] = t.View.m[c][r];
    ConvertMatrixDoubleToFloat(&t.BillboardF, &t.Billboard);
    // The inverse is marked stale before the frustum is rebuilt. RecomputeFrustum reads the
    // inverse through ConvertScreenToWorldPos and would otherwise use the old one.
    t.InverseValid = 0;
    t.CombinedValid = 1;
    RecomputeFrustum();
}

void FlushAll() { FlushDrawBatch(); }

// The common part of the matrix setters: queued vertices were made with the
// old matrix, so they are drawn first; then the combined data follow.
void StoreTransform(DOUBLE4X4* m, FLOAT4X4* f, const DOUBLE4X4* value) {
    // Flushing first draws what was queued with the old matrix.
    FlushAll();
    StoreMatrix(m, f, value);
    RecomputeCombinedTransform();
}

double TargetAspect() {
    const int w = GraphicsDrawState.TargetWidth, h = GraphicsDrawState.TargetHeight;
    if (w <= 0 || h <= 0) return -1.0;  // the library's default aspect
    // Example: a 640 x 480 target gives 0.75.
    return static_cast<double>(h) / static_cast<double>(w);
}

}  // namespace

void RecomputeCombinedTransform() {
    TransformState.CombinedValid = 0;
    MakeCombined();
}

void ResetTransformState() {
    TRANSFORM_STATE& t = TransformState;
    // The memset clears every Applied and valid flag and sets the projection kind to 0, which
    // RefreshProjection builds as a perspective.
    std::memset(&t, 0, sizeof t);
    DOUBLE4X4 identity;
    CreateIdentityMatrixDouble(&identity);
    StoreMatrix(&t.World, &t.WorldF, &identity);
    StoreMatrix(&t.View, &t.ViewF, &identity);
    StoreMatrix(&t.Projection, &t.ProjectionF, &identity);
    StoreMatrix(&t.Viewport, &t.ViewportF, &identity);
    StoreMatrix(&t.TextureTransform, &t.TextureTransformF, &identity);
    StoreMatrix(&t.InverseViewport, &t.InverseViewportF, &identity);
    t.ProjectionSourceMatrix = identity;
    t.ProjectionNear = 10.0;
    t.ProjectionFar = 10000.0;
    t.ProjectionDotAspect = 1.0;
    t.ProjectionFov = kDefaultFov;
    t.ProjectionOrthoSize = 1.0;
    t.ViewportScale = 1.0f;
    // The draw state's copies are set here because no setter runs during the reset.
    GraphicsDrawState.ProjectionMatrix = t.ProjectionF;
    GraphicsDrawState.ViewportMatrix = t.ViewportF;
    MakeCombined();
}

// Matrices reach the back end while a device is in use; the software
// renderer draws without them.
int SetWorldMatrix(const DOUBLE4X4* m) {
    if (!m) return -1;
    TRANSFORM_STATE& t = TransformState;
    StoreTransform(&t.World, &t.WorldF, m);
    if (GraphicsSystemState.DeviceInUse) {
        Graphics_Platform_SetWorldMatrix(&t.WorldF);
        t.WorldApplied = 1;
    }
    return 0;
}

int SetViewMatrix(const DOUBLE4X4* m) {
    if (!m) return -1;
    TRANSFORM_STATE& t = TransformState;
    StoreTransform(&t.View, &t.ViewF, m);
    if (GraphicsSystemState.DeviceInUse) {
        Graphics_Platform_SetViewMatrix(&t.ViewF);
        t.ViewApplied = 1;
    }
    return 0;
}

int SetViewportMatrix(const DOUBLE4X4* m) {
    if (!m) return -1;
    TRANSFORM_STATE& t = TransformState;
    // If the matrix cannot be inverted, the previous inverse is kept.
    if (CreateInverseMatrixDouble(&t.InverseViewport, m) == 0)
        ConvertMatrixDoubleToFloat(&t.InverseViewportF, &t.InverseViewport);
    // Marks the 2-D matrices as not applied, since they depend on the viewport.
    GraphicsDrawState.Matrices2DApplied = 0;
    StoreTransform(&t.Viewport, &t.ViewportF, m);
    GraphicsDrawState.ViewportMatrix = t.ViewportF;
    if (GraphicsSystemState.DeviceInUse) {
        // The device projection is made again from the projection and this
        // viewport; the projection is what the back end is handed.
        Graphics_Platform_ApplyProjectionMatrix(&t.ProjectionF);
        t.ViewApplied = 1;
    }
    return 0;
}

int SetProjectionMatrix(const DOUBLE4X4* m) {
    if (!m) return -1;
    TRANSFORM_STATE& t = TransformState;
    StoreTransform(&t.Projection, &t.ProjectionF, m);
    GraphicsDrawState.ProjectionMatrix = t.ProjectionF;
    if (GraphicsSystemState.DeviceInUse) {
        FlushAll();
        GraphicsDrawState.Matrices2DApplied = 0;
        t.ProjectionApplied = 1;
        Graphics_Platform_ApplyProjectionMatrix(&t.ProjectionF);
    }
    return 0;
}

void MarkProjectionApplied() { TransformState.ProjectionApplied = 1; }

int GetFrontEndMatrices(FRONT_END_MATRICES* out) {
    if (!out) return -1;
    const TRANSFORM_STATE& t = TransformState;
    out->World = t.World;
    out->View = t.View;
    out->Projection = t.Projection;
    out->Viewport = t.Viewport;
    return 0;
}

int RestoreFrontEndMatrices(const FRONT_END_MATRICES* matrices) {
    if (!matrices) return -1;
    // Each setter rebuilds the combined data, so a restore recomputes them four times; the
    // setters' results are not checked.
    SetWorldMatrix(&matrices->World);
    SetViewMatrix(&matrices->View);
    // Through the plain setter: a projection made from the camera's settings
    // stays one, so a later target size still remakes it.
    SetProjectionMatrix(&matrices->Projection);
    SetViewportMatrix(&matrices->Viewport);
    return 0;
}

int SetWorldMatrixFloat(const FLOAT4X4* m) {
    if (!m) return -1;
    DOUBLE4X4 d;
    ConvertMatrixFloatToDouble(&d, m);
    return SetWorldMatrix(&d);
}

int SetViewMatrixFloat(const FLOAT4X4* m) {
    if (!m) return -1;
    DOUBLE4X4 d;
    ConvertMatrixFloatToDouble(&d, m);
    return SetViewMatrix(&d);
}

int SetProjectionMatrixDirect(const DOUBLE4X4* m) {
    if (!m) return -1;
    // Kind 2 makes RefreshProjection apply the stored matrix as it is, instead of rebuilding it
    // from the camera settings.
    TransformState.ProjectionKind = 2;
    TransformState.ProjectionSourceMatrix = *m;
    return RefreshProjection();
}

int RefreshProjection() {
    TRANSFORM_STATE& t = TransformState;
    if (t.ProjectionKind != 2) {
        const double base = TargetAspect();
        // A negative base aspect (no target size) is passed on unscaled; otherwise the dot aspect
        // scales it, so 0.75 x 1.2 gives 0.9.
        const double aspect = base < 0 ? base : base * t.ProjectionDotAspect;
        DOUBLE4X4 m;
        const int made = t.ProjectionKind == 1
                             ? CreateOrthoMatrixDouble(&m, t.ProjectionOrthoSize, t.ProjectionNear, t.ProjectionFar, aspect)
                             : CreatePerspectiveMatrixDouble(&m, t.ProjectionFov, t.ProjectionNear, t.ProjectionFar, aspect);
        // When the build fails, the previous source matrix is kept and applied again.
        if (made == 0) t.ProjectionSourceMatrix = m;
    }
    const DOUBLE4X4 source = t.ProjectionSourceMatrix;
    return SetProjectionMatrix(&source);
}

int SetWorldMatrixDirect(const FLOAT4X4* m) {
    if (!m) return -1;
    // The matrix goes to the back end without being stored. Clearing WorldApplied makes the next
    // ApplyDraw3DMatrices send the stored world matrix again.
    Graphics_Platform_ApplyWorldMatrix(m);
    TransformState.WorldApplied = 0;
    TransformState.Draw3DMode = 0;
    return 0;
}

int SetTransformDirect(int useFlag, const FLOAT4X4* m, int stage) {
    Graphics_Platform_SetTextureTransform(useFlag, m, stage);
    TransformState.TextureTransformApplied = 0;
    TransformState.Draw3DMode = 0;
    return 0;
}

int ApplyDraw3DMatrices(int skipWorldFlag) {
    TRANSFORM_STATE& t = TransformState;
    // Draw3DMode stays set until a direct setter or a device loss clears it, so repeated calls do
    // nothing.
    if (!GraphicsSystemState.DeviceInUse || t.Draw3DMode) return 0;
    if (!skipWorldFlag && !t.WorldApplied) {
        Graphics_Platform_ApplyWorldMatrix(&t.WorldF);
        t.WorldApplied = 1;
    }
    if (!t.ViewApplied) {
        Graphics_Platform_ApplyViewMatrix(&t.ViewF);
        t.ViewApplied = 1;
    }
    if (!t.ProjectionApplied) {
        // Queued draws are flushed before the projection changes on the device.
        FlushAll();
        GraphicsDrawState.Matrices2DApplied = 0;
        t.ProjectionApplied = 1;
        Graphics_Platform_ApplyProjectionMatrix(&t.ProjectionF);
    }
    if (!t.TextureTransformApplied) {
        Graphics_Platform_SetTextureTransform(t.TextureTransformUse, &t.TextureTransformF, -1);
        t.TextureTransformApplied = 1;
    }
    // With skipWorldFlag set and the world not yet sent, the mode stays 0 and the next call checks
    // again.
    t.Draw3DMode = t.WorldApplied == 1;
    return 0;
}

int TakeTextureTransformForDevice(int* useFlag, FLOAT4X4* matrix) {
    TRANSFORM_STATE& t = TransformState;
    // Returns 1 and hands out the pending texture transform once per change; a return of 0 leaves
    // the outputs untouched.
    if (t.TextureTransformApplied) return 0;
    if (useFlag) *useFlag = t.TextureTransformUse;
    if (matrix) *matrix = t.TextureTransformF;
    t.TextureTransformApplied = 1;
    return 1;
}

int MarkDeviceMatricesLost() {
    TRANSFORM_STATE& t = TransformState;
    // Clearing every flag makes the next ApplyDraw3DMatrices send all four again.
    t.WorldApplied = t.ViewApplied = t.ProjectionApplied = t.TextureTransformApplied = 0;
    t.Draw3DMode = 0;
    return 0;
}

int RefreshFogEnableState() {
    Graphics_Platform_RefreshFogEnable();
    return 0;
}

DOUBLE3 ConvertWorldToScreenPos(DOUBLE3 world) {
    // Brings the combined matrix up to date before use; a w of 0 leaves the coordinates undivided.
    MakeCombined();
    DOUBLE3 out{};
    double w = 1.0;
    TransformDouble4ByMatrix(&out, &w, &world, 1.0, &TransformState.Combined);
    if (w != 0.0) out = {out.x / w, out.y / w, out.z / w};
    return out;
}

DOUBLE3 ConvertScreenToWorldPos(DOUBLE3 screen) {
    TRANSFORM_STATE& t = TransformState;
    // The inverse is built lazily from the combined matrix as it stands. A singular matrix returns
    // (-1, -1, -1) and leaves the inverse invalid, so the next call tries again.
    if (!t.InverseValid) {
        if (CreateInverseMatrixDouble(&t.InverseCombined, &t.Combined) < 0) return {-1.0, -1.0, -1.0};
        t.InverseValid = 1;
    }
    DOUBLE3 out{};
    double w = 1.0;
    TransformDouble4ByMatrix(&out, &w, &screen, 1.0, &t.InverseCombined);
    if (w != 0.0) out = {out.x / w, out.y / w, out.z / w};
    return out;
}

int IsBoxOutsideViewFrustum(const FLOAT3 corners[8]) {
    if (!corners) return 0;
    // Each corner gets one bit per face it lies behind. A corner inside all faces ends the test
    // with 0. `all` keeps only the faces that every corner lies behind, so 1 means one face has
    // the whole box behind it. A box that is outside only by different faces for different corners
    // counts as not outside.
    unsigned all = 0x3F;
    for (int i = 0; i < 8; ++i) {
        unsigned code = 0;
        for (int f = 0; f < 6; ++f) {
            const DOUBLE_PLANE& p = TransformState.FrustumFaces[f];
            if (p.a * corners[i].x + p.b * corners[i].y + p.c * corners[i].z + p.d < 0) code |= 1u << f;
        }
        if (code == 0) return 0;
        all &= code;
    }
    return all != 0 ? 1 : 0;
}

int SetCameraPositionAndTargetAndUpVec(FLOAT3 position, FLOAT3 target, FLOAT3 up) {
    return SetCameraPositionAndTargetAndUpVecD({position.x, position.y, position.z}, {target.x, target.y, target.z},
                                               {up.x, up.y, up.z});
}

int SetCameraPositionAndTargetAndUpVecD(DOUBLE3 position, DOUBLE3 target, DOUBLE3 up) {
    CAMERA_STATE& c = CameraState;
    // Set, position and target are stored even when the look-at matrix fails and -1 is returned.
    c.Set = 1;
    c.Position = position;
    c.Target = target;
    DOUBLE3 dir = Sub(target, position), side{}, camUp{};
    // The up vector is made perpendicular to the direction: side = up x dir, then dir x side,
    // normalised.
    CrossProductDouble(&side, &up, &dir);
    CrossProductDouble(&camUp, &dir, &side);
    NormalizeVectorDouble(&c.Up, &camUp);
    DOUBLE4X4 view;
    if (CreateLookAtMatrixDouble(&view, &position, &target, &c.Up) < 0) return -1;
    SetViewMatrix(&view);
    c.ViewMatrix = view;

    const auto& m = view.m;
    // When the third column's x and z are both under 1e-8, the heading is undefined. It is set to
    // 0, the vertical angle becomes plus or minus pi/2 by the sign of m[1][2], and the twist is
    // taken from the second column.
    if (std::fabs(m[0][2]) < 1e-8 && std::fabs(m[2][2]) < 1e-8) {
        c.HRotate = 0.0;
        if (m[1][2] < 0) {
            c.VRotate = kPi / 2;
            c.TRotate = std::atan2(-m[0][1], m[2][1]);
        } else {
            c.VRotate = -kPi / 2;
            c.TRotate = std::atan2(-m[0][1], -m[2][1]);
        }
        return 0;
    }
    // Otherwise the heading comes from the third column's x and z, both negated when m[1][1] is
    // negative. The view is turned back by the heading into a, b and e, and the vertical angle and
    // twist follow from those.
    c.HRotate = m[1][1] < 0 ? std::atan2(-m[0][2], -m[2][2]) : std::atan2(m[0][2], m[2][2]);
    const double s = std::sin(-c.HRotate), co = std::cos(-c.HRotate);
    const double a = co * m[2][0] - s * m[0][0];
    const double b = s * m[2][0] + co * m[0][0];
    const double e = co * m[2][2] - s * m[0][2];
    if (m[1][1] < 0) {
        c.VRotate = m[1][2] > 0 ? -std::atan2(-e, m[1][2]) - kPi / 2 : std::atan2(-e, -m[1][2]) + kPi / 2;
    } else {
        c.VRotate = std::atan2(-m[1][2], e);
    }
    const double s2 = std::sin(-c.VRotate), c2 = std::cos(-c.VRotate);
    c.TRotate = std::atan2(c2 * m[1][0] - s2 * a, b);
    return 0;
}

int SetCameraScreenCenterD(double x, double y) {
    CameraState.ScreenCenterX = x;
    CameraState.ScreenCenterY = y;
    // The viewport spans the target size times ViewportScale, around (x, y).
    const double scale = TransformState.ViewportScale;
    DOUBLE4X4 viewport;
    CreateViewportMatrixDouble(&viewport, x, y, GraphicsDrawState.TargetWidth * scale,
                               GraphicsDrawState.TargetHeight * scale);
    return SetViewportMatrix(&viewport);
}

void ResetCameraForSize(int width, int height) {
    TRANSFORM_STATE& t = TransformState;
    t.ProjectionDotAspect = 1.0;
    RefreshProjection();
    FLOAT4X4 identity;
    CreateIdentityMatrix(&identity);
    SetWorldMatrixFloat(&identity);
    SetCameraScreenCenterD(width * 0.5, height * 0.5);
    // Example: height 480 gives d = 240 / 0.57735026, about 415.69. With width 640 the camera sits
    // at (320, 240, -415.69) looking along +z, with near about 41.57 and far about 20415.69. An
    // odd height is halved in integers first.
    const float d = static_cast<float>((height / 2) / 0.57735026);
    const float cx = static_cast<float>(width * 0.5), cy = static_cast<float>(height * 0.5);
    SetCameraPositionAndTargetAndUpVec({cx, cy, -d}, {cx, cy, -d + 1.0f}, {0.0f, 1.0f, 0.0f});
    t.ProjectionKind = 0;
    t.ProjectionFov = kDefaultFov;
    // Each refresh picks up the settings changed before it, so the near and far planes take effect
    // only with the last one.
    RefreshProjection();
    t.ProjectionNear = d * 0.1f;
    t.ProjectionFar = d + 20000.0f;
    RefreshProjection();
}

// The argument is not used; the clip area becomes the whole target before the camera is reset.
int ResetCameraForDrawTarget(int) {
    const int w = GraphicsDrawState.TargetWidth, h = GraphicsDrawState.TargetHeight;
    SetDrawClipArea(0, 0, w, h);
    ResetCameraForSize(w, h);
    return 0;
}

void GetSinCosFromTable(float angle, float* outSin, float* outCos) {
    float s, c;
    // Angles beyond plus or minus 10 use the library functions; smaller ones read the table. The
    // cosine is read 16384 entries, a quarter of the 65536-entry masked range, ahead of the sine.
    if (angle > 10.0f || angle < -10.0f) {
        s = std::sin(angle);
        c = std::cos(angle);
    } else {
        const int index = GetSineTableIndex(angle);
        const float* table = GetSineTable();
        s = table[index];
        c = table[(index + 16384) & 0xFFFF];
    }
    if (outSin) *outSin = s;
    if (outCos) *outCos = c;
}

int WideStringLength(const char16_t* text) {
    // A null text counts as 0 characters; otherwise characters are counted up to the first zero.
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace VuDav

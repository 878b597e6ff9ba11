/*
 * Tests the draw target, the draw and clip area, the start-up defaults and clearing, on the
 * DrawTarget fixture. Also tests world/screen conversion, frustum culling, the matrix setters, the
 * camera angles and the sine table, on the Transforms fixture. Tests start graphics with
 * StartOnSoftware or StartOnNullDevice. They then read results from GetDrawArea, GraphicsDrawState
 * and TransformState, or from the null back end's call record, which they clear just before the
 * step under test. Tests that restart graphics within one test call Clean first.
 */
#include "vudav/graphics/draw_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>

#include "graphics_fixture.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;

class DrawTarget : public graphics_test::GraphicsFixture {};

// Reads the current area with GetDrawArea and is true only when all four edges match.
bool AreaIs(int l, int t, int r, int b) {
    host::RECT area{};
    GetDrawArea(&area);
    return area.left == l && area.top == t && area.right == r && area.bottom == b;
}

// The area covers the whole 640 x 480 screen that StartOnSoftware opens when given no size.
TEST_F(DrawTarget, StartsOnTheFrontScreenWithTheWholeScreenAsArea) {
    ASSERT_EQ(StartOnSoftware(), 0);
    EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_FRONT);
    EXPECT_TRUE(AreaIs(0, 0, 640, 480));
    EXPECT_EQ(GraphicsDrawState.BlendGraph, -1);
    EXPECT_EQ(GraphicsDrawState.DrawBright, 0xFFFFFFu);
    EXPECT_EQ(GraphicsDrawState.AlphaTestMode, -1);
    EXPECT_EQ(GraphicsDrawState.FogMode, 3);
    EXPECT_EQ(GraphicsDrawState.FogColor, 0xFFFFFFFFu);
    EXPECT_EQ(GraphicsDrawState.FogEnd, 1500.0f);
    EXPECT_EQ(GraphicsDrawState.Depth2D, 0.2f);
    EXPECT_EQ(GraphicsDrawState.AddressU[15], 3);
    EXPECT_EQ(GraphicsDrawState.AddressW[0], 3);
    // The software start leaves the front-screen timer running while the target is the front
    // screen.
    EXPECT_EQ(SoftBackend_IsFrontScreenTimerRunning(), 1);
}

// Examples: {100, 50, 20, 10} is reordered to 20, 10, 100, 50; {-10, -10, 9999, 9999} is clamped
// to 0, 0, 640, 480; {5, 5, 5, 100} has zero width and so is flagged empty; {700, 10, 800, 20}
// clamps both x edges to 640, which leaves it empty too.
TEST_F(DrawTarget, ClipAreaIsOrderedAndClampedToTheTarget) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const struct {
        int l, t, r, b;
        int el, et, er, eb;
        int empty;
    } cases[] = {
        {100, 50, 20, 10, 20, 10, 100, 50, 0},
        {-10, -10, 9999, 9999, 0, 0, 640, 480, 0},
        {5, 5, 5, 100, 5, 5, 5, 100, 1},
        {700, 10, 800, 20, 640, 10, 640, 20, 1},
        {0, 0, 640, 480, 0, 0, 640, 480, 0},
        {10, 20, 11, 21, 10, 20, 11, 21, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        ASSERT_EQ(SetDrawClipArea(c.l, c.t, c.r, c.b), 0);
        EXPECT_TRUE(AreaIs(c.el, c.et, c.er, c.eb));
        EXPECT_EQ(GraphicsDrawState.DrawAreaEmpty, c.empty);
        // The requested area keeps the raw left edge, before ordering and clamping.
        EXPECT_EQ(GraphicsDrawState.RequestedDrawArea.left, c.l);
        // The float copy holds the clamped right edge.
        EXPECT_EQ(GraphicsDrawState.DrawAreaF[2], static_cast<float>(c.er));
    }
}

TEST_F(DrawTarget, EmptyAreaKeepsTheViewport) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    ASSERT_EQ(SetDrawClipArea(10, 10, 110, 60), 0);
    const DOUBLE4X4 viewport = TransformState.Viewport;
    NullGraphicsBackend_ClearCalls();
    // Set by hand so the test can see whether an empty area resets it.
    TransformState.ProjectionApplied = 1;
    ASSERT_EQ(SetDrawClipArea(5, 5, 5, 100), 0);
    EXPECT_EQ(GraphicsDrawState.DrawAreaEmpty, 1);
    EXPECT_EQ(std::memcmp(&viewport, &TransformState.Viewport, sizeof viewport), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyDrawArea"), 0u);
    EXPECT_EQ(TransformState.ProjectionApplied, 1);
    // A non-empty area reaches the device, after the batch was drawn; the
    // 3-D projection counts as unloaded until the device loads it (this one
    // does not).
    ASSERT_EQ(SetDrawClipArea(1, 2, 3, 4), 0);
    EXPECT_EQ(TransformState.ProjectionApplied, 0);
    const NULL_BACKEND_CALL* apply = NullGraphicsBackend_FindLast("Graphics_Platform_ApplyDrawArea");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(std::string(NullGraphicsBackend_Call(0)->Name), "RenderVertexBatch");
}

TEST_F(DrawTarget, RefusedTargetsChangeNothing) {
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    ASSERT_EQ(SetDrawClipArea(10, 10, 20, 20), 0);
    const DOUBLE4X4 view = TransformState.View;
    // Negative handles, 0, and an unknown positive handle are all refused.
    for (int bad : {-1, -5, -7, -100, 0, 12345}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SetDrawTarget(bad), -1);
        EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_BACK);
        EXPECT_TRUE(AreaIs(10, 10, 20, 20));
        // A refused target also leaves the view matrix alone.
        EXPECT_EQ(std::memcmp(&view, &TransformState.View, sizeof view), 0);
    }
    // Before start-up every target is refused.
    ASSERT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(SetDrawTarget(DX_SCREEN_BACK), -1);
}

TEST_F(DrawTarget, ATargetChangeResetsTheAreaToTheWholeTarget) {
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(SetDrawClipArea(10, 10, 20, 20), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_BACK);
    // The 10..20 clip is replaced by the whole 640 x 480 target.
    EXPECT_TRUE(AreaIs(0, 0, 640, 480));
}

TEST_F(DrawTarget, LeavingTheFrontScreenPresentsIt) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    // The first switch to the back screen makes sure the sub back buffer exists.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_EnsureSubBackBuffer"), 1u);
    // The front screen is presented once on the way out.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Present"), 1u);
    const NULL_BACKEND_CALL* change = NullGraphicsBackend_FindLast("Graphics_Platform_ChangeDrawTarget");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->Args[0], DX_SCREEN_BACK);
    const NULL_BACKEND_CALL* after = NullGraphicsBackend_FindLast("Graphics_Platform_AfterDrawTargetChange");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Args[0], DX_SCREEN_BACK);
    // From the back screen nothing is presented.
    NullGraphicsBackend_ClearCalls();
    // Already on the back screen, so there is no front screen to present.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Present"), 0u);
}

TEST_F(DrawTarget, ClearFillsTheRectangleOrAllWithTheBackground) {
    // Set before start-up, so the background colour is 0x000080.
    ScreenSettings.BackgroundBlue = 0x80;
    ASSERT_EQ(StartOnSoftware(16, 8), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    MEMIMG* back = GetSoftwareBackScreen();
    // Red everywhere, so the cleared pixels can be told apart.
    MemImg_FillRect(back, nullptr, 0x00FF0000);
    // Right and bottom are exclusive: the rectangle covers x 2..3 and y 1..2.
    const host::RECT rect{2, 1, 4, 3};
    ASSERT_EQ(ClearDrawTargetRect(&rect), 0);
    auto pixel = [&](int x, int y) {
        // Steps rows by Pitch and masks off the top byte, so only RGB is compared.
        return reinterpret_cast<const std::uint32_t*>(back->Pixels + y * back->Base->Pitch)[x] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(2, 1), 0x80u);
    EXPECT_EQ(pixel(3, 2), 0x80u);
    // x 4 is the exclusive right edge, so it stays red.
    EXPECT_EQ(pixel(4, 2), 0xFF0000u);
    // A rectangle with a negative corner counts as none: all is cleared.
    const host::RECT negative{-1, 0, 2, 2};
    ASSERT_EQ(ClearDrawTargetRect(&negative), 0);
    EXPECT_EQ(pixel(15, 7), 0x80u);
    // Reset to black so the full clear below has something to change.
    MemImg_FillRect(back, nullptr, 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(pixel(0, 0), 0x80u);
}

// ---- transforms and camera ----

class Transforms : public graphics_test::GraphicsFixture {};

// The default camera looks along +z with y up, one world unit per pixel at
// depth 0: (x, y, 0) lands on the pixel (x, height - y), the screen's
// centre on the centre.
TEST_F(Transforms, DefaultCameraMapsWorldPointsOntoTheirPixels) {
    // 101 x 76 checks odd sizes, whose centre is not a whole pixel.
    for (const auto& size : {std::pair{640, 480}, std::pair{320, 240}, std::pair{800, 600}, std::pair{101, 76}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        // Each size needs a fresh start.
        Clean();
        ASSERT_EQ(StartOnSoftware(size.first, size.second), 0);
        ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
        for (const DOUBLE3& p : {DOUBLE3{100, 200, 0}, DOUBLE3{0, 0, 0}, DOUBLE3{50.5, 20.25, 0}}) {
            const DOUBLE3 s = ConvertWorldToScreenPos(p);
            EXPECT_NEAR(s.x, p.x, 1e-3);
            EXPECT_NEAR(s.y, size.second - p.y, 1e-3);
            EXPECT_GT(s.z, 0.0);
            // Depth 0 falls strictly inside the depth range.
            EXPECT_LT(s.z, 1.0);
        }
    }
}

TEST_F(Transforms, ScreenToWorldAndBackReturnsTheScreenPoint) {
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    for (const DOUBLE3& s : {DOUBLE3{0, 0, 0}, DOUBLE3{320, 240, 0.5}, DOUBLE3{639, 479, 0.99}, DOUBLE3{10, 400, 0.1}}) {
        const DOUBLE3 world = ConvertScreenToWorldPos(s);
        const DOUBLE3 back = ConvertWorldToScreenPos(world);
        EXPECT_NEAR(back.x, s.x, 1e-4);
        EXPECT_NEAR(back.y, s.y, 1e-4);
        // Depth is checked more tightly than x and y.
        EXPECT_NEAR(back.z, s.z, 1e-6);
    }
}

TEST_F(Transforms, SingularCombinedGivesMinusOnes) {
    ASSERT_EQ(StartOnSoftware(), 0);
    // An all-zero world matrix makes the combined matrix singular, so it cannot be inverted.
    DOUBLE4X4 zero{};
    ASSERT_EQ(SetWorldMatrix(&zero), 0);
    const DOUBLE3 w = ConvertScreenToWorldPos({10, 10, 0.5});
    EXPECT_EQ(w.x, -1.0);
    EXPECT_EQ(w.y, -1.0);
    EXPECT_EQ(w.z, -1.0);
}

TEST_F(Transforms, FrustumTestsBoxes) {
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    // Corner i takes x1 when bit 0 is set, y1 for bit 1 and z1 for bit 2, giving all 8 corners.
    auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        std::array<FLOAT3, 8> c{};
        for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0};
        return c;
    };
    const struct {
        const char* what;
        std::array<FLOAT3, 8> corners;
        int outside;
    } cases[] = {
        {"inside", box(100, 100, -10, 200, 200, 10), 0},
        {"one corner inside", box(600, 400, -10, 2000, 2000, 10), 0},
        {"left of the screen", box(-500, 100, -10, -300, 200, 10), 1},
        {"below the screen", box(100, 900, -10, 200, 1200, 10), 1},
        {"behind the camera", box(300, 200, -5000, 340, 280, -4000), 1},
        {"beyond the far plane", box(300, 200, 1e6f, 340, 280, 1.1e6f), 1},
        // Larger than the view on both sides: outside neither side wholly.
        {"across two sides", box(-1000, 100, -10, 2000, 200, 10), 0},
    };
    // 1 means every corner lies outside a single plane; the across-two-sides box is outside two
    // different planes, so it is reported as 0.
    for (const auto& c : cases) EXPECT_EQ(IsBoxOutsideViewFrustum(c.corners.data()), c.outside) << c.what;
}

TEST_F(Transforms, DirectProjectionGivesWayToPerspectiveAtATargetChange) {
    ASSERT_EQ(StartOnSoftware(), 0);
    DOUBLE4X4 m;
    CreateIdentityMatrixDouble(&m);
    ASSERT_EQ(SetProjectionMatrixDirect(&m), 0);
    // Kind 2 holds a projection given directly, with no perspective rebuilt from it.
    EXPECT_EQ(TransformState.ProjectionKind, 2);
    EXPECT_EQ(std::memcmp(&TransformState.Projection, &m, sizeof m), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    // The target change rebuilds the perspective and replaces the direct projection.
    EXPECT_EQ(TransformState.ProjectionKind, 0);
    // The stored field of view is pi / 3 rounded to float.
    EXPECT_NEAR(TransformState.ProjectionFov, 1.0471975803375244, 1e-15);
    // Half the 480 height over tan(pi / 6), in float: the camera distance at which one world unit
    // covers one pixel.
    const float d = static_cast<float>(240 / 0.57735026);
    // Near is a tenth of that distance and far is 20000 beyond it, both in float.
    EXPECT_EQ(TransformState.ProjectionNear, static_cast<double>(d * 0.1f));
    EXPECT_EQ(TransformState.ProjectionFar, static_cast<double>(d + 20000.0f));
    EXPECT_EQ(CameraState.Position.z, static_cast<double>(-d));
    // Half the 640 width.
    EXPECT_EQ(CameraState.ScreenCenterX, 320.0);
}

TEST_F(Transforms, MatrixSettersReachTheDeviceAndMarkThemApplied) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    DOUBLE4X4 m;
    CreateIdentityMatrixDouble(&m);
    m.m[3][0] = 5;
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(SetWorldMatrix(&m), 0);
    EXPECT_EQ(TransformState.WorldApplied, 1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_SetWorldMatrix"), 1u);
    // The batch is drawn before the new world matrix is loaded.
    EXPECT_EQ(std::string(NullGraphicsBackend_Call(0)->Name), "RenderVertexBatch");
    ASSERT_EQ(SetViewMatrix(&m), 0);
    EXPECT_EQ(TransformState.ViewApplied, 1);
    ASSERT_EQ(SetProjectionMatrix(&m), 0);
    EXPECT_EQ(TransformState.ProjectionApplied, 1);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyProjectionMatrix"), 1u);
    // The direct world setter loads without storing and asks for the stored
    // matrix again before the next 3-D draw.
    FLOAT4X4 f;
    CreateIdentityMatrix(&f);
    ASSERT_EQ(SetWorldMatrixDirect(&f), 0);
    EXPECT_EQ(TransformState.WorldApplied, 0);
    EXPECT_EQ(TransformState.World.m[3][0], 5.0);
    NullGraphicsBackend_ClearCalls();
    // Only the world matrix is reloaded, since the view is still marked applied.
    ASSERT_EQ(ApplyDraw3DMatrices(0), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyWorldMatrix"), 1u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ApplyViewMatrix"), 0u);
    EXPECT_EQ(TransformState.Draw3DMode, 1);
    NullGraphicsBackend_ClearCalls();
    // Nothing is pending now, so the call records nothing.
    ASSERT_EQ(ApplyDraw3DMatrices(0), 0);  // already applied
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
}

// The back ends make the device projection from the projection and the
// viewport kept in the draw state: both setters and the draw area keep them
// current, and the viewport setter hands the back end the projection, never
// the viewport in its place.
TEST_F(Transforms, ProjectionAndViewportReachTheDrawStateNotTheViewportAsProjection) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    DOUBLE4X4 projection;
    CreateIdentityMatrixDouble(&projection);
    projection.m[0][0] = 0.5;
    projection.m[3][2] = -0.125;
    ASSERT_EQ(SetProjectionMatrix(&projection), 0);
    DOUBLE4X4 viewport;
    // From the readback below, this gives scale 40 and -30 (half of 80, and minus half of 60) and
    // offset 100, 50.
    CreateViewportMatrixDouble(&viewport, 100.0, 50.0, 80.0, 60.0);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(SetViewportMatrix(&viewport), 0);
    const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast("Graphics_Platform_ApplyProjectionMatrix");
    ASSERT_NE(call, nullptr);
    // The argument is the address of the stored float projection, which shows the viewport was not
    // passed in its place.
    EXPECT_EQ(call->Args[0], reinterpret_cast<std::intptr_t>(&TransformState.ProjectionF));
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    EXPECT_EQ(s.ProjectionMatrix.m[0][0], 0.5f);
    EXPECT_EQ(s.ProjectionMatrix.m[3][2], -0.125f);
    EXPECT_EQ(s.ViewportMatrix.m[0][0], 40.0f);
    EXPECT_EQ(s.ViewportMatrix.m[1][1], -30.0f);
    EXPECT_EQ(s.ViewportMatrix.m[3][0], 100.0f);
    EXPECT_EQ(s.ViewportMatrix.m[3][1], 50.0f);
    // The draw area's own viewport replaces it.
    ASSERT_EQ(SetDrawClipArea(10, 20, 110, 70), 0);
    EXPECT_EQ(s.ViewportMatrix.m[0][0], 50.0f);
    EXPECT_EQ(s.ViewportMatrix.m[1][1], -25.0f);
    EXPECT_EQ(s.ViewportMatrix.m[3][0], 60.0f);
    EXPECT_EQ(s.ViewportMatrix.m[3][1], 45.0f);
}

TEST_F(Transforms, CameraAnglesFollowTheView) {
    ASSERT_EQ(StartOnSoftware(), 0);
    constexpr double kPi = 3.14159265358979323846;
    const struct {
        DOUBLE3 position, target, up;
        double h, v, t;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 0, 0},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kPi / 2, 0, 0},
        {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, kPi, 0, 0},
        {{0, 0, 0}, {0, -1, 1}, {0, 1, 0}, 0, kPi / 4, 0},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0, 0, -kPi / 2},
        {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}, 0, kPi / 2, 0},
    };
    // Angles are compared modulo 2 pi, so pi and -pi count as equal.
    auto sameAngle = [](double a, double b) { return std::fabs(std::remainder(a - b, 2 * kPi)) < 1e-9; };
    for (const auto& c : cases) {
        ASSERT_EQ(SetCameraPositionAndTargetAndUpVecD(c.position, c.target, c.up), 0);
        EXPECT_TRUE(sameAngle(CameraState.HRotate, c.h))
            << c.target.x << "," << c.target.y << "," << c.target.z << " h " << CameraState.HRotate;
        EXPECT_TRUE(sameAngle(CameraState.VRotate, c.v)) << " v " << CameraState.VRotate;
        EXPECT_TRUE(sameAngle(CameraState.TRotate, c.t)) << " t " << CameraState.TRotate;
    }
}

TEST_F(Transforms, SineTableAndItsFallback) {
    // Builds the table that GetSinCosFromTable reads.
    InitializeBaseFunctions();
    const struct {
        float angle;
        float tolerance;
    } cases[] = {{0.0f, 0}, {1.0f, 1e-4f}, {-1.0f, 1e-4f}, {3.14159265f, 1e-4f}, {-9.99f, 1e-4f},
                 {9.99f, 1e-4f}, {11.0f, 1e-6f}, {-11.0f, 1e-6f}, {100.0f, 1e-6f}};
    for (const auto& c : cases) {
        float s = 2, co = 2;
        GetSinCosFromTable(c.angle, &s, &co);
        EXPECT_NEAR(s, std::sin(c.angle), c.tolerance) << c.angle;
        EXPECT_NEAR(co, std::cos(c.angle), c.tolerance) << c.angle;
    }
    float s = 1, co = 0;
    // Angle 0 gives exactly 0 and 1.
    GetSinCosFromTable(0.0f, &s, &co);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(co, 1.0f);
    // Beyond ten radians the maths library answers exactly.
    GetSinCosFromTable(11.0f, &s, &co);
    EXPECT_EQ(s, std::sin(11.0f));
    // Counts the 16-bit units before the terminator: 3 for u"abc" and 0 for u"".
    EXPECT_EQ(WideStringLength(u"abc"), 3);
    EXPECT_EQ(WideStringLength(u""), 0);
}

}  // namespace

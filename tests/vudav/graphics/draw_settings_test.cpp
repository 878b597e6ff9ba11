/*
 * Tests the draw-setting setters on the fixture's two start-up paths: the software renderer, and
 * the null device, whose recorded calls show which device calls a setter made and in what order.
 * Each test starts graphics, changes settings, and reads them back through the getters,
 * GraphicsDrawState, MemImgDrawState and DrawSettingsChanged. Tests zero DrawSettingsChanged
 * before a step, so a 1 means that step raised it. The snapshot tests save the state with
 * GetDrawStateSnapshot, disturb it, and check that SetDrawStateSnapshot puts every part back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics_fixture.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/memimg_internal.h"

namespace {

using namespace VuDav;

// Adds nothing to the fixture; it only groups these tests.
class DrawSettings : public graphics_test::GraphicsFixture {};

TEST_F(DrawSettings, BlendModeClampsItsParameterAndComparesBeforeClamping) {
    ASSERT_EQ(StartOnSoftware(), 0);
    // The steps run in order and each one depends on the step before it: {1, 300} stores 255 and
    // raises the flag, the repeat stores 255 without the flag, and {1, -5} stores 0 without the
    // flag, because the mode is unchanged.
    const struct {
        int mode, param;
        int storedParam;
        int changedFlag;  // the mode differs from the one before
    } steps[] = {
        {1, 300, 255, 1}, {1, 300, 255, 0}, {1, -5, 0, 0}, {3, 128, 128, 1}, {3, 128, 128, 0}, {0, 255, 255, 1},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(testing::Message() << c.mode << "," << c.param);
        // Zeroed every step so the flag reflects this call alone.
        DrawSettingsChanged = 0;
        ASSERT_EQ(SetBlendMode(c.mode, c.param), 0);
        int mode = -1, param = -1;
        ASSERT_EQ(GetBlendMode(&mode, &param), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(param, c.storedParam);
        EXPECT_EQ(DrawSettingsChanged, c.changedFlag);
        // The software renderer always hears the clamped pair.
        EXPECT_EQ(MemImgDrawState.BlendMode, c.mode);
        EXPECT_EQ(MemImgDrawState.BlendParam, c.storedParam);
    }
    // Null out-pointers are accepted and still return 0.
    EXPECT_EQ(GetBlendMode(nullptr, nullptr), 0);
}

TEST_F(DrawSettings, UnchangedValuesReachNoRenderer) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    ASSERT_EQ(SetBlendMode(1, 128), 0);
    ASSERT_EQ(SetDrawBrightness(10, 20, 30), 0);
    ASSERT_EQ(SetDrawAdditiveColor(1, 2, 3), 0);
    ASSERT_EQ(SetAlphaTestMode(2, 40), 0);
    ASSERT_EQ(SetDrawTextureFilter(1), 0);
    ASSERT_EQ(SetFogEnable(1), 0);
    ASSERT_EQ(SetUseZBufferFlag(1), 0);
    // -1 sets every stage; the next call then moves stage 3 alone to 4, 4, so the repeat below has
    // to match only that stage.
    ASSERT_EQ(SetTextureAddressMode(1, 2, -1), 0);
    ASSERT_EQ(SetTextureAddressMode(4, 4, 3), 0);
    // Clearing after the priming calls makes the count below cover only the repeats.
    NullGraphicsBackend_ClearCalls();
    DrawSettingsChanged = 0;
    EXPECT_EQ(SetBlendMode(1, 128), 0);
    EXPECT_EQ(SetDrawBrightness(10, 20, 30), 0);
    EXPECT_EQ(SetDrawAdditiveColor(1, 2, 3), 0);
    EXPECT_EQ(SetAlphaTestMode(2, 40), 0);
    EXPECT_EQ(SetDrawTextureFilter(1), 0);
    EXPECT_EQ(SetFogEnable(1), 0);
    EXPECT_EQ(SetUseZBufferFlag(1), 0);
    EXPECT_EQ(SetTextureAddressMode(4, 4, 3), 0);
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
    EXPECT_EQ(DrawSettingsChanged, 0);
}

// Which device call each change makes on the hardware path, and whether the
// batch is drawn first.
TEST_F(DrawSettings, HardwareChangesReachTheDeviceInOrder) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        int (*change)();
        const char* deviceCall;
        // Means the first call recorded after the clear is RenderVertexBatch, so the pending batch
        // was drawn before the change.
        bool flushesFirst;
        bool setsChangedFlag;
    } cases[] = {
        {"blend mode", [] { return SetBlendMode(2, 77); }, "RefreshDrawVertexColor", false, true},
        {"blend parameter alone", [] { return SetBlendMode(2, 50); }, "RefreshDrawVertexColor", false, false},
        {"brightness", [] { return SetDrawBrightness(255, 128, 0); }, "RefreshDrawVertexColor", false, false},
        {"alpha test", [] { return SetAlphaTestMode(3, 300); }, "RefreshDrawVertexColor", false, true},
        {"additive colour", [] { return SetDrawAdditiveColor(-5, 300, 7); }, "Graphics_Platform_SetDrawAdditiveColor",
         false, false},
        {"texture filter", [] { return SetDrawTextureFilter(2); }, "Graphics_Platform_SetDrawMode", false, true},
        {"fog", [] { return SetFogEnable(1); }, "Graphics_Platform_SetFogEnable", true, true},
        {"address modes", [] { return SetTextureAddressMode(1, 2, 5); }, "Graphics_Platform_SetTextureAddressUV", true,
         true},
        {"Z buffer", [] { return SetUseZBufferFlag(1); }, nullptr, true, true},
    };
    // The cases run in order on shared state: the second keeps mode 2 from the first, so only the
    // parameter changes and the flag stays down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NullGraphicsBackend_ClearCalls();
        DrawSettingsChanged = 0;
        ASSERT_EQ(c.change(), 0);
        EXPECT_EQ(DrawSettingsChanged, c.setsChangedFlag ? 1 : 0);
        // The Z buffer case names no device call, so only its flush and flag are checked.
        if (c.deviceCall) {
            EXPECT_EQ(NullGraphicsBackend_CountOf(c.deviceCall), 1u);
        }
        // Only the first recorded call counts as a flush; a batch drawn later would not.
        const bool flushed = NullGraphicsBackend_CallCount() > 0 &&
                             std::string(NullGraphicsBackend_Call(0)->Name) == "RenderVertexBatch";
        EXPECT_EQ(flushed, c.flushesFirst);
    }
    // The vertex colour carries the brightness; the additive colour is kept
    // unclamped, with fractions beside it.
    NullGraphicsBackend_ClearCalls();
    // Same values as the brightness case above, so nothing is recorded.
    ASSERT_EQ(SetDrawBrightness(255, 128, 0), 0);
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
    // Changing blue and putting it back makes the last RefreshDrawVertexColor carry 255, 128, 0
    // again.
    ASSERT_EQ(SetDrawBrightness(255, 128, 1), 0);
    ASSERT_EQ(SetDrawBrightness(255, 128, 0), 0);
    const NULL_BACKEND_CALL* color = NullGraphicsBackend_FindLast("RefreshDrawVertexColor");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->Args[0], 255);
    EXPECT_EQ(color->Args[1], 128);
    EXPECT_EQ(color->Args[2], 0);
    // 255 << 16 | 128 << 8 | 0 gives 0xFF8000.
    EXPECT_EQ(GraphicsDrawState.DrawBright, 0xFF8000u);
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(GetDrawAdditiveColor(&r, &g, &b), 0);
    // The additive case passed -5, 300, 7, and they come back as given.
    EXPECT_EQ(r, -5);
    EXPECT_EQ(g, 300);
    EXPECT_EQ(b, 7);
    // The fraction is 7 / 255 computed in double, then narrowed to float.
    EXPECT_EQ(GraphicsDrawState.AdditiveColorF[2], static_cast<float>(7 / 255.0));
    // The alpha test case passed 300, which is stored as 255.
    EXPECT_EQ(GraphicsDrawState.AlphaTestRef, 255);
    // Set by the Z buffer case, which had no device call to check.
    EXPECT_EQ(GraphicsDrawState.ZBuffer3D[0], 1);
}

TEST_F(DrawSettings, SoftwareBrightnessIsClampedAndPacked) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const struct {
        int r, g, b;
        std::uint32_t packed;
    } cases[] = {{255, 255, 255, 0xFFFFFF}, {300, -1, 128, 0xFF0080}, {0, 0, 0, 0}, {1, 2, 3, 0x010203}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetDrawBrightness(c.r, c.g, c.b), 0);
        EXPECT_EQ(GraphicsDrawState.DrawBright, c.packed);
        EXPECT_EQ(MemImgDrawState.DrawBright, c.packed);
    }
    // The additive colour does not reach the software renderer.
    ASSERT_EQ(SetDrawAdditiveColor(9, 9, 9), 0);
    // Still the last brightness case, 1, 2, 3.
    EXPECT_EQ(MemImgDrawState.DrawBright, 0x010203u);
}

TEST_F(DrawSettings, AddressModesByStage) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    // Stage -1 writes U and V on every stage.
    ASSERT_EQ(SetTextureAddressMode(1, 2, -1), 0);
    for (int i = 0; i < kTextureStageCount; ++i) {
        EXPECT_EQ(GraphicsDrawState.AddressU[i], 1);
        EXPECT_EQ(GraphicsDrawState.AddressV[i], 2);
        EXPECT_EQ(GraphicsDrawState.AddressW[i], 3);  // never changed here
    }
    // Only stage 15 changes, so stage 14 keeps the 1 from the all-stages call.
    ASSERT_EQ(SetTextureAddressMode(4, 4, 15), 0);
    EXPECT_EQ(GraphicsDrawState.AddressU[15], 4);
    EXPECT_EQ(GraphicsDrawState.AddressU[14], 1);
    // A stage past the sixteen, or a negative one other than -1, is ignored.
    NullGraphicsBackend_ClearCalls();
    for (int stage : {16, 1000, -2}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(SetTextureAddressMode(1, 1, stage), 0);
        // A rejected stage makes no device call at all.
        EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
    }
    EXPECT_EQ(GraphicsDrawState.AddressU[15], 4);
    // One stage differing makes the all-stages call act.
    ASSERT_EQ(SetTextureAddressMode(1, 2, -1), 0);
    EXPECT_EQ(GraphicsDrawState.AddressU[15], 1);
    const NULL_BACKEND_CALL* uv = NullGraphicsBackend_FindLast("Graphics_Platform_SetTextureAddressUV");
    ASSERT_NE(uv, nullptr);
    // The stage argument reaches the device as -1, not as a list of stages.
    EXPECT_EQ(uv->Args[2], -1);
}

TEST_F(DrawSettings, GlyphDrawFlagFollowsTheBackEnd) {
    const struct {
        int apiType;
        int flag;
    } cases[] = {{GRAPHICS_API_TYPE_D3D11, 1}, {GRAPHICS_API_TYPE_D3D9, 0}};
    for (const auto& c : cases) {
        // Each start needs its own reset so that it runs on the API type under test.
        Clean();
        ASSERT_EQ(StartOnNullDevice(640, 480, c.apiType), 0);
        EXPECT_EQ(GetGlyphDrawFlag(), c.flag);
    }
    Clean();
    ASSERT_EQ(StartOnSoftware(), 0);
    // The software path reports 1, like D3D11.
    EXPECT_EQ(GetGlyphDrawFlag(), 1);
}

TEST_F(DrawSettings, SnapshotPutsTheStateBack) {
    // Set before start-up, and still captured in the snapshot.
    ASSERT_EQ(SetWaitVSyncFlag(1), 0);
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    ASSERT_EQ(SetBlendMode(2, 99), 0);
    ASSERT_EQ(SetDrawTextureFilter(1), 0);
    ASSERT_EQ(SetDrawClipArea(10, 20, 300, 200), 0);
    ASSERT_EQ(SetTextureAddressMode(2, 1, 7), 0);
    DOUBLE4X4 world;
    CreateIdentityMatrixDouble(&world);
    world.m[3][0] = 12.5;
    ASSERT_EQ(SetWorldMatrix(&world), 0);
    ScreenSettings.BackgroundGreen = 40;

    DRAW_STATE_SNAPSHOT saved{};
    ASSERT_EQ(GetDrawStateSnapshot(&saved), 0);
    // 0 because this start was on the software path.
    EXPECT_EQ(saved.HardwareDraw, 0);
    EXPECT_EQ(saved.DrawTarget, DX_SCREEN_BACK);
    EXPECT_EQ(saved.WaitVSync, 1);
    // A full copy, compared part by part once the state is restored.
    const TRANSFORM_STATE before = TransformState;

    // Everything changed the way a graph fill or a filter would.
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_FRONT), 0);
    ASSERT_EQ(SetBlendMode(14, 3), 0);
    ASSERT_EQ(SetDrawTextureFilter(0), 0);
    ASSERT_EQ(SetTextureAddressMode(3, 3, -1), 0);
    DOUBLE4X4 other;
    CreateIdentityMatrixDouble(&other);
    other.m[3][1] = -4;
    ASSERT_EQ(SetWorldMatrix(&other), 0);
    ASSERT_EQ(SetViewMatrix(&other), 0);
    ScreenSettings.BackgroundGreen = 0;
    ASSERT_EQ(SetWaitVSyncFlag(0), 0);

    ASSERT_EQ(SetDrawStateSnapshot(&saved), 0);
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(param, 99);
    EXPECT_EQ(GraphicsDrawState.TextureFilter, 1);
    EXPECT_EQ(GetDrawTargetHandle(), DX_SCREEN_BACK);
    host::RECT area{};
    GetDrawArea(&area);
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.bottom, 200);
    EXPECT_EQ(GraphicsDrawState.AddressU[7], 2);
    // Stage 6 gets back the default 3 it held when the snapshot was taken, not a value from the
    // all-stages call.
    EXPECT_EQ(GraphicsDrawState.AddressU[6], 3);
    EXPECT_EQ(ScreenSettings.BackgroundGreen, 40);
    EXPECT_EQ(GetWaitVSyncFlag(), 1);
    EXPECT_EQ(std::memcmp(&before.World, &TransformState.World, sizeof before.World), 0);
    EXPECT_EQ(std::memcmp(&before.View, &TransformState.View, sizeof before.View), 0);
    EXPECT_EQ(std::memcmp(&before.Viewport, &TransformState.Viewport, sizeof before.Viewport), 0);
    EXPECT_EQ(std::memcmp(&before.Projection, &TransformState.Projection, sizeof before.Projection), 0);
    // Null snapshots are refused with -1 in both directions.
    EXPECT_EQ(GetDrawStateSnapshot(nullptr), -1);
    EXPECT_EQ(SetDrawStateSnapshot(nullptr), -1);
}

// Before start-up, a snapshot's HardwareDraw reads and writes the hardware request flag.
TEST_F(DrawSettings, SnapshotBeforeStartUpCarriesTheHardwareRequest) {
    DRAW_STATE_SNAPSHOT s{};
    ASSERT_EQ(SetUseHardwareFlag(0), 0);
    ASSERT_EQ(GetDrawStateSnapshot(&s), 0);
    EXPECT_EQ(s.HardwareDraw, 0);
    s.HardwareDraw = 1;
    ASSERT_EQ(SetDrawStateSnapshot(&s), 0);
    EXPECT_EQ(GetUseHardwareFlag(), 1);
}

}  // namespace

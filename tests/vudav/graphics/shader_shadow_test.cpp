// The front end's 3-D handles on the null device: lights loaded into the
// device in priority order, Shader handles and the shader selection, the
// data of buffer handles, and shadow maps (their axes, fitted projection,
// slots, drawing and deletion).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/shadow_map.h"

namespace {

using namespace VuDav;

// The first arguments of every recorded call of an entry, in order.
std::vector<std::int64_t> FirstArgsOf(const char* name) {
    std::vector<std::int64_t> out;
    // The whole call log is scanned, so a caller wanting only its own calls must clear the log
    // first.
    for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i) {
        const NULL_BACKEND_CALL* c = NullGraphicsBackend_Call(i);
        if (std::strcmp(c->Name, name) == 0) out.push_back(c->Args[0]);
    }
    return out;
}

// Enable calls as (index, flag) pairs.
std::vector<std::pair<std::int64_t, std::int64_t>> EnableCalls() {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i) {
        const NULL_BACKEND_CALL* c = NullGraphicsBackend_Call(i);
        // Args[0] is read as the device light index and Args[1] as the flag, so {3, 0} reads as
        // index 3 switched off.
        if (std::strcmp(c->Name, "Graphics_Platform_SetLightEnable") == 0) out.emplace_back(c->Args[0], c->Args[1]);
    }
    return out;
}

// Starts the null device and clears its call log, so each test's counts cover only the calls it
// makes itself.
class FrontEnd3D : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_EQ(StartOnNullDevice(), 0);
        // The null device names a shader model, so it offers programmable shaders.
        NullGraphicsBackend_SetResult("Graphics_Platform_GetShaderModelVersion", 400);
        NullGraphicsBackend_ClearCalls();
    }
    static int MakeShader(int kind) {
        // The last code byte is the kind, so vertex and pixel code differ; the whole 8 bytes
        // become the entry's CodeSize.
        const std::uint8_t code[8] = {'c', 'o', 'd', 'e', 0, 1, 2, static_cast<std::uint8_t>(kind)};
        return CreateShaderFromMem(kind, code, sizeof code, 0, 0, 0);
    }
    // A buffer handle of `units` units of `unitSize` bytes, as the model code makes them.
    static int MakeBuffer(int type, int units, int unitSize) {
        const int handle = CreateHandle(type, 0, -1);
        if (handle < 0) return -1;
        // The units follow the header in one allocation; 12 units of 36 bytes add 432 bytes after
        // the BUFFER_HANDLE_ENTRY.
        const int size = static_cast<int>(sizeof(BUFFER_HANDLE_ENTRY)) + units * unitSize;
        if (ResizeHandleEntry(handle, size) != 0) return -1;
        // The entry is fetched only after the resize, so the pointer refers to the resized
        // storage.
        auto* entry = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(GetHandleEntry(handle));
        // Data points just past the header, into the space the resize added.
        entry->Data = entry + 1;
        // Zeroed so a test can tell units a write filled (0xAB) from units left alone (0).
        std::memset(entry->Data, 0, static_cast<std::size_t>(units * unitSize));
        entry->UnitCount = units;
        entry->UnitSize = unitSize;
        return handle;
    }
};

// ---- lights ----

TEST_F(FrontEnd3D, LightsTakeDeviceIndicesByTypeThenSlotAndGoneOnesAreSwitchedOff) {
    const int standard = LightSystemState.DefaultLight;
    ASSERT_GE(standard, 0);
    const int point = CreateLightHandle();
    // Type is set directly on the entry; the point light, though created before both directional
    // lights, must still come after them, so the type ranks ahead of creation order.
    LIGHT_ENTRY* p = const_cast<LIGHT_ENTRY*>(GetLightEntry(point));
    p->Type = 1;
    const int first = CreateDirLightHandle({0, -1, 0});
    const int second = CreateDirLightHandle({1, 0, 0});
    NullGraphicsBackend_ClearCalls();
    // Expected order: default light 0, the two directional lights 1 and 2 in creation order, the
    // point light 3.
    ASSERT_EQ(RefreshLightState(), 0);
    EXPECT_EQ(GetLightEntry(standard)->DeviceIndex, 0);
    EXPECT_EQ(GetLightEntry(first)->DeviceIndex, 1);
    EXPECT_EQ(GetLightEntry(second)->DeviceIndex, 2);
    EXPECT_EQ(GetLightEntry(point)->DeviceIndex, 3);
    EXPECT_EQ(GetDeviceLightOrderCount(), 4);
    EXPECT_EQ(GetDeviceOrderLight(1)->Handle, first);
    // Four lights give order positions 0..3, so position 4 has no light.
    EXPECT_EQ(GetDeviceOrderLight(4), nullptr);
    // The new lights are loaded at their indices (the default light too
    // unless start-up loaded it at 0 already).
    std::vector<std::int64_t> loaded = FirstArgsOf("Graphics_Platform_SetLight");
    ASSERT_GE(loaded.size(), 3u);
    // Only the last three loads are checked, because the default light may have been loaded at
    // start-up already.
    EXPECT_EQ(std::vector<std::int64_t>(loaded.end() - 3, loaded.end()), (std::vector<std::int64_t>{1, 2, 3}));
    // The refresh also updates the shadow map parameters once.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UpdateShadowMapParams"), 1u);
    // The light that held the highest index goes: that index is switched off,
    // the others stay as they were loaded.
    ASSERT_EQ(DeleteLightHandle(point), 0);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(RefreshLightState(), 0);
    // Only index 3 is switched off; indices 0..2 keep their lights and nothing is loaded again.
    EXPECT_EQ(EnableCalls(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 0}}));
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_SetLight"), 0u);
    // Deleting them all keeps the default light.
    ASSERT_EQ(DeleteLightHandleAll(), 0);
    EXPECT_EQ(GetLightCount(), 1);
    EXPECT_NE(GetLightEntry(standard), nullptr);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(RefreshLightState(), 0);
    // Indices 1 and 2 of the two deleted directional lights are switched off; index 3 was already
    // off and is not repeated.
    EXPECT_EQ(EnableCalls(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 0}}));
    EXPECT_EQ(GetDeviceLightOrderCount(), 1);
}

TEST_F(FrontEnd3D, EachLightSaysWhichShadowMapSlotsItUses) {
    const int light = LightSystemState.DefaultLight;
    // The default light starts using slot 2.
    EXPECT_EQ(GetLightEntry(light)->ShadowMapSlotUse[2], 1);
    EXPECT_EQ(SetLightUseShadowMapHandle(light, 2, 0), 0);
    EXPECT_EQ(GetLightEntry(light)->ShadowMapSlotUse[2], 0);
    // Slots run 0..2, so slot 3 is refused.
    EXPECT_EQ(SetLightUseShadowMapHandle(light, 3, 0), -1);
    // A handle one past the default light's names no light and is refused.
    EXPECT_EQ(SetLightUseShadowMapHandle(light + 1, 0, 0), -1);
}

// ---- shaders ----

TEST_F(FrontEnd3D, ShaderSelectionTakesOnlyItsKindAndZeroClearsIt) {
    const int vertex = MakeShader(0);
    const int pixel = MakeShader(1);
    ASSERT_GT(vertex, 0);
    ASSERT_GT(pixel, 0);
    // One back-end object per shader made.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_CreateShaderHandleObject"), 2u);
    const SHADER_ENTRY* entry = GetShaderEntry(pixel, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Kind, 1);
    EXPECT_EQ(entry->CodeSize, 8);
    // A vertex shader is refused as the pixel shader, and the selection stays at 0.
    EXPECT_EQ(SetUsePixelShader(vertex), -1);
    EXPECT_EQ(ShaderSelection.PixelShader, 0);
    EXPECT_EQ(SetUsePixelShader(pixel), 0);
    EXPECT_EQ(ShaderSelection.PixelShader, pixel);
    // Zero is accepted and clears the selection.
    EXPECT_EQ(SetUsePixelShader(0), 0);
    EXPECT_EQ(ShaderSelection.PixelShader, 0);
    EXPECT_EQ(SetUseVertexShader(vertex), 0);
    EXPECT_EQ(SetUseVertexShader(pixel), -1);
    EXPECT_EQ(SetUseVertexShader(vertex + 1), -1);  // stale check value
    // A deleted shader leaves every selection.
    EXPECT_EQ(DeleteHandle(vertex), 0);
    EXPECT_EQ(ShaderSelection.VertexShader, 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ReleaseShaderHandleObject"), 1u);
    EXPECT_EQ(GetShaderEntry(vertex, 0), nullptr);
    EXPECT_EQ(GetShaderModelVersion(), 400);
}

TEST_F(FrontEnd3D, RefusedOrEmptyCodeLeavesNoHandle) {
    // With the back end refusing, MakeShader returns -1 and no handle is kept.
    NullGraphicsBackend_SetResult("Graphics_Platform_CreateShaderHandleObject", -1);
    EXPECT_EQ(MakeShader(1), -1);
    const std::uint8_t one = 1;
    EXPECT_EQ(CreatePixelShaderFromMem(&one, 0), -1);
    EXPECT_EQ(CreatePixelShaderFromMem(nullptr, 4), -1);
    // The shader type table is still empty, so none of the refused attempts left a handle behind.
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_SHADER)->Num, 0);
    // A device without programmable shaders makes none.
    NullGraphicsBackend_SetResult("Graphics_Platform_CreateShaderHandleObject", 0);
    NullGraphicsBackend_SetResult("Graphics_Platform_GetShaderModelVersion", 0);
    EXPECT_EQ(MakeShader(1), -1);
    // The count is still 1 from the first refused attempt: empty code, null code and a device of
    // shader model 0 are all stopped before the back end.
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_CreateShaderHandleObject"), 1u);
}

TEST_F(FrontEnd3D, ShaderTexturesTakeGraphsAndShadowMapsInSixteenSlots) {
    const int graph = CreateGraphHandle(nullptr, 0);
    ASSERT_GT(graph, 0);
    const int map = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    ASSERT_GT(map, 0);
    // Slot 0 takes a graph and slot 15 a shadow map; slots run 0..15.
    EXPECT_EQ(SetUseTextureToShader(0, graph), 0);
    EXPECT_EQ(SetUseTextureToShader(15, map), 0);
    EXPECT_EQ(ShaderSelection.Textures[15], map);
    EXPECT_EQ(SetUseTextureToShader(16, graph), -1);
    EXPECT_EQ(SetUseTextureToShader(-1, graph), -1);
    // A shader handle is no texture and is refused.
    EXPECT_EQ(SetUseTextureToShader(1, MakeShader(1)), -1);
    // A handle of -1 empties the slot, which then reads 0.
    EXPECT_EQ(SetUseTextureToShader(0, -1), 0);
    EXPECT_EQ(ShaderSelection.Textures[0], 0);
}

// ---- buffers ----

TEST_F(FrontEnd3D, BufferWritesOutsideTheUnitsAreRefusedBeforeTheDevice) {
    const int vertices = MakeBuffer(HANDLE_TYPE_VERTEX_BUFFER, 12, 36);
    const int indices = MakeBuffer(HANDLE_TYPE_INDEX_BUFFER, 6, 2);
    ASSERT_GT(vertices, 0);
    ASSERT_GT(indices, 0);
    std::vector<std::uint8_t> data(5 * 36, 0xAB);
    struct Case {
        int first, count, result;
    };
    // 10 + 5 = 15 units pass the 12 there are, negative first or count are refused, 7 + 5 = 12
    // just fits, and a count of 0 succeeds.
    for (const Case c : {Case{10, 5, -1}, Case{-1, 2, -1}, Case{0, -1, -1}, Case{7, 5, 0}, Case{0, 0, 0}}) {
        NullGraphicsBackend_ClearCalls();
        EXPECT_EQ(SetVertexBufferData(c.first, data.data(), c.count, vertices), c.result) << c.first << " " << c.count;
        // A device write is expected only for an accepted write of at least one unit, so a count
        // of 0 makes no call.
        const std::size_t writes = c.result == 0 && c.count > 0 ? 1u : 0u;
        EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_SetVertexBufferData"), writes) << c.first;
    }
    const NULL_BACKEND_CALL* write = nullptr;
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(SetVertexBufferData(7, data.data(), 5, vertices), 0);
    write = NullGraphicsBackend_FindLast("Graphics_Platform_SetVertexBufferData");
    ASSERT_NE(write, nullptr);
    // The device gets the first unit in Args[1] and the unit count in Args[3].
    EXPECT_EQ(write->Args[1], 7);
    EXPECT_EQ(write->Args[3], 5);
    // The entry keeps the written units for a device made again.
    const auto* entry = reinterpret_cast<const BUFFER_HANDLE_ENTRY*>(GetHandleEntry(vertices));
    const auto* kept = static_cast<const std::uint8_t*>(entry->Data);
    // Byte 251 (7 * 36 - 1) ends unit 6, which was never written; byte 252 starts unit 7 and byte
    // 431 ends unit 11, the last one.
    EXPECT_EQ(kept[7 * 36 - 1], 0);
    EXPECT_EQ(kept[7 * 36], 0xAB);
    EXPECT_EQ(kept[12 * 36 - 1], 0xAB);
    // The wrong type, a failing device write.
    EXPECT_EQ(SetIndexBufferData(0, data.data(), 1, vertices), -1);
    EXPECT_EQ(SetIndexBufferData(0, data.data(), 6, indices), 0);
    // 1 + 6 = 7 units pass the index buffer's 6.
    EXPECT_EQ(SetIndexBufferData(1, data.data(), 6, indices), -1);
    NullGraphicsBackend_SetResult("Graphics_Platform_SetIndexBufferData", -1);
    // A failing device write makes the call fail.
    EXPECT_EQ(SetIndexBufferData(0, data.data(), 1, indices), -1);
}

// ---- shadow maps ----

TEST_F(FrontEnd3D, ANewMapLooksDownAndADirectionBuildsItsAxes) {
    const int map = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    SHADOW_MAP_ENTRY* e = GetShadowMapEntry(map, 0);
    ASSERT_NE(e, nullptr);
    // Defaults of a new map; Param0 and Param1 are compared exactly against these float literals.
    EXPECT_EQ(e->Param0, 0.002f);
    EXPECT_EQ(e->Param1, 0.0007f);
    EXPECT_EQ(e->BlurSize, 0);
    EXPECT_EQ(e->LightDirection.y, -1.0f);
    // Straight down is parallel to the first reference axis: the second serves.
    EXPECT_FLOAT_EQ(e->LightViewMatrix.m[1][2], -1.0f);
    EXPECT_TRUE(std::isfinite(e->LightViewMatrix.m[0][0]));
    // Both entries must be plus or minus 1, so each of those axes comes out as a unit vector.
    EXPECT_FLOAT_EQ(std::fabs(e->LightViewMatrix.m[2][1]) + std::fabs(e->LightViewMatrix.m[0][0]), 2.0f);
    ASSERT_EQ(SetShadowMapLightDirection(map, {0, 0, 2}), 0);
    // The direction is stored normalised: {0, 0, 2} becomes z 1.
    EXPECT_EQ(e->LightDirection.z, 1.0f);
    // Looking along +z gives the identity, for both the view matrix and the matrix in use.
    const float want[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(e->LightViewMatrix.m[r][c], want[r][c]) << r << c;
            EXPECT_FLOAT_EQ(e->LightViewMatrixUsed.m[r][c], want[r][c]) << r << c;
        }
    // A zero direction has no axes and is refused, and so is a handle that names no map.
    EXPECT_EQ(SetShadowMapLightDirection(map, {0, 0, 0}), -1);
    EXPECT_EQ(SetShadowMapLightDirection(map + 1, {0, 0, 1}), -1);
    // The projection fitted to a box around the origin takes it onto x and
    // y -1..1 and z 0..1.
    ASSERT_EQ(SetShadowMapDrawArea(map, {-2, -4, -1}, {2, 4, 3}), 0);
    // The fit is written into LightViewMatrixUsed: with the identity view, x -2..2 is scaled by
    // 1/2, y -4..4 by 1/4, and z -1..3 becomes (z + 1) / 4.
    ASSERT_EQ(FitShadowMapProjection(e), 0);
    FLOAT3 low{}, high{};
    const FLOAT3 a{-2, -4, -1}, b{2, 4, 3};
    TransformVector(&low, &a, &e->LightViewMatrixUsed);
    TransformVector(&high, &b, &e->LightViewMatrixUsed);
    EXPECT_FLOAT_EQ(low.x, -1.0f);
    EXPECT_FLOAT_EQ(low.y, -1.0f);
    EXPECT_FLOAT_EQ(low.z, 0.0f);
    EXPECT_FLOAT_EQ(high.x, 1.0f);
    EXPECT_FLOAT_EQ(high.y, 1.0f);
    EXPECT_FLOAT_EQ(high.z, 1.0f);
}

// The hook lambda captures nothing, so it reports its arguments through these globals.
int g_blurHandle = 0, g_blurWidth = 0, g_blurStrength = 0;

TEST_F(FrontEnd3D, DrawingIntoAMapEndsWithTheSettingsBackAndTheBlur) {
    GRAPHICS_NEIGHBOUR_HOOKS hooks = GetGraphicsNeighbourHooks();
    hooks.ApplyGaussFilter = [](int handle, int width, int strength) {
        g_blurHandle = handle;
        g_blurWidth = width;
        g_blurStrength = strength;
        return 0;
    };
    SetGraphicsNeighbourHooks(&hooks);
    g_blurHandle = 0;
    const int map = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    // Ending with no draw begun fails.
    EXPECT_EQ(EndShadowMapDraw(), -1);
    GraphicsDrawState.BlendMode = 3;
    // BlendMode 3 is set before the draw begins, so restoring it afterwards can be checked.
    ASSERT_EQ(BeginShadowMapDraw(map), 0);
    EXPECT_EQ(ShadowMapSlotState.Drawing, 1);
    // A second Begin during a draw is refused.
    EXPECT_EQ(BeginShadowMapDraw(map), -1);
    // Changed during the draw; End must put back 3.
    GraphicsDrawState.BlendMode = 7;
    ASSERT_EQ(SetShadowMapBlurSize(map, 4), 0);
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(EndShadowMapDraw(), 0);
    EXPECT_EQ(GraphicsDrawState.BlendMode, 3);
    EXPECT_EQ(ShadowMapSlotState.Drawing, 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_RenewShaderSelection"), 1u);
    EXPECT_EQ(g_blurHandle, map);
    // A blur size of 4 is expected to reach the filter hook as width 8 and strength 4.
    EXPECT_EQ(g_blurWidth, 8);
    EXPECT_EQ(g_blurStrength, 4);
    EXPECT_EQ(EndShadowMapDraw(), -1);
    // Reset so later tests do not start from blend mode 3.
    GraphicsDrawState.BlendMode = 0;
}

TEST_F(FrontEnd3D, DeletingAMapEmptiesItsSlotsEndsItsDrawAndReleasesIt) {
    const int map = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    const int other = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    ASSERT_EQ(SetUseShadowMap(0, map), 0);
    ASSERT_EQ(SetUseShadowMap(2, map), 0);
    ASSERT_EQ(SetUseShadowMap(1, other), 0);
    // InUseCount counts slots, not maps: map holds two slots and other one.
    EXPECT_EQ(ShadowMapSlotState.InUseCount, 3);
    // Slots run 0..2, so slot 3 is refused.
    EXPECT_EQ(SetUseShadowMap(3, map), -1);
    // A draw into the map is begun so that deleting it must end the draw.
    ASSERT_EQ(BeginShadowMapDraw(map), 0);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DeleteHandle(map), 0);
    // Only map's slots are emptied to -1; other's slot 1 keeps it.
    EXPECT_EQ(ShadowMapSlotState.Handle[0], -1);
    EXPECT_EQ(ShadowMapSlotState.Handle[1], other);
    EXPECT_EQ(ShadowMapSlotState.Handle[2], -1);
    EXPECT_EQ(ShadowMapSlotState.InUseCount, 1);
    EXPECT_EQ(ShadowMapSlotState.Drawing, 0);
    // One slot change per emptied slot, in slot order.
    EXPECT_EQ(FirstArgsOf("Graphics_Platform_OnShadowMapSlotChange"), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_UpdateShadowMapMatrices"), 2u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ReleaseShadowMapObjects"), 1u);
    // Handle 0 empties slot 1, and the count drops to 0.
    ASSERT_EQ(SetUseShadowMap(1, 0), 0);
    EXPECT_EQ(ShadowMapSlotState.InUseCount, 0);
}

// ---- a shader made by a load job ----

class AsyncShaders : public FrontEnd3D {
protected:
    void SetUp() override {
        FrontEnd3D::SetUp();
        // Async loading is started for the current thread, with four load threads.
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    }
    void TearDown() override {
        // Shut down in the reverse order of SetUp, with the load threads ended before async
        // loading and before the base TearDown.
        Clean();
        EndASyncLoadThreads();
        EndASyncLoad();
        FrontEnd3D::TearDown();
    }
};

TEST_F(AsyncShaders, TheHandleComesAtOnceAndAFailedJobDeletesIt) {
    // The guard sets the async flag to 1 for this test's scope only.
    const test_support::AsyncLoadFlagGuard async(1);
    const std::uint8_t code[4] = {1, 2, 3, 4};
    const int made = CreatePixelShaderFromMem(code, sizeof code);
    // The handle exists before the job has run.
    ASSERT_GT(made, 0);
    EXPECT_NE(GetShaderEntry(made, 0), nullptr);  // waits for the job
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_CreateShaderHandleObject"), 1u);
    NullGraphicsBackend_SetResult("Graphics_Platform_CreateShaderHandleObject", -1);
    const int refused = CreatePixelShaderFromMem(code, sizeof code);
    // The handle is still returned at once, because the device's refusal comes only in the job.
    ASSERT_GT(refused, 0);
    // The failed job deletes the handle, so it has no entry and cannot be selected.
    EXPECT_EQ(GetShaderEntry(refused, 0), nullptr);
    EXPECT_EQ(SetUsePixelShader(refused), -1);
}

}  // namespace

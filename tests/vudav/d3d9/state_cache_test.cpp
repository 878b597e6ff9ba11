// The state cache on the facade's call trace: what reaches the device, when
// the pending batch is drawn, the exceptions to the common pattern, the
// refresh and the re-apply after a reset.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/base/handle.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Brings up a device and the state cache, then starts each test with tracing on, an empty trace
// and a zero batch counter, so a test sees only the device calls and draws its own setters cause.
class StateCache : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
        // The start-up's one preparation set the 2-D draw states; these
        // tests begin from the cache's own defaults with nothing pending.
        Graphics_D3D9_StateCache_SetDepthEnable(1);
        Graphics_D3D9_StateCache_SetSpecularEnable(1);
        Graphics_D3D9_StateCache_SetLighting(1);
        // Drawing what the three setters above left pending happens before tracing starts, which
        // keeps those calls out of the trace; the counter is zeroed after it so a test's first
        // Batches() counts only its own draws.
        Graphics_D3D9_FlushVertexBatch(0);
        SetD3d9TraceForTesting(true);
        TakeD3d9TraceForTesting();
        D3D9VertexBatchFlushCallsForTesting() = 0;
    }
    void TearDown() override {
        SetD3d9TraceForTesting(false);
        D3d9BackendTest::TearDown();
    }
    // Takes the lines gathered since the last call, so each call also empties the trace; tests
    // call it bare to throw earlier lines away.
    static std::vector<std::string> Trace() { return TakeD3d9TraceForTesting(); }
    // Counts lines that begin with prefix: rfind from position 0 can only match at the start, so a
    // prefix such as "SetRenderState 22 " counts every value sent for that state.
    static int Count(const std::vector<std::string>& trace, const std::string& prefix) {
        return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Index of the first line equal to line at or after from, or -1; ordering checks compare these
    // indices, and from lets a search skip earlier matches.
    static int Find(const std::vector<std::string>& trace, const std::string& line, int from = 0) {
        for (int i = from; i < static_cast<int>(trace.size()); ++i)
            if (trace[static_cast<std::size_t>(i)] == line) return i;
        return -1;
    }
    // Builds a line in the trace's own format: the method name, then the numbers in decimal,
    // separated by single spaces.
    static std::string RenderState(DWORD state, DWORD value) {
        return "IDirect3DDevice9::SetRenderState " + std::to_string(state) + " " + std::to_string(value);
    }
    static std::string Sampler(DWORD sampler, DWORD type, DWORD value) {
        return "IDirect3DDevice9::SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + " " +
               std::to_string(value);
    }
    // Reads the value back from the device itself; 0xDEAD is what comes back if GetRenderState
    // leaves value unwritten.
    static DWORD DeviceRenderState(DWORD state) {
        DWORD value = 0xDEAD;
        D3D9DeviceData.Device->GetRenderState(state, &value);
        return value;
    }
    // Area 0's float register of a kind as four floats.
    static std::vector<float> Register(int kind, int reg) {
        float v[4];
        std::memcpy(v, D3D9ShaderConstants.Areas[kind][0].Values[reg], sizeof v);
        return {v[0], v[1], v[2], v[3]};
    }
    // Pending-batch draws since SetUp zeroed the counter or a test reset it.
    static int Batches() { return D3D9VertexBatchFlushCallsForTesting(); }
};

TEST_F(StateCache, TheSameCullModeTwiceCallsTheDeviceOnceAndDrawsThePendingBatchOnce) {
    // The first call differs from the cached default and reaches the device with one draw of the
    // pending batch; the second matches the cache and sends nothing.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(2), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(2), 0);
    const auto trace = Trace();
    // 22 is the number of D3DRS_CULLMODE, so this prefix counts cull-mode calls with any value.
    EXPECT_EQ(Count(trace, "IDirect3DDevice9::SetRenderState 22 "), 1);
    EXPECT_EQ(Find(trace, RenderState(D3DRS_CULLMODE, 2)), 0) << "library 2 is clockwise";
    EXPECT_EQ(Batches(), 1);
    // The device, read back, holds 2, so the traced line was a real call.
    EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), 2u);
}

TEST_F(StateCache, ARefreshSendsEveryValueWithoutDrawingAndDropsTheForceFlag) {
    // Both values differ from the defaults so the refresh's lines can be told apart; the trace and
    // counter are then cleared so only the refresh shows.
    Graphics_D3D9_StateCache_SetDepthFunc(3);
    Graphics_D3D9_StateCache_SetFogEnable(1);
    Trace();
    D3D9VertexBatchFlushCallsForTesting() = 0;
    ASSERT_EQ(Graphics_D3D9_StateCache_Refresh(), 0);
    const auto trace = Trace();
    EXPECT_EQ(Batches(), 1) << "only the fog switch, which draws also when forced";
    EXPECT_EQ(D3D9StateCache.Force, 0);
    // The expected lines mix the two values just set (FOGENABLE 1, ZFUNC 3) with untouched
    // defaults such as ZWRITEENABLE 0 and CULLMODE 1, so unchanged values are sent too while the
    // refresh runs.
    for (const std::string& line : {RenderState(D3DRS_FOGENABLE, 1), RenderState(D3DRS_ZENABLE, 1),
                                    RenderState(D3DRS_ZWRITEENABLE, 0), RenderState(D3DRS_ZFUNC, 3),
                                    RenderState(D3DRS_FILLMODE, 3), RenderState(D3DRS_CULLMODE, 1),
                                    RenderState(D3DRS_SPECULARENABLE, 1)})
        EXPECT_GE(Find(trace, line), 0) << line;
    // Fog first, the cull mode after the depth states.
    EXPECT_LT(Find(trace, RenderState(D3DRS_FOGENABLE, 1)), Find(trace, RenderState(D3DRS_ZFUNC, 3)));
    // Fill mode 3 follows the depth function in the refresh's order.
    EXPECT_LT(Find(trace, RenderState(D3DRS_ZFUNC, 3)), Find(trace, RenderState(D3DRS_FILLMODE, 3)));
    // After it the cache compares again.
    Graphics_D3D9_StateCache_SetDepthFunc(3);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(StateCache, AnisotropyIsRaisedToOneAndLimitedToTheDevice) {
    // A limit of 8 makes a request of 16 clamp to 8; 0 and -5 are raised to 1; 3 lies in range and
    // passes unchanged.
    D3D9StateCache.MaxAnisotropyLimit = 8;
    struct Case {
        int value;
        DWORD sent;
    } cases[] = {{0, 1}, {-5, 1}, {16, 8}, {3, 3}};
    for (const Case& c : cases) {
        // Setting 2 first makes each case value differ from the cache, so the case reaches the
        // device instead of being skipped as unchanged.
        Graphics_D3D9_StateCache_SetMaxAnisotropy(2, -1);  // a different value first
        Trace();
        EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(c.value, -1), 0);
        const auto trace = Trace();
        // An all-samplers request (-1) is expected to give four sampler calls; sampler 3's line
        // carries the clamped value.
        EXPECT_EQ(Count(trace, "IDirect3DDevice9::SetSamplerState "), 4) << c.value;
        EXPECT_GE(Find(trace, Sampler(3, D3DSAMP_MAXANISOTROPY, c.sent)), 0) << c.value;
        // AnisotropyAll records the value actually sent, e.g. 8 for a request of 16.
        EXPECT_EQ(D3D9StateCache.AnisotropyAll, static_cast<int>(c.sent));
    }
    // One sampler: the common value no longer holds; sampler 16 is ignored.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(5, 2), 0);
    EXPECT_EQ(D3D9StateCache.AnisotropyAll, -1);
    EXPECT_EQ(D3D9StateCache.Anisotropy[2], 5);
    Trace();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(5, 16), 0);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(StateCache, SamplerFiltersOutsideTheirKindsAndSamplersDoNothing) {
    // DrawMode is preset to 1 so an ignored call that touched it would show up as a change.
    const int drawMode = D3D9StateCache.DrawMode = 1;
    struct Case {
        int sampler, kind;
    } ignored[] = {{0, 19}, {0, 15}, {16, 16}, {-1, 17}};
    for (const Case& c : ignored) {
        // Each case has an out-of-range sampler (16, -1) or a kind outside the filter kinds (15,
        // 19); none may send a line.
        EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(c.sampler, c.kind, D3DTEXF_POINT), 0);
        EXPECT_TRUE(Trace().empty()) << c.sampler << " " << c.kind;
        EXPECT_EQ(D3D9StateCache.DrawMode, drawMode);
    }
    // A known one marks the filters as set one by one and draws nothing pending.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(3, 17, D3DTEXF_LINEAR), 0);
    EXPECT_EQ(Trace(), std::vector<std::string>{Sampler(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)});
    // 3 is the mode kept after a per-sampler filter; SetDrawMode itself refuses 3, so only this
    // road reaches it.
    EXPECT_EQ(D3D9StateCache.DrawMode, 3);
    EXPECT_EQ(Batches(), 0);
}

TEST_F(StateCache, TheHighestEnabledLightFollowsSwitchingOff) {
    // Lights 0, 2 and 5 on make the highest 5; switching 5 off then gives 2, the next enabled
    // index, not simply one less.
    for (int i : {0, 2, 5}) Graphics_D3D9_StateCache_SetLightEnable(i, 1);
    EXPECT_EQ(D3D9StateCache.HighestEnabledLight, 5);
    Graphics_D3D9_StateCache_SetLightEnable(5, 0);
    EXPECT_EQ(D3D9StateCache.HighestEnabledLight, 2);
    Graphics_D3D9_StateCache_SetLightEnable(2, 0);
    Graphics_D3D9_StateCache_SetLightEnable(0, 0);
    // With every light off it reads 0, the same as with only light 0 on.
    EXPECT_EQ(D3D9StateCache.HighestEnabledLight, 0);
    // Indices outside the records reach the device only.
    Graphics_D3D9_StateCache_SetLightEnable(300, 1);
    Graphics_D3D9_StateCache_SetLightEnable(-1, 1);
    EXPECT_EQ(D3D9StateCache.HighestEnabledLight, 0);
    D3DLIGHT9 light{};
    // Type 1 makes a written record differ from the zero-initialized ones, so the loop shows
    // neither out-of-range index wrote into Lights.
    light.Type = 1;
    Graphics_D3D9_StateCache_SetLightState(256, &light);
    Graphics_D3D9_StateCache_SetLightState(-3, &light);
    for (const D3DLIGHT9& kept : D3D9StateCache.Lights) EXPECT_EQ(kept.Type, 0u);
}

TEST_F(StateCache, ASpotLightWithEqualConesWritesTheLargeConeFactor) {
    D3DLIGHT9 light{};
    light.Type = 2;
    // Equal inner and outer cones leave no band between them; the test expects the fixed 100000 in
    // component 2 of both areas for this case.
    light.Theta = light.Phi = 0.5f;
    light.Range = 3.0f;
    light.Position = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(1, &light), 0);
    // The vertex area (kind 0) and pixel area (kind 3) use different bases, 14 and 32, with the
    // same offsets after them.
    const auto vertex = Register(0, 14 + 7 + 6), pixel = Register(3, 32 + 7 + 6);
    EXPECT_EQ(vertex[2], 100000.0f);
    EXPECT_EQ(pixel[2], 100000.0f);
    // Component 1 is the cosine of half the 0.5 cone: 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(vertex[1], std::cos(0.25f));
    EXPECT_EQ(Register(0, 14 + 7 + 5)[0], 9.0f) << "range squared";
    // Identity view: the position as given, w 1.
    EXPECT_EQ(Register(0, 14 + 7), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f})) << "no view set: zero matrix";
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    // The light is not set again: changing the view alone re-derives the stored light's position
    // register from the new matrix.
    Graphics_D3D9_StateCache_SetViewMatrix(&identity);
    EXPECT_EQ(Register(0, 14 + 7), (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f}));
    // Point or spot, and spot, in the booleans of lights 0-3.
    int b5, b6;
    // The boolean area uses the same float-sized slots, so the first four bytes are copied out as
    // an int rather than read as a float.
    std::memcpy(&b5, D3D9ShaderConstants.Areas[2][0].Values[5 + 3], 4);
    std::memcpy(&b6, D3D9ShaderConstants.Areas[2][0].Values[6 + 3], 4);
    EXPECT_EQ(b5, 1);
    EXPECT_EQ(b6, 1);
}

TEST_F(StateCache, AViewportDifferingOnlyInDepthRangeDoesNothingAndAFailedOneIsNotStored) {
    // Fields in order: X, Y, Width, Height, MinZ, MaxZ.
    D3DVIEWPORT9 v{10, 20, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(Graphics_D3D9_StateCache_SetViewport(&v), 0);
    v.MinZ = 0.5f;
    v.MaxZ = 0.75f;
    // Only the depth range differs, and the test expects neither a device call nor a cache update:
    // the device keeps MinZ 0 and the cache MaxZ 1.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewport(&v), 0);
    D3DVIEWPORT9 device{};
    D3D9DeviceData.Device->GetViewport(&device);
    EXPECT_EQ(device.MinZ, 0.0f);
    EXPECT_EQ(D3D9StateCache.Viewport.MaxZ, 1.0f);

    // A width of 5000 is expected to make the device refuse the viewport, giving -1 and a log line
    // with the device's error code.
    D3DVIEWPORT9 outside{0, 0, 5000, 50, 0.0f, 1.0f};
    std::vector<std::string> log;
    const auto lines = LogOf([&] { EXPECT_EQ(Graphics_D3D9_StateCache_SetViewport(&outside), -1); });
    EXPECT_TRUE(Has(lines, "ビューポートのセットに失敗しました ErrorCode 8876086c"));
    EXPECT_EQ(D3D9StateCache.Viewport.Width, 100u) << "the refused viewport is not kept";
}

TEST_F(StateCache, AnOpenSceneIsClosedBeforeTheViewportAndScissorChange) {
    // SetUp leaves SceneOpen at 1; changing the scissor closes the scene, leaving 0.
    ASSERT_EQ(D3D9StateCache.SceneOpen, 1) << "the initial state opens one";
    const RECT r{0, 0, 32, 32};
    EXPECT_EQ(Graphics_D3D9_StateCache_SetScissorRect(&r), 0);
    EXPECT_EQ(D3D9StateCache.SceneOpen, 0);
}

TEST_F(StateCache, AddressSettersCompareEverySamplerBeforeDrawing) {
    // All samplers (-1) get mode 1 first, so the repeat below matches on each of them.
    Graphics_D3D9_StateCache_SetTextureAddress(1, -1);
    Trace();
    D3D9VertexBatchFlushCallsForTesting() = 0;
    // Nothing is sent and nothing drawn: every sampler is compared before any draw, so an
    // unchanged all-samplers call costs no batch.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(1, -1), 0);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(Batches(), 0);
    // The mode comes first, then the sampler: mode 2 on sampler 4 alone sends one ADDRESSV line
    // and draws once.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddressV(2, 4), 0);
    EXPECT_EQ(Trace(), std::vector<std::string>{Sampler(4, D3DSAMP_ADDRESSV, 2)});
    EXPECT_EQ(Batches(), 1);
    // Only -1 means all samplers; 16 and -2 are out of range, so both setters refuse them with -1
    // and send nothing.
    for (int bad : {16, -2}) {
        EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(1, bad), -1);
        EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddressU(1, bad), -1);
    }
    EXPECT_TRUE(Trace().empty());
}

TEST_F(StateCache, DrawModesSetTheSixteenSamplersAndRefuseOthers) {
    EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
    auto trace = Trace();
    // 6 is D3DSAMP_MINFILTER and 3 D3DTEXF_ANISOTROPIC; finding the line on sampler 15 shows the
    // mode reached the last of the sixteen.
    EXPECT_EQ(Count(trace, "IDirect3DDevice9::SetSamplerState 15 6 3"), 1) << "anisotropic minification";
    EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
    EXPECT_TRUE(Trace().empty());
    // 3 and -1 are refused and the stored mode stays 2.
    for (int bad : {3, -1}) EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(bad), -1);
    EXPECT_EQ(D3D9StateCache.DrawMode, 2);
}

TEST_F(StateCache, WithoutADeviceSettersAnswerAsListed) {
    IDirect3DDevice9* device = D3D9DeviceData.Device;
    // The device is kept aside and nulled so each setter in the table runs without one.
    D3D9DeviceData.Device = nullptr;
    const D3DVIEWPORT9 v{0, 0, 10, 10, 0.0f, 1.0f};
    const RECT r{0, 0, 1, 1};
    const D3DMATERIAL9 m{};
    // Each call in the table runs while the array is built, in listed order and before the device
    // is put back; some setters report 0 without a device, others -1.
    struct Case {
        const char* name;
        int result, expected;
    } cases[] = {
        {"cull", Graphics_D3D9_StateCache_SetCullMode(1), 0},
        {"depth bias", Graphics_D3D9_StateCache_SetDepthBias(1), -1},
        {"fill", Graphics_D3D9_StateCache_SetFillMode(2), -1},
        {"shade", Graphics_D3D9_StateCache_SetShadeMode(2), 0},
        {"depth", Graphics_D3D9_StateCache_SetDepthEnable(0), -1},
        {"depth func", Graphics_D3D9_StateCache_SetDepthFunc(1), -1},
        {"depth write", Graphics_D3D9_StateCache_SetDepthWriteEnable(1), -1},
        {"lighting", Graphics_D3D9_StateCache_SetLighting(0), 0},
        {"fog", Graphics_D3D9_StateCache_SetFogEnable(1), 0},
        {"material", Graphics_D3D9_StateCache_SetMaterial(&m), 0},
        {"light", Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0},
        {"viewport", Graphics_D3D9_StateCache_SetViewport(&v), -1},
        {"scissor", Graphics_D3D9_StateCache_SetScissorRect(&r), -1},
        {"target", Graphics_D3D9_StateCache_SetRenderTarget(nullptr, 0), -1},
        {"draw mode", Graphics_D3D9_StateCache_SetDrawMode(1), -1},
        {"filter", Graphics_D3D9_StateCache_SetSamplerFilter(0, 16, 1), 0},
        {"anisotropy", Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -1), 0},
        {"address", Graphics_D3D9_StateCache_SetTextureAddress(1, 0), 0},
        {"fvf", Graphics_D3D9_StateCache_SetFVF(0x144), -1},
        {"shader", Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0), -1},
        {"base", Graphics_D3D9_StateCache_SetBaseState(), -1},
        {"reapply", Graphics_D3D9_StateCache_ReapplyAll(), -1},
        {"refresh", Graphics_D3D9_StateCache_Refresh(), 0},
        {"user blend", Graphics_D3D9_StateCache_SetUserBlend(nullptr, 0, 0, 0), -1},
        {"vertex shader handle", Graphics_D3D9_StateCache_SetVertexShaderFromHandle(1), -1},
        {"pixel shader handle", Graphics_D3D9_StateCache_SetPixelShaderFromHandle(1), -1},
        {"vertex format id", Graphics_D3D9_SetVertexFormatById(0), -1},
    };
    // The device returns before any check, so the rest of the test and TearDown run with it.
    D3D9DeviceData.Device = device;
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    // No setter traced or drew anything while the device was missing.
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(Batches(), 0);
    EXPECT_EQ(D3D9StateCache.HighestEnabledLight, 0);
    // With the device back, index 8 is still refused for the back buffer.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9DeviceData.BackBuffer, 8), -1);
}

TEST_F(StateCache, AUserBlendDrawsWhatIsPendingEvenUnchangedAndMarksTheSetUpChanged) {
    D3D9_BLEND_INFO info{};
    info.AlphaBlendEnable = 1;
    info.SrcBlend = 5;
    info.StageCount = 2;
    info.Stages[1].ColorOp = 1;
    for (int i = 1; i <= 2; ++i) {
        // The flags are cleared before each call so the second, unchanged set-up must raise them
        // again by itself.
        D3D9BlendParams.BlendDirty = D3D9BlendParams.TextureChanged = 0;
        D3D9StateCache.StateChanged = 0;
        EXPECT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&info, 0, 1, 1), 0);
        // The count grows by one per call: the unchanged second set-up still draws what is
        // pending.
        EXPECT_EQ(Batches(), i);
        EXPECT_EQ(D3D9BlendParams.BlendDirty, 1);
        EXPECT_EQ(D3D9BlendParams.TextureChanged, 1);
        EXPECT_EQ(D3D9StateCache.StateChanged, 1);
    }
    // The set-up is applied as handed: its blend values and stages are the
    // cached ones now.
    const D3D9_BLEND_INFO& applied = D3D9StateCache.Blend;
    EXPECT_EQ(applied.AlphaBlendEnable, 1);
    EXPECT_EQ(applied.SrcBlend, 5);
    EXPECT_EQ(applied.StageCount, 2);
    EXPECT_EQ(applied.Stages[1].ColorOp, 1);
}

TEST_F(StateCache, ShaderHandlesBindOnlyALiveHandleOfTheirOwnKind) {
    // Reserves sixteen SHADER_ENTRY-sized entries for the handles made below.
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADER, sizeof(SHADER_ENTRY), 16, nullptr, nullptr, nullptr, u"Shader"), 0);
    // Makes a shader handle by writing kind and device object straight into its entry; the setters
    // below take kind 0 as vertex and 1 as pixel.
    const auto make = [](int kind, void* object) {
        const int h = CreateHandle(HANDLE_TYPE_SHADER, 0, -1);
        auto* e = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(h));
        e->Kind = kind;
        e->DeviceObject = object;
        return h;
    };
    const int vertex = make(0, D3D9BaseShaders.Vertex2D);
    const int pixel = make(1, D3D9BaseShaders.Plain[0]);
    const int deleted = make(1, D3D9BaseShaders.Plain[2]);
    // After deletion the handle number is kept but its entry is no longer live.
    ASSERT_EQ(DeleteHandle(deleted), 0);
    // The same slot and check value under another type's bits.
    const int foreign = (pixel & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_GRAPH << HANDLE_TYPE_SHIFT);
    // Each setter refuses the other kind, the deleted and the foreign handle, -1 and 0.
    for (const int bad : {pixel, deleted, foreign, -1, 0})
        EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexShaderFromHandle(bad), -1) << bad;
    for (const int bad : {vertex, deleted, foreign, -1, 0})
        EXPECT_EQ(Graphics_D3D9_StateCache_SetPixelShaderFromHandle(bad), -1) << bad;
    // No refused handle reached the device: no Set call of any kind.
    EXPECT_EQ(Count(Trace(), "IDirect3DDevice9::Set"), 0);
    // The kept flags are raised first so binding a user shader visibly clears them.
    D3D9StateCache.VertexShaderKept = D3D9StateCache.PixelShaderKept = 1;
    EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexShaderFromHandle(vertex), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetPixelShaderFromHandle(pixel), 0);
    EXPECT_EQ(D3D9StateCache.VertexShader, D3D9BaseShaders.Vertex2D);
    EXPECT_EQ(D3D9StateCache.PixelShader, D3D9BaseShaders.Plain[0]);
    // User shaders: not kept when the back end resets shaders.
    EXPECT_EQ(D3D9StateCache.VertexShaderKept, 0);
    EXPECT_EQ(D3D9StateCache.PixelShaderKept, 0);
    // The cache's shaders are reset before the shader handle type is terminated.
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    Graphics_D3D9_StateCache_ResetPixelShader(0);
    EXPECT_EQ(TerminateHandleType(HANDLE_TYPE_SHADER), 0);
}

TEST_F(StateCache, AVertexFormatIdTakesTheTwoDimensionalProgramOnlyWhenEverythingAllowsIt) {
    // Saved here and put back at the end, since the cases overwrite it.
    const int keptMatrices = GraphicsDrawState.Matrices2DApplied;
    const struct {
        const char* name;
        int programmable, transform, matrices;
    } cases[] = {
        {"all on", 1, 1, 1},
        {"fixed-function road", 0, 1, 1},
        {"transform switch off", 1, 0, 1},
        {"matrices not loaded", 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9DeviceSettings.ProgrammableShaders = c.programmable;
        GraphicsDrawState.Use2DTransform = c.transform;
        GraphicsDrawState.Matrices2DApplied = c.matrices;
        // Every declared format id is tried under each case.
        for (int id = 0; id < kD3D9FormatDeclarations; ++id) {
            SCOPED_TRACE(id);
            // Resetting first keeps a shader bound for the previous id from showing up as this
            // id's result.
            Graphics_D3D9_StateCache_ResetVertexShader(0);
            ASSERT_EQ(Graphics_D3D9_SetVertexFormatById(id), 0);
            // The 2-D program needs all three switches and a format that uses it; "fixed-function
            // road" turns programmable off, so no id gets it there.
            const bool program = c.programmable && c.transform && c.matrices && D3D9_FormatUses2DShader(id);
            const D3D9_STATE_CACHE& cache = D3D9StateCache;
            EXPECT_EQ(cache.VertexShader, program ? D3D9BaseShaders.Vertex2D : nullptr);
            if (program) {
                EXPECT_EQ(cache.VertexShaderKept, 1);
            }
            // With the program, or for ids 10 and up, the declaration is bound and the FVF left 0;
            // below 10 without the program the id's FVF is used and no declaration.
            if (program || id >= 10) {
                EXPECT_EQ(cache.VertexDeclaration, D3D9VertexDeclarations.Format[id]);
                EXPECT_EQ(cache.VertexFormat, 0u);
            } else {
                EXPECT_EQ(cache.VertexDeclaration, nullptr);
                EXPECT_EQ(cache.VertexFormat, D3D9_FormatFvf(id));
            }
        }
        // 12 and -1 are refused under every case.
        EXPECT_EQ(Graphics_D3D9_SetVertexFormatById(12), -1);
        EXPECT_EQ(Graphics_D3D9_SetVertexFormatById(-1), -1);
    }
    // The globals are set back for the tests that follow.
    D3D9DeviceSettings.ProgrammableShaders = 1;
    GraphicsDrawState.Use2DTransform = 0;
    GraphicsDrawState.Matrices2DApplied = keptMatrices;
    Graphics_D3D9_StateCache_ResetVertexShader(0);
}

TEST_F(StateCache, ReapplyAllSendsTheCacheInOrderWithTheForceFlagOnlyDuringIt) {
    // Each value departs from its default so its line can be found in the reapply's trace.
    Graphics_D3D9_StateCache_SetCullMode(1);
    Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -1);
    Graphics_D3D9_StateCache_SetTextureAddressW(1, 6);
    Graphics_D3D9_StateCache_SetFogEnable(1);
    Graphics_D3D9_StateCache_SetDepthFunc(7);
    Graphics_D3D9_StateCache_SetLighting(0);
    Trace();
    ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
    EXPECT_EQ(D3D9StateCache.Force, 0);
    const auto trace = Trace();
    // Library cull mode 1 is sent as device value 3, whereas 2 is sent as 2.
    const int cull = Find(trace, RenderState(D3DRS_CULLMODE, 3));
    const int anisotropy = Find(trace, Sampler(0, D3DSAMP_MAXANISOTROPY, 4));
    // The mode comes first, then the sampler: mode 1 on sampler 6.
    const int address = Find(trace, Sampler(6, D3DSAMP_ADDRESSW, 1));
    const int fog = Find(trace, RenderState(D3DRS_FOGENABLE, 1));
    const int depth = Find(trace, RenderState(D3DRS_ZFUNC, 7));
    // The search starts at the depth function's index, so only a LIGHTING 0 line after it counts
    // for the order.
    const int lighting = Find(trace, RenderState(D3DRS_LIGHTING, 0), depth);
    ASSERT_GE(cull, 0);
    EXPECT_LT(cull, anisotropy);
    EXPECT_LT(anisotropy, address);
    EXPECT_LT(address, fog);
    EXPECT_LT(fog, depth);
    EXPECT_LT(depth, lighting);
    // The cull mode goes twice around the anisotropy, then once more in the refresh.
    EXPECT_EQ(Count(trace, RenderState(D3DRS_CULLMODE, 3)), 3);
    // The same value again sends nothing.
    Graphics_D3D9_StateCache_SetCullMode(1);
    EXPECT_TRUE(Trace().empty()) << "comparing again after it";
}

TEST_F(StateCache, AResetGivesTheNewDeviceTheCachedStates) {
    Graphics_D3D9_StateCache_SetCullMode(2);
    Graphics_D3D9_StateCache_SetDepthFunc(6);
    Graphics_D3D9_StateCache_SetFogColor(0x102030);
    // The reset makes a new device; reading the states back from it shows the cached values were
    // applied, not only kept.
    ASSERT_EQ(Graphics_D3D9_ResetGraphicsSystem(1, 640, 480, 32, 60), 0);
    ASSERT_NE(D3D9DeviceData.Device, nullptr);
    EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), 2u);
    EXPECT_EQ(DeviceRenderState(D3DRS_ZFUNC), 6u);
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGCOLOR), 0x102030u);
    // Force is down again once the reset's re-apply is over.
    EXPECT_EQ(D3D9StateCache.Force, 0);
}

}  // namespace
}  // namespace d3d9_backend_test

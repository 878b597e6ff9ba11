// The state cache on the facade's call trace: unchanged values cost nothing,
// the force flag reaches the device, the pools make each state object once,
// the commit binds runs of samplers and ranges of views in one call, and
// refresh, render targets and viewports as the back end relies on them.
#include "state_cache_fixture.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// A reference to the global cache, bound once. Tests read fields and set Force through it, and the
// fixture's memset clears the same object between tests.
D3D11_STATE_CACHE& C = D3D11StateCache;

// One setter under test, with a value it can store. set returns the setter's answer,
// callAfterCommit is a trace prefix counted with CountStarting, and forcedFlushes is the number of
// batch draws the forced repeat must cause.
struct SetterCase {
    const char* name;
    int (*set)();
    const char* callAfterCommit;  // what the forced value makes the next commit send
    int forcedFlushes = 1;        // viewports and switches do not draw while forced, bindings never
};

// The sampler entries show the slot range in their expected call. Index 3 gives "PSSetSamplers 3
// 1", meaning start 3 and one sampler, while an index of -1 and the draw mode, which touch every
// sampler, give "0 16".
const SetterCase kSetters[] = {
    {"fill mode", [] { return Graphics_D3D11_StateCache_SetFillMode(2); }, "RSSetState"},
    {"cull mode", [] { return Graphics_D3D11_StateCache_SetCullMode(1); }, "RSSetState"},
    {"depth bias", [] { return Graphics_D3D11_StateCache_SetDepthBias(3); }, "RSSetState"},
    {"depth enable", [] { return Graphics_D3D11_StateCache_SetDepthEnable(1); }, "OMSetDepthStencilState"},
    {"depth write", [] { return Graphics_D3D11_StateCache_SetDepthWriteEnable(1); }, "OMSetDepthStencilState"},
    {"depth function", [] { return Graphics_D3D11_StateCache_SetDepthFunc(2); }, "OMSetDepthStencilState"},
    {"blend mode", [] { return Graphics_D3D11_StateCache_SetBlendMode(1, 0, 0, 0, 0, 0, 0, 0, 1); },
     "OMSetBlendState"},
    {"one sampler's filter", [] { return Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 3); }, "PSSetSamplers 3 1"},
    {"one sampler's anisotropy", [] { return Graphics_D3D11_StateCache_SetMaxAnisotropy(2, 6); },
     "PSSetSamplers 6 1"},
    {"one sampler's U address", [] { return Graphics_D3D11_StateCache_SetTextureAddressU(1, 5); },
     "PSSetSamplers 5 1"},
    {"all address modes", [] { return Graphics_D3D11_StateCache_SetTextureAddress(2, -1); }, "PSSetSamplers 0 16"},
    {"draw mode", [] { return Graphics_D3D11_StateCache_SetDrawMode(1); }, "PSSetSamplers 0 16"},
    {"viewport", [] { return Graphics_D3D11_StateCache_SetViewportRect(1, 2, 30, 40); }, "RSSetViewports", 0},
    {"topology", [] { return Graphics_D3D11_StateCache_SetPrimitiveTopology(2); }, "IASetPrimitiveTopology 2", 0},
    {"alpha-test mode", [] { return Graphics_D3D11_StateCache_SetAlphaTestMode(5); }, "UpdateSubresource"},
    {"alpha-test reference", [] { return Graphics_D3D11_StateCache_SetAlphaTestRef(7); }, "UpdateSubresource"},
    {"fog colour", [] { return Graphics_D3D11_StateCache_SetFogColor(0x102030); }, "UpdateSubresource"},
    {"light enable", [] { return Graphics_D3D11_StateCache_SetLightEnable(2, 1); }, "UpdateSubresource"},
    {"specular", [] { return Graphics_D3D11_StateCache_SetSpecularEnable(0); }, "UpdateSubresource"},
    {"factor colour", [] { return Graphics_D3D11_StateCache_SetFactorColor(0.5f, 0.25f, 1, 1); },
     "UpdateSubresource"},
    {"edge size", [] { return Graphics_D3D11_StateCache_SetModelEdgeSize(2.5f); }, "UpdateSubresource"},
    {"ignore colour", [] { return Graphics_D3D11_SetIgnoreColor(1); }, "UpdateSubresource", 0},
};

// Each entry runs three rounds. A first set and commit settles the value, an unchanged repeat must
// produce no call and no batch draw, and a repeat under Force must draw forcedFlushes times and
// make the next commit send the state again.
TEST_F(D3D11StateCacheTest, AnUnchangedValueCostsNothingAndTheForceFlagReachesTheDevice) {
    for (const SetterCase& c : kSetters) {
        ASSERT_EQ(c.set(), 0) << c.name;
        Graphics_D3D11_StateCache_CommitChanges();
        // Drains the first commit's calls and zeroes the draw count, so the unchanged repeat is
        // judged alone.
        Calls();
        Flushes() = 0;
        EXPECT_EQ(c.set(), 0) << c.name;
        Graphics_D3D11_StateCache_CommitChanges();
        EXPECT_EQ(Calls(), Lines{}) << c.name;
        EXPECT_EQ(Flushes(), 0) << c.name;
        // Force is dropped before the commit, so the commit's call can only come from what the
        // setter marked while forced.
        C.Force = 1;
        EXPECT_EQ(c.set(), 0) << c.name;
        C.Force = 0;
        EXPECT_EQ(Flushes(), c.forcedFlushes) << c.name;
        Graphics_D3D11_StateCache_CommitChanges();
        const Lines calls = Calls();
        EXPECT_GE(CountStarting(calls, c.callAfterCommit), 1) << c.name << "\n" << Joined(calls);
    }
}

// After a release, every setter must answer -1, leave the cache byte for byte as it was and draw
// no batch.
TEST_F(D3D11StateCacheTest, WithoutADeviceEverySetterRefusesAndStoresNothing) {
    Graphics_D3D11_ReleaseDevice();
    // A byte copy of the whole cache, compared with memcmp below, so any field a refusing setter
    // wrote would show.
    const std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(&C),
                                            reinterpret_cast<unsigned char*>(&C) + sizeof C);
    for (const SetterCase& c : kSetters) EXPECT_EQ(c.set(), -1) << c.name;
    const FLOAT4X4 m{};
    const DEVICE_MATERIAL material{};
    const DEVICE_LIGHT light{};
    const int refused[] = {
        Graphics_D3D11_StateCache_SetViewMatrix(&m),       Graphics_D3D11_StateCache_SetWorldMatrix(&m),
        Graphics_D3D11_StateCache_SetProjectionMatrix(&m), Graphics_D3D11_StateCache_SetTextureTransform(1, &m),
        Graphics_D3D11_StateCache_SetMaterial(&material),  Graphics_D3D11_StateCache_SetLight(0, &light),
        Graphics_D3D11_StateCache_SetFogStartEnd(1, 2),    Graphics_D3D11_SetDrawAdditiveColor(1, 2, 3),
        Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(1), Graphics_D3D11_StateCache_Refresh(),
        Graphics_D3D11_RestoreAllStates(),                 Graphics_D3D11_StateCache_CommitChanges(),
    };
    for (int r : refused) EXPECT_EQ(r, -1);
    // The front end's fog entries answer 0 without a device.
    EXPECT_EQ(Graphics_D3D11_Platform_SetFogEnable(1), 0);
    EXPECT_EQ(Graphics_D3D11_Platform_SetFogMode(2), 0);
    // These two return nothing; only the memcmp and the draw count below show that they left the
    // cache alone.
    Graphics_D3D11_UpdateShadowMapParams();
    Graphics_D3D11_UpdateShadowMapMatrices();
    EXPECT_EQ(std::memcmp(before.data(), &C, sizeof C), 0);
    EXPECT_EQ(Flushes(), 0);
}

TEST_F(D3D11StateCacheTest, SamplerIndicesAndAnisotropyFollowTheirRanges) {
    // Anisotropy is clamped into 1 to 16: 0 is stored as 1 and 100 as 16. Naming one sampler sets
    // the common value to -1.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(0, 3), 0);
    EXPECT_EQ(C.SamplerDesc[3].MaxAnisotropy, 1u);
    EXPECT_EQ(C.CommonAnisotropy, -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(100, 4), 0);
    EXPECT_EQ(C.SamplerDesc[4].MaxAnisotropy, 16u);
    Flushes() = 0;
    // Taken after the clamps and the draw-count reset, so the memcmp below covers only the two
    // calls for index 16.
    const D3D11_STATE_CACHE before = C;
    // Past the last sampler: nothing, and no refusal.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(2, 16), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 16), 0);
    EXPECT_EQ(std::memcmp(&before, &C, sizeof C), 0);
    // The per-axis address setters take -1 or 0-15 only.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTextureAddressU(1, 16), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTextureAddressU(1, -2), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTextureAddressUVW(1, 1, 1, -2), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTextureAddress(1, 16), -1);
    EXPECT_EQ(Flushes(), 0);
    // Any negative index is "all" for the three-axis form.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetTextureAddress(1, -7), 0);
    for (const auto& d : C.SamplerDesc) EXPECT_EQ(d.AddressW, host::D3D11_TEXTURE_ADDRESS_WRAP);
    // All samplers at once: the common value.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetMaxAnisotropy(2, -1), 0);
    EXPECT_EQ(C.CommonAnisotropy, 2);
    for (const auto& d : C.SamplerDesc) EXPECT_EQ(d.MaxAnisotropy, 2u);
}

// Values the pools have no slot for are refused before anything is stored
// or drawn.
TEST_F(D3D11StateCacheTest, ValuesOutsideThePoolsAreRefused) {
    const D3D11_STATE_CACHE before = C;
    // The setters run while the array is initialised, in order, before the loop checks any result.
    // The snapshot above is therefore taken before all ten calls.
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"depth function 0", Graphics_D3D11_StateCache_SetDepthFunc(0)},
        {"depth function 9", Graphics_D3D11_StateCache_SetDepthFunc(9)},
        {"address 0", Graphics_D3D11_StateCache_SetTextureAddressU(0, 0)},
        {"address 6", Graphics_D3D11_StateCache_SetTextureAddressV(6, -1)},
        {"all axes 6", Graphics_D3D11_StateCache_SetTextureAddress(6, -1)},
        {"filter 2", Graphics_D3D11_StateCache_SetSamplerFilter(0x02, -1)},
        {"filter 0x100", Graphics_D3D11_StateCache_SetSamplerFilter(0x100, 0)},
        {"keep destination alpha 2", Graphics_D3D11_StateCache_SetBlendMode(1, 0, 0, 0, 0, 0, 0, 0, 2)},
        {"blend mode 33", Graphics_D3D11_StateCache_SetBlendMode(33, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"blend mode -2", Graphics_D3D11_StateCache_SetBlendMode(-2, 0, 0, 0, 0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.name;
    EXPECT_EQ(std::memcmp(&before, &C, sizeof C), 0);
    EXPECT_EQ(Flushes(), 0);
    EXPECT_EQ(Calls(), Lines{});
}

// The pending batch is drawn before the draw mode is checked. Mode 3 is refused, yet the draw
// count rises to 1, while DrawMode and every filter stay at mode 0's point filtering.
TEST_F(D3D11StateCacheTest, ARefusedDrawModeHasDrawnThePendingBatchFirst) {
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawMode(0), 0);
    EXPECT_EQ(Flushes(), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawMode(3), -1);
    EXPECT_EQ(Flushes(), 1);
    EXPECT_EQ(C.DrawMode, 0);
    for (const auto& d : C.SamplerDesc) EXPECT_EQ(d.Filter, host::D3D11_FILTER_MIN_MAG_MIP_POINT);
    // One sampler's filter leaves the draw mode unknown, even unchanged.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(0x00, 2), 0);
    EXPECT_EQ(C.DrawMode, -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawMode(2), 0);
    EXPECT_EQ(C.DrawMode, 2);
    for (const auto& d : C.SamplerDesc) EXPECT_EQ(d.Filter, host::D3D11_FILTER_ANISOTROPIC);
}

// Only position and size decide whether a viewport changed. A new depth range alone is neither
// sent nor stored; it is stored with the next real change.
TEST_F(D3D11StateCacheTest, AViewportDifferingOnlyInDepthRangeIsNotSent) {
    host::D3D11_VIEWPORT v = C.Viewport;
    v.MinDepth = 0.5f;
    v.MaxDepth = 0.75f;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetViewport(&v), 0);
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(C.Viewport.MinDepth, 0.0f);
    v.Width = 32;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetViewport(&v), 0);
    // The trace lists the count 1, then x, y, width and height; the height of 48 comes from the
    // state Initialize set up.
    EXPECT_EQ(Calls(), (Lines{"RSSetViewports 1 0.000000 0.000000 32.000000 48.000000"}));
    EXPECT_EQ(C.Viewport.MaxDepth, 0.75f);
    // One batch draw, for the width change only; the depth-only call drew nothing.
    EXPECT_EQ(Flushes(), 1);
}

TEST_F(D3D11StateCacheTest, IndexAndVertexBuffersAndNullBindings) {
    // A 64-byte default-usage buffer is made twice through the counted wrappers, once bound as
    // indices and once as vertices.
    host::D3D11_BUFFER_DESC d{64, host::D3D11_USAGE_DEFAULT, host::D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    host::ID3D11Buffer* indices = nullptr;
    ASSERT_EQ(D3D11_CreateBuffer(&d, nullptr, &indices), host::S_OK);
    d.BindFlags = host::D3D11_BIND_VERTEX_BUFFER;
    host::ID3D11Buffer* vertices = nullptr;
    ASSERT_EQ(D3D11_CreateBuffer(&d, nullptr, &vertices), host::S_OK);
    Calls();
    EXPECT_EQ(Graphics_D3D11_StateCache_SetIndexBuffer(indices, host::DXGI_FORMAT_R16_UINT), 0);
    // The same buffer with another format sends nothing and keeps R16_UINT recorded, so only the
    // buffer decides an index change. The vertex buffer is sent again when its stride goes from 16
    // to 20.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetIndexBuffer(indices, host::DXGI_FORMAT_R32_UINT), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(vertices, 16), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(vertices, 16), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(vertices, 20), 0);
    EXPECT_EQ(Calls(), (Lines{"IASetIndexBuffer 57 0", "IASetVertexBuffers 0 1 16", "IASetVertexBuffers 0 1 20"}));
    EXPECT_EQ(C.IndexFormat, host::DXGI_FORMAT_R16_UINT);
    // Null is recorded; the device keeps its binding.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetIndexBuffer(nullptr, host::DXGI_FORMAT_R16_UINT), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, 0), 0);
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(C.IndexBuffer, nullptr);
    EXPECT_EQ(C.VertexBuffer, nullptr);
    EXPECT_EQ(Flushes(), 0);
    D3D11_ReleaseBuffer(indices);
    D3D11_ReleaseBuffer(vertices);
}

// A nonzero bias makes a rasterizer object outside the pool at each commit. The count stays at
// pooled + 1 after the second bias, so the earlier one-off is gone once the next is made. Bias 0
// binds the pooled object and brings the count back down.
TEST_F(D3D11StateCacheTest, ADepthBiasTakesAOneOffObjectUntilTheBiasReturnsToZero) {
    const int pooled = D3D11ObjectCounts.Count[D3D11_OBJECT_RASTERIZER_STATE];
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthBias(5), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    EXPECT_EQ(Calls(), (Lines{"CreateRasterizerState", "RSSetState"}));
    EXPECT_EQ(C.RasterizerOneOff, 1);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_RASTERIZER_STATE], pooled + 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthBias(6), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    EXPECT_EQ(Calls(), (Lines{"CreateRasterizerState", "RSSetState"}));
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_RASTERIZER_STATE], pooled + 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthBias(0), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    EXPECT_EQ(Calls(), (Lines{"RSSetState"}));  // the pooled object made at start-up
    EXPECT_EQ(C.RasterizerOneOff, 0);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_RASTERIZER_STATE], pooled);
}

TEST_F(D3D11StateCacheTest, PooledObjectsAreMadeOncePerDevice) {
    // Mode and filter change on every pass, because the four modes and the two filters cycle with
    // periods 4 and 2. So every commit binds, 1000 times each, while the pools create only 4 blend
    // objects and 2 sampler objects.
    static constexpr int kModes[4] = {1, 2, 4, 14};
    static constexpr int kFilters[2] = {0x15, 0x05};
    for (int i = 0; i < 1000; ++i) {
        Graphics_D3D11_StateCache_SetBlendMode(kModes[i % 4], 0, 0, 0, 0, 0, 0, 0, 0);
        Graphics_D3D11_StateCache_SetSamplerFilter(kFilters[i % 2], -1);
        Graphics_D3D11_StateCache_CommitChanges();
    }
    const Lines calls = Calls();
    EXPECT_EQ(CountStarting(calls, "CreateBlendState"), 4);
    EXPECT_EQ(CountStarting(calls, "CreateSamplerState"), 2);
    EXPECT_EQ(CountStarting(calls, "OMSetBlendState"), 1000);
    EXPECT_EQ(CountStarting(calls, "PSSetSamplers 0 16"), 1000);
    // A release of the device releases them all (the fixture checks no
    // object is left).
}

// With the hook at 1 the next creation fails. A failed rasterizer leaves Rasterizer null and
// clears RasterizerChanged, so only a later change makes the cache try again.
TEST_F(D3D11StateCacheTest, AFailedCreationIsLoggedAndTriedAgainAtTheNextChange) {
    LogLines log;
    host::SetD3D11OutOfMemoryAtForTesting(1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthBias(3), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_ApplyRasterizerStateObject(), -1);
    EXPECT_EQ(C.Rasterizer, nullptr);
    EXPECT_EQ(C.RasterizerChanged, 0);
    // Armed again before each attempt, so this attempt's creation fails as well.
    host::SetD3D11OutOfMemoryAtForTesting(1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFillMode(2), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthBias(0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_ApplyRasterizerStateObject(), -1);
    host::SetD3D11OutOfMemoryAtForTesting(1);
    // A failed sampler creation does not stop the commit: it answers 0 and sends no sampler
    // binding at all.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 4), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_CommitChanges(), 0);  // the draw goes on
    EXPECT_EQ(CountStarting(Calls(), "PSSetSamplers"), 0);
    // With the failure off, fill mode 3 and then back to 2 marks the rasterizer changed again,
    // which the failures above had cleared, and the retry then creates the object.
    host::SetD3D11OutOfMemoryAtForTesting(0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFillMode(3), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFillMode(2), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_ApplyRasterizerStateObject(), 0);
    EXPECT_NE(C.Rasterizer, nullptr);
    const Lines lines = log.Take();
    // The log gets one line per failure, in order: the rasterizer at two places, then the sampler.
    EXPECT_TRUE(HasRun(lines, {"ID3D11RasterizerState の作成に失敗しました　箇所１",
                               "ID3D11RasterizerState の作成に失敗しました　箇所２",
                               "ID3D11SamplerState の作成に失敗しました　箇所２"}))
        << Joined(lines);
}

// A refresh marks all sixteen samplers changed, and the commit binds them with one call, from slot
// 0 with a count of 16, rather than one call per sampler.
TEST_F(D3D11StateCacheTest, AfterARefreshOneCallBindsAllSixteenSamplers) {
    ASSERT_EQ(Graphics_D3D11_StateCache_Refresh(), 0);
    Calls();
    for (int s : C.SamplerChanged) EXPECT_EQ(s, 1);
    Graphics_D3D11_StateCache_CommitChanges();
    const Lines calls = Calls();
    EXPECT_EQ(CountStarting(calls, "PSSetSamplers"), 1) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "PSSetSamplers 0 16"), 1) << Joined(calls);
    // Two separate runs of changed samplers: two calls.
    Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 2);
    Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 3);
    Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 9);
    Graphics_D3D11_StateCache_CommitChanges();
    // Samplers 2 and 3 are adjacent and go as one run, "2 2"; sampler 9 goes alone as "9 1". All
    // three share filter 0x15, logged as 21, so only one sampler object is created.
    EXPECT_EQ(Calls(), (Lines{"CreateSamplerState 21", "PSSetSamplers 2 2", "PSSetSamplers 9 1"}));
}

// The second set differs from the first only in slots 1 and 3, so its call covers slots 1 to 3,
// including the unchanged slot 2. The third set, equal to the second, sends nothing.
TEST_F(D3D11StateCacheTest, ResourceViewsAreSentAsTheRangeThatDiffers) {
    host::ID3D11Texture2D* texture = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    host::ID3D11ShaderResourceView* v[6] = {};
    for (auto& view : v) ASSERT_EQ(D3D11_CreateShaderResourceView(texture, nullptr, &view), host::S_OK);
    host::ID3D11ShaderResourceView* const first[4] = {v[0], v[1], v[3], v[4]};
    host::ID3D11ShaderResourceView* const second[4] = {v[0], v[2], v[3], v[5]};
    Calls();
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(0, 4, first), 0);
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(0, 4, second), 0);
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(0, 4, second), 0);
    EXPECT_EQ(Calls(), (Lines{"PSSetShaderResources 0 4", "PSSetShaderResources 1 3"}));
    // A start of 126 with three views is refused, as is a negative start; a count of 0 answers 0
    // even with a null list.
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(126, 3, second), -1);
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(-1, 2, second), -1);
    EXPECT_EQ(Graphics_D3D11_SetPSShaderResources(5, 0, nullptr), 0);
    host::ID3D11ShaderResourceView* const none[4] = {};
    // Unbinds before the views and the texture are released, so the cache keeps no pointer to
    // them.
    Graphics_D3D11_SetPSShaderResources(0, 4, none);
    for (auto* view : v) D3D11_ReleaseShaderResourceView(view);
    D3D11_ReleaseTexture2D(texture);
}

// With no depth buffer, targets of differing sizes are not sent. The small target in slot 1 is
// stored while the device keeps the big one, until slot 0 takes the small size too; then all eight
// slots go in one call.
TEST_F(D3D11StateCacheTest, TargetsOfDifferentSizesLeaveTheDeviceTargetsAsTheyWere) {
    host::ID3D11Texture2D* big = Texture(16, 16, host::D3D11_BIND_RENDER_TARGET);
    host::ID3D11Texture2D* small = Texture(8, 8, host::D3D11_BIND_RENDER_TARGET);
    host::ID3D11RenderTargetView* bigView = nullptr;
    host::ID3D11RenderTargetView* smallView = nullptr;
    ASSERT_EQ(D3D11_CreateRenderTargetView(big, nullptr, &bigView), host::S_OK);
    ASSERT_EQ(D3D11_CreateRenderTargetView(small, nullptr, &smallView), host::S_OK);
    // No depth buffer, whose size would decide instead.
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    Calls();
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(big, bigView, 0), 0);
    EXPECT_EQ(CountStarting(Calls(), "OMSetRenderTargets 8"), 1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(small, smallView, 1), 0);
    EXPECT_EQ(CountStarting(Calls(), "OMSetRenderTargets"), 0);
    EXPECT_EQ(C.RenderTargetTextures[1], small);  // kept, waiting for a matching set
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(small, smallView, 0), 0);
    EXPECT_EQ(CountStarting(Calls(), "OMSetRenderTargets 8"), 1);
    // Slots run from 0 to 7; 8 and -1 are refused.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(big, bigView, 8), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(big, bigView, -1), -1);
    // Clears both slots before the views and textures are released.
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 1);
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    D3D11_ReleaseRenderTargetView(bigView);
    D3D11_ReleaseRenderTargetView(smallView);
    D3D11_ReleaseTexture2D(big);
    D3D11_ReleaseTexture2D(small);
}

TEST_F(D3D11StateCacheTest, BindingAMipLevelSetsTheViewportToItsSize) {
    // A 256x128 texture with three mips. Mip 2 is 256 >> 2 = 64 by 128 >> 2 = 32, the viewport the
    // binding must send right after the targets call.
    host::ID3D11Texture2D* texture = Texture(256, 128, host::D3D11_BIND_RENDER_TARGET, 3);
    host::D3D11_RENDER_TARGET_VIEW_DESC vd{};
    vd.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    vd.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
    vd.MipSlice = 2;
    host::ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(D3D11_CreateRenderTargetView(texture, &vd, &view), host::S_OK);
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    Calls();
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0), 0);
    EXPECT_EQ(Calls(), (Lines{"OMSetRenderTargets 8", "RSSetViewports 1 0.000000 0.000000 64.000000 32.000000"}));
    EXPECT_EQ(C.Viewport.Width, 64.0f);
    EXPECT_EQ(C.Viewport.Height, 32.0f);
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    D3D11_ReleaseRenderTargetView(view);
    D3D11_ReleaseTexture2D(texture);
}

// A refresh sends every state in the listed order, ending with seven constant-buffer updates and
// both constant-buffer bindings. The model-flush hook must have run only with Force at 1, and
// Force must be back at 0 afterwards.
TEST_F(D3D11StateCacheTest, ARefreshSendsEveryStateInOrderWithTheForceFlagOnlyDuringIt) {
    ASSERT_EQ(Graphics_D3D11_StateCache_Refresh(), 0);
    const Lines calls = Calls();
    EXPECT_TRUE(InOrder(calls, {"RSSetViewports", "HSSetShader null", "DSSetShader null", "CSSetShader null",
                                "PSSetSamplers 0 16", "RSSetState", "OMSetDepthStencilState 0", "OMSetBlendState",
                                "IASetPrimitiveTopology 4", "VSSetShader null", "GSSetShader null",
                                "PSSetShader", "OMSetRenderTargets 8", "RSSetViewports 1 0.000000 0.000000 "
                                "64.000000 48.000000",
                                "UpdateSubresource", "UpdateSubresource", "UpdateSubresource", "UpdateSubresource",
                                "UpdateSubresource", "UpdateSubresource", "UpdateSubresource",
                                "VSSetConstantBuffers 0 4", "PSSetConstantBuffers 0 4"}))
        << Joined(calls);
    EXPECT_EQ(C.Force, 0);
    ASSERT_FALSE(g_forceAtModelFlush.empty());
    for (int f : g_forceAtModelFlush) EXPECT_EQ(f, 1);
    g_forceAtModelFlush.clear();
    // A setter after the refresh flushes the pending model draw once, now with Force at 0.
    Graphics_D3D11_StateCache_SetDepthBias(2);
    EXPECT_EQ(g_forceAtModelFlush, std::vector<int>{0});
    // The initialisation starts the graph filters' shaders afresh.
    g_filterTableResets = 0;
    EXPECT_EQ(Graphics_D3D11_StateCache_Initialize(), 0);
    EXPECT_EQ(g_filterTableResets, 1);
    EXPECT_EQ(C.Force, 0);
}

// A swap chain's new back buffer takes the render-target slot the old one
// was bound in.
TEST_F(D3D11StateCacheTest, AResizedBackBufferIsBoundAgainInItsSlot) {
    // Without a depth buffer of the old size in the way.
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    // The back buffer must sit in slot 0 before the resize, so the rebinding below has a slot to
    // return to.
    ASSERT_EQ(Graphics_D3D11_StateCache_FindRenderTarget(D3D11OutputWindows[0].BackBuffer), 0);
    // After resizing to 80x60, the new back buffer and its view are in slot 0 with the new width,
    // and the trace holds at least two target bindings.
    ASSERT_EQ(Graphics_D3D11_SwapChain_ResizeBuffers(0, 80, 60), 0);
    EXPECT_EQ(C.RenderTargetTextures[0], D3D11OutputWindows[0].BackBuffer);
    EXPECT_EQ(C.RenderTargetViews[0], D3D11OutputWindows[0].BackBufferRTV);
    EXPECT_EQ(C.RenderTargetDescs[0].Width, 80u);
    const Lines calls = Calls();
    EXPECT_GE(CountStarting(calls, "OMSetRenderTargets 8"), 2) << Joined(calls);
    // A null texture is not found in any slot.
    EXPECT_EQ(Graphics_D3D11_StateCache_FindRenderTarget(nullptr), -1);
}

}  // namespace
}  // namespace d3d11_backend_test

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

// Checks the values Initialize gives the cache, the constant buffers and the front end's draw
// state, as the fixture's SetUp left them.
TEST_F(D3D11StateCacheTest, InitialisationGivesTheStartUpValues) {
    const D3D11_STATE_CACHE& c = D3D11StateCache;
    EXPECT_EQ(c.RasterizerDesc.FillMode, host::D3D11_FILL_SOLID);
    EXPECT_EQ(c.RasterizerDesc.CullMode, host::D3D11_CULL_NONE);
    EXPECT_EQ(c.DepthStencilDesc.DepthFunc, host::D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_EQ(c.SamplerDesc[15].MaxAnisotropy, 16u);
    EXPECT_EQ(c.SamplerDesc[15].AddressV, host::D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(c.DrawMode, 0);
    EXPECT_EQ(c.CommonAnisotropy, 16);
    EXPECT_EQ(c.Topology, 4);
    EXPECT_EQ(c.Viewport.Width, 64.0f);
    EXPECT_EQ(c.Viewport.Height, 48.0f);
    EXPECT_EQ(c.RenderTargetTextures[0], D3D11OutputWindows[0].BackBuffer);
    EXPECT_EQ(c.Lighting, 1);
    EXPECT_EQ(c.Material.Power, 20.0f);
    EXPECT_EQ(c.FogEnd, 1.0f);
    EXPECT_EQ(c.FogDensity, 1.0f);
    EXPECT_EQ(c.BatchTextureClass, 1);
    EXPECT_EQ(c.BorderParam, -1);
    EXPECT_EQ(c.AlphaTestMode, -1);
    EXPECT_EQ(c.Reprepare, 1);
    EXPECT_EQ(c.BlendSettingsChanged, 1);
    EXPECT_EQ(c.TextureChanged, 0);
    const float* switches = D3D11ConstantRegister(ConstantBufferBaseVS, 15);
    EXPECT_EQ(switches[0] + switches[1] + switches[2], 3.0f);
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferOtherMatrixVS, 13)[1], 1.0f);  // identity's column 1
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferCommon, 42)[3], 1.0f);
    // The front end's address tables: 0 becomes clamp.
    EXPECT_EQ(GraphicsDrawState.AddressU[7], 3);
}

// Builds up state that must be sent again: a texture, a fog range, and light 2 with Diffuse[0] at
// 0.75, enabled. BlendSettingsChanged is cleared and the fog register zeroed by hand, so any value
// seen after the restore was written by the restore.
TEST_F(D3D11StateCacheTest, ARestoreSendsTheKeptValuesAgainAndForgetsTheTexture) {
    host::ID3D11Texture2D* texture = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(texture, nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 4.0f), 0);
    DEVICE_LIGHT light{};
    light.Type = 3;
    light.Diffuse[0] = 0.75f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(2, &light), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(2, 1), 0);
    D3D11StateCache.BlendSettingsChanged = 0;
    float* fog = D3D11ConstantRegister(ConstantBufferCommon, 46);
    fog[0] = 0.0f;  // as a new device's buffer would be
    Calls();
    // The restore sends every kept value out again, returns Force to 0 and drops the texture.
    ASSERT_EQ(Graphics_D3D11_RestoreAllStates(), 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(D3D11StateCache.Force, 0);
    EXPECT_EQ(D3D11StateCache.Texture, nullptr);
    // The refresh's blend applier has taken the forgotten texture in.
    EXPECT_EQ(D3D11StateCache.BlendSettingsChanged, 0);
    EXPECT_EQ(D3D11StateCache.TextureChanged, 0);
    // BatchTextureClass goes from 1 at start-up to 0, following the forgotten texture.
    EXPECT_EQ(D3D11StateCache.BatchTextureClass, 0);
    EXPECT_EQ(fog[0], 1.0f);
    // Register 17's first float holds light 2's Diffuse[0] again.
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferCommon, 17)[0], 0.75f);
    // HighestEnabledLight is rebuilt as 2 from the one enabled light.
    EXPECT_EQ(D3D11StateCache.HighestEnabledLight, 2);
    EXPECT_TRUE(InOrder(calls, {"IASetPrimitiveTopology 4", "CSSetShader null", "PSSetSamplers 0 16",
                                "VSSetConstantBuffers 0 4", "PSSetConstantBuffers 0 4"}))
        << Joined(calls);
    D3D11_ReleaseTexture2D(texture);
}

}  // namespace
}  // namespace d3d11_backend_test

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

// Values the setters store but the pools have no slot for take one-off
// objects; codes outside the custom-blend tables reach the device as values
// it refuses. Nothing is read or written past a table.
TEST_F(D3D11StateCacheTest, DescriptionsOutsideThePoolsTakeOneOffObjects) {
    // Opened before the setters so the commit's creation failures are captured.
    LogLines log;
    // Depth enable 5, fill mode 7 and the blend codes 99 and -4 are all stored without refusal;
    // only creation tells them apart.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(5), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFillMode(7), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(32, 1, 99, -4, 7, 1, 1, 0, 0), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    // Depth enable 5 lies outside the pooled depth states, yet still yields a one-off object. Fill
    // mode 7 and the out-of-table blend codes fail at creation, each logged at its own place.
    EXPECT_EQ(D3D11StateCache.DepthStencilOneOff, 1);
    EXPECT_EQ(D3D11StateCache.Rasterizer, nullptr);  // the device refuses fill mode 7
    EXPECT_EQ(D3D11StateCache.Blend, nullptr);
    const std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"ID3D11RasterizerState の作成に失敗しました　箇所１",
                               "ID3D11BlendState の作成に失敗しました　箇所３"}))
        << Joined(lines);
    // Custom values inside the tables make a one-off state of their own.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(32, 1, 4, 5, 0, 1, 1, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(1), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    EXPECT_NE(D3D11StateCache.Blend, nullptr);
    EXPECT_EQ(D3D11StateCache.BlendOneOff, 1);
    EXPECT_EQ(D3D11StateCache.DepthStencilOneOff, 0);
}

}  // namespace
}  // namespace d3d11_backend_test

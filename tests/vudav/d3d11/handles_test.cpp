// The objects beside graphs and pipeline state on the facade: shadow maps,
// buffer handles, the default depth buffer and the depth buffer of each draw
// target, the maximum-brightness volume texture and Shader handles.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"
#include "loading_thread_job.h"
#include "state_cache_fixture.h"
#include "test_support/one_tile_graph.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/base/memory_testing.h"
#include "vudav/base/thread.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/device_common/device_common.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/image/base_image.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// Format table index that every DepthGraph is built with. SetUp points this table slot at
// B8G8R8A8_UNORM and TearDown restores it. The read-back in the last test compares words in that
// byte order.
constexpr int kDepthGraphFormat = 3;

// A pixel program of ours: the texel of slot 0 with its colour inverted.
std::vector<std::uint8_t> InvertPixelShader() {
    // The input, output and resource names given here match the declarations in the body below, so
    // the descriptor and the program text name the same variables.
    host::gl::ShaderDescriptor d;
    d.name = "invert_ps";
    d.stage = host::gl::ShaderStage::Pixel;
    d.inputs.push_back({0, 2, host::gl::ShaderValueType::Float, 0, "TEXCOORD", "vd_tex0"});
    d.outputs.push_back({0, 4, host::gl::ShaderValueType::Float, 0, "COLOR", "vd_target"});
    d.resources.push_back({host::gl::ShaderResourceKind::Texture, 0, 1, "vd_sourceTexture"});
    d.body =
        "in vec2 vd_tex0;\nuniform sampler2D vd_sourceTexture;\nout vec4 vd_target;\n"
        "void main() { vec4 t = texture(vd_sourceTexture, vd_tex0); vd_target = vec4(1.0 - t.rgb, t.a); }\n";
    // Returns serialized descriptor bytes, not program text. Every shader test hands these bytes
    // to the back end as its code.
    return host::gl::SerializeShaderDescriptor(d);
}

// Fixture for all handle tests. It makes sure the graphics handle types exist, installs the
// Direct3D 11 back end so front-end deletes reach it, and overrides one texture format. TearDown
// undoes these steps in reverse.
class D3D11Handles : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        // The handle type tables may already be set up by an earlier user. The fixture then leaves
        // them alone and does not terminate them at teardown.
        const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
        ownTables_ = !table || !table->Initialized;
        if (ownTables_) {
            ASSERT_EQ(InitializeGraphicsHandleTypes(), 0);
        }
        // The front end's deletes reach this back end through its record.
        SetGraphicsBackend(nullptr);
        // Installing must return 0. The null call just above clears whatever back end was set
        // before.
        ASSERT_EQ(SetGraphicsBackend(GetDirect3D11GraphicsBackendAsBuilt()), 0);
        // The whole format table is saved before one slot is changed. Tests that blank other
        // slots, such as index 44 below, are still undone by the restore in TearDown.
        savedFormats_ = D3D11TextureFormatTable;
        D3D11TextureFormatTable.Format[kDepthGraphFormat] = host::DXGI_FORMAT_B8G8R8A8_UNORM;
    }
    void TearDown() override {
        // Teardown order matters: global draw state, the depth-buffer graph and the shadow-map
        // slots are reset while the handle tables still exist. The tables are terminated only if
        // this fixture made them, and the back end is removed last, after the base teardown.
        D3D11TextureFormatTable = savedFormats_;
        GraphicsDrawState = GRAPHICS_DRAW_STATE{};
        SetDepthBufferGraph(DX_SCREEN_BACK);
        ResetShadowMapSlots();
        if (ownTables_) TerminateGraphicsHandleTypes();
        SetFailingAllocationForTesting(0);
        D3D11StateCacheTest::TearDown();
        SetGraphicsBackend(nullptr);
    }
    // A ShadowMap handle of that size and format (no device objects yet).
    static int MakeShadowMap(int width, int height, int bitDepth, int floatType) {
        // Creates a bare handle of the shadow-map type. Only the size and format fields are filled
        // in, so Graphics_D3D11_CreateShadowMapObjects decides the formats and makes the device
        // objects.
        const int handle = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
        SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
        EXPECT_NE(map, nullptr);
        // On a missing entry the EXPECT above records the failure and -1 is returned. Callers then
        // fail on their own checks instead of writing through null.
        if (!map) return -1;
        map->Width = width;
        map->Height = height;
        map->BitDepth = bitDepth;
        map->FloatType = floatType;
        return handle;
    }
    bool ownTables_ = false;
    D3D11_TEXTURE_FORMAT_TABLE savedFormats_{};
};

// A null texture gives a zeroed descriptor, so comparisons against it fail instead of
// dereferencing null.
host::D3D11_TEXTURE2D_DESC DescOf(host::ID3D11Texture2D* texture) {
    host::D3D11_TEXTURE2D_DESC d{};
    if (texture) D3D11_Texture2D_GetDesc(texture, &d);
    return d;
}

// ---- shadow maps ----

TEST_F(D3D11Handles, ShadowMapFormatsFollowBitDepthAndFloatFlag) {
    // Each case pairs bit depth and float flag with the format table index and depth kind the back
    // end must choose. For example, 32 bits with or without the float flag both give index 44 and
    // depth kind 2.
    struct Case {
        int bits, floatType, index, depthKind;
    };
    for (const Case c : {Case{16, 0, 42, 0}, Case{16, 1, 43, 0}, Case{32, 0, 44, 2}, Case{32, 1, 44, 2}}) {
        const int handle = MakeShadowMap(32, 16, c.bits, c.floatType);
        SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
        ASSERT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0) << c.bits << " " << c.floatType;
        EXPECT_EQ(map->TextureFormatIndex, c.index);
        EXPECT_EQ(map->DepthKind, c.depthKind);
        const D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
        ASSERT_NE(o, nullptr);
        for (const void* p : {static_cast<const void*>(o->Texture), static_cast<const void*>(o->ShaderResourceView),
                              static_cast<const void*>(o->RenderTargetView), static_cast<const void*>(o->DepthTexture),
                              static_cast<const void*>(o->DepthStencilView)})
            EXPECT_NE(p, nullptr);
        const host::D3D11_TEXTURE2D_DESC colour = DescOf(o->Texture), depth = DescOf(o->DepthTexture);
        // The colour texture's format is read back through the same table, not a fixed value, so
        // it tracks any changes to D3D11TextureFormatTable.
        EXPECT_EQ(colour.Format, D3D11TextureFormatTable.Format[c.index]);
        EXPECT_EQ(colour.Width, 32u);
        EXPECT_EQ(colour.Height, 16u);
        EXPECT_EQ(colour.BindFlags, host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET);
        EXPECT_EQ(depth.Format, D3D11DepthFormatTable.Texture[c.depthKind]);
        EXPECT_EQ(depth.BindFlags, host::D3D11_BIND_DEPTH_STENCIL);
        // Deleting the handle lets every object go.
        DeleteHandle(handle);
        // What stays: the back buffer's target view and the default depth view.
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_RENDER_TARGET_VIEW], 1);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_DEPTH_STENCIL_VIEW], 1);
    }
    // After all four maps are deleted, only the fixture's two textures remain, which shows that no
    // shadow-map texture leaked across cases.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], 2);  // back buffer, default depth
}

TEST_F(D3D11Handles, AMapWithoutItsColourTextureMakesOnlyThatAndItsTwoViews) {
    const int handle = MakeShadowMap(16, 16, 16, 0);
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
    ASSERT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0);
    D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
    host::ID3D11Texture2D* depth = o->DepthTexture;
    host::ID3D11DepthStencilView* depthView = o->DepthStencilView;
    // Frees only the colour half by hand and nulls the pointers. The next create must then notice
    // the gap and fill just that part.
    D3D11_ReleaseShaderResourceView(o->ShaderResourceView);
    D3D11_ReleaseRenderTargetView(o->RenderTargetView);
    D3D11_ReleaseTexture2D(o->Texture);
    o->ShaderResourceView = nullptr;
    o->RenderTargetView = nullptr;
    o->Texture = nullptr;
    // Drains the recorded call log so the following Calls() returns only what the second create
    // does.
    Calls();
    ASSERT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0);
    const Lines calls = Calls();
    EXPECT_EQ(CountStarting(calls, "CreateTexture2D"), 1) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "CreateRenderTargetView"), 1) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "CreateShaderResourceView"), 1) << Joined(calls);
    // No new depth view is made, and the pointers checked below are unchanged, so an existing
    // depth pair is reused as is.
    EXPECT_EQ(CountStarting(calls, "CreateDepthStencilView"), 0) << Joined(calls);
    EXPECT_EQ(o->DepthTexture, depth);
    EXPECT_EQ(o->DepthStencilView, depthView);
    DeleteHandle(handle);
}

TEST_F(D3D11Handles, AFailedStepKeepsWhatWasMadeAndAMissingFormatMakesNothing) {
    const int handle = MakeShadowMap(16, 16, 32, 0);
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
    {
        LogLines log;
        // Blanks the format slot that 32-bit maps use (index 44, per the first test). Creation
        // must then fail before any device object is made.
        D3D11TextureFormatTable.Format[44] = host::DXGI_FORMAT_UNKNOWN;
        EXPECT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), -1);
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(
            lines, {"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした"}))
            << Joined(lines);
        // Restored inside the block so the later attempts in this test can succeed with the real
        // format.
        D3D11TextureFormatTable.Format[44] = savedFormats_.Format[44];
    }
    const D3D11_SHADOW_MAP* o = D3D11_ShadowMapObjects(map);
    ASSERT_NE(o, nullptr);
    // A missing format leaves the depth texture unmade too, so the format check comes before every
    // device call.
    EXPECT_EQ(o->DepthTexture, nullptr);
    // The third object (the colour texture) runs out of memory.
    host::SetD3D11OutOfMemoryAtForTesting(3);
    {
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), -1);
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(lines, {"シャドウマップ用テクスチャの作成に失敗しました"})) << Joined(lines);
    }
    // With the out-of-memory injected at the third object, the depth texture and depth view, made
    // before the colour texture, survive the failure. The retry below then only adds the missing
    // colour objects.
    EXPECT_NE(o->DepthTexture, nullptr);
    EXPECT_NE(o->DepthStencilView, nullptr);
    EXPECT_EQ(o->Texture, nullptr);
    host::SetD3D11OutOfMemoryAtForTesting(0);
    EXPECT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0);
    EXPECT_NE(o->ShaderResourceView, nullptr);
    // The slot change marks the next draw for a new choice of shaders.
    D3D11StateCache.BlendSettingsChanged = D3D11StateCache.Reprepare = 0;
    EXPECT_EQ(Graphics_D3D11_OnShadowMapSlotChange(), 0);
    EXPECT_EQ(D3D11StateCache.BlendSettingsChanged, 1);
    EXPECT_EQ(D3D11StateCache.Reprepare, 1);
    // Slot 2 is pointed at the handle directly. The view lookup goes through the slot's handle, so
    // after the delete the same slot yields null.
    ShadowMapSlotState.Handle[2] = handle;
    EXPECT_EQ(Graphics_D3D11_ShadowMapSlotView(2), o->ShaderResourceView);
    DeleteHandle(handle);
    EXPECT_EQ(Graphics_D3D11_ShadowMapSlotView(2), nullptr);
}

// ---- buffer handles ----

TEST_F(D3D11Handles, TenVerticesFromUnitFiveFillBytes180To539) {
    // Stride 36 and 16 units give a 576-byte vertex buffer.
    constexpr int kStride = 36, kUnits = 16;
    host::D3D11_BUFFER_DESC desc{kStride * kUnits, host::D3D11_USAGE_DEFAULT, host::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    std::vector<std::uint8_t> zero(kStride * kUnits, 0);
    // The buffer starts zeroed. The data written below uses bytes 1 to 250, never 0, so the
    // written range differs from the rest.
    host::D3D11_SUBRESOURCE_DATA init{zero.data(), 0, 0};
    host::ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(D3D11_CreateBuffer(&desc, &init, &buffer), host::S_OK);
    BUFFER_HANDLE_ENTRY entry{};
    entry.UnitSize = kStride;
    entry.UnitCount = kUnits;
    entry.DeviceObject = buffer;
    std::vector<std::uint8_t> data(10 * kStride);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(1 + i % 250);
    Calls();
    // Writes 10 units starting at unit 5. The byte offset is 5 * 36 = 180 and the length is 10 *
    // 36 = 360, so the range ends at 540. That is why the single UpdateSubresource call carries a
    // box from 180 to 540, one row and one slice deep, on subresource 0.
    EXPECT_EQ(Graphics_D3D11_Buffer_SetData(&entry, 5, data.data(), 10), 0);
    EXPECT_EQ(Calls(), (Lines{"UpdateSubresource 0 180 0 0 540 1 1 0 0"}));
    // Without a device buffer nothing is written; the release forgets it.
    EXPECT_EQ(Graphics_D3D11_ReleaseHandleBuffer(&entry), 0);
    // Release clears the pointer. A second release and a SetData on the emptied entry must both
    // return 0 without touching the device.
    EXPECT_EQ(entry.DeviceObject, nullptr);
    EXPECT_EQ(Graphics_D3D11_Buffer_SetData(&entry, 0, data.data(), 1), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseHandleBuffer(&entry), 0);
}

TEST_F(D3D11Handles, AConstantBufferHandleLetsItsBufferGo) {
    SHADER_CONSTANT_BUFFER_ENTRY entry{};
    // A 64-byte constant buffer made directly and placed in a bare entry, with no handle around
    // it.
    entry.DeviceObject = Graphics_D3D11_ConstantBuffer_Create(64, 0);
    ASSERT_NE(entry.DeviceObject, nullptr);
    const int before = D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER];
    EXPECT_EQ(Graphics_D3D11_ReleaseConstantBufferHandle(&entry), 0);
    EXPECT_EQ(entry.DeviceObject, nullptr);
    // Exactly one device buffer goes away. The repeated release on the now-null entry still
    // returns 0.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER], before - 1);
    EXPECT_EQ(Graphics_D3D11_ReleaseConstantBufferHandle(&entry), 0);
}

// ---- default depth buffer ----

TEST_F(D3D11Handles, TheDefaultDepthBufferIsMadeBoundAndClearedAtTheScreenSize) {
    // The fixture has already made and bound this buffer at the 64x48 test screen size with a
    // 16-bit depth, which uses depth format table entry 0.
    const D3D11_DEFAULT_DEPTH_BUFFER& d = D3D11DefaultDepthBuffer;
    ASSERT_NE(d.Texture, nullptr);
    EXPECT_EQ(D3D11StateCache.DepthView, d.View);
    EXPECT_EQ(d.Width, 64);
    EXPECT_EQ(d.Height, 48);
    EXPECT_EQ(d.BitDepth, 16);
    const host::D3D11_TEXTURE2D_DESC desc = DescOf(d.Texture);
    EXPECT_EQ(desc.Format, D3D11DepthFormatTable.Texture[0]);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    Calls();
    // Recreating it must issue the texture, view, binding and clear in this order. The clear uses
    // depth 1.0, so the view is bound before it is cleared.
    ASSERT_EQ(Graphics_D3D11_DepthBuffer_Create(), 0);
    const Lines calls = Calls();
    EXPECT_TRUE(InOrder(calls, {"CreateTexture2D 64x48 1 1 55 1 0 64", "CreateDepthStencilView",
                                "OMSetRenderTargets", "ClearDepthStencilView 1 1.000000"}))
        << Joined(calls);
}

TEST_F(D3D11Handles, OnAFourTimesMultisampledScreenTheDepthBufferIsMultisampled) {
    host::UINT count = 4, quality = 0;
    // The adjust call may lower the quality level the renderer supports. The returned quality is
    // the one the descriptor must then show.
    ASSERT_EQ(D3D11_AdjustMultisampleSettings(D3D11ScreenFormat, &count, &quality, 1), 0)
        << "the renderer offers no 4x multisampling";
    D3D11ScreenMultiSample = {4, quality};
    const int made = Graphics_D3D11_DepthBuffer_Create();
    // The screen is set back to single sampling before the ASSERT, so a failed create does not
    // leave later tests on a multisampled screen.
    D3D11ScreenMultiSample = {1, 0};
    ASSERT_EQ(made, 0);
    const host::D3D11_TEXTURE2D_DESC desc = DescOf(D3D11DefaultDepthBuffer.Texture);
    EXPECT_EQ(desc.SampleDesc.Count, 4u);
    EXPECT_EQ(desc.SampleDesc.Quality, quality);
    host::D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    D3D11DefaultDepthBuffer.View->GetDesc(&view);
    // A multisampled texture needs the multisampled view dimension. A plain 2D view would not
    // match it.
    EXPECT_EQ(view.ViewDimension, host::D3D11_DSV_DIMENSION_TEXTURE2DMS);
}

TEST_F(D3D11Handles, AFailedDepthBufferLogsItsStepAndKeepsTheTexture) {
    // The first device object, the depth texture, succeeds and the second, its view, fails.
    host::SetD3D11OutOfMemoryAtForTesting(2);  // the view
    LogLines log;
    EXPECT_EQ(Graphics_D3D11_DepthBuffer_Create(), -1);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"深度バッファを作成します.... 深度バッファ用 DepthStencilView の作成に失敗しました"}))
        << Joined(lines);
    // The texture made before the failing view is kept, not released.
    EXPECT_NE(D3D11DefaultDepthBuffer.Texture, nullptr);
    EXPECT_EQ(D3D11DefaultDepthBuffer.View, nullptr);
    host::SetD3D11OutOfMemoryAtForTesting(0);
    // The state cache's depth entries are cleared by hand before teardown.
    D3D11StateCache.DepthTexture = nullptr;
    D3D11StateCache.DepthView = nullptr;
}

// ---- the draw target's depth buffer ----

// A draw-target graph of its own texture, with a depth buffer of its own
// when asked, as a live Graph handle.
struct DepthGraph : test_support::OneTileGraph {
    // Live handle of the graph, -1 until the constructor has made it.
    int Handle = -1;
    DepthGraph(int width, int height, bool ownDepth, int mips = 1)
        : test_support::OneTileGraph(width, height, width, height, kDepthGraphFormat) {
        // The graph is marked as a draw target and, when asked, given a depth buffer of its own.
        // The mip count is set both on the image and in its format byte, so both fields agree
        // before the textures are made.
        Image.Format.DrawTarget = 1;
        Image.OwnDepthBuffer = ownDepth ? 1 : 0;
        Image.MipCount = mips;
        Image.Format.MipCount = static_cast<std::uint8_t>(mips);
        AddWholeDrawTile();
        // The device textures are made before the handle exists, so the handle entry can be wired
        // to an image that already has its textures.
        EXPECT_EQ(Graphics_D3D11_CreateGraphTextures(&Image, 0), 0);
        Handle = CreateGraphHandle(nullptr, 0);
        GRAPH_ENTRY* e = GetGraphEntry(Handle);
        EXPECT_NE(e, nullptr);
        if (!e) return;
        e->Image = &Image;
        e->Width = width;
        e->Height = height;
        e->DrawTileCount = 1;
        // The handle entry borrows the image and the single whole-graph draw tile from this
        // object, so the struct must outlive every use of Handle.
        e->DrawTiles[0] = Entry.DrawTiles[0];
    }
    ~DepthGraph() {
        // The borrowed image and tile are unhooked first, so deleting the handle does not reach
        // them. The textures are then released through the explicit call after the delete.
        if (GRAPH_ENTRY* e = GetGraphEntry(Handle)) {
            e->Image = nullptr;
            e->DrawTileCount = 0;
        }
        DeleteGraphHandle(Handle);
        Graphics_D3D11_ReleaseGraphTextures(&Image);
    }
    // Returns the back end's texture objects for the one tile, including its per-mip depth views.
    D3D11_GRAPH_TEXTURE* Objects() { return D3D11_TileTexture(&Tile); }
};

class DrawTargetDepth : public D3D11Handles {
protected:
    static void Target(int handle, int mip = 0) {
        // Only render target slot 0 is set, together with the mip level drawn to.
        GraphicsDrawState.RenderTarget[0] = handle;
        GraphicsDrawState.RenderTargetMipLevel[0] = mip;
    }
    static host::ID3D11DepthStencilView* Bound() {
        // Bound() runs the back end's depth choice for the current target and returns whatever
        // depth view ended up in the state cache.
        EXPECT_EQ(Graphics_D3D11_ApplyDrawTargetDepthBuffer(), 0);
        return D3D11StateCache.DepthView;
    }
    void TearDown() override {
        // Unbinds any depth view picked by a test before the base teardown runs, so nothing is
        // left bound to a view about to be freed.
        Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
        D3D11Handles::TearDown();
    }
};

TEST_F(DrawTargetDepth, AShadowMapAlwaysDrawsIntoItsOwnDepthBuffer) {
    DepthGraph big(512, 512, true);
    // A large depth graph is offered, yet the shadow-map target must ignore it and use its own
    // depth pair.
    SetDepthBufferGraph(big.Handle);
    const int handle = MakeShadowMap(64, 64, 16, 0);
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
    ASSERT_EQ(Graphics_D3D11_CreateShadowMapObjects(map, 0), 0);
    Target(handle);
    EXPECT_EQ(Bound(), D3D11_ShadowMapObjects(map)->DepthStencilView);
    EXPECT_EQ(D3D11StateCache.DepthTexture, D3D11_ShadowMapObjects(map)->DepthTexture);
    Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    DeleteHandle(handle);
}

TEST_F(DrawTargetDepth, AGraphTargetTakesALargeEnoughDepthGraphElseItsOwnOrTheDefaultOrNone) {
    // Sizes are chosen against the 256x256 target. The 512 graph covers it. The 128x256 graph is
    // too narrow in width, so the target's own depth buffer is taken.
    DepthGraph target(256, 256, true), plain(256, 256, false), large(512, 512, true), narrow(128, 256, true);
    Target(target.Handle);
    SetDepthBufferGraph(large.Handle);
    EXPECT_EQ(Bound(), large.Objects()->DepthStencilViews[0]);
    SetDepthBufferGraph(narrow.Handle);
    EXPECT_EQ(Bound(), target.Objects()->DepthStencilViews[0]);
    // A large enough depth graph without depth of its own leaves none.
    {
        DepthGraph bare(512, 512, false);
        SetDepthBufferGraph(bare.Handle);
        // The bare graph is large enough but has no depth buffer of its own. The result is no
        // depth view at all, not a fallback to the target's own.
        EXPECT_EQ(Bound(), nullptr);
        SetDepthBufferGraph(DX_SCREEN_BACK);
    }
    // Without a depth texture of its own: the default one when the screen
    // is of its size, else none.
    Target(plain.Handle);
    // The default depth buffer is 64x48 here, which differs from the 256x256 target, so nothing is
    // bound.
    EXPECT_EQ(Bound(), nullptr);
    // Faking a matching default size makes the default view usable. The true 64x48 is restored
    // right after.
    D3D11DefaultDepthBuffer.Width = D3D11DefaultDepthBuffer.Height = 256;
    EXPECT_EQ(Bound(), D3D11DefaultDepthBuffer.View);
    D3D11DefaultDepthBuffer.Width = 64;
    D3D11DefaultDepthBuffer.Height = 48;
}

TEST_F(DrawTargetDepth, TheScreenTakesADepthGraphOnlyOfItsOwnSize) {
    DepthGraph exact(64, 48, true), other(64, 64, true);
    Target(DX_SCREEN_BACK);
    // The screen's size is taken from these draw-state fields. They must equal the 64x48 depth
    // graph for it to be chosen.
    GraphicsDrawState.TargetWidth = 64;
    GraphicsDrawState.TargetHeight = 48;
    SetDepthBufferGraph(exact.Handle);
    EXPECT_EQ(Bound(), exact.Objects()->DepthStencilViews[0]);
    SetDepthBufferGraph(other.Handle);
    // A depth graph of any other size, even a larger one, is passed over in favour of the default
    // buffer.
    EXPECT_EQ(Bound(), D3D11DefaultDepthBuffer.View);
    SetDepthBufferGraph(DX_SCREEN_BACK);
    EXPECT_EQ(Bound(), D3D11DefaultDepthBuffer.View);
    EXPECT_EQ(Graphics_D3D11_Platform_ApplyDepthBuffer(), 0);
}

TEST_F(DrawTargetDepth, MipLevelTwoBindsTheDepthViewOfLevelTwo) {
    DepthGraph target(64, 64, true, 3), large(128, 128, true, 3);
    // With three mips, the graph has an array of depth views, one per level.
    ASSERT_NE(target.Objects()->DepthStencilViews, nullptr);
    Target(target.Handle, 2);
    // The target's own depth view is picked by the mip level being drawn to, here index 2.
    EXPECT_EQ(Bound(), target.Objects()->DepthStencilViews[2]);
    SetDepthBufferGraph(large.Handle);
    EXPECT_EQ(Bound(), large.Objects()->DepthStencilViews[2]);
    host::D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    large.Objects()->DepthStencilViews[2]->GetDesc(&view);
    // The view at index 2 of the larger graph really addresses mip slice 2.
    EXPECT_EQ(view.MipSlice, 2u);
}

// ---- maximum-brightness volume texture ----

TEST_F(D3D11Handles, TheVolumeHoldsEachColoursFullBrightnessVersion) {
    struct Case {
        int r, g, b;
        std::uint8_t want[3];
    };
    std::uint8_t seven[3], red[3], blue[3];
    // (0, 0, 0) and (7, 7, 7) stand for colours under 16 each: white.
    ConvertRgbToMaxBrightness(14, 14, 14, &seven[0], &seven[1], &seven[2]);
    EXPECT_EQ(seven[0], 255);
    ConvertRgbToMaxBrightness(16, 0, 0, &red[0], &red[1], &red[2]);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
    ConvertRgbToMaxBrightness(0, 0, 128, &blue[0], &blue[1], &blue[2]);
    EXPECT_EQ((std::vector<int>{blue[0], blue[1], blue[2]}), (std::vector<int>{0, 0, 255}));
    // Table rows: a mid component scaled with the largest.
    std::uint8_t r = 0, g = 0, b = 0;
    // The largest component, 200, is scaled to 255 and the others keep their ratio: 100 * 255 /
    // 200 = 127.5, rounded to 128, and 50 * 255 / 200 = 63.75, rounded to 64.
    ConvertRgbToMaxBrightness(200, 100, 50, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 128, 64}));
    // A component above 255 is still brought down to 255.
    ConvertRgbToMaxBrightness(300, 0, 0, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));

    const D3D11_MAX_BRIGHTNESS_TEXTURE& m = D3D11MaxBrightnessTexture;
    ASSERT_NE(m.Texture, nullptr);
    ASSERT_NE(m.View, nullptr);
    // The fake device backs the 3D texture with a GL texture. Slices are read from it directly.
    const std::uint32_t gl = host::D3D11GlTextureForTesting(m.Texture);
    ASSERT_NE(gl, 0u);
    // Texel (x, y, z) stands for red 2z, green 2y, blue 2x.
    struct Texel {
        int x, y, z;
        std::uint8_t rgba[4];
    };
    const std::uint8_t w = 255;
    // Each row follows the mapping above. For (25, 50, 100), red is 200, green 100 and blue 50,
    // matching the (255, 128, 64) case checked earlier. For (8, 0, 0), blue is 16, which is just
    // above the near-black range and gives pure blue.
    const Texel texels[] = {{0, 0, 0, {w, w, w, w}},
                            {7, 7, 7, {w, w, w, w}},
                            {8, 0, 0, {0, 0, w, w}},
                            {0, 0, 64, {w, 0, 0, w}},
                            {25, 50, 100, {w, 128, 64, w}}};
    // One 128x128 slice of 4-byte texels, read with a row pitch of 128 * 4 = 512 bytes.
    std::vector<std::uint8_t> slice(128 * 128 * 4);
    for (const Texel& t : texels) {
        ASSERT_EQ(host::gl::ReadTexture(gl, 0, t.z, slice.data(), 128 * 4), host::gl::Status::Ok);
        // The texel sits at row y and column x of slice z.
        const std::uint8_t* p = slice.data() + (t.y * 128 + t.x) * 4;
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{t.rgba[0], t.rgba[1], t.rgba[2], t.rgba[3]}))
            << t.x << " " << t.y << " " << t.z;
    }
}

TEST_F(D3D11Handles, AVolumeThatCannotBeMadeLeavesNothingAndStartUpGoesOn) {
    // The fixture has already made the volume. It is released first so the creates below start
    // from nothing.
    ASSERT_EQ(Graphics_D3D11_MaxBrightnessTexture_Release(), 0);
    host::SetD3D11OutOfMemoryAtForTesting(2);  // its view
    LogLines log;
    EXPECT_EQ(Graphics_D3D11_MaxBrightnessTexture_Create(), -1);
    host::SetD3D11OutOfMemoryAtForTesting(0);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソース"
                               "ビューの作成に失敗しました"}))
        << Joined(lines);
    // A failed view also releases the texture made before it, which leaves no 3D texture behind.
    EXPECT_EQ(D3D11MaxBrightnessTexture.Texture, nullptr);
    EXPECT_EQ(D3D11MaxBrightnessTexture.View, nullptr);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE3D], 0);
    // The 8 MiB source block cannot be had.
    SetFailingAllocationForTesting(1);
    EXPECT_EQ(Graphics_D3D11_MaxBrightnessTexture_Create(), -1);
    SetFailingAllocationForTesting(0);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE3D], 0);
    // A normal create afterwards succeeds, leaving the volume in place for teardown.
    EXPECT_EQ(Graphics_D3D11_MaxBrightnessTexture_Create(), 0);
}

// ---- shader handles ----

class ShaderHandles : public D3D11Handles {
protected:
    // A bare handle of the shader type with no code or device object yet.
    static int NewShaderHandle() { return CreateHandle(HANDLE_TYPE_SHADER, 0, -1); }
    // A block of the tracked allocator holding the code, as callers hand it.
    static void* TrackedCopy(const std::vector<std::uint8_t>& code) {
        // Taken from the tracked allocator, so the free-flag tests can see through
        // GetAllocationCount whether the back end freed this block.
        void* block = VD_ALLOC(code.size());
        std::memcpy(block, code.data(), code.size());
        return block;
    }
};

TEST_F(ShaderHandles, KindThreeKeepsTheCodeAndMakesNoObject) {
    const std::vector<std::uint8_t> code = InvertPixelShader();
    const int handle = NewShaderHandle();
    const int countBefore = GetAllocationCount();
    // Kind 3 with both trailing flags 0: the code is copied but no device program is made.
    EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, 3, code.data(), static_cast<int>(code.size()), 0, 0),
              0);
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
    EXPECT_EQ(entry->Kind, 3);
    EXPECT_EQ(entry->CodeSize, static_cast<int>(code.size()));
    ASSERT_NE(entry->Code, nullptr);
    EXPECT_EQ(std::memcmp(entry->Code, code.data(), code.size()), 0);
    EXPECT_EQ(entry->DeviceObject, nullptr);
    // Exactly one new allocation, which is the entry's own copy of the code.
    EXPECT_EQ(GetAllocationCount(), countBefore + 1);
    EXPECT_EQ(Graphics_D3D11_ReleaseShaderHandleObject(entry), 0);
    DeleteHandle(handle);  // the front end's delete frees the copy
}

TEST_F(ShaderHandles, ThePixelProgramIsMadeBoundFromItsHandleAndReleased) {
    const std::vector<std::uint8_t> code = InvertPixelShader();
    const int handle = NewShaderHandle();
    // Kind 1 makes a pixel program from the serialized descriptor bytes.
    ASSERT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, 1, code.data(), static_cast<int>(code.size()), 0, 0), 0);
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
    ASSERT_NE(entry->DeviceObject, nullptr);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER] > 0, true);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderFromHandle(handle), 0);
    EXPECT_EQ(D3D11StateCache.PixelShader, entry->DeviceObject);
    // A pixel handle offered to the vertex slot is refused with -1.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderFromHandle(handle), -1);  // not a vertex program
    const int pixels = D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER];
    DeleteHandle(handle);
    // Deleting the handle releases its program and also clears it from the state cache's bound
    // pixel shader.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], pixels - 1);
    EXPECT_EQ(D3D11StateCache.PixelShader, nullptr);
}

TEST_F(ShaderHandles, RefusedCodeTakesTheFailureRoadAndTheFreeFlagIsHonoured) {
    const std::vector<std::uint8_t> good = InvertPixelShader();
    // The first half of good code, which the back end must refuse.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Byte code of another kind: a version token and a constant-table comment.
    const std::vector<std::uint8_t> foreign = {0x00, 0x03, 0xFF, 0xFF, 0xFE, 0xFF, 0x2C, 0x00, 0x43, 0x54, 0x41, 0x42};
    struct Case {
        const char* name;
        int kind;
        std::vector<std::uint8_t> code;
        const char* line;
    };
    // Four refusals: two bad inputs for kind 1, pixel code for kind 0, and kind 2 with pixel code.
    // Each must log the failure line for its stage.
    const Case cases[] = {
        {"truncated", 1, truncated, "ピクセルシェーダーの作成に失敗しました"},
        {"foreign byte code", 1, foreign, "ピクセルシェーダーの作成に失敗しました"},
        {"a pixel program as a vertex one", 0, good, "頂点シェーダーの作成に失敗しました"},
        {"geometry", 2, good, "ジオメトリシェーダーの作成に失敗しました"},
    };
    for (const Case& c : cases) {
        const int handle = NewShaderHandle();
        const int allocations = GetAllocationCount();
        void* block = TrackedCopy(c.code);
        LogLines log;
        // The fifth argument is 1, so the back end owns the block and must free it even on
        // failure.
        EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, c.kind, block, static_cast<int>(c.code.size()), 1, 0),
                  -1)
            << c.name;
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(lines, {c.line})) << c.name << "\n" << Joined(lines);
        // The caller's block went, and nothing was made or kept.
        EXPECT_EQ(GetAllocationCount(), allocations) << c.name;
        auto* entry = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
        EXPECT_EQ(entry->DeviceObject, nullptr) << c.name;
        EXPECT_EQ(entry->Code, nullptr) << c.name;
        DeleteHandle(handle);
    }
    // The geometry case above made nothing, so no geometry shader exists.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_GEOMETRY_SHADER], 0);
    // Success frees the caller's block too; an invalid handle does not.
    const int handle = NewShaderHandle();
    const int allocations = GetAllocationCount();
    void* block = TrackedCopy(good);
    EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, 1, block, static_cast<int>(good.size()), 1, 0), 0);
    // The caller's block is freed and the entry holds its own copy, so the net change is one
    // allocation.
    EXPECT_EQ(GetAllocationCount(), allocations + 1);  // the entry's copy only
    DeleteHandle(handle);
    block = TrackedCopy(good);
    // The handle was just deleted, so the call fails. With an invalid handle the free flag is not
    // honoured and the block stays allocated.
    EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, 1, block, static_cast<int>(good.size()), 1, 0), -1);
    EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(0x7FFFFFFF, 1, block, static_cast<int>(good.size()), 1, 0), -1);
    VD_FREE(block);  // still the caller's
}

TEST_F(ShaderHandles, AFailedCodeCopyReleasesTheMadeProgramAgain) {
    const std::vector<std::uint8_t> code = InvertPixelShader();
    const int handle = NewShaderHandle();
    const int pixels = D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER];
    LogLines log;
    // Makes the next tracked allocation fail, so the program is made but its code copy is not.
    SetFailingAllocationForTesting(1);
    EXPECT_EQ(Graphics_D3D11_CreateShaderHandleObject(handle, 1, code.data(), static_cast<int>(code.size()), 0, 0),
              -1);
    SetFailingAllocationForTesting(0);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"メモリの確保に失敗しました"})) << Joined(lines);
    // The count is back to its earlier value, so the program made before the copy failed was
    // released.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], pixels);
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
    EXPECT_EQ(entry->Code, nullptr);
    EXPECT_EQ(entry->DeviceObject, nullptr);
    DeleteHandle(handle);
}

TEST_F(ShaderHandles, TheShaderModelFollowsTheFeatureLevel) {
    struct Case {
        std::uint32_t level;
        int model;
    };
    // Standard feature level values: 9_x maps to model 200, 10_x to 400 and 11_x to 500. Levels
    // the function does not know, such as 12_0 or 0, map to 0.
    for (const Case c : {Case{0x9100, 200}, Case{0x9300, 200}, Case{0xA000, 400}, Case{0xA100, 400},
                         Case{0xB000, 500}, Case{0xB100, 500}, Case{0xC000, 0}, Case{0, 0}})
        EXPECT_EQ(D3D11_ShaderModelOfFeatureLevel(c.level), c.model) << std::hex << c.level;
    // The test device runs at an 11-level feature level, which reports 500.
    EXPECT_EQ(Graphics_D3D11_GetShaderModelVersion(), 500);
    // The device in use reports its level (this back end starts only on
    // 11_0 and up, so a 10_1 device is taken as one).
    const host::D3D_FEATURE_LEVEL level = D3D11DeviceObjects.FeatureLevel;
    D3D11DeviceObjects.FeatureLevel = host::D3D_FEATURE_LEVEL_10_1;
    EXPECT_EQ(Graphics_D3D11_GetShaderModelVersion(), 400);
    EXPECT_EQ(GetShaderModelVersion(), 400);  // the front end's call, through the dispatcher
    // The real level is put back so later tests see the device as it was made.
    D3D11DeviceObjects.FeatureLevel = level;
}

// What a loading thread's job makes: a program from good code and one from
// refused code, each device call run by the main thread on request.
struct ShaderJob {
    // Handles for the good and the refused program. The results start at 1 so that a job that
    // never ran is told apart from 0 or -1.
    int good = -1, refused = -1;
    std::vector<std::uint8_t> code;
    // Atomics, since the job thread writes these and the test thread reads them.
    std::atomic<int> goodResult{1}, refusedResult{1};
    std::atomic<bool> offMainThread{false};
    std::atomic<bool> done{false};
};
// The job function receives only the ASYNC_LOAD_JOB pointer, so its data is reached through this
// global. The test sets it before the job runs and clears it afterwards.
ShaderJob* g_shaderJob = nullptr;

int RunShaderJob(ASYNC_LOAD_JOB*) {
    ShaderJob& j = *g_shaderJob;
    // Recorded so the test can confirm the calls were made from a thread other than the main
    // thread.
    j.offMainThread = !IsMainThread();
    // The last argument is 1 here, as it is for both calls from this job, while every main-thread
    // call in this file passes 0.
    j.goodResult = Graphics_D3D11_CreateShaderHandleObject(j.good, 1, j.code.data(), static_cast<int>(j.code.size()),
                                                           0, 1);
    // Only the first six bytes are set. The rest of the 12-byte array is zero.
    const std::uint8_t foreign[12] = {0x00, 0x03, 0xFF, 0xFF, 0xFE, 0xFF};
    j.refusedResult = Graphics_D3D11_CreateShaderHandleObject(j.refused, 1, foreign, sizeof foreign, 0, 1);
    // Set last, after both results are stored, so the main thread's wait ends only once both
    // results are available.
    j.done = true;
    return 0;
}

TEST_F(ShaderHandles, ALoadingThreadsProgramIsMadeThroughMainThreadRequests) {
    // Async loading is started for the current thread with one loading thread. Both are ended in
    // reverse order after the job finishes.
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(1), 0);
    ShaderJob job;
    job.code = InvertPixelShader();
    job.good = NewShaderHandle();
    job.refused = NewShaderHandle();
    g_shaderJob = &job;
    const int pixels = D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER];
    // The main thread runs the job on the loading thread and serves its device requests until done
    // is set.
    ASSERT_NO_FATAL_FAILURE(RunJobServingMainThread(RunShaderJob, [&job] { return job.done.load(); }));
    EndASyncLoadThreads();
    EndASyncLoad();
    g_shaderJob = nullptr;
    ASSERT_TRUE(job.done.load());
    EXPECT_TRUE(job.offMainThread.load());
    EXPECT_EQ(job.goodResult.load(), 0);
    EXPECT_EQ(job.refusedResult.load(), -1);
    EXPECT_NE(reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(job.good))->DeviceObject, nullptr);
    EXPECT_EQ(reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(job.refused))->DeviceObject, nullptr);
    // Only the good program adds a pixel shader. The refused one made none.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], pixels + 1);
    DeleteHandle(job.good);
    DeleteHandle(job.refused);
}

// A pixel program of ours made through the front end and chosen for shader
// draws draws a graph inverted, as the software invert makes it.
TEST_F(ShaderHandles, ASelectedPixelProgramDrawsAGraphInverted) {
    // Marked as started with a device in use for the front-end calls below. Both flags are reset
    // at the end of the test.
    GraphicsSystemState.Started = 1;
    GraphicsSystemState.DeviceInUse = 1;
    const std::vector<std::uint8_t> code = InvertPixelShader();
    // The front end returns a positive handle on success. The selection below records it in
    // ShaderSelection.
    const int shader = CreatePixelShaderFromMem(code.data(), static_cast<int>(code.size()));
    ASSERT_GT(shader, 0);
    ASSERT_EQ(SetUsePixelShader(shader), 0);
    SHADER_ENTRY* entry = GetShaderEntry(ShaderSelection.PixelShader, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->DeviceObject, nullptr);

    constexpr int kSide = 8;
    BASEIMAGE picture{}, inverted{};
    ASSERT_EQ(CreateARGB8BaseImage(kSide, kSide, &picture), 0);
    ASSERT_EQ(CreateARGB8BaseImage(kSide, kSide, &inverted), 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Every component stays in range: red x * 32 goes up to 224, green y * 30 up to 210,
            // and blue 200 - x * y goes down to 151. For example, (7, 7) gives 0xFFE0D297.
            const std::uint32_t argb = 0xFF000000u | static_cast<std::uint32_t>(x * 32) << 16 |
                                       static_cast<std::uint32_t>(y * 30) << 8 | static_cast<std::uint32_t>(200 - x * y);
            std::memcpy(static_cast<std::uint8_t*>(picture.Pixels) + y * picture.Pitch + x * 4, &argb, 4);
        }
    // The software invert gives the expected picture that the GPU result is compared with.
    ASSERT_EQ(GraphFilterSoft_Invert(&picture, &inverted, 0), 0);
    {
        DepthGraph source(kSide, kSide, false), target(kSide, kSide, false);
        const host::RECT all{0, 0, kSide, kSide};
        // The whole 8x8 picture is copied into the source graph's texture.
        ASSERT_EQ(Graphics_D3D11_TransferImageToGraph(&all, 0, 0, GetGraphEntry(source.Handle), &picture, nullptr, 0,
                                                      0, 1, 0),
                  0);
        D3D11_GRAPH_TEXTURE* from = source.Objects();
        D3D11_GRAPH_TEXTURE* to = target.Objects();
        // The GPU draw from source to target uses the selected pixel program in place of the back
        // end's own shader.
        EXPECT_EQ(Graphics_D3D11_ShaderStretchRect(from->Texture, from->ShaderResourceView, nullptr, to->Texture,
                                                   to->RenderTargetViews[0], nullptr, 0, 0, nullptr,
                                                   static_cast<host::ID3D11PixelShader*>(entry->DeviceObject), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                  0);
        // Read back through a staging copy (B8G8R8A8 bytes: 0xAARRGGBB words).
        host::D3D11_TEXTURE2D_DESC d = DescOf(to->Texture);
        // A staging copy with CPU read access and no bind flags is needed, because the render
        // target itself cannot be mapped.
        d.Usage = host::D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
        host::ID3D11Texture2D* staging = nullptr;
        ASSERT_EQ(D3D11_CreateTexture2D(&d, nullptr, &staging), host::S_OK);
        D3D11_CopyResource(staging, to->Texture);
        host::D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m), host::S_OK);
        int differing = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                std::uint32_t shown = 0, want = 0;
                std::memcpy(&shown, static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch + x * 4, 4);
                std::memcpy(&want, static_cast<const std::uint8_t*>(inverted.Pixels) + y * inverted.Pitch + x * 4, 4);
                // Each differing pixel is reported by position and both values, and the total must
                // be zero.
                if (shown != want) {
                    ++differing;
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << shown << " want " << want;
                }
            }
        EXPECT_EQ(differing, 0);
        D3D11_Unmap_ASync(staging, 0, 0);
        D3D11_ReleaseTexture2D(staging);
    }
    ReleaseBaseImage(&picture);
    ReleaseBaseImage(&inverted);
    // A vertex shader's place refuses a pixel program; 0 clears the choice.
    EXPECT_EQ(SetUseVertexShader(shader), -1);
    EXPECT_EQ(SetUsePixelShader(0), 0);
    EXPECT_EQ(ShaderSelection.PixelShader, 0);
    EXPECT_EQ(DeleteHandle(shader), 0);
    // After the delete the handle no longer resolves to an entry.
    EXPECT_EQ(GetShaderEntry(shader, 0), nullptr);
    // Code of another kind takes the failure road: no handle stays.
    const std::uint8_t foreign[16] = {0x00, 0x03, 0xFF, 0xFF, 0xFE, 0xFF};
    EXPECT_EQ(CreatePixelShaderFromMem(foreign, sizeof foreign), -1);
    // A zero size fails too.
    EXPECT_EQ(CreatePixelShaderFromMem(foreign, 0), -1);
    // Both failed creates, like the deleted program, leave no shader handle in the table.
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_SHADER)->Num, 0);
    GraphicsSystemState.Started = 0;
    GraphicsSystemState.DeviceInUse = 0;
}

}  // namespace
}  // namespace d3d11_backend_test

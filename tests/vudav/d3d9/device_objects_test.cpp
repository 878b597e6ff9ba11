// The device objects behind the front end's shadow maps, buffers and shader
// handles: shadow-map creation and its constants, what a reset makes again,
// and the constant table of compiled shader code.
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_graph_draw.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/graphics/light.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Every test here starts from a device made by start-up, empty system-memory pools and one empty
// shadow-map slot state, and gives the front end's draw state back as it found it.
class D3d9DeviceObjects : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        keptDraw_ = GraphicsDrawState;
        D3D9SysMemPools = D3D9_SYSMEM_POOLS{};
        // Tear-down writes the same value again, so a map handle a test leaves in a slot (the
        // shadow-map test leaves one in slot 1) does not reach the next test.
        ShadowMapSlotState = SHADOW_MAP_SLOT_STATE{{-1, -1, -1}, 0, 0, -1};
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    }
    void TearDown() override {
        ShadowMapSlotState = SHADOW_MAP_SLOT_STATE{{-1, -1, -1}, 0, 0, -1};
        GraphicsDrawState = keptDraw_;
        D3d9BackendTest::TearDown();
    }
    // Casts the handle table's raw entry to the entry type the handle was made with; a handle of
    // another type would give a pointer of the wrong layout.
    template <typename Entry>
    static Entry* EntryOf(int handle) {
        return reinterpret_cast<Entry*>(GetHandleEntry(handle));
    }
    // Gives the depth surface bound now, for comparing only: the reference the getter takes is let
    // go at once, so the live-object counts checked at the end are not raised by the look.
    static IDirect3DSurface9* BoundDepth() {
        IDirect3DSurface9* depth = nullptr;
        D3D9_GetDepthStencilSurface(&depth);
        if (depth) depth->Release();
        return depth;
    }
    GRAPHICS_DRAW_STATE keptDraw_{};
};

TEST_F(D3d9DeviceObjects, ShadowMapsTheirTargetAndTheirConstants) {
    // Eight entries of shadow-map size; the type is terminated at the end of the test, after every
    // handle made here was deleted.
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADOWMAP, sizeof(SHADOW_MAP_ENTRY), 8, nullptr, nullptr, nullptr,
                                   u"ShadowMap"),
              0);
    D3D9DeviceData.TextureFormats[42] = 0;  // no 16-bit integer target on this device
    D3D9DeviceData.TextureFormats[43] = D3DFMT_R16F;
    D3D9DeviceData.TextureFormats[44] = D3DFMT_R32F;
    // Device objects alive before any map is made; each map's creation and release must bring the
    // count back to this.
    const int base = D3d9LiveObjectCountForTesting();
    auto makeMap = [](int bits, int isFloat) {
        const int h = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
        auto* m = EntryOf<SHADOW_MAP_ENTRY>(h);
        m->Width = m->Height = 32;
        m->BitDepth = bits;
        m->FloatType = isFloat;
        return h;
    };
    // The format and depth buffer follow the bit depth and the float switch.
    const struct {
        // Each row gives the bit depth and float switch, then the format slot and depth index the
        // objects must get: 32-bit float takes slot 44, 16-bit float slot 43, 24-bit integer also
        // slot 44, and only the 16-bit map gets depth index 0.
        int bits, isFloat, formatIndex, depthIndex;
    } kinds[] = {{32, 1, 44, 2}, {16, 1, 43, 0}, {24, 0, 44, 2}};
    for (const auto& k : kinds) {
        const int h = makeMap(k.bits, k.isFloat);
        SHADOW_MAP_ENTRY* m = EntryOf<SHADOW_MAP_ENTRY>(h);
        ASSERT_EQ(Graphics_D3D9_CreateShadowMapObjects(m, 0), 0) << k.bits;
        const D3D9_SHADOW_MAP_OBJECTS* o = D3D9_ShadowMapObjects(m);
        ASSERT_NE(o, nullptr);
        EXPECT_NE(o->Texture, nullptr);
        EXPECT_NE(o->Surface, nullptr);
        EXPECT_NE(o->DepthSurface, nullptr);
        EXPECT_EQ(o->TextureFormatIndex, k.formatIndex);
        EXPECT_EQ(o->DepthIndex, k.depthIndex);
        // Release clears the entry's device-object pointer, so the next row starts from nothing
        // and the count check after the loop sees every texture and surface gone.
        EXPECT_EQ(Graphics_D3D9_ReleaseShadowMapObjects(&m->Header), 0);
        EXPECT_EQ(m->DeviceObject, nullptr);
        DeleteHandle(h);
    }
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), base);
    // A 16-bit integer map on a device without its format.
    {
        // Slot 42 was zeroed above, so a 16-bit integer map finds no format and creation returns
        // -1 with its log line; release still runs on the entry before the handle is deleted.
        const int h = makeMap(16, 0);
        SHADOW_MAP_ENTRY* m = EntryOf<SHADOW_MAP_ENTRY>(h);
        int r = 0;
        const auto log = LogOf([&] { r = Graphics_D3D9_CreateShadowMapObjects(m, 0); });
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(Has(log, "シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした"));
        Graphics_D3D9_ReleaseShadowMapObjects(&m->Header);
        DeleteHandle(h);
    }

    // A map in slot 1, used by the first of two lights only.
    const int h = makeMap(32, 1);
    SHADOW_MAP_ENTRY* map = EntryOf<SHADOW_MAP_ENTRY>(h);
    ASSERT_EQ(Graphics_D3D9_CreateShadowMapObjects(map, 0), 0);
    map->Param0 = 0.5f;
    map->Param1 = 0.25f;
    // Fills the matrix with 1 to 16 row by row, so each element shows where it lands: the check
    // below expects register 48 to hold 1, 5, 9, 13, that is, each register takes a column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) map->LightViewMatrixUsed.m[r][c] = static_cast<float>(r * 4 + c + 1);
    ShadowMapSlotState.Handle[1] = h;
    const int first = CreateDirLightHandle({0, -1, 0});
    const int second = CreateDirLightHandle({1, 0, 0});
    ASSERT_EQ(RefreshLightState(), 0);
    // Lights are ordered as they were created here, so the second light is device-order light 1.
    ASSERT_EQ(GetDeviceOrderLight(1)->Handle, second);
    ASSERT_EQ(SetLightUseShadowMapHandle(second, 1, 0), 0);
    ASSERT_EQ(Graphics_D3D9_UpdateShadowMapParams(), 0);
    float c18[16];
    // Copies registers 18 to 21 of area 3; Param0 and Param1 show up as the sixth and seventh
    // floats, 0.5 and 0.25, inside the expected pattern.
    std::memcpy(c18, D3D9ShaderConstants.Areas[3][0].Values[18], sizeof c18);
    const float expected[16] = {1, 0, 1, 1, 1, 0.5f, 0.25f, 1, 0, 1, 1, 0, 1, 1, 1, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c18[i], expected[i]) << i;
    ASSERT_EQ(Graphics_D3D9_UpdateShadowMapMatrices(), 0);
    for (int r = 0; r < 4; ++r) {
        float empty[4], used[4];
        // Registers 44 to 47 belong to slot 0, which has no map, and only their fourth float is
        // checked, for -1; registers 48 to 51 carry slot 1's light-view matrix transposed.
        std::memcpy(empty, D3D9ShaderConstants.Areas[0][0].Values[44 + r], sizeof empty);
        std::memcpy(used, D3D9ShaderConstants.Areas[0][0].Values[48 + r], sizeof used);
        EXPECT_EQ(empty[3], -1.0f) << r;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(used[c], map->LightViewMatrixUsed.m[c][r]) << r << c;
    }

    // Drawn into: its surface and its own depth surface are bound.
    const D3D9_SHADOW_MAP_OBJECTS* o = D3D9_ShadowMapObjects(map);
    // The draw state's target is set to the map's handle as well as passing the entry, and set
    // back to the screen before the second call, so both agree at each change.
    GraphicsDrawState.RenderTarget[0] = h;
    ASSERT_EQ(Graphics_D3D9_ChangeDrawTarget(0, nullptr, nullptr, map), 0);
    EXPECT_EQ(D3D9StateCache.RenderTargets[0], o->Surface);
    EXPECT_EQ(BoundDepth(), o->DepthSurface);
    GraphicsDrawState.RenderTarget[0] = DX_SCREEN_BACK;
    ASSERT_EQ(Graphics_D3D9_ChangeDrawTarget(0, nullptr, nullptr, nullptr), 0);
    // Leaving the map binds the device's own depth buffer again, not the map's.
    EXPECT_EQ(BoundDepth(), D3D9DeviceData.DepthBuffer);

    // Objects let go before a reset come back after it.
    Graphics_D3D9_ReleaseAllShadowMapObjects();
    EXPECT_EQ(D3D9_ShadowMapObjects(map)->Texture, nullptr);
    // The recreation makes the map's objects again from the sizes and switches kept in the entry.
    Graphics_D3D9_RecreateDeviceObjects();
    EXPECT_NE(D3D9_ShadowMapObjects(map)->Surface, nullptr);
    Graphics_D3D9_ReleaseShadowMapObjects(&map->Header);
    // Back to the count before the first map: nothing the recreation made outlives the map's
    // release.
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), base);
    EXPECT_EQ(TerminateHandleType(HANDLE_TYPE_SHADOWMAP), 0);
    DeleteLightHandle(first);
    DeleteLightHandle(second);
}

// Caller vertices read a shadow map: its texture bound with the graph bit,
// the whole map's coordinates filled in (flipped here in x).
TEST_F(D3d9DeviceObjects, CallerVerticesReadAShadowMapsTexture) {
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADOWMAP, sizeof(SHADOW_MAP_ENTRY), 8, nullptr, nullptr, nullptr,
                                   u"ShadowMap"),
              0);
    // Only the 32-bit float slot is needed for this map.
    D3D9DeviceData.TextureFormats[44] = D3DFMT_R32F;
    const int h = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    SHADOW_MAP_ENTRY* map = EntryOf<SHADOW_MAP_ENTRY>(h);
    map->Width = map->Height = 32;
    map->BitDepth = 32;
    map->FloatType = 1;
    ASSERT_EQ(Graphics_D3D9_CreateShadowMapObjects(map, 0), 0);
    // The draw goes through the state cache; the flush empties any queued vertices so the draw
    // count read next rises by this draw alone.
    ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    // Six zeroed vertices; the draw fills in their u and v, which the loop below checks.
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t color;
        float u, v;
    } v[6]{};
    const std::uint32_t calls = ScreenSettings.DrawCallCount;
    ASSERT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(v, 6, 4, h, 0, 1, 0, 1, 0, 0, 1), 0);
    EXPECT_EQ(D3D9BlendParams.Request.DrawTexture, D3D9_ShadowMapObjects(map)->Texture);
    // The setup flags the draw leaves in the draw parameters must be exactly these two bits.
    EXPECT_EQ(D3D9DrawParams.LastSetupFlags, 0x1000 | 0x8000);
    EXPECT_EQ(ScreenSettings.DrawCallCount, calls + 1);
    // Two triangles over the whole map with u mirrored: vertex 0 gets (1, 0), vertex 1 (0, 0),
    // vertex 2 (1, 1), and so on.
    const float us[6] = {1, 0, 1, 0, 1, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, us[i]) << i;
        EXPECT_EQ(v[i].v, vs[i]) << i;
    }
    // Ends the scene the draw opened and unbinds the texture before the map's objects are
    // released.
    Graphics_D3D9_EndScene();
    Graphics_D3D9_SetDrawTexture(nullptr);
    Graphics_D3D9_ReleaseShadowMapObjects(&map->Header);
    DeleteHandle(h);
    EXPECT_EQ(TerminateHandleType(HANDLE_TYPE_SHADOWMAP), 0);
}

TEST_F(D3d9DeviceObjects, AResetMakesBuffersOnlyWithHardwareVerticesOrVertexPrograms) {
    // Both buffer types get their own eight-entry table.
    for (int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER})
        ASSERT_EQ(InitializeHandleType(type, sizeof(BUFFER_HANDLE_ENTRY), 8, nullptr, nullptr, nullptr, u"Buffer"), 0);
    // Four vertices of 16 bytes and six indices of 4 bytes; the fills 1, 2, 3 ... and 200, 199 ...
    // make a wrong or shifted copy show in the byte comparison.
    std::vector<std::uint8_t> vertices(4 * 16), indices(6 * 4);
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(200 - i);
    const int vb = CreateHandle(HANDLE_TYPE_VERTEX_BUFFER, 0, -1);
    const int ib = CreateHandle(HANDLE_TYPE_INDEX_BUFFER, 0, -1);
    // Each entry gets its kept data, its count and element size, no device object, and a last
    // field of 0 for the vertex buffer and 1 for the index buffer; the index buffer is expected to
    // come out 32-bit.
    BUFFER_HANDLE_ENTRY* v = EntryOf<BUFFER_HANDLE_ENTRY>(vb);
    BUFFER_HANDLE_ENTRY* x = EntryOf<BUFFER_HANDLE_ENTRY>(ib);
    *v = BUFFER_HANDLE_ENTRY{v->Header, vertices.data(), 4, 16, nullptr, 0};
    *x = BUFFER_HANDLE_ENTRY{x->Header, indices.data(), 6, 4, nullptr, 1};
    // With neither hardware vertex processing nor 2.0 vertex programs the reset leaves both
    // entries without a device object.
    D3D9DeviceData.HardwareVertexProcessing = 0;
    D3D9DeviceData.VertexShader20 = 0;
    ASSERT_EQ(Graphics_D3D9_RecreateDeviceObjects(), 0);
    EXPECT_EQ(v->DeviceObject, nullptr);
    EXPECT_EQ(x->DeviceObject, nullptr);
    // Pass 0 turns on 2.0 vertex programs only, pass 1 hardware vertex processing only; either one
    // alone must get both buffers made.
    for (int which : {0, 1}) {
        SCOPED_TRACE(which ? "hardware vertex processing" : "2.0 vertex programs");
        D3D9DeviceData.HardwareVertexProcessing = which;
        D3D9DeviceData.VertexShader20 = 1 - which;
        ASSERT_EQ(Graphics_D3D9_RecreateDeviceObjects(), 0);
        ASSERT_NE(v->DeviceObject, nullptr);
        ASSERT_NE(x->DeviceObject, nullptr);
        // Filled again from the kept data.
        for (auto [b, data] : {std::pair{v, &vertices}, std::pair{x, &indices}}) {
            void* bits = nullptr;
            auto* resource = static_cast<IDirect3DResource9*>(b->DeviceObject);
            // Locks the buffer's whole size; the bytes must equal the kept data, so the recreation
            // must have refilled the buffer from the entry.
            ASSERT_EQ(D3D9_LockBuffer(resource, 0, static_cast<UINT>(data->size()), &bits, 0), 0);
            EXPECT_EQ(std::memcmp(bits, data->data(), data->size()), 0);
            D3D9_UnlockBuffer(resource);
        }
        IDirect3DIndexBuffer9* indexBuffer =
            static_cast<IDirect3DIndexBuffer9*>(static_cast<IDirect3DResource9*>(x->DeviceObject));
        D3DINDEXBUFFER_DESC desc{};
        ASSERT_EQ(indexBuffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
        // Released before the next reset.
        Graphics_D3D9_ReleaseHandleBuffersAndShaders();
        EXPECT_EQ(v->DeviceObject, nullptr);
        EXPECT_EQ(x->DeviceObject, nullptr);
    }
    for (int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER}) EXPECT_EQ(TerminateHandleType(type), 0);
}

// Compiled code of `size` bytes: the version token, then a comment token
// when `comment` is set, and `count` at byte 24.
std::vector<std::uint8_t> CompiledCode(int size, bool comment, std::uint32_t count) {
    // Bytes not written stay zero, and each write is guarded by the size: short code gets only the
    // tokens that fit, and code under 28 bytes gets no count.
    std::vector<std::uint8_t> code(static_cast<std::size_t>(size), 0);
    if (size >= 4) code[0] = 0x00, code[1] = 0x02, code[2] = 0xFE, code[3] = 0xFF;
    if (comment && size >= 6) code[4] = 0xFE, code[5] = 0xFF;
    if (size >= 28) std::memcpy(&code[24], &count, sizeof count);
    return code;
}

TEST_F(D3d9DeviceObjects, TheConstantTableIsReadOnlyInsideTheCode) {
    // A found table starts at byte 40: 80 bytes leave 40 for two descriptions, 79 leave 39 and two
    // no longer fit, 60 leave room for one, and 40 bytes with count 0 still give an empty table.
    const struct {
        int size;
        bool comment;
        std::uint32_t count;
        int expected;  // -1: no table
    } cases[] = {
        {40, true, 0, 0},   {80, true, 2, 2},    {79, true, 2, -1},  // 39 bytes of descriptions hold one
        {60, true, 1, 1},   {39, true, 0, -1},   {27, true, 1, -1},  {6, true, 0, -1},
        {4, false, 0, -1},  {80, false, 2, -1},  {200, true, 0xFFFFFFFFu, -1},
        {200, true, 0x80000001u, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.comment << " " << c.count);
        const auto code = CompiledCode(c.size, c.comment, c.count);
        // Both outputs start at values the search does not return, the vector's own address and
        // -5, so a failed search is seen to write null and 0.
        const void* descriptions = &code;
        int count = -5;
        Graphics_D3D9_FindShaderConstantTable(code.data(), c.size, &descriptions, &count);
        // The no-table cases cover code under 40 bytes, code without the comment token, a count
        // not written because the code ends before byte 28, and counts far past the end, one with
        // its top bit set.
        if (c.expected < 0) {
            EXPECT_EQ(descriptions, nullptr);
            EXPECT_EQ(count, 0);
        } else {
            // In each found case the table is at byte 40 and the count is the one written at byte
            // 24.
            EXPECT_EQ(descriptions, code.data() + 40);
            EXPECT_EQ(count, static_cast<int>(c.count));
        }
    }
    // Null code with null outputs must return without touching anything.
    Graphics_D3D9_FindShaderConstantTable(nullptr, 100, nullptr, nullptr);

    // Compiled code is not a program the device takes: the failure road, no table.
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADER, sizeof(SHADER_ENTRY), 8, nullptr, nullptr, nullptr, u"Shader"),
              0);
    // Code that passes the table search but is not a program the device takes.
    auto code = CompiledCode(80, true, 2);
    const int h = CreateHandle(HANDLE_TYPE_SHADER, 0, -1);
    SHADER_ENTRY* s = EntryOf<SHADER_ENTRY>(h);
    // The entry points into the local vector; the pointer is cleared before the type is
    // terminated.
    s->Code = code.data();
    s->CodeSize = 80;
    // Kinds 0 and 1 fail at the device's program creation and kind 2 is not handled; each returns
    // -1 with its own line, no device object and a constant count of 0.
    for (const auto& [kind, line] : {std::pair{0, "頂点シェーダーの作成に失敗しました"},
                                     std::pair{1, "ピクセルシェーダーの作成に失敗しました"},
                                     std::pair{2, "対応していないタイプのシェーダーを作成しようとしました"}}) {
        s->Kind = kind;
        int r = 0;
        const auto log = LogOf([&] { r = Graphics_D3D9_CreateShaderHandleObject(&s->Header, 0); });
        EXPECT_EQ(r, -1) << kind;
        EXPECT_TRUE(Has(log, line)) << kind;
        EXPECT_EQ(s->DeviceObject, nullptr);
        EXPECT_EQ(s->ConstantCount, 0);
    }
    s->Code = nullptr;
    EXPECT_EQ(TerminateHandleType(HANDLE_TYPE_SHADER), 0);
}

}  // namespace
}  // namespace d3d9_backend_test

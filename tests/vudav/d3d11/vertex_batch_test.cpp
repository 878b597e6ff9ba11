// The vertex batch on the facade's call trace: when it draws, what it drops,
// and the common buffers of caller-built vertices.
#include <gtest/gtest.h>

#include "host/testing.h"
#include "state_cache_fixture.h"
#include "test_support/d3d11_batch.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/screen_mode.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using namespace d3d11_batch_support;
using VertexBatchTest = D3D11StateCacheTest;
using Lines = std::vector<std::string>;

// Drives the Direct3D 11 vertex batch and the common vertex and index buffers, then checks the
// device call trace, one string per call. Calls() hands back what was recorded since it was last
// called, so a bare Calls() discards earlier calls before the step under test. Draws filters that
// trace to its draw lines. g_endRequest feeds the screen hook's end-request flag so one test can
// make flushes drop the batch. Each test puts back the globals it changes (blend state, suppress
// flag, failing map, pending count) before it ends.
inline int g_endRequest = 0;

// rfind with position 0 matches only a prefix, so both "Draw" and "DrawIndexed" lines are kept, in
// trace order.
std::vector<std::string> Draws(const std::vector<std::string>& calls) {
    std::vector<std::string> draws;
    for (const std::string& l : calls)
        if (l.rfind("Draw", 0) == 0) draws.push_back(l);
    return draws;
}

TEST_F(VertexBatchTest, AnEmptyFlushMapsAndDrawsNothingAndTheDimensionArgument) {
    ASSERT_NE(D3D11VertexBatch.MappedStart, nullptr);  // mapped since the initialisation
    // Unmapping by hand leaves the batch with no mapping and nothing pending, so the flush below
    // has to map again ("Map 0 4" once) without issuing any draw.
    D3D11_Unmap_ASync(D3D11StandardDrawVertexBuffer, 0, 0);
    D3D11VertexBatch.MappedStart = nullptr;
    Calls();
    D3D11VertexBatch.Dimension = 1;
    ASSERT_EQ(FlushBatch(), 0);
    const Lines calls = Calls();
    EXPECT_EQ(CountStarting(calls, "Map 0 4"), 1) << Joined(calls);
    EXPECT_TRUE(Draws(calls).empty());
    EXPECT_EQ(D3D11VertexBatch.WritePosition, D3D11VertexBatch.MappedStart);
    EXPECT_NE(D3D11VertexBatch.MappedStart, nullptr);
    EXPECT_EQ(D3D11VertexBatch.Dimension, 1);  // -1 keeps it
    // Passing 0 instead of -1 writes the dimension into the batch; the backend record's entry
    // below leaves it untouched, as -1 does.
    ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(0, 0), 0);
    EXPECT_EQ(D3D11VertexBatch.Dimension, 0);
    // The record's entry is the same flush.
    D3D11VertexBatch.Dimension = 1;
    EXPECT_EQ(GetDirect3D11GraphicsBackendAsBuilt()->RenderVertexBatch(0), 0);
    EXPECT_EQ(D3D11VertexBatch.Dimension, 1);
    D3D11VertexBatch.Dimension = 0;
}

TEST_F(VertexBatchTest, TheVertexColourTakesTheBlendParameterAsAlphaOutsideMode0) {
    struct Case {
        int mode, param;
        std::uint32_t colour;
    };
    // The RGB 0x10, 0x20, 0x30 packs as 0x102030 beneath the alpha. Mode 0 keeps alpha at 0xFF
    // whatever the parameter; modes 1 and 2 take the parameter as alpha, here 128 giving 0x80 and
    // 0 giving 0x00.
    for (const Case& c : {Case{0, 128, 0xFF102030u}, Case{1, 128, 0x80102030u}, Case{2, 0, 0x00102030u}}) {
        GraphicsDrawState.BlendMode = c.mode;
        GraphicsDrawState.BlendParam = c.param;
        ASSERT_EQ(GetDirect3D11GraphicsBackendAsBuilt()->RefreshDrawVertexColor(0x10, 0x20, 0x30), 0);
        EXPECT_EQ(D3D11VertexBatch.VertexColor, c.colour) << c.mode;
    }
    GraphicsDrawState.BlendMode = 0;
    GraphicsDrawState.BlendParam = 255;
}

TEST_F(VertexBatchTest, TheBatchDrawsWhenFullWhenTheTopologyChangesAndBeforeAStateChange) {
    ASSERT_EQ(D3D11_BatchVertexType(), 1);
    const std::uint32_t drawCalls = ScreenSettings.DrawCallCount;
    // A quad takes 6 vertices, so 389 quads leave 2334 pending and no draw. The 390th would make
    // 2340, more than the batch holds, so the 2334 are drawn first and the new quad starts a batch
    // of 6.
    for (int q = 0; q < 389; ++q) ASSERT_TRUE(WriteBatchQuad(0, 0, 8, 8)) << q;
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 2334);
    EXPECT_TRUE(Draws(Calls()).empty());
    ASSERT_TRUE(WriteBatchQuad(0, 0, 8, 8));  // the 390th
    EXPECT_EQ(Draws(Calls()), std::vector<std::string>{"Draw 2334 0"});
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
    // A line has another topology, so the 6 pending quad vertices are drawn before the two lines
    // add 4 vertices.
    ASSERT_TRUE(WriteBatchLine(0, 0, 8, 8));
    ASSERT_TRUE(WriteBatchLine(0, 8, 8, 0));
    EXPECT_EQ(Draws(Calls()), std::vector<std::string>{"Draw 6 0"});
    ASSERT_TRUE(WriteBatchQuad(0, 0, 8, 8));
    const Lines lineDraw = Calls();
    EXPECT_EQ(Draws(lineDraw), std::vector<std::string>{"Draw 4 0"});
    // Topology 2 is the line list, set for the 4 line vertices drawn before the next quad.
    EXPECT_EQ(CountStarting(lineDraw, "IASetPrimitiveTopology 2"), 1) << Joined(lineDraw);
    // A blend texture changes state: the quad before it is drawn first.
    host::ID3D11Texture2D* blend = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendTexture(blend, nullptr, 4, 4), 0);
    EXPECT_EQ(Draws(Calls()), std::vector<std::string>{"Draw 6 0"});
    // Four draws in all: 2334, 6, 4 and 6 vertices.
    EXPECT_EQ(ScreenSettings.DrawCallCount - drawCalls, 4u);
    Graphics_D3D11_StateCache_SetBlendTexture(nullptr, nullptr, 0, 0);
    D3D11_ReleaseTexture2D(blend);
}

TEST_F(VertexBatchTest, DroppedBatchesAreOverwrittenFromTheBufferStart) {
    VuDav::SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = [] { return g_window; };
    hooks.GetEndRequestFlag = [] { return g_endRequest; };
    VuDav::SetScreenNeighbourHooks(&hooks);
    struct Case {
        const char* name;
        int endRequest, suppress;
    };
    // Both cases make the flush throw the pending vertices away instead of drawing them.
    for (const Case& c : {Case{"end request", 1, 0}, Case{"suppressed by the blend graph", 0, 1}}) {
        g_endRequest = c.endRequest;
        D3D11StateCache.BatchSuppressDraw = c.suppress;
        for (int q = 0; q < 3; ++q) ASSERT_TRUE(WriteBatchQuad(0, 0, 8, 8)) << c.name;
        Calls();
        ASSERT_EQ(FlushBatch(), 0) << c.name;
        EXPECT_TRUE(Draws(Calls()).empty()) << c.name;
        EXPECT_EQ(D3D11VertexBatch.PendingCount, 0) << c.name;
        // The next quad must land at the buffer start: 6 vertices of 28 bytes put the write
        // position 168 bytes past MappedStart. The -1 makes a refused write fail the check.
        EXPECT_EQ(WriteBatchQuad(0, 0, 8, 8) ? D3D11VertexBatch.WritePosition - D3D11VertexBatch.MappedStart : -1,
                  6 * 28)
            << c.name;
        g_endRequest = 0;
        D3D11StateCache.BatchSuppressDraw = 0;
        D3D11VertexBatch.PendingCount = 0;
    }
}

TEST_F(VertexBatchTest, BadRequestsAreRefusedAndAFailedMapWritesNothing) {
    // More vertices than one batch of the type holds.
    EXPECT_EQ(D3D11_ReserveBatchVertices(2340, 4), nullptr);
    // Zero and negative counts are refused too, and none of the three adds to PendingCount.
    EXPECT_EQ(D3D11_ReserveBatchVertices(0, 4), nullptr);
    EXPECT_EQ(D3D11_ReserveBatchVertices(-6, 4), nullptr);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
    // A queued flush asked from the main thread itself.
    ASSERT_TRUE(WriteBatchQuad(0, 0, 8, 8));
    Calls();
    // A queued flush (second argument 1) returns -1 and leaves the 6 vertices pending.
    EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 1), -1);
    EXPECT_TRUE(Draws(Calls()).empty());
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
    // The map after the draw fails: nothing more is written until one succeeds.
    host::SetD3D11MapFailingForTesting(true);
    // The draw still goes out, but the map after it fails, so MappedStart is null and later writes
    // are refused; a flush with nothing written draws nothing.
    ASSERT_EQ(FlushBatch(), 0);
    EXPECT_EQ(Draws(Calls()), std::vector<std::string>{"Draw 6 0"});
    EXPECT_EQ(D3D11VertexBatch.MappedStart, nullptr);
    EXPECT_FALSE(WriteBatchQuad(0, 0, 8, 8));
    EXPECT_EQ(FlushBatch(), 0);
    EXPECT_TRUE(Draws(Calls()).empty());
    host::SetD3D11MapFailingForTesting(false);
    // Once maps work again the next quad is accepted and counted.
    EXPECT_TRUE(WriteBatchQuad(0, 0, 8, 8));
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
    // Caller vertices that cannot be drawn.
    const std::vector<std::uint8_t> vertices(100 * 88);
    struct Case {
        const char* name;
        int type, count;
        const void* data;
    };
    for (const Case& c : {Case{"type 7", 7, 4, vertices.data()}, Case{"type -1", -1, 4, vertices.data()},
                          Case{"no vertices", 0, 0, vertices.data()}, Case{"null", 0, 4, nullptr},
                          Case{"count past every size", 6, 0x7FFFFFFF, vertices.data()}}) {
        EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(c.type, 4, c.data, c.count, 1), -1) << c.name;
    }
    const std::uint16_t indices[3] = {0, 1, 2};
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_DrawIndexed(1, 4, vertices.data(), 3, indices, 3,
                                                            host::DXGI_FORMAT_R8G8B8A8_UNORM, 1),
              -1);
    EXPECT_TRUE(Draws(Calls()).empty());
    // Emptying the batch first keeps its own draw out of the trace, so any draw seen after the
    // failed map would come from the common buffer.
    FlushBatch();
    Calls();
    host::SetD3D11MapFailingForTesting(true);
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 3, 1), -1);
    host::SetD3D11MapFailingForTesting(false);
    EXPECT_TRUE(Draws(Calls()).empty());
}

TEST_F(VertexBatchTest, CommonBuffersGrowWithHeadroomAndAreReused) {
    FlushBatch();
    std::vector<std::uint8_t> vertices(2000 * 20);
    Calls();
    // Type 0 vertices take 20 bytes: 100 of them are 2000 bytes, and the buffer is made with 16384
    // bytes of headroom, 18384 in all.
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 100, 1), 0);
    EXPECT_EQ(D3D11CommonVertexBufferCapacity, 18384);
    Lines calls = Calls();
    EXPECT_EQ(CountStarting(calls, "CreateBuffer"), 1) << Joined(calls);
    EXPECT_EQ(Draws(calls), std::vector<std::string>{"Draw 100 0"});
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 919, 1), 0);  // 18,380 bytes
    EXPECT_EQ(CountStarting(Calls(), "CreateBuffer"), 0);
    // 920 vertices need 18400 bytes, past 18384, so the buffer is made again at 18400 + 16384 =
    // 34784.
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 920, 1), 0);  // 18,400
    EXPECT_EQ(D3D11CommonVertexBufferCapacity, 34784);
    // A buffer that cannot be made: logged, -1, nothing drawn; the next try makes it.
    host::SetD3D11OutOfMemoryAtForTesting(1);
    Calls();
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 2000, 1), -1);
    EXPECT_TRUE(Draws(Calls()).empty());
    EXPECT_EQ(D3D11CommonVertexBufferCapacity, 0);
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(0, 4, vertices.data(), 2000, 1), 0);
}

TEST_F(VertexBatchTest, IndexedDrawsCopyBothAndASecondLikeCallMakesNoStateCall) {
    FlushBatch();
    std::vector<std::uint8_t> vertices(16 * 28);
    std::vector<std::uint16_t> indices(30);
    std::vector<std::uint32_t> wide(30);
    Calls();
    // 16 type-1 vertices of 28 bytes are 448 bytes and 30 16-bit indices are 60, the lower bounds
    // checked below.
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_DrawIndexed(1, 4, vertices.data(), 16, indices.data(), 30,
                                                            host::DXGI_FORMAT_R16_UINT, 1),
              0);
    EXPECT_EQ(Draws(Calls()), std::vector<std::string>{"DrawIndexed 30 0 0"});
    EXPECT_GE(D3D11CommonVertexBufferCapacity, 448);
    EXPECT_GE(D3D11CommonIndexBufferCapacity, 60);
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_DrawIndexed(1, 4, vertices.data(), 16, indices.data(), 30,
                                                            host::DXGI_FORMAT_R16_UINT, 1),
              0);
    const Lines second = Calls();
    // The state cache already holds both buffers and the index format, so the repeat only maps and
    // unmaps each buffer and draws, with no binding calls.
    EXPECT_EQ(second, (Lines{"Map 0 4", "Unmap 0", "Map 0 4", "Unmap 0", "DrawIndexed 30 0 0"})) << Joined(second);
    // The same buffer with wider indices is bound again with their format.
    ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_DrawIndexed(1, 4, vertices.data(), 16, wide.data(), 30,
                                                            host::DXGI_FORMAT_R32_UINT, 1),
              0);
    const Lines third = Calls();
    EXPECT_EQ(CountStarting(third, "IASetIndexBuffer"), 1) << Joined(third);
    EXPECT_EQ(D3D11StateCache.IndexFormat, host::DXGI_FORMAT_R32_UINT);
    // Releasing the index buffer also clears the cache's binding and the capacity, so the next
    // indexed draw creates and binds it again.
    Graphics_D3D11_CommonIndexBuffer_Release();
    EXPECT_EQ(D3D11StateCache.IndexBuffer, nullptr);
    EXPECT_EQ(D3D11CommonIndexBufferCapacity, 0);
}

}  // namespace
}  // namespace d3d11_backend_test

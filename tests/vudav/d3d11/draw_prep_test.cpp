// The draw preparation: which state groups follow the front end for each
// kind of draw, the neutral settings for the rest, and when it is skipped.
#include <gtest/gtest.h>

#include "state_cache_fixture.h"
#include "test_support/d3d11_batch.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/transform.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using DrawPrepTest = D3D11StateCacheTest;
using Lines = std::vector<std::string>;

class DrawPreparation : public DrawPrepTest {
protected:
    // Sets the front-end draw state to a neutral baseline whose values the tests below change one
    // field at a time.
    void SetUp() override {
        DrawPrepTest::SetUp();
        ResetFrontRecords();
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        const std::int32_t z2[4] = {0, 0, 4, 0}, z3[4] = {1, 1, 4, 0};
        std::copy(z2, z2 + 4, s.ZBuffer2D);
        std::copy(z3, z3 + 4, s.ZBuffer3D);
        s.FillMode = static_cast<std::int32_t>(host::D3D11_FILL_SOLID);
        s.CullMode = 0;
        s.BlendMode = 0;
        std::fill(std::begin(s.CustomBlend), std::end(s.CustomBlend), 0);
        // Alpha test mode -1 and address mode 3 on every stage are the values a shape draw returns
        // to, as the checks below show.
        s.AlphaTestMode = -1;
        s.AlphaTestRef = 0;
        s.TextureFilter = 0;
        // Taking the cache's own anisotropy means preparation sees no change there.
        s.MaxAnisotropy = C().CommonAnisotropy;
        s.FogEnable = 0;
        for (int i = 0; i < kTextureStageCount; ++i) s.AddressU[i] = s.AddressV[i] = 3;
    }
    void TearDown() override {
        ResetFrontRecords();
        DrawPrepTest::TearDown();
    }
    // The front end's lighting, material and texture transform as loaded.
    static void ResetFrontRecords() {
        LightSystemState.LightingOff = 0;
        LightSystemState.LightsChanged = 0;
        LightSystemState.MaterialChanged = 0;
        TransformState.TextureTransformApplied = 1;
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        s.IgnoreColor = s.KeepDestAlpha = s.SpecularOff = s.MaterialDiffuse = s.MaterialSpecular = 0;
    }
    static D3D11_STATE_CACHE& C() { return D3D11StateCache; }
    // As a draw body does: prepare only when needed, then one quad.
    static bool Draw(std::uint32_t flags) {
        const bool prepared = D3D11_DrawNeedsPreparation(flags);
        if (prepared) Graphics_D3D11_PrepareDraw(flags);
        EXPECT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 8, 8));
        return prepared;
    }
};

TEST_F(DrawPreparation, LikeGraphDrawsPrepareTwiceAndShareOneBatch) {
    host::ID3D11Texture2D* texture = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(texture, nullptr), 0);
    // Flushing and clearing DrawSettingsChanged start the batch empty with nothing pending.
    d3d11_batch_support::FlushBatch();
    DrawSettingsChanged = 0;
    const std::uint32_t graph = DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH | DRAW_SETUP_IMAGE_ALPHA;
    EXPECT_TRUE(Draw(graph));
    Calls();
    EXPECT_TRUE(Draw(graph));  // the blend applier asked once more
    EXPECT_FALSE(Draw(graph));
    // Three quads of 6 vertices each make 18 pending vertices.
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 18);
    const Lines calls = Calls();
    // Neither preparation flushed the batch: no draw reached the device.
    EXPECT_EQ(CountStarting(calls, "Draw"), 0);
    d3d11_batch_support::FlushBatch();
    // The flush sends all three quads as one draw of 18 vertices.
    EXPECT_EQ(CountStarting(Calls(), "Draw 18"), 1);
    Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    D3D11_ReleaseTexture2D(texture);
}

TEST_F(DrawPreparation, TransparencyFlagsFollowModeFilterAndPlacement) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        int mode, filter;
        int alphaBlend, alphaTest;
    };
    // Cases for an alpha-tested image: bilinear filtering at a fractional position blends, while
    // whole-pixel placement, nearest filtering or mode 8 tests instead, mode 1 blends, and without
    // the image alpha flag or the transparent flag neither is set.
    const std::uint32_t tested = DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH | DRAW_SETUP_IMAGE_ALPHA_TEST;
    const Case cases[] = {
        {"tested image, bilinear, float position", tested, 0, 1, 1, 0},
        {"tested image, bilinear, whole pixels", tested | DRAW_SETUP_PIXEL_EXACT, 0, 1, 0, 1},
        {"tested image, nearest", tested, 8, 0, 0, 1},
        {"tested image in mode 1", tested | DRAW_SETUP_PIXEL_EXACT, 1, 0, 1, 0},
        {"no alpha, not tested", DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH, 0, 0, 0, 0},
        {"alpha image without transparency", DRAW_SETUP_GRAPH | DRAW_SETUP_IMAGE_ALPHA, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        GraphicsDrawState.BlendMode = c.mode;
        GraphicsDrawState.TextureFilter = c.filter;
        Graphics_D3D11_PrepareDraw(c.flags);
        EXPECT_EQ(C().AlphaBlendTrans, c.alphaBlend) << c.name;
        EXPECT_EQ(C().AlphaTestTrans, c.alphaTest) << c.name;
        EXPECT_EQ(C().BlendMode, c.mode) << c.name;
        EXPECT_EQ(C().DrawMode, c.filter) << c.name;
        // The cache records the blend mode, filter and draw flags of each preparation.
        EXPECT_EQ(C().LastDrawSetupFlags, c.flags) << c.name;
    }
}

TEST_F(DrawPreparation, AShapeAfterA3DDrawReturnsToTheNeutralSettings) {
    GraphicsDrawState.CullMode = 1;
    GraphicsDrawState.FogEnable = 1;
    GraphicsDrawState.AddressU[2] = GraphicsDrawState.AddressV[2] = 1;  // wrap
    GraphicsDrawState.AddressU[3] = 1;
    GraphicsDrawState.AddressV[3] = 2;  // mirror
    const std::uint32_t model = DRAW_SETUP_LIGHTING | DRAW_SETUP_DEPTH_3D | DRAW_SETUP_CULL | DRAW_SETUP_FOG |
                                DRAW_SETUP_ADDRESS | DRAW_SETUP_SPECULAR;
    // Stage 3's W address mode is kept so the check can show it untouched.
    const auto w3 = C().SamplerDesc[3].AddressW;
    Graphics_D3D11_PrepareDraw(model);
    EXPECT_EQ(C().RasterizerDesc.CullMode, host::D3D11_CULL_BACK);
    EXPECT_EQ(C().DepthStencilDesc.DepthEnable, 1);
    EXPECT_EQ(C().DepthStencilDesc.DepthWriteMask, 1u);
    EXPECT_EQ(C().FogEnable, 1);
    EXPECT_EQ(C().Lighting, 1);
    EXPECT_EQ(C().SpecularEnable, 1);
    // Stage 2 asks for the same mode on U and V, so all three axes take it; stage 3's differ, so
    // only U and V are set and W stays.
    EXPECT_EQ(static_cast<int>(C().SamplerDesc[2].AddressW), 1);  // one mode for all three axes
    EXPECT_EQ(static_cast<int>(C().SamplerDesc[3].AddressU), 1);
    EXPECT_EQ(static_cast<int>(C().SamplerDesc[3].AddressV), 2);
    EXPECT_EQ(C().SamplerDesc[3].AddressW, w3);  // set axis by axis
    // A shape draw restores no culling, no depth, fog, lighting or specular, and address mode 3 on
    // stages 0 to 3.
    Graphics_D3D11_PrepareDraw(DRAW_SETUP_SHAPE);
    EXPECT_EQ(C().RasterizerDesc.CullMode, host::D3D11_CULL_NONE);
    EXPECT_EQ(C().DepthStencilDesc.DepthEnable, 0);
    EXPECT_EQ(C().DepthStencilDesc.DepthWriteMask, 0u);
    EXPECT_EQ(C().FogEnable, 0);
    EXPECT_EQ(C().Lighting, 0);
    EXPECT_EQ(C().SpecularEnable, 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(static_cast<int>(C().SamplerDesc[s].AddressU), 3) << s;
        EXPECT_EQ(static_cast<int>(C().SamplerDesc[s].AddressV), 3) << s;
    }
    // Depth writes asked for without the depth test: both end up off.
    GraphicsDrawState.ZBuffer3D[0] = 0;
    // Even after a model draw turned them on, depth writes are off whenever the depth test is off.
    Graphics_D3D11_PrepareDraw(model);
    Graphics_D3D11_PrepareDraw(DRAW_SETUP_DEPTH_3D);
    EXPECT_EQ(C().DepthStencilDesc.DepthEnable, 0);
    EXPECT_EQ(C().DepthStencilDesc.DepthWriteMask, 0u);
}

TEST_F(DrawPreparation, KeepingTheBlendLeavesModeTestAndProgram) {
    // A shape preparation has put a pixel shader in the cache.
    Graphics_D3D11_PrepareDraw(DRAW_SETUP_SHAPE);
    host::ID3D11PixelShader* shader = C().PixelShader;
    ASSERT_NE(shader, nullptr);
    GraphicsDrawState.BlendMode = 2;
    GraphicsDrawState.AlphaTestMode = 7;
    // With DRAW_SETUP_KEEP_BLEND the blend mode, alpha test and pixel shader stay as they were,
    // despite the front end's new values.
    Graphics_D3D11_PrepareDraw(DRAW_SETUP_SHAPE | DRAW_SETUP_KEEP_BLEND);
    EXPECT_EQ(C().BlendMode, 0);
    EXPECT_EQ(C().AlphaTestMode, -1);
    EXPECT_EQ(C().PixelShader, shader);
    // Without the flag all three follow the front end, including the blend mode in BlendParams[0].
    Graphics_D3D11_PrepareDraw(DRAW_SETUP_SHAPE);
    EXPECT_EQ(C().BlendMode, 2);
    EXPECT_EQ(C().AlphaTestMode, 7);
    EXPECT_EQ(C().BlendParams[0], 2);
}

}  // namespace
}  // namespace d3d11_backend_test

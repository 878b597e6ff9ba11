// A model's begin and end on Direct3D 11: what the begin puts into the
// state cache and the constants, the 2-D draw's cached choices it spoils,
// and the end giving the front end's world matrix back.
#include <cstring>

#include "state_cache_fixture.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_model_draw.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

// A fixture and two tests for the Direct3D 11 model draw's begin and end hooks. SetUp saves the
// global graphics-system and transform state, marks the device in use and resets the transform;
// TearDown puts both saved states back before the base teardown. The begin test fills a MODEL for
// each case, calls the begin hook and reads the state cache, the pixel-shader constants and the
// transform flags. The end test loads a mesh world matrix, then a different front-end world, and
// checks what the end hook leaves in the vertex-shader world registers.
class D3D11ModelDraw : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        // Nothing is saved or changed when the base setup has already failed fatally.
        if (HasFatalFailure()) return;
        keptSystem_ = GraphicsSystemState;
        keptTransform_ = TransformState;
        GraphicsSystemState.DeviceInUse = 1;
        ResetTransformState();
    }
    void TearDown() override {
        GraphicsSystemState = keptSystem_;
        TransformState = keptTransform_;
        D3D11StateCacheTest::TearDown();
    }
    GRAPHICS_SYSTEM_STATE keptSystem_{};
    TRANSFORM_STATE keptTransform_{};
};

TEST_F(D3D11ModelDraw, BeginPreparesTheDeviceFromTheModel) {
    struct Case {
        int depthEnable, depthWrite, depthFunc, depthBias, wireframe, anisotropy, multiply;
        unsigned fillMode;
    } cases[] = {{1, 1, 4, 2, 0, 4, 1, 3}, {0, 0, 8, 0, 1, 1, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depthFunc);
        MODEL model{};
        model.DepthEnable = c.depthEnable;
        model.DepthWrite = c.depthWrite;
        model.DepthFunc = c.depthFunc;
        model.DepthBias = c.depthBias;
        model.Wireframe = static_cast<std::uint8_t>(c.wireframe);
        model.MaxAnisotropy = c.anisotropy;
        model.MultiplyAlphaToColor = static_cast<std::uint8_t>(c.multiply);
        // Non-default seeds let the checks see the begin hook overwrite them: WorldIsIdentity goes
        // from 1 to 0, both changed flags from 0 to 1, and the alpha test from 5 and 99 to -1 and
        // 0.
        ModelDrawValues.WorldIsIdentity = 1;
        D3D11StateCache.StateChanged = D3D11StateCache.TextureChanged = 0;
        D3D11StateCache.AlphaTestMode = 5;
        D3D11StateCache.AlphaTestRef = 99;
        ASSERT_EQ(Graphics_D3D11_Model_BeginDraw(&model), 0);
        const D3D11_STATE_CACHE& s = D3D11StateCache;
        EXPECT_EQ(s.DepthStencilDesc.DepthEnable, c.depthEnable);
        EXPECT_EQ(static_cast<int>(s.DepthStencilDesc.DepthWriteMask), c.depthWrite);
        EXPECT_EQ(static_cast<int>(s.DepthStencilDesc.DepthFunc), c.depthFunc);
        EXPECT_EQ(s.RasterizerDesc.DepthBias, c.depthBias);
        EXPECT_EQ(static_cast<unsigned>(s.RasterizerDesc.FillMode), c.fillMode);
        for (int sampler = 0; sampler < 3; ++sampler)
            EXPECT_EQ(static_cast<int>(s.SamplerDesc[sampler].MaxAnisotropy), c.anisotropy) << sampler;
        EXPECT_EQ(s.DrawMode, 3);
        EXPECT_EQ(s.AlphaTestMode, -1);
        EXPECT_EQ(s.AlphaTestRef, 0);
        EXPECT_EQ(s.StateChanged, 1);
        EXPECT_EQ(s.TextureChanged, 1);
        EXPECT_EQ(ModelDrawValues.WorldIsIdentity, 0);
        EXPECT_EQ(TransformState.WorldApplied, 0);
        EXPECT_EQ(TransformState.Draw3DMode, 0);
        // The alpha-ref register's first component is 1 when alpha is multiplied into colour, else
        // 0.
        EXPECT_EQ(Register(ConstantBufferBasePS, VD_CB_ALPHA_REF)[0], c.multiply ? 1.0f : 0.0f);
    }
}

TEST_F(D3D11ModelDraw, TheEndGivesTheFrontEndsWorldMatrixBack) {
    FLOAT4X4 mesh{};
    // With a diagonal of 3, stale mesh values would show as 3s; the front-end entries are r*4+c,
    // for example 9 at row 2, column 1.
    for (int i = 0; i < 4; ++i) mesh.m[i][i] = 3.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldMatrix(&mesh), 0);
    FLOAT4X4& world = TransformState.WorldF;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) world.m[r][c] = static_cast<float>(r * 4 + c);
    ASSERT_EQ(Graphics_D3D11_Model_EndDraw(), 0);
    // Register VD_CB_WORLD+c holds column c of the front-end world, one row per component, so only
    // three registers are read.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(Register(ConstantBufferBaseVS, VD_CB_WORLD + c)[r], world.m[r][c]) << r << " " << c;
    const GRAPHICS_BACKEND* b = GetDirect3D11GraphicsBackend();
    EXPECT_NE(b->Graphics_Platform_Model_BeginDraw, nullptr);
    EXPECT_NE(b->Graphics_Platform_Model_EndDraw, nullptr);
}

}  // namespace
}  // namespace d3d11_backend_test

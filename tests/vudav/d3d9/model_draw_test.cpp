// A model's begin on Direct3D 9: what it puts into the state cache, the
// constant set and the front end's transform marks, the world matrices in
// the vertex registers from 94, and the 2-D draw after it setting its own
// draw mode, alpha test and matrices again.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d9_draw_fixture.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_model_draw.h"
#include "vudav/d3d9/d3d9_shape.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"

namespace d3d9_backend_test {
namespace {

// Fixture that saves the system and transform state before switching to the Direct3D 9 back end
// and puts both back in TearDown before the base fixture's own teardown, so the flags set here and
// the marks a model begin leaves do not reach later tests.
class D3d9ModelDraw : public D3d9DrawTest {
protected:
    void SetUp() override {
        D3d9DrawTest::SetUp();
        // A fatal failure in the base set-up stops here, so no back end is chosen and no state is
        // changed for a device that was never made.
        if (HasFatalFailure()) return;
        keptSystem_ = GraphicsSystemState;
        keptTransform_ = TransformState;
        ASSERT_EQ(SetGraphicsBackend(GetDirect3D9GraphicsBackend()), 0);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_D3D9;
        GraphicsSystemState.DeviceInUse = 1;
        ResetTransformState();
    }
    void TearDown() override {
        GraphicsSystemState = keptSystem_;
        TransformState = keptTransform_;
        D3d9DrawTest::TearDown();
        SetGraphicsBackend(nullptr);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    }
    // Reads one float of a register from the constant set's own area values: each register holds
    // four 4-byte components, so component c starts 4 * c bytes in, and memcpy reinterprets those
    // bytes without an aliasing cast.
    static float Register(int kind, int area, int reg, int component) {
        float v;
        std::memcpy(&v, D3D9ShaderConstants.Areas[kind][area].Values[reg] + 4 * component, 4);
        return v;
    }
    // Asks the device itself rather than the state cache, so the checks see what actually reached
    // the device.
    static host::DWORD DeviceState(host::D3DRENDERSTATETYPE state) {
        host::DWORD v = 0;
        D3D9DeviceData.Device->GetRenderState(state, &v);
        return v;
    }
    static host::DWORD Sampler0(host::D3DSAMPLERSTATETYPE type) {
        host::DWORD v = 0;
        D3D9DeviceData.Device->GetSamplerState(0, type, &v);
        return v;
    }

    GRAPHICS_SYSTEM_STATE keptSystem_{};
    TRANSFORM_STATE keptTransform_{};
};

// Runs two models through the begin: the first has depth on with wireframe off and expects fill
// mode 3, and the second has depth off with wireframe on and expects fill mode 2; these are the
// solid and wireframe values of the Direct3D 9 fill modes.
TEST_F(D3d9ModelDraw, BeginPreparesTheDeviceFromTheModel) {
    // Direct3D 9 has no end of its own; the begin is the back end's entry.
    EXPECT_NE(GetDirect3D9GraphicsBackend()->Graphics_Platform_Model_BeginDraw, nullptr);
    EXPECT_EQ(GetDirect3D9GraphicsBackend()->Graphics_Platform_Model_EndDraw, nullptr);
    struct Case {
        int depthEnable, depthWrite, depthFunc, depthBias, wireframe, anisotropy, multiply;
        int additive[3];
        int fillMode;
    } cases[] = {{1, 1, 4, 2, 0, 4, 1, {10, 20, 30}, 3}, {0, 0, 8, 0, 1, 1, 0, {255, 0, 0}, 2}};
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
        for (int i = 0; i < 3; ++i) GraphicsDrawState.AdditiveColor[i] = c.additive[i];
        // Both flags are given the value the begin should not leave, so the checks further down
        // can only pass if the begin itself changed them.
        ModelDrawValues.WorldIsIdentity = 1;
        D3D9StateCache.StateChanged = 0;
        ASSERT_EQ(Graphics_Platform_Model_BeginDraw(&model), 0);
        const D3D9_STATE_CACHE& s = D3D9StateCache;
        // Mask 5 is bits 0 and 2, so the begin leaves constant areas 0 and 2 in use.
        EXPECT_EQ(D3D9ShaderConstants.UseAreaMask, 5);
        EXPECT_EQ(s.SceneOpen, 1);
        EXPECT_EQ(s.DepthEnable, c.depthEnable);
        EXPECT_EQ(s.DepthWrite, c.depthWrite);
        EXPECT_EQ(s.DepthFunc, c.depthFunc);
        EXPECT_EQ(s.DepthBias, c.depthBias);
        EXPECT_EQ(s.ShadeMode, 2);
        EXPECT_EQ(s.FillMode, c.fillMode);
        // The model's anisotropy is expected on each of the first three samplers.
        for (int sampler = 0; sampler < 3; ++sampler) EXPECT_EQ(s.Anisotropy[sampler], c.anisotropy) << sampler;
        EXPECT_EQ(s.DrawMode, 3);
        EXPECT_EQ(D3D9BlendParams.Request.AlphaTestMode, -1);
        EXPECT_EQ(D3D9BlendParams.Request.AlphaTestRef, 0);
        EXPECT_EQ(s.StateChanged, 1);
        EXPECT_EQ(ModelDrawValues.WorldIsIdentity, 0);
        EXPECT_EQ(TransformState.WorldApplied, 0);
        EXPECT_EQ(TransformState.Draw3DMode, 0);
        // Pixel register 22 in area 0 carries the multiply flag as 1 or 0 in component 0 and the
        // additive colour scaled to 0..1 in components 1 to 3; for example 10 becomes 10 / 255,
        // about 0.039.
        EXPECT_EQ(Register(3, 0, 22, 0), c.multiply ? 1.0f : 0.0f);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Register(3, 0, 22, 1 + i), c.additive[i] / 255.0f) << i;
    }
}

// The device's alpha test and sampler 0 minification filter are recorded after a plain 2-D fill; a
// model begin and a material then change them, and the next 2-D fill must bring back the recorded
// values.
TEST_F(D3d9ModelDraw, TheNext2DDrawSetsItsOwnDrawModeAlphaTestAndMatrices) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    s.TextureFilter = 0;
    s.Matrices2DApplied = 0;
    ASSERT_EQ(ApplyDraw2DMatrices(), 0);
    ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4, 0xFFFFFF), 0);
    const host::DWORD alphaTest = DeviceState(host::D3DRS_ALPHATESTENABLE);
    const host::DWORD minFilter = Sampler0(host::D3DSAMP_MINFILTER);

    MODEL model{};
    model.DepthFunc = 4;
    model.MaxAnisotropy = 1;
    // The back end's own begin is called here rather than the generic entry used in the test
    // above.
    ASSERT_EQ(Graphics_D3D9_Model_BeginDraw(&model), 0);
    // The 3-D projection went to the device: the 2-D one must come again.
    EXPECT_EQ(s.Matrices2DApplied, 0);
    EXPECT_EQ(TransformState.ProjectionApplied, 1);
    // What a material does: its own alpha test, filters one by one.
    D3D9_BLEND_INFO blend{};
    blend.AlphaTestEnable = 1;
    blend.AlphaFunc = 5;
    blend.AlphaRef = 128;
    blend.AlphaBlendEnable = 0;
    blend.SeparateAlphaBlendEnable = 0;
    blend.TextureFactor = 0xFFFFFFFFu;
    blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
    blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
    blend.StageCount = 1;
    blend.Stages[0].ResultToTemp = -1;
    blend.Stages[0].AlphaOp = blend.Stages[0].ColorOp = 2;
    blend.Stages[0].AlphaArg1 = blend.Stages[0].ColorArg1 = 0;
    blend.Stages[0].AlphaArg2 = blend.Stages[0].ColorArg2 = -1;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&blend, 0, 0, 0), 0);
    // Changes sampler 0's minification filter to 2, as the check just below confirms, so the later
    // 2-D draw has to undo it.
    ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(0, 17, 2), 0);
    ASSERT_EQ(DeviceState(host::D3DRS_ALPHATESTENABLE), 1u);
    ASSERT_EQ(Sampler0(host::D3DSAMP_MINFILTER), 2u);

    ASSERT_EQ(ApplyDraw2DMatrices(), 0);
    EXPECT_EQ(s.Matrices2DApplied, 1);
    ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 4, 4, 0xFFFFFF), 0);
    // Draw mode 0 marks the 2-D path; the model begin left it at 3.
    EXPECT_EQ(D3D9StateCache.DrawMode, 0);
    EXPECT_EQ(DeviceState(host::D3DRS_ALPHATESTENABLE), alphaTest);
    EXPECT_EQ(Sampler0(host::D3DSAMP_MINFILTER), minFilter);
}

// Passes two matrices more than the maximum, but only the first kModelMaxDrawMatrices are checked.
// Each 3x4 matrix takes three vertex registers of area 2, four floats per register: float i of
// matrix m goes to register 94 + 3m + i / 4, component i % 4. For example m = 1 and i = 5 give
// register 98, component 1, which holds 105.
TEST_F(D3d9ModelDraw, WorldMatricesFillTheRegistersFrom94ThreeEach) {
    float matrices[kModelMaxDrawMatrices + 2][12];
    for (int m = 0; m < kModelMaxDrawMatrices + 2; ++m)
        for (int i = 0; i < 12; ++i) matrices[m][i] = static_cast<float>(m * 100 + i);
    Graphics_D3D9_Model_SetMatrixRegisters(&matrices[0][0], kModelMaxDrawMatrices + 2);
    for (int m = 0; m < kModelMaxDrawMatrices; ++m)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(Register(0, 2, 94 + 3 * m + i / 4, i % 4), matrices[m][i]) << m << " " << i;
}

// The list has no holder at first, so it takes the base's vertex offset and the buffer from the
// base's record, Objects[1] for Direct3D 9. A holder without a buffer still gives offset 40. Once
// the holder has its own buffer, the offset is 0 and the holder's buffer is used. With neither a
// holder nor a record, no buffer is returned.
TEST_F(D3d9ModelDraw, BaseVertexAndBufferFollowTheListsOwner) {
    MODEL_VERTEX_BUFFER record{};
    int shared = 0, own = 0;
    record.Objects[1] = &shared;
    MODEL_TRIANGLE_LIST_BASE base{};
    base.BaseVertex = 40;
    base.VertexBuffer = &record;
    MODEL_TRIANGLE_LIST_HOLDER holder{};
    MODEL_TRIANGLE_LIST list{};
    EXPECT_EQ(ModelListBaseVertex(list, base), 40);
    EXPECT_EQ(ModelListVertexBuffer(list, base, GRAPHICS_API_TYPE_D3D9), &shared);
    list.Holder = &holder;
    EXPECT_EQ(ModelListBaseVertex(list, base), 40);
    holder.Buffer = &own;
    EXPECT_EQ(ModelListBaseVertex(list, base), 0);
    EXPECT_EQ(ModelListVertexBuffer(list, base, GRAPHICS_API_TYPE_D3D9), &own);
    base.VertexBuffer = nullptr;
    list.Holder = nullptr;
    EXPECT_EQ(ModelListVertexBuffer(list, base, GRAPHICS_API_TYPE_D3D9), nullptr);
    const std::uint32_t before = ScreenSettings.DrawCallCount;
    // Each counted draw call adds exactly one to the screen's draw-call count.
    CountModelDrawCall();
    EXPECT_EQ(ScreenSettings.DrawCallCount, before + 1);
}

}  // namespace
}  // namespace d3d9_backend_test

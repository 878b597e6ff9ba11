// The per-mode blend table as each row reaches the device, and the blend
// applier's choice of blend row, alpha test, factor colour, texture views
// and pixel program from the draw-blend settings.
#include <gtest/gtest.h>

#include "state_cache_fixture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_wrappers.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using BlendApplierTest = D3D11StateCacheTest;

// Factors by their device numbers: 1 zero, 2 one, 3 source colour, 4 its
// inverse, 5 source alpha, 6 its inverse, 7 destination alpha, 8 its
// inverse, 9 destination colour, 10 its inverse. Operations: 1 add, 3
// reversed subtract.
struct ExpectedRow {
    // One row per blend mode: shader variant, blend enable, colour source and destination factors
    // and operation, the same three for alpha, and whether the mode gets the automatic alpha test.
    int variant, enable, src, dest, op, srcAlpha, destAlpha, opAlpha, autoTest;
};
// Rows cover modes 0 to 32. For example, row 1 adds source alpha (5) and its inverse (6), row 3
// takes the inverse destination colour (10) against zero (1), and row 16 reverse-subtracts (3)
// source alpha against one (5, 2).
constexpr ExpectedRow kRows[33] = {
    {0, 0, 2, 1, 1, 2, 1, 1, 1}, {0, 1, 5, 6, 1, 5, 6, 1, 1},  {0, 1, 5, 2, 1, 5, 2, 1, 1},
    {0, 1, 10, 1, 1, 8, 1, 1, 1}, {0, 1, 1, 3, 1, 1, 5, 1, 0}, {0, 1, 5, 2, 1, 5, 2, 1, 1},
    {0, 0, 2, 1, 1, 2, 1, 1, 1}, {0, 0, 2, 1, 1, 2, 1, 1, 1},  {0, 1, 1, 2, 1, 1, 2, 1, 0},
    {0, 1, 10, 1, 1, 8, 1, 1, 0}, {2, 1, 5, 6, 1, 5, 6, 1, 1}, {1, 1, 1, 3, 1, 1, 5, 1, 1},
    {3, 1, 5, 6, 1, 5, 6, 1, 1}, {3, 1, 5, 2, 1, 5, 2, 1, 1},  {0, 1, 2, 1, 1, 2, 1, 1, 0},
    {0, 1, 2, 6, 1, 2, 6, 1, 0}, {0, 1, 5, 2, 3, 5, 2, 3, 1},  {4, 1, 2, 6, 1, 2, 6, 1, 1},
    {4, 1, 2, 2, 1, 2, 2, 1, 1}, {4, 1, 2, 2, 3, 2, 2, 3, 1},  {5, 1, 2, 6, 1, 2, 6, 1, 1},
    {6, 1, 2, 6, 1, 2, 6, 1, 1}, {6, 1, 2, 2, 1, 2, 2, 1, 1},  {0, 1, 1, 1, 1, 1, 1, 1, 0},
    {0, 1, 2, 6, 1, 2, 6, 1, 0}, {0, 1, 2, 2, 1, 1, 2, 1, 0},  {0, 1, 9, 6, 1, 1, 2, 1, 0},
    {0, 1, 1, 4, 1, 1, 6, 1, 0}, {0, 1, 5, 6, 1, 2, 6, 1, 0},  {0, 1, 5, 2, 1, 2, 2, 1, 0},
    {0, 1, 9, 6, 1, 6, 6, 1, 0}, {0, 1, 2, 4, 1, 4, 4, 1, 0},  {0, 1, 5, 6, 1, 5, 6, 1, 0},
};

// Reads the description of the cache's current blend object; with no object it returns a zeroed
// description, which fails every row whose enable is 1.
host::D3D11_RENDER_TARGET_BLEND_DESC CommittedTarget(int slot) {
    host::D3D11_BLEND_DESC d{};
    if (D3D11StateCache.Blend) D3D11StateCache.Blend->GetDesc(&d);
    return d.RenderTarget[slot];
}

TEST_F(BlendApplierTest, EveryRowCommitsItsDescriptionFromItsPoolSlot) {
    for (int mode = 0; mode < 33; ++mode) {
        const ExpectedRow& r = kRows[mode];
        EXPECT_EQ(D3D11_BlendShaderVariant(mode), r.variant) << mode;
        EXPECT_EQ(D3D11BlendTable[mode].AutoAlphaTest, r.autoTest) << mode;
        if (mode == 32) continue;  // built from the custom values
        for (int keep : {0, 1}) {
            // The last argument asks for the form that keeps the target's alpha, and each mode
            // owns two adjacent pool slots at mode x 2 + keep.
            ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(mode, 0, 0, 0, 0, 0, 0, 0, keep), 0);
            ASSERT_EQ(Graphics_D3D11_StateCache_ApplyBlendStateObject(), 0) << mode;
            EXPECT_EQ(D3D11StateCache.Blend, D3D11StateCache.BlendPool[mode * 2 + keep]) << mode;
            // A mode taken from the pool never makes a one-off object.
            EXPECT_EQ(D3D11StateCache.BlendOneOff, 0);
            // Slots 0 and 7 are the first and last of the eight targets, which shows that every
            // target gets the same row.
            for (int slot : {0, 7}) {
                const host::D3D11_RENDER_TARGET_BLEND_DESC t = CommittedTarget(slot);
                const std::string at = "mode " + std::to_string(mode) + " keep " + std::to_string(keep);
                EXPECT_EQ(t.BlendEnable, r.enable) << at;
                EXPECT_EQ(static_cast<int>(t.SrcBlend), r.src) << at;
                EXPECT_EQ(static_cast<int>(t.DestBlend), r.dest) << at;
                EXPECT_EQ(static_cast<int>(t.BlendOp), r.op) << at;
                // Keeping the target's alpha: zero, one, add.
                EXPECT_EQ(static_cast<int>(t.SrcBlendAlpha), keep ? 1 : r.srcAlpha) << at;
                EXPECT_EQ(static_cast<int>(t.DestBlendAlpha), keep ? 2 : r.destAlpha) << at;
                EXPECT_EQ(static_cast<int>(t.BlendOpAlpha), keep ? 1 : r.opAlpha) << at;
                // A mask of 0x0F writes all four channels.
                EXPECT_EQ(t.RenderTargetWriteMask, 0x0F) << at;
            }
        }
    }
    // Mode 2 keeping the target's alpha sits in pool slot 5.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendMode(2, 0, 0, 0, 0, 0, 0, 0, 1), 0);
    Graphics_D3D11_StateCache_ApplyBlendStateObject();
    // The slot is 2 x 2 + 1 = 5.
    EXPECT_EQ(D3D11StateCache.Blend, D3D11StateCache.BlendPool[5]);
}

TEST_F(BlendApplierTest, CustomFactorsTakeAOneOffObjectReusedUntilTheyChange) {
    // Each custom code is one below the device number: slot 1 code 4 becomes SRC_ALPHA (5), slot 2
    // code 5 becomes INV_SRC_ALPHA (6), and slot 3 code 0 becomes ADD (1).
    const int alphaBlend[7] = {1, 4, 5, 0, 4, 5, 0};
    ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(32, alphaBlend, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    // Mode 32 has no pool slot, so committing builds a one-off object and raises this flag.
    ASSERT_EQ(D3D11StateCache.BlendOneOff, 1);
    host::D3D11_RENDER_TARGET_BLEND_DESC t = CommittedTarget(3);
    EXPECT_EQ(t.SrcBlend, host::D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(t.DestBlend, host::D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(t.BlendOp, host::D3D11_BLEND_OP_ADD);
    // This is the live blend-object count with the one-off in place, the baseline for the
    // replacement check below.
    const int live = D3D11ObjectCounts.Count[D3D11_OBJECT_BLEND_STATE];
    // Calling Calls() and dropping its result starts the call log afresh, so later counts see only
    // what follows.
    Calls();
    // Re-applying the same custom values must reuse the one-off rather than create another.
    D3D11StateCache.BlendSettingsChanged = 1;
    ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    EXPECT_EQ(CountStarting(Calls(), "CreateBlendState"), 0);
    const int subtract[7] = {1, 4, 5, 2, 4, 5, 0};
    ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(32, subtract, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    Graphics_D3D11_StateCache_CommitChanges();
    // Changing slot 3 from 0 to 2 (reverse subtract) creates exactly one new object.
    EXPECT_EQ(CountStarting(Calls(), "CreateBlendState"), 1);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_BLEND_STATE], live);  // the old one-off went
    EXPECT_EQ(CommittedTarget(0).BlendOp, host::D3D11_BLEND_OP_REV_SUBTRACT);

    // Modes and codes no caller passes are refused and change nothing.
    const int badFactor[7] = {1, 11, 5, 0, 4, 5, 0};
    const int badOp[7] = {1, 4, 5, 5, 4, 5, 0};
    const int negative[7] = {1, 4, -1, 0, 4, 5, 0};
    EXPECT_EQ(Graphics_D3D11_SetBlendStateParams(32, badFactor, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_SetBlendStateParams(32, badOp, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_SetBlendStateParams(32, negative, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_SetBlendStateParams(33, nullptr, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_SetBlendStateParams(-2, nullptr, 0, 0), -1);
    // Slot 3 still holds 2 and the mode is still 32, both from the last accepted call.
    EXPECT_EQ(D3D11StateCache.CustomBlend[3], 2);
    EXPECT_EQ(D3D11StateCache.BlendMode, 32);
    // Settings that reached the cache another way draw nothing.
    D3D11StateCache.BlendMode = 40;
    // Mode 40 lies outside 0 to 32, so the applier fails and sets BatchSuppressDraw; a valid mode
    // clears it again.
    EXPECT_EQ(Graphics_D3D11_ApplyBlendState(), -1);
    EXPECT_EQ(D3D11StateCache.BatchSuppressDraw, 1);
    D3D11StateCache.BlendMode = 1;
    EXPECT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    EXPECT_EQ(D3D11StateCache.BatchSuppressDraw, 0);
    EXPECT_EQ(Graphics_D3D11_SetBlendGraphParams(3, nullptr), -1);
    EXPECT_EQ(Graphics_D3D11_SetBlendGraphParams(1, nullptr), -1);
}

// The inputs are written into the state cache as they stand, and the fields after them are what
// the applier must leave there.
struct ApplierCase {
    const char* name;
    int mode;
    bool texture, blendTexture;
    int kind, ratio, param, range;
    int alphaTestTrans, alphaBlendTrans, testMode, testRef;
    int targetAlpha;
    // What the applier chooses.
    int row, textureClass, writtenMode, writtenRef, alphaCheck, suppress;
    bool factor;
    float fc[4];
    int table;  // -1 no texture, 0 texture alone, 1-3 blend-graph kind 0-2
    int ignoreTextureAlpha;
};

TEST_F(BlendApplierTest, TheApplierChoosesRowTestFactorAndProgram) {
    host::ID3D11Texture2D* texture = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    host::ID3D11Texture2D* blend = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    host::ID3D11ShaderResourceView* textureView = nullptr;
    host::ID3D11ShaderResourceView* blendView = nullptr;
    ASSERT_EQ(D3D11_CreateShaderResourceView(texture, nullptr, &textureView), host::S_OK);
    ASSERT_EQ(D3D11_CreateShaderResourceView(blend, nullptr, &blendView), host::S_OK);
    // Ratio 128 becomes 128 / 255 as a float.
    constexpr float k128 = 128.0f / 255.0f;
    // With kind 1 and range 255, parameters 0, 128 and 255 put 1, -1/255 and -1 in the fourth
    // factor component, and at -1 drawing is suppressed. With range 1 the row drops to 0, blending
    // off, and alpha test mode 7 takes the parameter as its reference, or 1 when the parameter is
    // 0 and transparency is set.
    const ApplierCase cases[] = {
        {"mode 0 blending a texture's transparency", 0, true, false, 0, 0, -1, 0, 0, 1, -1, 0, 0,  //
         1, 1, 5, 0, 0, 0, false, {}, 0, 0},
        {"mode 0 on a target with alpha, no texture", 0, false, false, 0, 0, -1, 0, 0, 0, -1, 0, 1,  //
         14, 0, 5, -1, 0, 0, false, {}, -1, 0},
        {"mode 1 texture: automatic test", 1, true, false, 0, 0, -1, 0, 0, 0, -1, 0, 0,  //
         1, 1, 5, 0, 0, 0, false, {}, 0, 1},
        {"mode 1 texture tested for transparency", 1, true, false, 0, 0, -1, 0, 1, 0, -1, 0, 0,  //
         1, 1, 5, 16, 0, 0, false, {}, 0, 0},
        {"mode 1 texture with a test of its own", 1, true, false, 0, 0, -1, 0, 0, 0, 7, 100, 0,  //
         1, 1, 7, 100, 1, 0, false, {}, 0, 1},
        {"mode 4 has no automatic test", 4, true, false, 0, 0, -1, 0, 0, 0, -1, 0, 0,  //
         4, 1, 5, -1, 0, 0, false, {}, 0, 1},
        {"mode 3 draws with row 16", 3, true, false, 0, 0, -1, 0, 0, 0, -1, 0, 0,  //
         16, 1, 5, 0, 0, 0, false, {}, 0, 1},
        {"mode 10 without texture, own test", 10, false, false, 0, 0, -1, 0, 0, 0, 6, 30, 0,  //
         10, 0, 6, 30, 1, 0, false, {}, -1, 0},
        {"blend graph kind 0, ratio 128", 1, true, true, 0, 128, -1, 0, 0, 0, -1, 0, 0,  //
         1, 2, 5, 0, 0, 0, true, {1, 1, 1, k128}, 1, 1},
        {"kind 1 range 255 parameter 0", 0, true, true, 1, 0, 0, 255, 0, 0, -1, 0, 0,  //
         1, 2, 5, -1, 0, 0, true, {0, 0, 1, 1}, 2, 1},
        {"kind 1 range 255 parameter 128", 0, true, true, 1, 0, 128, 255, 0, 0, -1, 0, 0,  //
         1, 2, 5, -1, 0, 0, true, {0, 0, 1, -1.0f / 255}, 2, 1},
        {"kind 1 parameter 255 draws nothing", 0, true, true, 1, 0, 255, 255, 0, 0, -1, 0, 0,  //
         1, 2, 5, -1, 0, 1, true, {0, 0, 1, -1}, 2, 1},
        {"kind 1 range 64 parameter 0", 1, true, true, 1, 0, 0, 64, 0, 0, -1, 0, 0,  //
         1, 2, 5, -1, 0, 0, true, {0, 0, 4, 64.0f / 255}, 2, 1},
        {"kind 1 range 1 tests instead of blending", 1, true, true, 1, 0, 100, 1, 0, 0, -1, 0, 0,  //
         0, 2, 7, 100, 1, 0, true, {0, 0, 1, 0}, 2, 1},
        {"kind 1 range 1 at 0 with transparency", 1, true, true, 1, 0, 0, 1, 0, 1, -1, 0, 0,  //
         0, 2, 7, 1, 1, 0, true, {0, 0, 1, 0}, 2, 0},
        {"kind 2", 2, true, true, 2, 0, -1, 0, 0, 0, -1, 0, 0,  //
         2, 2, 5, 0, 0, 0, false, {}, 3, 1},
        {"a blend graph without a texture", 1, false, true, 0, 50, -1, 0, 0, 0, -1, 0, 0,  //
         1, 0, 5, -1, 0, 0, false, {}, -1, 0},
    };
    // The applier never writes this value, so a factor register it left alone reads -7 in every
    // component.
    constexpr float kUntouched = -7.0f;
    for (const ApplierCase& c : cases) {
        D3D11_STATE_CACHE& s = D3D11StateCache;
        // Every input the applier reads is overwritten for each case, so nothing carries over from
        // the previous case.
        s.BlendMode = c.mode;
        s.Texture = c.texture ? texture : nullptr;
        s.TextureView = c.texture ? textureView : nullptr;
        s.BlendTexture = c.blendTexture ? blend : nullptr;
        s.BlendTextureView = c.blendTexture ? blendView : nullptr;
        s.BlendGraphKind = c.kind;
        s.BlendRatio = c.ratio;
        s.BorderParam = c.param;
        s.BorderRange = c.range;
        s.AlphaTestTrans = c.alphaTestTrans;
        s.AlphaBlendTrans = c.alphaBlendTrans;
        s.AlphaTestMode = c.testMode;
        s.AlphaTestRef = c.testRef;
        s.DepthStencilDesc.DepthEnable = 0;
        // Both change flags are raised so that the applier recomputes everything, and both must
        // read zero afterwards.
        s.BlendSettingsChanged = s.TextureChanged = 1;
        GraphicsDrawState.TargetHasAlpha = c.targetAlpha;
        // Points into the pixel-stage constant data at the factor-colour register; the pre-fill
        // proves that cases with factor false leave it untouched.
        float* factor = D3D11ConstantRegister(ConstantBufferBasePS, VD_CB_FACTOR_COLOR);
        for (int i = 0; i < 4; ++i) factor[i] = kUntouched;
        ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0) << c.name;
        EXPECT_EQ(s.BlendParams[0], c.row) << c.name;
        EXPECT_EQ(s.BatchTextureClass, c.textureClass) << c.name;
        EXPECT_EQ(s.AlphaTestModeWritten, c.writtenMode) << c.name;
        EXPECT_EQ(s.AlphaTestRefWritten, c.writtenRef) << c.name;
        EXPECT_EQ(s.AlphaCheck, c.alphaCheck) << c.name;
        EXPECT_EQ(s.BatchSuppressDraw, c.suppress) << c.name;
        EXPECT_EQ(s.BlendSettingsChanged + s.TextureChanged, 0) << c.name;
        EXPECT_EQ(s.Reprepare, 1) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(factor[i], c.factor ? c.fc[i] : kUntouched) << c.name << " component " << i;
        // The blend variant is that of the mode's row before a kind-1 range
        // of 1 turns blending off.
        const int variant = kRows[c.mode == 3 ? 16 : c.mode].variant;
        // Without a texture the shader index is variant x 2 + alphaCheck; with one it is table x
        // 56 + variant x 8 + ignoreTextureAlpha x 2 + alphaCheck. For example, blend graph kind 0
        // (table 1) with mode 1 (variant 0), ignore 1 and check 0 gives 56 + 0 + 2 + 0 = 58.
        host::ID3D11PixelShader* expected =
            c.table < 0 ? D3D11BuiltinShaders.BasePixelNoTex[variant * 2 + c.alphaCheck]
                        : D3D11BuiltinShaders.BasePixelTex[c.table * 56 + variant * 8 + c.ignoreTextureAlpha * 2 +
                                                           c.alphaCheck];
        // This rules out an entry that was never built, which would let a null shader pass the
        // equality below.
        EXPECT_NE(expected, nullptr) << c.name;
        EXPECT_EQ(s.PixelShader, expected) << c.name;
        EXPECT_EQ(s.LibraryPixelShader, 1) << c.name;
        // Without a texture no view is sent.
        if (c.texture) {
            EXPECT_EQ(s.ResourceViews[0], textureView) << c.name;
        }
        // In these cases only class 2, the blend-graph class, sends the blend texture, and it goes
        // in view 1.
        if (c.textureClass == 2) {
            EXPECT_EQ(s.ResourceViews[1], blendView) << c.name;
        }
    }
    // The cache's texture pointers are cleared before the textures are released just below.
    D3D11StateCache.Texture = D3D11StateCache.BlendTexture = nullptr;
    D3D11_ReleaseShaderResourceView(textureView);
    D3D11_ReleaseShaderResourceView(blendView);
    D3D11_ReleaseTexture2D(texture);
    D3D11_ReleaseTexture2D(blend);
}

TEST_F(BlendApplierTest, ShadowMapsTakeViewsEightOnWithClampedLinearSamplers) {
    host::ID3D11Texture2D* texture = Texture(4, 4, host::D3D11_BIND_SHADER_RESOURCE);
    host::ID3D11ShaderResourceView* views[3] = {};
    for (auto*& v : views) ASSERT_EQ(D3D11_CreateShaderResourceView(texture, nullptr, &v), host::S_OK);
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADOWMAP, sizeof(SHADOW_MAP_ENTRY), 8, nullptr, nullptr, nullptr,
                                   u"ShadowMap"),
              0);
    D3D11_SHADOW_MAP objects[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int handle = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
        ASSERT_GT(handle, 0);
        // View 0 is for the ordinary texture and views 1 and 2 go to the two shadow maps, so each
        // slot's view can be told apart.
        objects[i].ShaderResourceView = views[1 + i];
        GetShadowMapEntry(handle)->DeviceObject = &objects[i];
        // The handles are bound to shadow-map slots 0 and 1, which is what makes the applier send
        // their views.
        ShadowMapSlotState.Handle[i] = handle;
    }
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(texture, views[0]), 0);
    ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    EXPECT_EQ(D3D11StateCache.ResourceViews[0], views[0]);
    // Views 1 to 7 stay empty, because the ordinary texture takes view 0 and shadow maps start at
    // view 8.
    for (int slot = 1; slot < 8; ++slot) EXPECT_EQ(D3D11StateCache.ResourceViews[slot], nullptr) << slot;
    EXPECT_EQ(D3D11StateCache.ResourceViews[8], views[1]);
    EXPECT_EQ(D3D11StateCache.ResourceViews[9], views[2]);
    // View 10 is empty because only two shadow-map slots are bound.
    EXPECT_EQ(D3D11StateCache.ResourceViews[10], nullptr);
    for (int s : {8, 9}) {
        EXPECT_EQ(D3D11StateCache.SamplerDesc[s].AddressU, host::D3D11_TEXTURE_ADDRESS_CLAMP) << s;
        EXPECT_EQ(D3D11StateCache.SamplerDesc[s].AddressW, host::D3D11_TEXTURE_ADDRESS_CLAMP) << s;
        EXPECT_EQ(static_cast<int>(D3D11StateCache.SamplerDesc[s].Filter), 0x15) << s;
    }
    ResetShadowMapSlots();
    TerminateHandleType(HANDLE_TYPE_SHADOWMAP);
    Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    Graphics_D3D11_ApplyBlendState();
    // The views are also cleared by hand, so the cache holds no pointer to the views released
    // next.
    std::fill(std::begin(D3D11StateCache.ResourceViews), std::end(D3D11StateCache.ResourceViews), nullptr);
    for (auto* v : views) D3D11_ReleaseShaderResourceView(v);
    D3D11_ReleaseTexture2D(texture);
}

}  // namespace
}  // namespace d3d11_backend_test

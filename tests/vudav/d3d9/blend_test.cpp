// The blend table and the set-up the blend applier builds from a draw's
// blend request; the applier's device calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"

namespace d3d9_blend_test {
namespace {

using namespace VuDav;

constexpr int kSrcAlpha = 5, kInvSrcAlpha = 6, kOne = 2, kZero = 1, kInvDestColor = 10;
constexpr int kAdd = 1, kRevSubtract = 3;
constexpr int kGreater = 5, kGreaterEqual = 7;
constexpr int kTopSubtract = 10, kTopAdd = 7, kTopMod = 4, kTopMod2 = 5, kTopMod4 = 6;

int g_drawTex, g_blendTex;  // stand-in texture identities

D3D9_BLEND_REQUEST Request(int mode) {
    D3D9_BLEND_REQUEST r{};
    r.BlendMode = mode;
    r.AlphaTestMode = -1;
    r.BlendGraphKind = -1;
    return r;
}

struct Built {
    int result;
    D3D9_BLEND_INFO info;
    D3D9_BLEND_CHOICE choice;
};
Built Build(const D3D9_BLEND_REQUEST& r) {
    Built b{};
    b.result = Graphics_D3D9_BuildBlendSetup(&r, &b.info, &b.choice);
    return b;
}

TEST(D3d9BlendSetup, ModeSubstitutions) {
    struct Case {
        const char* name;
        int mode, textured, graphAlphaBlend, targetAlpha, hasBlendOp, kind;
        int wantMode, wantBlendOn, wantSrc, wantOp;
    };
    const Case cases[] = {
        {"0 untextured", 0, 0, 0, 0, 0, -1, 0, 0, -1, kAdd},
        {"0 alpha graph", 0, 1, 1, 0, 0, -1, 1, 1, kSrcAlpha, kAdd},
        {"0 alpha graph into alpha target is 1 not 14", 0, 1, 1, 1, 0, -1, 1, 1, kSrcAlpha, kAdd},
        {"0 into alpha target", 0, 1, 0, 1, 0, -1, 14, 1, kOne, kAdd},
        {"0 under blend kind 1 always alpha", 0, 1, 0, 0, 0, 1, 1, 1, kSrcAlpha, kAdd},
        {"3 with blend operations is 16", 3, 0, 0, 0, 1, -1, 16, 1, kSrcAlpha, kRevSubtract},
        {"3 without inverts the destination", 3, 0, 0, 0, 0, -1, 3, 1, kInvDestColor, kAdd},
        {"6 unblended", 6, 1, 0, 0, 0, -1, 6, 0, -1, kAdd},
        {"7 unblended", 7, 1, 0, 0, 0, -1, 7, 0, -1, kAdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9_BLEND_REQUEST r = Request(c.mode);
        r.DrawTexture = c.textured ? &g_drawTex : nullptr;
        r.GraphAlphaBlend = c.graphAlphaBlend;
        r.TargetHasAlpha = c.targetAlpha;
        r.HasBlendOp = c.hasBlendOp;
        if (c.kind >= 0) {
            r.BlendGraphKind = c.kind;
            r.BlendTexture = &g_blendTex;
            r.BlendParam[0] = 0;
            r.BlendParam[1] = 200;
        }
        const Built b = Build(r);
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.choice.Mode, c.wantMode);
        // Kind 1 with a range above 1 blends whatever the row says.
        EXPECT_EQ(b.info.AlphaBlendEnable, c.wantBlendOn);
        EXPECT_EQ(b.info.SrcBlend, c.wantSrc);
        EXPECT_EQ(b.info.BlendOp, c.wantOp);
    }
}

TEST(D3d9BlendSetup, EveryTableRowReachesTheDeviceValuesAndVariant) {
    for (int mode = 0; mode < 32; ++mode) {
        SCOPED_TRACE(mode);
        if (mode == 0 || mode == 3) continue;  // substituted, above
        const Built b = Build(Request(mode));
        ASSERT_EQ(b.result, 0);
        const std::int32_t* row = D3D9_BLEND_TABLE[mode];
        EXPECT_EQ(b.choice.Mode, mode);
        EXPECT_EQ(b.choice.Variant, row[6]);
        EXPECT_EQ(b.info.SrcBlend, row[0]);
        EXPECT_EQ(b.info.DestBlend, row[1]);
        EXPECT_EQ(b.info.BlendOp, row[2]);
        EXPECT_EQ(b.info.SrcBlendAlpha, row[3]);
        EXPECT_EQ(b.info.DestBlendAlpha, row[4]);
        EXPECT_EQ(b.info.BlendOpAlpha, row[5]);
        EXPECT_EQ(b.info.AlphaBlendEnable, row[7]);
        EXPECT_EQ(b.info.SeparateAlphaBlendEnable, row[8]);
        EXPECT_EQ(b.info.TextureFactor, 0xFFFFFFFFu);
        // Untextured: the batch has no texture stage; the terminating stage follows.
        EXPECT_EQ(b.choice.BatchStageCount, 0);
        EXPECT_EQ(b.info.Stages[b.info.StageCount - 1].ColorOp, 1);
    }
}

TEST(D3d9BlendSetup, TexturedAlphaTestFollowsTheRowsSwitch) {
    for (int mode = 1; mode < 32; ++mode) {
        SCOPED_TRACE(mode);
        D3D9_BLEND_REQUEST r = Request(mode);
        r.DrawTexture = &g_drawTex;
        const Built b = Build(r);
        const bool on = b.info.AlphaBlendEnable == 1 && D3D9_BLEND_TABLE[b.choice.Mode][10] == 1;
        EXPECT_EQ(b.info.AlphaTestEnable, on ? 1 : 0);
        if (on) {
            EXPECT_EQ(b.info.AlphaRef, 0);
            EXPECT_EQ(b.info.AlphaFunc, kGreater);
        }
        EXPECT_EQ(b.info.Stages[0].Texture, &g_drawTex);
        EXPECT_EQ(b.choice.BatchStageCount, 1);
        // A graph whose alpha is tested: reference 16.
        r.GraphAlphaTest = 1;
        const Built t = Build(r);
        EXPECT_EQ(t.info.AlphaTestEnable, 1);
        EXPECT_EQ(t.info.AlphaRef, 16);
    }
}

TEST(D3d9BlendSetup, CustomModeAndOutOfRangeValues) {
    D3D9_BLEND_REQUEST r = Request(32);
    const int custom[7] = {0, 4, 5, 0, 1, 1, 2};
    std::copy(custom, custom + 7, r.CustomBlend);
    Built b = Build(r);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.info.AlphaBlendEnable, 0);  // blend value 0: unblended whatever the factors
    EXPECT_EQ(b.info.SrcBlend, kSrcAlpha);
    EXPECT_EQ(b.info.DestBlend, kInvSrcAlpha);
    EXPECT_EQ(b.info.BlendOp, kAdd);
    EXPECT_EQ(b.info.SrcBlendAlpha, kOne);
    EXPECT_EQ(b.info.BlendOpAlpha, 3);  // operation 2: reverse subtract
    r.CustomBlend[0] = 1;
    EXPECT_EQ(Build(r).info.AlphaBlendEnable, 1);
    // Outside the callers' ranges: refused, nothing drawn.
    struct Bad {
        int mode, customAt, customValue, kind;
    };
    const Bad bad[] = {{-1, 0, 0, -1}, {33, 0, 0, -1}, {32, 1, 11, -1}, {32, 6, -1, -1}, {1, 0, 0, 3}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.mode * 100 + c.customAt);
        D3D9_BLEND_REQUEST q = Request(c.mode);
        std::copy(custom, custom + 7, q.CustomBlend);
        q.CustomBlend[c.customAt] = c.customValue;
        q.BlendGraphKind = c.kind;
        const Built x = Build(q);
        EXPECT_EQ(x.result, -1);
        EXPECT_EQ(x.choice.DrawNothing, 1);
    }
}

TEST(D3d9BlendSetup, BlendGraphKindOne) {
    struct Case {
        const char* name;
        int border, range, graphAlphaBlend;
        int drawNothing, alphaTest, ref, blendOn, stage0AlphaOp, stage1AlphaOp;
        std::uint32_t factor;
    };
    const Case cases[] = {
        {"border 255 draws nothing", 255, 1, 0, 1, 1, 255, 0, kTopAdd, kTopMod, 0xFFFFFFu},
        {"range 1 border 0 under an alpha graph tests 1", 0, 1, 1, 0, 1, 1, 0, kTopAdd, kTopMod, 0xFFFFFFu},
        {"range 100 border 0: k 768", 0, 100, 0, 0, 0, -2, 1, kTopAdd, kTopMod2, 0x80FFFFFFu},
        {"range 30 border 128: k 638 below 1024", 128, 30, 0, 0, 0, -2, 1, kTopSubtract, kTopMod4,
         (static_cast<std::uint32_t>(255 - (1280 - 128 * 1280 / 255) * 255 / 1024) << 24) | 0xFFFFFFu},
        {"range 200 border 0: k 512", 0, 200, 0, 0, 0, -2, 1, kTopAdd, kTopMod, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9_BLEND_REQUEST r = Request(0);
        r.DrawTexture = &g_drawTex;
        r.BlendTexture = &g_blendTex;
        r.BlendGraphKind = 1;
        r.BlendParam[0] = c.border;
        r.BlendParam[1] = c.range;
        r.GraphAlphaBlend = c.graphAlphaBlend;
        const Built b = Build(r);
        ASSERT_EQ(b.result, 0);
        EXPECT_EQ(b.choice.DrawNothing, c.drawNothing);
        EXPECT_EQ(b.info.AlphaTestEnable, c.alphaTest);
        if (c.ref != -2) {
            EXPECT_EQ(b.info.AlphaRef, c.ref);
        }
        if (c.alphaTest) {
            EXPECT_EQ(b.info.AlphaFunc, kGreaterEqual);
        }
        EXPECT_EQ(b.info.AlphaBlendEnable, c.blendOn);
        EXPECT_EQ(b.info.Stages[0].AlphaOp, c.stage0AlphaOp);
        EXPECT_EQ(b.info.Stages[1].AlphaOp, c.stage1AlphaOp);
        EXPECT_EQ(b.info.TextureFactor, c.factor);
        EXPECT_EQ(b.info.Stages[0].Texture, &g_blendTex);
        // An alpha-blended graph is drawn after its alpha stage.
        EXPECT_EQ(b.info.Stages[c.graphAlphaBlend ? 2 : 1].Texture, &g_drawTex);
        EXPECT_EQ(b.choice.BatchStageCount, 2);
    }
}

TEST(D3d9BlendSetup, RangeOneBorderZeroUnderAnAlphaTestedGraphTestsAgainstOne) {
    D3D9_BLEND_REQUEST r = Request(0);
    r.DrawTexture = &g_drawTex;
    r.BlendTexture = &g_blendTex;
    r.BlendGraphKind = 1;
    r.BlendParam[1] = 1;
    const Built plain = Build(r);
    ASSERT_EQ(plain.result, 0);
    EXPECT_EQ(plain.info.AlphaRef, 0);
    r.GraphAlphaTest = 1;
    const Built tested = Build(r);
    ASSERT_EQ(tested.result, 0);
    EXPECT_EQ(tested.info.AlphaRef, 1);
    EXPECT_EQ(tested.info.AlphaFunc, kGreaterEqual);
}

TEST(D3d9BlendSetup, BlendGraphKindOneRecipes) {
    constexpr int Cur = 1, Dif = 0, T = 2, Spec = 4, Rep = 0x20, Comp = 0x10;
    constexpr int kModeOfVariant[7] = {1, 11, 10, 12, 17, 20, 21};
    struct Case {
        int variant, udc, uda, graphAlphaBlend, graphAlphaTest;
        int used, stage0AlphaOp;
        int texStage, texColorOp, texArg1, texArg2;
        int lastColorOp, lastColorArg2;  // the last stage before the terminating one
    };
    const Case cases[] = {
        // The blend graph's alpha plus the factor's 0: tested against the
        // border (a product with the factor would test 0 and draw nothing).
        {0, 0, 0, 0, 0, 2, kTopAdd, 1, 2, T, -1, 2, -1},
        {0, 1, 0, 0, 0, 2, kTopAdd, 1, 4, T, Dif, 4, Dif},
        {0, 0, 0, 1, 0, 3, kTopAdd, 2, 2, T, -1, 2, -1},
        {0, 0, 1, 1, 0, 4, kTopAdd, 2, 2, T, -1, 2, -1},
        {2, 0, 1, 0, 1, 3, kTopAdd, 1, 2, T | Comp, -1, 2, -1},
        {3, 1, 1, 0, 0, 2, kTopAdd, 1, 6, T, Dif, 6, Dif},
        {4, 0, 1, 0, 0, 2, kTopAdd, 1, 4, T, Dif | Rep, 4, Dif | Rep},
        {4, 1, 1, 0, 0, 3, kTopAdd, 1, 4, T, Dif, 4, Dif | Rep},
        {5, 1, 1, 1, 0, 4, kTopAdd, 2, 4, T | Comp, Dif, 4, Dif | Rep},
        {6, 0, 1, 0, 1, 3, kTopAdd, 1, 6, T, Dif, 4, Dif | Rep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " switches " << c.udc << c.uda << " alpha "
                                        << c.graphAlphaBlend << c.graphAlphaTest);
        D3D9_BLEND_REQUEST r = Request(kModeOfVariant[c.variant]);
        r.DrawTexture = &g_drawTex;
        r.BlendTexture = &g_blendTex;
        r.BlendGraphKind = 1;
        r.BlendParam[1] = 1;
        r.UseDiffuseColor = c.udc;
        r.UseDiffuseAlpha = c.uda;
        r.GraphAlphaBlend = c.graphAlphaBlend;
        r.GraphAlphaTest = c.graphAlphaTest;
        const Built b = Build(r);
        ASSERT_EQ(b.result, 0);
        ASSERT_EQ(b.info.StageCount, c.used + 1);
        EXPECT_EQ(b.info.Stages[0].AlphaOp, c.stage0AlphaOp);
        const D3D9_STAGE_INFO& tex = b.info.Stages[c.texStage];
        EXPECT_EQ(tex.Texture, &g_drawTex);
        EXPECT_EQ(tex.ColorOp, c.texColorOp);
        EXPECT_EQ(tex.ColorArg1, c.texArg1);
        EXPECT_EQ(tex.ColorArg2, c.texArg2);
        EXPECT_EQ(b.info.Stages[c.used - 1].ColorOp, c.lastColorOp);
        EXPECT_EQ(b.info.Stages[c.used - 1].ColorArg2, c.lastColorArg2);
        if (c.graphAlphaBlend) {
            EXPECT_EQ(b.info.Stages[1].AlphaArg1, Spec);
            EXPECT_EQ(b.info.Stages[1].AlphaArg2, Cur);
        }
    }
}

TEST(D3d9BlendSetup, StageRecipesWithoutABlendTexture) {
    constexpr int T = 2, Dif = 0, Cur = 1, F = 3, Rep = 0x20, Comp = 0x10;
    struct Case {
        int variant, udc, uda, h;
        int used, a0op, c0op, c0arg1, c0arg2, c1op, c1arg2;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 3, 2, T, -1, 1, -1},
        {0, 1, 0, 1, 1, 2, 4, T, Dif, 1, -1},
        {0, 0, 1, 1, 1, 4, 2, T, -1, 1, -1},
        {1, 0, 0, 0, 2, 3, 2, T, -1, 16, F},
        {2, 0, 0, 0, 1, 3, 2, T | Comp, -1, 1, -1},
        {3, 0, 0, 2, 1, 2, 6, T, Dif, 1, -1},
        {4, 0, 1, 1, 1, 4, 4, T, Dif | Rep, 1, -1},
        // Both switches: the vertex colour, then its alpha once, as the
        // premultiplied programs do.
        {4, 1, 1, 1, 2, 4, 4, T, Dif, 4, Dif | Rep},
        {5, 1, 1, 1, 2, 4, 4, T | Comp, Dif, 4, Dif | Rep},
        {6, 0, 1, 0, 2, 3, 6, T, Dif, 4, Dif | Rep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant * 1000 + c.udc * 100 + c.uda * 10 + c.h);
        D3D9_STAGE_INFO st[kD3D9BlendStages]{};
        ASSERT_EQ(Graphics_D3D9_StageRecipe(c.variant, c.udc, c.uda, c.h, st), c.used);
        EXPECT_EQ(st[0].AlphaOp, c.a0op);
        EXPECT_EQ(st[0].ColorOp, c.c0op);
        EXPECT_EQ(st[0].ColorArg1, c.c0arg1);
        EXPECT_EQ(st[0].ColorArg2, c.c0arg2);
        EXPECT_EQ(st[1].ColorOp, c.c1op);
        if (c.used == 2) {
            EXPECT_EQ(st[1].ColorArg1, Cur);
            EXPECT_EQ(st[1].ColorArg2, c.c1arg2);
        }
        EXPECT_EQ(st[c.used].AlphaOp, 1);  // terminating stage
    }
}

TEST(D3d9BlendSetup, KeepTargetAlphaAndFrontEndAlphaTest) {
    D3D9_BLEND_REQUEST r = Request(1);
    r.KeepTargetAlpha = 1;
    r.AlphaTestMode = 7;
    r.AlphaTestRef = 40;
    const Built b = Build(r);
    EXPECT_EQ(b.info.SeparateAlphaBlendEnable, 1);
    EXPECT_EQ(b.info.SrcBlendAlpha, kZero);
    EXPECT_EQ(b.info.DestBlendAlpha, kOne);
    EXPECT_EQ(b.info.AlphaTestEnable, 1);
    EXPECT_EQ(b.info.AlphaFunc, 7);
    EXPECT_EQ(b.info.AlphaRef, 40);
}


// The blends as the software renderer computes them on one channel: s the
// drawn colour, a the drawn alpha, d the destination (0-255).
int SoftBlend(int mode, int s, int a, int d) {
    switch (mode) {
        case 0: return s;
        case 1: return (s * a + d * (255 - a)) / 255;
        case 2: return std::min(255, d + s * a / 255);
        case 3: return std::max(0, d - s * a / 255);
        case 10: return ((255 - s) * a + d * (255 - a)) / 255;
        case 11: return d * (s * a / 255 + 255 - a) / 255;
        default: return -1;
    }
}

class D3d9BlendPixels : public d3d9_backend_test::D3d9BackendTest {};

struct BlendTestVertex {
    float x, y, z, w;
    host::DWORD color;
    float u, v;
};

TEST_F(D3d9BlendPixels, UntexturedBlendsMatchTheSoftwareFormulasOnBothRoads) {
    using namespace host;
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    IDirect3DDevice9* dev = D3D9DeviceData.Device;
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, 1), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::uint32_t background = 0xFF5080B0;
    const int dst[3] = {0x50, 0x80, 0xB0};
    const int src[3] = {200, 100, 30};

    const auto drawAndRead = [&](bool programmable, std::uint32_t diffuse) {
        BlendTestVertex quad[4];
        if (programmable) {
            const BlendTestVertex clip[4] = {{-1, 1, 0.5f, 1, diffuse, 0, 0}, {1, 1, 0.5f, 1, diffuse, 1, 0},
                                             {-1, -1, 0.5f, 1, diffuse, 0, 1}, {1, -1, 0.5f, 1, diffuse, 1, 1}};
            std::memcpy(quad, clip, sizeof quad);
            EXPECT_EQ(dev->SetVertexDeclaration(D3D9VertexDeclarations.Format[0]), D3D_OK);
            EXPECT_EQ(dev->SetVertexShader(D3D9BaseShaders.Vertex2D), D3D_OK);
            EXPECT_EQ(dev->SetVertexShaderConstantF(2, identity, 4), D3D_OK);
        } else {
            const BlendTestVertex screen[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, 0, 0}, {3.5f, -0.5f, 0.5f, 1, diffuse, 1, 0},
                                               {-0.5f, 3.5f, 0.5f, 1, diffuse, 0, 1}, {3.5f, 3.5f, 0.5f, 1, diffuse, 1, 1}};
            std::memcpy(quad, screen, sizeof quad);
            EXPECT_EQ(dev->SetVertexShader(nullptr), D3D_OK);
            EXPECT_EQ(dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
        }
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlendTestVertex)), D3D_OK);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        D3DLOCKED_RECT read{};
        std::uint32_t pixel = 0;
        EXPECT_EQ(target->LockRect(&read, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (read.pBits) std::memcpy(&pixel, static_cast<const std::uint8_t*>(read.pBits) + read.Pitch + 4, 4);
        target->UnlockRect();
        return pixel;
    };

    for (const bool programmable : {false, true}) {
        if (programmable && D3D9DeviceSettings.ProgrammableShaders != 1) continue;
        for (const int mode : {0, 1, 2, 3, 10, 11}) {
            for (const int param : {0, 128, 255}) {
                SCOPED_TRACE(testing::Message() << (programmable ? "programs" : "stages") << " mode " << mode
                                                << " parameter " << param);
                D3D9_BLEND_REQUEST r = Request(mode);
                r.HasBlendOp = 1;
                r.ShadersUsable = programmable ? 1 : 0;
                D3D9_BLEND_INFO info{};
                D3D9_BLEND_CHOICE choice{};
                ASSERT_EQ(Graphics_D3D9_BuildBlendSetup(&r, &info, &choice), 0);
                void* shader = choice.UseShader ? static_cast<void*>(D3D9BaseShaders.Plain[choice.ShaderSlot]) : nullptr;
                ASSERT_EQ(choice.UseShader != 0, programmable);
                ASSERT_EQ(Graphics_D3D9_ApplyBlendInfo(&info, 0, shader), 0);
                const std::uint32_t diffuse = (static_cast<std::uint32_t>(param) << 24) |
                                              (static_cast<std::uint32_t>(src[0]) << 16) |
                                              (static_cast<std::uint32_t>(src[1]) << 8) | static_cast<std::uint32_t>(src[2]);
                const std::uint32_t got = drawAndRead(programmable, diffuse);
                for (int k = 0; k < 3; ++k) {
                    const int g = static_cast<int>((got >> (16 - 8 * k)) & 255);
                    const int want = SoftBlend(mode, src[k], param, dst[k]);
                    EXPECT_LE(std::abs(g - want), 1) << "channel " << "rgb"[k] << " got " << g << " want " << want;
                }
            }
        }
    }
    target->Release();
}


TEST(D3d9BlendSetup, BlendTextureRecipesOfKindsZeroAndTwo) {
    // Modes by variant: 1 (0), 11 (1), 10 (2), 12 (3), 17 (4), 20 (5), 21 (6).
    constexpr int kModeOfVariant[7] = {1, 11, 10, 12, 17, 20, 21};
    constexpr int Cur = 1, Dif = 0, T = 2, Rep = 0x20, Comp = 0x10;
    struct Case {
        int kind, variant, udc, uda;
        int used;                        // stages before the terminating one
        int lastColorOp, lastArg1, lastArg2;
        int firstCoord;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 2, 14, Cur, T, 0},
        {0, 0, 1, 0, 3, 4, Cur, Dif, 0},
        {0, 1, 1, 1, 0, 1, -1, -1, -1},
        {0, 2, 0, 0, 3, 4, Cur | Comp, Dif, 0},
        {0, 3, 0, 1, 5, 6, Cur, Dif, 1},
        {0, 4, 0, 1, 3, 4, Cur, Dif | Rep, 0},
        {0, 4, 1, 1, 4, 4, Cur, Dif | Rep, 0},
        {0, 5, 0, 1, 3, 4, Cur | Comp, Dif | Rep, 0},
        {0, 5, 1, 1, 4, 4, Cur, Dif | Rep, 0},
        {0, 6, 1, 0, 5, 6, Cur, Dif, 1},
        {0, 6, 0, 1, 6, 4, Cur, Dif | Rep, 1},
        {2, 0, 0, 0, 2, 2, Cur, -1, 1},
        {2, 0, 0, 1, 3, 4, Cur, Dif, 1},
        {2, 2, 1, 1, 3, 4, Cur | Comp, Dif, 0},
        {2, 3, 0, 0, 2, 6, Cur, Dif, 0},
        {2, 3, 1, 0, 3, 6, Cur, Dif, 0},
        {2, 4, 0, 1, 3, 4, Cur, Dif, 1},
        {2, 4, 1, 0, 3, 4, Cur, Dif, 1},
        {2, 5, 1, 1, 4, 4, Cur, Dif | Rep, 0},
        {2, 6, 0, 0, 2, 6, Cur, Dif, 0},
        {2, 6, 1, 0, 3, 6, Cur, Dif, 0},
        {2, 6, 1, 1, 4, 4, Cur, Dif | Rep, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " variant " << c.variant << " switches " << c.udc
                                        << c.uda);
        D3D9_BLEND_REQUEST r = Request(kModeOfVariant[c.variant]);
        r.DrawTexture = &g_drawTex;
        r.BlendTexture = &g_blendTex;
        r.BlendGraphKind = c.kind;
        r.UseDiffuseColor = c.udc;
        r.UseDiffuseAlpha = c.uda;
        const Built b = Build(r);
        ASSERT_EQ(b.result, 0);
        ASSERT_EQ(b.choice.Variant, c.variant);
        ASSERT_EQ(b.info.StageCount, c.used + 1);
        EXPECT_EQ(b.info.Stages[c.used].ColorOp, 1);  // terminating
        if (c.used == 0) continue;
        const D3D9_STAGE_INFO& last = b.info.Stages[c.used - 1];
        EXPECT_EQ(last.ColorOp, c.lastColorOp);
        EXPECT_EQ(last.ColorArg1, c.lastArg1);
        EXPECT_EQ(last.ColorArg2, c.lastArg2);
        EXPECT_EQ(b.info.Stages[0].TexCoordIndex, c.firstCoord);
        // Kind 0 samples the blend graph first, kind 2 the draw graph.
        EXPECT_EQ(b.info.Stages[0].Texture, c.kind == 0 ? static_cast<void*>(&g_blendTex) : &g_drawTex);
        EXPECT_EQ(b.info.Stages[1].Texture, c.kind == 0 ? static_cast<void*>(&g_drawTex) : &g_blendTex);
    }
}

class D3d9BlendApplier : public d3d9_backend_test::D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        host::SetD3d9TraceForTesting(true);
        host::TakeD3d9TraceForTesting();
    }
    void TearDown() override {
        host::SetD3d9TraceForTesting(false);
        D3d9BackendTest::TearDown();
    }
    // The device calls an apply makes, by kind.
    static std::vector<std::string> Apply(const D3D9_BLEND_INFO& info, bool force) {
        host::TakeD3d9TraceForTesting();
        D3D9StateCache.Force = force ? 1 : 0;
        EXPECT_EQ(Graphics_D3D9_ApplyBlendInfo(&info, 0, nullptr), 0);
        D3D9StateCache.Force = 0;
        std::vector<std::string> calls;
        for (const std::string& l : host::TakeD3d9TraceForTesting())
            if (l.rfind("IDirect3DDevice9::SetRenderState", 0) == 0 ||
                l.rfind("IDirect3DDevice9::SetTextureStageState", 0) == 0 ||
                l.rfind("IDirect3DDevice9::SetTexture ", 0) == 0)
                calls.push_back(l);
        return calls;
    }
    static bool Sent(const std::vector<std::string>& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    static D3D9_BLEND_INFO Setup(int mode) {
        D3D9_BLEND_INFO info{};
        D3D9_BLEND_CHOICE choice{};
        const D3D9_BLEND_REQUEST r = Request(mode);
        EXPECT_EQ(Graphics_D3D9_BuildBlendSetup(&r, &info, &choice), 0);
        return info;
    }
};

TEST_F(D3d9BlendApplier, SendsOnlyWhatDiffersUnlessForced) {
    const D3D9_BLEND_INFO one = Setup(1);
    const std::vector<std::string> forced = Apply(one, true);
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetRenderState 19 5"));  // source alpha
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetRenderState 27 1"));  // blending on
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetTexture 15"));        // stages past the set-up emptied
    EXPECT_TRUE(Apply(one, false).empty());
    // Mode 2 differs from 1 in the destination factors only.
    const std::vector<std::string> two = Apply(Setup(2), false);
    EXPECT_EQ(two, (std::vector<std::string>{"IDirect3DDevice9::SetRenderState 20 2",
                                             "IDirect3DDevice9::SetRenderState 208 2"}));
    // Mode 0 leaves the factors as they are; under force the cached ones go again.
    const D3D9_BLEND_INFO zero = Setup(0);
    const std::vector<std::string> plain = Apply(zero, false);
    EXPECT_TRUE(Sent(plain, "IDirect3DDevice9::SetRenderState 27 0"));
    for (const std::string& l : plain) EXPECT_NE(l.rfind("IDirect3DDevice9::SetRenderState 19 ", 0), 0u) << l;
    EXPECT_TRUE(Sent(Apply(zero, true), "IDirect3DDevice9::SetRenderState 19 5"));
    EXPECT_EQ(D3D9StateCache.Blend.SrcBlend, 5);
}

TEST_F(D3d9BlendApplier, TheCachedRequestAppliesOnlyWhenMarked) {
    const D3D9_BLEND_PARAMS kept = D3D9BlendParams;
    D3D9BlendParams.BlendDirty = D3D9BlendParams.TextureChanged = 0;
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), -1);
    D3D9BlendParams.Request.BlendMode = 2;
    D3D9BlendParams.BlendDirty = 1;
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(D3D9BlendParams.BlendDirty, 0);
    EXPECT_EQ(D3D9StateCache.Blend.DestBlend, 2);
    EXPECT_EQ(D3D9StateCache.Blend.AlphaTestEnable, 0);  // no alpha test of the front end's
    // A mode outside the table: refused, nothing applied.
    D3D9BlendParams.Request.BlendMode = 40;
    D3D9BlendParams.BlendDirty = 1;
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(D3D9StateCache.Blend.DestBlend, 2);
    D3D9BlendParams = kept;
}

}  // namespace
}  // namespace d3d9_blend_test

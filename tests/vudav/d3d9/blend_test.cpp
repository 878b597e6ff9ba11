// The blend table and the set-up the blend applier builds from a draw's
// blend request; the applier's device calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"

namespace d3d9_blend_test {
namespace {

using namespace VuDav;

// These mirror Direct3D 9 enumeration values: blend factors ZERO 1, ONE 2, SRCALPHA 5, INVSRCALPHA
// 6 and INVDESTCOLOR 10; blend operations ADD 1 and REVSUBTRACT 3; comparison functions GREATER 5
// and GREATEREQUAL 7.
constexpr int kSrcAlpha = 5, kInvSrcAlpha = 6, kOne = 2, kZero = 1, kInvDestColor = 10;
constexpr int kAdd = 1, kRevSubtract = 3;
constexpr int kGreater = 5, kGreaterEqual = 7;
// Texture-stage operation codes (SUBTRACT, ADD, MODULATE, MODULATE2X, MODULATE4X), read back from
// stages 0 and 1 in the kind 1 cases.
constexpr int kTopSubtract = 10, kTopAdd = 7, kTopMod = 4, kTopMod2 = 5, kTopMod4 = 6;

// Only the addresses of these two ints matter: the tests compare each stage's Texture pointer
// against them to see which texture went to which stage.
int g_drawTex, g_blendTex;  // stand-in texture identities

// Every field other than the mode is zero. The tests use -1 in AlphaTestMode and BlendGraphKind
// for no front-end alpha test and no blend graph, and cases overwrite these only when they need
// one.
D3D9_BLEND_REQUEST Request(int mode) {
    D3D9_BLEND_REQUEST r{};
    r.BlendMode = mode;
    r.AlphaTestMode = -1;
    r.BlendGraphKind = -1;
    return r;
}

// Holds the builder's return code with both of its outputs so a case can be built in one
// expression; it is value-initialised, so fields the builder never writes read as zero.
struct Built {
    int result;
    D3D9_BLEND_INFO info;
    D3D9_BLEND_CHOICE choice;
};
// The builder returns 0 when it accepts the request and -1 when it refuses it, as
// CustomModeAndOutOfRangeValues checks.
Built Build(const D3D9_BLEND_REQUEST& r) {
    Built b{};
    b.result = Graphics_D3D9_BuildBlendSetup(&r, &b.info, &b.choice);
    return b;
}

TEST(D3d9BlendSetup, ModeSubstitutions) {
    // Each row gives the request's mode and switches, then the mode the builder must settle on,
    // whether blending is on, the source factor and the colour operation; the unblended rows
    // expect the source factor -1.
    struct Case {
        const char* name;
        int mode, textured, graphAlphaBlend, targetAlpha, hasBlendOp, kind;
        int wantMode, wantBlendOn, wantSrc, wantOp;
    };
    // Mode 0 resolves three ways here: untextured it stays 0 and unblended, an alpha-blended graph
    // gives 1 even into an alpha target, and an alpha target alone gives 14. Mode 3 with blend
    // operations becomes 16 with SRCALPHA and reverse subtract; without them it stays 3 with
    // INVDESTCOLOR and add.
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
        // Only the kind 1 row attaches a blend graph: border 0 and range 200, the same parameters
        // as the range-200 case of BlendGraphKindOne.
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
    // Walks all 32 table rows through untextured requests. As read here, columns 0 to 5 hold the
    // colour and alpha factors and operations, column 6 the variant, and columns 7 and 8 the blend
    // and separate-alpha switches.
    for (int mode = 0; mode < 32; ++mode) {
        SCOPED_TRACE(mode);
        // Modes 0 and 3 are rewritten by the builder, so their device values need not match their
        // own rows.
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
        // Untextured set-ups leave the texture factor at all ones.
        EXPECT_EQ(b.info.TextureFactor, 0xFFFFFFFFu);
        // Untextured: the batch has no texture stage; the terminating stage follows.
        EXPECT_EQ(b.choice.BatchStageCount, 0);
        // The stage after the last one used disables colour (operation 1), which ends the stage
        // cascade.
        EXPECT_EQ(b.info.Stages[b.info.StageCount - 1].ColorOp, 1);
    }
}

TEST(D3d9BlendSetup, TexturedAlphaTestFollowsTheRowsSwitch) {
    // Mode 0 is left out because the substitutions test covers its textured forms.
    for (int mode = 1; mode < 32; ++mode) {
        SCOPED_TRACE(mode);
        D3D9_BLEND_REQUEST r = Request(mode);
        r.DrawTexture = &g_drawTex;
        const Built b = Build(r);
        // The alpha test is expected only when the chosen mode really blends and column 10 of its
        // row is 1; in that case it passes alpha above 0.
        const bool on = b.info.AlphaBlendEnable == 1 && D3D9_BLEND_TABLE[b.choice.Mode][10] == 1;
        EXPECT_EQ(b.info.AlphaTestEnable, on ? 1 : 0);
        if (on) {
            EXPECT_EQ(b.info.AlphaRef, 0);
            EXPECT_EQ(b.info.AlphaFunc, kGreater);
        }
        // With no blend graph, the draw texture sits alone in stage 0.
        EXPECT_EQ(b.info.Stages[0].Texture, &g_drawTex);
        EXPECT_EQ(b.choice.BatchStageCount, 1);
        // A graph whose alpha is tested: reference 16.
        r.GraphAlphaTest = 1;
        // The same request is rebuilt with GraphAlphaTest set; this turns the test on for every
        // mode, blended or not, and overrides the reference.
        const Built t = Build(r);
        EXPECT_EQ(t.info.AlphaTestEnable, 1);
        EXPECT_EQ(t.info.AlphaRef, 16);
    }
}

// Mode 32 takes its device values from CustomBlend instead of the table.
TEST(D3d9BlendSetup, CustomModeAndOutOfRangeValues) {
    D3D9_BLEND_REQUEST r = Request(32);
    // The expectations below show each value mapping to the enumeration one above it: 4 gives
    // SRCALPHA 5, 5 gives INVSRCALPHA 6, 0 gives ADD 1, 1 gives ONE 2, and 2 gives REVSUBTRACT 3.
    // Entry 0 is the blend switch.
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
    // A blend value of 1 with the same factors switches blending on.
    r.CustomBlend[0] = 1;
    EXPECT_EQ(Build(r).info.AlphaBlendEnable, 1);
    // Outside the callers' ranges: refused, nothing drawn.
    struct Bad {
        int mode, customAt, customValue, kind;
    };
    // The refused cases are modes -1 and 33, a custom source factor of 11, a custom alpha
    // operation of -1, and blend graph kind 3. For the two bad modes the custom write puts back
    // the value 0 that entry 0 already holds.
    const Bad bad[] = {{-1, 0, 0, -1}, {33, 0, 0, -1}, {32, 1, 11, -1}, {32, 6, -1, -1}, {1, 0, 0, 3}};
    for (const Bad& c : bad) {
        // Labels the case as mode*100 + entry: 3201 is entry 1 of mode 32, and -100 is mode -1.
        SCOPED_TRACE(c.mode * 100 + c.customAt);
        D3D9_BLEND_REQUEST q = Request(c.mode);
        std::copy(custom, custom + 7, q.CustomBlend);
        q.CustomBlend[c.customAt] = c.customValue;
        q.BlendGraphKind = c.kind;
        const Built x = Build(q);
        EXPECT_EQ(x.result, -1);
        // A refusal also tells the caller to draw nothing.
        EXPECT_EQ(x.choice.DrawNothing, 1);
    }
}

TEST(D3d9BlendSetup, BlendGraphKindOne) {
    struct Case {
        const char* name;
        // BlendParam[0] is the border and BlendParam[1] the range. An expected reference of -2
        // means the reference goes unchecked in that row.
        int border, range, graphAlphaBlend;
        int drawNothing, alphaTest, ref, blendOn, stage0AlphaOp, stage1AlphaOp;
        std::uint32_t factor;
    };
    // Worked row "range 30 border 128": 128*1280/255 truncates to 642, so k = 1280 - 642 = 638;
    // then 638*255/1024 truncates to 158, so the factor's alpha is 255 - 158 = 97 and the factor
    // is 0x61FFFFFF. With k below 1024 the stages use subtract and modulate-4x.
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
        // Rows with the test off do not constrain the reference.
        if (c.ref != -2) {
            EXPECT_EQ(b.info.AlphaRef, c.ref);
        }
        // Kind 1 tests with greater-or-equal, unlike the greater comparison used by the table
        // rows' own test.
        if (c.alphaTest) {
            EXPECT_EQ(b.info.AlphaFunc, kGreaterEqual);
        }
        EXPECT_EQ(b.info.AlphaBlendEnable, c.blendOn);
        EXPECT_EQ(b.info.Stages[0].AlphaOp, c.stage0AlphaOp);
        EXPECT_EQ(b.info.Stages[1].AlphaOp, c.stage1AlphaOp);
        EXPECT_EQ(b.info.TextureFactor, c.factor);
        // The blend graph always takes stage 0 under kind 1.
        EXPECT_EQ(b.info.Stages[0].Texture, &g_blendTex);
        // An alpha-blended graph is drawn after its alpha stage.
        EXPECT_EQ(b.info.Stages[c.graphAlphaBlend ? 2 : 1].Texture, &g_drawTex);
        EXPECT_EQ(b.choice.BatchStageCount, 2);
    }
}

// Range 1 with border 0 gives reference 0 on a plain graph and 1 once the graph's alpha is tested.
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

// The stages of each blend-texture draw, row by row of the recipe table in
// its own notation: "[i] ALPHA / COLOUR" per stage, i the texture
// coordinate, each an operation with its arguments (S1 takes the first,
// S2 the second): S1, S2, M, M4, ADD, SUB, BFA (blend by the factor's
// alpha); T texture, F texture factor, D diffuse, C current, Sp specular,
// ~ complemented, .a alpha replicated; "none" no stage at all. The
// switches are use-diffuse-colour and use-diffuse-alpha, then for kind 1
// the texture-alpha use h (0 none, 1 the graph's alpha blended, 2 tested).
struct RecipeRow {
    // kind is the request's BlendGraphKind, and variant is the Variant the builder must report for
    // that kind's mode.
    int kind, variant;
    const char* switches;  // "any", or a comma list of "00", "01/h2", ...
    const char* stages;
};
// Rows are grouped by kind, then by variant. Every variant 1 row reads "none", so variant 1 builds
// only the terminating stage.
const RecipeRow kRecipeRows[] = {
    {0, 0, "00", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T)"},
    {0, 0, "01, 10, 11", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(C,D)"},
    {0, 1, "any", "none"},
    {0, 2, "any", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(~C,D)"},
    {0, 3, "any", "[1] S1(T) / S1(T); [0] SUB(C,T) / SUB(C,T); [0] M(C,F) / M(C,F); [0] ADD(C,T) / ADD(C,T); [0] M(C,D) / M4(C,D)"},
    {0, 4, "00", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T)"},
    {0, 4, "01", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(C,D.a)"},
    {0, 4, "10", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(C,D)"},
    {0, 4, "11", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(C,D); [0] S1(C) / M(C,D.a)"},
    {0, 5, "00, 10", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(~C,D)"},
    {0, 5, "01", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(~C,D.a)"},
    {0, 5, "11", "[0] S1(T) / S1(T); [1] BFA(C,T) / BFA(C,T); [0] M(C,D) / M(~C,D); [0] S1(C) / M(C,D.a)"},
    {0, 6, "00, 10", "[1] S1(T) / S1(T); [0] SUB(C,T) / SUB(C,T); [0] M(C,F) / M(C,F); [0] ADD(C,T) / ADD(C,T); [0] M(C,D) / M4(C,D)"},
    {0, 6, "01, 11", "[1] S1(T) / S1(T); [0] SUB(C,T) / SUB(C,T); [0] M(C,F) / M(C,F); [0] ADD(C,T) / ADD(C,T); [0] M(C,D) / M4(C,D); [0] S1(C) / M(C,D.a)"},
    // Kind 1. The table's rows 0 00/h0 and 4 00/h0 multiply the blend
    // graph's alpha by the factor's alpha in stage 0, which is 0 for a plain
    // border test: the test would see 0 and nothing would be drawn. The
    // sum is taken there as in every other row (the pixels against the
    // software renderer: D3d9BlendGraphDraw).
    {1, 0, "00/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / S1(T)"},
    {1, 0, "00/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(T)"},
    {1, 0, "00/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(T)"},
    {1, 0, "01/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / S1(T)"},
    {1, 0, "01/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(T); [0] M(D,C) / S1(C)"},
    {1, 0, "01/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(T); [1] M(D,C) / S1(C)"},
    {1, 0, "10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M(T,D)"},
    {1, 0, "10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(T,D)"},
    {1, 0, "10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(T,D)"},
    {1, 0, "11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(T,D)"},
    {1, 0, "11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(T,D); [0] M(D,C) / S1(C)"},
    {1, 0, "11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(T,D); [1] M(D,C) / S1(C)"},
    {1, 1, "any", "none"},
    {1, 2, "00/h0, 01/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / S1(~T)"},
    {1, 2, "00/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(~T)"},
    {1, 2, "00/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(~T)"},
    {1, 2, "01/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(~T); [0] M(D,C) / S1(C)"},
    {1, 2, "01/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(~T); [1] M(D,C) / S1(C)"},
    {1, 2, "10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M(~T,D)"},
    {1, 2, "10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(~T,D)"},
    {1, 2, "10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(~T,D)"},
    {1, 2, "11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(~T,D)"},
    {1, 2, "11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(~T,D); [0] M(D,C) / S1(C)"},
    {1, 2, "11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(~T,D); [1] M(D,C) / S1(C)"},
    {1, 3, "00/h0, 10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M4(T,D)"},
    {1, 3, "00/h1, 10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M4(T,D)"},
    {1, 3, "00/h2, 10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M4(T,D)"},
    {1, 3, "01/h0, 11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M4(T,D)"},
    {1, 3, "01/h1, 11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M4(T,D); [0] M(D,C) / S1(C)"},
    {1, 3, "01/h2, 11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M4(T,D); [1] M(D,C) / S1(C)"},
    {1, 4, "00/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / S1(T)"},
    {1, 4, "00/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(T)"},
    {1, 4, "00/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(T)"},
    {1, 4, "01/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(T,D.a)"},
    {1, 4, "01/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(T,D.a); [0] M(D,C) / S1(C)"},
    {1, 4, "01/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(T,D.a); [1] M(D,C) / S1(C)"},
    {1, 4, "10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M(T,D)"},
    {1, 4, "10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(T,D)"},
    {1, 4, "10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(T,D)"},
    {1, 4, "11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(T,D); [0] S1(C) / M(C,D.a)"},
    {1, 4, "11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(T,D); [0] M(D,C) / M(C,D.a)"},
    {1, 4, "11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(T,D); [1] M(D,C) / M(C,D.a)"},
    {1, 5, "00/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / S1(~T)"},
    {1, 5, "00/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / S1(~T)"},
    {1, 5, "00/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / S1(~T)"},
    {1, 5, "01/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(~T,D.a)"},
    {1, 5, "01/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(~T,D.a); [0] M(D,C) / S1(C)"},
    {1, 5, "01/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(~T,D.a); [1] M(D,C) / S1(C)"},
    {1, 5, "10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M(~T,D)"},
    {1, 5, "10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(~T,D)"},
    {1, 5, "10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(~T,D)"},
    {1, 5, "11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M(~T,D); [0] S1(C,C) / M(C,D.a)"},
    {1, 5, "11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M(~T,D); [0] M(D,C) / M(C,D.a)"},
    {1, 5, "11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M(~T,D); [1] M(D,C) / M(C,D.a)"},
    {1, 6, "00/h0, 10/h0", "[0] ADD(T,F) / S2(D); [1] M(C,D) / M4(T,D)"},
    {1, 6, "00/h1, 10/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M4(T,D)"},
    {1, 6, "00/h2, 10/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M4(T,D)"},
    {1, 6, "01/h0, 11/h0", "[0] ADD(T,F) / S2(D); [1] M(D,C) / M4(T,D); [0] S1(C) / M(C,D.a)"},
    {1, 6, "01/h1, 11/h1", "[0] ADD(T,F) / S2(D); [1] M(Sp,C) / S1(C); [1] M(T,C) / M4(T,D); [0] M(D,C) / M(C,D.a)"},
    {1, 6, "01/h2, 11/h2", "[0] ADD(T,F) / S2(D); [1] M(T,C) / M4(T,D); [1] M(D,C) / M(C,D.a)"},
    {2, 0, "00", "[1] S1(T) / S1(T); [0] M(C,T) / S1(C)"},
    {2, 0, "01, 10, 11", "[1] S1(T) / S1(T); [0] M(C,T) / S1(C); [0] M(C,D) / M(C,D)"},
    {2, 1, "any", "none"},
    {2, 2, "any", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M(~C,D)"},
    {2, 3, "00", "[0] S1(T) / S1(T); [1] M(C,T) / M4(C,D)"},
    {2, 3, "01, 10, 11", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M4(C,D)"},
    {2, 4, "00", "[1] S1(T) / S1(T); [0] M(C,T) / S1(C)"},
    {2, 4, "01, 11", "[1] S1(T) / M(T,D.a); [0] M(C,T) / S1(C); [0] M(C,D) / M(C,D)"},
    {2, 4, "10", "[1] S1(T) / S1(T); [0] M(C,T) / S1(C); [0] M(C,D) / M(C,D)"},
    {2, 5, "00, 10", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M(~C,D)"},
    {2, 5, "01, 11", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M(~C,D); [0] S1(C) / M(C,D.a)"},
    {2, 6, "00", "[0] S1(T) / S1(T); [1] M(C,T) / M4(C,D)"},
    {2, 6, "01, 11", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M4(C,D); [0] S1(C) / M(C,D.a)"},
    {2, 6, "10", "[0] S1(T) / S1(T); [1] M(C,T) / S1(C); [0] M(C,D) / M4(C,D)"},
};

// One operation of the notation: OP(a) or OP(a,b).
struct Operation {
    // A value of -1 marks an argument the stage text does not constrain, and the comparison loop
    // skips it.
    int op = -1, arg1 = -1, arg2 = -1;
};
// Maps the notation to texture-stage operation codes: S1 SELECTARG1 2, S2 SELECTARG2 3, M MODULATE
// 4, M4 MODULATE4X 6, ADD 7, SUB SUBTRACT 10, BFA BLENDFACTORALPHA 14. An unknown name fails the
// test and yields -1.
int OperationCode(const std::string& name) {
    static const std::pair<const char*, int> kCodes[] = {{"S1", 2},  {"S2", 3},   {"M", 4},   {"M4", 6},
                                                         {"ADD", 7}, {"SUB", 10}, {"BFA", 14}};
    for (const auto& [n, code] : kCodes)
        if (name == n) return code;
    ADD_FAILURE() << "operation " << name;
    return -1;
}
// Builds a texture-argument code: DIFFUSE 0, CURRENT 1, TEXTURE 2, TFACTOR 3 or SPECULAR 4, plus
// COMPLEMENT 0x10 for a leading ~ and ALPHAREPLICATE 0x20 for a trailing .a. For example, "~D.a"
// loses its ~ first and then its suffix, giving 0x30.
int ArgumentCode(std::string a) {
    int code = 0;
    if (!a.empty() && a[0] == '~') {
        code |= 0x10;
        a.erase(0, 1);
    }
    // The length must be above 2, so a bare ".a" is not taken as a suffix and instead fails as an
    // unknown argument.
    if (a.size() > 2 && a.compare(a.size() - 2, 2, ".a") == 0) {
        code |= 0x20;
        a.resize(a.size() - 2);
    }
    static const std::pair<const char*, int> kArgs[] = {{"D", 0}, {"C", 1}, {"T", 2}, {"F", 3}, {"Sp", 4}};
    for (const auto& [n, c] : kArgs)
        if (a == n) return code | c;
    ADD_FAILURE() << "argument " << a;
    return -1;
}
// Strips spaces at both ends only; an empty or all-space string becomes empty.
std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
// Expects "NAME(a)" or "NAME(a,b)" with the closing parenthesis as the last character after
// trimming.
Operation ParseOperation(const std::string& text) {
    const std::string t = Trim(text);
    const std::size_t open = t.find('(');
    Operation o;
    o.op = OperationCode(t.substr(0, open));
    // Takes the text between '(' and the final ')', so "M(C,D.a)" gives "C,D.a".
    const std::string args = t.substr(open + 1, t.size() - open - 2);
    const std::size_t comma = args.find(',');
    const int first = ArgumentCode(comma == std::string::npos ? args : args.substr(0, comma));
    // The second argument is parsed even for selects, but a select keeps only its first: S1 stores
    // it as arg1 and S2 as arg2, because SELECTARG2 reads the second slot. "S1(C,C)" therefore
    // checks arg1 alone.
    const int second = comma == std::string::npos ? -1 : ArgumentCode(args.substr(comma + 1));
    // A select reads only its own argument.
    if (o.op == 2) o.arg1 = first;
    else if (o.op == 3) o.arg2 = first;
    else {
        o.arg1 = first;
        o.arg2 = second;
    }
    return o;
}
// coord is the texture-coordinate index written in brackets.
struct ParsedStage {
    int coord = -1;
    Operation alpha, colour;
};
// Splits the row on ';'. In each piece "[i] ALPHA / COLOUR" the digit sits at index 1, the alpha
// operation runs from index 4 up to " / ", and the colour operation follows it.
std::vector<ParsedStage> ParseStages(const std::string& text) {
    std::vector<ParsedStage> stages;
    if (text == "none") return stages;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string one = Trim(text.substr(at, end - at));
        ParsedStage s;
        // Only a single-digit coordinate is read.
        s.coord = one[1] - '0';
        const std::size_t slash = one.find(" / ");
        s.alpha = ParseOperation(one.substr(4, slash - 4));
        s.colour = ParseOperation(one.substr(slash + 3));
        stages.push_back(s);
        // Steps past the ';'; after the last piece, at moves beyond the end and the loop stops.
        at = end + 1;
    }
    return stages;
}
// The switch sets a row names: {udc, uda, h} (h -1: any).
std::vector<std::array<int, 3>> RowSwitches(const std::string& text) {
    std::vector<std::array<int, 3>> sets;
    // "any" expands to all four diffuse-switch pairs (s>>1 is udc, s&1 is uda), each with h 0 to
    // 2: twelve sets.
    if (text == "any") {
        for (int s = 0; s < 4; ++s)
            for (int h = 0; h < 3; ++h) sets.push_back({s >> 1, s & 1, h});
        return sets;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string one = Trim(text.substr(at, end - at));
        // The first two characters are the udc and uda digits. A "/hN" suffix puts N at index 4; a
        // bare pair stands for all three values of h.
        const int udc = one[0] - '0', uda = one[1] - '0';
        if (one.size() > 2) sets.push_back({udc, uda, one[4] - '0'});
        else
            for (int h = 0; h < 3; ++h) sets.push_back({udc, uda, h});
        at = end + 1;
    }
    return sets;
}

// Builds every row's request under every switch set the row names and compares each stage's
// coordinate, operations and constrained arguments with the notation.
TEST(D3d9BlendSetup, EveryBlendTextureRecipeIsItsTableRow) {
    // Modes by variant: 1 (0), 11 (1), 10 (2), 12 (3), 17 (4), 20 (5), 21 (6).
    constexpr int kModeOfVariant[7] = {1, 11, 10, 12, 17, 20, 21};
    for (const RecipeRow& row : kRecipeRows) {
        const std::vector<ParsedStage> want = ParseStages(row.stages);
        for (const auto& [udc, uda, h] : RowSwitches(row.switches)) {
            // Kinds 0 and 2 read no texture-alpha use; one h of theirs is enough.
            if (row.kind != 1 && h != 0) continue;
            SCOPED_TRACE(testing::Message() << "kind " << row.kind << " variant " << row.variant << " switches "
                                            << udc << uda << "/h" << h);
            // The mode comes from the variant, and range 1 with border 0 keeps kind 1 drawing.
            D3D9_BLEND_REQUEST r = Request(kModeOfVariant[row.variant]);
            r.DrawTexture = &g_drawTex;
            r.BlendTexture = &g_blendTex;
            r.BlendGraphKind = row.kind;
            r.BlendParam[1] = 1;
            r.UseDiffuseColor = udc;
            r.UseDiffuseAlpha = uda;
            // h 1 marks the graph's alpha as blended, h 2 as tested, and h 0 sets neither.
            r.GraphAlphaBlend = h == 1 ? 1 : 0;
            r.GraphAlphaTest = h == 2 ? 1 : 0;
            const Built b = Build(r);
            ASSERT_EQ(b.result, 0);
            ASSERT_EQ(b.choice.Variant, row.variant);
            // The builder adds one terminating stage, so a "none" row expects a count of 1.
            ASSERT_EQ(b.info.StageCount, static_cast<int>(want.size()) + 1);
            for (std::size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "stage " << i);
                const D3D9_STAGE_INFO& got = b.info.Stages[i];
                EXPECT_EQ(got.TexCoordIndex, want[i].coord);
                EXPECT_EQ(got.AlphaOp, want[i].alpha.op);
                // Arguments left at -1 (the unused side of a select) are not compared.
                if (want[i].alpha.arg1 != -1) { EXPECT_EQ(got.AlphaArg1, want[i].alpha.arg1); }
                if (want[i].alpha.arg2 != -1) { EXPECT_EQ(got.AlphaArg2, want[i].alpha.arg2); }
                EXPECT_EQ(got.ColorOp, want[i].colour.op);
                if (want[i].colour.arg1 != -1) { EXPECT_EQ(got.ColorArg1, want[i].colour.arg1); }
                if (want[i].colour.arg2 != -1) { EXPECT_EQ(got.ColorArg2, want[i].colour.arg2); }
            }
            // The terminating stage.
            EXPECT_EQ(b.info.Stages[want.size()].ColorOp, 1);
            // The terminating stage disables alpha as well as colour.
            EXPECT_EQ(b.info.Stages[want.size()].AlphaOp, 1);
            if (want.empty()) continue;
            // Kind 0 samples the blend graph first, kind 1 too (the graph
            // after its alpha stage when that is blended), kind 2 the
            // draw graph first.
            const std::size_t drawStage = row.kind == 0 ? 1 : row.kind == 2 ? 0 : h == 1 ? 2 : 1;
            EXPECT_EQ(b.info.Stages[drawStage].Texture, &g_drawTex);
            // The blend graph is in stage 0 except under kind 2, where it follows the draw graph
            // in stage 1.
            EXPECT_EQ(b.info.Stages[row.kind == 2 ? 1 : 0].Texture, &g_blendTex);
        }
    }
}

// Calls the stage recipe directly with the variant, both diffuse switches and h. It fills the
// stage array and returns how many stages it used.
TEST(D3d9BlendSetup, StageRecipesWithoutABlendTexture) {
    // Texture-argument codes as in ArgumentCode.
    constexpr int T = 2, Dif = 0, Cur = 1, F = 3, Rep = 0x20, Comp = 0x10;
    struct Case {
        int variant, udc, uda, h;
        // Fields: the stage count used, stage 0's alpha operation, stage 0's colour operation and
        // arguments, and stage 1's colour operation and second argument. The last one is checked
        // only when two stages are used.
        int used, a0op, c0op, c0arg1, c0arg2, c1op, c1arg2;
    };
    // For example, variant 1 uses two stages; the second has colour operation 16 and takes the
    // texture factor as its second argument.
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
        // A second stage always takes CURRENT as its first colour argument, so it builds on stage
        // 0's result.
        if (c.used == 2) {
            EXPECT_EQ(st[1].ColorArg1, Cur);
            EXPECT_EQ(st[1].ColorArg2, c.c1arg2);
        }
        // The returned count doubles as the index of the terminating stage.
        EXPECT_EQ(st[c.used].AlphaOp, 1);  // terminating stage
    }
}

TEST(D3d9BlendSetup, KeepTargetAlphaAndFrontEndAlphaTest) {
    D3D9_BLEND_REQUEST r = Request(1);
    // Keeping the target's alpha turns on separate alpha blending with ZERO and ONE, so the
    // destination alpha is written back unchanged: src*0 + dst*1.
    r.KeepTargetAlpha = 1;
    // A front-end alpha test passes its comparison mode and reference straight through to the
    // device values.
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
    // For example, with the pixel test's red values s 200, a 128 and d 80: mode 1 gives (25600 +
    // 10160)/255 = 140, mode 2 gives min(255, 80 + 100) = 180, and mode 3 gives max(0, 80 - 100) =
    // 0. Unlisted modes return -1.
    switch (mode) {
        case 0: return s;
        case 1: return (s * a + d * (255 - a)) / 255;
        case 2: return std::min(255, d + s * a / 255);
        case 3: return std::max(0, d - s * a / 255);
        // Mode 10 is mode 1 applied to the inverted source.
        case 10: return ((255 - s) * a + d * (255 - a)) / 255;
        // Mode 11 scales the destination: at a 0 it is left as d, and at a 255 it becomes d*s/255.
        case 11: return d * (s * a / 255 + 255 - a) / 255;
        default: return -1;
    }
}

// Uses the backend fixture, so each test runs against a fresh device set-up.
class D3d9BlendPixels : public d3d9_backend_test::D3d9BackendTest {};

// The layout matches XYZRHW | DIFFUSE | TEX1: four floats for position, a packed colour, then one
// texture-coordinate pair. The programmable road feeds the same bytes through vertex declaration
// 0.
struct BlendTestVertex {
    float x, y, z, w;
    host::DWORD color;
    float u, v;
};

// Draws a full-target quad with vertex colour src and alpha param over a cleared background, then
// compares one pixel per channel with SoftBlend. The fixed stages are checked always, and the
// shader programs too when the device settings enable them.
TEST_F(D3d9BlendPixels, UntexturedBlendsMatchTheSoftwareFormulasOnBothRoads) {
    using namespace host;
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    IDirect3DDevice9* dev = D3D9DeviceData.Device;
    IDirect3DSurface9* target = nullptr;
    // The target is a 4x4 A8R8G8B8 surface, created lockable so the result can be read back.
    ASSERT_EQ(dev->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, target), D3D_OK);
    // With no depth surface and the Z test off, depth cannot reject the quad.
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    // Cull mode 1 is D3DCULL_NONE, so the strip's winding cannot discard the quad.
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, 1), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The background's red, green and blue channels are the dst values below.
    const std::uint32_t background = 0xFF5080B0;
    const int dst[3] = {0x50, 0x80, 0xB0};
    const int src[3] = {200, 100, 30};

    const auto drawAndRead = [&](bool programmable, std::uint32_t diffuse) {
        BlendTestVertex quad[4];
        if (programmable) {
            // These corners in clip space cover the whole target.
            const BlendTestVertex clip[4] = {{-1, 1, 0.5f, 1, diffuse, 0, 0}, {1, 1, 0.5f, 1, diffuse, 1, 0},
                                             {-1, -1, 0.5f, 1, diffuse, 0, 1}, {1, -1, 0.5f, 1, diffuse, 1, 1}};
            std::memcpy(quad, clip, sizeof quad);
            EXPECT_EQ(dev->SetVertexDeclaration(D3D9VertexDeclarations.Format[0]), D3D_OK);
            EXPECT_EQ(dev->SetVertexShader(D3D9BaseShaders.Vertex2D), D3D_OK);
            // Loads an identity matrix into four constants starting at register 2.
            EXPECT_EQ(dev->SetVertexShaderConstantF(2, identity, 4), D3D_OK);
        } else {
            // These are pre-transformed corners offset by half a pixel, so the quad's edges fall
            // on pixel edges and it covers the 4x4 target exactly.
            const BlendTestVertex screen[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, 0, 0}, {3.5f, -0.5f, 0.5f, 1, diffuse, 1, 0},
                                               {-0.5f, 3.5f, 0.5f, 1, diffuse, 0, 1}, {3.5f, 3.5f, 0.5f, 1, diffuse, 1, 1}};
            std::memcpy(quad, screen, sizeof quad);
            EXPECT_EQ(dev->SetVertexShader(nullptr), D3D_OK);
            EXPECT_EQ(dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
        }
        // Clearing before every draw makes each case blend over the same background.
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlendTestVertex)), D3D_OK);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        D3DLOCKED_RECT read{};
        std::uint32_t pixel = 0;
        EXPECT_EQ(target->LockRect(&read, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Adding one pitch skips row 0 and 4 bytes skips pixel 0, so this reads pixel (1,1), an
        // interior pixel. If the lock yields no bits, the pixel stays 0.
        if (read.pBits) std::memcpy(&pixel, static_cast<const std::uint8_t*>(read.pBits) + read.Pitch + 4, 4);
        target->UnlockRect();
        return pixel;
    };

    for (const bool programmable : {false, true}) {
        // The programmable road runs only when the device settings report programmable shaders.
        if (programmable && D3D9DeviceSettings.ProgrammableShaders != 1) continue;
        for (const int mode : {0, 1, 2, 3, 10, 11}) {
            for (const int param : {0, 128, 255}) {
                SCOPED_TRACE(testing::Message() << (programmable ? "programs" : "stages") << " mode " << mode
                                                << " parameter " << param);
                D3D9_BLEND_REQUEST r = Request(mode);
                // HasBlendOp makes mode 3 resolve to 16 (reverse subtract), which matches
                // SoftBlend's d - s*a/255.
                r.HasBlendOp = 1;
                r.ShadersUsable = programmable ? 1 : 0;
                D3D9_BLEND_INFO info{};
                D3D9_BLEND_CHOICE choice{};
                ASSERT_EQ(Graphics_D3D9_BuildBlendSetup(&r, &info, &choice), 0);
                // The builder's slot selects one of the plain pixel programs; the fixed road
                // passes no shader.
                void* shader = choice.UseShader ? static_cast<void*>(D3D9BaseShaders.Plain[choice.ShaderSlot]) : nullptr;
                // The builder must choose a program exactly when ShadersUsable was set.
                ASSERT_EQ(choice.UseShader != 0, programmable);
                ASSERT_EQ(Graphics_D3D9_ApplyBlendInfo(&info, 0, shader), 0);
                // Packs param as alpha and src as red, green and blue in ARGB order.
                const std::uint32_t diffuse = (static_cast<std::uint32_t>(param) << 24) |
                                              (static_cast<std::uint32_t>(src[0]) << 16) |
                                              (static_cast<std::uint32_t>(src[1]) << 8) | static_cast<std::uint32_t>(src[2]);
                const std::uint32_t got = drawAndRead(programmable, diffuse);
                for (int k = 0; k < 3; ++k) {
                    // For k 0, 1 and 2 the shift is 16, 8 and 0, giving red, green and blue in the
                    // same order as src and dst.
                    const int g = static_cast<int>((got >> (16 - 8 * k)) & 255);
                    const int want = SoftBlend(mode, src[k], param, dst[k]);
                    // A difference of one step is allowed for the device's rounding against the
                    // integer formulas.
                    EXPECT_LE(std::abs(g - want), 1) << "channel " << "rgb"[k] << " got " << g << " want " << want;
                }
            }
        }
    }
    target->Release();
}


// Records the device calls the applier makes, through the test trace.
class D3d9BlendApplier : public d3d9_backend_test::D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        // Tracing is enabled and then drained, so the first Apply sees only its own calls.
        host::SetD3d9TraceForTesting(true);
        host::TakeD3d9TraceForTesting();
    }
    void TearDown() override {
        // Tracing is switched off before the base fixture tears the device down.
        host::SetD3d9TraceForTesting(false);
        D3d9BackendTest::TearDown();
    }
    // The device calls an apply makes, by kind.
    static std::vector<std::string> Apply(const D3D9_BLEND_INFO& info, bool force) {
        // Drops earlier calls so the returned list belongs to this apply alone.
        host::TakeD3d9TraceForTesting();
        // Force makes the applier send every value even when it matches the state cache; resetting
        // it afterwards makes later applies send only differences.
        D3D9StateCache.Force = force ? 1 : 0;
        EXPECT_EQ(Graphics_D3D9_ApplyBlendInfo(&info, 0, nullptr), 0);
        D3D9StateCache.Force = 0;
        std::vector<std::string> calls;
        // Keeps render-state, stage-state and SetTexture lines. The space after SetTexture stops
        // other calls whose names begin with it from matching through that test.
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
    // Builds an untextured set-up for the mode and discards the choice; a refused mode fails the
    // test here.
    static D3D9_BLEND_INFO Setup(int mode) {
        D3D9_BLEND_INFO info{};
        D3D9_BLEND_CHOICE choice{};
        const D3D9_BLEND_REQUEST r = Request(mode);
        EXPECT_EQ(Graphics_D3D9_BuildBlendSetup(&r, &info, &choice), 0);
        return info;
    }
};

// Render-state numbers are D3DRENDERSTATETYPE values: 19 SRCBLEND, 20 DESTBLEND, 27
// ALPHABLENDENABLE and 208 DESTBLENDALPHA.
TEST_F(D3d9BlendApplier, SendsOnlyWhatDiffersUnlessForced) {
    const D3D9_BLEND_INFO one = Setup(1);
    const std::vector<std::string> forced = Apply(one, true);
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetRenderState 19 5"));  // source alpha
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetRenderState 27 1"));  // blending on
    EXPECT_TRUE(Sent(forced, "IDirect3DDevice9::SetTexture 15"));        // stages past the set-up emptied
    // Applying the same values again without force sends nothing, because each one already matches
    // the cache.
    EXPECT_TRUE(Apply(one, false).empty());
    // Mode 2 differs from 1 in the destination factors only.
    const std::vector<std::string> two = Apply(Setup(2), false);
    EXPECT_EQ(two, (std::vector<std::string>{"IDirect3DDevice9::SetRenderState 20 2",
                                             "IDirect3DDevice9::SetRenderState 208 2"}));
    // Mode 0 leaves the factors as they are; under force the cached ones go again.
    const D3D9_BLEND_INFO zero = Setup(0);
    // Untextured mode 0 is unblended, so unforced it turns the blend switch off and sends no
    // source factor.
    const std::vector<std::string> plain = Apply(zero, false);
    EXPECT_TRUE(Sent(plain, "IDirect3DDevice9::SetRenderState 27 0"));
    for (const std::string& l : plain) EXPECT_NE(l.rfind("IDirect3DDevice9::SetRenderState 19 ", 0), 0u) << l;
    EXPECT_TRUE(Sent(Apply(zero, true), "IDirect3DDevice9::SetRenderState 19 5"));
    // The cache still holds mode 1's source factor, because mode 0 never replaces it.
    EXPECT_EQ(D3D9StateCache.Blend.SrcBlend, 5);
}

TEST_F(D3d9BlendApplier, TheCachedRequestAppliesOnlyWhenMarked) {
    // D3D9BlendParams is global state, so it is saved here and restored at the end.
    const D3D9_BLEND_PARAMS kept = D3D9BlendParams;
    D3D9BlendParams.BlendDirty = D3D9BlendParams.TextureChanged = 0;
    // With neither BlendDirty nor TextureChanged set, the call returns -1 and applies nothing.
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), -1);
    D3D9BlendParams.Request.BlendMode = 2;
    D3D9BlendParams.BlendDirty = 1;
    // Marked dirty, the cached request for mode 2 is built and applied, and the flag is cleared.
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(D3D9BlendParams.BlendDirty, 0);
    EXPECT_EQ(D3D9StateCache.Blend.DestBlend, 2);
    EXPECT_EQ(D3D9StateCache.Blend.AlphaTestEnable, 0);  // no alpha test of the front end's
    // A mode outside the table: refused, nothing applied.
    D3D9BlendParams.Request.BlendMode = 40;
    D3D9BlendParams.BlendDirty = 1;
    // Mode 40 is outside the table, so the request is refused and the cache keeps mode 2's
    // DESTBLEND.
    EXPECT_EQ(Graphics_D3D9_ApplyBlendState(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(D3D9StateCache.Blend.DestBlend, 2);
    D3D9BlendParams = kept;
}

}  // namespace
}  // namespace d3d9_blend_test

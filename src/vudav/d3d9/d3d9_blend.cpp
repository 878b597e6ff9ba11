/*
 * Turns a blend request into device states and sends them to the device.
 * Graphics_D3D9_BuildBlendSetup reads the mode's row in D3D9_BLEND_TABLE for the blend factors and
 * a variant. From there it either chooses a pixel shader slot or writes fixed-function
 * texture-stage recipes, built by StageRecipe for one texture or BlendTextureRecipe when a blend
 * graph is present. Graphics_D3D9_ApplyBlendInfo then sends the result through the cache in
 * D3D9StateCache.Blend, skipping values that match the cache unless Force is set.
 * Graphics_D3D9_ApplyBlendState is the entry point: it either applies a given info directly, or
 * builds one from D3D9BlendParams when that request is dirty.
 */
#include "vudav/d3d9/d3d9_blend.h"

#include <cstdint>
#include <cstring>

#include "vudav/base/handle.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace VuDav {

namespace {

// Device codes of the factors and operations.
constexpr std::int32_t Z = 1, O = 2, SC = 3, ISC = 4, SA = 5, ISA = 6, DA = 7, IDA = 8, DC = 9, IDC = 10;
// These are the Direct3D blend operation codes for add and reverse subtract.
constexpr std::int32_t ADD = 1, REV = 3;
// These are the Direct3D comparison codes for greater and greater-or-equal, used as the alpha test
// function.
constexpr std::int32_t kCmpGreater = 5, kCmpGreaterEqual = 7;

// Stage operations and arguments.
constexpr std::int16_t kDisable = 1, kSel1 = 2, kSel2 = 3, kMod = 4, kMod2 = 5, kMod4 = 6, kAdd = 7, kSub = 10,
                       kBlendDiffuseAlpha = 12, kBlendFactorAlpha = 14, kBlendCurrentAlpha = 16;
// Argument codes are combined by OR with kComp (complement) or kRep (alpha replicated into
// colour); -1 means the argument is not sent.
constexpr std::int16_t D = 0, Cu = 1, T = 2, F = 3, kSpecular = 4, kComp = 0x10, kRep = 0x20;

}  // namespace

// Each row is for one mode. Columns 0-2 hold the colour source, destination and operation, and 3-5
// the same for alpha; -1 leaves the device's value as it is. Column 6 is the stage or shader
// variant, 7 enables alpha blending and 8 enables separate alpha blending. Column 10 adds an alpha
// test at reference 0 for a single textured draw while blending.
const std::int32_t D3D9_BLEND_TABLE[kD3D9BlendModes][11] = {
    {-1, -1, ADD, -1, -1, ADD, 0, 0, 0, 0, 1},      // 0
    {SA, ISA, ADD, SA, ISA, ADD, 0, 1, 0, 0, 1},    // 1
    {SA, O, ADD, SA, O, ADD, 0, 1, 0, 0, 1},        // 2
    {IDC, Z, ADD, IDA, Z, ADD, 0, 1, 0, 0, 1},      // 3
    {Z, SC, ADD, Z, SA, ADD, 0, 1, 0, 0, 0},        // 4
    {SA, O, ADD, SA, O, ADD, 0, 1, 0, 0, 1},        // 5
    {-1, -1, ADD, -1, -1, ADD, 0, 0, 0, 0, 1},      // 6
    {-1, -1, ADD, -1, -1, ADD, 0, 0, 0, 0, 1},      // 7
    {Z, O, ADD, Z, O, ADD, 0, 1, 0, 0, 0},          // 8
    {IDC, Z, ADD, IDA, Z, ADD, 0, 1, 0, 0, 0},      // 9
    {SA, ISA, ADD, SA, ISA, ADD, 2, 1, 0, 0, 1},    // 10
    {Z, SC, ADD, Z, SA, ADD, 1, 1, 0, 0, 1},        // 11
    {SA, ISA, ADD, SA, ISA, ADD, 3, 1, 0, 0, 1},    // 12
    {SA, O, ADD, SA, O, ADD, 3, 1, 0, 0, 1},        // 13
    {O, Z, ADD, O, Z, ADD, 0, 1, 0, 0, 0},          // 14
    {O, ISA, ADD, O, ISA, ADD, 0, 1, 0, 0, 0},      // 15
    {SA, O, REV, SA, O, REV, 0, 1, 0, 0, 1},        // 16
    {O, ISA, ADD, O, ISA, ADD, 4, 1, 0, 0, 1},      // 17
    {O, O, ADD, O, O, ADD, 4, 1, 0, 0, 1},          // 18
    {O, O, REV, O, O, REV, 4, 1, 0, 0, 1},          // 19
    {O, ISA, ADD, O, ISA, ADD, 5, 1, 0, 0, 1},      // 20
    {O, ISA, ADD, O, ISA, ADD, 6, 1, 0, 0, 1},      // 21
    {O, O, ADD, O, O, ADD, 6, 1, 0, 0, 1},          // 22
    {Z, Z, ADD, Z, Z, ADD, 0, 1, 0, 0, 0},          // 23
    {O, ISA, ADD, O, ISA, ADD, 0, 1, 0, 0, 0},      // 24
    {O, O, ADD, Z, O, ADD, 0, 1, 0, 0, 0},          // 25
    {DC, ISA, ADD, Z, O, ADD, 0, 1, 1, 0, 0},       // 26
    {Z, ISC, ADD, Z, ISA, ADD, 0, 1, 1, 0, 0},      // 27
    {SA, ISA, ADD, O, ISA, ADD, 0, 1, 1, 0, 0},     // 28
    {SA, O, ADD, O, O, ADD, 0, 1, 1, 0, 0},         // 29
    {DC, ISA, ADD, ISA, ISA, ADD, 0, 1, 1, 0, 0},   // 30
    {O, ISC, ADD, ISC, ISC, ADD, 0, 1, 1, 0, 0},    // 31
    {-1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0},        // 32: custom
};

// Maps the custom mode's indices 0-10 to device codes for both factors and operations; indices 6
// and 7 give 9 and 10, and 8 and 9 give 7 and 8. So a custom source of 6 sends 9, and an operation
// of 2 sends 3 (reverse subtract).
const std::int32_t D3D9_BLEND_FACTOR_MAP[11] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};

// No blend graph and no alpha test of the front end's until a draw sets them.
D3D9_BLEND_PARAMS D3D9BlendParams = [] {
    D3D9_BLEND_PARAMS p{};
    p.Request.AlphaTestMode = -1;
    p.Request.BlendGraphKind = -1;
    return p;
}();

namespace {

// Builds a stage with no texture and results going to the current register.
D3D9_STAGE_INFO Stage(int coord, std::int16_t aOp, std::int16_t a1, std::int16_t a2, std::int16_t cOp, std::int16_t c1,
                      std::int16_t c2) {
    D3D9_STAGE_INFO s{};
    s.Texture = nullptr;
    s.TexCoordIndex = coord;
    s.ResultToTemp = 0;
    s.AlphaOp = aOp;
    s.AlphaArg1 = a1;
    s.AlphaArg2 = a2;
    s.ColorOp = cOp;
    s.ColorArg1 = c1;
    s.ColorArg2 = c2;
    return s;
}

// Both operations are disabled and every argument and the coordinate index are -1, so
// ApplyBlendInfo sends only the two disable operations for this stage.
D3D9_STAGE_INFO Terminating() {
    D3D9_STAGE_INFO s = Stage(-1, kDisable, -1, -1, kDisable, -1, -1);
    return s;
}

// One stage of a blend-texture recipe: OPERATION(argument 1, argument 2)
// for alpha and for colour; a select takes only its own argument.
D3D9_STAGE_INFO R(int coord, std::int16_t aOp, std::int16_t a1, std::int16_t a2, std::int16_t cOp, std::int16_t c1,
                  std::int16_t c2) {
    if (aOp == kSel1) a2 = -1;
    if (cOp == kSel1) c2 = -1;
    return Stage(coord, aOp, a1, a2, cOp, c1, c2);
}

// The stages of a blend-texture draw; -1 for a kind outside 0-2.
int BlendTextureRecipe(int kind, int variant, int udc, int uda, int h, D3D9_STAGE_INFO* st) {
    const int sw = udc * 2 + uda;  // 0: 00, 1: 01, 2: 10, 3: 11
    int n = 0;
    const auto push = [&](const D3D9_STAGE_INFO& x) { st[n++] = x; };
    // Da is the diffuse alpha spread over colour; nC is the complement of the current result.
    const std::int16_t Da = D | kRep, nC = Cu | kComp;
    // In kind 0 the caller binds the blend graph at stage 0 and the draw graph at stage 1. baseA
    // mixes the two by the factor's alpha; baseB builds the multiply-by-four variants from a
    // difference scaled by the factor.
    if (kind == 0) {
        const auto baseA = [&] {
            push(R(0, kSel1, T, -1, kSel1, T, -1));
            push(R(1, kBlendFactorAlpha, Cu, T, kBlendFactorAlpha, Cu, T));
        };
        const auto baseB = [&] {
            push(R(1, kSel1, T, -1, kSel1, T, -1));
            push(R(0, kSub, Cu, T, kSub, Cu, T));
            push(R(0, kMod, Cu, F, kMod, Cu, F));
            push(R(0, kAdd, Cu, T, kAdd, Cu, T));
            push(R(0, kMod, Cu, D, kMod4, Cu, D));
        };
        // Variant 6 and any value above 5 take the default branch.
        switch (variant) {
            case 0: baseA(); if (sw) push(R(0, kMod, Cu, D, kMod, Cu, D)); break;
            case 1: break;
            case 2: baseA(); push(R(0, kMod, Cu, D, kMod, nC, D)); break;
            case 3: baseB(); break;
            case 4:
                baseA();
                if (sw == 1) push(R(0, kMod, Cu, D, kMod, Cu, Da));
                if (sw >= 2) push(R(0, kMod, Cu, D, kMod, Cu, D));
                if (sw == 3) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
                break;
            case 5:
                baseA();
                push(R(0, kMod, Cu, D, kMod, nC, sw == 1 ? Da : D));
                if (sw == 3) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
                break;
            default:
                baseB();
                if (uda) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
                break;
        }
        return n;
    }
    // In kind 2 the draw graph sits at stage 0 and the blend graph at stage 1; their alphas are
    // multiplied while the colour passes through.
    if (kind == 2) {
        const auto baseP = [&] {
            push(R(1, kSel1, T, -1, kSel1, T, -1));
            push(R(0, kMod, Cu, T, kSel1, Cu, -1));
        };
        const auto baseQ = [&] {
            push(R(0, kSel1, T, -1, kSel1, T, -1));
            push(R(1, kMod, Cu, T, kSel1, Cu, -1));
        };
        const auto short4 = [&] {
            push(R(0, kSel1, T, -1, kSel1, T, -1));
            push(R(1, kMod, Cu, T, kMod4, Cu, D));
        };
        switch (variant) {
            case 0: baseP(); if (sw) push(R(0, kMod, Cu, D, kMod, Cu, D)); break;
            case 1: break;
            case 2: baseQ(); push(R(0, kMod, Cu, D, kMod, nC, D)); break;
            case 3:
                if (sw == 0) short4();
                else { baseQ(); push(R(0, kMod, Cu, D, kMod4, Cu, D)); }
                break;
            case 4:
                if (sw == 0) baseP();
                else if (uda) {
                    push(R(1, kSel1, T, -1, kMod, T, Da));
                    push(R(0, kMod, Cu, T, kSel1, Cu, -1));
                    push(R(0, kMod, Cu, D, kMod, Cu, D));
                } else {
                    baseP();
                    push(R(0, kMod, Cu, D, kMod, Cu, D));
                }
                break;
            case 5:
                baseQ();
                push(R(0, kMod, Cu, D, kMod, nC, D));
                if (uda) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
                break;
            default:
                if (sw == 0) { short4(); break; }
                baseQ();
                push(R(0, kMod, Cu, D, kMod4, Cu, D));
                if (uda) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
                break;
        }
        return n;
    }
    if (kind != 1) return -1;
    if (variant == 1) return 0;
    // Kind 1: the blend graph's alpha against the factor in stage 0, the
    // draw graph's colour in the stage after the alpha stages.
    const bool complement = variant == 2 || variant == 5;
    const std::int16_t tex = complement ? static_cast<std::int16_t>(T | kComp) : T;
    std::int16_t cOp = kSel1, c2 = -1;
    if (variant == 3 || variant == 6) { cOp = kMod4; c2 = D; }
    else if (udc) { cOp = kMod; c2 = D; }
    else if ((variant == 4 || variant == 5) && uda) { cOp = kMod; c2 = Da; }
    // The premultiplied variants then take the vertex alpha once.
    const bool extra = ((variant == 4 || variant == 5) && sw == 3) || (variant == 6 && uda);
    // Stage 0's alpha is the blend graph's alpha plus the factor's (0 for a
    // plain border test, or replaced by the range's band below). A product
    // with that 0 would test 0 against the border and draw nothing, so every
    // switch combination takes the sum.
    push(R(0, kAdd, T, F, kSel2, -1, D));
    // With h at 1 the specular is multiplied in first, which moves the draw texture's stage from
    // index 1 to 2; the caller reads GraphAlphaBlend to bind it there.
    if (h == 0) {
        const bool diffuseFirst = uda || (complement && !udc);
        push(R(1, kMod, diffuseFirst ? D : Cu, diffuseFirst ? Cu : D, cOp, tex, c2));
        if (extra) push(R(0, kSel1, Cu, -1, kMod, Cu, Da));
    } else {
        if (h == 1) push(R(1, kMod, kSpecular, Cu, kSel1, Cu, -1));
        push(R(1, kMod, T, Cu, cOp, tex, c2));
        if (uda) {
            // The final vertex-alpha stage reads texture coordinate 0 when h is 1, and 1
            // otherwise.
            D3D9_STAGE_INFO last = R(h == 1 ? 0 : 1, kMod, D, Cu, kSel1, Cu, -1);
            if (extra) { last.ColorOp = kMod; last.ColorArg1 = Cu; last.ColorArg2 = Da; }
            push(last);
        }
    }
    return n;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// A variant outside 0-6 or an h outside 0-2 returns -1 with nothing written. Otherwise stage 0 is
// written, a second stage when needed, and then a terminating stage at st[used]. For example,
// variant 6 with uda 1, udc 0 and h 1 gives stage 0 as alpha texture times diffuse and colour four
// times texture times diffuse, then stage 1 multiplies the colour by the diffuse alpha; it returns
// 2 with the terminator at st[2].
int Graphics_D3D9_StageRecipe(int variant, int udc, int uda, int h, D3D9_STAGE_INFO* st) {
    if (!InRange(variant, 0, 6) || !InRange(h, 0, 2)) return -1;
    udc = udc ? 1 : 0;
    uda = uda ? 1 : 0;
    // With h at 0 the texture's alpha is unused and the vertex alpha is selected.
    D3D9_STAGE_INFO s0 = Stage(0, kSel2, -1, D, kSel1, T, -1);
    // The colour fields given here are placeholders; the lines below always overwrite them.
    if (h != 0) s0 = uda ? Stage(0, kMod, T, D, 0, 0, 0) : Stage(0, kSel1, T, -1, 0, 0, 0);
    s0.ColorArg1 = (variant == 2 || variant == 5) ? static_cast<std::int16_t>(T | kComp) : T;
    s0.ColorArg2 = -1;
    if (variant == 3 || variant == 6) {
        s0.ColorOp = kMod4;
        s0.ColorArg2 = D;
    } else if (udc) {
        s0.ColorOp = kMod;
        s0.ColorArg2 = D;
    } else if ((variant == 4 || variant == 5) && uda) {
        s0.ColorOp = kMod;
        s0.ColorArg2 = D | kRep;
    } else {
        s0.ColorOp = kSel1;
    }
    st[0] = s0;
    int used = 1;
    if (variant == 1) {
        // Variant 1 lerps between the current colour and the texture factor by the current alpha.
        st[used++] = Stage(1, kSel1, Cu, -1, kBlendCurrentAlpha, Cu, F);
    } else if (((variant == 4 || variant == 5) && udc && uda) || (variant == 6 && uda)) {
        // The premultiplied variants take the vertex colour and then its
        // alpha once, as their pixel programs do.
        st[used++] = Stage(0, kSel1, Cu, -1, kMod, Cu, D | kRep);
    }
    st[used] = Terminating();
    return used;
}

// Both outputs are reset first. The alpha reference and function are carried over from what was
// last applied, so they stay unchanged unless a branch sets them. The texture factor defaults to
// opaque white.
int Graphics_D3D9_BuildBlendSetup(const D3D9_BLEND_REQUEST* r, D3D9_BLEND_INFO* info, D3D9_BLEND_CHOICE* choice) {
    if (!r || !info || !choice) return -1;
    const D3D9_BLEND_INFO& applied = D3D9StateCache.Blend;
    *info = D3D9_BLEND_INFO{};
    *choice = D3D9_BLEND_CHOICE{};
    for (D3D9_STAGE_INFO& s : info->Stages) s = Terminating();
    info->AlphaRef = applied.AlphaRef;
    info->AlphaFunc = applied.AlphaFunc;
    info->TextureFactor = 0xFFFFFFFFu;

    // Modes and custom values outside their ranges draw nothing.
    if (!Graphics_D3D9_BlendRequestValid(r)) {
        info->SrcBlend = info->DestBlend = info->BlendOp = -1;
        info->SrcBlendAlpha = info->DestBlendAlpha = info->BlendOpAlpha = -1;
        info->StageCount = 1;
        choice->DrawNothing = 1;
        return -1;
    }

    const bool blendTex = r->BlendTexture != nullptr && r->BlendGraphKind >= 0;
    // 1. The mode.
    int mode = r->BlendMode;
    // The original mode 0 on an alpha target becomes 14 (one, zero); a texture whose alpha counts
    // then turns either case into mode 1. For example, mode 0, a target with alpha and
    // GraphAlphaBlend set ends as mode 1.
    if (mode == 0 && r->TargetHasAlpha) mode = 14;
    if ((mode == 0 || (r->BlendMode == 0 && mode == 14)) && r->DrawTexture) {
        bool toAlpha;
        if (!blendTex) toAlpha = r->GraphAlphaBlend != 0;
        else if (r->BlendGraphKind == 1) toAlpha = true;
        else toAlpha = r->GraphAlphaTest != 0 || r->GraphAlphaBlend != 0;
        if (toAlpha) mode = 1;
    }
    // Mode 3 switches to row 16's reverse subtract only when the device supports blend operations.
    if (mode == 3 && r->HasBlendOp) mode = 16;
    choice->Mode = mode;

    // 2. The row.
    const std::int32_t* row = D3D9_BLEND_TABLE[mode];
    const int variant = row[6];
    choice->Variant = variant;
    // Entry 0 is taken as the enable flag as it stands; entries 1-6 go through the map. The row's
    // variant (0) and separate-alpha flag (0) still apply.
    if (mode == 32) {
        const int* c = r->CustomBlend;
        info->AlphaBlendEnable = c[0];
        info->SrcBlend = D3D9_BLEND_FACTOR_MAP[c[1]];
        info->DestBlend = D3D9_BLEND_FACTOR_MAP[c[2]];
        info->BlendOp = D3D9_BLEND_FACTOR_MAP[c[3]];
        info->SrcBlendAlpha = D3D9_BLEND_FACTOR_MAP[c[4]];
        info->DestBlendAlpha = D3D9_BLEND_FACTOR_MAP[c[5]];
        info->BlendOpAlpha = D3D9_BLEND_FACTOR_MAP[c[6]];
    } else {
        info->SrcBlend = row[0];
        info->DestBlend = row[1];
        info->BlendOp = row[2];
        info->SrcBlendAlpha = row[3];
        info->DestBlendAlpha = row[4];
        info->BlendOpAlpha = row[5];
        info->AlphaBlendEnable = row[7];
    }
    info->SeparateAlphaBlendEnable = row[8];
    // A blend graph always takes the fixed-function stages.
    const bool shaders = r->ShadersUsable != 0 && !blendTex;
    D3D9_STAGE_INFO* st = info->Stages;
    int used = 0;

    if (!r->DrawTexture) {
        // 3. Untextured.
        if (shaders) {
            choice->UseShader = 1;
            // With a shader the stage states are not sent, so stage 0 is left all -1.
            choice->ShaderSlot = D3D9PlainPixelShaderSlot(variant, 0);
            used = 1;
            st[0] = Stage(-1, -1, -1, -1, -1, -1, -1);
        } else if (mode == 3) {
            st[0] = Stage(0, kSel2, -1, D, kSel1, D, -1);
            used = 1;
        } else {
            st[0] = Stage(0, kSel2, -1, D, kSel2, -1, D);
            used = 1;
            // Without textures the variants are copied onto the diffuse colour. Variants 3 and 6
            // bind the white texture so that multiplying by four of diffuse and texture gives four
            // times the diffuse.
            switch (variant) {
                case 1: st[0].ColorOp = kBlendDiffuseAlpha; st[0].ColorArg1 = D; st[0].ColorArg2 = F; break;
                case 2: st[0].ColorOp = kSel1; st[0].ColorArg1 = D | kComp; st[0].ColorArg2 = -1; break;
                case 3:
                case 6:
                    st[0].Texture = r->WhiteTexture;
                    st[0].ColorOp = kMod4; st[0].ColorArg1 = D; st[0].ColorArg2 = T;
                    if (variant == 6) {
                        st[1] = Stage(0, kSel2, -1, D, kMod, Cu, D | kRep);
                        used = 2;
                    }
                    break;
                case 4: st[0].ColorOp = kMod; st[0].ColorArg1 = D; st[0].ColorArg2 = D | kRep; break;
                case 5: st[0].ColorOp = kMod; st[0].ColorArg1 = D | kComp; st[0].ColorArg2 = D | kRep; break;
                default: break;
            }
        }
        // Untextured draws never alpha-test and report no batch texture stages.
        info->AlphaTestEnable = 0;
        choice->BatchStageCount = 0;
    } else {
        // 4. How the texture's alpha is used.
        int h = 0;
        if (r->GraphAlphaBlend) h = 1;
        else if (r->GraphAlphaTest) h = 2;
        else if (r->DepthEnable && !blendTex) h = 2;
        if (!blendTex) {
            // 5. One texture.
            choice->BatchStageCount = 1;
            choice->DrawNothing = 0;
            if (shaders) {
                choice->UseShader = 1;
                choice->ShaderIsBlend = 1;
                choice->ShaderSlot = D3D9BlendPixelShaderSlot(0, variant, r->ShaderVariant ? 1 : 0, h == 0 ? 1 : 0, 0);
                st[0] = Stage(-1, -1, -1, -1, -1, -1, -1);
                used = 1;
            } else {
                used = Graphics_D3D9_StageRecipe(variant, r->UseDiffuseColor, r->UseDiffuseAlpha, h, st);
                // For the shader variant on the fixed-function path, stage 0's texture colour is
                // replaced by the texture factor, keeping any complement.
                if (r->ShaderVariant) {
                    if (st[0].ColorArg1 == T) st[0].ColorArg1 = F;
                    else if (st[0].ColorArg1 == (T | kComp)) st[0].ColorArg1 = F | kComp;
                }
            }
            // The graph's own alpha test uses reference 16. Otherwise, blending rows marked in
            // column 10 add a greater-than-0 test, which drops fully transparent pixels.
            if (r->GraphAlphaTest) {
                info->AlphaTestEnable = 1; info->AlphaRef = 16; info->AlphaFunc = kCmpGreater;
            } else if (info->AlphaBlendEnable == 1 && row[10] == 1) {
                info->AlphaTestEnable = 1; info->AlphaRef = 0; info->AlphaFunc = kCmpGreater;
            } else {
                info->AlphaTestEnable = 0;
            }
            st[0].Texture = r->DrawTexture;
        } else {
            // 6. A blend graph steers the blend.
            choice->BatchStageCount = 2;
            used = BlendTextureRecipe(r->BlendGraphKind, variant, r->UseDiffuseColor ? 1 : 0, r->UseDiffuseAlpha ? 1 : 0, h,
                                      st);
            if (used < 0) {
                choice->DrawNothing = 1;
                info->StageCount = 1;
                st[0] = Terminating();
                return -1;
            }
            // The terminator follows the last recipe stage.
            st[used] = Terminating();
            const int kind = r->BlendGraphKind;
            if (kind == 0) {
                // The factor's alpha is the low byte of BlendParam[0] with white colour: 128 gives
                // 0x80FFFFFF.
                const int p = r->BlendParam[0] & 255;
                info->AlphaTestEnable = (r->GraphAlphaTest || info->AlphaBlendEnable || r->GraphAlphaBlend) ? 1 : 0;
                if (info->AlphaTestEnable) { info->AlphaRef = 0; info->AlphaFunc = kCmpGreater; }
                info->TextureFactor = (static_cast<std::uint32_t>(p) << 24) | 0xFFFFFFu;
                st[0].Texture = r->BlendTexture;
                st[1].Texture = r->DrawTexture;
                if (r->ShaderVariant) {
                    st[0].ColorOp = kSel1; st[0].ColorArg1 = D; st[0].ColorArg2 = -1;
                    for (int i = 1; i < used && i < 3; ++i) { st[i].ColorOp = kSel1; st[i].ColorArg1 = Cu; st[i].ColorArg2 = -1; }
                }
            } else if (kind == 1) {
                // Both parameters are clamped to 0-255, and a border of 255 draws nothing.
                const int b = r->BlendParam[0] < 0 ? 0 : (r->BlendParam[0] > 255 ? 255 : r->BlendParam[0]);
                const int range = r->BlendParam[1] < 0 ? 0 : (r->BlendParam[1] > 255 ? 255 : r->BlendParam[1]);
                choice->DrawNothing = b == 255 ? 1 : 0;
                const int drawStage = r->GraphAlphaBlend ? 2 : 1;
                st[0].Texture = r->BlendTexture;
                st[drawStage].Texture = r->DrawTexture;
                // A range of 0 or 1 is a hard edge. The factor's alpha is 0, so stage 0's sum is
                // the blend graph's alpha itself, tested at or above the border. A border of 0
                // becomes 1 when the graph uses alpha.
                if (range <= 1) {
                    info->AlphaTestEnable = 1;
                    info->AlphaRef = (b == 0 && (r->GraphAlphaBlend || r->GraphAlphaTest)) ? 1 : b;
                    info->AlphaFunc = kCmpGreaterEqual;
                    info->AlphaBlendEnable = 0;
                    info->TextureFactor = 0xFFFFFFu;
                } else {
                    info->AlphaTestEnable = 0;
                    info->AlphaBlendEnable = 1;
                    int k, limit, shift;
                    std::int16_t op1;
                    // Narrower ranges get a steeper slope from the stage-1 multiply. For example,
                    // range 64 with b 128 gives k 1280-642=638, which is below 1024, so the step
                    // subtracts and alpha = 255-638*255/1024 = 97. With b 0, k is 1280, so the
                    // step adds and alpha = (1280-1024)*64/256 = 64.
                    if (range <= 64) { k = 1280 - b * 1280 / 255; limit = 1024; shift = 64; op1 = kMod4; }
                    else if (range <= 128) { k = 768 - b * 768 / 255; limit = 512; shift = 128; op1 = kMod2; }
                    else { k = 512 - b * 512 / 255; limit = 256; shift = 255; op1 = kMod; }
                    int alpha;
                    if (k < limit) { st[0].AlphaOp = kSub; alpha = 255 - k * 255 / limit; }
                    else { st[0].AlphaOp = kAdd; alpha = (k - limit) * shift / 256; }
                    st[1].AlphaOp = op1;
                    info->TextureFactor = (static_cast<std::uint32_t>(alpha & 255) << 24) | 0xFFFFFFu;
                }
                // For the shader variant, the draw stage's texture colour becomes the current
                // colour; a multiply by the texture keeps only its second argument.
                if (r->ShaderVariant) {
                    D3D9_STAGE_INFO& s = st[drawStage];
                    if (s.ColorOp == kSel1) {
                        if (s.ColorArg1 == T) s.ColorArg1 = Cu;
                        else if (s.ColorArg1 == (T | kComp)) s.ColorArg1 = Cu | kComp;
                    } else if ((s.ColorOp == kMod || s.ColorOp == kMod2 || s.ColorOp == kMod4) &&
                               (s.ColorArg1 & 0xF) == T) {
                        s.ColorOp = kSel2;
                    }
                }
            } else {
                // Kind 2 binds the draw graph at stage 0 and the blend graph at stage 1, the
                // reverse of the other kinds.
                info->AlphaTestEnable = info->AlphaBlendEnable == 1 ? 1 : 0;
                if (info->AlphaTestEnable) { info->AlphaRef = 0; info->AlphaFunc = kCmpGreater; }
                st[0].Texture = r->DrawTexture;
                st[1].Texture = r->BlendTexture;
                if (r->ShaderVariant) st[0].ColorArg1 = D;
            }
        }
    }
    // 7. The terminating stage is written too.
    info->StageCount = used < kD3D9BlendStages ? used + 1 : used;
    // 8. The front end's own alpha test.
    if (r->AlphaTestMode != -1) {
        info->AlphaTestEnable = 1;
        info->AlphaFunc = r->AlphaTestMode;
        info->AlphaRef = r->AlphaTestRef;
    }
    // 10. The draw target's alpha stays.
    if (r->KeepTargetAlpha) {
        info->SeparateAlphaBlendEnable = 1;
        info->SrcBlendAlpha = Z;
        info->DestBlendAlpha = O;
        info->BlendOpAlpha = ADD;
    }
    return 0;
}

namespace {

using host::DWORD;

void RenderState(host::D3DRENDERSTATETYPE state, std::int32_t value, std::int32_t cached, bool force) {
    if (force || value != cached) D3D9_SetRenderState(state, static_cast<DWORD>(value));
}

// A factor or operation: -1 is not sent (under force the cached one again
// when it is a real code).
void BlendValue(host::D3DRENDERSTATETYPE state, std::int32_t& cached, std::int32_t value, bool force) {
    if (value == -1) {
        if (force && cached > 1) D3D9_SetRenderState(state, static_cast<DWORD>(cached));
        return;
    }
    if (force || value != cached) {
        D3D9_SetRenderState(state, static_cast<DWORD>(value));
        cached = value;
    }
}

// -1 skips the state even under force, and the cache keeps its old value.
void StageState(int stage, host::D3DTEXTURESTAGESTATETYPE type, std::int16_t value, std::int16_t& cached, bool force) {
    if (value == -1) return;
    if (force || value != cached) {
        D3D9_SetTextureStageState(static_cast<DWORD>(stage), type, static_cast<DWORD>(value));
        cached = value;
    }
}

// Stages 0-3 are also bound to the matching vertex texture sampler, so vertex programs see the
// same texture.
void BindTexture(int stage, void* texture, D3D9_STAGE_INFO& cached, bool force) {
    if (!force && cached.Texture == texture) return;
    auto* t = static_cast<host::IDirect3DBaseTexture9*>(texture);
    D3D9_SetTexture(static_cast<DWORD>(stage), t);
    if (stage < 4) D3D9_SetTexture(host::D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(stage), t);
    cached.Texture = texture;
}

}  // namespace

// Sends only what differs from D3D9StateCache.Blend, or everything when the cache is forced. The
// stage count is clamped to 0..kD3D9BlendStages and the device stage count is taken as at least 1.
// With a shader, only the textures of the stages are bound.
int Graphics_D3D9_ApplyBlendInfo(const D3D9_BLEND_INFO* info, int texturesOnly, void* shader) {
    if (!D3D9DeviceData.Device || !info) return -1;
    D3D9_STATE_CACHE& C = D3D9StateCache;
    D3D9_BLEND_INFO& cur = C.Blend;
    const bool force = C.Force != 0;
    const bool useShader = shader != nullptr;
    const int deviceStages = D3D9DeviceData.TextureStageCount > 0 ? D3D9DeviceData.TextureStageCount : 1;
    const int count = info->StageCount < 0 ? 0 : (info->StageCount > kD3D9BlendStages ? kD3D9BlendStages : info->StageCount);

    RenderState(host::D3DRS_ALPHAFUNC, info->AlphaFunc, cur.AlphaFunc, force);
    RenderState(host::D3DRS_ALPHAREF, info->AlphaRef, cur.AlphaRef, force);
    RenderState(host::D3DRS_ALPHATESTENABLE, info->AlphaTestEnable, cur.AlphaTestEnable, force);
    RenderState(host::D3DRS_ALPHABLENDENABLE, info->AlphaBlendEnable, cur.AlphaBlendEnable, force);
    if (!useShader)
        RenderState(host::D3DRS_TEXTUREFACTOR, static_cast<std::int32_t>(info->TextureFactor),
                    static_cast<std::int32_t>(cur.TextureFactor), force);
    // The factor also goes to constant register 5 as floats, low byte first. For example,
    // 0x80FFFFFF gives {1, 1, 1, 128/255}.
    if (force || info->TextureFactor != cur.TextureFactor) {
        const std::uint32_t f = info->TextureFactor;
        const float c5[4] = {static_cast<float>(f & 255) / 255.0f, static_cast<float>((f >> 8) & 255) / 255.0f,
                             static_cast<float>((f >> 16) & 255) / 255.0f, static_cast<float>(f >> 24) / 255.0f};
        Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, 3, 0, 5, c5, 1, 1);
    }
    // The cache is updated only after the comparisons above, which read the old values.
    cur.AlphaFunc = info->AlphaFunc;
    cur.AlphaRef = info->AlphaRef;
    cur.AlphaTestEnable = info->AlphaTestEnable;
    cur.AlphaBlendEnable = info->AlphaBlendEnable;
    cur.TextureFactor = info->TextureFactor;

    BlendValue(host::D3DRS_SRCBLEND, cur.SrcBlend, info->SrcBlend, force);
    BlendValue(host::D3DRS_DESTBLEND, cur.DestBlend, info->DestBlend, force);
    BlendValue(host::D3DRS_BLENDOP, cur.BlendOp, info->BlendOp, force);
    RenderState(host::D3DRS_SEPARATEALPHABLENDENABLE, info->SeparateAlphaBlendEnable, cur.SeparateAlphaBlendEnable,
                force);
    cur.SeparateAlphaBlendEnable = info->SeparateAlphaBlendEnable;
    BlendValue(host::D3DRS_SRCBLENDALPHA, cur.SrcBlendAlpha, info->SrcBlendAlpha, force);
    BlendValue(host::D3DRS_DESTBLENDALPHA, cur.DestBlendAlpha, info->DestBlendAlpha, force);
    BlendValue(host::D3DRS_BLENDOPALPHA, cur.BlendOpAlpha, info->BlendOpAlpha, force);

    // texturesOnly leaves the pixel shader as it is; otherwise a null shader resets it, returning
    // to fixed function.
    if (!texturesOnly) {
        if (useShader) {
            Graphics_D3D9_StateCache_SetPixelShader(static_cast<host::IDirect3DPixelShader9*>(shader), 1);
        } else {
            Graphics_D3D9_StateCache_ResetPixelShader(0);
        }
    }
    for (int s = 0; s < count; ++s) {
        const D3D9_STAGE_INFO& in = info->Stages[s];
        D3D9_STAGE_INFO& c = cur.Stages[s];
        BindTexture(s, in.Texture, c, force);
        if (useShader || s >= deviceStages) continue;
        if (in.TexCoordIndex != -1 && (force || in.TexCoordIndex != c.TexCoordIndex)) {
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_TEXCOORDINDEX,
                                      static_cast<DWORD>(in.TexCoordIndex));
            c.TexCoordIndex = in.TexCoordIndex;
        }
        // texturesOnly still updates each stage's coordinate index, since it belongs to the
        // texture binding.
        if (texturesOnly) continue;
        // The result register is sent only on devices with the temporary register.
        if (in.ResultToTemp != -1 && D3D9DeviceData.StageTemporaryRegister &&
            (force || in.ResultToTemp != c.ResultToTemp)) {
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_RESULTARG,
                                      in.ResultToTemp ? host::D3DTA_TEMP : host::D3DTA_CURRENT);
            c.ResultToTemp = in.ResultToTemp;
        }
        StageState(s, host::D3DTSS_ALPHAOP, in.AlphaOp, c.AlphaOp, force);
        StageState(s, host::D3DTSS_ALPHAARG1, in.AlphaArg1, c.AlphaArg1, force);
        StageState(s, host::D3DTSS_ALPHAARG2, in.AlphaArg2, c.AlphaArg2, force);
        StageState(s, host::D3DTSS_COLOROP, in.ColorOp, c.ColorOp, force);
        StageState(s, host::D3DTSS_COLORARG1, in.ColorArg1, c.ColorArg1, force);
        StageState(s, host::D3DTSS_COLORARG2, in.ColorArg2, c.ColorArg2, force);
    }
    // Stages past the set-up keep no texture.
    for (int s = count; s < kD3D9BlendStages; ++s) {
        D3D9_STAGE_INFO& c = cur.Stages[s];
        if (force || c.Texture) BindTexture(s, nullptr, c, true);
        if (force && !useShader && s < deviceStages) {
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_TEXCOORDINDEX, 0);
            if (D3D9DeviceData.StageTemporaryRegister)
                D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_RESULTARG, host::D3DTA_CURRENT);
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_ALPHAOP, kDisable);
            D3D9_SetTextureStageState(static_cast<DWORD>(s), host::D3DTSS_COLOROP, kDisable);
            c = Stage(0, kDisable, D, D, kDisable, D, D);
        }
    }
    cur.StageCount = count;
    // Flags the state cache once every state for this set-up has been sent.
    C.StateChanged = 1;
    return 0;
}

// The custom entries 1-6 are checked because they index the 11-entry map; entry 0 is used directly
// as the enable flag and is not checked.
int Graphics_D3D9_BlendRequestValid(const D3D9_BLEND_REQUEST* r) {
    bool valid = InRange(r->BlendMode, 0, kD3D9BlendModes - 1) && InRange(r->BlendGraphKind, -1, 2);
    if (valid && r->BlendMode == 32)
        for (int i = 1; i < 7; ++i) valid = valid && InRange(r->CustomBlend[i], 0, 10);
    return valid ? 1 : 0;
}

namespace {

// A stage's texture given as a handle: a graph's first tile texture or a
// shadow map's texture; any other value, or a handle without a device
// object, binds none.
void* TextureOfHandle(void* given) {
    // The stage's pointer field carries an integer handle here; zero or a negative value binds no
    // texture.
    const auto handle = static_cast<int>(reinterpret_cast<std::intptr_t>(given));
    if (handle <= 0) return nullptr;
    const int type = (handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT;
    if (type == HANDLE_TYPE_GRAPH) {
        const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(GetGraphEntry(handle, 0));
        return t ? t->Texture : nullptr;
    }
    if (type == HANDLE_TYPE_SHADOWMAP) {
        const SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
        const D3D9_SHADOW_MAP_OBJECTS* o = map ? D3D9_ShadowMapObjects(map) : nullptr;
        return o ? o->Texture : nullptr;
    }
    return nullptr;
}

}  // namespace

// A given info is copied, so the caller's handles are not overwritten, and is applied without a
// shader. Without one, the request is built only when the cache is forced or the parameters or
// textures changed; otherwise it returns -1. The dirty flags are cleared even when the build
// fails, and a chosen shader slot with no shader object applies nothing and returns -1.
int Graphics_D3D9_ApplyBlendState(const D3D9_BLEND_INFO* info, int texturesOnly, int handles, int shadersAllowed) {
    if (!D3D9DeviceData.Device) return -1;
    (void)shadersAllowed;
    if (info) {
        D3D9_BLEND_INFO copy = *info;
        if (handles)
            for (D3D9_STAGE_INFO& s : copy.Stages) s.Texture = TextureOfHandle(s.Texture);
        return Graphics_D3D9_ApplyBlendInfo(&copy, texturesOnly, nullptr);
    }
    D3D9_BLEND_PARAMS& p = D3D9BlendParams;
    if (!D3D9StateCache.Force && !p.BlendDirty && !p.TextureChanged) return -1;
    D3D9_BLEND_REQUEST r = p.Request;
    // Each build reads the device's blend-operation support and the shader setting afresh rather
    // than trusting the stored request.
    r.HasBlendOp = D3D9DeviceData.BlendOperation;
    r.ShadersUsable = (shadersAllowed && D3D9DeviceSettings.ProgrammableShaders == 1) ? 1 : 0;
    D3D9_BLEND_INFO built{};
    const int result = Graphics_D3D9_BuildBlendSetup(&r, &built, &p.Choice);
    p.BlendDirty = p.TextureChanged = 0;
    if (result < 0) return -1;
    void* shader = nullptr;
    if (p.Choice.UseShader) {
        shader = p.Choice.ShaderIsBlend ? static_cast<void*>(D3D9BaseShaders.Blend[p.Choice.ShaderSlot])
                                        : static_cast<void*>(D3D9BaseShaders.Plain[p.Choice.ShaderSlot]);
        if (!shader) return -1;
    }
    return Graphics_D3D9_ApplyBlendInfo(&built, texturesOnly, shader);
}

}  // namespace VuDav

/*
 * Turns the draw-blend settings kept in the state cache into Direct3D 11 state for 2-D drawing.
 * The two setters store alpha-test and blend-graph values, flushing any pending batch first unless
 * Force is set, and raise BlendSettingsChanged and Reprepare. The applier then reads those
 * settings together with the bound textures and picks an effective blend mode and its table row,
 * an alpha test, a factor colour and a pixel program. It binds texture and shadow-map views and
 * writes each piece of state to the cache only when it differs from what was written last.
 */
#include "vudav/d3d11/d3d11_blend.h"

#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

namespace {

using host::D3D11_BLEND;
using host::D3D11_BLEND_OP;
constexpr D3D11_BLEND ZERO = host::D3D11_BLEND_ZERO, ONE = host::D3D11_BLEND_ONE,
                      SRC_COLOR = host::D3D11_BLEND_SRC_COLOR, INV_SRC_COLOR = host::D3D11_BLEND_INV_SRC_COLOR,
                      SRC_ALPHA = host::D3D11_BLEND_SRC_ALPHA, INV_SRC_ALPHA = host::D3D11_BLEND_INV_SRC_ALPHA,
                      DEST_COLOR = host::D3D11_BLEND_DEST_COLOR, INV_DEST_COLOR = host::D3D11_BLEND_INV_DEST_COLOR,
                      INV_DEST_ALPHA = host::D3D11_BLEND_INV_DEST_ALPHA;
constexpr D3D11_BLEND_OP ADD = host::D3D11_BLEND_OP_ADD, REV = host::D3D11_BLEND_OP_REV_SUBTRACT;

D3D11_STATE_CACHE& C = D3D11StateCache;

}  // namespace

// Variants: 1 fading to white, 2 inverse, 3 times four, 4 premultiplied,
// 5 premultiplied inverse, 6 premultiplied times four.
const D3D11_BLEND_TABLE_ROW D3D11BlendTable[kD3D11BlendModes] = {
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x0F, 1},
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {0, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 0x0F, 1},
    {0, 1, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 0x0F, 1},
    {0, 1, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 0x0F, 1},
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x0F, 1},
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x0F, 1},
    {0, 1, ZERO, ONE, ADD, ZERO, ONE, ADD, 0x0F, 0},
    {0, 1, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 0x0F, 0},
    {2, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {1, 1, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 0x0F, 1},
    {3, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {3, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 0x0F, 1},
    {0, 1, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x0F, 0},
    {0, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, SRC_ALPHA, ONE, REV, SRC_ALPHA, ONE, REV, 0x0F, 1},
    {4, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {4, 1, ONE, ONE, ADD, ONE, ONE, ADD, 0x0F, 1},
    {4, 1, ONE, ONE, REV, ONE, ONE, REV, 0x0F, 1},
    {5, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {6, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 1},
    {6, 1, ONE, ONE, ADD, ONE, ONE, ADD, 0x0F, 1},
    {0, 1, ZERO, ZERO, ADD, ZERO, ZERO, ADD, 0x0F, 0},
    {0, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, ONE, ONE, ADD, ZERO, ONE, ADD, 0x0F, 0},
    {0, 1, DEST_COLOR, INV_SRC_ALPHA, ADD, ZERO, ONE, ADD, 0x0F, 0},
    {0, 1, ZERO, INV_SRC_COLOR, ADD, ZERO, INV_SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, SRC_ALPHA, ONE, ADD, ONE, ONE, ADD, 0x0F, 0},
    {0, 1, DEST_COLOR, INV_SRC_ALPHA, ADD, INV_SRC_ALPHA, INV_SRC_ALPHA, ADD, 0x0F, 0},
    {0, 1, ONE, INV_SRC_COLOR, ADD, INV_SRC_COLOR, INV_SRC_COLOR, ADD, 0x0F, 0},
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 0x0F, 0},
};

D3D11_BLEND D3D11_CustomBlendFactor(int code) {
    // Indexed by custom factor code; this order is the code's own, so code 8 is DEST_ALPHA and
    // code 10 is SRC_ALPHA_SAT.
    static constexpr D3D11_BLEND kFactors[11] = {ZERO,
                                                 ONE,
                                                 SRC_COLOR,
                                                 INV_SRC_COLOR,
                                                 SRC_ALPHA,
                                                 INV_SRC_ALPHA,
                                                 DEST_COLOR,
                                                 INV_DEST_COLOR,
                                                 host::D3D11_BLEND_DEST_ALPHA,
                                                 INV_DEST_ALPHA,
                                                 host::D3D11_BLEND_SRC_ALPHA_SAT};
    return code >= 0 && code <= 10 ? kFactors[code] : static_cast<D3D11_BLEND>(0);
}

D3D11_BLEND_OP D3D11_CustomBlendOp(int code) {
    // Operation codes are offset by one: code 0 gives operation 1 and code 4 gives 5; any other
    // code gives 0.
    return static_cast<D3D11_BLEND_OP>(code >= 0 && code <= 4 ? code + 1 : 0);
}

// Only mode 32 looks at custom values, and a null array passes. Entries 1, 2, 4 and 5 are factor
// codes and entries 3 and 6 are operation codes; entry 0 is not checked here.
bool D3D11_IsValidBlend(int mode, const int* custom) {
    if (mode < -1 || mode > 32) return false;
    if (mode != 32 || !custom) return true;
    for (int i : {1, 2, 4, 5})
        if (custom[i] < 0 || custom[i] > 10) return false;
    for (int i : {3, 6})
        if (custom[i] < 0 || custom[i] > 4) return false;
    return true;
}

// Flushing before the change lets draws already batched go out under the old test.
int Graphics_D3D11_SetAlphaTestParams(int mode, int reference) {
    if (!D3D11StateCache_HasDevice()) return -1;
    if (D3D11StateCache_Unchanged(C.AlphaTestMode == mode && C.AlphaTestRef == reference)) return 0;
    if (!C.Force) D3D11StateCache_FlushPending();
    C.AlphaTestMode = mode;
    C.AlphaTestRef = reference;
    C.BlendSettingsChanged = 1;
    C.Reprepare = 1;
    return 0;
}

int Graphics_D3D11_SetBlendGraphParams(int kind, const int* values) {
    if (!D3D11StateCache_HasDevice()) return -1;
    // Kind 0 reads values[0] and kind 1 reads values[0] and values[1], so only kind 2 may come
    // without values.
    if (kind < 0 || kind > 2 || (kind != 2 && !values)) return -1;
    if (kind == 2) {
        if (C.BlendGraphKind == 2 && !C.Force) return 0;
    } else if (C.BlendGraphKind == kind) {
        // With the kind unchanged, only the fields that kind uses are compared: the ratio for kind
        // 0, and the parameter and range for kind 1.
        const bool same = kind == 0 ? C.BlendRatio == values[0]
                                    : C.BorderParam == values[0] && C.BorderRange == values[1];
        if (D3D11StateCache_Unchanged(same)) return 0;
    }
    if (!C.Force) D3D11StateCache_FlushPending();
    C.BlendGraphKind = kind;
    if (kind == 0) C.BlendRatio = values[0];
    if (kind == 1) {
        C.BorderParam = values[0];
        C.BorderRange = values[1];
    }
    C.BlendSettingsChanged = 1;
    C.Reprepare = 1;
    return 0;
}

// Range up to 64 gives scale 4, up to 128 gives scale 2, and above that scale 1. n falls from mx
// at param 0 to 0 at param 255, and the offset is negative below t. Range 200: param 0 gives n 512
// and offset 1.0; param 128 gives n 255 and offset -1/255; param 255 gives n 0 and offset -1.0.
void D3D11_BorderFactor(int param, int range, float* scale, float* offset) {
    int mx = 512, t = 256, k = 255;
    float s = 1.0f;
    if (range <= 64) {
        mx = 1280, t = 1024, k = 64, s = 4.0f;
    } else if (range <= 128) {
        mx = 768, t = 512, k = 128, s = 2.0f;
    }
    const int n = mx - param * mx / 255;
    *scale = s;
    *offset = n < t ? -static_cast<float>(255 - n * 255 / t) / 255.0f : static_cast<float>((n - t) * k / 256) / 255.0f;
}

int Graphics_D3D11_ApplyBlendState() {
    if (!D3D11StateCache_HasDevice()) return -1;
    C.TextureChanged = 0;
    C.BlendSettingsChanged = 0;
    C.Reprepare = 1;
    const int m = C.BlendMode;
    if (!D3D11_IsValidBlend(m, C.CustomBlend) || C.BlendGraphKind < 0 || C.BlendGraphKind > 2 ||
        (C.KeepDestAlpha != 0 && C.KeepDestAlpha != 1)) {
        // Settings no caller passes: nothing is drawn under them.
        C.BatchSuppressDraw = 1;
        return -1;
    }
    const int a = C.AlphaTestTrans, b = C.AlphaBlendTrans;
    const bool tex = C.Texture != nullptr, blendTex = tex && C.BlendTexture != nullptr;
    // Mode 3 is drawn with row 16. Mode 0 uses row 14 on a target with alpha and row 0 otherwise,
    // and switches to row 1 when a texture asks for transparency: a blend texture with border kind
    // 1 or with a or b set, or a lone texture with b set.
    int e = m;
    if (m == 3) {
        e = 16;
    } else if (m == 0) {
        e = GraphicsDrawState.TargetHasAlpha ? 14 : 0;
        if (tex) {
            if (blendTex) {
                if (C.BlendGraphKind == 1 || a == 1 || b == 1) e = 1;
            } else if (b == 1) {
                e = 1;
            }
        }
    }
    // Mode -1 borrows row 0 for its variant and its automatic test, but keeps the blend enable
    // already held in the cached blend description.
    const D3D11_BLEND_TABLE_ROW& row = D3D11BlendTable[e < 0 ? 0 : e];
    const int variant = row.Variant;
    const int rowEnable = e < 0 ? C.BlendDesc.RenderTarget[0].BlendEnable : row.Enable;
    const int tm = C.AlphaTestMode, tr = C.AlphaTestRef;
    bool testOn = false;
    // With no test, mode 5 and reference -1 are written. alphaCheck picks the odd-numbered program
    // of each pair in the program tables.
    int testMode = 5, testRef = -1, alphaCheck = 0;
    auto test = [&](int mode, int reference) {
        testOn = true;
        testMode = mode;
        testRef = reference;
    };
    bool factor = false;
    float fc[4] = {};
    host::ID3D11PixelShader* shader = nullptr;
    host::ID3D11ShaderResourceView* views[11] = {};
    int viewCount = 0;
    C.BatchSuppressDraw = 0;
    if (!tex) {
        C.BatchTextureClass = 0;
        if (tm != -1) test(tm, tr);
        alphaCheck = testOn && testMode != 5;
        // Untextured programs come in pairs per variant: for example, variant 2 with alphaCheck 1
        // uses index 5.
        shader = D3D11BuiltinShaders.BasePixelNoTex[variant * 2 + alphaCheck];
    } else {
        // Texture alpha is ignored only when neither a nor b is set and either depth testing is
        // off or a blend texture is bound.
        const int ignoreTexAlpha = a == 0 && b == 0 && (C.DepthStencilDesc.DepthEnable == 0 || blendTex) ? 1 : 0;
        int table = 0;
        views[0] = C.TextureView;
        viewCount = 1;
        if (!blendTex) {
            C.BatchTextureClass = 1;
            if (tm != -1) {
                test(tm, tr);
                alphaCheck = tm != 5;
            } else if (a == 1) {
                test(5, 16);
            } else if (rowEnable == 1 && row.AutoAlphaTest == 1) {
                test(5, 0);
            }
        } else {
            C.BatchTextureClass = 2;
            views[1] = C.BlendTextureView;
            viewCount = 2;
            // Tables 1 to 3 hold the blend-graph programs, one table per kind; table 0 serves a
            // texture drawn alone.
            table = 1 + C.BlendGraphKind;
            if (C.BlendGraphKind == 0) {
                if (tm != -1)
                    test(tm, tr);
                else if (a == 1 || rowEnable == 1 || b == 1)
                    test(5, 0);
                factor = true;
                fc[0] = fc[1] = fc[2] = 1.0f;
                // The ratio travels in the factor's alpha: ratio 255 gives 1.0 and ratio 51 gives
                // 0.2.
                fc[3] = static_cast<float>(C.BlendRatio) / 255.0f;
                alphaCheck = testOn && testMode != 5;
            } else if (C.BlendGraphKind == 1) {
                const int p = C.BorderParam, w = C.BorderRange;
                // Parameter 255 still builds the full state, but the batch's draws are suppressed.
                if (p == 255) C.BatchSuppressDraw = 1;
                factor = true;
                // A range of 0 or 1 uses test mode 7 with the parameter as reference, or 1 in
                // place of 0 when a or b is set. It takes row 0's blend and sets only the factor's
                // blue part to 1.
                if (w <= 1) {
                    test(7, p == 0 && (a == 1 || b == 1) ? 1 : p);
                    e = 0;
                    fc[2] = 1.0f;
                    alphaCheck = 1;
                } else {
                    D3D11_BorderFactor(p, w, &fc[2], &fc[3]);
                }
            } else {
                if (tm != -1) {
                    test(tm, tr);
                    alphaCheck = tm != 5;
                } else if (rowEnable == 1) {
                    test(5, 0);
                }
            }
        }
        // Each table holds 56 programs, 7 variants of 8 each. For example, kind 1 (table 2),
        // variant 0, colour kept, texture alpha ignored and alphaCheck 1 gives 2*56+0+0+2+1 = 115.
        shader = D3D11BuiltinShaders
                     .BasePixelTex[table * 56 + variant * 8 + (C.IgnoreColor ? 4 : 0) + ignoreTexAlpha * 2 + alphaCheck];
    }

    // The batch starts again at the start of the mapped draw buffer.
    D3D11_RestartVertexBatch();

    // Shadow-map views go to slots 8 and up. viewCount reaches past the last present slot, so any
    // empty slots below it are bound as null.
    for (int i = 0; i < kShadowMapSlots; ++i) {
        host::ID3D11ShaderResourceView* shadow = Graphics_D3D11_ShadowMapSlotView(i);
        if (!shadow) continue;
        views[8 + i] = shadow;
        if (Graphics_D3D11_StateCache_SetTextureAddressU(3, 8 + i) == 0 &&
            Graphics_D3D11_StateCache_SetTextureAddressV(3, 8 + i) == 0)
            Graphics_D3D11_StateCache_SetTextureAddressW(3, 8 + i);
        Graphics_D3D11_StateCache_SetSamplerFilter(0x15, 8 + i);
        viewCount = 9 + i;
    }
    if (viewCount > 0) Graphics_D3D11_SetPSShaderResources(0, viewCount, views);

    if (C.AlphaTestRefWritten != testRef) Graphics_D3D11_StateCache_SetAlphaTestRef(testRef);
    if (C.AlphaTestModeWritten != testMode) Graphics_D3D11_StateCache_SetAlphaTestMode(testMode);
    C.AlphaTestInUse = testOn ? 1 : 0;
    C.AlphaCheck = alphaCheck;

    if (factor) Graphics_D3D11_StateCache_SetFactorColor(fc[0], fc[1], fc[2], fc[3]);

    const std::int32_t* p = C.BlendParams;
    const int* cb = C.CustomBlend;
    // The blend state is rebuilt only when e, the seven custom values or KeepDestAlpha differ from
    // the parameters last set.
    if (p[0] != e || p[1] != cb[0] || p[2] != cb[1] || p[3] != cb[2] || p[4] != cb[3] || p[5] != cb[4] ||
        p[6] != cb[5] || p[7] != cb[6] || p[8] != C.KeepDestAlpha)
        Graphics_D3D11_StateCache_SetBlendMode(e, cb[0], cb[1], cb[2], cb[3], cb[4], cb[5], cb[6], C.KeepDestAlpha);

    // The program is switched only on change; LibraryPixelShader marks that a built-in program is
    // bound.
    if (shader != C.PixelShader) {
        D3D11_PSSetShader(shader, nullptr, 0);
        C.PixelShader = shader;
        C.LibraryPixelShader = 1;
    }
    return 0;
}

}  // namespace VuDav

// Draws: the generated fixed-function program against per-pixel formulas,
// the pixel-centre convention, the vertex formats and primitive kinds, the
// viewport clip, indexed and user-pointer draws, shaders from descriptors,
// bad draws refused and the reset.
#include <cmath>

#include "d3d9_fixture.h"
#include "host/gl/shader_descriptor.h"

namespace d3d9_test {
namespace {

// The fields follow the FVF order: position with rhw, diffuse, specular, then one 2-D coordinate
// set. That makes sizeof(TlVertex), 32 bytes, the stride kTlFvf describes.
struct TlVertex {  // XYZRHW | DIFFUSE | SPECULAR | TEX1
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kTlFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX(1);

class D3d9Draws : public D3d9Test {
protected:
    // Every draw test gets a device with an automatic depth buffer, the back buffer surface and
    // lighting turned off. With lighting off, vertex colours reach the pixels unlit.
    void SetUp() override {
        D3d9Test::SetUp();
        if (HasFatalFailure()) return;
        MakeDevice(TRUE);
        // back holds a reference that TearDown releases before the device goes.
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    }
    void TearDown() override {
        if (back) back->Release();
        D3d9Test::TearDown();
    }

    // A texture of the given texels (width x height, 0xAARRGGBB).
    IDirect3DTexture9* MakeTexture(int width, int height, const std::vector<D3DCOLOR>& texels) {
        IDirect3DTexture9* t = nullptr;
        // One level of A8R8G8B8 in the managed pool, so the texture can be locked and filled
        // directly.
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        if (!t) return nullptr;
        D3DLOCKED_RECT l{};
        EXPECT_EQ(t->LockRect(0, &l, nullptr, 0), D3D_OK);
        // Copies each row of width * 4 bytes from the row-major texel vector to its pitched row in
        // the lock.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(l.pBits) + y * l.Pitch, &texels[static_cast<std::size_t>(y * width)],
                        static_cast<std::size_t>(width) * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    }

    // A pretransformed quad over pixels [x0, x1) x [y0, y1), as a fan.
    HRESULT Quad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular = 0) {
        // Direct3D 9 puts pixel centres at whole positions, so edges at x0 - 0.5 and x1 - 0.5
        // cover exactly columns x0 to x1 - 1. For example, Quad(10, 5, 18, 13) covers columns
        // 10..17 and rows 5..12, with texture coordinates running 0 to 1 across it.
        const TlVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, diffuse, specular, 0, 0},
                               {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, diffuse, specular, 1, 0},
                               {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, diffuse, specular, 1, 1},
                               {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, diffuse, specular, 0, 1}};
        // The FVF is set on every call because other draws in the same test change it.
        EXPECT_EQ(device->SetFVF(kTlFvf), D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        // Only the draw's result is returned; scene begin and end are checked here.
        const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TlVertex));
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return hr;
    }
    // Clears colour and depth together, depth to 1.0, so each draw starts against the far plane.
    void ClearTo(D3DCOLOR c) { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0), D3D_OK); }
    // Reads the whole back buffer on each call and indexes it in 64-pixel rows, the window's
    // width. Returns 0 if the read failed.
    std::uint32_t PixelAt(int x, int y) {
        const std::vector<std::uint32_t> p = Read(back);
        return p.empty() ? 0 : p[static_cast<std::size_t>(y * 64 + x)];
    }

    IDirect3DSurface9* back = nullptr;
};

// The byte of c at the given bit shift, from 0 to 255.
int Channel(std::uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want, int tolerance, bool alpha = true) {
    // Checks blue, green, red and, unless alpha is false, alpha. The first channel off by more
    // than the tolerance fails with both words printed in hex.
    for (int shift : {0, 8, 16, 24}) {
        if (shift == 24 && !alpha) continue;
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "got %08X, want %08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(D3d9Draws, APretransformedQuadHalfAPixelBeforeWholePositionsPutsEachTexelOnOnePixel) {
    std::vector<D3DCOLOR> texels(8 * 8);
    // i * 0x030507 + 0x10 gives each of the 64 texels a distinct colour, so a texel on the wrong
    // pixel would show.
    for (int i = 0; i < 64; ++i) texels[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<D3DCOLOR>(i * 0x030507 + 0x10);
    IDirect3DTexture9* t = MakeTexture(8, 8, texels);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ClearTo(0xFF000000u);
    // The default stage 0 modulates the texture by the diffuse colour, and white diffuse leaves
    // each texel as it is.
    ASSERT_EQ(Quad(10, 5, 18, 13, 0xFFFFFFFFu), D3D_OK);
    const std::vector<std::uint32_t> p = Read(back);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 18 && y >= 5 && y < 13;
            const std::uint32_t want = inside ? texels[static_cast<std::size_t>((y - 5) * 8 + (x - 10))] : 0xFF000000u;
            // Alpha is forced to 0xFF on the read word because the back buffer keeps none. Outside
            // the 8 x 8 square the clear colour must remain.
            ASSERT_EQ(p[static_cast<std::size_t>(y * 64 + x)] | 0xFF000000u, want) << x << "," << y;
        }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    t->Release();
}

// The stage operations and arguments the blend recipes use, against the
// formula per channel.
TEST_F(D3d9Draws, TheStageCombinerMatchesItsFormulaForEveryOperationAndArgument) {
    // Four 0xAARRGGBB colours with distinct channels. The same 1 x 1 texel is bound on stages 0
    // and 1.
    const D3DCOLOR diffuse = 0x80C04020u, specular = 0x40204080u, texel = 0xC0306090u, factor = 0x60A0B0C0u;
    IDirect3DTexture9* t = MakeTexture(1, 1, {texel});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, t), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, factor), D3D_OK);
    using V = std::array<double, 4>;  // r, g, b, a
    // Converts 0xAARRGGBB into red, green, blue and alpha in the range 0 to 1.
    const auto v = [](D3DCOLOR c) {
        return V{(c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
    };
    const V D = v(diffuse), S = v(specular), T = v(texel), F = v(factor);
    // Picks the source from the argument's low three bits, with any other value meaning the
    // temporary register. Alpha replicate is applied before complement.
    const auto arg = [&](DWORD code, const V& current, const V& temp) {
        V x = (code & 7) == D3DTA_DIFFUSE ? D : (code & 7) == D3DTA_CURRENT ? current : (code & 7) == D3DTA_TEXTURE ? T
              : (code & 7) == D3DTA_TFACTOR ? F : (code & 7) == D3DTA_SPECULAR ? S : temp;
        if (code & D3DTA_ALPHAREPLICATE) x = {x[3], x[3], x[3], x[3]};
        if (code & D3DTA_COMPLEMENT)
            for (double& c : x) c = 1.0 - c;
        return x;
    };
    // Evaluates channel i of one operation and clamps the result to 0..1. An operation not listed
    // yields 0.
    const auto op = [&](DWORD o, const V& a1, const V& a2, const V& current, int i) {
        double r = 0;
        switch (o) {
            case D3DTOP_SELECTARG1: r = a1[i]; break;
            case D3DTOP_SELECTARG2: r = a2[i]; break;
            case D3DTOP_MODULATE: r = a1[i] * a2[i]; break;
            case D3DTOP_MODULATE2X: r = 2 * a1[i] * a2[i]; break;
            case D3DTOP_MODULATE4X: r = 4 * a1[i] * a2[i]; break;
            case D3DTOP_ADD: r = a1[i] + a2[i]; break;
            case D3DTOP_SUBTRACT: r = a1[i] - a2[i]; break;
            case D3DTOP_BLENDDIFFUSEALPHA: r = a1[i] * D[3] + a2[i] * (1 - D[3]); break;
            case D3DTOP_BLENDTEXTUREALPHA: r = a1[i] * T[3] + a2[i] * (1 - T[3]); break;
            case D3DTOP_BLENDFACTORALPHA: r = a1[i] * F[3] + a2[i] * (1 - F[3]); break;
            case D3DTOP_BLENDCURRENTALPHA: r = a1[i] * current[3] + a2[i] * (1 - current[3]); break;
        }
        return std::clamp(r, 0.0, 1.0);
    };
    struct Stage {
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        bool toTemp = false;
    };
    const DWORD Dg = D3DTA_DIFFUSE, C = D3DTA_CURRENT, Tx = D3DTA_TEXTURE, Fc = D3DTA_TFACTOR, Sp = D3DTA_SPECULAR,
                Tm = D3DTA_TEMP, Cm = D3DTA_COMPLEMENT, Ar = D3DTA_ALPHAREPLICATE;
    struct Case {
        const char* name;
        std::vector<Stage> stages;
        bool specularAdd = false;
    } cases[] = {
        {"select 1 texture", {{D3DTOP_SELECTARG1, Tx, C, D3DTOP_SELECTARG1, Tx, C}}},
        {"select 2 diffuse", {{D3DTOP_SELECTARG2, Tx, Dg, D3DTOP_SELECTARG2, Tx, Dg}}},
        {"modulate", {{D3DTOP_MODULATE, Tx, Dg, D3DTOP_MODULATE, Tx, Dg}}},
        {"modulate 2x", {{D3DTOP_MODULATE2X, Tx, Dg, D3DTOP_MODULATE2X, Tx, Dg}}},
        {"modulate 4x", {{D3DTOP_MODULATE4X, Dg, Tx, D3DTOP_MODULATE, Tx, Dg}}},
        {"add", {{D3DTOP_ADD, Tx, Fc, D3DTOP_ADD, Tx, Fc}}},
        {"subtract", {{D3DTOP_SUBTRACT, Dg, Tx, D3DTOP_SUBTRACT, Tx, Dg}}},
        {"blend diffuse alpha", {{D3DTOP_BLENDDIFFUSEALPHA, Dg, Fc, D3DTOP_SELECTARG2, Tx, Dg}}},
        {"blend texture alpha", {{D3DTOP_BLENDTEXTUREALPHA, Tx, Dg, D3DTOP_BLENDTEXTUREALPHA, Tx, Dg}}},
        {"blend factor alpha", {{D3DTOP_BLENDFACTORALPHA, C, Tx, D3DTOP_BLENDFACTORALPHA, C, Tx}}},
        {"blend current alpha", {{D3DTOP_SELECTARG1, Tx, C, D3DTOP_SELECTARG1, Dg, C},
                                 {D3DTOP_BLENDCURRENTALPHA, C, Fc, D3DTOP_SELECTARG1, C, C}}},
        {"complement", {{D3DTOP_SELECTARG1, Tx | Cm, C, D3DTOP_SELECTARG1, Dg | Cm, C}}},
        {"alpha replicate", {{D3DTOP_MODULATE, C, Dg | Ar, D3DTOP_SELECTARG1, Dg, C}}},
        {"complemented current", {{D3DTOP_MODULATE, C | Cm, Dg, D3DTOP_MODULATE, C, Dg}}},
        {"specular argument", {{D3DTOP_MODULATE, Sp, C, D3DTOP_MODULATE, Sp, Tx}}},
        {"factor", {{D3DTOP_SELECTARG1, Fc, C, D3DTOP_SELECTARG1, Fc, C}}},
        {"temporary", {{D3DTOP_SELECTARG1, Tx, C, D3DTOP_SELECTARG1, Tx, C, true},
                       {D3DTOP_MODULATE, Tm, Fc, D3DTOP_SELECTARG1, Tm, C}}},
        {"two stages", {{D3DTOP_MODULATE, Tx, Dg, D3DTOP_SELECTARG1, Tx, Dg},
                        {D3DTOP_ADD, C, Sp, D3DTOP_MODULATE, C, Dg}}},
        {"specular add", {{D3DTOP_SELECTARG2, Tx, Dg, D3DTOP_SELECTARG2, Tx, Dg}}, true},
    };
    for (const Case& c : cases) {
        // All three stages are written for every case. Stages past the recipe get DISABLE, so a
        // stage left over from an earlier case cannot run.
        for (DWORD s = 0; s < 3; ++s) {
            const bool used = s < c.stages.size();
            const Stage st = used ? c.stages[s] : Stage{D3DTOP_DISABLE, Tx, C, D3DTOP_DISABLE, Tx, C};
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLOROP, st.colorOp), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLORARG1, st.colorArg1), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLORARG2, st.colorArg2), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_ALPHAOP, st.alphaOp), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_ALPHAARG1, st.alphaArg1), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_ALPHAARG2, st.alphaArg2), D3D_OK);
            // A stage writes to the temporary register only when the recipe asks; otherwise it
            // writes to current.
            ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_RESULTARG, st.toTemp ? D3DTA_TEMP : D3DTA_CURRENT), D3D_OK);
        }
        ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, c.specularAdd), D3D_OK);
        // current starts as the diffuse colour, which is what CURRENT reads on stage 0. temp
        // starts at zero.
        V current = D, temp{0, 0, 0, 0};
        for (const Stage& st : c.stages) {
            V r = current;
            const V c1 = arg(st.colorArg1, current, temp), c2 = arg(st.colorArg2, current, temp);
            const V a1 = arg(st.alphaArg1, current, temp), a2 = arg(st.alphaArg2, current, temp);
            // For example, in the "modulate" case the red channel of texel 0x30 and diffuse 0xC0
            // gives 48 * 192 / 255 = 36.1, which rounds to 0x24.
            for (int i = 0; i < 3; ++i) r[i] = op(st.colorOp, c1, c2, current, i);
            r[3] = op(st.alphaOp, a1, a2, current, 3);
            (st.toTemp ? temp : current) = r;
        }
        // Specular is added to the colour channels only, saturating at 1.
        if (c.specularAdd)
            for (int i = 0; i < 3; ++i) current[i] = std::min(1.0, current[i] + S[i]);
        // Each channel rounds to the nearest byte; Near below allows one step either way.
        const auto byte = [](double x) { return static_cast<std::uint32_t>(std::lround(x * 255.0)); };
        const std::uint32_t want = byte(current[3]) << 24 | byte(current[0]) << 16 | byte(current[1]) << 8 | byte(current[2]);
        ClearTo(0);
        ASSERT_EQ(Quad(0, 0, 8, 8, diffuse, specular), D3D_OK) << c.name;
        // The back buffer keeps no alpha: colour channels are compared.
        EXPECT_TRUE(Near(PixelAt(3, 3), want, 1, false)) << c.name;
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
    t->Release();
}

// A stage reads the coordinate set its index names, through its texture
// matrix when the transform flags ask for one.
TEST_F(D3d9Draws, StagesTakeTheirCoordinateSetAndTextureTransform) {
    // Two 2-D coordinate sets follow an XYZRHW position, matching the FVF set below.
    struct TwoSets {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    // A 2 x 1 texture, red on the left and blue on the right.
    IDirect3DTexture9* t = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    // Set 0 runs u from 0 to 1 over the four pixels. Set 1 is the constant (0.75, 0.5), which
    // falls in the blue texel.
    const TwoSets v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 0.75f, 0.5f}, {3.5f, -0.5f, 0.5f, 1, 1, 0, 0.75f, 0.5f},
                          {3.5f, 3.5f, 0.5f, 1, 1, 1, 0.75f, 0.5f}, {-0.5f, 3.5f, 0.5f, 1, 0, 1, 0.75f, 0.5f}};
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX(2)), D3D_OK);
    D3DMATRIX shift{};
    for (int i = 0; i < 4; ++i) shift.m[i][i] = 1.0f;
    shift.m[2][0] = 0.5f;  // u + 0.5: the row after a 2-D coordinate translates
    ASSERT_EQ(device->SetTransform(D3DTS_TEXTURE0, &shift), D3D_OK);
    struct Case {
        DWORD index, flags;
        std::uint32_t left, right;  // pixels 0 and 3 of row 1
    } cases[] = {{0, 0, 0xFF0000u, 0x0000FFu}, {1, 0, 0x0000FFu, 0x0000FFu}, {0, 2, 0x0000FFu, 0xFF0000u}};
    // Pixel centres have u = (x + 0.5) / 4. Set 0 gives 0.125 (red) at pixel 0 and 0.875 (blue) at
    // pixel 3. With the shift these become 0.625 (blue) and 1.375, which wraps to 0.375 (red).
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags), D3D_OK);
        ClearTo(0xFF000000u);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TwoSets)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> p = Read(back);
        // Row 1 starts at word 64; alpha is masked off.
        EXPECT_EQ(p[64] & 0xFFFFFF, c.left) << c.index << " " << c.flags;
        EXPECT_EQ(p[64 + 3] & 0xFFFFFF, c.right) << c.index << " " << c.flags;
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    t->Release();
}

TEST_F(D3d9Draws, AlphaTestPassesByEachOfTheEightFunctions) {
    // The reference is 0x80. Each function is tried with alpha one below, equal to and one above
    // it.
    const int ref = 0x80;
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAREF, ref), D3D_OK);
    // ARG2 defaults to CURRENT, which on stage 0 is the diffuse colour. So the vertex alpha
    // reaches the alpha test with no texture bound.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), D3D_OK);
    // Mirrors the functions by number as this table has them: 1 never passes, 2 to 7 compare alpha
    // with the reference, and 8 always passes.
    const auto passes = [](DWORD f, int a, int r) {
        switch (f) {
            case 1: return false;
            case 2: return a < r;
            case 3: return a == r;
            case 4: return a <= r;
            case 5: return a > r;
            case 6: return a != r;
            case 7: return a >= r;
            default: return true;
        }
    };
    // For example, function 4 with alpha 0x81 fails, so the pixel stays black.
    for (DWORD f = 1; f <= 8; ++f)
        for (int a : {ref - 1, ref, ref + 1}) {
            ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAFUNC, f), D3D_OK);
            ClearTo(0xFF000000u);
            // The alpha goes in the top byte over a green colour.
            ASSERT_EQ(Quad(0, 0, 4, 4, static_cast<D3DCOLOR>(a) << 24 | 0x00FF00u), D3D_OK);
            EXPECT_EQ(PixelAt(1, 1) & 0xFFFFFF, passes(f, a, ref) ? 0x00FF00u : 0u) << "function " << f << " alpha " << a;
        }
}

// Vertex fog by distance in view space (identity matrices: the z given),
// and the specular alpha of pretransformed vertices.
TEST_F(D3d9Draws, FogFactorsFollowTheirFormulas) {
    // Positions without rhw, so the vertices pass through the identity transforms and receive
    // vertex fog.
    struct XyzColor {
        float x, y, z;
        D3DCOLOR diffuse;
    };
    // Black fog over a white quad makes the pixel's grey level the fog factor times 255.
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGCOLOR, 0), D3D_OK);
    // Depth testing is off, so the z values chosen for the fog distance never decide whether the
    // quad is drawn.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    // Float render states carry the float's bits in a DWORD.
    const auto bits = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    struct Case {
        DWORD mode;
        float depth, density;
        double factor;
    } cases[] = {
        {D3DFOG_LINEAR, 0.25f, 0, 0.75},     {D3DFOG_LINEAR, 0.75f, 0, 0.25},
        {D3DFOG_EXP, 0.25f, 2, std::exp(-0.5)}, {D3DFOG_EXP, 0.5f, 1, std::exp(-0.5)},
        {D3DFOG_EXP2, 0.5f, 2, std::exp(-1.0)}, {D3DFOG_EXP2, 0.25f, 1, std::exp(-0.0625)},
    };
    // With start 0 and end 1, linear fog gives 1 - d, so d = 0.25 gives 0.75. Exp gives
    // e^(-density * d), for example 2 * 0.25 = 0.5. Exp2 gives e^(-(density * d)^2), for example
    // (1 * 0.25)^2 = 0.0625.
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGSTART, bits(0.0f)), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGEND, bits(1.0f)), D3D_OK);
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_FOGDENSITY, bits(c.density)), D3D_OK);
        const XyzColor v[4] = {{-1, 1, c.depth, 0xFFFFFFFFu}, {1, 1, c.depth, 0xFFFFFFFFu},
                               {1, -1, c.depth, 0xFFFFFFFFu}, {-1, -1, c.depth, 0xFFFFFFFFu}};
        ClearTo(0xFF0000FFu);
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(XyzColor)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // For example, a factor of 0.75 gives 191, so the wanted grey is 0xBFBFBF.
        const auto g = static_cast<std::uint32_t>(std::lround(c.factor * 255.0));
        // Pixel (30, 20) lies well inside the full-target quad.
        EXPECT_TRUE(Near(PixelAt(30, 20), g << 16 | g << 8 | g, 1, false)) << c.mode << " at " << c.depth;
    }
    // Pretransformed vertices: the factor is the specular alpha.
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE), D3D_OK);
    ClearTo(0xFF0000FFu);
    // A specular alpha of 0x40 makes the factor about 0.25, so white fades to 0x404040 over the
    // black fog.
    ASSERT_EQ(Quad(0, 0, 8, 8, 0xFFFFFFFFu, 0x40000000u), D3D_OK);
    EXPECT_TRUE(Near(PixelAt(4, 4), 0x404040u, 1, false));
}

// Every vertex format the back end draws with, and each primitive kind.
TEST_F(D3d9Draws, EachVertexFormatAndPrimitiveKindDrawsItsVertices) {
    // Each case gives an FVF word and whether its position carries rhw. The stride and diffuse
    // offset are worked out from the FVF bits below.
    struct Case {
        DWORD fvf;
        bool pretransformed;
    } cases[] = {
        {0x42, false}, {0x44, true}, {0x142, false}, {0x144, true}, {0x2C4, true}, {0x2D2, false}, {0x844, true},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX(2) | D3DFVF_TEXCOORDSIZE(4, 0) | D3DFVF_TEXCOORDSIZE(4, 1), false},
    };
    for (const Case& c : cases) {
        // Vertex bytes: the position, then zeros but for a red diffuse.
        const bool diffuse = (c.fvf & D3DFVF_DIFFUSE) != 0;
        // The position takes 12 bytes, or 16 with rhw. A normal adds 12 bytes before the diffuse
        // colour.
        std::size_t stride = c.pretransformed ? 16 : 12;
        std::size_t diffuseAt = stride + ((c.fvf & D3DFVF_NORMAL) ? 12 : 0);
        stride = diffuseAt + (diffuse ? 4 : 0) + ((c.fvf & D3DFVF_SPECULAR) ? 4 : 0);
        // The coordinate set count sits in bits 8 to 11. Each set's size code takes two bits from
        // bit 16 upward: 0 means two floats, 1 three, 2 four and 3 one.
        const DWORD sets = (c.fvf >> 8) & 0xF;
        for (DWORD i = 0; i < sets; ++i) {
            const DWORD code = (c.fvf >> (16 + 2 * i)) & 3;
            stride += code == 0 ? 8 : code == 1 ? 12 : code == 2 ? 16 : 4;
        }
        const float corners[4][2] = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
        // Zeroed vertices, so normals, specular and coordinates are all zero; only the position
        // and diffuse are set.
        std::vector<std::uint8_t> bytes(stride * 4, 0);
        for (int i = 0; i < 4; ++i) {
            float pos[4] = {corners[i][0] - 0.5f, corners[i][1] - 0.5f, 0.5f, 1.0f};
            if (!c.pretransformed) {  // the same square in clip space of the 64 x 48 target
                // Maps pixel x to x / 32 - 1 and y to 1 - y / 24 for the 64 x 48 target. For
                // example, corner (8, 8) becomes (-0.75, 0.667).
                pos[0] = corners[i][0] / 32.0f - 1.0f;
                pos[1] = 1.0f - corners[i][1] / 24.0f;
            }
            std::memcpy(&bytes[stride * i], pos, c.pretransformed ? 16 : 12);
            const D3DCOLOR red = 0xFFFF0000u;
            if (diffuse) std::memcpy(&bytes[stride * i + diffuseAt], &red, 4);
        }
        ASSERT_EQ(device->SetFVF(c.fvf), D3D_OK);
        // A vertex without a diffuse component draws white.
        const std::uint32_t want = diffuse ? 0xFF0000u : 0xFFFFFFu;
        for (D3DPRIMITIVETYPE type : {D3DPT_TRIANGLEFAN, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP}) {
            // The same square as a fan, a list of two triangles and a strip.
            std::vector<std::uint8_t> v;
            // The fan uses 0 1 2 3, and the list uses triangles 0 1 2 and 0 2 3. The strip uses 0
            // 1 3 2, whose triangles 0 1 3 and 1 3 2 cover the same square.
            const int order[3][6] = {{0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, {0, 1, 3, 2}};
            const int n = type == D3DPT_TRIANGLELIST ? 6 : 4;
            for (int i = 0; i < n; ++i) {
                const int k = order[type == D3DPT_TRIANGLEFAN ? 0 : type == D3DPT_TRIANGLELIST ? 1 : 2][i];
                v.insert(v.end(), bytes.begin() + static_cast<long>(stride) * k,
                         bytes.begin() + static_cast<long>(stride) * (k + 1));
            }
            ClearTo(0xFF000000u);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            // Two primitives for each kind; the list's six vertices also make two triangles.
            ASSERT_EQ(device->DrawPrimitiveUP(type, 2, v.data(), static_cast<UINT>(stride)), D3D_OK) << c.fvf;
            ASSERT_EQ(device->EndScene(), D3D_OK);
            const std::vector<std::uint32_t> p = Read(back);
            int inside = 0, outside = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool in = x >= 8 && x < 24 && y >= 8 && y < 24;
                    const std::uint32_t got = p[static_cast<std::size_t>(y * 64 + x)] & 0xFFFFFF;
                    // inside counts the 16 x 16 square's pixels that have the wanted colour, and
                    // outside counts anything drawn elsewhere; both counts must be exact.
                    inside += in && got == want;
                    outside += !in && got != 0;
                }
            EXPECT_EQ(inside, 16 * 16) << std::hex << c.fvf << " kind " << type;
            EXPECT_EQ(outside, 0) << std::hex << c.fvf << " kind " << type;
        }
    }
    // Points and lines land on the pixels their vertices name.
    const TlVertex points[2] = {{5, 6, 0.5f, 1, 0xFF00FF00u, 0, 0, 0}, {40, 30, 0.5f, 1, 0xFF00FF00u, 0, 0, 0}};
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 2, points, sizeof(TlVertex)), D3D_OK);
    const TlVertex line[2] = {{10, 40, 0.5f, 1, 0xFF0000FFu, 0, 0, 0}, {20, 40, 0.5f, 1, 0xFF0000FFu, 0, 0, 0}};
    // Drawn in the same scene as the points, so one read-back checks both.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TlVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> p = Read(back);
    EXPECT_EQ(p[6 * 64 + 5] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(p[30 * 64 + 40] & 0xFFFFFF, 0x00FF00u);
    // The line from x 10 to x 20 covers columns 10 to 19.
    for (int x = 10; x < 20; ++x) EXPECT_EQ(p[40 * 64 + x] & 0xFFFFFF, 0x0000FFu) << x;
    EXPECT_EQ(p[40 * 64 + 20] & 0xFFFFFF, 0u);  // the last pixel of a line is not drawn
}

// A line covers the pixels whose diamonds it leaves: an end on a diamond's
// corner takes that pixel, an end inside one does not.
TEST_F(D3d9Draws, LineEndsFollowTheDiamondRule) {
    struct Case {
        float x0, y0, x1, y1;
        int first, last;  // covered columns of row 40 (or rows of column 40)
        bool vertical;
    };
    const Case cases[] = {
        {9.5f, 40, 20.5f, 40, 10, 20, false},  {20.5f, 40, 9.5f, 40, 10, 20, false},
        {10, 40, 20, 40, 10, 19, false},      {10, 40, 19.9f, 40, 10, 19, false},
        {40, 9.5f, 40, 20.5f, 10, 20, true},   {5.5f, 40, 21.5f, 40, 6, 21, false},
        {3.5f, 40, 23.5f, 40, 4, 23, false},
    };
    // For example, 9.5 is a corner of pixel 10's diamond and 20.5 a corner of pixel 20's, so
    // columns 10..20 are drawn in either direction. A line from 10 to 19.9 ends inside pixel 20's
    // diamond (19.5 to 20.5) and never leaves it, so column 19 is the last drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        ClearTo(0xFF000000u);
        const TlVertex line[2] = {{c.x0, c.y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}, {c.x1, c.y1, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
        ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TlVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> p = Read(back);
        // Columns (or rows) 2 to 24 are checked, covering every case's span with spare pixels on
        // both sides.
        for (int i = 2; i < 25; ++i) {
            const std::size_t at = c.vertical ? static_cast<std::size_t>(i) * 64 + 40 : 40 * 64 + static_cast<std::size_t>(i);
            EXPECT_EQ((p[at] & 0xFFFFFF) != 0, i >= c.first && i <= c.last) << i;
        }
    }
}

// Direct3D 9 culls counter-clockwise triangles (on screen) by default.
TEST_F(D3d9Draws, CullingFollowsTheWindingOnScreen) {
    // With y growing down the screen, (0, 0), (20, 0), (0, 20) turn clockwise. The counter array
    // lists the same points in the other order.
    const TlVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}, {20, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                                   {0, 20, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
    const TlVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        DWORD cull;
        bool reversed, drawn;
    } cases[] = {{3, false, true}, {3, true, false}, {2, false, false}, {2, true, true}, {1, false, true}, {1, true, true}};
    ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    // Per the table, mode 1 draws both windings, mode 2 drops the clockwise triangle and mode 3
    // drops the reversed one.
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
        ClearTo(0xFF000000u);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.reversed ? counter : clockwise, sizeof(TlVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Pixel (3, 3) lies inside the triangle's right-angled corner.
        EXPECT_EQ(PixelAt(3, 3) & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u) << c.cull << " " << c.reversed;
    }
}

TEST_F(D3d9Draws, PretransformedTrianglesAreClippedToTheViewport) {
    // A viewport over the top-left 32 x 24 quarter of the target.
    const D3DVIEWPORT9 vp{0, 0, 32, 24, 0, 1};
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(Quad(40, 30, 60, 44, 0xFFFFFFFFu), D3D_OK);  // outside
    // This quad crosses the viewport's right and bottom edges, so only columns 20..31 and rows
    // 10..23 may turn red.
    ASSERT_EQ(Quad(20, 10, 50, 40, 0xFFFF0000u), D3D_OK);  // across the edge
    const std::vector<std::uint32_t> p = Read(back);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool drawn = x >= 20 && x < 32 && y >= 10 && y < 24;
            ASSERT_EQ(p[static_cast<std::size_t>(y * 64 + x)] & 0xFFFFFF, drawn ? 0xFF0000u : 0u) << x << "," << y;
        }
}

TEST_F(D3d9Draws, IndexedDrawsFromBuffersAndUserMemoryWithBothIndexSizes) {
    // A pretransformed green quad over pixels 0..3 in both directions.
    const TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF00FF00u, 0, 0, 0}, {3.5f, -0.5f, 0.5f, 1, 0xFF00FF00u, 0, 0, 0},
                           {3.5f, 3.5f, 0.5f, 1, 0xFF00FF00u, 0, 0, 0}, {-0.5f, 3.5f, 0.5f, 1, 0xFF00FF00u, 0, 0, 0}};
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for eight vertices. The draw reaches the filled half through a base vertex of 4.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof v * 2, D3DUSAGE_WRITEONLY, kTlFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(static_cast<std::uint8_t*>(data) + sizeof v, v, sizeof v);  // the quad as vertices 4-7
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        const int size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(6 * size, D3DUSAGE_WRITEONLY, format, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        const std::uint32_t list[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        for (int i = 0; i < 6; ++i) {
            const std::uint16_t s = static_cast<std::uint16_t>(list[i]);
            // 16-bit indices are narrowed to uint16 first; 32-bit ones are copied unchanged.
            std::memcpy(static_cast<std::uint8_t*>(data) + i * size, size == 2 ? static_cast<const void*>(&s) : &list[i], size);
        }
        ASSERT_EQ(ib->Unlock(), D3D_OK);
        ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(TlVertex)), D3D_OK);
        ASSERT_EQ(device->SetIndices(ib), D3D_OK);
        ClearTo(0xFF000000u);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // A base vertex of 4 turns indices 0..3 into vertices 4..7 of the eight.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
        // An index past the vertices the stream holds is refused, not read.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
        // A base vertex of -1 would make index 0 negative. Starting at index 1 would read six
        // indices, up to a seventh in a six-index buffer.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3DERR_INVALIDCALL);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> p = Read(back);
        EXPECT_EQ(p[0] & 0xFFFFFF, 0x00FF00u) << size;
        EXPECT_EQ(p[3 * 64 + 3] & 0xFFFFFF, 0x00FF00u) << size;
        // The quad covers pixels 0..3, so (4, 4) stays black.
        EXPECT_EQ(p[4 * 64 + 4] & 0xFFFFFF, 0u) << size;
        ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
        ib->Release();

        // The same from user memory, the vertices after two unused ones.
        TlVertex user[6] = {};
        std::memcpy(user + 2, v, sizeof v);
        // Every vertex is magenta, the two unused ones included.
        for (TlVertex& u : user) u.diffuse = 0xFFFF00FFu;
        // The indices run from 2 to 5, so a minimum vertex of 2 with a count of 4 covers exactly
        // vertices 2 to 5. A count of 3 would cover only 2 to 4 and leave index 5 outside.
        const std::uint32_t shifted[6] = {2, 3, 4, 2, 4, 5};
        std::uint16_t shifted16[6];
        for (int i = 0; i < 6; ++i) shifted16[i] = static_cast<std::uint16_t>(shifted[i]);
        const void* indices = size == 2 ? static_cast<const void*>(shifted16) : shifted;
        ClearTo(0xFF000000u);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indices, format, user, sizeof(TlVertex)), D3D_OK);
        // A vertex count beyond the data: only the vertices the indices reach are read.
        EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 0x7FFFFFFF, 2, indices, format, user,
                                                 sizeof(TlVertex)),
                  D3D_OK);
        // Vertex counts that leave an index outside the given vertices.
        EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 3, 2, indices, format, user, sizeof(TlVertex)),
                  D3DERR_INVALIDCALL);
        // The user-pointer draw left stream 0 unset.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // The successful user-memory draw left magenta over pixels 0..3.
        EXPECT_EQ(PixelAt(2, 2) & 0xFFFFFF, 0xFF00FFu) << size;
    }
    vb->Release();
}

TEST_F(D3d9Draws, SystemMemoryBuffersAreDrawnFrom) {
    const TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF00FFFFu, 0, 0, 0}, {3.5f, -0.5f, 0.5f, 1, 0xFF00FFFFu, 0, 0, 0},
                           {3.5f, 3.5f, 0.5f, 1, 0xFF00FFFFu, 0, 0, 0}, {-0.5f, 3.5f, 0.5f, 1, 0xFF00FFFFu, 0, 0, 0}};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Eight spare bytes sit at the front as the stream offset, so the draw must add the offset
    // when reading vertices.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof v + 8, 0, kTlFvf, D3DPOOL_SYSTEMMEM, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(static_cast<std::uint8_t*>(data) + 8, v, sizeof v);  // after an 8-byte stream offset
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    const std::uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, list, sizeof list);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    // The offset of 8 skips the spare bytes, so vertex 0 is the first corner of the quad.
    ASSERT_EQ(device->SetStreamSource(0, vb, 8, sizeof(TlVertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(ib), D3D_OK);
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // A base vertex of 1 maps index 3 to vertex 4, past the four that the buffer holds after the
    // offset.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(0, 0) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(PixelAt(3, 3) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(PixelAt(4, 4) & 0xFFFFFF, 0u);
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A non-indexed fan drawn from the same stream and offset.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(2, 1) & 0xFFFFFF, 0x00FFFFu);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
    vb->Release();
    ib->Release();
}

TEST_F(D3d9Draws, BadDrawsAreRefusedBeforeReachingGl) {
    // Three zeroed vertices, so the buffer holds exactly one triangle.
    const TlVertex v[3] = {};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof v, 0, kTlFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(TlVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The results are computed while the array is built, in written order and all inside the
    // scene. Each must be D3DERR_INVALIDCALL.
    struct Case {
        const char* name;
        HRESULT result;
    } cases[] = {
        {"kind 0", device->DrawPrimitive(0, 0, 1)},
        {"kind 7", device->DrawPrimitive(7, 0, 1)},
        {"past the buffer", device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1)},
        {"far past the buffer", device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0xFFFFFFF0u, 1)},
        {"too many primitives", device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0xFFFFFFFFu)},
        {"no index buffer", device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1)},
        {"no vertices", device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 16)},
        {"stride 0", device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 0)},
        {"stride too wide", device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 1u << 20)},
        {"indexed stride too wide",
         device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, v, D3DFMT_INDEX16, v, 1u << 20)},
        {"stream stride too wide", device->SetStreamSource(1, vb, 0, 1u << 20)},
        {"stride shorter than the format", device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8)},
        {"index format", device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, v, D3DFMT_A8R8G8B8, v, sizeof(TlVertex))},
        {"no position", [&] {
             // A diffuse-only FVF has no position to draw with.
             device->SetFVF(D3DFVF_DIFFUSE);
             return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex));
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    // Restores the FVF that the "no position" case replaced.
    EXPECT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    // One triangle from vertex 0 fits the three-vertex buffer exactly.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);  // nothing to draw
    ASSERT_EQ(device->EndScene(), D3D_OK);
    vb->Release();
}

// A descriptor pair: the vertex stage passes the position, the pixel stage
// writes pixel float register 2.
std::vector<std::uint8_t> Descriptor(gl::ShaderStage stage) {
    // Builds and serializes one stage's descriptor. The pixel stage declares a range of four
    // registers as c[0..3] of its PixelFloats block, so SetPixelShaderConstantF(2, ...) reaches
    // c[2].
    gl::ShaderDescriptor d;
    d.stage = stage;
    if (stage == gl::ShaderStage::Vertex) {
        d.name = "pass";
        d.inputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "POSITION", "position"});
        // Sets z to 0.5 and w to 1, so the given x and y are taken as clip-space coordinates.
        d.body = "in vec4 position;\nvoid main() { gl_Position = vec4(position.xy, 0.5, 1.0); }\n";
    } else {
        d.name = "register";
        d.outputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "COLOR", "target"});
        d.resources.push_back({gl::ShaderResourceKind::RegisterRange, 3, 4, "PixelFloats"});
        d.body = "layout(std140) uniform PixelFloats { vec4 c[4]; };\nout vec4 target;\nvoid main() { target = c[2]; }\n";
    }
    return gl::SerializeShaderDescriptor(d);
}

TEST_F(D3d9Draws, ShadersComeOnlyFromDescriptorsAndReadTheirRegisters) {
    const std::vector<std::uint8_t> vsBytes = Descriptor(gl::ShaderStage::Vertex);
    const std::vector<std::uint8_t> psBytes = Descriptor(gl::ShaderStage::Pixel);
    // The create calls take DWORD pointers, so the bytes are copied into whole words with zero
    // padding at the end. For example, 13 bytes become 4 words.
    const auto words = [](const std::vector<std::uint8_t>& b) {
        std::vector<DWORD> w((b.size() + 3) / 4, 0);
        std::memcpy(w.data(), b.data(), b.size());
        return w;
    };
    const std::vector<DWORD> vsCode = words(vsBytes), psCode = words(psBytes);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // Words that are not a serialized descriptor must be refused.
    const DWORD foreign[] = {0xFFFE0300u, 0x0000FFFFu, 0, 0};
    EXPECT_EQ(device->CreateVertexShader(foreign, &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreatePixelShader(vsCode.data(), &ps), D3DERR_INVALIDCALL);  // a vertex descriptor
    EXPECT_EQ(device->CreateVertexShader(nullptr, &vs), D3DERR_INVALIDCALL);
    {
        // Register ranges and samplers beyond the facade's files are refused.
        gl::ShaderDescriptor d;
        d.name = "wide";
        d.stage = gl::ShaderStage::Pixel;
        d.outputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "COLOR", "target"});
        d.body = "out vec4 target;\nvoid main() { target = vec4(1.0); }\n";
        // d.resources holds one of the four resources at a time, so each is refused on its own.
        for (const gl::ShaderResource& r : {gl::ShaderResource{gl::ShaderResourceKind::RegisterRange, 3, 225, "A"},
                                            gl::ShaderResource{gl::ShaderResourceKind::RegisterRange, 0, 4, "A"},
                                            gl::ShaderResource{gl::ShaderResourceKind::ConstantBuffer, 3, 1, "A"},
                                            gl::ShaderResource{gl::ShaderResourceKind::Texture, 15, 2, "A"}}) {
            d.resources = {r};
            const std::vector<DWORD> code = words(gl::SerializeShaderDescriptor(d));
            EXPECT_EQ(device->CreatePixelShader(code.data(), &ps), D3DERR_INVALIDCALL) << static_cast<int>(r.slot);
        }
    }
    ASSERT_EQ(device->CreateVertexShader(vsCode.data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psCode.data(), &ps), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Register 2 is set to green, which the pixel shader outputs as c[2].
    ASSERT_EQ(device->SetPixelShaderConstantF(2, colour, 1), D3D_OK);
    // The declaration holds a FLOAT2 position at offset 0 of stream 0, closed by the 0xFF end
    // element.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    const float quad[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A full-target quad of four float pairs, stride 8.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 8), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(30, 20) & 0xFFFFFF, 0x00FF00u);
    // Alpha is tested after a pixel shader too (its alpha here: 0.5).
    const float half[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    ASSERT_EQ(device->SetPixelShaderConstantF(2, half, 1), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAREF, 0x70), D3D_OK);
    // An alpha of 0.5 is 127.5 in byte terms, above the reference 0x70 = 112.
    for (DWORD func : {2u, 5u}) {  // less: refused; greater: drawn
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAFUNC, func), D3D_OK);
        ClearTo(0xFF000000u);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 8), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(PixelAt(30, 20) & 0xFFFFFF, func == 5 ? 0x0000FFu : 0u) << func;
    }
    // The shaders stay while bound and go with the device.
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(ps->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);
    IDirect3DPixelShader9* bound = nullptr;
    ASSERT_EQ(device->GetPixelShader(&bound), D3D_OK);
    EXPECT_NE(bound, nullptr);
    // GetPixelShader adds a reference, which is released here.
    if (bound) bound->Release();
}

// A vertex shader's positions meet the pixel centres as the fixed-function
// stage's do: Direct3D 9 puts them on whole positions for either, so a quad
// drawn half a pixel up and left covers the same pixels on both roads.
TEST_F(D3d9Draws, AVertexShaderSeesThePixelCentresTheFixedFunctionStageSees) {
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    const auto words = [](const std::vector<std::uint8_t>& b) {
        std::vector<DWORD> w((b.size() + 3) / 4, 0);
        std::memcpy(w.data(), b.data(), b.size());
        return w;
    };
    gl::ShaderDescriptor vd;
    vd.name = "pixels";
    vd.stage = gl::ShaderStage::Vertex;
    vd.inputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "POSITION", "position"});
    // One float4 register for the vertex shader, read as vc[0].
    vd.resources.push_back({gl::ShaderResourceKind::RegisterRange, 0, 1, "VertexFloats"});
    // c0: (2 / width, -2 / height, -1, 1) turns pixel positions into clip space.
    vd.body = "layout(std140) uniform VertexFloats { vec4 vc[1]; };\nin vec4 position;\n"
              "void main() { gl_Position = vec4(position.xy * vc[0].xy + vc[0].zw, 0.5, 1.0); }\n";
    const std::vector<DWORD> vsCode = words(gl::SerializeShaderDescriptor(vd));
    const std::vector<DWORD> psCode = words(Descriptor(gl::ShaderStage::Pixel));
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsCode.data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psCode.data(), &ps), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // For the 64 x 48 buffer this gives x * 2/64 - 1 and 1 - y * 2/48. For example, x 1.5 becomes
    // -0.953 and y 2.5 becomes 0.896.
    const float toClip[4] = {2.0f / static_cast<float>(desc.Width), -2.0f / static_cast<float>(desc.Height), -1.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Both paths draw the same pixels. Each is checked over rows 1..7 and columns 0..6 around the
    // square.
    for (const bool shaders : {false, true}) {
        SCOPED_TRACE(shaders ? "vertex shader" : "fixed function");
        ClearTo(0xFF000000u);
        if (shaders) {
            ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
            ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
            ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
            ASSERT_EQ(device->SetVertexShaderConstantF(0, toClip, 1), D3D_OK);
            ASSERT_EQ(device->SetPixelShaderConstantF(2, white, 1), D3D_OK);
            // Pixels [2, 5) x [3, 6), moved half a pixel as the library's 2-D draws move them.
            const float quad[4][4] = {{1.5f, 2.5f, 0, 1}, {4.5f, 2.5f, 0, 1}, {4.5f, 5.5f, 0, 1}, {1.5f, 5.5f, 0, 1}};
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 16), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
        } else {
            // Quad subtracts the same half pixel from the edges 2..5 and 3..6.
            ASSERT_EQ(Quad(2, 3, 5, 6, 0xFFFFFFFFu), D3D_OK);
        }
        const std::vector<std::uint32_t> pixels = Read(back);
        // The read must cover the whole back buffer, width times height words.
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(desc.Width) * desc.Height);
        for (int y = 1; y < 8; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
                EXPECT_EQ(pixels[static_cast<std::size_t>(y) * desc.Width + x] & 0xFFFFFF, inside ? 0xFFFFFFu : 0u)
                    << x << "," << y;
            }
    }
    ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(nullptr), D3D_OK);
    ASSERT_EQ(device->SetVertexDeclaration(nullptr), D3D_OK);
    vs->Release();
    ps->Release();
    decl->Release();
}

// A pixel shader behind the generated vertex stage reads the vertex's
// colours and coordinates by semantic, whatever it names them.
TEST_F(D3d9Draws, APixelShaderAloneReadsTheVertexValuesByItsOwnNames) {
    // The semantic name and index, the component count, the GLSL expression that turns input v
    // into the output colour, and the wanted pixel.
    struct Case {
        const char* semantic;
        int index, components;
        const char* read;  // the output from the input `v`
        std::uint32_t want;
    };
    // Diffuse is COLOR0 and specular is COLOR1, with its alpha replaced by 1. step(0.5, u) is 0 on
    // columns 0..3, where u = (x + 0.5) / 8 is at most 0.4375. COLOR2 is not in the vertex, so its
    // colour reads as zero.
    const Case cases[] = {
        {"COLOR", 0, 4, "v", 0xFF4080C0u},
        {"COLOR", 1, 4, "vec4(v.rgb, 1.0)", 0xFF102030u},
        {"TEXCOORD", 0, 2, "vec4(step(0.5, v.x), 0.0, 0.0, 1.0)", 0xFF000000u},
        {"COLOR", 2, 4, "vec4(v.rgb, 1.0)", 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semantic << c.index);
        gl::ShaderDescriptor d;
        d.name = "reads_vertex";
        d.stage = gl::ShaderStage::Pixel;
        // The input is matched by semantic and index; the name v belongs to the shader alone.
        d.inputs.push_back({0, static_cast<std::uint8_t>(c.components), gl::ShaderValueType::Float,
                            static_cast<std::uint8_t>(c.index), c.semantic, "v"});
        d.outputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "COLOR", "target"});
        d.body = std::string("in ") + (c.components == 2 ? "vec2" : "vec4") + " v;\nout vec4 target;\nvoid main() { target = " +
                 c.read + "; }\n";
        const std::vector<std::uint8_t> bytes = gl::SerializeShaderDescriptor(d);
        // The same word packing the other shader tests use.
        std::vector<DWORD> code((bytes.size() + 3) / 4, 0);
        std::memcpy(code.data(), bytes.data(), bytes.size());
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreatePixelShader(code.data(), &ps), D3D_OK);
        ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
        ClearTo(0xFF000000u);
        // Diffuse 0xFF4080C0 and specular 0xFF102030, the values the cases expect to see.
        ASSERT_EQ(Quad(0, 0, 8, 8, 0xFF4080C0u, 0xFF102030u), D3D_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_TRUE(Near(PixelAt(x, y), c.want, 1)) << x << "," << y;
        ASSERT_EQ(device->SetPixelShader(nullptr), D3D_OK);
        ps->Release();
    }
}

TEST_F(D3d9Draws, ResetNeedsTheDefaultPoolReleasedAndGivesTheNewBackBuffer) {
    IDirect3DTexture9* t = nullptr;
    // A render-target texture in the default pool, which blocks Reset until it is released.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS p = Windowed(window, TRUE);
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    // Refused while t still exists.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    t->Release();
    // The hook marks the device lost, so Reset is refused and the cooperative level reports a lost
    // device. Once the hook is cleared, the level reports that a reset is needed.
    SetD3d9DeviceLostForTesting(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    SetD3d9DeviceLostForTesting(false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A state changed before the reset, so the test can see it return to its default.
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    DWORD blend = 1;
    ASSERT_EQ(device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend), D3D_OK);
    // The reset turned alpha blending back off.
    EXPECT_EQ(blend, 0u);
    // The caller's old pointer finds the new back buffer.
    D3DSURFACE_DESC d{};
    // back was taken before the reset yet now describes the new 32 x 16 buffer.
    ASSERT_EQ(back->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    D3DVIEWPORT9 vp{};
    // The viewport follows the new size as well.
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 32u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetFVF(kTlFvf), D3D_OK);
    // A triangle over the top-left half of the 32 x 16 target. The bottom-right pixel keeps the
    // clear colour 0x123456.
    const TlVertex v[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}, {31.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                           {-0.5f, 15.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Read directly and indexed in 32-pixel rows, since PixelAt assumes 64-pixel rows.
    const std::vector<std::uint32_t> px = Read(back);
    ASSERT_EQ(px.size(), 32u * 16u);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[15 * 32 + 31] & 0xFFFFFF, 0x123456u);

    // A reset without the depth buffer leaves a kept pointer to it usable.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    p.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface9* none = nullptr;
    // With no automatic depth buffer, the device reports none.
    EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    ASSERT_EQ(depth->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Usage, D3DUSAGE_DEPTHSTENCIL);
    // With no depth buffer, a depth clear is refused.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    depth->Release();
}

}  // namespace
}  // namespace d3d9_test

// The fixed-function road of untransformed vertices: per-vertex lighting
// (directional, point and spot lights, material colours and their vertex
// sources, global ambient, specular) against a double-precision oracle, and
// a three-stage combination through the temporary register fed by a
// transformed four-component coordinate set, drawn with 16-bit user indices.
#include <cmath>

#include "d3d9_fixture.h"
#include "test_support/vec3d.h"

namespace d3d9_test {
namespace {

struct LitVertex {  // XYZ | NORMAL | DIFFUSE | SPECULAR | two four-component sets
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse, specular;
    float t0[4], t1[4];
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX(2) |
                          D3DFVF_TEXCOORDSIZE(4, 0) | D3DFVF_TEXCOORDSIZE(4, 1);

using test_support::V3;
using test_support::Dot;
using test_support::Unit;

D3DCOLORVALUE Cv(double r, double g, double b, double a = 1.0) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
}

// The lit colour of one vertex in view space (world and view are the
// identity here, so normals need no matrix), diffuse plus specular as the
// pixel stage adds them, as 8-bit channels.
std::uint32_t Oracle(V3 p, V3 n, const D3DMATERIAL9& m, const std::vector<D3DLIGHT9>& lights, V3 globalAmbient,
                     bool localViewer, bool specular = true) {
    const double ga[3] = {globalAmbient.x, globalAmbient.y, globalAmbient.z};
    double amb[3] = {}, dif[3] = {}, spe[3] = {};
    const V3 eye = localViewer ? Unit(p * -1.0) : V3{0, 0, -1};
    for (const D3DLIGHT9& l : lights) {
        V3 L;
        double f = 1.0;
        if (l.Type == 3) {
            L = Unit({-l.Direction.x, -l.Direction.y, -l.Direction.z});
        } else {
            const V3 v = V3{l.Position.x, l.Position.y, l.Position.z} - p;
            const double d = std::sqrt(Dot(v, v));
            L = v * (1.0 / d);
            f = d <= l.Range ? 1.0 / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d) : 0.0;
            if (l.Type == 2) {
                const double rho = -Dot(L, Unit({l.Direction.x, l.Direction.y, l.Direction.z}));
                const double inner = std::cos(l.Theta / 2.0), outer = std::cos(l.Phi / 2.0);
                f *= rho > inner ? 1.0 : rho <= outer ? 0.0 : std::pow((rho - outer) / (inner - outer), l.Falloff);
            }
        }
        const double la[3] = {l.Ambient.r, l.Ambient.g, l.Ambient.b}, ld[3] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b},
                     ls[3] = {l.Specular.r, l.Specular.g, l.Specular.b};
        const double k = Dot(n, L);
        const double s = Dot(n, Unit(eye + L));
        for (int c = 0; c < 3; ++c) {
            amb[c] += f * la[c];
            if (k > 0) {
                dif[c] += f * k * ld[c];
                if (s > 0 && specular) spe[c] += f * std::pow(s, m.Power) * ls[c];
            }
        }
    }
    const double md[3] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b}, ma[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b},
                 ms[3] = {m.Specular.r, m.Specular.g, m.Specular.b}, me[3] = {m.Emissive.r, m.Emissive.g, m.Emissive.b};
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = std::clamp(me[c] + ma[c] * (ga[c] + amb[c]) + md[c] * dif[c], 0.0, 1.0);
        const double sp = std::clamp(ms[c] * spe[c], 0.0, 1.0);
        const double v = std::clamp(d + sp, 0.0, 1.0);
        out |= static_cast<std::uint32_t>(std::lround(v * 255.0)) << (16 - 8 * c);
    }
    return out;
}

class D3d9Lighting : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        if (HasFatalFailure()) return;
        MakeDevice(FALSE);
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        // A view volume of x, y in [-1, 1] with depth 0.5: the identity
        // transforms put view space straight on the 64 x 48 screen.
        ASSERT_EQ(device->SetFVF(kLitFvf), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, 1), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_COLORVERTEX, FALSE), D3D_OK);  // the material's colours
        material.Diffuse = Cv(0.8, 0.6, 0.4);
        material.Ambient = Cv(0.5, 0.5, 0.5);
        material.Specular = Cv(0.9, 0.8, 0.7);
        material.Emissive = Cv(0.05, 0.0, 0.1);
        material.Power = 12.0f;
        ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    }
    void TearDown() override {
        if (back) back->Release();
        D3d9Test::TearDown();
    }

    // A square of half-size r around view-space (cx, cy) with one normal,
    // drawn as two indexed triangles from user memory.
    void Square(double cx, double cy, double r, V3 n, D3DCOLOR diffuse = 0xFFFFFFFFu, D3DCOLOR specular = 0) {
        LitVertex v[4];
        const double xs[4] = {cx - r, cx + r, cx + r, cx - r}, ys[4] = {cy + r, cy + r, cy - r, cy - r};
        for (int i = 0; i < 4; ++i)
            v[i] = {static_cast<float>(xs[i]), static_cast<float>(ys[i]), 0.5f, static_cast<float>(n.x),
                    static_cast<float>(n.y), static_cast<float>(n.z), diffuse, specular, {0, 0, 1, 1}, {0, 0, 1, 1}};
        const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v,
                                                 sizeof(LitVertex)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    // The pixel under view-space (x, y).
    std::uint32_t At(const std::vector<std::uint32_t>& p, double x, double y) {
        const int px = static_cast<int>((x + 1.0) * 32.0), py = static_cast<int>((1.0 - y) * 24.0);
        return p[static_cast<std::size_t>(py * 64 + px)] & 0xFFFFFF;
    }
    void SetLights(const std::vector<D3DLIGHT9>& lights) {
        for (DWORD i = 0; i < 8; ++i) ASSERT_EQ(device->LightEnable(i, i < lights.size()), D3D_OK);
        for (DWORD i = 0; i < lights.size(); ++i) ASSERT_EQ(device->SetLight(i, &lights[i]), D3D_OK);
    }

    D3DMATERIAL9 material{};
    IDirect3DSurface9* back = nullptr;
};

::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > 3) {
            char text[64];
            std::snprintf(text, sizeof text, "got %06X, want %06X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

D3DLIGHT9 Light(DWORD type) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = Cv(1.0, 0.9, 0.8);
    l.Specular = Cv(1.0, 1.0, 1.0);
    l.Ambient = Cv(0.1, 0.2, 0.3);
    l.Range = 100.0f;
    l.Falloff = 1.0f;
    l.Attenuation0 = 1.0f;
    return l;
}

// Squares whose normals stand at known angles to a directional light, one
// of them along the half vector (the specular peak), under both viewer
// models and with the diffuse colour taken from the vertex.
TEST_F(D3d9Lighting, ADirectionalLightLightsEachAngleWithItsSpecularPeak) {
    const double pi = std::acos(-1.0);
    D3DLIGHT9 l = Light(3);
    l.Direction = {0.0f, 0.0f, 1.0f};  // shining into the screen
    SetLights({l});
    ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0x00202020u), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, 1), D3D_OK);
    struct Case {
        BOOL localViewer, colorVertex;
    } cases[] = {{FALSE, FALSE}, {TRUE, FALSE}, {FALSE, TRUE}};
    const double angles[] = {0.0, 20.0, 45.0, 70.0, 89.0, 120.0};
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        const D3DCOLOR vertexDiffuse = 0xFF4080C0u, vertexSpecular = 0xFF604020u;
        for (int i = 0; i < 6; ++i) {
            const double a = angles[i] * pi / 180.0;
            Square(-0.75 + 0.3 * i, 0.5, 0.1, {std::sin(a), 0.0, -std::cos(a)}, vertexDiffuse, vertexSpecular);
        }
        // The peak: with the light along +z and the viewer toward -z the
        // half vector is -z itself; a square slightly off it for contrast.
        Square(-0.5, -0.5, 0.1, {0.0, 0.0, -1.0}, vertexDiffuse, vertexSpecular);
        Square(0.5, -0.5, 0.1, Unit({0.3, 0.2, -1.0}), vertexDiffuse, vertexSpecular);
        const std::vector<std::uint32_t> p = Read(back);
        D3DMATERIAL9 m = material;
        // With vertex colours on, diffuse and specular come from the vertex
        // (the default sources), ambient and emissive from the material.
        if (c.colorVertex) {
            m.Diffuse = Cv(0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0);
            m.Specular = Cv(0x60 / 255.0, 0x40 / 255.0, 0x20 / 255.0);
        }
        const V3 ga{0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0};
        for (int i = 0; i < 6; ++i) {
            const double a = angles[i] * pi / 180.0;
            const double x = -0.75 + 0.3 * i;
            EXPECT_TRUE(Near(At(p, x, 0.5), Oracle({x, 0.5, 0.5}, {std::sin(a), 0, -std::cos(a)}, m, {l}, ga,
                                                   c.localViewer)))
                << angles[i] << " degrees, viewer " << c.localViewer << ", vertex colour " << c.colorVertex;
        }
        if (!c.localViewer) {
            const std::uint32_t peak = At(p, -0.5, -0.5);
            EXPECT_TRUE(Near(peak, Oracle({-0.5, -0.5, 0.5}, {0, 0, -1}, m, {l}, ga, false)));
            EXPECT_TRUE(Near(At(p, 0.5, -0.5), Oracle({0.5, -0.5, 0.5}, Unit({0.3, 0.2, -1.0}), m, {l}, ga, false)));
            // The material's full specular (0.9, 0.8, 0.7) over the diffuse saturates.
            if (!c.colorVertex) { EXPECT_EQ(peak, 0xFFFFFFu); }
        }
    }
}

// A point light on each square's axis (so its corners share one distance)
// at growing distances: attenuation 1 / (a0 + a1 d + a2 d^2), nothing past
// the range; then a spot on the axis whose cones put the corners inside the
// inner cone, outside the outer one and between them, with two falloffs.
TEST_F(D3d9Lighting, PointAttenuationAndSpotConesFollowTheirFormulas) {
    ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0), D3D_OK);
    const V3 n{0, 0, -1};
    const double r = 0.1, cx = 0.0, cy = 0.0;
    struct Case {
        DWORD type;
        double height, a0, a1, a2, range, theta, phi, falloff;
    } cases[] = {
        {1, 0.2, 1.0, 0.0, 0.0, 100, 0, 0, 1},    {1, 0.5, 0.2, 0.8, 0.0, 100, 0, 0, 1},
        {1, 1.0, 0.0, 0.0, 1.5, 100, 0, 0, 1},    {1, 0.3, 0.5, 0.5, 0.5, 100, 0, 0, 1},
        {1, 0.5, 0.0, 1.0, 0.0, 0.3, 0, 0, 1},    // beyond the range: ambient and emissive only
        {2, 0.5, 1.0, 0.0, 0.0, 100, 1.2, 1.5, 1},  // corners inside the inner cone
        {2, 0.5, 1.0, 0.0, 0.0, 100, 0.2, 0.4, 1},  // outside the outer cone
        {2, 0.5, 1.0, 0.0, 0.0, 100, 0.4, 0.8, 1},  // between: linear
        {2, 0.5, 1.0, 0.0, 0.0, 100, 0.4, 0.8, 2},  // between: squared
    };
    for (const Case& c : cases) {
        D3DLIGHT9 l = Light(c.type);
        l.Position = {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(0.5 - c.height)};
        l.Direction = {0.0f, 0.0f, 1.0f};
        l.Attenuation0 = static_cast<float>(c.a0);
        l.Attenuation1 = static_cast<float>(c.a1);
        l.Attenuation2 = static_cast<float>(c.a2);
        l.Range = static_cast<float>(c.range);
        l.Theta = static_cast<float>(c.theta);
        l.Phi = static_cast<float>(c.phi);
        l.Falloff = static_cast<float>(c.falloff);
        SetLights({l});
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        Square(cx, cy, r, n);
        const std::uint32_t want = Oracle({cx + r, cy + r, 0.5}, n, material, {l}, {}, true, false);
        EXPECT_TRUE(Near(At(Read(back), cx, cy), want))
            << "type " << c.type << " height " << c.height << " theta " << c.theta << " falloff " << c.falloff;
    }
}

// Several lights add up, a format without a normal lights by ambient and
// emissive alone, and a NaN in a material colour gives 0 rather than an
// undefined colour.
TEST_F(D3d9Lighting, LightsAddUpAndANaNColourGivesZero) {
    D3DLIGHT9 a = Light(3), b = Light(1);
    a.Direction = {0.3f, -0.2f, 1.0f};
    b.Position = {0.0f, 0.0f, 0.0f};  // on the square's axis: its corners share one distance
    b.Attenuation1 = 0.5f;
    b.Ambient = Cv(0.2, 0.1, 0.0);
    SetLights({a, b});
    ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, 1), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_LOCALVIEWER, FALSE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0x00102030u), D3D_OK);
    const V3 ga{0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    Square(0.0, 0.0, 0.1, {0, 0, -1});
    EXPECT_TRUE(Near(At(Read(back), 0.0, 0.0), Oracle({0.1, 0.1, 0.5}, {0, 0, -1}, material, {a, b}, ga, false)));

    SetLights({a});
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    struct Bare {
        float x, y, z;
        D3DCOLOR c;
    } bare[3] = {{-0.9f, 0.9f, 0.5f, 0xFFFFFFFFu}, {-0.5f, 0.9f, 0.5f, 0xFFFFFFFFu}, {-0.9f, 0.5f, 0.5f, 0xFFFFFFFFu}};
    const std::uint16_t tri[3] = {0, 1, 2};
    ASSERT_EQ(device->SetRenderState(D3DRS_COLORVERTEX, FALSE), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, tri, D3DFMT_INDEX16, bare, sizeof(Bare)),
              D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // A zero normal faces no light: no diffuse, no highlight.
    EXPECT_TRUE(Near(At(Read(back), -0.8, 0.8), Oracle({-0.8, 0.8, 0.5}, {0, 0, 0}, material, {a}, ga, false)));

    // A world that scales by 2: normals go through the inverse transpose,
    // so they halve unless they are renormalised.
    ASSERT_EQ(device->SetFVF(kLitFvf), D3D_OK);
    D3DMATRIX world{};
    for (int i = 0; i < 3; ++i) world.m[i][i] = 2.0f;
    world.m[3][3] = 1.0f;
    world.m[3][2] = -0.5f;  // depth 0.5 * 2 - 0.5 stays 0.5
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    for (const BOOL normalize : {FALSE, TRUE}) {
        ASSERT_EQ(device->SetRenderState(D3DRS_NORMALIZENORMALS, normalize), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        Square(0.0, 0.0, 0.05, {0, 0, -1});
        EXPECT_TRUE(Near(At(Read(back), 0.0, 0.0),
                         Oracle({0.1, 0.1, 0.5}, {0, 0, normalize ? -1.0 : -0.5}, material, {a}, ga, false)))
            << "renormalised " << normalize;
    }
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &identity), D3D_OK);

    D3DMATERIAL9 broken = material;
    broken.Diffuse.r = broken.Diffuse.g = broken.Diffuse.b = std::nanf("");
    ASSERT_EQ(device->SetMaterial(&broken), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    Square(0.0, 0.0, 0.1, {0, 0, -1});
    EXPECT_EQ(At(Read(back), 0.0, 0.0), 0u);
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
}

// The three-stage combination a toon material uses: stage 0 modulates its
// texture with the diffuse colour into the temporary register, stage 1
// modulates its texture with the specular colour, stage 2 adds the two. Stage
// 0 reads coordinate set 1, four components (u, v, 1, 1), through a texture
// matrix whose last row translates, so the sampled texel moves.
TEST_F(D3d9Lighting, AStageCombinationThroughTheTemporaryRegisterReadsTransformedSets) {
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SPECULARENABLE, FALSE), D3D_OK);
    const auto texture = [&](int width, std::vector<D3DCOLOR> texels) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT l{};
        EXPECT_EQ(t->LockRect(0, &l, nullptr, 0), D3D_OK);
        std::memcpy(l.pBits, texels.data(), texels.size() * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    };
    IDirect3DTexture9* ramp = texture(2, {0xFFFF0000u, 0xFF00FF00u});
    IDirect3DTexture9* grey = texture(1, {0xFF808080u});
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(grey, nullptr);
    ASSERT_EQ(device->SetTexture(0, ramp), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, grey), D3D_OK);
    const DWORD stages[3][8] = {
        // colour op, arg1, arg2, alpha op, alpha arg1, result, coordinate set, transform flags
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEMP, 1, 2},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_SPECULAR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, 0, 0},
        {D3DTOP_ADD, D3DTA_TEMP, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEMP, D3DTA_CURRENT, 0, 0}};
    for (DWORD s = 0; s < 3; ++s) {
        const DWORD* st = stages[s];
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLOROP, st[0]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLORARG1, st[1]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_COLORARG2, st[2]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_ALPHAOP, st[3]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_ALPHAARG1, st[4]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_RESULTARG, st[5]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, st[6]), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, st[7]), D3D_OK);
    }
    ASSERT_EQ(device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    LitVertex v[4];
    const float xs[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i)
        v[i] = {xs[i], ys[i], 0.5f, 0, 0, -1, 0xFF806040u, 0xFF204080u, {0, 0, 1, 1}, {0.25f, 0.5f, 1, 1}};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (const bool shifted : {false, true}) {
        D3DMATRIX m{};
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        if (shifted) m.m[3][0] = 0.5f;  // u + 0.5 from the set's fourth component
        ASSERT_EQ(device->SetTransform(D3DTS_TEXTURE0, &m), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v,
                                                 sizeof(LitVertex)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // texel x diffuse + grey x specular
        const double texel[3] = {shifted ? 0.0 : 1.0, shifted ? 1.0 : 0.0, 0.0};
        const double diffuse[3] = {0x80 / 255.0, 0x60 / 255.0, 0x40 / 255.0};
        const double specular[3] = {0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0};
        std::uint32_t want = 0;
        for (int c = 0; c < 3; ++c)
            want |= static_cast<std::uint32_t>(std::lround(
                        std::min(1.0, texel[c] * diffuse[c] + (128.0 / 255.0) * specular[c]) * 255.0))
                    << (16 - 8 * c);
        EXPECT_TRUE(Near(At(Read(back), 0.0, 0.0), want)) << "shifted " << shifted;
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
    ramp->Release();
    grey->Release();
}

}  // namespace
}  // namespace d3d9_test

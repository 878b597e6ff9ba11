// The model pack: each entry's switches are what the model renderer's
// choice asks for at its index (an oracle written forward from the choice's
// arithmetic, the pack made backwards from it), the model layouts are made
// against it, and chosen programs drawn on the drawing service give the
// colours the lighting, toon, fog, shadow and skinning rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"
#include "state_cache_fixture.h"
#include "test_support/model_program_choice.h"
#include "texture_read_back.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/model/model_internal.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/device_common/shader_pack.h"

namespace d3d11_backend_test {
namespace model_programs {
namespace {

using namespace VuDav;

TEST(ModelPack, EveryEntryCarriesTheSwitchesTheChoiceAsksForAndNoOtherIsPresent) {
    std::string text(D3D11ModelShaderPackText);
    SHADER_PACK pack{};
    ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), kD3D11ModelShaderCount, &pack), 0);
    std::vector<test_support::ModelSwitches> switches(kD3D11ModelShaderCount);
    std::vector<int> stage(kD3D11ModelShaderCount, -1);
    for (int i = 0; i < kD3D11ModelShaderCount; ++i) {
        const SHADER_CODE_SLOT& slot = pack.Slots[i];
        if (!slot.Code) continue;
        host::gl::ShaderDescriptor d;
        std::string why;
        ASSERT_TRUE(host::gl::ParseShaderDescriptor(slot.Code, static_cast<std::size_t>(slot.Size), &d, &why))
            << i << ": " << why;
        switches[static_cast<std::size_t>(i)] = test_support::SwitchesOfBody(d.body);
        stage[static_cast<std::size_t>(i)] = d.stage == host::gl::ShaderStage::Vertex ? 0 : 1;
    }
    std::set<int> reached;
    int wrong = 0;
    for (const auto& c : test_support::ModelProgramChoices()) {
        for (const auto& [entry, expected, isPixel] :
             {std::tuple{c.vertex, c.vertexSwitches, 0}, std::tuple{c.pixel, c.pixelSwitches, 1}}) {
            reached.insert(entry);
            const auto at = static_cast<std::size_t>(entry);
            if ((switches[at] != expected || stage[at] != isPixel) && ++wrong <= 5) {
                std::string got, want;
                for (const auto& [k, v] : switches[at]) got += k + "=" + std::to_string(v) + " ";
                for (const auto& [k, v] : expected) want += k + "=" + std::to_string(v) + " ";
                ADD_FAILURE() << "entry " << entry << (isPixel ? " (pixel)" : " (vertex)") << ": has " << got
                              << "; the choice asks for " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < kD3D11ModelShaderCount; ++i)
        EXPECT_EQ(pack.Slots[i].Code != nullptr, reached.count(i) == 1) << "entry " << i;
    ReleaseShaderPack(&pack);
}

class ModelPrograms : public D3D11StateCacheTest {};

// The six model layouts, made against the light-type vertex programs of
// their tangent flag and skin kind, take the vertex formats' elements.
TEST_F(ModelPrograms, TheSixModelLayoutsAreMadeAgainstTheirPrograms) {
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "T " << t << " K " << k);
            EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(t, k), 0);
            EXPECT_NE(D3D11InputLayouts.Model[k + 3 * t], nullptr);
        }
    EXPECT_EQ(Graphics_D3D11_ModelInputLayouts_Release(), 0);
}

// ---- pictures ----

constexpr int kSide = 128;

// Entries by the choice's formulas (first entries of the tables).
using namespace test_support;
int LightCountPlain(int a, int m, int b = 0, int x = 0, int h = 0) {
    return kModelLightCountPS0 + a + 2 * ((m - 1) + 6 * (b + 2 * (x + 5 * h)));
}
int LightCountVS(int f, int b, int s, int h = 0) { return kModelLightCountVS + f + 4 * (b + 2 * (s + 3 * h)); }
int UnlitVS(int f, int b, int s) { return kModelUnlitVS + f + 4 * (b + 2 * s); }

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec Times(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Unit(Vec a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0 / l) : a;
}
Vec Clamped(Vec v) { return {std::clamp(v.x, 0.0, 1.0), std::clamp(v.y, 0.0, 1.0), std::clamp(v.z, 0.0, 1.0)}; }

// View space: x and y -4..4 fill the 128 x 128 target (y up), depth 0..10.
Vec PixelPoint(double px, double py, double z) { return {((px + 0.5) / 64.0 - 1.0) * 4.0, (1.0 - (py + 0.5) / 64.0) * 4.0, z}; }
int PixelOf(double x) { return static_cast<int>(std::floor((x / 4.0 + 1.0) * 64.0)); }

struct Vertex {
    float p[3] = {}, n[3] = {0, 0, -1};
    std::uint8_t diffuse[4] = {255, 255, 255, 255}, specular[4] = {255, 255, 255, 255};  // blue, green, red, alpha
    float uv0[2] = {}, uv1[2] = {};
    int bones0[4] = {}, bones1[4] = {};
    float weights0[4] = {1, 0, 0, 0}, weights1[4] = {};
    float tangent[3] = {1, 0, 0}, binormal[3] = {0, 1, 0};
};

// A quad of two triangles over view x0..x1, y0..y1 at depth z0 (left) to
// z1 (right), texture coordinates 0..1 across it.
std::vector<Vertex> Quad(double x0, double y0, double x1, double y1, double z0, double z1) {
    auto at = [&](double u, double v) {
        Vertex w;
        w.p[0] = static_cast<float>(x0 + (x1 - x0) * u);
        w.p[1] = static_cast<float>(y1 - (y1 - y0) * v);
        w.p[2] = static_cast<float>(z0 + (z1 - z0) * u);
        w.uv0[0] = w.uv1[0] = static_cast<float>(u);
        w.uv0[1] = w.uv1[1] = static_cast<float>(v);
        return w;
    };
    const Vertex a = at(0, 0), b = at(1, 0), c = at(0, 1), d = at(1, 1);
    return {a, b, c, c, b, d};
}

DEVICE_LIGHT Light(int type, Vec position, Vec direction) {
    DEVICE_LIGHT l{};
    l.Type = type;
    const float diffuse[4] = {0.9f, 0.8f, 0.7f, 1.0f}, specular[4] = {1.0f, 0.9f, 0.8f, 1.0f},
                ambient[4] = {0.1f, 0.2f, 0.1f, 1.0f};
    std::copy_n(diffuse, 4, l.Diffuse);
    std::copy_n(specular, 4, l.Specular);
    std::copy_n(ambient, 4, l.Ambient);
    l.Position[0] = static_cast<float>(position.x);
    l.Position[1] = static_cast<float>(position.y);
    l.Position[2] = static_cast<float>(position.z);
    l.Direction[0] = static_cast<float>(direction.x);
    l.Direction[1] = static_cast<float>(direction.y);
    l.Direction[2] = static_cast<float>(direction.z);
    l.Range = 100.0f;
    l.Attenuation0 = 0.2f;
    l.Attenuation1 = 0.15f;
    l.Attenuation2 = 0.05f;
    l.Theta = 0.5f;
    l.Phi = 1.0f;
    l.Falloff = 1.0f;
    return l;
}

// A light of less than full strength, so that its colours stay below 1.
DEVICE_LIGHT Dim(DEVICE_LIGHT l) {
    const float diffuse[4] = {0.5f, 0.4f, 0.3f, 1.0f}, specular[4] = {0.45f, 0.4f, 0.35f, 1.0f};
    std::copy_n(diffuse, 4, l.Diffuse);
    std::copy_n(specular, 4, l.Specular);
    return l;
}

const DEVICE_MATERIAL kMaterial{{0.8f, 0.7f, 0.6f, 1.0f}, {0.3f, 0.4f, 0.3f, 1.0f}, {0.5f, 0.6f, 0.7f, 1.0f},
                                {0.05f, 0.02f, 0.0f, 0.0f}, 8.0f};
const float kGlobalAmbient[4] = {0.1f, 0.05f, 0.1f, 1.0f};

// One light's factors at view point p with normal n: N.L x a, the
// highlight x a and a (attenuation times the cone factor).
Vec Factors(const DEVICE_LIGHT& l, Vec p, Vec n, double power) {
    const Vec pos{l.Position[0], l.Position[1], l.Position[2]}, dir{l.Direction[0], l.Direction[1], l.Direction[2]};
    Vec to;
    double att = 1.0;
    if (l.Type == 3) {
        to = Unit(dir) * -1.0;
    } else {
        const Vec v = pos - p;
        const double d2 = Dot(v, v), d = std::sqrt(d2);
        to = v * (1.0 / d);
        att = d2 > double{l.Range} * l.Range ? 0.0 : 1.0 / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d2);
        if (l.Type == 2) {
            const double cosTheta = std::cos(l.Theta / 2.0), cosPhi = std::cos(l.Phi / 2.0);
            const double t = std::clamp((Dot(Unit(dir), to * -1.0) - cosPhi) / (cosTheta - cosPhi), 0.0, 1.0);
            att *= t > 0 ? std::pow(t, double{l.Falloff}) : 0.0;
        }
    }
    const double nl = std::max(Dot(n, to), 0.0);
    const double nh = std::max(Dot(n, Unit(to + Unit(p * -1.0))), 0.0);
    return {nl * att, nl > 0 && nh > 0 ? std::pow(nh, power) * att : 0.0, att};
}

// The plain material's lit colour of a white texel under one light.
Vec PlainLit(const DEVICE_LIGHT& l, Vec p, Vec n, bool specular = true, double left = 1.0) {
    const DEVICE_MATERIAL& m = kMaterial;
    Vec f = Factors(l, p, n, m.Power);
    f.x *= left;
    f.y *= specular ? left : 0.0;
    const Vec md{m.Diffuse[0], m.Diffuse[1], m.Diffuse[2]}, ms{m.Specular[0], m.Specular[1], m.Specular[2]};
    const Vec ma{m.Ambient[0], m.Ambient[1], m.Ambient[2]};
    const Vec base = Vec{kGlobalAmbient[0] * ma.x + m.Emissive[0], kGlobalAmbient[1] * ma.y + m.Emissive[1],
                         kGlobalAmbient[2] * ma.z + m.Emissive[2]};
    const Vec lit = base + Times(Vec{l.Ambient[0], l.Ambient[1], l.Ambient[2]}, ma) * f.z +
                    Times(Vec{l.Diffuse[0], l.Diffuse[1], l.Diffuse[2]}, md) * f.x;
    const Vec spe = Times(Vec{l.Specular[0], l.Specular[1], l.Specular[2]}, ms) * f.y;
    return Clamped(Clamped(lit) + Clamped(spe));
}

std::uint32_t Rgb(Vec c) {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}
bool Within(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

class ModelPictures : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        host::SetD3D11TraceForTesting(false);
        FLOAT4X4 identity{}, projection{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        projection.m[0][0] = projection.m[1][1] = 0.25f;
        projection.m[2][2] = 0.1f;
        projection.m[3][3] = 1.0f;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&identity), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldMatrix(&identity), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&projection), 0);
        const int custom[7] = {};
        ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(0, custom, 0, 0), 0);
        ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);  // before the alpha test and factor set here
        ASSERT_EQ(Graphics_D3D11_StateCache_SetCullMode(0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthEnable(0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaTestRef(-1), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetFactorColor(1, 1, 1, 1), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetGlobalAmbient(kGlobalAmbient), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&kMaterial), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexSpecularColor(0), 0);
        target_ = Texture(kSide, kSide, host::D3D11_BIND_RENDER_TARGET | host::D3D11_BIND_SHADER_RESOURCE);
        ASSERT_EQ(D3D11_CreateRenderTargetView(target_, nullptr, &targetView_), host::S_OK);
        white_ = Picture({0xFFFFFFFFu}, 1, 1);
        views_.assign(11, white_);
        ASSERT_EQ(Graphics_D3D11_ModelShaderPack_Setup(), 1);
    }
    void TearDown() override {
        if (D3D11DeviceObjects.Device) {
            Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
            std::vector<host::ID3D11ShaderResourceView*> none(11, nullptr);
            Graphics_D3D11_SetPSShaderResources(0, 11, none.data());
            Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
            Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, 0);
        }
        for (auto* v : pictureViews_) D3D11_ReleaseShaderResourceView(v);
        for (auto* t : pictures_) D3D11_ReleaseTexture2D(t);
        for (auto* s : vertex_) if (s) D3D11_ReleaseVertexShader(s);
        for (auto* s : pixel_) if (s) D3D11_ReleasePixelShader(s);
        if (targetView_) D3D11_ReleaseRenderTargetView(targetView_);
        if (target_) D3D11_ReleaseTexture2D(target_);
        Graphics_D3D11_ModelInputLayouts_Release();
        D3D11StateCacheTest::TearDown();
    }
    // A texture of 0xAARRGGBB texels, row after row; the test keeps it.
    host::ID3D11ShaderResourceView* Picture(const std::vector<std::uint32_t>& argb, unsigned width, unsigned height) {
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = width;
        d.Height = height;
        d.MipLevels = d.ArraySize = 1;
        d.Format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
        const host::D3D11_SUBRESOURCE_DATA data{argb.data(), width * 4, 0};
        host::ID3D11Texture2D* t = nullptr;
        host::ID3D11ShaderResourceView* v = nullptr;
        EXPECT_EQ(D3D11_CreateTexture2D(&d, &data, &t), host::S_OK);
        EXPECT_EQ(D3D11_CreateShaderResourceView(t, nullptr, &v), host::S_OK);
        pictures_.push_back(t);
        pictureViews_.push_back(v);
        return v;
    }
    static void Lights(const std::vector<DEVICE_LIGHT>& lights, int specular = 1) {
        ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(1), 0);
        for (int i = 0; i < 6; ++i) {
            const bool on = i < static_cast<int>(lights.size());
            if (on) { ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(i, &lights[static_cast<std::size_t>(i)]), 0); }
            ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(i, on ? 1 : 0), 0);
        }
        ASSERT_EQ(Graphics_D3D11_StateCache_SetSpecularEnable(specular), 0);
    }
    static void Bones(const std::vector<MODEL_MATRIX3X4>& palette) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            for (int r = 0; r < 3; ++r)
                std::copy_n(palette[i].M[r], 4, D3D11ConstantRegister(ConstantBufferLocalWorldMatrixVS, 3 * static_cast<int>(i) + r));
        ConstantBufferLocalWorldMatrixVS->ChangeFlag = 1;
    }
    // Clears the target to black and draws the triangles through the two
    // entries with the model layout of skin kind k.
    void Draw(int vertexEntry, int pixelEntry, int k, const std::vector<Vertex>& triangles, int t = 0) {
        const int stride = Graphics_D3D11_Model_GetVertexStride(t, k);
        std::vector<std::uint8_t> bytes(triangles.size() * static_cast<std::size_t>(stride));
        std::uint8_t* cursor = bytes.data();
        for (const Vertex& v : triangles)
            Graphics_D3D11_Model_WriteVertex(&cursor, v.p, v.n, v.diffuse, v.specular, v.uv0, v.uv1, t ? v.tangent : nullptr,
                                             t ? v.binormal : nullptr,
                                             k >= 1 ? v.bones0 : nullptr, k >= 1 ? v.weights0 : nullptr,
                                             k == 2 ? v.bones1 : nullptr, k == 2 ? v.weights1 : nullptr);
        host::D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = static_cast<host::UINT>(bytes.size());
        desc.BindFlags = host::D3D11_BIND_VERTEX_BUFFER;
        const host::D3D11_SUBRESOURCE_DATA data{bytes.data(), 0, 0};
        host::ID3D11Buffer* buffer = nullptr;
        ASSERT_EQ(D3D11_CreateBuffer(&desc, &data, &buffer), host::S_OK);
        const SHADER_CODE_SLOT& vs = D3D11ShaderPacks.Model.Slots[vertexEntry];
        const SHADER_CODE_SLOT& ps = D3D11ShaderPacks.Model.Slots[pixelEntry];
        ASSERT_NE(vs.Code, nullptr);
        ASSERT_NE(ps.Code, nullptr);
        host::ID3D11VertexShader* v = nullptr;
        host::ID3D11PixelShader* p = nullptr;
        ASSERT_EQ(D3D11_CreateVertexShader(vs.Code, static_cast<host::SIZE_T>(vs.Size), nullptr, &v), host::S_OK);
        ASSERT_EQ(D3D11_CreatePixelShader(ps.Code, static_cast<host::SIZE_T>(ps.Size), nullptr, &p), host::S_OK);
        vertex_.push_back(v);
        pixel_.push_back(p);
        ASSERT_EQ(Graphics_D3D11_InputLayout_Model_Create(t, k), 0);
        // The back buffer's depth is of another size: off, so the target binds.
        ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, targetView_, 0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportRect(0, 0, kSide, kSide), 0);
        D3D11_ClearRenderTargetView(targetView_, clear_);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexShader(v, 1), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(p, 1), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetInputLayout(D3D11InputLayouts.Model[k + 3 * t]), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(buffer, static_cast<std::uint32_t>(stride)), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetPrimitiveTopology(4), 0);
        ASSERT_EQ(Graphics_D3D11_SetPSShaderResources(0, 11, views_.data()), 0);
        ASSERT_EQ(Graphics_D3D11_CommitPendingStates(), 0);
        D3D11_Draw(static_cast<host::UINT>(triangles.size()), 0);
        Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, 0);
        D3D11_ReleaseBuffer(buffer);
    }
    // The target as 0x00RRGGBB, row after row.
    std::vector<std::uint32_t> Shown() {
        host::D3D11_TEXTURE2D_DESC d{};
        std::vector<std::uint32_t> texels = ReadBackTexels(target_, &d);
        for (auto& t : texels) t = TexelRgb(t, d.Format);
        return texels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& shown, int px, int py) {
        return shown[static_cast<std::size_t>(py * kSide + px)];
    }
    float clear_[4] = {0, 0, 0, 1};
    host::ID3D11Texture2D* target_ = nullptr;
    host::ID3D11RenderTargetView* targetView_ = nullptr;
    host::ID3D11ShaderResourceView* white_ = nullptr;
    std::vector<host::ID3D11ShaderResourceView*> views_;
    std::vector<host::ID3D11Texture2D*> pictures_;
    std::vector<host::ID3D11ShaderResourceView*> pictureViews_;
    std::vector<host::ID3D11VertexShader*> vertex_;
    std::vector<host::ID3D11PixelShader*> pixel_;
};

// Unlit: the texel times the vertex's diffuse colour; the outline pass
// just outside the silhouette in the outline colour, untextured.
TEST_F(ModelPictures, UnlitTexelTimesDiffuseAndTheOutlineColour) {
    views_[0] = Picture({0xFFCC9966u}, 1, 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(1), 0);
    auto quad = Quad(-2, -2, 2, 2, 2, 2);
    for (Vertex& v : quad) {
        v.diffuse[0] = 64;   // blue
        v.diffuse[1] = 255;  // green
        v.diffuse[2] = 128;  // red
    }
    Draw(UnlitVS(0, 0, 0), kModelUnlitPS, 0, quad);
    auto shown = Shown();
    EXPECT_PRED3(Within, At(shown, 64, 64), Rgb({0.8 * 128 / 255.0, 0.6, 0.4 * 64 / 255.0}), 3);
    EXPECT_EQ(At(shown, 10, 10), 0u);

    // The outline: normals leaning out from the centre push the quad's
    // edges out by the edge size (0.5 along the normal).
    ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(0), 0);
    DEVICE_MATERIAL outline{};
    outline.Diffuse[0] = 0.25f;
    outline.Diffuse[1] = 0.5f;
    outline.Diffuse[2] = 1.0f;
    outline.Diffuse[3] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&outline), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetModelEdgeSize(0.5f), 0);
    for (Vertex& v : quad) {
        v.n[0] = v.p[0] > 0 ? 1.0f : -1.0f;
        v.n[1] = 0.0f;
        v.n[2] = 0.0f;
    }
    Draw(kModelOutlineVS, kModelUnlitPS, 0, quad);
    shown = Shown();
    EXPECT_PRED3(Within, At(shown, PixelOf(2.3), 64), Rgb({0.25, 0.5, 1.0}), 3);  // just outside the quad
    EXPECT_EQ(At(shown, PixelOf(2.7), 64), 0u);                                   // beyond the edge size
}

// Lit per pixel: a directional light's highlight peaks where the half
// vector meets the normal; a point light's attenuation and a spot light's
// cones (inside theta, between, outside phi) as the registers say.
TEST_F(ModelPictures, OneLightPerPixelGivesTheReferenceColours) {
    const struct {
        const char* what;
        DEVICE_LIGHT light;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {"directional", Light(3, {}, {0.3, -0.2, 1.0}), {{64, 64}, {70, 56}, {100, 20}, {10, 120}}},
        {"point", Dim(Light(1, {1.0, 0.5, 0.0}, {})), {{80, 56}, {64, 64}, {20, 100}, {120, 120}}},
        // Inside theta, between the cones, outside phi.
        {"spot", Dim(Light(2, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0})), {{68, 64}, {64 + 14, 64}, {64 + 17, 64}, {64 + 22, 64}, {120, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lights({c.light});
        Draw(LightCountVS(0, 0, 0), LightCountPlain(0, 1), 0, Quad(-4, -4, 4, 4, 2, 2));
        const auto shown = Shown();
        for (const auto& [px, py] : c.pixels) {
            const Vec expected = PlainLit(c.light, PixelPoint(px, py, 2), {0, 0, -1});
            EXPECT_PRED3(Within, At(shown, px, py), Rgb(expected), 3) << px << ", " << py;
        }
    }
}

// Linear fog at known depths: a quad leaning back from depth 2 to 4, fog
// from 1.5 to 4.5, the colour laid over by (end - z) / (end - start).
TEST_F(ModelPictures, LinearFogAtKnownDepths) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFogColor(0x4080C0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(1.5f, 4.5f), 0);
    views_[0] = Picture({0xFFFFFFFFu}, 1, 1);
    DEVICE_MATERIAL white = kMaterial;
    white.Diffuse[0] = white.Diffuse[1] = white.Diffuse[2] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&white), 0);
    Draw(UnlitVS(3, 0, 0), kModelUnlitPS, 0, Quad(-4, -4, 4, 4, 2, 4));
    const auto shown = Shown();
    const Vec fog{0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0};
    for (const int px : {5, 40, 64, 90, 120}) {
        const double z = 2.0 + 2.0 * (px + 0.5) / kSide;
        const double f = (4.5 - z) / 3.0;
        EXPECT_PRED3(Within, At(shown, px, 64), Rgb(fog * (1.0 - f) + Vec{1, 1, 1} * f), 3) << px;
    }
}

// The first toon type lit per pixel: the gradation (two bands, multiplied)
// read at the brightest channel of ambient-and-emissive plus the light's
// diffuse and ambient, over the diffuse sum at full brightness.
// Without a specular gradation (its slot empty) one laid over changes
// nothing, as one added does not without a highlight.
TEST_F(ModelPictures, ToonTypeOneBandsFollowTheGradation) {
    const DEVICE_LIGHT light = Light(1, {0.0, 0.0, 1.0}, {});
    Lights({light}, 0);
    views_[3] = Picture({0xFF402010u, 0xFFFFFFFFu}, 2, 1);  // dark below one half, white above
    for (const int p1 : {1, 0}) {
        SCOPED_TRACE(p1 ? "specular gradation added" : "laid over from an empty slot");
        if (!p1) views_[4] = nullptr;
        const int pixel = kModelLightCountPS1 + 0 + 2 * (0 + 6 * (0 + 2 * (p1 + 2 * (1 + 0))));  // d2 1
        Draw(LightCountVS(0, 0, 0), pixel, 0, Quad(-4, -4, 4, 4, 2, 2));
        const auto shown = Shown();
        const DEVICE_MATERIAL& m = kMaterial;
        const Vec base{kGlobalAmbient[0] * m.Ambient[0] + m.Emissive[0], kGlobalAmbient[1] * m.Ambient[1] + m.Emissive[1],
                       kGlobalAmbient[2] * m.Ambient[2] + m.Emissive[2]};
        int bright = 0, dark = 0;
        for (const auto& [px, py] : std::vector<std::pair<int, int>>{{64, 64}, {70, 60}, {100, 100}, {5, 5}, {120, 10}}) {
            const Vec f = Factors(light, PixelPoint(px, py, 2), {0, 0, -1}, m.Power);
            const Vec d = Vec{light.Diffuse[0], light.Diffuse[1], light.Diffuse[2]} * f.x;
            const Vec colourSum = d + Times(Vec{light.Ambient[0], light.Ambient[1], light.Ambient[2]},
                                            Vec{m.Ambient[0], m.Ambient[1], m.Ambient[2]}) * f.z;
            const Vec c = base + colourSum;
            const double u = std::max(c.x, std::max(c.y, c.z));
            // Full brightness of the diffuse sum.
            const double hi = std::max(d.x, std::max(d.y, d.z)), lo = std::min(d.x, std::min(d.y, d.z));
            auto full = [&](double v) { return 1.0 - (1.0 - (v - lo) / (hi - lo)) * ((hi - lo) / hi); };
            const Vec hue{full(d.x), full(d.y), full(d.z)};
            const Vec band = u < 0.5 ? Vec{0x40 / 255.0, 0x20 / 255.0, 0x10 / 255.0} : Vec{1, 1, 1};
            if (std::abs(u - 0.5) < 0.02) continue;  // the band edge itself
            ++(u < 0.5 ? dark : bright);
            EXPECT_PRED3(Within, At(shown, px, py), Rgb(Times(Times(hue, Vec{m.Diffuse[0], m.Diffuse[1], m.Diffuse[2]}), band)), 3)
                << px << ", " << py;
        }
        EXPECT_GT(bright, 0);
        EXPECT_GT(dark, 0);
    }
}

// The alpha check: with "greater than" and reference 128, the texels of a
// ramp of alphas pass from 129 on.
TEST_F(ModelPictures, TheAlphaCheckCutsAtItsReference) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
    std::vector<std::uint32_t> ramp;
    for (std::uint32_t a = 0; a < 256; a += 2) ramp.push_back(a << 24 | 0xFFFFFF);
    views_[0] = Picture(ramp, 128, 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaTestMode(5), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaTestRef(128), 0);
    Draw(UnlitVS(0, 0, 0), kModelUnlitPS + 1, 0, Quad(-4, -4, 4, 4, 2, 2));
    const auto shown = Shown();
    EXPECT_EQ(At(shown, 64, 64), 0u);       // alpha 128: cut
    EXPECT_NE(At(shown, 65, 64), 0u);       // 130: kept
    EXPECT_EQ(At(shown, 63, 64), 0u);
}

// Skinning: bars of four- and eight-bone vertices bend where the
// processor's skinning rule puts them; instanced copies (one bone each,
// weight 1) land at their matrices. The drawn bar and the same bar skinned
// on the processor and drawn rigid cover the same pixels within one.
TEST_F(ModelPictures, SkinnedBarsAndInstancedCopiesLandWhereTheProcessorPutsThem) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
    std::vector<MODEL_MATRIX3X4> palette(54);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const double angle = 0.05 * static_cast<double>(i);
        MODEL_MATRIX3X4& m = palette[i];
        m.M[0][0] = static_cast<float>(std::cos(angle));
        m.M[0][1] = static_cast<float>(-std::sin(angle));
        m.M[1][0] = static_cast<float>(std::sin(angle));
        m.M[1][1] = static_cast<float>(std::cos(angle));
        m.M[2][2] = 1.0f;
        m.M[0][3] = static_cast<float>(0.02 * static_cast<double>(i));
        m.M[1][3] = static_cast<float>(-0.03 * static_cast<double>(i));
        m.M[2][3] = 2.0f;
    }
    Bones(palette);
    // A bar along x from -3 to 3, 0.5 high, in segments whose vertices
    // take four or eight bones with weights changing along it.
    auto bar = [](int bonesPerVertex, int copy) {
        std::vector<Vertex> out;
        auto vertex = [&](double x, double y) {
            Vertex v;
            v.p[0] = static_cast<float>(x);
            v.p[1] = static_cast<float>(y);
            const double t = (x + 3.0) / 6.0;
            if (copy >= 0) {
                v.bones0[0] = copy;
                return v;
            }
            float w[8] = {};
            for (int k = 0; k < bonesPerVertex; ++k) w[k] = static_cast<float>(1.0 + t * k * 3.0);
            float sum = 0;
            for (float x8 : w) sum += x8;
            for (int k = 0; k < 8; ++k) {
                const float weight = w[k] / sum;
                const int bone = k == 7 ? 60 : 5 * k + static_cast<int>(t * 4.0);  // 60: past the palette
                if (k < 4) v.bones0[k] = bone, v.weights0[k] = weight;
                else v.bones1[k - 4] = bone, v.weights1[k - 4] = weight;
            }
            return v;
        };
        for (int i = 0; i < 12; ++i) {
            const double x0 = -3.0 + 0.5 * i, x1 = x0 + 0.5;
            const Vertex a = vertex(x0, 0.25), b = vertex(x1, 0.25), c = vertex(x0, -0.25), d = vertex(x1, -0.25);
            for (const Vertex& v : {a, b, c, c, b, d}) out.push_back(v);
        }
        return out;
    };
    // The processor's skinning, then a rigid draw of the result.
    auto onProcessor = [&](std::vector<Vertex> vertices, int bonesPerVertex) {
        for (Vertex& v : vertices) {
            const MODEL_MATRIX3X4* bones[8] = {};
            float weights[8] = {};
            for (int k = 0; k < bonesPerVertex; ++k) {
                const int bone = std::min(((k < 4 ? v.bones0[k] : v.bones1[k - 4]) * 3 & 0xFF) / 3, 53);
                bones[k] = &palette[static_cast<std::size_t>(bone)];
                weights[k] = k < 4 ? v.weights0[k] : v.weights1[k - 4];
            }
            MODEL_MATRIX3X4 m{};
            BlendModelSkinMatrix(bones, weights, bonesPerVertex, &m);
            float out[3];
            TransformModelPosition(m, v.p, out);
            std::copy_n(out, 3, v.p);
        }
        return vertices;
    };
    auto coverage = [&](const std::vector<std::uint32_t>& shown) {
        std::vector<bool> c(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) c[i] = shown[i] != 0;
        return c;
    };
    // Each pixel covered by one and not the other has a covered neighbour
    // in the other within one pixel.
    auto sameWithinOne = [&](const std::vector<bool>& a, const std::vector<bool>& b) {
        int off = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const auto i = static_cast<std::size_t>(y * kSide + x);
                if (a[i] == b[i]) continue;
                const std::vector<bool>& other = a[i] ? b : a;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        near = nx >= 0 && ny >= 0 && nx < kSide && ny < kSide &&
                               other[static_cast<std::size_t>(ny * kSide + nx)];
                    }
                if (!near) ++off;
            }
        return off;
    };
    const struct {
        const char* what;
        int k, bonesPerVertex, copy;
    } cases[] = {{"four bones", 1, 4, -1}, {"eight bones", 2, 8, -1}, {"instanced copy 7", 1, 1, 7},
                 {"instanced copy 40", 1, 1, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto vertices = bar(c.bonesPerVertex, c.copy);
        Draw(UnlitVS(0, 0, c.k), kModelUnlitPS, c.k, vertices);
        const auto gpu = coverage(Shown());
        Draw(UnlitVS(0, 0, 0), kModelUnlitPS, 0, onProcessor(vertices, c.bonesPerVertex));
        const auto cpu = coverage(Shown());
        EXPECT_GT(std::count(cpu.begin(), cpu.end(), true), 200);
        EXPECT_EQ(sameWithinOne(gpu, cpu), 0);
    }
}

// Lit per vertex: a directional light's colour at the quad's corners.
TEST_F(ModelPictures, ADirectionalLightPerVertexAtTheCorners) {
    const DEVICE_LIGHT light = Light(3, {}, {0.3, -0.2, 1.0});
    Lights({light}, 0);
    D3D11_BuildLightCombinationTables();
    const int k = D3D11LightCombinations.ThreeLights[3 * 16], l = D3D11LightCombinations.ThreeClasses[2 * 9];
    Draw(kModelLightTypeVS + k, kModelLightTypePS0 + 2 * l, 0, Quad(-4, -4, 4, 4, 2, 2));
    const auto shown = Shown();
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{0, 0}, {127, 127}, {0, 127}})
        EXPECT_PRED3(Within, At(shown, px, py), Rgb(PlainLit(light, PixelPoint(px, py, 2), {0, 0, -1}, false)), 3)
            << px << ", " << py;
}

// A normal map tilts the light: the texel's tangent-space normal, turned by
// the vertex's tangent, binormal and normal, takes N.L.
TEST_F(ModelPictures, ANormalMapTiltsTheLight) {
    const DEVICE_LIGHT light = Light(3, {}, {0.0, 0.0, 1.0});
    Lights({light}, 0);
    views_[1] = Picture({0xFFCC80E6u}, 1, 1);  // red 0xCC, green 0x80, blue 0xE6
    Draw(LightCountVS(0, 1, 0), LightCountPlain(0, 1, 1), 0, Quad(-4, -4, 4, 4, 2, 2), 1);
    const auto shown = Shown();
    auto c = [](int byte) { return byte / 255.0 * 2.0 - 1.0; };
    const Vec tilted = Unit(Vec{1, 0, 0} * c(0xCC) + Vec{0, 1, 0} * c(0x80) + Vec{0, 0, -1} * c(0xE6));
    const Vec expected = PlainLit(light, PixelPoint(64, 64, 2), tilted, false);
    EXPECT_PRED3(Within, At(shown, 64, 64), Rgb(expected), 3);
    EXPECT_FALSE(Within(Rgb(expected), Rgb(PlainLit(light, PixelPoint(64, 64, 2), {0, 0, -1}, false)), 3));
}

// The second toon type with the sphere map added: the light colour over
// the texel, the sphere texel at the view normal added, the gradation at
// N.L multiplied.
TEST_F(ModelPictures, ToonTypeTwoAddsTheSphereMap) {
    const DEVICE_LIGHT light = Light(3, {}, {0.0, 0.0, 1.0});
    Lights({light}, 0);
    views_[3] = Picture({0xFFFFFFFFu}, 1, 1);
    views_[5] = Picture({0xFF1A334Du}, 1, 1);  // 0.1, 0.2, 0.3
    Draw(LightCountVS(0, 0, 0), kModelLightCountPS2 + 2 * (0 + 6 * 2), 0, Quad(-4, -4, 4, 4, 2, 2));
    const auto shown = Shown();
    const DEVICE_MATERIAL& m = kMaterial;
    const Vec md{m.Diffuse[0], m.Diffuse[1], m.Diffuse[2]}, ma{m.Ambient[0], m.Ambient[1], m.Ambient[2]};
    const Vec base{kGlobalAmbient[0] * ma.x + m.Emissive[0], kGlobalAmbient[1] * ma.y + m.Emissive[1],
                   kGlobalAmbient[2] * ma.z + m.Emissive[2]};
    const Vec lightColour = Clamped(Times(md, Vec{light.Diffuse[0], light.Diffuse[1], light.Diffuse[2]}) + base +
                                    Times(Vec{light.Ambient[0], light.Ambient[1], light.Ambient[2]}, ma));
    EXPECT_PRED3(Within, At(shown, 64, 64), Rgb(lightColour + Vec{0x1A / 255.0, 0x33 / 255.0, 0x4D / 255.0}), 3);
}

// Shadow-map slot 0: where its stored depth is nearer than the pixel's the
// light's diffuse and specular are taken out; where it is farther, lit.
TEST_F(ModelPictures, AShadowMapTexelShadowsOrLeavesLit) {
    const DEVICE_LIGHT light = Light(3, {}, {0.3, -0.2, 1.0});
    Lights({light});
    views_[8] = Picture({0xFF1A0000u, 0xFFE60000u}, 2, 1);  // stored 0.1 on the left, 0.9 on the right
    const float columns[4][4] = {{0.25f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}};
    for (int r = 0; r < 12; ++r) {
        float* reg = D3D11ConstantRegister(ConstantBufferOtherMatrixVS, r);
        if (r < 4) std::copy_n(columns[r], 4, reg);
        else reg[0] = reg[1] = reg[2] = 0, reg[3] = -1;  // empty slots
    }
    ConstantBufferOtherMatrixVS->ChangeFlag = 1;
    for (int sl = 0; sl < 3; ++sl) {
        float* p = D3D11ConstantRegister(ConstantBufferShadowMapPS, 2 * sl);
        p[0] = sl == 0 ? 0.002f : 1.0f;
        p[1] = sl == 0 ? 0.0007f : 0.0f;
        p[2] = p[3] = 1.0f;
        D3D11ConstantRegister(ConstantBufferShadowMapPS, 2 * sl + 1)[0] = 1.0f;
    }
    ConstantBufferShadowMapPS->ChangeFlag = 1;
    Draw(LightCountVS(0, 0, 0, 1), LightCountPlain(0, 1, 0, 0, 1), 0, Quad(-4, -4, 4, 4, 2, 2));
    const auto shown = Shown();
    const int shadowed = PixelOf(-2.0), lit = PixelOf(2.0);
    EXPECT_PRED3(Within, At(shown, shadowed, 64), Rgb(PlainLit(light, PixelPoint(shadowed, 64, 2), {0, 0, -1}, true, 0.0)), 3);
    EXPECT_PRED3(Within, At(shown, lit, 64), Rgb(PlainLit(light, PixelPoint(lit, 64, 2), {0, 0, -1})), 3);
}

// Constants that make no number (a NaN material colour and light) give 0,
// not whatever the device makes of a NaN.
TEST_F(ModelPictures, ANaNInTheColourComesOutAsZero) {
    DEVICE_MATERIAL bad = kMaterial;
    bad.Diffuse[0] = bad.Diffuse[1] = std::nanf("");
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&bad), 0);
    DEVICE_LIGHT light = Light(1, {0.0, 0.0, 1.0}, {});
    light.Attenuation0 = std::nanf("");
    Lights({light}, 0);
    clear_[0] = clear_[1] = clear_[2] = 0.5f;
    Draw(LightCountVS(0, 0, 0), LightCountPlain(0, 1), 0, Quad(-4, -4, 4, 4, 2, 2));
    const auto shown = Shown();
    EXPECT_EQ(At(shown, 64, 64) & 0xFFFF00u, 0u);  // red and green of the NaN diffuse
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
    Draw(UnlitVS(0, 0, 0), kModelUnlitPS, 0, Quad(-4, -4, 4, 4, 2, 2));
    EXPECT_EQ(At(Shown(), 64, 64) & 0xFFFF00u, 0u);
}

}  // namespace
}  // namespace model_programs
}  // namespace d3d11_backend_test
